// Which implementation runs each catalogue tool. A catalogue name missing here is an unknown tool
// in this build.
#include <algorithm>
#include <array>
#include <utility>

#include "quirewell/automation/comments.hpp"
#include "quirewell/automation/links.hpp"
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
    Route{"doc_close", as_result<doc_close>},
    Route{"doc_info", as_result<doc_info>},
    Route{"doc_list", as_result<doc_list>},
    Route{"doc_open", as_result<doc_open>},
    Route{"doc_save", as_result<doc_save>},
    Route{"fill_sign_add", as_result<comments::fill_sign_add>},
    Route{"link_add", as_result<links::link_add>},
    Route{"link_delete", as_result<links::link_delete>},
    Route{"link_edit", as_result<links::link_edit>},
    Route{"link_list", as_result<links::link_list>},
    Route{"links_from_urls", as_result<links::links_from_urls>},
    Route{"links_remove", as_result<links::links_remove>},
    Route{"stamp_custom", as_result<comments::stamp_custom>},
};

static_assert(std::ranges::is_sorted(kRoutes, {}, &Route::name));

}  // namespace

ToolFunction find_tool_function(std::string_view name) {
    auto it = std::ranges::lower_bound(kRoutes, name, {}, &Route::name);
    return it != kRoutes.end() && it->name == name ? it->run : nullptr;
}

}  // namespace qw::automation
