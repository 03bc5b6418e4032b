#include "quirewell/cos/date.hpp"

#include <chrono>
#include <cstdint>

namespace qw::cos {

namespace {

namespace chr = std::chrono;

// The calendar repeats every 400 years, which are 146097 days; dates are moved into the years
// std::chrono handles by whole cycles and the cycles added back.
constexpr std::int64_t kCycleYears = 400;
constexpr std::int64_t kCycleDays = 146097;

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A year in 2000..2399 with the same calendar.
chr::year cycle_year(std::int64_t year) {
    return chr::year(static_cast<int>(2000 + (year - floor_div(year, kCycleYears) * kCycleYears)));
}

}  // namespace

bool is_leap_year(std::int64_t year) { return cycle_year(year).is_leap(); }

std::uint32_t days_in_month(std::int64_t year, std::uint32_t month) {
    if (month < 1 || month > 12) return 31;
    const chr::year_month_day_last last{cycle_year(year), chr::month_day_last{chr::month{month}}};
    return static_cast<unsigned>(last.day());
}

CivilTime civil_from_unix(std::int64_t seconds) {
    const std::int64_t days = floor_div(seconds, 86400);
    const std::int64_t rest = seconds % 86400 + (seconds % 86400 < 0 ? 86400 : 0);
    // Days counted from 2000-03-01, the start of a cycle, so the cycle is found by division.
    constexpr std::int64_t kCycleStart = 11017;  // 2000-03-01 in days since 1970-01-01
    const std::int64_t cycles = floor_div(days - kCycleStart, kCycleDays);
    const chr::year_month_day date{chr::sys_days{chr::days{days - cycles * kCycleDays}}};
    CivilTime t;
    t.year = static_cast<int>(date.year()) + cycles * kCycleYears;
    t.month = static_cast<unsigned>(date.month());
    t.day = static_cast<unsigned>(date.day());
    t.hour = static_cast<std::uint32_t>(rest / 3600);
    t.minute = static_cast<std::uint32_t>(rest / 60 % 60);
    t.second = static_cast<std::uint32_t>(rest % 60);
    return t;
}

std::int64_t unix_from_civil(const CivilTime& time) {
    // Past this many years the seconds do not fit; such a time is the first or last one that does.
    constexpr std::int64_t kMaxYears = 300'000'000'000;
    if (time.year > kMaxYears || time.year < -kMaxYears) return time.year < 0 ? INT64_MIN : INT64_MAX;
    const std::int64_t months = time.year * 12 + (static_cast<std::int64_t>(time.month) - 1);
    const std::int64_t year = floor_div(months, 12);
    const auto month = static_cast<unsigned>(months - year * 12 + 1);
    // cycle_year(year) lies floor(year / 400) - 5 cycles from the year itself (2000 is five cycles).
    const std::int64_t cycles = floor_div(year, kCycleYears) - 5;
    const chr::sys_days first{chr::year_month_day{cycle_year(year), chr::month{month}, chr::day{1}}};
    const std::int64_t days =
        first.time_since_epoch().count() + cycles * kCycleDays + (static_cast<std::int64_t>(time.day) - 1);
    __extension__ typedef __int128 Wide;
    const Wide seconds = Wide{days} * 86400 + std::int64_t{time.hour} * 3600 + std::int64_t{time.minute} * 60 + time.second;
    if (seconds > INT64_MAX) return INT64_MAX;
    if (seconds < INT64_MIN) return INT64_MIN;
    return static_cast<std::int64_t>(seconds);
}

}  // namespace qw::cos
