/*
 * Turns CMap program text into mapping tables without running it as PostScript. Both readers pull
 * white-space-separated tokens from a TokenCursor, skip whatever lies outside the blocks they
 * know, and rewind by assigning back a saved copy of the cursor. Hex tokens become bytes, then
 * numbers through code_value or UTF-8 through utf16be_to_utf8. Nothing reports an error:
 * unreadable entries are dropped, and a UnicodeMapWriter that has reached its limits ends the
 * ToUnicode reading early.
 */
#include "cmap.hpp"

#include <charconv>

#include "quirewell/cos/unicode.hpp"

namespace qw::fonts::detail {
namespace {

// Length of the white-space character (Unicode White_Space) starting at `pos`, or 0.
std::size_t white_space_at(std::string_view s, std::size_t pos) {
    // Past the end this yields 0, which matches none of the tested bytes, so a multi-byte sequence
    // cut off by the end of the text is not taken for white space.
    const auto byte = [&](std::size_t i) { return pos + i < s.size() ? static_cast<std::uint8_t>(s[pos + i]) : 0; };
    const std::uint8_t b0 = byte(0);
    if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
    if (b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
    if (b0 == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;  // U+1680
    if (b0 == 0xE2 && byte(1) == 0x80) {
        const std::uint8_t b2 = byte(2);
        // U+2000 to U+200A, U+2028, U+2029 and U+202F.
        if ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) return 3;
    }
    if (b0 == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
    if (b0 == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
    return 0;
}

bool is_bracket(char c) { return c == '[' || c == ']'; }

}  // namespace

// Tokens are views into the cursor's text, so that text must outlive them. With split_brackets_,
// "[<0041> <0042>]" gives "[", "<0041>", "<0042>", "]"; without it, the first token is "[<0041>".
std::optional<std::string_view> TokenCursor::next() {
    while (pos_ < text_.size()) {
        std::size_t n = white_space_at(text_, pos_);
        if (n == 0) break;
        pos_ += n;
    }
    if (pos_ >= text_.size()) return std::nullopt;
    const std::size_t start = pos_;
    if (split_brackets_ && is_bracket(text_[pos_])) return text_.substr(pos_++, 1);
    // The character at start is neither white space nor a split bracket, so the token has at least
    // one byte and the callers' loops always advance.
    while (pos_ < text_.size() && white_space_at(text_, pos_) == 0 && !(split_brackets_ && is_bracket(text_[pos_])))
        ++pos_;
    return text_.substr(start, pos_ - start);
}

// Decimal only, with one optional leading plus. A minus sign, trailing characters as in "12x", or
// a value above 4294967295 gives none.
std::optional<std::uint32_t> parse_cid(std::string_view token) {
    if (token.starts_with('+')) token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value, 10);
    if (ec != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

std::string utf16be_to_utf8(std::string_view bytes) {
    // Rounds up, so a lone last byte counts as a unit with low half 0: the single byte 41 reads as
    // U+4100.
    const std::size_t count = (bytes.size() + 1) / 2;
    auto unit = [&](std::size_t i) -> char32_t {
        const auto hi = static_cast<std::uint8_t>(bytes[2 * i]);
        const auto lo = 2 * i + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[2 * i + 1]) : 0;
        return (char32_t{hi} << 8) | lo;
    };
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra increment then
            // skips the low surrogate just used.
            cos::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // An unpaired surrogate has no valid UTF-8 form, so the replacement character stands
            // in for it.
            cos::append_utf8(out, 0xFFFD);
        } else {
            cos::append_utf8(out, u);
        }
    }
    return out;
}

EncodingCMap read_encoding_cmap(std::string_view text) {
    EncodingCMap cmap;
    TokenCursor cursor(text, false);
    // Reads entries of `arity` tokens until `end`; stops early when too few tokens remain.
    auto read_block = [&](std::string_view end, int arity, auto&& entry) {
        for (;;) {
            TokenCursor at_entry = cursor;
            auto first = cursor.next();
            // The end keyword counts only where an entry would start; inside an entry it is taken
            // as an operand.
            if (!first || *first == end) return;
            std::string_view tokens[3] = {*first};
            for (int i = 1; i < arity; ++i) {
                auto t = cursor.next();
                if (!t) {
                    // Hands the tokens of the incomplete entry back to the outer loop, which looks
                    // at them again for block keywords.
                    cursor = at_entry;
                    return;
                }
                tokens[i] = *t;
            }
            entry(tokens);
        }
    };
    while (auto token = cursor.next()) {
        if (*token == "begincidchar") {
            read_block("endcidchar", 2, [&](const std::string_view* t) {
                auto code = parse_hex_token(t[0]);
                auto cid = parse_cid(t[1]);
                // A single code is stored as a range with low equal to high. An unreadable entry
                // is skipped and the block goes on.
                if (code && cid) cmap.cid_ranges.push_back({code_value(*code), code_value(*code), *cid});
            });
        } else if (*token == "begincidrange") {
            read_block("endcidrange", 3, [&](const std::string_view* t) {
                auto low = parse_hex_token(t[0]);
                auto high = parse_hex_token(t[1]);
                auto cid = parse_cid(t[2]);
                if (low && high && cid) cmap.cid_ranges.push_back({code_value(*low), code_value(*high), *cid});
            });
        } else if (*token == "begincodespacerange") {
            read_block("endcodespacerange", 2, [&](const std::string_view* t) {
                auto low = parse_hex_token(t[0]);
                auto high = parse_hex_token(t[1]);
                // Both ends must have the same byte length because a range stores just one. Ranges
                // stay in file order here, not sorted by length as CodeSpace::ranges requires.
                if (low && high && low->size() == high->size() && cmap.codespace.size() < kMaxCodespaceRanges)
                    cmap.codespace.push_back({*low, *high, low->size()});
            });
        }
    }
    return cmap;
}

bool UnicodeMapWriter::set(std::uint32_t code, std::string text) {
    if (full_) return false;
    // The limits count accepted calls, not distinct codes: overwriting or removing a code gives
    // nothing back. Once full, the writer stays full, even for a shorter text.
    if (codes_ >= kMaxMappedCodes || text_bytes_ + text.size() > kMaxMappedTextBytes) {
        full_ = true;
        return false;
    }
    ++codes_;
    text_bytes_ += text.size();
    map_.insert_or_assign(code, std::move(text));
    return true;
}

bool UnicodeMapWriter::remove(std::uint32_t code) {
    if (full_) return false;
    map_.erase(code);
    return true;
}

void read_to_unicode(std::string_view text, UnicodeMapWriter& writer) {
    TokenCursor cursor(text, true);
    while (auto token = cursor.next()) {
        if (writer.full()) return;
        if (*token == "beginbfchar") {
            for (;;) {
                TokenCursor at_entry = cursor;
                auto code = cursor.next();
                if (!code || *code == "endbfchar") break;
                auto dest = cursor.next();
                if (!dest) {
                    cursor = at_entry;
                    break;
                }
                auto code_bytes = parse_hex_token(*code);
                auto dest_bytes = parse_hex_token(*dest);
                // Only a refusal by the writer ends the reading; an entry with unreadable hex is
                // passed over.
                if (code_bytes && dest_bytes && !writer.set(code_value(*code_bytes), utf16be_to_utf8(*dest_bytes)))
                    return;
            }
        } else if (*token == "beginbfrange") {
            for (;;) {
                TokenCursor at_entry = cursor;
                auto low_token = cursor.next();
                if (!low_token || *low_token == "endbfrange") break;
                auto high_token = cursor.next();
                auto dest = cursor.next();
                if (!high_token || !dest) {
                    cursor = at_entry;
                    break;
                }
                auto low_bytes = parse_hex_token(*low_token);
                auto high_bytes = parse_hex_token(*high_token);
                if (!low_bytes || !high_bytes) {
                    // The rest of the block is given up.
                    cursor = at_entry;
                    // Rewinding matters because the end keyword may be among the tokens already
                    // read, as in "<00> endbfrange". Stepping over the first token, known not to
                    // be that keyword, lets the loop find it.
                    cursor.next();
                    while (auto t = cursor.next())
                        if (*t == "endbfrange") break;
                    break;
                }
                // 64 bits keep low + k from wrapping, so a range that ends at FFFFFFFF still
                // terminates.
                const std::uint64_t low = code_value(*low_bytes);
                const std::uint64_t high = code_value(*high_bytes);
                if (*dest == "[") {
                    std::uint64_t code = low;
                    while (auto t = cursor.next()) {
                        if (*t == "]") break;
                        auto bytes = parse_hex_token(*t);
                        if (bytes && code <= UINT32_MAX &&
                            !writer.set(static_cast<std::uint32_t>(code), utf16be_to_utf8(*bytes)))
                            return;
                        // An unreadable element still uses up its code: from low 5, "[<0041> x
                        // <0043>]" maps 5 and 7.
                        ++code;
                    }
                    continue;
                }
                auto dest_bytes = parse_hex_token(*dest);
                // A full two-byte range, 0000 to FFFF, differs by 65535 and passes; wider or
                // reversed ranges are skipped.
                if (high < low || high - low >= 65536 || !dest_bytes) continue;
                std::string units = *dest_bytes;
                if (units.size() % 2 == 1) units.push_back('\0');  // a lone last byte is a unit's high half
                // parse_hex_token never returns empty bytes, so after padding there are at least
                // two and this cannot underflow.
                const std::size_t last = units.size() - 2;
                const unsigned first_unit =
                    (static_cast<std::uint8_t>(units[last]) << 8) | static_cast<std::uint8_t>(units[last + 1]);
                for (std::uint64_t k = 0; low + k <= high; ++k) {
                    // Only the last UTF-16 unit counts up, wrapping at 16 bits without a carry
                    // into earlier ones: <10> <12> <00660041> maps 16, 17 and 18 to "fA", "fB" and
                    // "fC".
                    const unsigned unit = (first_unit + k) & 0xFFFF;
                    units[last] = static_cast<char>(unit >> 8);
                    units[last + 1] = static_cast<char>(unit & 0xFF);
                    if (!writer.set(static_cast<std::uint32_t>(low + k), utf16be_to_utf8(units))) return;
                }
            }
        }
    }
}

}  // namespace qw::fonts::detail
