// The stamp palette of the tools pane and the Create Custom Stamp dialog.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/object.hpp"
#include "widgets/theme.hpp"

namespace qw::ui {
struct App;
struct CustomStamp;
namespace dialogs {
struct DialogOutcome;
}
}  // namespace qw::ui

namespace qw::ui::stamps_ui {

// A custom stamp in the making, until Create Custom Stamp files it.
struct NewStampState {
    std::string file_name;
    std::string category;
    std::string name;
    cos::SharedBytes contents;
};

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
// Prepares the Create Stamp dialog for a chosen file, or says it is too large.
void new_custom_stamp(App& app, std::string_view file_name, cos::SharedBytes bytes);

// Whether "OK" may file the stamp: category and name both non-blank.
bool stamp_ready(const NewStampState& state);
// The dialog body; "OK" sets the outcome's create_stamp and close.
void create_stamp_body(App& app, dialogs::DialogOutcome& out);
// Files the pending stamp at the end of the custom stamps, trimmed, and makes it the tool.
void add_custom_stamp(App& app);

}  // namespace qw::ui::stamps_ui
