// Text state and show operations: where each glyph lands and which glyphs go.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "quirewell/content/walk.hpp"
#include "quirewell/redact/interp.hpp"

namespace qw::redact::interp {

namespace {


Matrix translated(double tx, double ty, const Matrix& m) { return content::multiply({1, 0, 0, 1, tx, ty}, m); }

void next_line(GraphicsState& state, TextMatrices& text) {
    text.line = translated(0, -state.leading, text.line);
    text.text = text.line;
}


// Across its line, a glyph's ink is taken to lie in the band text extraction gives every
// character, em units from the baseline, where the font's own extent is wider: descent and
// ascent often bound the tallest accent, not the text, and would reach into the lines around.
constexpr double kBandBottom = -0.2, kBandTop = 0.8;
// Beside the band, a mark over this share of the whole box across the line takes the glyph:
// the ink of a glyph set mostly outside the band (a large operator, a tall bracket).
constexpr double kWholeBoxShare = 0.5;

struct Point {
    double x, y;
};

// The part of a convex polygon on the side of one edge of an axis-aligned rectangle.
std::vector<Point> clip_edge(const std::vector<Point>& in, int axis, double limit, bool keep_above) {
    std::vector<Point> out;
    auto coordinate = [&](const Point& p) { return axis == 0 ? p.x : p.y; };
    auto inside = [&](const Point& p) { return keep_above ? coordinate(p) >= limit : coordinate(p) <= limit; };
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Point& a = in[i];
        const Point& b = in[(i + 1) % in.size()];
        const bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        if (ia != ib) {
            const double t = (limit - coordinate(a)) / (coordinate(b) - coordinate(a));
            out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return out;
}

// How far, along the glyph's advance and across its line (in glyph space), the area reaches
// into the glyph rectangle `r`; none when they do not meet. `inverse` maps page space to glyph space.
std::optional<std::pair<double, double>> reach(const Matrix& inverse, const Area& a, const Area& r) {
    std::vector<Point> p;
    for (auto [x, y] : {std::pair{a.x0, a.y0}, {a.x1, a.y0}, {a.x1, a.y1}, {a.x0, a.y1}})
        p.push_back({inverse[0] * x + inverse[2] * y + inverse[4], inverse[1] * x + inverse[3] * y + inverse[5]});
    p = clip_edge(p, 0, r.x0, true);
    p = clip_edge(p, 0, r.x1, false);
    p = clip_edge(p, 1, r.y0, true);
    p = clip_edge(p, 1, r.y1, false);
    if (p.empty()) return std::nullopt;
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Point& q : p) {
        x0 = std::fmin(x0, q.x), x1 = std::fmax(x1, q.x);
        y0 = std::fmin(y0, q.y), y1 = std::fmax(y1, q.y);
    }
    return std::pair{x1 - x0, y1 - y0};
}

std::optional<Matrix> inverted(const Matrix& m) {
    const double det = m[0] * m[3] - m[1] * m[2];
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
    return Matrix{m[3] / det,  -m[1] / det, -m[2] / det, m[0] / det,
                  (m[2] * m[5] - m[3] * m[4]) / det, (m[1] * m[4] - m[0] * m[5]) / det};
}

// Area mode: whether an area takes the glyph of rectangle `whole` (glyph space) under `g`,
// `band` being the part of it across the line that holds the ink. Measured along the glyph's
// own axes, so a turned, slanted or scaled glyph is judged as an upright one would be: it goes
// once a fifth of it (at most one unit of page space) each way is under the area.
bool taken_by_area(std::span<const Area> areas, const Matrix& g, const Area& whole, const Area& band) {
    const double sx = std::hypot(g[0], g[1]), sy = std::hypot(g[2], g[3]);
    const double bw = (band.x1 - band.x0) * sx, bh = (band.y1 - band.y0) * sy;
    const double wh = (whole.y1 - whole.y0) * sy;
    const auto box = content::transform_rect(g, whole);
    if (bw < 0.01 || bh < 0.01) {
        const double x = g[4], y = g[5];
        for (const auto& a : areas)
            if (a.x0 <= x && x <= a.x1 && a.y0 <= y && y <= a.y1) return true;
        return false;
    }
    const auto inverse = inverted(g);
    for (const auto& a : areas) {
        if (!overlaps(box, a)) continue;
        if (!inverse) {  // a glyph flattened onto a line: its box in page space
            const double ox = std::fmin(box.x1, a.x1) - std::fmax(box.x0, a.x0);
            const double oy = std::fmin(box.y1, a.y1) - std::fmax(box.y0, a.y0);
            if (ox > std::fmin(0.2 * (box.x1 - box.x0), 1.0) && oy > std::fmin(0.2 * (box.y1 - box.y0), 1.0))
                return true;
            continue;
        }
        const auto in_band = reach(*inverse, a, band);
        if (in_band && in_band->first * sx > std::fmin(0.2 * bw, 1.0) && in_band->second * sy > std::fmin(0.2 * bh, 1.0))
            return true;
        const auto in_whole = reach(*inverse, a, whole);
        if (in_whole && in_whole->first * sx > std::fmin(0.2 * bw, 1.0) && in_whole->second * sy > kWholeBoxShare * wh)
            return true;
    }
    return false;
}

// Whether more of the glyph's box than a sliver an area may leave lies outside every area: at
// most a fifth of it, or one unit of page space, each way.
bool reaches_out(std::span<const Area> areas, const Area& box) {
    const double sx = std::fmin(0.2 * (box.x1 - box.x0), 1.0), sy = std::fmin(0.2 * (box.y1 - box.y0), 1.0);
    return std::ranges::none_of(areas, [&](const Area& a) {
        return a.x0 - sx <= box.x0 && a.y0 - sy <= box.y0 && box.x1 <= a.x1 + sx && box.y1 <= a.y1 + sy;
    });
}

bool glyph_removed(std::span<const Area> areas, const std::optional<Area>& page_box, const GraphicsState& state,
                   const Matrix& g, const Area& whole, const Area& band) {
    if (page_box) {
        const auto box = content::transform_rect(g, whole);
        if (state.render_mode == 3 || state.render_mode == 7) return true;
        if (box.x1 - box.x0 < 0.01 && box.y1 - box.y0 < 0.01) return false;
        return !overlaps(box, *page_box);
    }
    return taken_by_area(areas, g, whole, band);
}

void append_number(cos::Array& rebuilt, double n) {
    if (!rebuilt.empty()) {
        if (auto m = rebuilt.back().number()) {
            rebuilt.back() = content_number(*m + n);
            return;
        }
    }
    rebuilt.push_back(content_number(n));
}

const fonts::FontInfo& default_font() {
    static const fonts::FontInfo font = fonts::FontInfo::default_font();
    return font;
}

}  // namespace

const VerticalMetrics::Metrics& VerticalMetrics::of(std::uint32_t cid) const {
    auto it = ranges.upper_bound(cid);
    if (it == ranges.begin()) return fallback;
    --it;
    return cid <= it->second.first ? it->second.second : fallback;
}

std::shared_ptr<const VerticalMetrics> vertical_metrics(const cos::Document& document, const cos::Dictionary& font) {
    if (font.get_name("Subtype") != "Type0") return nullptr;
    const auto* encoding_entry = font.get("Encoding");
    if (!encoding_entry) return nullptr;
    const auto encoding = document.resolve(*encoding_entry);
    bool vertical = false;
    if (const auto* name = encoding->as_name()) {
        vertical = name->bytes.ends_with("-V");
    } else if (const auto* dict = encoding->dict()) {
        const auto* mode = dict->get("WMode");
        vertical = mode && document.resolve(*mode)->number() == 1.0;
    }
    if (!vertical) return nullptr;
    auto metrics = std::make_shared<VerticalMetrics>();
    const auto* descendants_entry = font.get("DescendantFonts");
    const auto descendants = descendants_entry ? document.resolve(*descendants_entry) : nullptr;
    const auto* array = descendants ? descendants->as_array() : nullptr;
    const auto descendant = array && !array->empty() ? document.resolve(array->front()) : nullptr;
    const auto* cid_font = descendant ? descendant->dict() : nullptr;
    if (!cid_font) return metrics;
    auto numbers = [&](const cos::Object& object) {
        std::vector<double> out;
        const auto resolved = document.resolve(object);
        if (const auto* a = resolved->as_array())
            for (const auto& element : *a)
                if (auto v = document.resolve(element)->number(); v && std::isfinite(*v)) out.push_back(*v);
        return out;
    };
    if (const auto* dw2 = cid_font->get("DW2")) {
        const auto v = numbers(*dw2);
        if (v.size() >= 2) metrics->fallback = {.advance = v[1], .origin_y = v[0]};
    }
    const auto* w2_entry = cid_font->get("W2");
    const auto w2 = w2_entry ? document.resolve(*w2_entry) : nullptr;
    const auto* entries = w2 ? w2->as_array() : nullptr;
    if (!entries) return metrics;
    auto cid_at = [&](std::size_t i) -> std::optional<std::uint32_t> {
        const auto v = document.resolve((*entries)[i])->number();
        if (!v || !(*v >= 0 && *v <= 4294967295.0)) return std::nullopt;
        return static_cast<std::uint32_t>(*v);
    };
    const std::size_t count = std::min(entries->size(), kMaxVerticalEntries);
    for (std::size_t i = 0; i + 1 < count;) {
        const auto first = cid_at(i);
        if (!first) break;
        if (const auto list = document.resolve((*entries)[i + 1]); list->is_array()) {
            // c [w1y v_x v_y ...]: one triple per CID from c on.
            const auto v = numbers(*list);
            for (std::size_t k = 0; k + 3 <= v.size(); k += 3) {
                const auto cid = static_cast<std::uint64_t>(*first) + k / 3;
                if (cid > 0xFFFFFFFFu) break;
                const auto c = static_cast<std::uint32_t>(cid);
                metrics->ranges[c] = {c, {.advance = v[k], .origin_x = v[k + 1], .origin_y = v[k + 2]}};
            }
            i += 2;
            continue;
        }
        // c_first c_last w1y v_x v_y
        if (i + 4 >= count) break;
        const auto last = cid_at(i + 1);
        std::array<std::optional<double>, 3> v;
        for (std::size_t k = 0; k < 3; ++k) v[k] = document.resolve((*entries)[i + 2 + k])->number();
        if (!last || *last < *first || !v[0] || !v[1] || !v[2]) break;
        metrics->ranges[*first] = {*last, {.advance = *v[0], .origin_x = *v[1], .origin_y = *v[2]}};
        i += 5;
    }
    return metrics;
}

cos::Object content_number(double v) {
    if (v - std::trunc(v) == 0 && std::fabs(v) < 1e15) return cos::Object(static_cast<std::int64_t>(v));
    return cos::Object(std::round(v * 10000) / 10000);
}

void text_state_operation(GraphicsState& state, TextMatrices& text, const content::Operation& operation) {
    const auto& op = operation.op;
    const auto& args = operation.operands;
    auto first_number = [&]() -> std::optional<double> {
        return args.empty() ? std::nullopt : args[0].number();
    };
    if (op == "BT") {
        text.text = text.line = kIdentity;
    } else if (op == "Td" || op == "TD") {
        // As the page interpreter reads them: the first two numbers, a missing one as 0.
        std::array<double, 2> offset{0, 0};
        std::size_t found = 0;
        for (const auto& arg : args)
            if (auto v = arg.number(); v && found < offset.size()) offset[found++] = *v;
        text.line = translated(offset[0], offset[1], text.line);
        text.text = text.line;
        if (op == "TD") state.leading = -offset[1];
    } else if (op == "T*") {
        next_line(state, text);
    } else if (op == "Tm") {
        // As the page interpreter reads it, as it reads cm.
        text.text = text.line = *content::cm_matrix(args, content::MatrixOperands::AsInterpreter);
    } else if (op == "Tc") {
        state.char_spacing = first_number().value_or(0);
    } else if (op == "Tw") {
        state.word_spacing = first_number().value_or(0);
    } else if (op == "TL") {
        state.leading = first_number().value_or(0);
    } else if (op == "Ts") {
        state.rise = first_number().value_or(0);
    } else if (op == "Tz") {
        state.horizontal_scaling = first_number().value_or(100) / 100;
    } else if (op == "Tr") {
        auto v = first_number();
        if (!v || std::isnan(*v)) {
            state.render_mode = 0;
        } else if (*v >= 9.2e18) {
            state.render_mode = INT64_MAX;
        } else if (*v <= -9.2e18) {
            state.render_mode = INT64_MIN;
        } else {
            state.render_mode = static_cast<std::int64_t>(*v);
        }
    } else if (op == "Tf") {
        if (args.size() >= 2)
            if (auto size = args[1].number()) state.font_size = *size;
    }
}

ShowResult show_text(std::span<const Area> areas, const std::optional<Area>& page_box, bool count_only,
                     GraphicsState& state, TextMatrices& text, const content::Operation& operation) {
    ShowResult result;
    const auto& op = operation.op;
    const auto& args = operation.operands;
    if (op == "'") {
        next_line(state, text);
    } else if (op == "\"") {
        if (!args.empty())
            if (auto v = args[0].number()) state.word_spacing = *v;
        if (args.size() >= 2)
            if (auto v = args[1].number()) state.char_spacing = *v;
        next_line(state, text);
    }
    std::span<const cos::Object> elements;
    if (op == "TJ") {
        if (args.empty() || !args[0].is_array()) return result;
        elements = *args[0].as_array();
    } else if (!args.empty()) {
        elements = std::span(args).last(1);
    }
    const fonts::FontInfo& font = state.font ? *state.font : default_font();
    const double size = state.font_size, hs = state.horizontal_scaling;
    const VerticalMetrics* vertical = state.vertical.get();
    const bool area_mode = !page_box;
    cos::Array rebuilt;
    std::uint64_t removed = 0;
    for (const auto& element : elements) {
        if (auto n = element.number()) {
            text.text = vertical ? translated(0, -*n / 1000 * size, text.text)
                                 : translated(-*n / 1000 * size * hs, 0, text.text);
            if (*n != 0) append_number(rebuilt, *n);
            continue;
        }
        const auto* string = element.as_string();
        if (!string) continue;
        std::string_view bytes = string->bytes;
        std::string piece;
        std::size_t offset = 0;
        for (const auto& code : font.split_codes(bytes)) {
            const double w = font.width(code.code);
            const Matrix g = content::multiply(content::multiply({size * hs, 0, 0, size, 0, state.rise}, text.text),
                                             state.ctm);
            // Written down the page, a glyph hangs from its vertical origin, centred on it unless
            // the font says otherwise.
            const VerticalMetrics::Metrics* vm = vertical ? &vertical->of(font.cid_of(code.code)) : nullptr;
            const double ox = vm ? vm->origin_x.value_or(w * 1000 / 2) / 1000 : 0;
            const double oy = vm ? vm->origin_y / 1000 : 0;
            const Area whole{std::fmin(-ox, w - ox), font.descent - oy, std::fmax(-ox, w - ox), font.ascent - oy};
            // Written down the page, the line runs along y: the box across it is the advance.
            Area band = whole;
            if (!vm && std::fmax(whole.y0, kBandBottom) < std::fmin(whole.y1, kBandTop))
                band.y0 = std::fmax(whole.y0, kBandBottom), band.y1 = std::fmin(whole.y1, kBandTop);
            const auto box = content::transform_rect(g, whole);
            if (std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1))
                result.extent = result.extent ? Area{std::fmin(result.extent->x0, box.x0), std::fmin(result.extent->y0, box.y0),
                                                     std::fmax(result.extent->x1, box.x1), std::fmax(result.extent->y1, box.y1)}
                                              : box;
            const bool gone = !(area_mode && areas.empty()) && glyph_removed(areas, page_box, state, g, whole, band);
            if (gone && area_mode && reaches_out(areas, content::transform_rect(g, band))) ++result.partly_outside;
            double advance = (vm ? vm->advance / 1000 : w) * size + state.char_spacing;
            if (code.code == 32 && code.length == 1) advance += state.word_spacing;
            text.text = vm ? translated(0, advance, text.text) : translated(advance * hs, 0, text.text);
            const auto glyph = bytes.substr(std::min(offset, bytes.size()), code.length);
            offset += code.length;
            (gone ? result.removed_codes : result.kept_codes).push_back(code.code);
            if (!gone) {
                piece.append(glyph);
                continue;
            }
            ++removed;
            if (!piece.empty()) rebuilt.push_back(cos::Object::string(piece));
            piece.clear();
            if (size != 0) {
                const double adjustment = -advance * 1000 / size;
                if (adjustment != 0) append_number(rebuilt, adjustment);
            }
        }
        if (!piece.empty()) rebuilt.push_back(cos::Object::string(piece));
    }
    result.glyphs = removed;
    if (removed == 0 || count_only) return result;
    std::vector<content::Operation> ops;
    if (op == "'") {
        ops.push_back(content::Operation::make("T*"));
    } else if (op == "\"") {
        ops.push_back(content::Operation::make("Tw", {content_number(state.word_spacing)}));
        ops.push_back(content::Operation::make("Tc", {content_number(state.char_spacing)}));
        ops.push_back(content::Operation::make("T*"));
    }
    ops.push_back(content::Operation::make("TJ", {cos::Object(std::move(rebuilt))}));
    result.replacement = std::move(ops);
    return result;
}

}  // namespace qw::redact::interp
