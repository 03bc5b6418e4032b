// Which implementation runs each catalogue tool. A catalogue name missing here is an unknown tool
// in this build.
#include <algorithm>
#include <array>
#include <utility>

#include "quirewell/automation/organize_tools.hpp"
#include "quirewell/automation/server.hpp"

namespace qw::automation {

namespace {

using JsonTool = Result<json> (*)(Server&, const json&);

template <JsonTool F>
Result<ToolResult> as_result(Server& server, std::string_view, const json& args) {
    auto value = F(server, args);
    if (!value) return std::unexpected(std::move(value.error()));
    return ToolResult::of_json(std::move(*value));
}

using NamedJsonTool = Result<json> (*)(Server&, std::string_view, const json&);

template <NamedJsonTool F>
Result<ToolResult> as_named_result(Server& server, std::string_view name, const json& args) {
    auto value = F(server, name, args);
    if (!value) return std::unexpected(std::move(value.error()));
    return ToolResult::of_json(std::move(*value));
}

struct Route {
    std::string_view name;
    ToolFunction run;
};

// Sorted by name.
constexpr std::array kRoutes{
    Route{"bookmark_add", as_result<bookmark_add>},
    Route{"bookmark_delete", as_result<bookmark_delete>},
    Route{"bookmark_list", as_result<bookmark_list>},
    Route{"bookmark_move", as_result<bookmark_move>},
    Route{"bookmark_rename", as_result<bookmark_rename>},
    Route{"bookmark_set_page", as_result<bookmark_set_page>},
    Route{"doc_background", as_named_result<marks_tool>},
    Route{"doc_close", as_result<doc_close>},
    Route{"doc_combine", as_result<doc_combine>},
    Route{"doc_create", as_result<doc_create>},
    Route{"doc_export_all_images", as_named_result<export_tool>},
    Route{"doc_export_images", as_named_result<export_tool>},
    Route{"doc_export_text", as_named_result<export_tool>},
    Route{"doc_header_footer", as_named_result<marks_tool>},
    Route{"doc_info", as_result<doc_info>},
    Route{"doc_initial_view", as_result<doc_initial_view>},
    Route{"doc_list", as_result<doc_list>},
    Route{"doc_open", as_result<doc_open>},
    Route{"doc_optimize", as_result<doc_optimize>},
    Route{"doc_protect", as_result<doc_protect>},
    Route{"doc_remove_marks", as_named_result<marks_tool>},
    Route{"doc_revisions", as_result<doc_revisions>},
    Route{"doc_save", as_result<doc_save>},
    Route{"doc_split", as_result<doc_split>},
    Route{"doc_watermark", as_named_result<marks_tool>},
    Route{"form_set_image", as_result<form_set_image>},
    Route{"image_edit", as_result<image_edit>},
    Route{"image_save", as_result<image_save>},
    Route{"page_delete", as_result<page_delete>},
    Route{"page_duplicate", as_result<page_duplicate>},
    Route{"page_extract", as_result<page_extract>},
    Route{"page_insert_blank", as_result<page_insert_blank>},
    Route{"page_insert_file", as_result<page_insert_file>},
    Route{"page_move", as_result<page_move>},
    Route{"page_number", as_result<page_number>},
    Route{"page_replace", as_result<page_replace>},
    Route{"page_rotate", as_result<page_rotate>},
    Route{"page_set_box", as_result<page_set_box>},
    Route{"text_edit", as_result<text_edit>},
};

static_assert(std::ranges::is_sorted(kRoutes, {}, &Route::name));

}  // namespace

ToolFunction find_tool_function(std::string_view name) {
    auto it = std::ranges::lower_bound(kRoutes, name, {}, &Route::name);
    return it != kRoutes.end() && it->name == name ? it->run : nullptr;
}

}  // namespace qw::automation
