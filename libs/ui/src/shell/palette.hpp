// The command palette's search: commands of the table and hub tools and items ranked against a
// few typed letters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qw::ui {
struct App;
}

namespace qw::ui::chrome {

struct PaletteEntry {
    std::uint64_t score = 0;  // lower first
    std::string label;
    std::string detail;
    std::string_view icon;
    std::optional<std::string_view> tool;     // the hub tool to show when chosen
    std::optional<std::string_view> command;  // the command to activate when chosen
    bool enabled = true;
};

inline constexpr std::size_t kMaxPaletteEntries = 12;

// How well `text` matches a trimmed, lower-cased query: the byte position of the query in the
// lower-cased text, 100 when only its characters appear in order, none otherwise.
std::optional<std::uint64_t> palette_score(std::string_view text, std::string_view query);

// At most 12 entries for the query as typed, best first.
std::vector<PaletteEntry> palette_entries(const App& app, std::string_view query);

// Carries out a chosen entry: closes the palette, shows its tool's page, activates its command.
void choose_palette_entry(App& app, const PaletteEntry& entry);

}  // namespace qw::ui::chrome
