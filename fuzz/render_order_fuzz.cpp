// Reading order and the page text operations on arbitrary character boxes.
// fuzz-deps: qw::render
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quirewell/render/text.hpp"

namespace {

// Letters of every script class reading order treats differently, blanks, controls and the
// marks leaders are made of.
const char* const kTexts[] = {"a", "b", " ", "\xC2\xA0", "\xD7\x90", "\xD7\x91", "\xE4\xB8\xAD", "\xE0\xB8\x81",
                              "1", "\x03", "A", "\xC4\xB0", ".", "\xC2\xB7"};

float take_float(const std::uint8_t* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::render;
    constexpr std::size_t kRecord = 1 + 4 * sizeof(float);
    std::vector<TextChar> chars;
    std::vector<std::uint8_t> turns;
    for (std::size_t at = 0; at + kRecord <= size; at += kRecord) {
        TextChar c;
        c.text = kTexts[data[at] % std::size(kTexts)];
        turns.push_back(static_cast<std::uint8_t>(data[at] / std::size(kTexts)));  // any byte: taken modulo 4
        // Small integers mostly, so that characters meet; raw floats when the top bit says so.
        auto coord = [&](std::size_t k) {
            const std::uint8_t* p = data + at + 1 + 4 * k;
            return (p[3] & 0x80) ? take_float(p) : static_cast<float>(p[0] % 64) + static_cast<float>(p[1]) / 256.0f;
        };
        c.x0 = coord(0);
        c.y0 = coord(1);
        c.x1 = c.x0 + coord(2);
        c.y1 = c.y0 + coord(3);
        chars.push_back(std::move(c));
    }
    const std::size_t n_in = chars.size();
    // Writing directions when the first byte is odd, so that both paths are reached.
    PageText t = order_page_text(std::move(chars), size && (data[0] & 1) ? std::span(turns) : std::span<const std::uint8_t>());
    if (t.line_ids.size() != t.size() || t.gap_flags.size() != t.size() || t.size() > n_in) __builtin_trap();
    for (std::size_t i = 1; i < t.size(); ++i) {
        if (t.line_ids[i] < t.line_ids[i - 1]) __builtin_trap();
        if (t.line_ids[i] != t.line_ids[i - 1] && t.gap_flags[i]) __builtin_trap();
    }
    if (!t.gap_flags.empty() && t.gap_flags[0]) __builtin_trap();
    const std::size_t a = size ? data[0] % (t.size() + 2) : 0, b = size > 1 ? data[1] % (t.size() + 2) : 0;
    (void)t.range_text(a, b);
    (void)t.range_rects(a, b);
    for (const CharRange& r : t.find(size > 2 && (data[2] & 1) ? "a b" : "\xD7\x90", size > 3 && (data[3] & 1), true))
        if (r.start >= r.end || r.end > t.size()) __builtin_trap();
    if (auto i = t.char_at(10, 10); i && *i >= t.size()) __builtin_trap();
    return 0;
}
