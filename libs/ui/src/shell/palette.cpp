/*
 * Ranks commands, hub tools and hub items against the typed letters and carries out the chosen
 * one. palette_entries normalises the query once, scores every candidate through a cache of
 * lower-cased texts, then sorts and cuts the list. The entry's optional tool and command decide
 * what choose_palette_entry does, so a hub item, having both, opens its tool's page and also runs.
 */
#include "shell/palette.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/commands.hpp"
#include "core/app.hpp"
#include "shell/tool_hub.hpp"

namespace qw::ui::chrome {
namespace {

// Lower-cased texts by their text, so a keystroke does not case every label again. Labels such as
// "Undo {}" change with the document; the map is emptied when it grows large.
const std::string& lowered(std::string_view text) {
    // The returned reference lasts only until a later call clears the map, so callers use it at
    // once and do not keep it.
    static std::unordered_map<std::string, std::string> cache;
    // Clearing comes before the lookup, so the entry returned by this call is never the one thrown
    // away.
    if (cache.size() > 4096) cache.clear();
    auto it = cache.find(std::string(text));
    if (it == cache.end()) it = cache.emplace(std::string(text), cos::to_lower(text)).first;
    return it->second;
}

std::optional<std::uint64_t> lowered_score(const std::string& lower, std::string_view query) {
    // An empty query matches everything equally, which leaves the order to the tie rules of the
    // sort.
    if (query.empty()) return 0;
    // In "rotate page" the query "page" scores 7, its byte offset.
    if (const auto at = lower.find(query); at != std::string::npos) return at;
    std::size_t from = 0;
    // Goes by whole code points so that a multi-byte character is not matched in parts. "rtp" is
    // found in "rotate page" at 0, 2 and 7 and scores 100; "ptr" fails, as no "t" follows the "p".
    for (char32_t c : cos::utf8_codepoints(query)) {
        std::string piece;
        cos::append_utf8(piece, c);
        const auto at = lower.find(piece, from);
        if (at == std::string::npos) return std::nullopt;
        from = at + piece.size();
    }
    return 100;
}

// The label's score, else the id's plus 50.
std::optional<std::uint64_t> label_or_id(std::string_view label, std::string_view id, std::string_view query) {
    // The id is consulted only when the label fails altogether, so a label matched by scattered
    // letters keeps its 100 even if the id would start with the query.
    if (auto score = lowered_score(lowered(label), query)) return score;
    if (auto score = lowered_score(lowered(id), query)) return *score + 50;
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> palette_score(std::string_view text, std::string_view query) {
    return lowered_score(cos::to_lower(text), query);
}

std::vector<PaletteEntry> palette_entries(const App& app, std::string_view typed) {
    const std::string query = cos::to_lower(cos::trim_white_space(typed));
    std::optional<engine::DocId> doc;
    if (const DocView* tab = app.active_view()) doc = tab->doc;

    std::vector<PaletteEntry> entries;
    for (const engine::CommandSpec& command : engine::COMMANDS) {
        std::string label = engine::command_label(command, app.session, doc);
        const auto score = label_or_id(label, command.id, query);
        if (!score) continue;
        std::string detail = command.shortcut ? engine::shortcut_text(*command.shortcut, false)
                                              : std::string(command.menu.value_or("Command"));
        entries.push_back({*score, std::move(label), std::move(detail), command.icon, std::nullopt, command.id,
                           engine::command_enabled(command, app.session, doc)});
    }
    for (const HubTool& tool : TOOL_HUB) {
        // A tool's entry carries no command, so choosing it only opens the tools pane.
        if (auto score = lowered_score(lowered(tool.title), query))
            entries.push_back({*score, std::string(tool.title), "Tool", tool.icon, tool.id, std::nullopt,
                               hub_tool_status(tool).kind == HubStatus::Kind::Available});
        for (const HubGroup& group : tool.groups)
            for (const HubItem& item : group.items) {
                if (engine::find_command(hub_command(item.command))) continue;  // listed with the commands
                const auto score = label_or_id(item.label, item.command, query);
                if (!score) continue;
                // The extra 1 puts an item behind a command or tool that matches at the same
                // position.
                entries.push_back({*score + 1, std::string(item.label), std::string(tool.title), item.icon, tool.id,
                                   item.command, hub_item_status(item).kind == HubStatus::Kind::Available});
            }
    }
    // Stability matters for full ties: commands stay ahead of hub entries, and each group keeps
    // its table order.
    std::ranges::stable_sort(entries, [](const PaletteEntry& a, const PaletteEntry& b) {
        if (a.score != b.score) return a.score < b.score;
        return a.enabled && !b.enabled;
    });
    if (entries.size() > kMaxPaletteEntries) entries.resize(kMaxPaletteEntries);
    return entries;
}

void choose_palette_entry(App& app, const PaletteEntry& entry) {
    // The palette is closed before the command runs, so whatever the command changes in the shell
    // is left standing.
    app.shell.palette_open = false;
    app.shell.palette_query.clear();
    if (entry.tool) {
        app.shell.tools_pane_open = true;
        app.shell.tools_page = ToolsPage{std::string(*entry.tool)};
    }
    if (entry.command) activate_hub_item(app, *entry.command);
}

}  // namespace qw::ui::chrome
