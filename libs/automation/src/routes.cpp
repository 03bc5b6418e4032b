// Which implementation runs each catalogue tool. A catalogue name missing here is an unknown tool
// in this build.
#include <algorithm>
#include <array>
#include <utility>

#include "quirewell/automation/forms.hpp"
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

struct Route {
    std::string_view name;
    ToolFunction run;
};

// Sorted by name.
constexpr std::array kRoutes{
    Route{"doc_close", as_result<doc_close>},
    Route{"doc_export_data", as_result<forms::doc_export_data>},
    Route{"doc_import_data", as_result<forms::doc_import_data>},
    Route{"doc_info", as_result<doc_info>},
    Route{"doc_list", as_result<doc_list>},
    Route{"doc_open", as_result<doc_open>},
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
};

static_assert(std::ranges::is_sorted(kRoutes, {}, &Route::name));

}  // namespace

ToolFunction find_tool_function(std::string_view name) {
    auto it = std::ranges::lower_bound(kRoutes, name, {}, &Route::name);
    return it != kRoutes.end() && it->name == name ? it->run : nullptr;
}

}  // namespace qw::automation
