// Groups characters made from the bytes into words, on pages at every rotation: each word has
// text and an ordered rectangle, whatever the characters' coordinates (not-a-number among them).
// fuzz-deps: qw::engine
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "quirewell/engine/compare.hpp"

namespace {

using namespace qw;

// Characters of 13 bytes each: a text byte, a line byte, a gap byte and two 16-bit coordinates
// per corner scaled to points; some bytes give blanks, underscores and not-a-number.
render::PageText page_text_from(const std::uint8_t* data, std::size_t size) {
    render::PageText text;
    static const char* const kTexts[] = {"a", "_", " ", "\xC2\xA0", "", "\xE2\x80\x83", "Z", ":"};
    for (std::size_t at = 0; at + 13 <= size; at += 13) {
        const std::uint8_t* c = data + at;
        auto coord = [&](int i) {
            const std::uint16_t v = static_cast<std::uint16_t>(c[3 + 2 * i] | (c[4 + 2 * i] << 8));
            return v == 0xFFFF ? std::nanf("") : static_cast<float>(v) / 64.0f - 100.0f;
        };
        text.characters.push_back({kTexts[c[0] % 8], coord(0), coord(1), coord(2), coord(3)});
        if (c[1] != 0xFF) text.line_ids.push_back(c[1] % 4);
        if (c[2] != 0xFF) text.gap_flags.push_back(c[2] & 1);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const render::PageText text = page_text_from(data, size);
    for (const std::uint16_t rotation : {0, 90, 180, 270}) {
        const engine::PageGeometry page{0, 0, 612, 792, rotation % 180 ? 792.0 : 612.0, rotation % 180 ? 612.0 : 792.0,
                                        rotation};
        for (const engine::Word& w : engine::page_words(text, page)) {
            if (w.text.empty()) __builtin_trap();
            if (w.rect.x0 > w.rect.x1 || w.rect.y0 > w.rect.y1) __builtin_trap();
        }
    }
    return 0;
}
