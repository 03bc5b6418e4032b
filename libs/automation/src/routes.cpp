// Which implementation runs each catalogue tool. A catalogue name missing here is an unknown tool
// in this build.
#include <algorithm>
#include <array>
#include <utility>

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
    Route{"doc_info", as_result<doc_info>},
    Route{"doc_list", as_result<doc_list>},
    Route{"doc_open", as_result<doc_open>},
    Route{"doc_save", as_result<doc_save>},
};

static_assert(std::ranges::is_sorted(kRoutes, {}, &Route::name));

}  // namespace

ToolFunction find_tool_function(std::string_view name) {
    auto it = std::ranges::lower_bound(kRoutes, name, {}, &Route::name);
    return it != kRoutes.end() && it->name == name ? it->run : nullptr;
}

}  // namespace qw::automation
