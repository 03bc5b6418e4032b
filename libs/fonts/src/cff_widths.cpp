#include "quirewell/fonts/cff_widths.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace qw::fonts {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kOperandStack = 48;  // the interpreter's operand stack: one more is an error

struct Reader {
    Bytes bytes;
    std::size_t at = 0;

    bool has(std::size_t n) const { return at <= bytes.size() && n <= bytes.size() - at; }
    std::uint32_t card(std::size_t n) {  // n bytes, big-endian; has(n) checked
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = v << 8 | bytes[at++];
        return v;
    }
};

// An INDEX at `at`: its count and where its offsets and data start.
struct Index {
    std::uint32_t count = 0;
    std::uint32_t off_size = 0;
    std::size_t offsets = 0;
    std::size_t data = 0;  // the byte before the first element: offsets count from 1

    static std::optional<Index> at(Bytes bytes, std::size_t pos) {
        Reader r{bytes, pos};
        if (!r.has(2)) return std::nullopt;
        Index ix;
        ix.count = r.card(2);
        if (ix.count == 0) return std::nullopt;  // no element to use
        if (!r.has(1)) return std::nullopt;
        ix.off_size = r.card(1);
        if (ix.off_size < 1 || ix.off_size > 4) return std::nullopt;
        ix.offsets = r.at;
        const std::size_t table = (static_cast<std::size_t>(ix.count) + 1) * ix.off_size;
        if (!r.has(table)) return std::nullopt;
        ix.data = r.at + table - 1;
        return ix;
    }

    // Element i as [begin, end) of `bytes`; none when empty or outside the bytes.
    std::optional<std::pair<std::size_t, std::size_t>> element(Bytes bytes, std::uint32_t i) const {
        if (i >= count) return std::nullopt;
        Reader r{bytes, offsets + static_cast<std::size_t>(i) * off_size};
        const std::uint32_t first = r.card(off_size), last = r.card(off_size);
        if (first < 1 || last <= first || data + last > bytes.size()) return std::nullopt;
        return std::pair{data + first, data + last};
    }

    // The byte after the last element; none when the INDEX runs past the bytes.
    std::optional<std::size_t> end(Bytes bytes) const {
        Reader r{bytes, offsets + static_cast<std::size_t>(count) * off_size};
        const std::uint32_t last = r.card(off_size);
        if (last < 1 || data + last > bytes.size()) return std::nullopt;
        return data + last;
    }
};

// The integer operands and operators of a DICT; a real operand is kept as none.
struct DictEntry {
    int op;  // 0 to 21, or 1200 + the second byte of an escaped operator
    std::array<std::optional<std::int32_t>, 4> operands;
    std::size_t count;
};

// Calls `use` for every operator of the DICT in [begin, end); false when the DICT is damaged or
// `use` says stop.
template <typename Use>
bool read_dict(Bytes bytes, std::size_t begin, std::size_t end, Use use) {
    Reader r{bytes.first(end), begin};
    DictEntry e{0, {}, 0};
    const auto push = [&e](std::optional<std::int32_t> v) {
        if (e.count < e.operands.size()) e.operands[e.count] = v;
        ++e.count;
    };
    while (r.has(1)) {
        const std::uint32_t b = r.card(1);
        if (b <= 21) {
            e.op = static_cast<int>(b);
            if (b == 12) {
                if (!r.has(1)) return false;
                e.op = 1200 + static_cast<int>(r.card(1));
            }
            if (!use(e)) return false;
            e = DictEntry{0, {}, 0};
        } else if (b == 28) {
            if (!r.has(2)) return false;
            push(static_cast<std::int16_t>(r.card(2)));
        } else if (b == 29) {
            if (!r.has(4)) return false;
            push(static_cast<std::int32_t>(r.card(4)));
        } else if (b == 30) {
            for (;;) {  // nibbles up to an end nibble
                if (!r.has(1)) return false;
                const std::uint32_t n = r.card(1);
                if ((n >> 4) == 0xF || (n & 0xF) == 0xF) break;
            }
            push(std::nullopt);
        } else if (b >= 32 && b <= 246) {
            push(static_cast<std::int32_t>(b) - 139);
        } else if (b >= 247 && b <= 254) {
            if (!r.has(1)) return false;
            const std::int32_t v = (static_cast<std::int32_t>(b) - (b <= 250 ? 247 : 251)) * 256 +
                                   static_cast<std::int32_t>(r.card(1)) + 108;
            push(b <= 250 ? v : -v);
        } else {
            return false;  // a reserved byte
        }
    }
    return true;
}

std::int32_t fixed_of(std::int32_t i) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(i) << 16); }

// The interpreter's rounding of a 16.16 width to whole units, kept to 16 bits as it keeps it.
std::int32_t whole_units(std::int32_t fixed) {
    return static_cast<std::int16_t>((static_cast<std::uint32_t>(fixed) + 0x8000u) >> 16);
}


constexpr std::uint32_t kMaxFontDicts = 256;  // the interpreter's limit on a CID font's dictionaries

// The CIDs the charset gives glyphs 1 on (glyph 0 is .notdef, not listed), each with the
// lowest glyph that has it, sorted by CID; false when the charset is damaged.
bool cids_of(Bytes bytes, std::size_t at, std::uint32_t glyphs, std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) {
    Reader r{bytes, at};
    if (!r.has(1)) return false;
    const std::uint32_t format = r.card(1);
    std::uint32_t glyph = 1;
    out.clear();
    out.reserve(glyphs);
    while (glyph < glyphs) {
        if (format == 0) {
            if (!r.has(2)) return false;
            out.emplace_back(r.card(2), glyph++);
        } else if (format == 1 || format == 2) {
            const std::size_t left_size = format == 1 ? 1 : 2;
            if (!r.has(2 + left_size)) return false;
            const std::uint32_t first = r.card(2);
            const std::uint32_t left = r.card(left_size);
            // Glyphs past the last are not listed, nor CIDs past 65,535
            const std::uint32_t in_range = std::min({left + 1, glyphs - glyph, 0x10000u - first});
            for (std::uint32_t k = 0; k < in_range; ++k) out.emplace_back(first + k, glyph + k);
            glyph += std::min(left + 1, glyphs - glyph);
        } else {
            return false;
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    out.erase(std::unique(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.first == y.first; }),
              out.end());
    return true;
}

// The font dictionary FDSelect gives glyph `index` (0 where its ranges name none, as the
// interpreter reads them); none for a damaged or unknown table.
std::optional<std::uint32_t> font_dict_of(Bytes bytes, std::size_t at, std::uint32_t glyphs, std::uint32_t index) {
    Reader r{bytes, at};
    if (!r.has(1)) return std::nullopt;
    const std::uint32_t format = r.card(1);
    if (format == 0) {
        if (!r.has(glyphs) || index >= glyphs) return std::nullopt;
        r.at += index;
        return r.card(1);
    }
    if (format != 3 || !r.has(2)) return std::nullopt;
    const std::uint32_t ranges = r.card(2);
    if (ranges == 0 || !r.has(static_cast<std::size_t>(ranges) * 3 + 2)) return std::nullopt;
    std::uint32_t first = r.card(2);
    for (std::uint32_t i = 0; i < ranges; ++i) {
        if (index < first) return 0;
        const std::uint32_t fd = r.card(1);
        const std::uint32_t limit = r.card(2);
        if (index < limit) return fd;
        first = limit;
    }
    return 0;
}

// The widths of a Private DICT at the given size and offset (defaults without one, or with a
// size or offset of 0, as the interpreter reads them); none for a damaged one or a width given as
// a real number.
std::optional<CffWidths::Widths> private_widths(Bytes program, std::optional<std::int32_t> size,
                                                std::optional<std::int32_t> offset) {
    CffWidths::Widths w;
    if (!size || !offset || *size == 0 || *offset == 0) return w;
    if (*size < 0 || *offset < 0) return std::nullopt;
    const auto begin = static_cast<std::size_t>(*offset);
    const auto length = static_cast<std::size_t>(*size);
    if (begin > program.size() || length > program.size() - begin) return std::nullopt;
    bool whole = true;
    const bool read = read_dict(program, begin, begin + length, [&](const DictEntry& e) {
        if (e.op == 20 || e.op == 21) {
            if (e.count != 1 || !e.operands[0]) whole = false;
            else (e.op == 20 ? w.default_width : w.nominal) = *e.operands[0];
        }
        return whole;
    });
    if (!read || !whole) return std::nullopt;
    return w;
}

}  // namespace

std::optional<CffWidths> CffWidths::read(Bytes program) {
    Reader head{program, 0};
    if (!head.has(4)) return std::nullopt;
    const std::uint32_t major = head.card(1);
    head.card(1);
    const std::uint32_t header_size = head.card(1);
    if (major != 1 || header_size < 4) return std::nullopt;
    const auto names = Index::at(program, header_size);
    if (!names) return std::nullopt;
    const auto names_end = names->end(program);
    if (!names_end) return std::nullopt;
    const auto tops = Index::at(program, *names_end);
    if (!tops) return std::nullopt;
    const auto top = tops->element(program, 0);
    if (!top) return std::nullopt;

    std::optional<std::int32_t> charstrings, private_size, private_offset, charset, fd_array, fd_select;
    bool cid = false;
    bool plain = true;  // Type 2 charstrings, no synthetic base, no table given as a real number
    const bool top_read = read_dict(program, top->first, top->second, [&](const DictEntry& e) {
        switch (e.op) {
            case 17:
                charstrings = e.count == 1 ? e.operands[0] : std::nullopt;
                if (!charstrings) plain = false;
                break;
            case 18:
                private_size = e.count == 2 ? e.operands[0] : std::nullopt;
                private_offset = e.count == 2 ? e.operands[1] : std::nullopt;
                if (!private_size || !private_offset) plain = false;
                break;
            case 15:
                charset = e.count == 1 ? e.operands[0] : std::nullopt;
                if (!charset) plain = false;
                break;
            case 1206: plain = plain && e.count == 1 && e.operands[0] == 2; break;
            case 1220: plain = false; break;  // SyntheticBase
            case 1230: cid = true; break;     // ROS
            case 1236:
                fd_array = e.count == 1 ? e.operands[0] : std::nullopt;
                if (!fd_array) plain = false;
                break;
            case 1237:
                fd_select = e.count == 1 ? e.operands[0] : std::nullopt;
                if (!fd_select) plain = false;
                break;
            default: break;
        }
        return plain;
    });
    if (!top_read || !plain || !charstrings || *charstrings < 0) return std::nullopt;
    const auto glyphs = Index::at(program, static_cast<std::size_t>(*charstrings));
    if (!glyphs) return std::nullopt;

    CffWidths out;
    out.glyphs_[0] = glyphs->count;
    out.glyphs_[1] = glyphs->off_size;
    out.glyph_at_[0] = glyphs->offsets;
    out.glyph_at_[1] = glyphs->data;
    if (!cid) {
        out.dicts_.push_back(private_widths(program, private_size, private_offset));
        return out;
    }
    // A CID-keyed font: a CID is the lowest glyph the charset gives it, and a glyph's widths are
    // those of the Private DICT of the font dictionary FDSelect gives it.
    if (!charset || *charset <= 2 || !fd_array || !fd_select || *fd_select < 0) return std::nullopt;
    out.cid_ = true;
    out.fd_select_ = static_cast<std::size_t>(*fd_select);
    if (!cids_of(program, static_cast<std::size_t>(*charset), glyphs->count, out.cids_)) return std::nullopt;
    const auto dicts = Index::at(program, static_cast<std::size_t>(*fd_array));
    if (!dicts || dicts->count > kMaxFontDicts) return std::nullopt;
    for (std::uint32_t i = 0; i < dicts->count; ++i) {
        const auto dict = dicts->element(program, i);
        std::optional<std::int32_t> size, offset;
        const bool dict_read = dict && read_dict(program, dict->first, dict->second, [&](const DictEntry& e) {
            if (e.op != 18) return true;
            size = e.count == 2 ? e.operands[0] : std::nullopt;
            offset = e.count == 2 ? e.operands[1] : std::nullopt;
            return size && offset;
        });
        out.dicts_.push_back(dict_read ? private_widths(program, size, offset) : std::nullopt);
    }
    return out;
}

std::optional<std::int32_t> CffWidths::width(Bytes program, std::uint32_t gid) const {
    const Index glyphs{glyphs_[0], glyphs_[1], glyph_at_[0], glyph_at_[1]};
    std::uint32_t index = gid;
    std::optional<Widths> widths = dicts_.empty() ? std::nullopt : dicts_[0];
    if (cid_) {
        if (gid != 0) {
            const auto it = std::lower_bound(cids_.begin(), cids_.end(), std::pair<std::uint32_t, std::uint32_t>{gid, 0});
            if (it == cids_.end() || it->first != gid) return std::nullopt;
            index = it->second;
        }
        const auto fd = font_dict_of(program, fd_select_, glyphs.count, index);
        if (!fd || *fd >= dicts_.size()) return std::nullopt;
        widths = dicts_[*fd];
    }
    if (!widths) return std::nullopt;
    const auto glyph = glyphs.element(program, index);
    if (!glyph) return std::nullopt;

    // Operands up to the first operator; the end of the charstring counts as endchar.
    Reader r{program.first(glyph->second), glyph->first};
    std::array<std::int32_t, kOperandStack> stack{};
    std::size_t n = 0;
    int op = 14;
    while (r.has(1)) {
        const std::uint32_t b = r.card(1);
        std::int32_t v = 0;
        if (b >= 32 && b <= 246) {
            v = fixed_of(static_cast<std::int32_t>(b) - 139);
        } else if (b >= 247 && b <= 254) {
            if (!r.has(1)) return std::nullopt;
            const std::int32_t m = (static_cast<std::int32_t>(b) - (b <= 250 ? 247 : 251)) * 256 +
                                   static_cast<std::int32_t>(r.card(1)) + 108;
            v = fixed_of(b <= 250 ? m : -m);
        } else if (b == 28) {
            if (!r.has(2)) return std::nullopt;
            v = fixed_of(static_cast<std::int16_t>(r.card(2)));
        } else if (b == 255) {
            if (!r.has(4)) return std::nullopt;
            v = static_cast<std::int32_t>(r.card(4));
        } else {
            op = static_cast<int>(b);
            break;
        }
        if (n == stack.size()) return std::nullopt;  // the interpreter fails the glyph
        stack[n++] = v;
    }
    bool has_width = false;
    switch (op) {
        case 1: case 3: case 18: case 23:  // stems
        case 19: case 20: has_width = n % 2 == 1; break;  // masks, with implied stems
        case 4: case 22: has_width = n > 1; break;  // vmoveto, hmoveto
        case 21: has_width = n > 2; break;  // rmoveto
        case 14: has_width = n == 1 || n == 5; break;  // endchar
        default: return std::nullopt;
    }
    const std::int32_t width =
        has_width ? static_cast<std::int32_t>(static_cast<std::uint32_t>(stack[0]) +
                                              static_cast<std::uint32_t>(fixed_of(widths->nominal)))
                  : fixed_of(widths->default_width);
    return whole_units(width);
}

std::optional<std::int32_t> cff_glyph_width(Bytes program, std::uint32_t gid) {
    const auto widths = CffWidths::read(program);
    return widths ? widths->width(program, gid) : std::nullopt;
}

}  // namespace qw::fonts
