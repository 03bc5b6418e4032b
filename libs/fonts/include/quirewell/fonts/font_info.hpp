// Analysis of a PDF font dictionary: how shown strings split into codes, their widths, the text
// they stand for, and the codes that show new text. No font program is read; nothing fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/object.hpp"

namespace qw::fonts {

// Codes one font's ToUnicode and encoding may map; a CMap range expands to up to 65,536 codes.
constexpr std::size_t kMaxMappedCodes = 1'048'576;
// Bytes of mapped text one font may hold; a long destination repeated over a range is refused.
constexpr std::size_t kMaxMappedTextBytes = 64u << 20;
// Codespace ranges kept from one CMap; real CMaps declare a handful, and every split and every
// encoded code is checked against each of them.
constexpr std::size_t kMaxCodespaceRanges = 256;
// Largest decoded CMap or ToUnicode stream read.
constexpr std::uint64_t kMaxCMapBytes = 1ull << 30;

// The standard font whose widths are estimated for a font without widths of its own.
enum class StandardFamily : std::uint8_t { Helvetica = 0, Times = 1, Courier = 2, Symbol = 3, Dingbats = 4 };

struct CodespaceRange {
    std::string low;   // bytes
    std::string high;  // bytes, same length as low
    std::size_t length = 0;
    friend bool operator==(const CodespaceRange&, const CodespaceRange&) = default;
};

struct CodeSpace {
    enum class Kind { SingleByte, TwoByte, Ranges };
    Kind kind = Kind::SingleByte;
    std::vector<CodespaceRange> ranges;  // Ranges only: sorted by length, shortest first
    friend bool operator==(const CodeSpace&, const CodeSpace&) = default;
};

// Codes low..high map to first_cid + (code - low), modulo 2^32.
struct CidRange {
    std::uint32_t low = 0, high = 0, first_cid = 0;
    friend bool operator==(const CidRange&, const CidRange&) = default;
};

struct CidWidthRange {
    std::uint32_t first = 0, last = 0;
    double width = 0;
    friend bool operator==(const CidWidthRange&, const CidWidthRange&) = default;
};

struct Code {
    std::uint32_t code = 0;
    std::size_t length = 0;  // bytes
    friend bool operator==(const Code&, const Code&) = default;
};

namespace detail {
// The lazily built map of encode() from a character to its code's bytes; copies start empty, so
// a copy never shares a map built for other fields.
class EncodeCache {
public:
    using Map = std::unordered_map<char32_t, std::string>;
    EncodeCache() = default;
    EncodeCache(const EncodeCache&) {}
    EncodeCache& operator=(const EncodeCache&) {
        std::lock_guard lock(mutex_);
        map_.reset();
        return *this;
    }
    template <typename Build>
    std::shared_ptr<const Map> get(Build&& build) const {
        std::lock_guard lock(mutex_);
        if (!map_) map_ = std::make_shared<const Map>(build());
        return map_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const Map> map_;
};
}  // namespace detail

// An analysed font. Treat it as immutable once built: encode() remembers what it derived.
struct FontInfo {
    std::string base_font;  // /BaseFont as UTF-8, subset prefix included
    bool subset = false;
    std::optional<StandardFamily> family;
    bool bold = false;
    bool italic = false;
    bool composite = false;
    std::uint32_t first_char = 0;
    std::vector<double> widths;  // glyph units, index = code - first_char
    double default_width = 500;  // glyph units
    double scale = 0.001;        // glyph units to text space
    double ascent = 0.9;         // text space per unit of font size
    double descent = -0.25;
    CodeSpace code_space;
    unsigned code_length = 1;
    std::vector<CidRange> cid_ranges;  // empty: CID = code
    std::unordered_map<std::uint32_t, double> cid_widths;
    std::vector<CidWidthRange> cid_width_ranges;
    std::unordered_map<std::uint32_t, std::string> to_unicode;  // code -> UTF-8

    // Analyses a font dictionary from the document.
    static FontInfo from_dict(const cos::Document& document, const cos::Dictionary& font);
    // Helvetica, for text shown before any font is selected.
    static FontInfo default_font();

    std::vector<Code> split_codes(std::string_view bytes) const;
    // Advance in text space per unit of font size.
    double width(std::uint32_t code) const;
    // The text in the font's own codes; none when a character has no usable code.
    std::optional<std::string> encode(std::string_view text) const;

    // The CID a code selects (composite fonts).
    std::uint32_t cid_of(std::uint32_t code) const;

private:
    detail::EncodeCache encode_cache_;
};

// A glyph name's character: the 231 common names, then uniXXXX and uXXXX[XX].
std::optional<char32_t> glyph_to_unicode(std::string_view name);

// "<0041>" -> "\x00\x41"; none unless an even, non-zero number of hex digits remains.
std::optional<std::string> parse_hex_token(std::string_view token);

// The last four bytes as a big-endian number; 0 for no bytes.
std::uint32_t code_value(std::string_view bytes);

enum class BaseEncoding { Standard, WinAnsi, MacRoman };
// The character a base encoding gives a code; 0 for none.
char32_t base_encoding_char(BaseEncoding encoding, std::uint8_t code);

}  // namespace qw::fonts
