/*
 * Answers questions about a page's extracted characters: the text and rectangles of a range,
 * search hits, the character nearest a point, and view positions in PDF space. The page methods
 * work on indices into characters, with line_ids and gap_flags read at the same index, so the
 * three must stay equally long and in the same order. Ranges are half-open, and what find returns
 * can be passed on to range_text and range_rects.
 */
#include <algorithm>
#include <cmath>

#include "quirewell/render/text.hpp"
#include "reading_order.hpp"
#include "unicode.hpp"

namespace qw::render {

std::string PageText::range_text(std::size_t start, std::size_t end) const {
    std::string out;
    const std::size_t n = characters.size();
    if (start >= end || start >= n) return out;
    out += characters[start].text;
    for (std::size_t i = start + 1; i < end && i < n; ++i) {
        // A gap flag belongs to the character after the gap. The first character's flag is not
        // read, so a range never starts with a space.
        if (line_ids[i] == line_ids[i - 1]) {
            if (gap_flags[i]) out.push_back(' ');
        } else {
            out.push_back('\n');
        }
        out += characters[i].text;
    }
    return out;
}

std::vector<Rect> PageText::range_rects(std::size_t start, std::size_t end) const {
    std::vector<Rect> out;
    const std::size_t n = characters.size();
    if (start >= end || start >= n) return out;
    for (std::size_t i = start; i < end && i < n; ++i) {
        const TextChar& c = characters[i];
        // The first character always opens a rectangle, so out.back() is never called on an empty
        // vector. Each later change of line id opens another.
        if (i > start && line_ids[i - 1] == line_ids[i]) {
            Rect& r = out.back();
            r.x0 = std::min(r.x0, c.x0);
            r.y0 = std::min(r.y0, c.y0);
            r.x1 = std::max(r.x1, c.x1);
            r.y1 = std::max(r.y1, c.y1);
        } else {
            out.push_back(Rect{c.x0, c.y0, c.x1, c.y1});
        }
    }
    return out;
}

namespace {

bool is_line_end_hyphen(char32_t c) { return c == U'-' || c == U'\u00AD' || c == U'\u2010'; }

std::u32string_view ligature_letters(char32_t c) {
    switch (c) {
        case U'\uFB00': return U"ff";
        case U'\uFB01': return U"fi";
        case U'\uFB02': return U"fl";
        case U'\uFB03': return U"ffi";
        case U'\uFB04': return U"ffl";
        case U'\uFB05':
        case U'\uFB06': return U"st";
        default: return {};
    }
}

}  // namespace

// Flattens the page into one code point sequence, with owner naming the character each code point
// came from, then maps each match back to character indices. Matches do not overlap: "aa" in
// "aaaa" gives two.
std::vector<CharRange> PageText::find(std::string_view query, bool match_case, bool whole_words) const {
    std::vector<CharRange> out;
    // Normalise the query: case, then white space collapsed to single spaces.
    std::u32string q_raw;
    for (char32_t c : uni::utf8_codepoints(query)) q_raw.push_back(c);
    if (!match_case) q_raw = uni::to_lower(q_raw);
    std::u32string q;
    bool pending_space = false;
    for (char32_t c : q_raw) {
        if (uni::is_white_space(c)) {
            // A space is held back until a further letter arrives, so white space at either end is
            // dropped: "  a   b " becomes "a b". A query of white space alone finds nothing.
            pending_space = !q.empty();
            continue;
        }
        if (pending_space) q.push_back(U' ');
        pending_space = false;
        q.push_back(c);
    }
    if (q.empty()) return out;

    std::u32string seq;
    std::vector<std::size_t> owner;
    for (std::size_t j = 0; j < characters.size(); ++j) {
        const bool new_line = j > 0 && line_ids[j] != line_ids[j - 1];
        // A word hyphenated at a line end is found whole: "hen-" and "drerit" read as "hendrerit".
        const bool hyphen = seq.size() >= 2 && is_line_end_hyphen(seq.back()) && uni::is_alphanumeric(seq[seq.size() - 2]);
        if (new_line && hyphen && !gap_flags[j]) {
            seq.pop_back();
            owner.pop_back();
        } else if (j > 0 && (gap_flags[j] || new_line) && !seq.empty() && seq.back() != U' ') {
            seq.push_back(U' ');
            // The added space is owned by the character after it. As the query neither starts nor
            // ends with a space, this owner never sets the bounds of a match.
            owner.push_back(j);
        }
        std::u32string cps;
        for (char32_t c : uni::utf8_codepoints(characters[j].text)) {
            // A ligature glyph matches the letters it joins.
            if (const auto letters = ligature_letters(c); !letters.empty())
                cps += letters;
            else
                cps.push_back(c);
        }
        if (!match_case) cps = uni::to_lower(cps);
        for (char32_t c : cps) {
            seq.push_back(uni::is_white_space(c) ? U' ' : c);
            // One character can own several entries: an "ffi" glyph adds three, so a match on its
            // "f" alone selects the whole glyph.
            owner.push_back(j);
        }
    }

    const std::size_t n = q.size();
    std::size_t g = 0;
    // Adding n to g, rather than subtracting it from the size, keeps the unsigned arithmetic from
    // wrapping when the page is shorter than the query.
    while (g + n <= seq.size()) {
        bool qualifies = true;
        if (whole_words) {
            qualifies = (g == 0 || !uni::is_alphanumeric(seq[g - 1])) &&
                        (g + n == seq.size() || !uni::is_alphanumeric(seq[g + n]));
        }
        if (qualifies && std::equal(q.begin(), q.end(), seq.begin() + static_cast<std::ptrdiff_t>(g))) {
            out.push_back(CharRange{owner[g], owner[g + n - 1] + 1});
            g += n;
        } else {
            ++g;
        }
    }
    return out;
}

// Gives the nearest character however far off the point is; only an empty page gives none. A point
// inside a box scores 0.
std::optional<std::size_t> PageText::char_at(float x, float y) const {
    if (characters.empty()) return std::nullopt;
    std::size_t best = 0;
    float best_score = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const TextChar& c = characters[i];
        const float dx = x < c.x0 ? c.x0 - x : x > c.x1 ? x - c.x1 : 0.0f;
        const float dy = y < c.y0 ? c.y0 - y : y > c.y1 ? y - c.y1 : 0.0f;
        // Vertical distance weighs three times as much, to favour the point's own line: a
        // character 10 to the side scores 10 and beats one 4 above, which scores 12.
        const float score = dx + 3 * dy;
        if (i == 0 || detail::total_less(score, best_score)) {
            best = i;
            best_score = score;
        }
    }
    return best;
}

// Scales the point to fractions of the view, turns them back into the unrotated page, then
// measures s from box[0] and t down from box[3]. With box {0, 0, 600, 800}, rotation 90 and view
// point (0, 0), s is 0 and t is 1, which gives (0, 0). A rotation other than 90, 180 or 270 counts
// as none.
std::array<float, 2> view_point_to_pdf(std::array<float, 4> box, float view_width, float view_height,
                                       std::uint16_t rotation, float x, float y) {
    const float u = x / std::max(view_width, 0.001f);
    const float v = y / std::max(view_height, 0.001f);
    float s = u, t = v;
    switch (rotation) {
        case 90: s = v; t = 1.0f - u; break;
        case 180: s = 1.0f - u; t = 1.0f - v; break;
        case 270: s = 1.0f - v; t = u; break;
        default: break;
    }
    return {box[0] + s * (box[2] - box[0]), box[3] - t * (box[3] - box[1])};
}

std::array<double, 8> view_rect_to_quad(std::array<float, 4> box, float view_width, float view_height,
                                        std::uint16_t rotation, Rect rect) {
    auto pt = [&](float x, float y) { return view_point_to_pdf(box, view_width, view_height, rotation, x, y); };
    // Corners go left then right along y0, then the same along y1, not around the outline. The
    // order follows the view, so it holds for rotated pages too.
    const std::array<float, 2> p[4] = {pt(rect.x0, rect.y0), pt(rect.x1, rect.y0), pt(rect.x0, rect.y1),
                                       pt(rect.x1, rect.y1)};
    return {p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1]};
}

}  // namespace qw::render
