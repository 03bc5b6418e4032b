/*
 * Turns a PDF font dictionary into a FontInfo, which then splits strings into codes, measures
 * codes and encodes text back into bytes. from_dict() fills the code space and widths first, then
 * style and names, and last the code-to-text map, because later steps read what earlier ones set.
 * Simple fonts look widths up by code, composite fonts by the CID that cid_of() gives. encode()
 * inverts the code-to-text map and accepts only codes that split_codes() would read back
 * unchanged.
 */
#include "quirewell/fonts/font_info.hpp"

#include <algorithm>
#include <cmath>

#include "cmap.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/fonts/metrics.hpp"
#include "standard_widths.hpp"

namespace qw::fonts {
namespace {

std::optional<double> resolved_number(const cos::Document& document, const cos::Object* value) {
    return document.lookup(value)->number();
}

std::uint32_t clamp_u32(double v) {
    // Written as a negation so that NaN also gives 0. Fractions are dropped (65.9 gives 65) and
    // large values saturate, since converting an out-of-range double to an integer is undefined.
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return UINT32_MAX;
    return static_cast<std::uint32_t>(v);
}

// An array whose elements are resolved and read as numbers, anything else as 0.
std::vector<double> number_list(const cos::Document& document, const cos::Object* value) {
    const cos::Resolved holder = document.lookup(value);
    const cos::Array* array = holder->as_array();
    std::vector<double> out;
    if (!array) return out;
    out.reserve(array->size());
    // A bad element keeps its place as 0 instead of being skipped, so widths[i] still belongs to
    // code first_char + i.
    for (const cos::Object& element : *array) out.push_back(resolved_number(document, &element).value_or(0));
    return out;
}

// Gives nullopt for anything but a stream and when decoding fails. An Encoding that is a name,
// such as Identity-H, thus yields no text, and from_dict() keeps two-byte codes that serve as
// their own CIDs.
std::optional<std::string> decoded_text(const cos::Object& value) {
    const cos::Stream* stream = value.as_stream();
    if (!stream) return std::nullopt;
    auto data = filters::decode_stream(*stream, kMaxCMapBytes);
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
}

// Changes ASCII letters only and ignores the locale; bytes above 127 pass through as they are.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool has_subset_prefix(std::string_view name) {
    // Eight bytes are the least: six capitals, the plus sign and one character of the real name.
    // "ABCDEF+X" passes, "ABCDEF+" does not.
    if (name.size() < 8 || name[6] != '+') return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::optional<BaseEncoding> encoding_named(const cos::Object& value) {
    if (value.is_name("WinAnsiEncoding")) return BaseEncoding::WinAnsi;
    if (value.is_name("MacRomanEncoding")) return BaseEncoding::MacRoman;
    return std::nullopt;
}

// The W array mixes two forms: a first CID with a list of widths, and a first CID, last CID and
// shared width. [1 [500 600] 10 20 700] stores 500 for CID 1, 600 for CID 2 and a range 10 to 20
// of 700. Reading stops at a first CID that is not a number or has nothing after it; what was read
// before stays.
void read_widths_array(const cos::Document& document, const cos::Array& w, FontInfo& info) {
    std::size_t pos = 0;
    while (pos < w.size()) {
        auto first = resolved_number(document, &w[pos]);
        if (!first || pos + 1 >= w.size()) break;
        // Held in 64 bits so that c + i can pass UINT32_MAX and end the loop below instead of
        // wrapping round to small CIDs.
        const std::uint64_t c = clamp_u32(*first);
        const cos::Resolved holder = document.lookup(&w[pos + 1]);
        const cos::Object& next = *holder;
        if (const cos::Array* list = next.as_array()) {
            // An element that is not a number leaves its CID without an entry but still counts, so
            // later widths keep their CIDs. A CID listed twice takes the later width.
            for (std::size_t i = 0; i < list->size() && c + i <= UINT32_MAX; ++i)
                if (auto width = resolved_number(document, &(*list)[i]))
                    info.cid_widths.insert_or_assign(static_cast<std::uint32_t>(c + i), *width);
            pos += 2;
            continue;
        }
        auto last = next.number();
        auto width = pos + 2 < w.size() ? resolved_number(document, &w[pos + 2]) : std::nullopt;
        // An incomplete triple is dropped, yet the position still moves on by three.
        if (last && width) info.cid_width_ranges.push_back({static_cast<std::uint32_t>(c), clamp_u32(*last), *width});
        pos += 3;
    }
}

void read_descriptor(const cos::Document& document, const cos::Dictionary& descriptor, FontInfo& info) {
    const std::uint32_t flags = clamp_u32(resolved_number(document, descriptor.get("Flags")).value_or(0));
    auto angle = resolved_number(document, descriptor.get("ItalicAngle"));
    auto weight = resolved_number(document, descriptor.get("FontWeight"));
    // Style flags are only switched on here, never off; from_dict() may add more from the font
    // name afterwards.
    if ((flags & 0x40) || (angle && std::abs(*angle) > 0.1)) info.italic = true;
    if ((flags & 0x40000) || (weight && *weight >= 600)) info.bold = true;
    // Descriptor heights are in thousandths of the font size: 718 becomes 0.718. A missing or
    // implausibly small ascent becomes 0.9, and a descent that is missing, positive or too close
    // to the baseline becomes -0.25. These values replace those a Type 3 bounding box gave.
    const double ascent = resolved_number(document, descriptor.get("Ascent")).value_or(0) / 1000;
    const double descent = resolved_number(document, descriptor.get("Descent")).value_or(0) / 1000;
    info.ascent = ascent > 0.3 ? std::min(ascent, 1.5) : 0.9;
    info.descent = descent < -0.05 ? std::max(descent, -0.6) : -0.25;
}

// Writes the base table first and then the Differences, which override single codes of it. False
// means the writer reached its limit, and the caller then reads no further map.
bool write_base_encoding(const cos::Document& document, const cos::Dictionary& font,
                         detail::UnicodeMapWriter& writer) {
    const cos::Resolved holder = document.lookup(font.get("Encoding"));
    const cos::Object& encoding = *holder;
    BaseEncoding base = BaseEncoding::Standard;
    const cos::Dictionary* dict = encoding.as_dictionary();
    if (dict) {
        if (const cos::Object* named = dict->get("BaseEncoding")) base = encoding_named(*named).value_or(base);
    } else {
        // Any other name, or no Encoding at all, leaves the Standard table in force.
        base = encoding_named(encoding).value_or(base);
    }
    for (unsigned code = 0; code < 256; ++code) {
        const char32_t c = base_encoding_char(base, static_cast<std::uint8_t>(code));
        // A zero character marks a code the table leaves undefined; it gets no entry.
        if (!c) continue;
        std::string text;
        cos::append_utf8(text, c);
        if (!writer.set(code, std::move(text))) return false;
    }
    if (!dict) return true;
    const cos::Resolved differences_holder = document.lookup(dict->get("Differences"));
    const cos::Array* differences = differences_holder->as_array();
    if (!differences) return true;
    // A number sets the current code; each name takes that code and moves it on by one. [65 /A /B
    // 97 /a] assigns 65, 66 and 97. The counter has 64 bits, so names counted past UINT32_MAX are
    // skipped below and do not wrap to code 0.
    std::uint64_t code = 0;
    for (const cos::Object& element : *differences) {
        if (const std::int64_t* n = element.as_integer()) {
            code = *n < 1 ? 0 : static_cast<std::uint64_t>(*n);
        } else if (const cos::Name* name = element.as_name()) {
            if (code <= UINT32_MAX) {
                const auto c = glyph_to_unicode(name->bytes);
                std::string text;
                if (c) cos::append_utf8(text, *c);
                // A glyph name without a known character removes the code's entry, since keeping
                // the base table's character would report text the font does not show there.
                const bool written = c ? writer.set(static_cast<std::uint32_t>(code), std::move(text))
                                       : writer.remove(static_cast<std::uint32_t>(code));
                if (!written) return false;
            }
            ++code;
        }
    }
    return true;
}

// Big-endian bytes of `code` in `length` bytes.
std::string code_bytes(std::uint32_t code, std::size_t length) {
    std::string out(length, '\0');
    // The shift must stay below 32, which holds because written_length() gives at most four bytes.
    for (std::size_t i = 0; i < length; ++i) out[length - 1 - i] = static_cast<char>((code >> (8 * i)) & 0xFF);
    return out;
}

// The first range.length bytes lie between the range's low and high bytes.
bool range_holds(const CodespaceRange& range, std::string_view bytes) {
    if (range.length > bytes.size()) return false;
    // Each byte is compared in its own position, not the code as one number. A range from 8140 to
    // 9FFC does not hold 9030: the number lies between them, but 30 is below 40. The casts matter
    // where char is signed.
    for (std::size_t i = 0; i < range.length; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < static_cast<std::uint8_t>(range.low[i]) || b > static_cast<std::uint8_t>(range.high[i])) return false;
    }
    return true;
}

// Length of the code that `bytes` starts with, as split_codes() finds it with codespace ranges.
std::size_t range_split_length(const CodeSpace& space, std::string_view bytes) {
    // The first match wins, and from_dict() puts the shortest ranges first. With ranges 00 to 80
    // and 8140 to 9FFC, 41 gives 1, 81 50 gives 2, and FF matches neither and takes the shortest
    // length, 1.
    for (const CodespaceRange& range : space.ranges)
        if (range_holds(range, bytes)) return range.length;
    return space.ranges.empty() ? 1 : space.ranges.front().length;
}

// How many bytes a code is written in: it must fit, and with codespace ranges the bytes must fall
// in a range of that length and split back into this one code.
std::optional<std::size_t> written_length(const FontInfo& font, std::uint32_t code) {
    switch (font.code_space.kind) {
        case CodeSpace::Kind::SingleByte:
        case CodeSpace::Kind::TwoByte: {
            const std::size_t length = std::clamp<std::size_t>(font.code_length, 1, 4);
            // Code 300 does not fit in one byte, as 300 is not below 256. Four bytes hold every
            // code, and testing them would need an undefined shift by 32.
            if (length < 4 && code >= (1u << (8 * length))) return std::nullopt;
            return length;
        }
        case CodeSpace::Kind::Ranges: break;
    }
    for (const CodespaceRange& range : font.code_space.ranges) {
        if (range.length > 4 || (range.length < 4 && code >= (1u << (8 * range.length)))) continue;
        const std::string bytes = code_bytes(code, range.length);
        // The second test rejects a code whose first byte a shorter range would claim. With ranges
        // 00 to FF and 8140 to 9FFC, 8150 lies in the second, but splitting would stop after 81.
        if (range_holds(range, bytes) && range_split_length(font.code_space, bytes) == range.length)
            return range.length;
    }
    return std::nullopt;
}

// Guesses from the declared widths whether the font has a glyph for the code. A subset font holds
// only some glyphs, so there a code without a declared width is refused.
bool usable_code(const FontInfo& font, std::uint32_t code) {
    if (font.composite) {
        const std::uint32_t cid = font.cid_of(code);
        if (font.cid_widths.contains(cid)) return true;
        for (const CidWidthRange& r : font.cid_width_ranges)
            if (r.first <= cid && cid <= r.last) return true;
        return !font.subset;
    }
    // The first comparison keeps the unsigned subtraction from wrapping. Zero width counts as no
    // glyph, except for code 32, the space.
    if (code >= font.first_char && code - font.first_char < font.widths.size())
        return font.widths[code - font.first_char] > 0 || code == 32;
    return font.widths.empty() && !font.subset;
}

}  // namespace

// "<0041>" gives the two bytes 00 41. Empty input, an odd number of digits or any other character,
// white space included, gives nullopt, never a partial result.
std::optional<std::string> parse_hex_token(std::string_view token) {
    while (token.starts_with('<')) token.remove_prefix(1);
    while (token.ends_with('>')) token.remove_suffix(1);
    if (token.empty() || token.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(token.size() / 2);
    for (std::size_t i = 0; i < token.size(); i += 2) {
        const int hi = digit(token[i]), lo = digit(token[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

std::uint32_t code_value(std::string_view bytes) {
    // Only the last four bytes count: 01 02 03 04 05 gives 0x02030405. Empty input gives 0.
    if (bytes.size() > 4) bytes.remove_prefix(bytes.size() - 4);
    std::uint32_t value = 0;
    for (char c : bytes) value = (value << 8) | static_cast<std::uint8_t>(c);
    return value;
}

FontInfo FontInfo::default_font() {
    FontInfo info;
    info.base_font = "Helvetica";
    info.family = StandardFamily::Helvetica;
    return info;
}

FontInfo FontInfo::from_dict(const cos::Document& document, const cos::Dictionary& font) {
    FontInfo info = default_font();
    // A null family tells width() to fall back on default_width; it is set again below only where
    // standard metrics are to stand in.
    info.family.reset();

    std::string subtype = "Type1";
    if (const cos::Object* s = font.get("Subtype"); s && s->as_name()) subtype = s->as_name()->bytes;

    // Declared out here because `descriptor` points into what it holds and is used until the
    // descriptor has been read.
    cos::Resolved descriptor_holder;
    const cos::Dictionary* descriptor = nullptr;
    // `container` keeps the owner alive when the descriptor lies directly inside it.
    auto find_descriptor = [&](const cos::Dictionary& owner, const cos::Resolved& container) {
        if (const cos::Object* value = owner.get("FontDescriptor"))
            descriptor_holder = document.lookup(*value, container);
        else
            descriptor_holder = {};
        descriptor = descriptor_holder->dict();
    };

    // The page interpreter cannot load a Type 0 font without a descendant font dictionary and shows
    // its text in a fallback simple font of Times metrics, one byte a code.
    cos::Resolved descendant_holder;
    if (subtype == "Type0") {
        const cos::Resolved descendants_holder = document.lookup(font.get("DescendantFonts"));
        const cos::Array* descendants = descendants_holder->as_array();
        if (descendants && !descendants->empty()) descendant_holder = document.lookup(descendants->front());
    }
    if (subtype == "Type0" && !descendant_holder->dict()) {
        info.family = StandardFamily::Times;
    } else if (subtype == "Type0") {
        info.composite = true;
        // The default width of the PDF format, in thousandths, used when the descendant has no DW.
        info.default_width = 1000;
        info.code_space.kind = CodeSpace::Kind::TwoByte;
        if (auto text = decoded_text(*document.lookup(font.get("Encoding")))) {
            detail::EncodingCMap cmap = detail::read_encoding_cmap(*text);
            info.cid_ranges = std::move(cmap.cid_ranges);
            if (!cmap.codespace.empty()) {
                // Shortest first, file order among equal lengths.
                std::vector<std::pair<std::size_t, std::size_t>> order;
                for (std::size_t i = 0; i < cmap.codespace.size(); ++i) order.emplace_back(cmap.codespace[i].length, i);
                std::ranges::sort(order);
                // Set only when there is at least one range, which the back() call on the ranges
                // further down relies on.
                info.code_space.kind = CodeSpace::Kind::Ranges;
                for (const auto& [length, i] : order) info.code_space.ranges.push_back(std::move(cmap.codespace[i]));
            }
        }
        const cos::Dictionary& d = *descendant_holder->dict();
        if (auto dw = resolved_number(document, d.get("DW"))) info.default_width = *dw;
        const cos::Resolved w_holder = document.lookup(d.get("W"));
        if (const cos::Array* w = w_holder->as_array()) read_widths_array(document, *w, info);
        find_descriptor(d, descendant_holder);
    } else {
        info.first_char = clamp_u32(resolved_number(document, font.get("FirstChar")).value_or(0));
        info.widths = number_list(document, font.get("Widths"));
        // Must come before the next step, which takes MissingWidth from the descriptor found here.
        find_descriptor(font, {});
        info.default_width = descriptor ? resolved_number(document, descriptor->get("MissingWidth")).value_or(0) : 0;
        if (subtype == "Type3") {
            const std::vector<double> matrix = number_list(document, font.get("FontMatrix"));
            if (matrix.size() == 6) {
                // Type 3 widths are in the font's own glyph space: with a matrix starting at
                // 0.001, a width of 500 measures 0.5.
                info.scale = matrix[0];
                const std::vector<double> bbox = number_list(document, font.get("FontBBox"));
                const double d = matrix[3];
                if (bbox.size() == 4 && d != 0) {
                    // The box's top and bottom edges are scaled by the matrix, then held to at
                    // least 0.5 above and 0.1 below the baseline, so a flat or empty box still
                    // gives a usable height.
                    info.ascent = std::max(d * bbox[3], 0.5);
                    info.descent = std::min(d * bbox[1], -0.1);
                }
            }
        } else if (info.widths.empty()) {
            // Without Widths the metrics come from a standard font chosen by a part of the name,
            // whatever its case: "CourierNew" picks Courier. Unknown names get Helvetica.
            std::string name;
            if (const cos::Object* b = font.get("BaseFont"); b && b->as_name()) name = ascii_lower(b->as_name()->bytes);
            if (name.find("courier") != std::string::npos)
                info.family = StandardFamily::Courier;
            else if (name.find("times") != std::string::npos)
                info.family = StandardFamily::Times;
            else if (name.find("dingbats") != std::string::npos)
                info.family = StandardFamily::Dingbats;
            else if (name.find("symbol") != std::string::npos)
                info.family = StandardFamily::Symbol;
            else
                info.family = StandardFamily::Helvetica;
        }
    }

    if (descriptor) read_descriptor(document, *descriptor, info);

    std::string raw_name;
    if (const cos::Object* b = font.get("BaseFont"); b && b->as_name()) raw_name = b->as_name()->bytes;
    info.base_font = cos::utf8_lossy(raw_name);
    info.subset = has_subset_prefix(raw_name);
    std::string words = ascii_lower(raw_name);
    // Drops the subset tag so that its letters are not taken for a style: "ABBOLD+Arial" would
    // otherwise count as bold.
    if (auto plus = words.find('+'); plus != std::string::npos) words.erase(0, plus + 1);
    auto contains = [&](std::string_view w) { return words.find(w) != std::string::npos; };
    if (contains("bold") || contains("black") || contains("heavy") || contains("semibold") || contains("demi"))
        info.bold = true;
    if (contains("italic") || contains("oblique") || contains("slanted")) info.italic = true;

    switch (info.code_space.kind) {
        case CodeSpace::Kind::SingleByte: info.code_length = 1; break;
        case CodeSpace::Kind::TwoByte: info.code_length = 2; break;
        case CodeSpace::Kind::Ranges:
            // The ranges are sorted by length, so the last one gives the longest code.
            info.code_length = static_cast<unsigned>(std::min<std::size_t>(info.code_space.ranges.back().length, UINT_MAX));
            break;
    }

    // One writer serves both sources, so its limits cover the encoding and the ToUnicode map
    // together. Composite fonts skip the base encoding and take their text from ToUnicode alone.
    detail::UnicodeMapWriter writer(info.to_unicode);
    if (!info.composite && !write_base_encoding(document, font, writer)) return info;
    if (auto text = decoded_text(*document.lookup(font.get("ToUnicode"))))
        detail::read_to_unicode(*text, writer);
    return info;
}

std::vector<Code> FontInfo::split_codes(std::string_view bytes) const {
    std::vector<Code> out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t remaining = bytes.size() - pos;
        std::size_t length = 1;
        switch (code_space.kind) {
            case CodeSpace::Kind::SingleByte: length = 1; break;
            case CodeSpace::Kind::TwoByte: length = 2; break;
            case CodeSpace::Kind::Ranges: length = range_split_length(code_space, bytes.substr(pos)); break;
        }
        // At least one byte is taken, so the loop always advances, and never more than are left.
        // In a two-byte font 00 41 42 gives code 0x0041 of length 2 and code 0x42 of length 1.
        length = std::clamp<std::size_t>(length, 1, remaining);
        out.push_back({code_value(bytes.substr(pos, length)), length});
        pos += length;
    }
    return out;
}

std::uint32_t FontInfo::cid_of(std::uint32_t code) const {
    // Without ranges the code is its own CID. With them the first match counts, and a code outside
    // them all gets CID 0. A range 0x20 to 0x7E starting at CID 1 takes 0x41 to 1 + 33 = 34.
    if (cid_ranges.empty()) return code;
    for (const CidRange& r : cid_ranges)
        if (r.low <= code && code <= r.high) return r.first_cid + (code - r.low);
    return 0;
}

// The result is a fraction of the font size. For composite fonts a CID's own width beats the
// ranges, among ranges the first match wins, and the default comes last.
double FontInfo::width(std::uint32_t code) const {
    if (composite) {
        const std::uint32_t cid = cid_of(code);
        if (!cid_widths.empty())
            if (auto it = cid_widths.find(cid); it != cid_widths.end()) return it->second * scale;
        for (const CidWidthRange& r : cid_width_ranges)
            if (r.first <= cid && cid <= r.last) return r.width * scale;
        return default_width * scale;
    }
    if (code >= first_char && code - first_char < widths.size()) return widths[code - first_char] * scale;
    if (!family) return default_width * scale;
    switch (*family) {
        case StandardFamily::Symbol:
        case StandardFamily::Dingbats:
            // These two look the code up directly, not through to_unicode, and count 750
            // thousandths for a code without a metric.
            return detail::standard_width(*family, false, false, code).value_or(750) / 1000;
        case StandardFamily::Courier: return 0.6;
        case StandardFamily::Helvetica:
        case StandardFamily::Times: break;
    }
    // The character the font's encoding gives the code, measured in the standard font's metrics.
    if (auto it = to_unicode.find(code); it != to_unicode.end()) {
        const auto chars = cos::utf8_codepoints(it->second);
        // Text of several characters, such as a ligature spelled out, has no single metric and
        // goes on to the estimate below.
        if (chars.size() == 1)
            if (auto w = detail::standard_width(*family, bold, italic, chars.front())) return *w / 1000;
    }
    // Control codes, surrogates and values beyond Unicode cannot be measured as characters, so the
    // letter n stands in for them.
    const bool shown = (code >= 32 && code < 127) || (code >= 160 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF));
    std::string text;
    cos::append_utf8(text, shown ? static_cast<char32_t>(code) : U'n');
    const double estimate = helvetica_width(text, 1);
    // The estimate uses Helvetica metrics; the factor narrows it for Times.
    return *family == StandardFamily::Times ? estimate * 0.92 : estimate;
}

// All or nothing: one character without a code makes the whole result nullopt, so callers never
// get text with gaps. Empty text gives an empty string.
std::optional<std::string> FontInfo::encode(std::string_view text) const {
    // The reverse map rests on to_unicode, the widths, the subset flag and the code space as they
    // stand when it is built.
    auto reverse = encode_cache_.get([this] {
        std::unordered_map<char32_t, std::pair<std::uint32_t, std::size_t>> chosen;  // code and its length
        for (const auto& [code, mapped] : to_unicode) {
            const std::vector<char32_t> chars = cos::utf8_codepoints(mapped);
            // Codes that map to several characters are left out, as the lookup below goes one
            // character at a time.
            if (chars.size() != 1 || !usable_code(*this, code)) continue;
            const auto length = written_length(*this, code);
            if (!length) continue;
            auto [it, added] = chosen.try_emplace(chars.front(), code, *length);
            // The lowest code wins, which makes the choice independent of the hash map's order: if
            // 65 and 200 both map to A, A is written as 65.
            if (!added && code < it->second.first) it->second = {code, *length};
        }
        detail::EncodeCache::Map map;
        map.reserve(chosen.size());
        // The length is kept with each code because leading zero bytes count: 0x41 in a two-byte
        // font must be written 00 41.
        for (const auto& [c, code] : chosen) map.emplace(c, code_bytes(code.first, code.second));
        return map;
    });
    std::string out;
    for (char32_t c : cos::utf8_codepoints(text)) {
        auto it = reverse->find(c);
        if (it == reverse->end()) return std::nullopt;
        out += it->second;
    }
    return out;
}

}  // namespace qw::fonts
