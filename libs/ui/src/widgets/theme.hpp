// The colour palette, the visual style and the interface fonts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ImGuiContext;
struct ImFont;
struct ImFontAtlas;
struct ImVec4;

namespace qw::ui::theme {

// 8-bit RGBA, alpha premultiplied.
struct Colour {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Colour&, const Colour&) = default;
};

struct Palette {
    Colour chrome, surface, panel, canvas, raised, border, divider, text, text_secondary, text_muted, icon, hover,
        pressed, accent_soft, accent, accent_strong, selection, field, accent_fill, shadow;
    std::uint8_t radius = 6;
    bool dark = false;
    friend bool operator==(const Palette&, const Palette&) = default;
};

const Palette& light_palette();
const Palette& dark_palette();

// Straight-alpha colour for the toolkit from a premultiplied one.
ImVec4 to_imgui(Colour colour);
// The same as a packed ImU32.
std::uint32_t to_u32(Colour colour);

// The palette last applied to `context` (the current one when null); the light one before any.
Palette palette(ImGuiContext* context = nullptr);
struct Shadow {
    std::uint8_t alpha = 0;  // black at this alpha
    float offset_x = 0, offset_y = 0, blur = 0, spread = 0;
};
struct Shadows {
    Shadow window, popup;
};
// The shadows of the variant last applied (light before any).
Shadows shadows(ImGuiContext* context = nullptr);
// Soft shadow under a rectangle, drawn as layered translucent rounded rectangles.
void draw_shadow(void* draw_list, float x0, float y0, float x1, float y1, float rounding, const Shadow& shadow);
// The same shadow under an opaque sheet drawn next over `sheet`: only the pixels around the sheet
// are drawn, the same pixels as draw_shadow leaves there (each layer once, clipped to the bands
// around it). The software renderer otherwise blends every layer over the whole page.
void draw_shadow_under_sheet(void* draw_list, float x0, float y0, float x1, float y1, const Shadow& shadow,
                             const std::array<float, 4>& sheet);

// The clip rectangles {x0, y0, x1, y1} that cover `clip` but the whole pixels inside `sheet`, with
// no pixel in two of them; none (draw everything) when the clip or the framebuffer scale is not
// whole pixels, where the renderer's rounding of clip edges could double or drop a row.
std::optional<std::vector<std::array<float, 4>>> bands_around(const std::array<float, 4>& clip,
                                                              const std::array<float, 4>& sheet, float framebuffer_scale);

// Stores the variant's palette in the current context and installs its style.
void apply(bool dark);

// The interface's faces: one toolkit font per family and size.
enum class Family : std::uint8_t { Proportional, Monospace, Medium, SemiBold };
struct FontKey {
    Family family;
    float size;
};
// The sizes the interface draws with, each built for its family.
std::span<const FontKey> font_sizes();

struct FontFile {
    std::string name;
    std::span<const std::uint8_t> bytes;
    unsigned face_index = 0;
};
// The font registry: "Inter", "Inter-Medium", "Inter-SemiBold", "JetBrainsMono", then every fallback
// face under its family and style names.
std::vector<FontFile> font_registry();
// The registry names of a family, in order of preference.
std::vector<std::string> family_fonts(Family family);

// Builds every family at every size into `atlas` (cleared first), with Latin text, the code points
// met so far and, when the last start was for a Japanese interface, the interface's Japanese labels.
void install_fonts(ImFontAtlas& atlas);
// The same with only the sizes the first frames of a document's window (or of the start screen)
// draw with, and the Japanese labels only for a `japanese` interface; a size asked for beyond them
// makes the next rebuild lay out every size, a code point met beyond them the next rebuild.
void install_start_fonts(ImFontAtlas& atlas, bool document, bool japanese);
// Built with the start's sizes only: the others are laid out at the next rebuild.
bool fonts_incomplete();
// The built font for a family and size; a size not built yet is built at the next rebuild and the
// nearest size built stands in meanwhile. Null before install_fonts.
ImFont* font(Family family, float size);
// The nearest size built, without asking for the size.
ImFont* nearest_font(Family family, float size);

// Code points beyond Latin the atlas should hold; `note_text` records those of a text and says
// whether any was new (the host then rebuilds the atlas between frames). A code point the atlas
// was built with but no face has counts as drawn with the fallback mark.
bool note_text(std::string_view utf8);
// The count of code points noted since the last call that the fonts lack.
std::size_t take_missing_glyphs();
bool atlas_needs_rebuild();
// The atlas lacks glyphs or sizes of the interface's own texts (not of the sized-font cache).
bool atlas_lacks_text();
void clear_rebuild_request();
// Counts install_fonts calls: text measured before one may measure differently after it.
std::uint64_t atlas_generation();

// Maps glyph coverage in the atlas's alpha through the light variant's gamma (or back to the
// toolkit's own mapping for dark). `original` holds the alpha as built.
void apply_gamma(std::span<std::uint8_t> rgba, std::span<const std::uint8_t> original_alpha, bool dark);
// The same mapping of one-channel coverage, as a new buffer.
std::vector<std::uint8_t> gamma_coverage(std::span<const std::uint8_t> alpha, bool dark);

}  // namespace qw::ui::theme
