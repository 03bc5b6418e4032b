#include "shell/tool_hub.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "quirewell/engine/commands.hpp"
#include "core/app.hpp"
#include "widgets/icons.hpp"

namespace qw::ui {
namespace {

TEST(ToolHub, FollowsTheEngineAndTheCommandTable) {
    ASSERT_EQ(TOOL_HUB.size(), engine::HUB_TOOL_IDS.size());
    std::set<std::string_view> icons;
    for (const auto& icon : icons::ICONS) icons.insert(icon.name);
    for (std::size_t i = 0; i < TOOL_HUB.size(); ++i) {
        const HubTool& tool = TOOL_HUB[i];
        EXPECT_EQ(tool.id, engine::HUB_TOOL_IDS[i]);
        EXPECT_EQ(find_hub_tool(tool.id), &tool);
        EXPECT_TRUE(icons.contains(tool.icon)) << tool.icon;
        for (const HubGroup& group : tool.groups)
            for (const HubItem& item : group.items) {
                EXPECT_TRUE(icons.contains(item.icon)) << item.icon;
                // Available items run a command; the others name none, but for two drawing tools.
                const bool held = engine::find_command(item.command) != nullptr;
                const bool drawing = item.command == "comment.cloud" || item.command == "comment.stamp";
                EXPECT_EQ(held, item.status.kind == HubStatus::Kind::Available || drawing) << item.command;
            }
    }
    EXPECT_EQ(TOOL_HUB[kCollapsedHubTools - 1].title, "Use a certificate");
    EXPECT_EQ(TOOL_HUB.back().title, "AI assistant");
    EXPECT_EQ(find_hub_tool("Export"), nullptr);
}

TEST(ToolHub, ActivatingAnItem) {
    App app;
    std::vector<std::string> ran;
    app.dispatcher = [&](App&, std::string_view id) {
        ran.emplace_back(id);
        return true;
    };
    const std::pair<std::string_view, std::string_view> notices[] = {
        {"export.xlsx", "`export.xlsx` ships in milestone M10"},
        {"ai.ask", "`ai.ask` needs an AI provider (off by default)"},
        {"preflight.run", "`preflight.run` ships in milestone M11"},
        {"nothing.here", "`nothing.here` is not available yet"},
    };
    for (auto [id, text] : notices) {
        app.activate_hub_item(id);
        EXPECT_EQ(app.notice.text, std::string(text));
    }
    app.activate_hub_item("page.rotate");
    app.activate_hub_item("comment.cloud");
    EXPECT_EQ(ran, (std::vector<std::string>{"page.rotate", "comment.cloud"}));
}

}  // namespace
}  // namespace qw::ui
