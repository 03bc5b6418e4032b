// Calendar times in UTC: Unix seconds, X.509 Time values and PDF dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quirewell/sign/bytes.hpp"

namespace qw::sign {

struct CivilDateTime {
    std::int32_t year = 1970;
    std::uint32_t month = 1;
    std::uint32_t day = 1;
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
    std::uint32_t second = 0;

    friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
    friend auto operator<=>(const CivilDateTime&, const CivilDateTime&) = default;
};

// The certificate views' name for the same record.
using UtcTime = CivilDateTime;

// "2026.03.09 07:05:00 UTC"
std::string to_string(const CivilDateTime& time);

CivilDateTime civil_from_unix(std::int64_t seconds);
// Seconds since 1970 of a calendar time taken as UTC (fields are not range-checked).
std::int64_t unix_from_civil(const CivilDateTime& time);

// DER of an X.509 Time: UTCTime for 1950 to 2049, GeneralizedTime otherwise.
Bytes encode_time(const CivilDateTime& time);

// A PDF date ("D:YYYYMMDDHHmmSS+HH'mm'") in UTC; none when it cannot be read.
std::optional<CivilDateTime> pdf_date_to_utc(std::string_view text);

}  // namespace qw::sign
