#include "quirewell/preflight/xmp.hpp"

#include <array>
#include <cstddef>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"

namespace qw::preflight::xmp {

namespace {

std::optional<std::string> quoted_attribute(std::string_view xmp, std::size_t value_start, char quote) {
    const std::size_t end = xmp.find(quote, value_start);
    if (end == std::string_view::npos) return std::nullopt;
    return unescape(xmp.substr(value_start, end - value_start));
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(text, at, hit - at);
        out.append(to);
    }
    out.append(text, at, std::string::npos);
    text = std::move(out);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int number_of(std::string_view digits) {
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap_year(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

}  // namespace

std::optional<std::string> property(std::string_view xmp, std::string_view name) {
    const std::string double_quoted = fmt::format("{}=\"", name);
    if (const std::size_t at = xmp.find(double_quoted); at != std::string_view::npos)
        return quoted_attribute(xmp, at + double_quoted.size(), '"');
    const std::string single_quoted = fmt::format("{}='", name);
    if (const std::size_t at = xmp.find(single_quoted); at != std::string_view::npos)
        return quoted_attribute(xmp, at + single_quoted.size(), '\'');

    const std::string open = fmt::format("<{}>", name);
    const std::size_t open_at = xmp.find(open);
    if (open_at == std::string_view::npos) return std::nullopt;
    const std::size_t inner_start = open_at + open.size();
    const std::size_t close_at = xmp.find(fmt::format("</{}>", name), inner_start);
    if (close_at == std::string_view::npos) return std::nullopt;
    std::string_view inner = xmp.substr(inner_start, close_at - inner_start);

    if (const std::size_t item = inner.find("<rdf:li"); item != std::string_view::npos) {
        const std::size_t tag_end = inner.find('>', item);
        if (tag_end == std::string_view::npos) return std::nullopt;
        const std::size_t item_end = inner.find("</rdf:li>", tag_end + 1);
        if (item_end == std::string_view::npos) return std::nullopt;
        inner = inner.substr(tag_end + 1, item_end - tag_end - 1);
    }
    return unescape(cos::trim_white_space(inner));
}

std::string unescape(std::string_view text) {
    std::string out(text);
    replace_all(out, "&lt;", "<");
    replace_all(out, "&gt;", ">");
    replace_all(out, "&quot;", "\"");
    replace_all(out, "&apos;", "'");
    replace_all(out, "&amp;", "&");
    return out;
}

std::optional<std::string> xmp_date(std::string_view pdf_date) {
    const std::string trimmed = cos::trim_white_space(pdf_date);
    std::string_view text = trimmed;
    while (text.starts_with("D:")) text.remove_prefix(2);

    std::size_t run = 0;
    while (run < text.size() && is_digit(text[run])) ++run;
    if (run < 4) return std::nullopt;
    const std::string_view digits = text.substr(0, std::min<std::size_t>(run, 14));
    auto field = [&](std::size_t at, std::string_view fallback) {
        return digits.size() >= at + 2 ? digits.substr(at, 2) : fallback;
    };
    const std::string_view year = digits.substr(0, 4);
    const std::string_view month = field(4, "01"), day = field(6, "01"), hour = field(8, "00"),
                           minute = field(10, "00"), second = field(12, "00");

    std::string zone = "Z";
    std::string_view zone_hours = "00", zone_minutes = "00";
    std::string zone_digits;
    if (run < text.size() && (text[run] == '+' || text[run] == '-')) {
        for (char c : text.substr(run + 1))
            if (is_digit(c)) zone_digits.push_back(c);
        if (zone_digits.size() >= 2) zone_hours = std::string_view(zone_digits).substr(0, 2);
        if (zone_digits.size() >= 4) zone_minutes = std::string_view(zone_digits).substr(2, 2);
        zone = fmt::format("{}{}:{}", text[run], zone_hours, zone_minutes);
    }

    // Out-of-range fields would make an invalid date in the packet: leave the date out instead.
    const int y = number_of(year), mo = number_of(month);
    if (mo < 1 || mo > 12) return std::nullopt;
    const int d = number_of(day);
    if (d < 1 || d > days_in_month(y, mo)) return std::nullopt;
    if (number_of(hour) > 23 || number_of(minute) > 59 || number_of(second) > 59) return std::nullopt;
    if (number_of(zone_hours) > 23 || number_of(zone_minutes) > 59) return std::nullopt;

    return fmt::format("{}-{}-{}T{}:{}:{}{}", year, month, day, hour, minute, second, zone);
}

}  // namespace qw::preflight::xmp
