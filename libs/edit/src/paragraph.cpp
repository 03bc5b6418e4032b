/*
 * Rewrites one paragraph of a page with new text, style, width or position. The paragraph is found
 * by grouping the page's text lines, its words are wrapped again in a font that can show them, and
 * a self-contained block of operators is built from the state its first line was drawn in. The old
 * operations are then dropped from that line's stream, the block is inserted there, and the stream
 * and fonts are written back to the page. Layout mixes two units: wrap widths and offsets are in
 * points, while font size, leading and spacing are in text space, smaller by the line's scale.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/edit/text.hpp"
#include "quirewell/fonts/metrics.hpp"
#include "text_edit_common.hpp"
#include "text_messages.hpp"
#include "text_words.hpp"

namespace qw::edit {

namespace {

constexpr double kMinScale = 1e-6;     // text drawn flatter than this is treated as this flat
constexpr double kMinFontSize = 0.1;   // text space
constexpr double kRightMargin = 36;    // a one-line paragraph may grow to this far from the page edge

using Ops = std::vector<content::Operation>;

content::Operation op(std::string_view name, std::initializer_list<double> numbers) {
    std::vector<cos::Object> operands;
    for (double n : numbers) operands.push_back(number_operand(n));
    return content::Operation::make(name, std::move(operands));
}

content::Operation matrix_op(std::string_view name, const Matrix& m) {
    return op(name, {m[0], m[1], m[2], m[3], m[4], m[5]});
}

bool shows_text(const content::Operation& o) { return o.op == "Tj" || o.op == "TJ" || o.op == "'" || o.op == "\""; }

// Own keeps the font the paragraph already uses, Standard names one of the base fonts, and
// Japanese uses a font built for exactly this text. The choice decides how lines are measured and
// encoded, and whether the page needs a new font entry.
enum class FontKind { Own, Standard, Japanese };

}  // namespace

// Both indexes count from zero. With no given text the paragraph's current words are laid out
// again, so a change of style alone takes the same path.
Result<void> edit_paragraph(cos::Document& document, std::uint64_t page_index, std::uint64_t paragraph_index,
                            std::optional<std::string_view> given_text, const ParagraphChange& change) {
    Result<std::vector<TextLine>> lines = page_lines(document, page_index);
    if (!lines) return std::unexpected(lines.error());
    const std::vector<Paragraph> paragraphs = group_paragraphs(*lines);
    if (paragraph_index >= paragraphs.size())
        return std::unexpected(
            Error::message(fmt::format("page {} has no paragraph {}", page_index + 1, paragraph_index + 1)));
    const Paragraph& para = paragraphs[paragraph_index];
    // Points into lines, as para does into paragraphs, so neither vector may change from here on.
    const TextLine& first_line = (*lines)[para.lines.front()];
    Result<pagetree::Page> page = page_at(document, page_index);
    if (!page) return std::unexpected(page.error());
    detail::PageFonts resources = detail::page_fonts(document, *page);
    const std::vector<ContentStream> streams = page_content_streams(document, page->dictionary);
    // The lines and the streams come from separate reads of the page, so the stream index is
    // checked before use. The operation indexes in a line count the operations of this decoded
    // stream.
    if (first_line.stream >= streams.size()) return std::unexpected(Error::message("the page's content changed"));
    const Ops ops = content::decode(streams[first_line.stream].data);
    const std::string text = detail::join_words(given_text ? *given_text : std::string_view(para.text));
    if (!first_line.show_state.font) return std::unexpected(Error::message("the paragraph has no font"));

    // Scale and the block's text state.
    const double s = first_line.scale > kMinScale ? first_line.scale : kMinScale;
    StateSnapshot state = first_line.show_state;
    TextState& ts = state.text;
    const double tfs0 = first_line.show_state.text.font_size;
    if (change.size) {
        const double q = *change.size / s;
        // NaN is tested separately because std::max would hand it back when it is the first
        // argument.
        ts.font_size = std::isnan(q) ? kMinFontSize : std::max(q, kMinFontSize);
    }
    if (change.char_spacing) ts.char_spacing = *change.char_spacing / s;
    // The change is a percentage and the state holds a factor, so 80 becomes 0.8; the limits are
    // 10 and 1000 percent.
    if (change.scale) ts.horizontal_scaling = std::clamp(*change.scale / 100, 0.1, 10.0);
    const double tfs = ts.font_size, th = ts.horizontal_scaling;

    // Font.
    std::optional<fonts::FontInfo> own = detail::own_font(document, resources.fonts, *first_line.show_state.font);
    FontKind kind = FontKind::Standard;
    std::optional<JapaneseFont> japanese;
    std::string standard_base;
    StandardFamily family = StandardFamily::Helvetica;
    bool bold = para.bold;
    // The paragraph's own font is kept only if no other was asked for and it can encode the whole
    // text. Otherwise characters beyond WinAnsi lead to the Japanese font, even when a standard
    // font was requested, since no standard font could show them.
    if (!change.font && own && own->encode(text)) {
        kind = FontKind::Own;
    } else if (outside_win_ansi(text)) {
        Result<JapaneseFont> built = add_japanese_font(document, resources.fonts, text);
        if (!built) return std::unexpected(built.error());
        japanese = std::move(*built);
        kind = FontKind::Japanese;
        // From here the state names the new font, which is what the block will select.
        state.font = japanese->resource_name;
    } else {
        family = change.font ? change.font->family : standard_family(para.font);
        bold = change.font ? change.font->bold : para.bold;
        const bool italic = change.font ? change.font->italic : para.italic;
        standard_base = standard_base_font(family, bold, italic);
    }

    const auto [dx, dy] = change.offset.value_or(std::pair{0.0, 0.0});
    if (!std::isfinite(dx) || !std::isfinite(dy)) return std::unexpected(Error::message("the paragraph can't be moved that far"));
    if (change.width && !std::isfinite(*change.width))
        return std::unexpected(Error::message("the paragraph's width must be a number"));

    // Wrap width in points.
    const double box_width = para.bbox[2] - para.bbox[0];
    const double em = tfs * s;
    double wrap = 0;
    if (change.width) {
        // The lower limit is itself capped because std::clamp is undefined when its lower bound
        // exceeds the upper one, as it would with a very large font.
        wrap = std::clamp(*change.width, std::min(em, kMaxWrapWidth), kMaxWrapWidth);
    } else if (para.lines.size() == 1) {
        const pagetree::Rect visible = pagetree::visible_box(page->dictionary, document);
        // On a page whose right edge is at 612, a line starting at 72 may grow to 612 - 36 - 72 =
        // 504 points. A move to the right takes its distance off that room.
        wrap = std::max({box_width, em, visible.x1 - kRightMargin - (para.bbox[0] + dx)});
    } else {
        wrap = std::max(box_width, em);
    }

    MeasureContext measure;
    measure.own_font = kind == FontKind::Own ? &*own : nullptr;
    measure.font_size = tfs;
    measure.char_spacing = ts.char_spacing;
    measure.word_spacing = first_line.show_state.text.word_spacing;
    measure.japanese = japanese ? &*japanese : nullptr;
    measure.bold = bold;
    measure.family = family;
    measure.horizontal_scaling = th;
    measure.scale = s;
    // The extra half point keeps a line that just filled the old box from wrapping because of
    // rounding. A line can therefore measure slightly more than wrap, which is why the slack below
    // is held at zero or more.
    const std::vector<std::string> wrapped = wrap_words(text, measure, wrap + 0.5);

    bool font_added = kind == FontKind::Japanese;
    if (kind == FontKind::Standard) {
        const std::string encoded = fonts::to_win_ansi(text);
        const std::vector<char32_t> characters = cos::utf8_codepoints(text);
        // A question mark in the encoded text that wasn't one in the source marks a character the
        // standard font can't show. The comparison goes by position and so relies on one byte per
        // character.
        for (std::size_t i = 0; i < characters.size() && i < encoded.size(); ++i)
            if (encoded[i] == '?' && characters[i] != U'?')
                return std::unexpected(detail::standard_font_cannot_show(text, para.font, standard_base));
        // Always named after its base font, so text edited earlier keeps the font it was set in.
        const std::string name = "QWEd" + strip_hyphens(standard_base);
        resources.fonts.set(name, cos::Object(standard_font_dictionary(standard_base)));
        state.font = name;
        font_added = true;
    }

    // Leading in text space.
    double leading = 0;
    if (change.line_spacing) {
        leading = std::clamp(*change.line_spacing, 0.5, 5.0) * tfs;
    } else if (para.lines.size() >= 2) {
        // The distance between the first two baselines grows with the font: 14 at size 12 becomes
        // 21 at size 18. An old size of zero gives no ratio, so the gap is kept as it is.
        const double gap = (first_line.y - (*lines)[para.lines[1]].y) / s;
        leading = tfs0 > 0 ? gap * tfs / tfs0 : gap;
    } else {
        leading = first_line.show_state.text.leading > 0 ? first_line.show_state.text.leading : 1.2 * tfs;
    }
    // Justifying works through word spacing, which PDF applies only to the single-byte code 32, so
    // a composite font stays left aligned.
    const bool justify = change.align == ParagraphAlign::Justify && !(kind == FontKind::Own && own->composite);
    const ParagraphAlign align = change.align.value_or(ParagraphAlign::Left);

    auto encode = [&](const std::string& line) -> std::optional<std::string> {
        switch (kind) {
            case FontKind::Own: return own->encode(line);
            case FontKind::Standard: return fonts::to_win_ansi(line);
            case FontKind::Japanese: return JapaneseFont::encode(japanese->glyphs, line);
        }
        return std::nullopt;
    };

    // The block.
    Ops block;
    block.push_back(content::Operation::make("q"));
    if (dx != 0 || dy != 0) {
        const Matrix& c = first_line.ctm;
        // The offset is in page points but cm acts in the space the line was drawn in, so it goes
        // through the inverse of the matrix without its translation. With a matrix that doubles
        // sizes, a move of 10 becomes 5. It is written before BT because cm isn't allowed inside a
        // text object.
        std::optional<Matrix> inverse = invert_matrix({c[0], c[1], c[2], c[3], 0, 0});
        if (!inverse) return std::unexpected(Error::message("the paragraph is drawn in a space it can't be moved in"));
        const Matrix& i = *inverse;
        block.push_back(op("cm", {1, 0, 0, 1, i[0] * dx + i[2] * dy, i[1] * dx + i[3] * dy}));
    }
    block.push_back(content::Operation::make("BT"));
    StateSnapshot written = state;
    if (change.color) written.fill = {op("rg", {(*change.color)[0], (*change.color)[1], (*change.color)[2]})};
    const Ops state_ops = text_state_operations(written);
    block.insert(block.end(), state_ops.begin(), state_ops.end());
    block.push_back(matrix_op("Tm", first_line.text_matrix));
    // The extent of one underline in text space, measured from the start of the first baseline.
    struct Segment {
        double x0, x1, y;
    };
    std::vector<Segment> underline;
    double previous_x = 0, last_ws = 0;
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        const std::string& line = wrapped[i];
        const double w = measure_text(measure, line);
        const double spaces = static_cast<double>(std::count(line.begin(), line.end(), ' '));
        const double slack = std::max(wrap - w, 0.0) / s;
        double x = 0;
        if (align == ParagraphAlign::Right) x = slack;
        if (align == ParagraphAlign::Center) x = slack / 2;
        // Td counts from the start of the previous line, so only the difference is written.
        // Centred lines at x 5 and then 2 give moves of 5 and -3. A first line at zero needs no
        // move.
        if (!(i == 0 && x == 0)) block.push_back(op("Td", {x - previous_x, i == 0 ? 0.0 : -leading}));
        previous_x = x;
        // Viewers multiply word spacing by the horizontal scaling, so it is divided out: a slack
        // of 12 over 4 spaces at 0.8 gives 3.75. The last line isn't stretched.
        const double ws = justify && spaces > 0 && i + 1 < wrapped.size() ? slack / th / spaces : 0;
        if (ws != last_ws) block.push_back(op("Tw", {ws}));
        last_ws = ws;
        std::optional<std::string> bytes = encode(line);
        // Nothing has been written to the page's content yet, so a failure here leaves the old
        // paragraph in place.
        if (!bytes) return std::unexpected(detail::cannot_show(line));
        block.push_back(content::Operation::make("Tj", {cos::Object::string(*bytes)}));
        underline.push_back({x, x + w / s + ws * spaces * th, -0.12 * tfs - static_cast<double>(i) * leading});
    }
    block.push_back(content::Operation::make("ET"));
    // Path operators aren't allowed inside a text object, so the lines are stroked after ET.
    // Applying the text matrix through cm puts them in the coordinates the segments were measured
    // in.
    if (change.underline.value_or(false)) {
        block.push_back(content::Operation::make("q"));
        block.push_back(matrix_op("cm", first_line.text_matrix));
        // Strokes use their own colour, so the fill colour is carried over to make the underline
        // match the text.
        const Ops stroke = stroke_color_operations(written.fill);
        block.insert(block.end(), stroke.begin(), stroke.end());
        block.push_back(op("w", {0.06 * tfs}));
        for (const Segment& seg : underline) {
            block.push_back(op("m", {seg.x0, seg.y}));
            block.push_back(op("l", {seg.x1, seg.y}));
        }
        block.push_back(content::Operation::make("S"));
        block.push_back(content::Operation::make("Q"));
    }
    block.push_back(content::Operation::make("Q"));

    // What goes: the paragraph's operations and lines drawn over its lines in the same stream.
    std::vector<Box> boxes;
    RemovalMap removal;
    for (std::size_t index : para.lines) {
        const TextLine& line = (*lines)[index];
        removal[line.stream].insert(line.ops.begin(), line.ops.end());
        boxes.push_back(line.bbox);
    }
    for (auto& [stream, set] : overlapping_line_ops(*lines, boxes)) removal[stream].insert(set.begin(), set.end());
    const std::unordered_set<std::uint64_t>& removed = removal[first_line.stream];

    // Where the block goes.
    const std::size_t begin = first_line.begin_op;
    const std::size_t first = first_line.ops.empty() ? begin : first_line.ops.front();
    bool shared_text_object = false;
    // Looks for text drawn earlier in the same text object that stays on the page. With begin at
    // 10, a kept Tj at 12 and the paragraph's first at 15, the block goes in at 15 and not at 10.
    for (std::size_t i = begin; i < first && i < ops.size(); ++i)
        if (shows_text(ops[i]) && !removed.contains(i)) shared_text_object = true;
    Ops insertion;
    std::size_t at = begin;
    if (shared_text_object) {
        // The block opens with q, which may not stand inside a text object, so the current one is
        // closed and opened again after it. BT resets the text matrix, and the Tm puts back the
        // line start that later relative moves count from.
        insertion.push_back(content::Operation::make("ET"));
        insertion.insert(insertion.end(), block.begin(), block.end());
        const Ops restore = text_state_operations(first_line.show_state);
        insertion.insert(insertion.end(), restore.begin(), restore.end());
        insertion.push_back(content::Operation::make("BT"));
        insertion.push_back(matrix_op("Tm", first_line.line_matrix));
        at = first;
    } else {
        insertion = std::move(block);
        const Ops restore = text_state_operations(first_line.begin_state);
        insertion.insert(insertion.end(), restore.begin(), restore.end());
    }
    Ops rewritten;
    rewritten.reserve(ops.size() + insertion.size());
    // Runs one step past the last operation so that a block meant for the end is still inserted.
    // The block goes in before the removal test, so it appears even when the operation at that
    // index is dropped.
    for (std::size_t i = 0; i <= ops.size(); ++i) {
        if (i == std::min(at, ops.size())) rewritten.insert(rewritten.end(), insertion.begin(), insertion.end());
        if (i < ops.size() && !removed.contains(i)) rewritten.push_back(ops[i]);
    }
    std::vector<cos::Object> contents = detail::replace_stream(document, streams, first_line.stream, rewritten);
    // Stored only when a font was added; with the paragraph's own font the existing entry still
    // serves.
    if (font_added) resources.resources.set("Font", cos::Object(resources.fonts));
    return write_page_contents(document, page->id, std::move(contents), resources.resources, font_added);
}

}  // namespace qw::edit
