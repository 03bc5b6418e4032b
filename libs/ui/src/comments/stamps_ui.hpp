// The stamp palette of the tools pane and the file choice that leads to Create Custom Stamp.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "widgets/theme.hpp"

namespace qw::ui {
struct App;
struct CustomStamp;
}  // namespace qw::ui

namespace qw::ui::stamps_ui {

// One built-in stamp of the palette: its kind, label, group and opaque colour.
enum class StampGroup : std::uint8_t { Dynamic, SignHere, StandardBusiness };
struct BuiltinTile {
    std::uint8_t kind = 0;  // annot::StampKind
    std::string_view label;
    StampGroup group = StampGroup::Dynamic;
    std::array<std::uint8_t, 3> colour{};
};
// The 22 built-in stamps in display order.
std::span<const BuiltinTile> builtin_tiles();

// The categories of `stamps`, sorted byte-wise and each once.
std::vector<std::string> stamp_categories(std::span<const CustomStamp> stamps);

// The palette: built-in groups, custom stamps by category and "Create custom stamp…".
void stamp_palette(App& app, const theme::Palette& palette);
// Asks for a file, reads at most one byte past the limit and hands it to new_custom_stamp.
void create_custom_stamp(App& app);
inline constexpr std::size_t kMaxStampBytes = 4 * 1024 * 1024;

}  // namespace qw::ui::stamps_ui
