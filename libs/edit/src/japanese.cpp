/*
 * Builds a small Type 3 font inside a PDF document for text that needs Japanese characters.
 * add_japanese_font gives each distinct character a one-byte code, draws its outline as a glyph
 * procedure and joins the parts in a font dictionary with a ToUnicode map, so that viewers can
 * still search and copy the text. The glyph list it returns links characters to codes, and
 * JapaneseFont::encode needs that same list to turn text into bytes for the font. Coordinates are
 * written in thousandths of an em to match the 0.001 font matrix.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/edit/text.hpp"
#include "quirewell/fonts/faces.hpp"
#include "quirewell/fonts/outline.hpp"

namespace qw::edit {

namespace {

// Two hex digits give each byte value its own name: code 10 becomes g0A. Differences and CharProcs
// must agree on the name, so both take it from here.
std::string glyph_name(std::uint8_t code) { return fmt::format("g{:02X}", code); }

cos::Object plain_stream(std::string text) {
    cos::Dictionary dict;
    set_integer(dict, "Length", static_cast<std::int64_t>(text.size()));
    std::vector<std::uint8_t> data(text.begin(), text.end());
    return cos::Object(cos::Stream{std::move(dict), cos::make_shared_bytes(std::move(data))});
}

// The glyph's own box in d1, so viewers that clip to it keep the parts below the baseline.
std::string glyph_procedure(const fonts::Glyph& glyph) {
    // The d1 operator declares a glyph with shape but no colour, so the text takes the fill colour
    // in force where it is shown.
    std::string out = fmt::format("{} 0 {} {} {} {} d1\n", fmt_glyph_number(glyph.advance * 1000),
                                  fmt_glyph_number(glyph.min_x * 1000), fmt_glyph_number(glyph.min_y * 1000),
                                  fmt_glyph_number(glyph.max_x * 1000), fmt_glyph_number(glyph.max_y * 1000));
    for (const fonts::Path& path : glyph.paths) {
        // A closing h with no m before it would have no current point, so an empty contour is
        // dropped whole.
        if (path.empty()) continue;
        for (std::size_t i = 0; i < path.size(); ++i)
            out += fmt::format("{} {} {}\n", fmt_glyph_number(path[i].x * 1000), fmt_glyph_number(path[i].y * 1000),
                               i == 0 ? "m" : "l");
        out += "h\n";
    }
    // One fill covers the contours together under the nonzero winding rule, so a contour running
    // the opposite way cuts a hole. Filling them one at a time would paint the holes solid.
    out += "f\n";
    return out;
}

std::string utf16_hex(char32_t c) {
    if (c < 0x10000) return fmt::format("{:04X}", static_cast<std::uint32_t>(c));
    // A surrogate pair: U+20BB7 leaves 0x10BB7, whose upper bits 0x42 give D842 and whose low ten
    // bits 0x3B7 give DFB7.
    const std::uint32_t v = static_cast<std::uint32_t>(c) - 0x10000;
    return fmt::format("{:04X}{:04X}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
}

}  // namespace

void set_integer(cos::Dictionary& dictionary, std::string_view key, std::int64_t value) {
    dictionary.set(key, cos::Object(value));
}

std::string fmt_glyph_number(double value) {
    if (!std::isfinite(value)) return "0";
    if (value - std::trunc(value) == 0) return fmt::format("{:.0f}", value);
    // Trailing zeros go first, then a bare point: 512.2500 becomes 512.25, and 0.00001 prints as
    // 0.0000 and ends as 0.
    std::string text = fmt::format("{:.4f}", value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::optional<std::string> JapaneseFont::encode(std::span<const GlyphEntry> glyphs, std::string_view text) {
    std::string out;
    for (char32_t c : cos::utf8_codepoints(text)) {
        auto found = std::find_if(glyphs.begin(), glyphs.end(), [&](const GlyphEntry& g) { return g.character == c; });
        // One unknown character fails the whole text, so the caller can't get a string with
        // characters silently left out.
        if (found == glyphs.end()) return std::nullopt;
        out += static_cast<char>(found->code);
    }
    return out;
}

Result<JapaneseFont> add_japanese_font(cos::Document& document, cos::Dictionary& fonts, std::string_view text) {
    std::vector<char32_t> kept;
    for (char32_t c : cos::utf8_codepoints(text)) {
        if (std::find(kept.begin(), kept.end(), c) != kept.end()) continue;
        // Tested after the duplicate check, so repeats don't count towards the limit. The limit
        // must stay within 255, because codes are single bytes that start at 1.
        if (kept.size() >= kMaxJapaneseCharacters)
            return std::unexpected(Error::message("Japanese replacement has too many unique characters"));
        kept.push_back(c);
    }
    if (kept.empty()) return std::unexpected(Error::message("replacement text is empty"));

    JapaneseFont font;
    font.family = std::string(fonts::japanese_face().family);
    cos::Dictionary procedures;
    cos::Array differences{cos::Object(1)};
    cos::Array widths;
    std::string cmap = fmt::format(
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapType 2 def\n1 begincodespacerange\n"
        "<01> <FF>\nendcodespacerange\n{} beginbfchar\n",
        kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const char32_t c = kept[i];
        // For the text ABA, A gets code 1 and B gets code 2, and encode later returns the bytes 01
        // 02 01.
        const auto code = static_cast<std::uint8_t>(i + 1);
        auto glyph = fonts::japanese_glyph(c);
        if (!glyph) {
            const std::uint32_t cp = static_cast<std::uint32_t>(c);
            if (glyph.error() == fonts::GlyphError::TooComplex)
                return std::unexpected(Error::message(fmt::format("Japanese fallback glyph U+{:04X} is too complex", cp)));
            return std::unexpected(Error::message(fmt::format("Japanese fallback font has no glyph for U+{:04X}", cp)));
        }
        const cos::ObjectId procedure = document.add_object(plain_stream(glyph_procedure(*glyph)));
        const std::string name = glyph_name(code);
        procedures.set(name, cos::Object(procedure));
        differences.push_back(cos::Object::name(name));
        widths.push_back(cos::Object(std::round(glyph->advance * 1000)));
        cmap += fmt::format("<{:02X}> <{}>\n", code, utf16_hex(c));
        font.glyphs.push_back({c, code, glyph->advance});
    }
    cmap += "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    const cos::ObjectId to_unicode = document.add_object(plain_stream(std::move(cmap)));

    cos::Dictionary dict{
        {"Type", cos::Object::name("Font")},
        {"Subtype", cos::Object::name("Type3")},
        {"Name", cos::Object::name("QWJapanese")},
        {"FontBBox", cos::Object(cos::Array{cos::Object(0), cos::Object(-300), cos::Object(1000), cos::Object(1000)})},
        {"FontMatrix", cos::Object(cos::Array{cos::Object(0.001), cos::Object(0), cos::Object(0), cos::Object(0.001),
                                              cos::Object(0), cos::Object(0)})},
        {"FirstChar", cos::Object(1)},
        {"LastChar", cos::Object(static_cast<std::int64_t>(kept.size()))},
        {"Widths", cos::Object(std::move(widths))},
        {"Encoding", cos::Object(cos::Dictionary{{"Type", cos::Object::name("Encoding")},
                                                 {"Differences", cos::Object(std::move(differences))}})},
        {"CharProcs", cos::Object(std::move(procedures))},
        {"ToUnicode", cos::Object(to_unicode)},
    };
    std::string name = "QWJp";
    // A font from an earlier edit keeps its name and its codes; the next ones become QWJp1, QWJp2
    // and so on.
    for (std::uint64_t counter = 1; fonts.contains_key(name); ++counter) name = fmt::format("QWJp{}", counter);
    fonts.set(name, cos::Object(std::move(dict)));
    font.resource_name = std::move(name);
    return font;
}

}  // namespace qw::edit
