// Calendar dates and times of day in UTC on the proleptic Gregorian calendar: the one place that
// turns Unix seconds into dates and back, for PDF dates, certificate times and form values.
#pragma once

#include <cstdint>

namespace qw::cos {

struct CivilTime {
    std::int64_t year = 1970;
    std::uint32_t month = 1;  // 1 to 12
    std::uint32_t day = 1;    // 1 to 31
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
    std::uint32_t second = 0;
    friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

bool is_leap_year(std::int64_t year);
// 28 to 31; 31 for a month outside 1 to 12.
std::uint32_t days_in_month(std::int64_t year, std::uint32_t month);

// The date and time `seconds` after 1970-01-01 00:00:00 UTC (before it when negative).
CivilTime civil_from_unix(std::int64_t seconds);
// The inverse of civil_from_unix. Months past 12 carry into the year, and days, hours, minutes
// and seconds past their ranges carry into the next field, so a date plus an offset needs no
// normalising first. A time past the range of the result gives its first or last value.
std::int64_t unix_from_civil(const CivilTime& time);

}  // namespace qw::cos
