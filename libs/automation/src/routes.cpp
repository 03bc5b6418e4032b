// Which implementation runs each catalogue tool. A catalogue name missing here is an unknown tool
// in this build.
#include <algorithm>
#include <array>
#include <utility>

#include "quirewell/automation/a11y.hpp"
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
    Route{"accessibility_check", as_result<accessibility_check>},
    Route{"accessibility_figures", as_result<accessibility_figures>},
    Route{"accessibility_fix", as_result<accessibility_fix>},
    Route{"accessibility_report", as_result<accessibility_report>},
    Route{"accessibility_set_alt", as_result<accessibility_set_alt>},
    Route{"doc_close", as_result<doc_close>},
    Route{"doc_compare", as_result<doc_compare>},
    Route{"doc_compare_mark", as_result<doc_compare_mark>},
    Route{"doc_compare_report", as_result<doc_compare_report>},
    Route{"doc_export_office", as_result<doc_export_office>},
    Route{"doc_info", as_result<doc_info>},
    Route{"doc_list", as_result<doc_list>},
    Route{"doc_open", as_result<doc_open>},
    Route{"doc_save", as_result<doc_save>},
    Route{"pdfa_convert", as_result<pdfa_convert>},
    Route{"pdfa_verify", as_result<pdfa_verify>},
};

static_assert(std::ranges::is_sorted(kRoutes, {}, &Route::name));

}  // namespace

ToolFunction find_tool_function(std::string_view name) {
    auto it = std::ranges::lower_bound(kRoutes, name, {}, &Route::name);
    return it != kRoutes.end() && it->name == name ? it->run : nullptr;
}

}  // namespace qw::automation
