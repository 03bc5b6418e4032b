/*
 * Replaces one line of page text by rewriting the content stream that draws it, and holds the font
 * and overlap helpers this needs. replace_text finds the line through page_lines, decodes the same
 * stream again, and puts a new block of operators where the line's first show operator stood. It
 * tries the line's own font first, then a standard Latin font, then a Japanese one. replace_stream
 * stores the result as a new object and write_page_contents links it to the page, together with
 * the changed resources when a font was added.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/edit/text.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/fonts/metrics.hpp"
#include "text_edit_common.hpp"
#include "text_messages.hpp"

namespace qw::edit {

namespace detail {

// Works on copies, so fonts can be added to them without changing the document until
// write_page_contents stores them.
PageFonts page_fonts(const cos::Document& document, const pagetree::Page& page) {
    PageFonts out;
    const cos::Resolved resources = document.lookup(page.dictionary.get("Resources"));
    if (const cos::Dictionary* r = resources->dict()) {
        out.resources = *r;
        const cos::Object* font_entry = r->get("Font");
            const cos::Resolved fonts = font_entry ? document.lookup(*font_entry, resources) : cos::Resolved();
        if (const cos::Dictionary* f = fonts->dict()) out.fonts = *f;
    }
    return out;
}

std::optional<fonts::FontInfo> own_font(const cos::Document& document, const cos::Dictionary& fonts,
                                        std::string_view name) {
    const cos::Resolved font = document.lookup(fonts.get(name));
    if (const cos::Dictionary* dict = font->dict()) return fonts::FontInfo::from_dict(document, *dict);
    return std::nullopt;
}

std::vector<cos::Object> replace_stream(cos::Document& document, const std::vector<ContentStream>& streams,
                                        std::size_t index, std::span<const content::Operation> operations) {
    cos::Dictionary dict;
    {
        const cos::Resolved old = document.lookup(streams[index].element);
        if (const cos::Stream* s = old->as_stream()) dict = s->dict;
    }
    // The old length describes the old data, which is encoded and compressed afresh below. Other
    // entries of the dictionary are handed on to compress_stream.
    dict.remove("Length");
    const cos::ByteBuffer data = content::encode(operations);
    // A new object is added and the old stream is not modified, so another page that refers to the
    // old one keeps its content.
    const cos::ObjectId id =
        document.add_object(cos::Object(filters::compress_stream(std::move(dict), std::span(data.data(), data.size()))));
    std::vector<cos::Object> contents;
    for (std::size_t i = 0; i < streams.size(); ++i)
        contents.push_back(i == index ? cos::Object(id) : streams[i].element);
    return contents;
}

}  // namespace detail

namespace {

// Accepts printable ASCII, tab, 160 to 255, and the listed dashes, quotes, bullet, ellipsis, euro
// and trademark sign. Whatever else comes in, line feeds and the range 128 to 159 included, counts
// as outside.
bool in_win_ansi(char32_t c) {
    if ((c >= 32 && c <= 126) || (c >= 160 && c <= 255) || c == 9) return true;
    switch (c) {
        case 0x2013: case 0x2014: case 0x2018: case 0x2019: case 0x201A: case 0x201C:
        case 0x201D: case 0x201E: case 0x2022: case 0x2026: case 0x20AC: case 0x2122: return true;
        default: return false;
    }
}

}  // namespace

// True as soon as one character falls outside; empty text gives false. replace_text uses the
// answer to choose between a standard font and a Japanese one.
bool outside_win_ansi(std::string_view text) {
    const std::vector<char32_t> characters = cos::utf8_codepoints(text);
    return std::any_of(characters.begin(), characters.end(), [](char32_t c) { return !in_win_ansi(c); });
}

// Matches lower-cased substrings, and the order of the tests decides. "DejaVuSansMono" meets
// "mono" before "sans" and becomes Courier; "MS Sans Serif" must meet "sans" before "serif" to
// become Helvetica. A name that matches nothing falls back to Helvetica.
StandardFamily standard_family(std::string_view base_font) {
    std::string name(base_font);
    for (char& ch : name)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    auto has = [&](std::string_view word) { return name.find(word) != std::string::npos; };
    for (std::string_view word : {"courier", "mono", "consolas", "menlo", "monaco", "lucida console"})
        if (has(word)) return StandardFamily::Courier;
    if (has("sans")) return StandardFamily::Helvetica;
    for (std::string_view word : {"times", "serif", "roman", "cambria", "georgia", "palatino", "garamond"})
        if (has(word)) return StandardFamily::Times;
    return StandardFamily::Helvetica;
}

std::string standard_base_font(StandardFamily family, bool bold, bool italic) {
    static constexpr std::string_view kNames[3][4] = {
        {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
        {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
        {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
    };
    // The family's numeric value picks the row, so the rows must stay in enumerator order; a value
    // beyond the table falls back to row 0. Bold adds 1 and italic 2 to the column, so a bold
    // italic Times reads row 1, column 3: "Times-BoldItalic".
    const auto f = static_cast<std::size_t>(family) < 3 ? static_cast<std::size_t>(family) : 0;
    return std::string(kNames[f][(bold ? 1 : 0) + (italic ? 2 : 0)]);
}

std::string strip_hyphens(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '-') out += c;
    return out;
}

// Carries no widths or font file, which works because the names from standard_base_font belong to
// the standard 14 PDF fonts. The encoding has to agree with the bytes fonts::to_win_ansi produces.
cos::Dictionary standard_font_dictionary(std::string_view base_font) {
    return cos::Dictionary{{"Type", cos::Object::name("Font")},
                           {"Subtype", cos::Object::name("Type1")},
                           {"BaseFont", cos::Object::name(base_font)},
                           {"Encoding", cos::Object::name("WinAnsiEncoding")}};
}

// Collects, per stream, the operator indices of lines that a rectangle covers well enough. The
// overlap is measured against the smaller of the two areas, so a small rectangle inside a long
// line counts, and so does a short line inside a big rectangle.
RemovalMap overlapping_line_ops(std::span<const TextLine> lines, std::span<const Box> rects) {
    RemovalMap out;
    auto area = [](const Box& b) { return std::max(0.0, (b[2] - b[0]) * (b[3] - b[1])); };
    for (const TextLine& line : lines) {
        const double line_area = area(line.bbox);
        for (const Box& rect : rects) {
            const double smaller = std::min(line_area, area(rect));
            // Leaves out boxes without area, which also keeps the division below from dividing by
            // zero.
            if (!(smaller > 0)) continue;
            const double w = std::max(0.0, std::fmin(line.bbox[2], rect[2]) - std::fmax(line.bbox[0], rect[0]));
            const double h = std::max(0.0, std::fmin(line.bbox[3], rect[3]) - std::fmax(line.bbox[1], rect[1]));
            // Exactly half is not enough. For a line of 100 by 10 and a rectangle of 20 by 10 that
            // share 15 by 10, the ratio is 150 / 200 = 0.75 and the line is taken.
            if (w * h / smaller > 0.5) {
                out[line.stream].insert(line.ops.begin(), line.ops.end());
                break;
            }
        }
    }
    return out;
}

// Searches backwards from just before end. The nearest Tf settles the result: if it lacks a size
// or the size is no number, the search does not go on to an earlier one.
std::optional<double> last_font_size(std::span<const content::Operation> operations, std::size_t end) {
    end = std::min(end, operations.size());
    for (std::size_t i = end; i-- > 0;) {
        if (operations[i].op != "Tf") continue;
        if (operations[i].operands.size() < 2) return std::nullopt;
        return operations[i].operands[1].number();
    }
    return std::nullopt;
}

Result<void> write_page_contents(cos::Document& document, cos::ObjectId page, std::vector<cos::Object> contents,
                                 const cos::Dictionary& resources, bool fonts_added) {
    auto stored = document.update_dictionary(page, [&](cos::Dictionary& dict) {
        // A lone element is stored directly instead of in an array; an empty list is stored as an
        // empty array.
        if (contents.size() == 1)
            dict.set("Contents", std::move(contents.front()));
        else
            dict.set("Contents", cos::Object(std::move(contents)));
        // The page receives its own full copy of the resources, so a dictionary shared with other
        // pages does not gain the new font.
        if (fonts_added) dict.set("Resources", cos::Object(resources));
    });
    if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    return {};
}

Result<void> replace_text(cos::Document& document, std::uint64_t page_index, std::uint64_t line_index,
                          std::string_view replacement) {
    std::string text(replacement);
    // The replacement is drawn as one line, so line breaks become spaces before any font is asked
    // to encode the text.
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');

    Result<std::vector<TextLine>> lines = page_lines(document, page_index);
    if (!lines) return std::unexpected(lines.error());
    if (line_index >= lines->size())
        return std::unexpected(Error::message(fmt::format("page {} has no line {}", page_index + 1, line_index + 1)));
    const TextLine& line = (*lines)[line_index];
    Result<pagetree::Page> page = page_at(document, page_index);
    if (!page) return std::unexpected(page.error());
    detail::PageFonts resources = detail::page_fonts(document, *page);
    const std::vector<ContentStream> streams = page_content_streams(document, page->dictionary);
    const Error changed = Error::message("the page's content changed");
    if (line.stream >= streams.size() || line.ops.empty()) return std::unexpected(changed);
    // Decoding must match what TextReader::read did, because line.ops holds positions in that
    // operator list.
    const std::vector<content::Operation> ops = content::decode(streams[line.stream].data);
    const std::size_t first = line.ops.front();
    if (first >= ops.size()) return std::unexpected(changed);

    // Stays empty when the font is missing or cannot encode the text; the fallbacks below depend
    // on that.
    std::optional<std::string> own;
    if (std::optional<fonts::FontInfo> font = detail::own_font(document, resources.fonts, line.font))
        own = font->encode(text);

    std::vector<content::Operation> block;
    const cos::Bytes& first_op = ops[first].op;
    // The double quote operator sets word and character spacing and moves to the next line before
    // it shows text, and the single quote operator makes the same move. The block shows text with
    // Tj, which does neither, so these effects are written out first; without them the text would
    // land on the previous line.
    if (first_op == "\"") {
        const auto& operands = ops[first].operands;
        block.push_back(content::Operation::make("Tw", {operands.size() >= 1 ? operands[0] : cos::Object(0)}));
        block.push_back(content::Operation::make("Tc", {operands.size() >= 2 ? operands[1] : cos::Object(0)}));
        block.push_back(content::Operation::make("T*"));
    } else if (first_op == "'") {
        block.push_back(content::Operation::make("T*"));
    }

    bool font_added = false;
    // Without a Tf of its own before the line, the size in force comes from the carried state.
    const double size = last_font_size(ops, first).value_or(line.show_state.text.font_size);
    // Switches to the new font, shows the bytes and then selects the line's own font again, so
    // later operators that rely on the font in force are unaffected.
    auto show_in = [&](const std::string& resource, const std::string& bytes) {
        block.push_back(content::Operation::make("Tf", {cos::Object::name(resource), number_operand(size)}));
        block.push_back(content::Operation::make("Tj", {cos::Object::string(bytes)}));
        block.push_back(content::Operation::make("Tf", {cos::Object::name(line.font), number_operand(size)}));
        font_added = true;
    };
    if (own) {
        block.push_back(content::Operation::make("Tj", {cos::Object::string(*own)}));
    } else if (!outside_win_ansi(text)) {
        const std::string base = standard_base_font(standard_family(line.base_font), line.bold, line.italic);
        // The name follows from the base font, "Times-Bold" giving "QWEdTimesBold", so a later
        // edit with the same base font sets the same entry instead of adding another.
        const std::string resource = "QWEd" + strip_hyphens(base);
        resources.fonts.set(resource, cos::Object(standard_font_dictionary(base)));
        show_in(resource, fonts::to_win_ansi(text));
    } else {
        Result<JapaneseFont> japanese = add_japanese_font(document, resources.fonts, text);
        if (!japanese) return std::unexpected(japanese.error());
        std::optional<std::string> codes = JapaneseFont::encode(japanese->glyphs, text);
        if (!codes)
            return std::unexpected(detail::japanese_cannot_show(text));
        show_in(japanese->resource_name, *codes);
    }

    const Box box = line.bbox;
    // Lines that overlap this one by more than half go too, such as a second copy drawn as a
    // shadow. Just the entries for this line's stream are used below.
    RemovalMap removal = overlapping_line_ops(*lines, std::span(&box, 1));
    // The line's own operations go even when its box has no area.
    removal[line.stream].insert(line.ops.begin(), line.ops.end());
    const std::unordered_set<std::uint64_t>& removed = removal[line.stream];
    std::vector<content::Operation> rewritten;
    rewritten.reserve(ops.size() + block.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
        // first is in the removed set as well, so it has to be tested first or the block would
        // never be inserted. With line operators 4 and 6, the block takes the place of 4, operator
        // 5 is kept and 6 is dropped.
        if (i == first)
            rewritten.insert(rewritten.end(), block.begin(), block.end());
        else if (!removed.contains(i))
            rewritten.push_back(ops[i]);
    }
    std::vector<cos::Object> contents = detail::replace_stream(document, streams, line.stream, rewritten);
    // The fonts were changed in a separate copy and must be put back into the resources before
    // these are written.
    if (font_added) resources.resources.set("Font", cos::Object(resources.fonts));
    return write_page_contents(document, page->id, std::move(contents), resources.resources, font_added);
}

}  // namespace qw::edit
