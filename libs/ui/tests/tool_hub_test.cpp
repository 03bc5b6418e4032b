/*
 * Checks that the tool hub table stays in step with the engine's tool ids, the icon set and the
 * command table, so a change to one that is not matched in the others fails here. The first test
 * walks the table as written, the second checks the statuses worked out from it, and the third
 * activates items on an App whose dispatcher only records ids.
 */
#include "shell/tool_hub.hpp"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "quirewell/engine/commands.hpp"
#include "core/app.hpp"
#include "widgets/icons.hpp"

namespace qw::ui {
namespace {

TEST(ToolHub, FollowsTheEngineAndTheCommandTable) {
    // Stops the test on a mismatch, because the loop below uses one index for both tables.
    ASSERT_EQ(TOOL_HUB.size(), engine::HUB_TOOL_IDS.size());
    std::set<std::string_view> icons;
    for (const auto& icon : icons::ICONS) icons.insert(icon.name);
    for (std::size_t i = 0; i < TOOL_HUB.size(); ++i) {
        const HubTool& tool = TOOL_HUB[i];
        EXPECT_EQ(tool.id, engine::HUB_TOOL_IDS[i]);
        // Compares addresses, so the lookup must return the table's own entry; two tools sharing
        // an id would fail here too.
        EXPECT_EQ(find_hub_tool(tool.id), &tool);
        EXPECT_TRUE(icons.contains(tool.icon)) << tool.icon;
        for (const HubGroup& group : tool.groups)
            for (const HubItem& item : group.items) {
                EXPECT_TRUE(icons.contains(item.icon)) << item.icon;
                // Available items run a command; the others name none, but for two drawing tools.
                const bool held = engine::find_command(item.command) != nullptr;
                const bool drawing = item.command == "comment.cloud" || item.command == "comment.stamp";
                // Checks both directions: an Available item without a command fails, and so does a
                // planned item whose command now exists, until its status is changed.
                EXPECT_EQ(held, item.status.kind == HubStatus::Kind::Available || drawing) << item.command;
            }
    }
    // Pins order as well as content: adding or removing a tool before this position shifts the
    // title and fails.
    EXPECT_EQ(TOOL_HUB[kCollapsedHubTools - 1].title, "Use a certificate");
    EXPECT_EQ(TOOL_HUB.back().title, "AI assistant");
    EXPECT_EQ(find_hub_tool("Export"), nullptr);
}

TEST(ToolHub, StatusFollowsTheCommandTable) {
    const std::tuple<std::string_view, HubStatus::Kind, std::string_view> tools[] = {
        {"edit", HubStatus::Kind::Available, ""},       {"protect", HubStatus::Kind::Available, ""},
        {"javascript", HubStatus::Kind::Available, ""}, {"search_index", HubStatus::Kind::Planned, "M12"},
        {"ai", HubStatus::Kind::Optional, ""},
    };
    for (const auto& [id, kind, milestone] : tools) {
        const HubStatus status = hub_tool_status(*find_hub_tool(id));
        EXPECT_EQ(status.kind, kind) << id;
        EXPECT_EQ(status.milestone, milestone) << id;
    }
    // Items: the table's own name for the same command counts; what the table lacks stays planned.
    const std::tuple<std::string_view, HubStatus::Kind, std::string_view> items[] = {
        {"js.console", HubStatus::Kind::Available, "tools.js_console"},
        {"js.document", HubStatus::Kind::Available, "tools.document_js"},
        {"js.actions", HubStatus::Kind::Planned, "js.actions"},
        {"comment.cloud", HubStatus::Kind::Available, "comment.cloud"},
        {"protect.certificate", HubStatus::Kind::Planned, "protect.certificate"},
        {"ai.ask", HubStatus::Kind::Optional, "ai.ask"},
    };
    for (const auto& [command, kind, runs] : items) {
        // The search runs on after a match, so the last item with the command is the one checked.
        const HubItem* found = nullptr;
        for (const HubTool& tool : TOOL_HUB)
            for (const HubGroup& group : tool.groups)
                for (const HubItem& item : group.items)
                    if (item.command == command) found = &item;
        ASSERT_NE(found, nullptr) << command;
        EXPECT_EQ(hub_item_status(*found).kind, kind) << command;
        // A renamed command gives the table's name, as js.console gives tools.js_console; others
        // come back unchanged, even planned ones such as js.actions.
        EXPECT_EQ(hub_command(command), runs);
    }
}

TEST(ToolHub, ActivatingAnItem) {
    App app;
    std::vector<std::string> ran;
    app.dispatcher = [&](App&, std::string_view id) {
        ran.emplace_back(id);
        return true;
    };
    // Covers each notice wording: planned with its milestone, optional, and an id that gets the
    // general text.
    const std::pair<std::string_view, std::string_view> notices[] = {
        {"export.xlsx", "`export.xlsx` ships in milestone M10"},
        {"ai.ask", "`ai.ask` needs an AI provider (off by default)"},
        {"preflight.run", "`preflight.run` ships in milestone M11"},
        {"nothing.here", "`nothing.here` is not available yet"},
    };
    for (auto [id, text] : notices) {
        activate_hub_item(app, id);
        EXPECT_EQ(app.notice.text, std::string(text));
    }
    activate_hub_item(app, "page.rotate");
    activate_hub_item(app, "comment.cloud");
    activate_hub_item(app, "js.console");
    // Comparing the whole list also proves that none of the four ids that raised notices reached
    // the dispatcher.
    EXPECT_EQ(ran, (std::vector<std::string>{"page.rotate", "comment.cloud", "tools.js_console"}));
}

}  // namespace
}  // namespace qw::ui
