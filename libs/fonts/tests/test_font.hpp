// Builds small TrueType fonts in memory for tests of edge cases the shipped faces lack.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qw::fonts::testing {

// Coordinates are absolute font units. build_font turns them into the point-to-point differences a
// glyf record holds, so tests never work out deltas themselves.
struct TestPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
    bool on_curve = true;
};

// With no contours the glyph gets no outline bytes, only its advance, as a space does.
struct TestGlyph {
    std::uint16_t advance = 500;
    std::vector<std::vector<TestPoint>> contours;
};

struct TestOs2 {
    std::uint16_t fs_selection = 0;
    std::int16_t typo_ascender = 0;
    std::int16_t typo_descender = 0;
    std::uint16_t win_ascent = 0;
    std::uint16_t win_descent = 0;
};

// The defaults give a 1000-unit em. A glyph's index in the vector is its glyph id, which is what
// the cmap values refer to.
struct TestFont {
    std::uint16_t units_per_em = 1000;
    std::int16_t ascender = 800;
    std::int16_t descender = -200;
    std::vector<TestGlyph> glyphs;        // glyph 0 is .notdef
    std::map<std::uint16_t, std::uint16_t> cmap;  // code to glyph; empty: no cmap table
    bool symbol_cmap = false;             // (3,0) instead of (3,1)
    std::optional<TestOs2> os2;
};

// Appends big-endian values, the byte order of TrueType tables. u16 keeps only the low 16 bits, so
// negative values cast to unsigned come out in two's complement.
class Writer {
public:
    std::vector<std::uint8_t> bytes;
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint32_t v) { u8(static_cast<std::uint8_t>(v >> 8)), u8(static_cast<std::uint8_t>(v)); }
    void u32(std::uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
};

// Each table is built as its own byte string under its tag, then the directory and the padded
// tables are joined. cmap and OS/2 are left out when the description lacks them, so a test can
// exercise their absence.
inline std::vector<std::uint8_t> build_font(const TestFont& font) {
    std::map<std::string, std::vector<std::uint8_t>> tables;
    const auto n_glyphs = static_cast<std::uint16_t>(font.glyphs.size());

    Writer glyf, loca;
    std::uint16_t max_points = 0, max_contours = 0;
    for (const TestGlyph& g : font.glyphs) {
        // The offset is recorded before the empty check, so an empty glyph's entry equals the next
        // one, which marks a zero-length outline.
        loca.u32(static_cast<std::uint32_t>(glyf.bytes.size()));
        if (g.contours.empty()) continue;
        std::vector<TestPoint> all;
        glyf.u16(static_cast<std::uint16_t>(g.contours.size()));
        glyf.zeros(8);  // bounding box, unused by the outline loader
        for (const auto& c : g.contours) {
            all.insert(all.end(), c.begin(), c.end());
            // Index of the contour's last point, counted across the whole glyph: contours of 3 and
            // 4 points give 2 and 6.
            glyf.u16(static_cast<std::uint16_t>(all.size() - 1));
        }
        glyf.u16(0);  // no instructions
        for (const TestPoint& p : all) glyf.u8(p.on_curve ? 1 : 0);  // 16-bit deltas, no repeats
        std::int16_t prev = 0;
        // prev carries over from one contour to the next, as the deltas run through the whole
        // glyph. x values 0, 100, 50 are written as 0, 100, -50.
        for (const TestPoint& p : all) glyf.u16(static_cast<std::uint16_t>(p.x - prev)), prev = p.x;
        prev = 0;
        for (const TestPoint& p : all) glyf.u16(static_cast<std::uint16_t>(p.y - prev)), prev = p.y;
        while (glyf.bytes.size() % 4) glyf.u8(0);
        max_points = std::max<std::uint16_t>(max_points, static_cast<std::uint16_t>(all.size()));
        max_contours = std::max<std::uint16_t>(max_contours, static_cast<std::uint16_t>(g.contours.size()));
    }
    // One extra entry closes the last glyph, so loca holds one more offset than there are glyphs.
    loca.u32(static_cast<std::uint32_t>(glyf.bytes.size()));
    tables["glyf"] = glyf.bytes;
    tables["loca"] = loca.bytes;

    Writer head;
    head.u32(0x00010000), head.u32(0x00010000), head.u32(0), head.u32(0x5F0F3CF5);
    head.u16(0), head.u16(font.units_per_em);
    head.zeros(16);  // created, modified
    head.u16(0), head.u16(0), head.u16(1000), head.u16(1000);
    head.u16(0), head.u16(8), head.u16(2), head.u16(1), head.u16(0);  // long loca offsets
    tables["head"] = head.bytes;

    Writer hhea;
    hhea.u32(0x00010000), hhea.u16(static_cast<std::uint16_t>(font.ascender));
    hhea.u16(static_cast<std::uint16_t>(font.descender)), hhea.u16(0);
    hhea.u16(3000), hhea.zeros(6), hhea.u16(1), hhea.zeros(12), hhea.u16(0), hhea.u16(n_glyphs);
    tables["hhea"] = hhea.bytes;

    Writer hmtx;
    for (const TestGlyph& g : font.glyphs) hmtx.u16(g.advance), hmtx.u16(0);
    tables["hmtx"] = hmtx.bytes;

    Writer maxp;
    maxp.u32(0x00010000), maxp.u16(n_glyphs), maxp.u16(max_points), maxp.u16(max_contours);
    maxp.u16(0), maxp.u16(0), maxp.u16(2), maxp.zeros(16);
    tables["maxp"] = maxp.bytes;

    if (!font.cmap.empty()) {
        Writer sub;
        // One segment per code, plus the closing 0xFFFF segment that format 4 requires.
        const auto segs = static_cast<std::uint16_t>(font.cmap.size() + 1);
        sub.u16(4), sub.u16(16 + 8u * segs), sub.u16(0), sub.u16(2u * segs);
        sub.u16(2), sub.u16(0), sub.u16(2u * segs - 2);  // search hints, not relied on
        for (const auto& [code, gid] : font.cmap) sub.u16(code);
        sub.u16(0xFFFF), sub.u16(0);
        for (const auto& [code, gid] : font.cmap) sub.u16(code);
        sub.u16(0xFFFF);
        // The delta is added modulo 65536: code 65 with glyph 1 stores 0xFFC0, and 65 + 0xFFC0
        // wraps to 1.
        for (const auto& [code, gid] : font.cmap) sub.u16(static_cast<std::uint16_t>(gid - code));
        // 0xFFFF + 1 wraps to 0, so the closing segment maps to .notdef.
        sub.u16(1);
        // Zero range offsets make a reader use the deltas alone, without a glyph id array.
        sub.zeros(2u * segs);
        Writer cmap;
        cmap.u16(0), cmap.u16(1), cmap.u16(3), cmap.u16(font.symbol_cmap ? 0 : 1), cmap.u32(12);
        cmap.bytes.insert(cmap.bytes.end(), sub.bytes.begin(), sub.bytes.end());
        tables["cmap"] = cmap.bytes;
    }

    if (font.os2) {
        Writer os2;
        // The 60 zero bytes place fs_selection at byte 62, its fixed position in OS/2.
        os2.u16(4), os2.zeros(60);
        os2.u16(font.os2->fs_selection), os2.u16(0x20), os2.u16(0xFFFF);
        os2.u16(static_cast<std::uint16_t>(font.os2->typo_ascender));
        os2.u16(static_cast<std::uint16_t>(font.os2->typo_descender)), os2.u16(0);
        os2.u16(font.os2->win_ascent), os2.u16(font.os2->win_descent);
        os2.zeros(18);
        tables["OS/2"] = os2.bytes;
    }

    Writer out;
    const auto n_tables = static_cast<std::uint16_t>(tables.size());
    out.u32(0x00010000), out.u16(n_tables), out.u16(0), out.u16(0), out.u16(0);
    // Table data starts after the 12-byte header and one 16-byte record per table: six tables
    // start at 108.
    std::uint32_t offset = 12 + 16u * n_tables;
    for (const auto& [tag, data] : tables) {  // std::map keeps the tags sorted, as the format wants
        for (char ch : tag) out.u8(static_cast<std::uint8_t>(ch));
        out.u32(0), out.u32(offset), out.u32(static_cast<std::uint32_t>(data.size()));
        // The record keeps the unpadded length while the offset advances by the padded one, 54
        // bytes counting as 56. This must match the padding in the loop below, or later offsets
        // would point to the wrong bytes.
        offset += static_cast<std::uint32_t>((data.size() + 3) & ~std::size_t{3});
    }
    for (const auto& [tag, data] : tables) {
        out.bytes.insert(out.bytes.end(), data.begin(), data.end());
        while (out.bytes.size() % 4) out.u8(0);
    }
    return out.bytes;
}

}  // namespace qw::fonts::testing
