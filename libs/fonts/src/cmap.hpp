// Reading the CMaps of fonts: the code-to-CID CMap of a composite font and ToUnicode maps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quirewell/fonts/font_info.hpp"

namespace qw::fonts::detail {

// Tokens separated by runs of white space; with split_brackets, "[" and "]" stand alone.
class TokenCursor {
public:
    TokenCursor(std::string_view text, bool split_brackets) : text_(text), split_brackets_(split_brackets) {}
    std::optional<std::string_view> next();

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    bool split_brackets_;
};

// Unsigned 32-bit decimal with an optional leading "+".
std::optional<std::uint32_t> parse_cid(std::string_view token);

// UTF-16BE to UTF-8: a lone last byte is the high half of a unit; unpaired surrogates become U+FFFD.
std::string utf16be_to_utf8(std::string_view bytes);

struct EncodingCMap {
    std::vector<CidRange> cid_ranges;
    std::vector<CodespaceRange> codespace;  // file order
};
EncodingCMap read_encoding_cmap(std::string_view text);

// Writes code -> text entries while within the per-font limits.
class UnicodeMapWriter {
public:
    explicit UnicodeMapWriter(std::unordered_map<std::uint32_t, std::string>& map) : map_(map) {}
    // False once a limit is reached; nothing more is written then.
    bool set(std::uint32_t code, std::string text);
    bool remove(std::uint32_t code);
    bool full() const { return full_; }

private:
    std::unordered_map<std::uint32_t, std::string>& map_;
    std::size_t codes_ = 0;
    std::size_t text_bytes_ = 0;
    bool full_ = false;
};

void read_to_unicode(std::string_view text, UnicodeMapWriter& writer);

}  // namespace qw::fonts::detail
