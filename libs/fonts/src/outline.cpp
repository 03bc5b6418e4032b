/*
 * Turns glyphs of a font held in memory into flattened outlines measured in ems, using FreeType.
 * Each call opens the face anew; draw_glyph then lets FreeType walk the outline, Feed's callbacks
 * pass each segment to an OutlinePen, and the pen scales points, flattens curves and collects
 * subpaths. face_glyph returns one glyph with its bounds or an error, while face_text sets glyphs
 * side by side by moving the pen's x_offset between them. The public functions at the end apply
 * these two to fixed faces.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "outline_face.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/fonts/faces.hpp"
#include "quirewell/fonts/outline.hpp"

namespace qw::fonts {

// ---- pen ----

Point OutlinePen::transform(float x, float y) const {
    // x_offset is already in ems, so it is added after scaling: x = 500 at scale 0.001 with offset
    // 0.6 gives 1.1.
    return {static_cast<double>(x) * scale + x_offset, static_cast<double>(y) * scale};
}

// The start point of the next curve; with no open subpath it is the current glyph's origin on the
// baseline.
Point OutlinePen::last() const { return current.empty() ? Point{x_offset, 0} : current.back(); }

void OutlinePen::add(Point p) {
    // The cap counts points over all subpaths of this pen, including those close() later discards.
    // Past it points are dropped and the flag stays set, which face_glyph reports as TooComplex.
    if (points >= kMaxOutlinePoints) {
        too_complex = true;
        return;
    }
    current.push_back(p);
    ++points;
}

void OutlinePen::close() {
    // Subpaths with too few points are dropped here. The clear covers both cases, leaving current
    // empty after a move as well as after a drop.
    if (current.size() >= kMinSubpathPoints) paths.push_back(std::move(current));
    current.clear();
}

void OutlinePen::move_to(float x, float y) {
    // A contour has no end call of its own, so the next move ends the previous one, and the last
    // needs an explicit close().
    close();
    add(transform(x, y));
}

void OutlinePen::line_to(float x, float y) { add(transform(x, y)); }

void OutlinePen::quad_to(float x1, float y1, float x, float y) {
    // The start is read once before the loop, because each add() changes what last() returns.
    const Point p0 = last(), p1 = transform(x1, y1), p2 = transform(x, y);
    // Step 0 is skipped since the start point is already in the path. At the last step t is 1 and
    // u is 0, so the curve ends exactly on p2.
    for (int i = 1; i <= kCurveSteps; ++i) {
        const double t = static_cast<double>(i) / kCurveSteps, u = 1 - t;
        add({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
}

void OutlinePen::curve_to(float x1, float y1, float x2, float y2, float x, float y) {
    const Point p0 = last(), p1 = transform(x1, y1), p2 = transform(x2, y2), p3 = transform(x, y);
    for (int i = 1; i <= kCurveSteps; ++i) {
        const double t = static_cast<double>(i) / kCurveSteps, u = 1 - t;
        // The four weights of a cubic Bézier sum to 1; halfway along they are 1/8, 3/8, 3/8 and
        // 1/8.
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        add({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
}

// ---- font reader ----

namespace {

constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_SCALE;  // font units, no hinting, default instance
constexpr char32_t kMaxScalar = 0x10FFFF;
constexpr char32_t kSymbolBase = 0xF000;  // symbol fonts map single-byte codes from here

// One FreeType library per thread: a library must not be used by two threads at once.
struct Library {
    FT_Library handle = nullptr;
    Library() {
        if (FT_Init_FreeType(&handle) != 0) handle = nullptr;
    }
    ~Library() {
        if (handle) FT_Done_FreeType(handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceCloser>;

// A view on the face's bytes; FreeType reads them in place.
FacePtr open_face(const FontFace& font) {
    // A face belongs to the library of the thread that opened it, so the returned pointer has to
    // be released on that thread before the thread ends.
    thread_local Library library;
    if (!library.handle || font.data.empty()) return nullptr;
    FT_Face face = nullptr;
    // Because the bytes are read in place, font.data must outlive the returned face.
    if (FT_New_Memory_Face(library.handle, font.data.data(), static_cast<FT_Long>(font.data.size()),
                           static_cast<FT_Long>(font.face_index), &face) != 0) {
        return nullptr;
    }
    FacePtr owned(face);
    // FreeType picks a Unicode map when there is one; a symbol map is the fallback.
    if (!face->charmap) FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
    return owned;
}

// Multiplies font units into ems: with 1000 units per em, 700 units become 0.7. Zero units per em
// would divide by zero, so 1 stands in.
double face_scale(FT_Face face) { return 1.0 / (face->units_per_EM == 0 ? 1 : face->units_per_EM); }

FT_UInt glyph_index(FT_Face face, char32_t c) {
    // Glyph 0 means "no glyph" to both callers, so a face without a character map simply has no
    // characters.
    if (!face->charmap || c > kMaxScalar) return 0;
    FT_UInt gid = FT_Get_Char_Index(face, c);
    // The plain code is tried first, then its symbol position: 'A' (0x41) is looked up again as
    // 0xF041.
    if (gid == 0 && c < 256 && face->charmap->encoding == FT_ENCODING_MS_SYMBOL) {
        gid = FT_Get_Char_Index(face, kSymbolBase + c);
    }
    return gid;
}

double advance_units(FT_Face face, FT_UInt gid) {
    FT_Fixed advance = 0;
    // With the no-scale flag the result is in plain font units, not 16.16 pixels. A failure reads
    // as 0, which face_glyph refuses and face_text takes as no movement.
    if (FT_Get_Advance(face, gid, kLoadFlags, &advance) != 0) return 0;
    return static_cast<double>(advance);
}

struct Metrics {
    double ascent = 0;
    double descent = 0;
};

// Typographic values when the font asks for them, else hhea, else OS/2 typographic, else OS/2 Windows.
Metrics font_metrics(FT_Face face) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    constexpr FT_UShort kUseTypoMetrics = 1u << 7;
    // FreeType marks an absent OS/2 table with version 0xFFFF, so a non-null pointer alone is not
    // enough.
    if (os2 && os2->version != 0xFFFF && (os2->fsSelection & kUseTypoMetrics)) {
        return {static_cast<double>(os2->sTypoAscender), static_cast<double>(os2->sTypoDescender)};
    }
    // Two zeros count as unset and let the next source be tried.
    if (hhea && (hhea->Ascender != 0 || hhea->Descender != 0)) {
        return {static_cast<double>(hhea->Ascender), static_cast<double>(hhea->Descender)};
    }
    if (os2 && os2->version != 0xFFFF) {
        if (os2->sTypoAscender != 0 || os2->sTypoDescender != 0) {
            return {static_cast<double>(os2->sTypoAscender), static_cast<double>(os2->sTypoDescender)};
        }
        // usWinDescent counts downwards as a positive number; the sign is flipped to match the
        // other sources, where 200 units below the baseline is -200.
        return {static_cast<double>(os2->usWinAscent), -static_cast<double>(os2->usWinDescent)};
    }
    return {static_cast<double>(face->ascender), static_cast<double>(face->descender)};
}

// Hands FreeType's outline to the pen. FreeType closes every contour with an explicit segment
// back to its start; a closing straight line is redundant in an implicitly closed subpath, so it
// is held back and dropped when the contour ends there.
struct Feed {
    OutlinePen* pen;
    FT_Vector start{};
    bool held_line = false;

    void flush() {
        // The contour went on after touching its start, so the held line was a real segment and
        // has to be drawn before the next one.
        if (held_line) pen->line_to(static_cast<float>(start.x), static_cast<float>(start.y));
        held_line = false;
    }
    static Feed& of(void* user) { return *static_cast<Feed*>(user); }
    static float f(FT_Pos v) { return static_cast<float>(v); }

    static int move_to(const FT_Vector* to, void* user) {
        Feed& feed = of(user);
        // A line still held here closed the previous contour, so it is dropped, not flushed. After
        // the last contour it goes away with the Feed.
        feed.held_line = false;
        feed.start = *to;
        feed.pen->move_to(f(to->x), f(to->y));
        return 0;
    }
    static int line_to(const FT_Vector* to, void* user) {
        Feed& feed = of(user);
        feed.flush();
        // The comparison is on integer font units, hence exact. For the corners (0,0), (10,0),
        // (10,10) and a line back to (0,0), the pen receives three points.
        if (to->x == feed.start.x && to->y == feed.start.y) {
            feed.held_line = true;
        } else {
            feed.pen->line_to(f(to->x), f(to->y));
        }
        return 0;
    }
    static int conic_to(const FT_Vector* c, const FT_Vector* to, void* user) {
        Feed& feed = of(user);
        feed.flush();
        feed.pen->quad_to(f(c->x), f(c->y), f(to->x), f(to->y));
        return 0;
    }
    static int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        Feed& feed = of(user);
        feed.flush();
        feed.pen->curve_to(f(c1->x), f(c1->y), f(c2->x), f(c2->y), f(to->x), f(to->y));
        return 0;
    }
};

// Draws the glyph's outline into the pen and finishes its last subpath; false without an outline.
bool draw_glyph(FT_Face face, FT_UInt gid, OutlinePen& pen) {
    if (FT_Load_Glyph(face, gid, kLoadFlags) != 0) return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    // The two zeros are shift and delta, so coordinates reach the callbacks unchanged.
    static constexpr FT_Outline_Funcs kFuncs = {&Feed::move_to, &Feed::line_to, &Feed::conic_to,
                                                &Feed::cubic_to, 0, 0};
    Feed feed{&pen};
    if (FT_Outline_Decompose(&face->glyph->outline, &kFuncs, &feed) != 0) return false;
    // FreeType reports no end of outline, so the last subpath is still open here. A glyph without
    // contours, such as a space, returns true and adds no paths.
    pen.close();
    return true;
}

}  // namespace

namespace detail {

std::expected<Glyph, GlyphError> face_glyph(const FontFace& font, char32_t character) {
    const FacePtr face = open_face(font);
    if (!face) return std::unexpected(GlyphError::NoGlyph);
    const double scale = face_scale(face.get());
    const FT_UInt gid = glyph_index(face.get(), character);
    if (gid == 0) return std::unexpected(GlyphError::NoGlyph);

    Glyph glyph;
    glyph.advance = advance_units(face.get(), gid) * scale;
    // A zero, negative or oversized advance is treated as if the glyph did not exist, so a
    // returned Glyph has a positive, bounded advance.
    if (!std::isfinite(glyph.advance) || glyph.advance <= 0 || glyph.advance > kMaxGlyphAdvance) {
        return std::unexpected(GlyphError::NoGlyph);
    }

    OutlinePen pen;
    pen.scale = scale;
    if (!draw_glyph(face.get(), gid, pen)) return std::unexpected(GlyphError::NoGlyph);
    if (pen.too_complex || pen.paths.size() > kMaxGlyphSubpaths) return std::unexpected(GlyphError::TooComplex);

    // Holds for a glyph without points, whose box then reaches as far as its advance; the first
    // point replaces it.
    glyph.max_x = glyph.advance;
    bool first = true;
    for (const Path& path : pen.paths) {
        for (const Point& p : path) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::unexpected(GlyphError::NoGlyph);
            // The box starts from the first point and not from the origin: an outline running from
            // x 0.1 to 0.6 gets min_x 0.1, not 0.
            if (first) {
                glyph.min_x = glyph.max_x = p.x;
                glyph.min_y = glyph.max_y = p.y;
                first = false;
                continue;
            }
            glyph.min_x = std::min(glyph.min_x, p.x);
            glyph.min_y = std::min(glyph.min_y, p.y);
            glyph.max_x = std::max(glyph.max_x, p.x);
            glyph.max_y = std::max(glyph.max_y, p.y);
        }
    }
    glyph.paths = std::move(pen.paths);
    return glyph;
}

TextOutline face_text(const FontFace& font, std::string_view text) {
    TextOutline out;
    const FacePtr face = open_face(font);
    if (!face) return out;
    const double scale = face_scale(face.get());
    const Metrics metrics = font_metrics(face.get());
    out.ascent = metrics.ascent * scale;
    out.descent = metrics.descent * scale;
    // Ascent and descent are already set, so a face without a character map still reports its line
    // metrics, with no paths and zero width.
    if (!face->charmap) return out;

    OutlinePen pen;
    pen.scale = scale;
    for (char32_t c : cos::utf8_codepoints(text)) {
        const FT_UInt gid = glyph_index(face.get(), c);
        if (gid == 0) continue;  // skipped without advancing
        draw_glyph(face.get(), gid, pen);
        // Moved only after drawing, since transform() bakes the offset into each point. Two glyphs
        // of 600 units at 1000 per em start at 0 and 0.6, and the width is 1.2.
        pen.x_offset += advance_units(face.get(), gid) * scale;
    }
    pen.close();
    out.paths = std::move(pen.paths);
    out.width = pen.x_offset;
    return out;
}

}  // namespace detail

std::expected<Glyph, GlyphError> japanese_glyph(char32_t character) {
    return detail::face_glyph(japanese_face(), character);
}

TextOutline script_glyph(std::string_view text) { return detail::face_text(script_face(), text); }

}  // namespace qw::fonts
