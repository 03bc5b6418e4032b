/*
 * Reads the literal arguments of a script call by recursive descent, without evaluating anything.
 * parse_arguments loops over values, read_value picks the form by the first characters, and
 * read_array calls parse_arguments again for nested lists. All of them advance one shared Cursor,
 * which also carries the nesting depth. A variable, an expression or an unclosed list makes the
 * whole parse give none, so callers never see a partial list. Argument::as_number and as_text then
 * convert the values read.
 */
#include "quirewell/cos/unicode.hpp"
#include "quirewell/forms/af.hpp"

namespace qw::forms::af {

namespace {

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

void skip_space(Cursor& c) {
    while (c.pos < c.text.size() && is_space(c.text[c.pos])) ++c.pos;
}

// Reads exactly four hex digits at a position and leaves the cursor to the caller. Fewer than four
// characters or a non-digit gives none; "00e9" gives 0xE9.
std::optional<std::uint32_t> hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char ch = text[i];
        v <<= 4;
        if (ch >= '0' && ch <= '9') v |= static_cast<std::uint32_t>(ch - '0');
        else if (ch >= 'a' && ch <= 'f') v |= static_cast<std::uint32_t>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F') v |= static_cast<std::uint32_t>(ch - 'A' + 10);
        else return std::nullopt;
    }
    return v;
}

// A quoted text; the cursor stands on the opening quote.
std::optional<std::string> read_quoted(Cursor& c) {
    // Only the same kind of quote closes the text, so "it's" in double quotes keeps its
    // apostrophe.
    const char quote = c.text[c.pos++];
    std::string bytes;
    while (c.pos < c.text.size()) {
        const char ch = c.text[c.pos++];
        if (ch == quote) return cos::utf8_lossy(bytes);
        if (ch != '\\') {
            bytes.push_back(ch);
            continue;
        }
        if (c.pos >= c.text.size()) return std::nullopt;
        const char e = c.text[c.pos++];
        switch (e) {
            case 'n': bytes.push_back('\n'); break;
            case 'r': bytes.push_back('\r'); break;
            case 't': bytes.push_back('\t'); break;
            case 'u': {
                auto unit = hex4(c.text, c.pos);
                if (!unit) return std::nullopt;
                c.pos += 4;
                // Characters above U+FFFF are written as two escapes, a high and a low surrogate,
                // which have to be joined into one code point before encoding as UTF-8.
                if (*unit >= 0xD800 && *unit <= 0xDBFF) {
                    if (c.text.size() - c.pos < 6) return std::nullopt;
                    if (c.text[c.pos] == '\\' && c.text[c.pos + 1] == 'u') {
                        auto low = hex4(c.text, c.pos + 2);
                        if (!low) return std::nullopt;
                        if (*low >= 0xDC00 && *low <= 0xDFFF) {
                            // For D83D followed by DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                            // The break below leaves the switch, so no replacement character is
                            // added.
                            cos::append_utf8(bytes, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
                            c.pos += 6;
                            break;
                        }
                    }
                    // A high surrogate without its low partner becomes U+FFFD. The cursor has not
                    // passed what follows, so a following escape is read again in its own right.
                    cos::append_utf8(bytes, U'\uFFFD');
                } else if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
                    cos::append_utf8(bytes, U'\uFFFD');
                } else {
                    cos::append_utf8(bytes, static_cast<char32_t>(*unit));
                }
                break;
            }
            // Escaped quotes and backslashes arrive here and stand for themselves.
            default: bytes.push_back(e);
        }
    }
    return std::nullopt;
}

std::optional<Argument> read_value(Cursor& c);

// The cursor already stands past the opening bracket. The depth limit bounds the mutual recursion
// with parse_arguments, so deeply nested input cannot exhaust the stack, and the count is restored
// before a failure is passed on.
std::optional<Argument> read_array(Cursor& c, char close) {
    if (c.depth >= kMaxArrayDepth) return std::nullopt;
    ++c.depth;
    auto items = parse_arguments(c, close);
    --c.depth;
    if (!items) return std::nullopt;
    return Argument::make_array(std::move(*items));
}

// The cursor must stand on a character, since front() on an empty rest is undefined;
// parse_arguments checks this after skipping white space.
std::optional<Argument> read_value(Cursor& c) {
    const std::string_view rest = c.text.substr(c.pos);
    const char first = rest.front();
    if (first == '"' || first == '\'') {
        auto text = read_quoted(c);
        if (!text) return std::nullopt;
        return Argument::make_text(std::move(*text));
    }
    if (first == '[') {
        ++c.pos;
        return read_array(c, ']');
    }
    if (rest.starts_with("new Array")) {
        // Nine is the length of "new Array"; white space may follow before the parenthesis, and
        // the list then ends at ')' rather than ']'.
        c.pos += 9;
        skip_space(c);
        if (c.pos >= c.text.size() || c.text[c.pos] != '(') return std::nullopt;
        ++c.pos;
        return read_array(c, ')');
    }
    if (rest.starts_with("true")) {
        c.pos += 4;
        return Argument::make_bool(true);
    }
    if (rest.starts_with("false")) {
        c.pos += 5;
        return Argument::make_bool(false);
    }
    // The loop only marks off characters that can occur in a number; read_decimal decides whether
    // the run is one. The cursor moves only after that succeeds.
    std::size_t n = 0;
    while (n < rest.size() && ((rest[n] >= '0' && rest[n] <= '9') || rest[n] == '+' || rest[n] == '-' ||
                               rest[n] == '.' || rest[n] == 'E' || rest[n] == 'e'))
        ++n;
    auto number = read_decimal(rest.substr(0, n));
    if (!number) return std::nullopt;
    c.pos += n;
    return Argument::make_number(*number);
}

}  // namespace

std::optional<std::vector<Argument>> parse_arguments(Cursor& c, char close) {
    std::vector<Argument> out;
    for (;;) {
        skip_space(c);
        if (c.pos >= c.text.size()) return std::nullopt;
        // Testing for the bracket before a value accepts an empty list, and also a trailing comma:
        // "[1,]" gives one item.
        if (c.text[c.pos] == close) {
            ++c.pos;
            return out;
        }
        auto value = read_value(c);
        if (!value) return std::nullopt;
        out.push_back(std::move(*value));
        skip_space(c);
        if (c.pos >= c.text.size()) return std::nullopt;
        const char ch = c.text[c.pos++];
        if (ch == close) return out;
        // After a value only a comma or the closing bracket may follow, so a concatenation such as
        // "a" + b is refused instead of being cut down to its first text.
        if (ch != ',') return std::nullopt;
    }
}

// Booleans count as 1 and 0, and a text is trimmed and read as a decimal; an array has no number.
std::optional<double> Argument::as_number() const {
    switch (kind) {
        case Kind::Number: return number;
        case Kind::Bool: return flag ? 1.0 : 0.0;
        case Kind::Text: return read_decimal(cos::trim_white_space(text));
        case Kind::Array: return std::nullopt;
    }
    return std::nullopt;
}

// Narrower than as_number: only texts and numbers convert, so a boolean or an array gives none.
std::optional<std::string> Argument::as_text() const {
    if (kind == Kind::Text) return text;
    if (kind == Kind::Number) return number_text(number);
    return std::nullopt;
}

}  // namespace qw::forms::af
