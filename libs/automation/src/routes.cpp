// Which implementation runs each catalogue tool. A catalogue name missing here is an unknown tool
// in this build.
#include <algorithm>
#include <array>
#include <utility>

#include "accessibility/a11y.hpp"
#include "batch/batch_tools.hpp"
#include "comments/comments.hpp"
#include "compare/compare_tools.hpp"
#include "content/content_tools.hpp"
#include "documents/doc_tools.hpp"
#include "links/links.hpp"
#include "organize/organize_tools.hpp"
#include "printing/printing_tools.hpp"
#include "redaction/redact_tools.hpp"
#include "render/render_tools.hpp"
#include "scripts/js_tools.hpp"
#include "signing/signing_tools.hpp"
#include "text/text_tools.hpp"

#include "quirewell/automation/forms.hpp"
#include "quirewell/automation/server.hpp"

namespace qw::automation {

namespace {

using JsonTool = Result<json> (*)(Server&, const json&);

// Adapts a tool that returns plain JSON to the signature stored in the table. The implementation
// is a template argument, not a runtime value, so as_result<doc_open> and as_result<doc_close> are
// two separate functions, each with nothing to capture. The tool name is accepted and dropped
// because F has no parameter for it; a function that serves several names has to go through
// as_named_result instead.
template <JsonTool F>
Result<ToolResult> as_result(Server& server, std::string_view, const json& args) {
    // An exception from F is not caught here. It passes through the adapter to Server::call_tool,
    // which turns it into an error result.
    auto value = F(server, args);
    // The two Result types hold different values, so the error has to be taken out and wrapped
    // again instead of returning value as it is. This test must stay ahead of the dereference
    // below, which is undefined when value holds an error.
    if (!value) return std::unexpected(std::move(value.error()));
    // The JSON is moved because value is a local that is finished with, which spares a copy of a
    // possibly large reply.
    return ToolResult::of_json(std::move(*value));
}

using NamedJsonTool = Result<json> (*)(Server&, std::string_view, const json&);

// Same adaptation for functions that serve more than one catalogue name. marks_tool, for example,
// is routed from doc_background, doc_header_footer, doc_remove_marks and doc_watermark, and the
// name passed through tells it which of them was called. Registering such a function under a
// further name takes a new row, and the function itself must recognise that name.
template <NamedJsonTool F>
Result<ToolResult> as_named_result(Server& server, std::string_view name, const json& args) {
    // The name is a view of the caller's text, so F must copy it if it needs it after the call
    // returns.
    auto value = F(server, name, args);
    if (!value) return std::unexpected(std::move(value.error()));
    return ToolResult::of_json(std::move(*value));
}

// One row of the table. Both members can be built at compile time, which lets kRoutes be constexpr
// and its order be checked by the compiler.
struct Route {
    // Views a string literal, which lives as long as the program, so the row needs no copy. It is
    // the search key and must match the catalogue name character for character.
    std::string_view name;
    // Either an adapter instance or a function that already has the full signature.
    // doc_info_result and page_render are stored directly, so they build their own ToolResult
    // instead of having JSON wrapped for them.
    ToolFunction run;
};

// Sorted by name.
constexpr std::array kRoutes{
    Route{"accessibility_check", as_result<accessibility_check>},
    Route{"accessibility_figures", as_result<accessibility_figures>},
    Route{"accessibility_fix", as_result<accessibility_fix>},
    Route{"accessibility_report", as_result<accessibility_report>},
    Route{"accessibility_set_alt", as_result<accessibility_set_alt>},
    Route{"action_list", as_result<a11y::action_list>},
    Route{"action_run", as_result<a11y::action_run>},
    Route{"bookmark_add", as_result<bookmark_add>},
    Route{"bookmark_delete", as_result<bookmark_delete>},
    Route{"bookmark_list", as_result<bookmark_list>},
    Route{"bookmark_move", as_result<bookmark_move>},
    Route{"bookmark_rename", as_result<bookmark_rename>},
    Route{"bookmark_set_page", as_result<bookmark_set_page>},
    Route{"command_list", as_result<command_list>},
    Route{"comment_add", as_result<comments::comment_add>},
    Route{"comment_delete", as_result<comments::comment_delete>},
    Route{"comment_edit", as_result<comments::comment_edit>},
    Route{"comment_list", as_result<comments::comment_list>},
    Route{"comment_lock", as_result<comments::comment_lock>},
    Route{"comment_mark", as_result<comments::comment_mark>},
    Route{"comment_reply", as_result<comments::comment_reply>},
    Route{"comment_set_status", as_result<comments::comment_set_status>},
    Route{"comments_hide", as_result<comments::comments_hide>},
    Route{"comments_summarize", as_result<comments::comments_summarize>},
    Route{"content_delete", as_result<content::content_delete>},
    Route{"content_list", as_result<content::content_list>},
    Route{"content_update", as_result<content::content_update>},
    Route{"doc_audit_space", as_result<doc_audit_space>},
    Route{"doc_background", as_named_result<marks_tool>},
    Route{"doc_close", as_result<doc_close>},
    Route{"doc_combine", as_result<doc_combine>},
    Route{"doc_compare", as_result<doc_compare>},
    Route{"doc_compare_mark", as_result<doc_compare_mark>},
    Route{"doc_compare_report", as_result<doc_compare_report>},
    Route{"doc_create", as_result<doc_create>},
    Route{"doc_export_all_images", as_named_result<export_tool>},
    Route{"doc_export_data", as_result<forms::doc_export_data>},
    Route{"doc_export_images", as_named_result<export_tool>},
    Route{"doc_export_office", as_result<doc_export_office>},
    Route{"doc_export_text", as_named_result<export_tool>},
    Route{"doc_flatten", as_result<doc_flatten>},
    Route{"doc_header_footer", as_named_result<marks_tool>},
    Route{"doc_hidden_info", as_result<redact::doc_hidden_info>},
    Route{"doc_import_data", as_result<forms::doc_import_data>},
    Route{"doc_info", doc_info_result},
    Route{"doc_initial_view", as_result<doc_initial_view>},
    Route{"doc_list", as_result<doc_list>},
    Route{"doc_open", as_result<doc_open>},
    Route{"doc_open_revision", as_result<doc_open_revision>},
    Route{"doc_optimize", as_result<doc_optimize>},
    Route{"doc_print", as_result<printing::doc_print>},
    Route{"doc_protect", as_result<doc_protect>},
    Route{"doc_reduce", as_result<doc_reduce>},
    Route{"doc_remove_hidden", as_result<redact::doc_remove_hidden>},
    Route{"doc_remove_marks", as_named_result<marks_tool>},
    Route{"doc_revisions", as_result<doc_revisions>},
    Route{"doc_save", as_result<doc_save>},
    Route{"doc_set_info", as_result<doc_set_info>},
    Route{"doc_split", as_result<doc_split>},
    Route{"doc_unprotect", as_result<doc_unprotect>},
    Route{"doc_watermark", as_named_result<marks_tool>},
    Route{"edit_redo", as_result<edit_redo>},
    Route{"edit_undo", as_result<edit_undo>},
    Route{"fill_sign_add", as_result<comments::fill_sign_add>},
    Route{"form_actions", as_result<a11y::form_actions>},
    Route{"form_add_field", as_result<forms::form_add_field>},
    Route{"form_delete_field", as_result<forms::form_delete_field>},
    Route{"form_detect_fields", as_result<a11y::form_detect_fields>},
    Route{"form_fields", as_result<forms::form_fields>},
    Route{"form_fill", as_result<forms::form_fill>},
    Route{"form_merge_data", as_result<a11y::form_merge_data>},
    Route{"form_reset", as_result<forms::form_reset>},
    Route{"form_set_actions", as_result<a11y::form_set_actions>},
    Route{"form_set_image", as_result<form_set_image>},
    Route{"form_set_props", as_result<forms::form_set_props>},
    Route{"form_set_script", as_result<a11y::form_set_script>},
    Route{"form_tab_order", as_result<forms::form_tab_order>},
    Route{"image_edit", as_result<image_edit>},
    Route{"image_save", as_result<image_save>},
    Route{"js_document_scripts", as_result<a11y::js_document_scripts>},
    Route{"js_enabled", as_result<a11y::js_enabled>},
    Route{"js_run", as_result<a11y::js_run>},
    Route{"js_set_document_script", as_result<a11y::js_set_document_script>},
    Route{"link_add", as_result<links::link_add>},
    Route{"link_delete", as_result<links::link_delete>},
    Route{"link_edit", as_result<links::link_edit>},
    Route{"link_list", as_result<links::link_list>},
    Route{"links_from_urls", as_result<links::links_from_urls>},
    Route{"links_remove", as_result<links::links_remove>},
    Route{"ocr_recognize", as_result<a11y::ocr_recognize>},
    Route{"ocr_recognize_files", as_result<a11y::ocr_recognize_files>},
    Route{"ocr_status", as_result<a11y::ocr_status>},
    Route{"page_add_image", as_result<content::page_add_image>},
    Route{"page_add_text", as_result<content::page_add_text>},
    Route{"page_delete", as_result<page_delete>},
    Route{"page_duplicate", as_result<page_duplicate>},
    Route{"page_extract", as_result<page_extract>},
    Route{"page_images", as_result<page_images>},
    Route{"page_insert_blank", as_result<page_insert_blank>},
    Route{"page_insert_file", as_result<page_insert_file>},
    Route{"page_move", as_result<page_move>},
    Route{"page_number", as_result<page_number>},
    Route{"page_render", page_render},
    Route{"page_replace", as_result<page_replace>},
    Route{"page_rotate", as_result<page_rotate>},
    Route{"page_set_box", as_result<page_set_box>},
    Route{"pdfa_convert", as_result<pdfa_convert>},
    Route{"pdfa_verify", as_result<pdfa_verify>},
    Route{"printers", as_result<printing::printers>},
    Route{"redact_apply", as_result<redact::redact_apply>},
    Route{"redact_clear", as_result<redact::redact_clear>},
    Route{"redact_mark", as_result<redact::redact_mark>},
    Route{"sign_document", as_result<signing::sign_document>},
    Route{"sign_id_create", as_result<signing::sign_id_create>},
    Route{"sign_keychain_ids", as_result<signing::sign_keychain_ids>},
    Route{"sign_list", as_result<signing::sign_list>},
    Route{"sign_trust", as_result<signing::sign_trust>},
    Route{"stamp_custom", as_result<comments::stamp_custom>},
    Route{"text_edit", as_result<text_edit>},
    Route{"text_extract", as_result<text_extract>},
    Route{"text_find", as_result<text_find>},
    Route{"text_lines", as_result<text_lines>},
    Route{"text_paragraphs", as_result<text_paragraphs>},
};

// The binary search in find_tool_function is right only on sorted rows, so a row put in the wrong
// place stops the build instead of making a tool unreachable. The order is by character code,
// where '_' comes before the lower-case letters: comment_set_status goes before comments_hide, and
// link_list before links_from_urls. Names must also be unique; equal neighbours satisfy this
// check, and the lookup would return the first of them.
static_assert(std::ranges::is_sorted(kRoutes, {}, &Route::name));

}  // namespace

// Finds the implementation by exact, case-sensitive name, or returns null when no row has it.
// Callers must test the result before calling through it, as Server::call_tool does.
ToolFunction find_tool_function(std::string_view name) {
    // Yields the first row whose name is not less than the one asked for, which need not be a
    // match: "doc_opem" lands on doc_open.
    auto it = std::ranges::lower_bound(kRoutes, name, {}, &Route::name);
    // The end test comes first because a name past the last row, such as "zoom", leaves nothing to
    // dereference. The equality test then rejects near misses that merely landed on a neighbour.
    return it != kRoutes.end() && it->name == name ? it->run : nullptr;
}

}  // namespace qw::automation
