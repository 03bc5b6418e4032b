// util.printd.
#include <cmath>
#include <algorithm>
#include <limits>
#include <tuple>

#include "host.hpp"

namespace qw::js {

namespace {

// Indexed by getMonth, where January is 0.
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
// Indexed by getDay, where Sunday is 0.
constexpr const char* kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Converts toward zero and clamps at the ends, because casting an out-of-range double is
// undefined. The upper test uses >= since 2^63 is itself a double but does not fit. NaN passes
// both tests, so callers must rule it out.
std::int64_t saturate(double n) {
    if (n >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (n < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(n));
}

// Digits with a leading minus sign, zero-padded to at least `width` characters.
std::string number_form(std::int64_t v, std::size_t width) {
    // Negating as unsigned also works for the smallest int64, whose positive value does not fit
    // the signed type.
    std::string digits = v < 0 ? std::to_string(static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(v))
                               : std::to_string(v);
    std::size_t len = digits.size() + (v < 0 ? 1 : 0);
    // The minus sign counts toward the width: -5 at width 4 becomes "-005".
    if (len < width) digits.insert(0, width - len, '0');
    return v < 0 ? '-' + digits : digits;
}


}  // namespace

duk_ret_t util_printd(duk_context* ctx) {
    std::string pattern;
    if (duk_is_number(ctx, 0)) {
        double n = duk_get_number(ctx, 0);
        // A number picks one of three fixed patterns. NaN and fractions such as 0.9 count as 0,
        // and anything other than 0 or 1 gives the last pattern.
        double t = std::isnan(n) ? 0 : std::clamp(std::trunc(n), -2147483648.0, 2147483647.0);
        pattern = t == 0 ? "D:yyyymmddHHMMss" : t == 1 ? "yyyy.mm.dd HH:MM:ss" : "m/d/yy h:MM:ss tt";
    } else {
        pattern = value_text(ctx, 0);
    }
    if (!duk_is_object(ctx, 1)) throw_type_error(ctx, "util.printd needs a Date");

    static constexpr const char* kGetters[] = {"getFullYear", "getMonth",   "getDate",   "getDay",
                                               "getHours",    "getMinutes", "getSeconds"};
    std::int64_t parts[7];
    // Calls the methods on the argument itself, so an object that merely has the same methods is
    // accepted too. The getter order must match the names bound from parts below.
    for (int k = 0; k < 7; ++k) {
        duk_get_prop_string(ctx, 1, kGetters[k]);
        if (!duk_is_callable(ctx, -1)) throw_type_error(ctx, "util.printd needs a Date");
        duk_dup(ctx, 1);
        duk_call_method(ctx, 0);
        double n = duk_to_number(ctx, -1);
        duk_pop(ctx);
        // Getters of an invalid date return NaN, which has to be stopped before saturate.
        if (std::isnan(n)) throw_type_error(ctx, "invalid date");
        parts[k] = saturate(n);
    }
    const auto [year, month, date, day, hours, minutes, seconds] =
        std::tuple{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]};
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    std::int64_t hour12 = hours % 12 == 0 ? 12 : hours % 12;
    std::string meridiem = hours < 12 ? "am" : "pm";
    // getMonth counts from 0; a saturated value is left as it is because adding 1 would overflow.
    std::int64_t month_number = month == std::numeric_limits<std::int64_t>::max() ? month : month + 1;
    // The unsigned cast keeps the index inside the table even if a lookalike object returns a
    // negative month.
    std::string month_name = kMonths[static_cast<std::uint64_t>(month) % 12];
    std::string weekday_name = kWeekdays[static_cast<std::uint64_t>(day) % 7];
    std::int64_t short_year = year % 100;

    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        std::size_t n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c) ++n;
        // A single letter prints without padding and a longer run pads to two digits, so minute 5
        // is "5" for M and "05" for MM.
        std::size_t width = n == 1 ? 1 : 2;
        std::size_t consumed = n;
        switch (c) {
            // One to three letters give the last two digits and four or more the full year: 2007
            // becomes "07" or "2007".
            case 'y': out += n >= 4 ? number_form(year, 4) : number_form(short_year, 2); break;
            case 'm':
                if (n <= 2) out += number_form(month_number, width);
                else if (n == 3) out += month_name.substr(0, 3), consumed = 3;
                else out += month_name;
                break;
            case 'd':
                if (n <= 2) out += number_form(date, width);
                else if (n == 3) out += weekday_name.substr(0, 3), consumed = 3;
                else out += weekday_name;
                break;
            case 'H': out += number_form(hours, width); break;
            case 'h': out += number_form(hour12, width); break;
            case 'M': out += number_form(minutes, width); break;
            case 's': out += number_form(seconds, width); break;
            case 't': out += n == 1 ? meridiem.substr(0, 1) : meridiem; break;
            case '\\':
                if (i + 1 < pattern.size()) {
                    // Copies the next character whole, even if it takes several bytes, so "\m"
                    // prints a plain m. Setting consumed drops the run length, so repeated
                    // backslashes are handled pair by pair.
                    std::size_t len = cos::utf8_step(pattern, i + 1).length;
                    out.append(pattern, i + 1, len);
                    consumed = 1 + len;
                } else {
                    out += '\\';
                    consumed = 1;
                }
                break;
            default: {
                // The run length counts equal bytes, which means nothing inside a multibyte
                // character, so literals advance one character at a time.
                std::size_t len = cos::utf8_step(pattern, i).length;
                out.append(pattern, i, len);
                consumed = len;
                break;
            }
        }
        i += consumed;
    }
    push_text(ctx, out);
    return 1;
}

}  // namespace qw::js
