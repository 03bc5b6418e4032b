/*
 * Presents two font programs linked into the binary as FontFace values. Each accessor turns a pair
 * of begin and end symbols into a byte span and pairs it with a family name, a style and a list of
 * script tags.
 */
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "quirewell/fonts/faces.hpp"

// Defined by the assembler sources of the qw::fontdata_cli target.
extern "C" {
__attribute__((visibility("hidden"))) extern const std::uint8_t qw_font_japanese_begin[];
__attribute__((visibility("hidden"))) extern const std::uint8_t qw_font_japanese_end[];
__attribute__((visibility("hidden"))) extern const std::uint8_t qw_font_script_begin[];
__attribute__((visibility("hidden"))) extern const std::uint8_t qw_font_script_end[];
}

namespace qw::fonts {

namespace {
constexpr std::array<std::string_view, 2> kJapaneseScripts = {"Jpan", "Latn"};
constexpr std::array<std::string_view, 1> kScriptScripts = {"Latn"};

std::span<const std::uint8_t> bytes(const std::uint8_t* begin, const std::uint8_t* end) {
    // The end symbol marks one past the last byte, so the difference is the size.
    return {begin, static_cast<std::size_t>(end - begin)};
}
}  // namespace

const FontFace& japanese_face() {
    // A function-local static is built once, even when first calls race, and the reference stays
    // valid until static destruction.
    static const FontFace face{"IPAexMincho", "Regular", kJapaneseScripts,
                               bytes(qw_font_japanese_begin, qw_font_japanese_end)};
    return face;
}

const FontFace& script_face() {
    static const FontFace face{"Dancing Script", "Regular", kScriptScripts,
                               bytes(qw_font_script_begin, qw_font_script_end)};
    return face;
}

}  // namespace qw::fonts
