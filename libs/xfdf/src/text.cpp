// The text forms shared by the writers and readers: escaping, numbers, colours, names and cells.
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/af.hpp"
#include "quirewell/xfdf/xfdf.hpp"

namespace qw::xfdf {

// With no default case, a compiler that warns about unhandled enumerators points here when a kind
// is added; the empty string is reached only for a value outside the enum.
std::string to_string(const Error& error) {
    switch (error.kind) {
        case Error::Kind::UnknownFormat: return "this file isn't XFDF, FDF, XML or text form data";
        case Error::Kind::Read: return fmt::format("the file can't be read: {}", error.text);
        case Error::Kind::NoMatch: return "nothing in the file matches this document";
        case Error::Kind::Pdf: return cos::to_string(error.pdf);
    }
    return {};
}

// Takes the extension without its dot: "TSV" is lowered to "tsv" and gives Format::Text, while
// ".tsv" gives nothing. Only A to Z are lowered, so the locale plays no part.
std::optional<Format> Format::from_extension(std::string_view extension) {
    std::string lower(extension);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "xfdf") return Format::Xfdf;
    if (lower == "fdf") return Format::Fdf;
    if (lower == "xml") return Format::Xml;
    if (lower == "csv") return Format::Csv;
    if (lower == "txt" || lower == "tab" || lower == "tsv") return Format::Text;
    return std::nullopt;
}

// The loop binds by reference because the pointer returned is into COMMENT_KINDS; a pointer to a
// copy would dangle. The match is case-sensitive, and an unknown element gives null.
const CommentKind* kind_by_element(std::string_view element) {
    for (const CommentKind& k : COMMENT_KINDS)
        if (k.element == element) return &k;
    return nullptr;
}

const CommentKind* kind_by_subtype(std::string_view subtype) {
    for (const CommentKind& k : COMMENT_KINDS)
        if (k.subtype == subtype) return &k;
    return nullptr;
}

// XML parsers read a bare carriage return as a line feed, so it is written as a reference to come
// back unchanged.
std::string escape_xml(std::string_view text) { return cos::escape_xml(text, {.carriage_return_reference = true}); }

std::vector<double> parse_numbers(std::string_view text) {
    std::vector<double> out;
    std::size_t start = 0;
    // Runs one step past the end so that the last piece, which no separator follows, is taken too:
    // "1, 2;3" splits into "1", "", "2" and "3" and gives {1, 2, 3}.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ',' && text[i] != ';' && text[i] != ' ') continue;
        const std::string piece = cos::trim_white_space(text.substr(start, i - start));
        start = i + 1;
        if (piece.empty()) continue;
        // read_decimal takes finite values only, so 1e999 is skipped
        if (auto v = forms::af::read_decimal(piece)) out.push_back(*v);
    }
    return out;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// XML 1.0 (fifth edition) NameStartChar, without ":".
bool xml_name_start(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool xml_name_char(char32_t c) {
    return xml_name_start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// Needs exactly six hex digits once white space and leading # signs are gone, so the short form
// "#F80" gives nothing. "#FF8000" gives {1, 128/255, 0}, about {1, 0.502, 0}.
std::optional<std::array<double, 3>> parse_color(std::string_view text) {
    const std::string trimmed = cos::trim_white_space(text);
    std::string_view rest = trimmed;
    while (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
    if (rest.size() != 6) return std::nullopt;
    std::array<double, 3> rgb{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int hi = hex_digit(rest[2 * i]), lo = hex_digit(rest[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        rgb[i] = (hi * 16 + lo) / 255.0;
    }
    return rgb;
}

// Different names can give the same result ("a b" and "a_b" both give "a_b"), so the field's own
// name can't be recovered from it.
std::string xml_element_name(std::string_view full_name) {
    std::u32string mapped;
    for (char32_t c : cos::utf8_codepoints(full_name)) {
        const bool kept = ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                          cos::is_alphanumeric(c);
        // letters and digits XML does not allow in names (ª, ², ¼) are mapped as well
        mapped.push_back(kept && xml_name_char(c) ? c : U'_');
    }
    // A first character that XML allows only later in a name is kept, with an underscore put
    // before it: "2nd page total" becomes "_2nd_page_total". An empty name becomes "_".
    if (mapped.empty() || !(ascii_letter(mapped[0]) || mapped[0] == '_' || cos::is_alphabetic(mapped[0])) ||
        !xml_name_start(mapped[0]))
        mapped.insert(mapped.begin(), U'_');
    std::string out;
    for (char32_t c : mapped) cos::append_utf8(out, c);
    return out;
}

namespace {

// Quotes inside a quoted cell are doubled. The triggers must include the quote itself, or a cell
// whose only special character is a quote would go out bare and be misread.
std::string quote_cell(std::string_view text, std::string_view triggers) {
    if (text.find_first_of(triggers) == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

}  // namespace

// A lone carriage return doesn't cause quoting here; csv_quote_merge does quote it.
std::string csv_quote(std::string_view text) { return quote_cell(text, "\n\","); }

std::string csv_quote_merge(std::string_view text) { return quote_cell(text, "\n\r\","); }

}  // namespace qw::xfdf
