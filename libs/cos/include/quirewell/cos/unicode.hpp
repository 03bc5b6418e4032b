// Small UTF-8 helpers shared by the file layer and the libraries above it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qw::cos {

void append_utf8(std::string& out, char32_t c);

// Decodes UTF-8, each maximal invalid subsequence becoming one U+FFFD.
std::string utf8_lossy(std::string_view bytes);
std::vector<char32_t> utf8_codepoints(std::string_view bytes);

// PDFDocEncoding byte to Unicode (0x9F, undefined there, gives U+FFFD).
char32_t pdfdoc_to_unicode(std::uint8_t b);

// Bytes shown in double quotes with escapes, invalid UTF-8 replaced: "a\"b\n".
std::string quoted(std::string_view bytes);

}  // namespace qw::cos
