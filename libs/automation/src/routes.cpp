// Which implementation runs each catalogue tool. A catalogue name missing here is an unknown tool
// in this build.
#include <algorithm>
#include <array>
#include <utility>

#include "quirewell/automation/a11y.hpp"
#include "quirewell/automation/content_tools.hpp"
#include "quirewell/automation/printing_tools.hpp"
#include "quirewell/automation/redact_tools.hpp"
#include "quirewell/automation/forms.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/automation/signing_tools.hpp"

namespace qw::automation {

namespace {

using JsonTool = Result<json> (*)(Server&, const json&);

template <JsonTool F>
Result<ToolResult> as_result(Server& server, std::string_view, const json& args) {
    auto value = F(server, args);
    if (!value) return std::unexpected(std::move(value.error()));
    return ToolResult::of_json(std::move(*value));
}

struct Route {
    std::string_view name;
    ToolFunction run;
};

// Sorted by name.
constexpr std::array kRoutes{
    Route{"accessibility_check", as_result<accessibility_check>},
    Route{"accessibility_figures", as_result<accessibility_figures>},
    Route{"accessibility_fix", as_result<accessibility_fix>},
    Route{"accessibility_report", as_result<accessibility_report>},
    Route{"accessibility_set_alt", as_result<accessibility_set_alt>},
    Route{"content_delete", as_result<content::content_delete>},
    Route{"content_list", as_result<content::content_list>},
    Route{"content_update", as_result<content::content_update>},
    Route{"doc_close", as_result<doc_close>},
    Route{"doc_compare", as_result<doc_compare>},
    Route{"doc_compare_mark", as_result<doc_compare_mark>},
    Route{"doc_compare_report", as_result<doc_compare_report>},
    Route{"doc_export_data", as_result<forms::doc_export_data>},
    Route{"doc_export_office", as_result<doc_export_office>},
    Route{"doc_hidden_info", as_result<redact::doc_hidden_info>},
    Route{"doc_import_data", as_result<forms::doc_import_data>},
    Route{"doc_info", as_result<doc_info>},
    Route{"doc_list", as_result<doc_list>},
    Route{"doc_open", as_result<doc_open>},
    Route{"doc_print", as_result<printing::doc_print>},
    Route{"doc_remove_hidden", as_result<redact::doc_remove_hidden>},
    Route{"doc_save", as_result<doc_save>},
    Route{"form_actions", as_result<a11y::form_actions>},
    Route{"form_add_field", as_result<forms::form_add_field>},
    Route{"form_delete_field", as_result<forms::form_delete_field>},
    Route{"form_detect_fields", as_result<a11y::form_detect_fields>},
    Route{"form_fields", as_result<forms::form_fields>},
    Route{"form_fill", as_result<forms::form_fill>},
    Route{"form_merge_data", as_result<a11y::form_merge_data>},
    Route{"form_reset", as_result<forms::form_reset>},
    Route{"form_set_actions", as_result<a11y::form_set_actions>},
    Route{"form_set_props", as_result<forms::form_set_props>},
    Route{"form_set_script", as_result<a11y::form_set_script>},
    Route{"form_tab_order", as_result<forms::form_tab_order>},
    Route{"page_add_image", as_result<content::page_add_image>},
    Route{"page_add_text", as_result<content::page_add_text>},
    Route{"pdfa_convert", as_result<pdfa_convert>},
    Route{"pdfa_verify", as_result<pdfa_verify>},
    Route{"printers", as_result<printing::printers>},
    Route{"redact_apply", as_result<redact::redact_apply>},
    Route{"redact_clear", as_result<redact::redact_clear>},
    Route{"redact_mark", as_result<redact::redact_mark>},
    Route{"sign_document", as_result<signing::sign_document>},
    Route{"sign_id_create", as_result<signing::sign_id_create>},
    Route{"sign_list", as_result<signing::sign_list>},
    Route{"sign_trust", as_result<signing::sign_trust>},
};

static_assert(std::ranges::is_sorted(kRoutes, {}, &Route::name));

}  // namespace

ToolFunction find_tool_function(std::string_view name) {
    auto it = std::ranges::lower_bound(kRoutes, name, {}, &Route::name);
    return it != kRoutes.end() && it->name == name ? it->run : nullptr;
}

}  // namespace qw::automation
