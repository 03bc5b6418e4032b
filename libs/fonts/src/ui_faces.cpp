/*
 * Lists the font faces linked into the program and picks the ones offered for Japanese text.
 * table() holds all rows and embedded_faces() exposes them unchanged, while ui_font_faces()
 * filters them by script and reorders them as references into that same table.
 */
#include <algorithm>
#include <functional>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "quirewell/fonts/faces.hpp"

// Defined by the assembler sources of this target.
#define QW_FONT_DATA(name)                                                              \
    __attribute__((visibility("hidden"))) extern const std::uint8_t name##_begin[];   \
    __attribute__((visibility("hidden"))) extern const std::uint8_t name##_end[];
extern "C" {
// C linkage keeps the names unmangled so they match the assembler's labels; only the addresses of
// the two arrays matter.
QW_FONT_DATA(qw_font_bizud_pgothic)
QW_FONT_DATA(qw_font_bizud_pgothic_bold)
QW_FONT_DATA(qw_font_bizud_mincho)
QW_FONT_DATA(qw_font_noto_sans_cjk)
QW_FONT_DATA(qw_font_noto_sans_arabic)
}
#undef QW_FONT_DATA

namespace qw::fonts {

namespace {
constexpr std::array<std::string_view, 2> kJapanese = {"Jpan", "Latn"};
constexpr std::array<std::string_view, 2> kSimplifiedChinese = {"Hans", "Latn"};
constexpr std::array<std::string_view, 1> kArabic = {"Arab"};
constexpr unsigned kNotoCjkScFace = 2;  // the collection holds JP, KR, SC, TC, HK, then the Mono faces

// end is one past the last byte, so the length is the pointer difference and nothing is copied.
std::span<const std::uint8_t> bytes(const std::uint8_t* begin, const std::uint8_t* end) {
    return {begin, static_cast<std::size_t>(end - begin)};
}

const std::array<FontFace, 6>& table() {
    // Built once on first use and kept until the program exits, which keeps the references from
    // ui_font_faces() valid. Row order matters: row 0 gets special treatment there, and order
    // within a group follows the table.
    static const std::array<FontFace, 6> rows = {
        japanese_face(),
        FontFace{"BIZ UDPGothic", "Regular", kJapanese, bytes(qw_font_bizud_pgothic_begin, qw_font_bizud_pgothic_end)},
        FontFace{"BIZ UDPGothic", "Bold", kJapanese,
                 bytes(qw_font_bizud_pgothic_bold_begin, qw_font_bizud_pgothic_bold_end)},
        FontFace{"BIZ UDMincho", "Regular", kJapanese, bytes(qw_font_bizud_mincho_begin, qw_font_bizud_mincho_end)},
        FontFace{"Noto Sans CJK SC", "Regular", kSimplifiedChinese,
                 bytes(qw_font_noto_sans_cjk_begin, qw_font_noto_sans_cjk_end), kNotoCjkScFace},
        FontFace{"Noto Sans Arabic", "Regular", kArabic,
                 bytes(qw_font_noto_sans_arabic_begin, qw_font_noto_sans_arabic_end)},
    };
    return rows;
}

bool has_script(const FontFace& face, std::string_view tag) {
    return std::ranges::find(face.scripts, tag) != face.scripts.end();
}
}  // namespace

std::span<const FontFace> embedded_faces() { return table(); }

std::vector<std::reference_wrapper<const FontFace>> ui_font_faces() {
    const auto& rows = table();
    // Row 0 is taken without a script check, so the loop starts at 1. Noto Sans CJK SC and Noto
    // Sans Arabic lack "Jpan" and drop out.
    std::vector<std::reference_wrapper<const FontFace>> taken{std::cref(rows[0])};
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (has_script(rows[i], "Jpan")) taken.push_back(std::cref(rows[i]));
    }
    // A stable sort on one yes/no key: BIZ UDPGothic first, each group in table order.
    std::vector<std::reference_wrapper<const FontFace>> faces;
    // The first pass takes the matching family, Regular before Bold, and the second takes the
    // rest, BIZ UDMincho among them.
    for (bool gothic : {true, false}) {
        for (const FontFace& face : taken) {
            if ((face.family == "BIZ UDPGothic") == gothic) faces.push_back(std::cref(face));
        }
    }
    return faces;
}

}  // namespace qw::fonts
