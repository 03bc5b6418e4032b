/*
 * Connects the engine's native functions to the state of one run and converts values between
 * script and host. A native finds its run through the heap's user data, and reaches the host state
 * through scoped read or write access; overlapping access that involves a writer ends in a fault.
 * Script arguments are to be converted first, kept bytes charged next and write access taken last,
 * because a conversion may run script code that comes back to the same state. Text passes through
 * to_engine on the way in and from_engine on the way out, as the engine stores characters above
 * U+FFFF as surrogate pairs.
 */
#include "host.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace qw::js {

// The binary search keeps the list ascending and free of repeats. With {1, 4}, marking 3 inserts
// it before the 4, and marking 4 changes nothing.
void HostState::mark_changed(std::size_t index) {
    auto at = std::lower_bound(changed.begin(), changed.end(), index);
    if (at == changed.end() || *at != index) changed.insert(at, index);
}

// Works from any context of the heap, since they share its user data. The heap must have been
// created with a RunContext as that pointer; the cast cannot check it.
RunContext& run_context(duk_context* ctx) {
    duk_memory_functions funcs;
    duk_get_memory_functions(ctx, &funcs);
    return *static_cast<RunContext*>(funcs.udata);
}

HostState* host_state(duk_context* ctx) {
    HostState* state = run_context(ctx).state;
    if (state == nullptr) throw_type_error(ctx, "the script host is not set up");
    return state;
}

namespace {

[[noreturn]] void host_fault(duk_context* ctx) {
    // Set before the throw so the fault stays on record in the run even if the engine turns the
    // C++ exception into a script error that a script can catch.
    run_context(ctx).fault = true;
    throw HostFault{};
}

}  // namespace

// Readers may nest. The check comes before the increment because a constructor that throws gets no
// destructor call, and the count would otherwise stay one too high.
ReadAccess::ReadAccess(duk_context* ctx) : state_(host_state(ctx)) {
    if (state_->writer) host_fault(ctx);
    ++state_->readers;
}
ReadAccess::~ReadAccess() { --state_->readers; }

WriteAccess::WriteAccess(duk_context* ctx) : state_(host_state(ctx)) {
    // One live reader is enough to refuse, even one held by the same native. Any ReadAccess has to
    // go out of scope before writing starts.
    if (state_->writer || state_->readers > 0) host_fault(ctx);
    state_->writer = true;
}
// The engine is configured to raise errors as C++ exceptions, so this also runs when a script
// error leaves the native, and the next access is not blocked.
WriteAccess::~WriteAccess() { state_->writer = false; }

void throw_type_error(duk_context* ctx, std::string_view message) {
    std::string text = to_engine(message);
    // The message goes in as an argument to "%s" because it may hold a field name, and a percent
    // sign there must not be read as a format.
    duk_push_error_object(ctx, DUK_ERR_TYPE_ERROR, "%s", text.c_str());
    duk_throw(ctx);
    throw HostFault{};  // not reached: the engine unwinds
}

void throw_out_of_memory(duk_context* ctx) {
    duk_push_error_object(ctx, DUK_ERR_ERROR, "alloc failed");  // as the engine says it
    duk_throw(ctx);
    throw HostFault{};
}

// The check throws before anything is added, so a refused charge leaves host_used unchanged and
// the total within the limit.
void charge(duk_context* ctx, std::size_t bytes) {
    ensure_room(ctx, bytes);
    run_context(ctx).host_used += bytes;
}

void ensure_room(duk_context* ctx, std::size_t bytes) {
    RunContext& run = run_context(ctx);
    // Comparing with the remaining room avoids a sum that could wrap for a huge request. It
    // depends on host_used not exceeding host_limit. With 60 of 64 MiB used, a request for 5 MiB
    // fails because only 4 remain.
    if (bytes > run.host_limit - run.host_used) throw_out_of_memory(ctx);
}

std::size_t list_bytes(const std::vector<std::string>& list) {
    std::size_t total = 0;
    // Counting the string object too gives empty strings a cost, so a long list of them still
    // reaches the cap.
    for (const std::string& s : list) total += s.size() + sizeof(std::string);
    return total;
}

// --- UTF-8 and CESU-8 ---

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A UTF-16 surrogate in the three-byte form the engine stores.
void append_surrogate(std::string& out, char32_t unit) {
    // For example, the unit D83D becomes the bytes ED A0 BD.
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
}

}  // namespace

// Length of the run of ASCII bytes starting at i.
std::size_t ascii_run(std::string_view s, std::size_t i) {
    std::size_t j = i;
    while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80) ++j;
    return j - i;
}

std::string to_engine(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        if (std::size_t n = ascii_run(utf8, i)) {
            out.append(utf8, i, n);
            i += n;
            continue;
        }
        const cos::Utf8Step d = cos::utf8_step(utf8, i);
        i += d.length;
        // Characters past U+FFFF are split into two units of three bytes each. U+1F600 leaves v =
        // F600, giving D83D and DE00, so four bytes grow to six.
        if (d.value >= 0x10000) {
            char32_t v = d.value - 0x10000;
            append_surrogate(out, 0xD800 + (v >> 10));
            append_surrogate(out, 0xDC00 + (v & 0x3FF));
        } else {
            append_utf8(out, d.value);
        }
    }
    return out;
}

std::string from_engine(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (std::size_t n = ascii_run(bytes, i)) {
            out.append(bytes, i, n);
            i += n;
            continue;
        }
        const cos::Utf8Step d = cos::utf8_step(bytes, i, true);
        i += d.length;
        // A high surrogate is joined only with a low one right after it: D83D and DE00 give 1F600
        // again. If something else follows, i is not moved past it, so the next round decodes it
        // on its own.
        if (is_high_surrogate(d.value) && i < bytes.size()) {
            const cos::Utf8Step next = cos::utf8_step(bytes, i, true);
            if (is_low_surrogate(next.value)) {
                i += next.length;
                append_utf8(out, 0x10000 + ((d.value - 0xD800) << 10) + (next.value - 0xDC00));
                continue;
            }
        }
        // A surrogate without its partner has no valid UTF-8 form, so it is replaced by U+FFFD.
        append_utf8(out, is_high_surrogate(d.value) || is_low_surrogate(d.value) ? kReplacement : d.value);
    }
    return out;
}

std::vector<char32_t> code_points(std::string_view utf8) { return cos::utf8_codepoints(utf8); }

std::string utf8_of(const std::vector<char32_t>& cps) {
    std::string out;
    out.reserve(cps.size());
    for (char32_t c : cps) append_utf8(out, c);
    return out;
}

// --- Case mapping ---

namespace {

// Returns a string because one character can map to several: upper-casing ß gives SS. The empty
// locale selects ICU's root rules, so the result does not vary with the user's language. Each
// character is mapped without its neighbours, so Σ lowers to σ even at the end of a word.
std::u32string map_case(char32_t c, bool upper) {
    UChar src[2];
    int32_t src_len = 0;
    UBool error = false;
    U16_APPEND(src, src_len, 2, static_cast<UChar32>(c), error);
    // Values above U+10FFFF cannot be written as UTF-16 and are returned unchanged.
    if (error) return std::u32string(1, c);
    UChar dest[16];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = upper ? u_strToUpper(dest, 16, src, src_len, "", &status)
                      : u_strToLower(dest, 16, src, src_len, "", &status);
    if (U_FAILURE(status) || n > 16) return std::u32string(1, c);
    std::u32string out;
    for (int32_t i = 0; i < n;) {
        UChar32 cp;
        U16_NEXT(dest, i, n, cp);
        out += static_cast<char32_t>(cp);
    }
    return out;
}

// Only s is folded, and only for ASCII letters, so word has to be given in lower case.
bool equals_word(std::string_view s, std::string_view word) {
    if (s.size() != word.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::u32string to_upper_full(char32_t c) { return map_case(c, true); }
std::u32string to_lower_full(char32_t c) { return map_case(c, false); }

std::optional<double> parse_decimal(std::string_view text) {
    bool negative = false;
    std::string_view body = text;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        // The sign is taken off here because std::from_chars rejects a leading plus. It is put
        // back at the end, so "-0" yields negative zero.
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (equals_word(body, "inf") || equals_word(body, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (equals_word(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

    // Grammar: digits [. digits*] | . digits, then [eE [sign] digits].
    std::size_t i = 0, int_digits = 0, frac_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++int_digits;
    std::size_t mantissa_end = i;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_digit(body[i])) ++i, ++frac_digits;
        mantissa_end = i;
    }
    // Either side of the point may be empty, as in "5." or ".5", but not both.
    if (int_digits == 0 && frac_digits == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) exp_negative = body[i++] == '-';
        std::size_t start = i;
        while (i < body.size() && is_digit(body[i])) {
            // The exponent stops growing once it reaches a thousand million, which keeps it from
            // overflowing. The remaining digits are still consumed so that the text counts as well
            // formed.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[i] - '0');
            ++i;
        }
        if (i == start) return std::nullopt;
        if (exp_negative) exponent = -exponent;
    }
    if (i != body.size()) return std::nullopt;

    double value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // from_chars reports overflow and underflow with the same code and leaves value alone, so the
    // direction is worked out from the digits.
    if (ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow from the position of the first significant digit.
        std::int64_t position = 0;
        bool found = false;
        std::size_t digits_seen = 0;
        for (std::size_t k = 0; k < mantissa_end && !found; ++k) {
            if (body[k] == '.') continue;
            ++digits_seen;
            if (body[k] != '0') {
                found = true;
                // This is the power of ten of the first nonzero digit. "1e400" gives 0, and 0 +
                // 400 is positive, so the result is infinity; "0.001e-400" gives -3, and -403
                // means 0.
                position = static_cast<std::int64_t>(int_digits) - static_cast<std::int64_t>(digits_seen);
            }
        }
        value = found && position + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc{} || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// --- Script values ---

void push_text(duk_context* ctx, std::string_view utf8) {
    std::string bytes = to_engine(utf8);
    duk_push_lstring(ctx, bytes.data(), bytes.size());
}

// The conversion replaces the stack slot it works on, so it is done on a duplicate and the
// caller's argument keeps its type. It may run a script's toString, so no access to the host state
// may be held. Null and undefined give an empty text.
std::string value_text(duk_context* ctx, duk_idx_t index) {
    // A negative index would point elsewhere after the push below, so it is made absolute first.
    index = duk_normalize_index(ctx, index);
    if (duk_is_null_or_undefined(ctx, index)) return {};
    duk_dup(ctx, index);
    duk_size_t length = 0;
    const char* bytes = duk_to_lstring(ctx, -1, &length);
    std::string text = from_engine({bytes, length});
    duk_pop(ctx);
    return text;
}

// Supports both calling styles: with name "a", the argument {a: "hi"} and the plain argument "hi"
// both give "hi". Arrays and functions are converted as plain values, and a missing property gives
// an empty text.
std::string named_arg_text(duk_context* ctx, duk_idx_t index, const char* name) {
    index = duk_normalize_index(ctx, index);
    if (duk_is_object(ctx, index) && !duk_is_array(ctx, index) && !duk_is_callable(ctx, index)) {
        duk_get_prop_string(ctx, index, name);
        std::string text = value_text(ctx, -1);
        duk_pop(ctx);
        return text;
    }
    return value_text(ctx, index);
}

// A lone value becomes a list of one, and null or undefined an empty list. The result is only
// checked against the cap; a caller that keeps it has to charge it.
std::vector<std::string> name_list(duk_context* ctx, duk_idx_t index) {
    index = duk_normalize_index(ctx, index);
    std::vector<std::string> names;
    if (duk_is_null_or_undefined(ctx, index)) return names;
    if (!duk_is_array(ctx, index)) {
        names.push_back(value_text(ctx, index));
        return names;
    }
    duk_get_prop_string(ctx, index, "length");
    double length = duk_to_number(ctx, -1);
    duk_pop(ctx);
    std::uint64_t count = to_index(length);
    std::size_t total = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        duk_get_prop_index(ctx, index, static_cast<duk_uarridx_t>(std::min<std::uint64_t>(i, 0xFFFFFFFEu)));
        std::string text = value_text(ctx, -1);
        duk_pop(ctx);
        total += text.size() + sizeof(std::string);
        // Checking in each round stops an array that claims a huge length early, before its list
        // of texts outgrows the cap.
        ensure_room(ctx, total);
        names.push_back(std::move(text));
    }
    return names;
}

void color_array(duk_context* ctx, const std::optional<std::vector<std::string>>& color) {
    duk_idx_t array = duk_push_array(ctx);
    if (!color) {
        duk_push_string(ctx, "T");
        duk_put_prop_index(ctx, array, 0);
        return;
    }
    // The stored texts "RGB", "1", "0.5" and "x" come out as ["RGB", 1, 0.5, 0]. An empty list
    // gives an empty array, unlike an absent colour.
    for (std::size_t i = 0; i < color->size(); ++i) {
        if (i == 0) {
            push_text(ctx, (*color)[0]);
        } else {
            duk_push_number(ctx, parse_decimal((*color)[i]).value_or(0.0));
        }
        duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(i));
    }
}

double to_number(duk_context* ctx, duk_idx_t index) {
    // Converts a duplicate so the argument stays as passed. The conversion may call a script's
    // valueOf, so it belongs before any WriteAccess.
    duk_dup(ctx, index);
    double n = duk_to_number(ctx, -1);
    duk_pop(ctx);
    return n;
}

bool to_boolean(duk_context* ctx, duk_idx_t index) {
    duk_dup(ctx, index);
    bool b = duk_to_boolean(ctx, -1);
    duk_pop(ctx);
    return b;
}

std::uint64_t to_index(double n) {
    if (std::isnan(n) || n <= 0) return 0;
    // The constant is 2^64, the first double too large for the type; casting it or anything above
    // would be undefined.
    if (n >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(n);
}

// --- Fields ---

std::size_t field_index(duk_context* ctx, std::string_view name) {
    {
        // The inner block ends the access before the TypeError is raised, and callers get the
        // index with no access held, so they can go on to take WriteAccess. If names repeat, the
        // first field wins.
        ReadAccess state(ctx);
        for (std::size_t i = 0; i < state->fields.size(); ++i)
            if (state->fields[i].name == name) return i;
    }
    throw_type_error(ctx, "no field named " + std::string(name));
}

// Returns a copy, so callers may run script code or start writing while they use it. Later changes
// to the live field do not show in it.
HostField field_for(duk_context* ctx, std::string_view name) {
    std::size_t index = field_index(ctx, name);
    ReadAccess state(ctx);
    return state->fields.at(index);
}

// --- Natives ---

void push_native(duk_context* ctx, duk_c_function fn, duk_idx_t nargs, int length) {
    duk_push_c_function(ctx, fn, nargs);
    if (length >= 0) {
        duk_push_string(ctx, "length");
        duk_push_int(ctx, length);
        // Counting down from the top, the value is -1, the key -2 and the function -3. The force
        // flag lets the definition replace the function's own length, which is not writable.
        duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE |
                                  DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_FORCE);
    }
}

void put_method(duk_context* ctx, duk_idx_t obj, const char* name, duk_c_function fn, duk_idx_t nargs) {
    // Made absolute before the key and function are pushed, since a relative index would then
    // refer to a different slot.
    obj = duk_normalize_index(ctx, obj);
    duk_push_string(ctx, name);
    push_native(ctx, fn, nargs);
    duk_def_prop(ctx, obj, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_CLEAR_ENUMERABLE |
                               DUK_DEFPROP_SET_CONFIGURABLE);
}

}  // namespace qw::js
