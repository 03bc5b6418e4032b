// Small UTF-8 helpers shared by the file layer and the libraries above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qw::cos {

void append_utf8(std::string& out, char32_t c);

// The one UTF-8 decoder: each maximal invalid subsequence (a bad lead byte alone, or a valid start
// cut short) becomes one U+FFFD.
struct Utf8Step {
    char32_t value;      // the scalar, or U+FFFD
    std::size_t length;  // bytes taken, at least one
    bool valid;
};
// Decodes the sequence at `at` (< bytes.size()). With `surrogates`, encoded surrogate code points
// are let through, as in CESU-8; otherwise they are invalid.
Utf8Step utf8_step(std::string_view bytes, std::size_t at, bool surrogates = false);
std::string utf8_lossy(std::string_view bytes);
std::vector<char32_t> utf8_codepoints(std::string_view bytes);

// PDFDocEncoding byte to Unicode (0x9F, undefined there, gives U+FFFD).
char32_t pdfdoc_to_unicode(std::uint8_t b);

// Unicode properties and case mapping (ICU); every library asks these questions here.
bool is_white_space(char32_t c);    // the White_Space property
bool is_alphabetic(char32_t c);     // the Alphabetic property
bool is_numeric(char32_t c);        // any Numeric_Type other than None
bool is_alphanumeric(char32_t c);   // alphabetic or numeric
bool is_number_category(char32_t c);  // general category Nd, Nl or No
// Full lower-case mapping, root locale (may change the length).
std::u32string to_lower(std::u32string_view text);
// The same over UTF-8 (invalid bytes become U+FFFD).
std::string to_lower(std::string_view utf8);
// One-to-one lower-case mapping of a single character; positions in a text stay put.
char32_t simple_lower(char32_t c);
// UTF-8 text with leading and trailing White_Space removed (invalid bytes are kept as they are).
std::string trim_white_space(std::string_view utf8);
// The same with only trailing White_Space removed.
std::string_view trim_trailing_white_space(std::string_view utf8);

// Bytes shown in double quotes with escapes, invalid UTF-8 replaced: "a\"b\n".
std::string quoted(std::string_view bytes);

// How escape_xml treats the characters its callers' formats differ on.
struct XmlEscape {
    bool carriage_return_reference = false;  // CR as "&#13;" (kept through attribute normalisation)
    bool drop_delete = false;                // leave out U+007F
};
// UTF-8 text as XML character data or a quoted attribute value: & < > " escaped, the controls XML
// 1.0 forbids and U+FFFE/U+FFFF left out, invalid bytes replaced.
std::string escape_xml(std::string_view text, XmlEscape how = {});

}  // namespace qw::cos
