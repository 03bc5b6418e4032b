// Small CFF font programs built in code for tests: an INDEX, a DICT integer, a font set of one
// font with Type 2 charstrings.
#pragma once

#include <cstdint>
#include <vector>

namespace qw::fonts::testing::cff {

using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes int32_operand(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {29, static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 8),
            static_cast<std::uint8_t>(u)};
}

inline Bytes index(const std::vector<Bytes>& items) {
    Bytes out{static_cast<std::uint8_t>(items.size() >> 8), static_cast<std::uint8_t>(items.size())};
    if (items.empty()) return out;
    out.push_back(4);
    std::uint32_t offset = 1;
    const auto put = [&out](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
    };
    put(offset);
    for (const Bytes& item : items) put(offset += static_cast<std::uint32_t>(item.size()));
    for (const Bytes& item : items) out = out + item;
    return out;
}

// A CFF font set of one font: the glyphs' charstrings, its Private DICT (none when empty) and
// more Top DICT entries.
inline Bytes cff_program(const std::vector<Bytes>& glyphs, const Bytes& private_dict, const Bytes& top_extra = {}) {
    const Bytes header{1, 0, 4, 4};
    const Bytes names = index({{'F'}});
    const std::size_t top_size = top_extra.size() + 6 + (private_dict.empty() ? 0 : 11);
    const std::size_t charstrings = header.size() + names.size() + index({Bytes(top_size)}).size() + 2 + 2;
    const Bytes glyph_index = index(glyphs);
    Bytes top = top_extra + int32_operand(static_cast<std::int32_t>(charstrings)) + Bytes{17};
    if (!private_dict.empty())
        top = top + int32_operand(static_cast<std::int32_t>(private_dict.size())) +
              int32_operand(static_cast<std::int32_t>(charstrings + glyph_index.size())) + Bytes{18};
    return header + names + index({top}) + index({}) + index({}) + glyph_index + private_dict;
}

constexpr std::uint8_t kEndchar = 14, kRmoveto = 21, kHmoveto = 22, kVmoveto = 4, kHstem = 1, kHintmask = 19;

// A small integer operand (-107 to 107).
inline std::uint8_t num(int v) { return static_cast<std::uint8_t>(v + 139); }

}  // namespace qw::fonts::testing::cff
