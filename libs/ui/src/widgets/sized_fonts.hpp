// Interface faces at arbitrary sizes (editors that show page text at its own size). The toolkit
// bakes fixed sizes, so a new size is baked at the next atlas rebuild, between frames, in steps
// of 0.5 pt; a few recently used sizes are kept and the least recently used is dropped first.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "widgets/theme.hpp"

struct ImFont;

namespace qw::ui::sized_fonts {

inline constexpr float kSizeStep = 0.5f;
inline constexpr float kMinSize = 4.0f, kMaxSize = 128.0f;
// Sizes kept baked beside the interface's own.
inline constexpr std::size_t kSizedFontSlots = 8;

// The size rounded to the nearest 0.5 pt, clamped to kMinSize..kMaxSize; a size that is not a
// number becomes kMinSize.
float snap_size(float points);

struct SizedFont {
    ImFont* font = nullptr;  // null before the interface fonts are built
    float size = 0;          // the snapped size to draw at
    bool baked = false;      // false: a nearby face stands in until the next rebuild
};
// The face of `family` at `points` (snapped). A size not baked yet is asked for: the atlas is
// rebuilt before the next frame (theme::atlas_needs_rebuild) and the caller should ask for one.
SizedFont sized_font(float points, theme::Family family = theme::Family::Proportional);

// ---- for the atlas builder ----
struct SizeKey {
    theme::Family family = theme::Family::Proportional;
    float size = 0;
    friend bool operator==(const SizeKey&, const SizeKey&) = default;
};
// The sizes to bake, most recently used first.
std::vector<SizeKey> wanted_sizes();
bool sizes_need_rebuild();
// Called by the atlas builder: forgets every face, then records each one baked.
void clear_baked();
void note_baked(const SizeKey& key, ImFont* font);
// Drops every wanted size (tests).
void reset_sized_fonts();

}  // namespace qw::ui::sized_fonts
