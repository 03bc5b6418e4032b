/*
 * Converts signing times between Unix seconds, DER time values, PDF date strings and display text.
 * The Unix conversions delegate to cos and only repackage the fields. A PDF date with an offset
 * goes to seconds, is shifted and comes back as civil fields, so carries across days and years
 * come out right.
 */
#include "quirewell/sign/time.hpp"

#include <fmt/format.h>

#include "quirewell/cos/date.hpp"
#include "quirewell/sign/der.hpp"

namespace qw::sign {

namespace {

std::optional<std::uint32_t> two_digits(std::string_view s) {
    std::uint32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return v;
}

}  // namespace

std::string to_string(const CivilDateTime& t) {
    return fmt::format("{:04}.{:02}.{:02} {:02}:{:02}:{:02} UTC", t.year, t.month, t.day, t.hour, t.minute,
                       t.second);
}

CivilDateTime civil_from_unix(std::int64_t seconds) {
    const cos::CivilTime c = cos::civil_from_unix(seconds);
    return {static_cast<std::int32_t>(c.year), c.month, c.day, c.hour, c.minute, c.second};
}

std::int64_t unix_from_civil(const CivilDateTime& t) {
    return cos::unix_from_civil({t.year, t.month, t.day, t.hour, t.minute, t.second});
}

Bytes encode_time(const CivilDateTime& t) {
    // X.509 and CMS want UTCTime with a two-digit year for 1950 to 2049 and GeneralizedTime with
    // four digits otherwise: 2049 is written 49, 2050 stays 2050.
    if (t.year >= 1950 && t.year <= 2049) {
        auto s = fmt::format("{:02}{:02}{:02}{:02}{:02}{:02}Z", t.year % 100, t.month, t.day, t.hour, t.minute,
                             t.second);
        return der::encode(0x17, as_bytes(s));
    }
    auto s = fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}Z", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return der::encode(0x18, as_bytes(s));
}

std::optional<CivilDateTime> pdf_date_to_utc(std::string_view text) {
    if (text.size() < 2) return std::nullopt;
    if (text.starts_with("D:")) text.remove_prefix(2);
    if (text.size() < 4) return std::nullopt;
    CivilDateTime t;
    std::uint32_t year = 0;
    for (char c : text.substr(0, 4)) {
        if (c < '0' || c > '9') return std::nullopt;
        year = year * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (year == 0) return std::nullopt;
    t.year = static_cast<std::int32_t>(year);
    std::uint32_t* fields[] = {&t.month, &t.day, &t.hour, &t.minute, &t.second};
    for (std::size_t i = 0; i < 5; ++i) {
        const std::size_t at = 4 + 2 * i;
        // A date may stop early: "D:202403" sets the month and leaves the later fields at their
        // defaults.
        if (text.size() < at + 2) break;
        auto v = two_digits(text.substr(at, 2));
        if (!v) return std::nullopt;
        *fields[i] = *v;
    }
    // An offset is recognised only after all fourteen digits; without a sign here the fields are
    // taken as UTC.
    if (text.size() > 14 && (text[14] == '+' || text[14] == '-')) {
        std::int64_t oh = 0, om = 0;
        if (text.size() >= 17) oh = two_digits(text.substr(15, 2)).value_or(0);
        if (text.size() >= 20) om = two_digits(text.substr(18, 2)).value_or(0);
        std::int64_t offset = oh * 3600 + om * 60;
        std::int64_t local = unix_from_civil(t);
        // For D:20240301120000+05'30' the offset is 19800 seconds and 12:00 becomes 06:30 UTC:
        // plus means local time is ahead, hence the subtraction.
        return civil_from_unix(text[14] == '+' ? local - offset : local + offset);
    }
    return t;
}

}  // namespace qw::sign
