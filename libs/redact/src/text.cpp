// Text state and show operations: where each glyph lands and which glyphs go.
#include <array>
#include <cmath>

#include "quirewell/redact/interp.hpp"

namespace qw::redact::interp {

namespace {


Matrix translated(double tx, double ty, const Matrix& m) { return content::multiply({1, 0, 0, 1, tx, ty}, m); }

void next_line(GraphicsState& state, TextMatrices& text) {
    text.line = translated(0, -state.leading, text.line);
    text.text = text.line;
}


bool glyph_removed(std::span<const Area> areas, const std::optional<Area>& page_box, const GraphicsState& state,
                   const Matrix& g, const Area& box) {
    const double bw = box.x1 - box.x0, bh = box.y1 - box.y0;
    if (page_box) {
        if (state.render_mode == 3 || state.render_mode == 7) return true;
        if (bw < 0.01 && bh < 0.01) return false;
        return !overlaps(box, *page_box);
    }
    if (bw < 0.01 || bh < 0.01) {
        const double x = g[4], y = g[5];
        for (const auto& a : areas)
            if (a.x0 <= x && x <= a.x1 && a.y0 <= y && y <= a.y1) return true;
        return false;
    }
    for (const auto& a : areas) {
        const double ox = std::fmin(box.x1, a.x1) - std::fmax(box.x0, a.x0);
        const double oy = std::fmin(box.y1, a.y1) - std::fmax(box.y0, a.y0);
        if (ox > std::fmin(0.2 * bw, 1.0) && oy > std::fmin(0.2 * bh, 1.0)) return true;
    }
    return false;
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
        if (args.size() < 2) return;
        auto tx = args[args.size() - 2].number(), ty = args.back().number();
        if (!tx || !ty) return;
        text.line = translated(*tx, *ty, text.line);
        text.text = text.line;
        if (op == "TD") state.leading = -*ty;
    } else if (op == "T*") {
        next_line(state, text);
    } else if (op == "Tm") {
        if (args.size() < 6) return;
        if (auto m = content::operands_as_matrix(std::span(args).last(6))) text.text = text.line = *m;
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
            const auto box = content::transform_rect(g, {-ox, font.descent - oy, w - ox, font.ascent - oy});
            if (std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1))
                result.extent = result.extent ? Area{std::fmin(result.extent->x0, box.x0), std::fmin(result.extent->y0, box.y0),
                                                     std::fmax(result.extent->x1, box.x1), std::fmax(result.extent->y1, box.y1)}
                                              : box;
            const bool gone = !(area_mode && areas.empty()) && glyph_removed(areas, page_box, state, g, box);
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
