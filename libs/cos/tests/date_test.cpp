/*
 * Tests the conversion between Unix seconds and calendar fields, the calendar rules beneath it,
 * and the text form of PDF dates. The conversions are checked in both directions, with years
 * before 1 and far beyond 9999, and at the limits of 64-bit seconds, where results must clamp
 * instead of overflowing.
 */
#include <gtest/gtest.h>

#include "quirewell/cos/date.hpp"
#include "quirewell/cos/serialize.hpp"

namespace qw::cos {
namespace {

TEST(Date, UnixSecondsAndBack) {
    struct Case {
        std::int64_t seconds;
        CivilTime time;
    } cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {-1, {1969, 12, 31, 23, 59, 59}},
        {951782400, {2000, 2, 29, 0, 0, 0}},
        {1773039900, {2026, 3, 9, 7, 5, 0}},
        {4107542399, {2100, 2, 28, 23, 59, 59}},
        {4107542400, {2100, 3, 1, 0, 0, 0}},
        {-62135596800, {1, 1, 1, 0, 0, 0}},
        {-62167219200, {0, 1, 1, 0, 0, 0}},
        {253402300799, {9999, 12, 31, 23, 59, 59}},
        // Past the years std::chrono's calendar types hold.
        {1036524729600, {34816, 2, 29, 0, 0, 0}},
        {-1101995193600, {-32951, 3, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(civil_from_unix(c.seconds), c.time) << c.seconds;
        EXPECT_EQ(unix_from_civil(c.time), c.seconds) << c.seconds;
    }
}

TEST(Date, FieldsPastTheirRangesCarryOver) {
    // Month 13 of 1969 is January 1970, the epoch itself.
    EXPECT_EQ(unix_from_civil({1969, 13, 1, 0, 0, 0}), 0);
    EXPECT_EQ(unix_from_civil({1970, 1, 1, 24, 0, 0}), 86400);
    // 2000 is a leap year, so February 30 lies one day past its end and becomes March 1.
    EXPECT_EQ(unix_from_civil({2000, 2, 30, 0, 0, 0}), unix_from_civil({2000, 3, 1, 0, 0, 0}));
}

TEST(Date, TimesAtTheEndsOfTheRange) {
    constexpr std::int64_t lo = INT64_MIN, hi = INT64_MAX;
    for (std::int64_t s : {lo, lo + 1, hi, hi - 1}) EXPECT_EQ(unix_from_civil(civil_from_unix(s)), s) << s;
    EXPECT_EQ(civil_from_unix(hi), (CivilTime{292277026596, 12, 4, 15, 30, 7}));
    // One second past the last representable time, so the result stays at the maximum.
    EXPECT_EQ(unix_from_civil({292277026596, 12, 4, 15, 30, 8}), hi);
    // Twelve times this year only just fits 64 bits, so the arithmetic must clamp before it counts
    // months, days or seconds.
    EXPECT_EQ(unix_from_civil({hi / 12, 12, 31, 23, 59, 59}), hi);
    EXPECT_EQ(unix_from_civil({lo / 12, 1, 1, 0, 0, 0}), lo);
    EXPECT_EQ(unix_from_civil({-292277022657, 1, 1, 0, 0, 0}), lo);
}

TEST(Date, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(is_leap_year(2000));
    EXPECT_TRUE(is_leap_year(2024));
    EXPECT_TRUE(is_leap_year(-4));
    EXPECT_TRUE(is_leap_year(0));
    EXPECT_FALSE(is_leap_year(1900));
    EXPECT_FALSE(is_leap_year(2023));
    // Century years before zero follow the same rule: -100 is not divisible by 400.
    EXPECT_FALSE(is_leap_year(-100));
    EXPECT_TRUE(is_leap_year(1'000'000'000'000));
    EXPECT_EQ(days_in_month(2024, 2), 29u);
    EXPECT_EQ(days_in_month(2100, 2), 28u);
    EXPECT_EQ(days_in_month(2023, 4), 30u);
    EXPECT_EQ(days_in_month(2023, 12), 31u);
    // A month outside 1 to 12 is answered with 31.
    EXPECT_EQ(days_in_month(2023, 13), 31u);
}

TEST(Date, PdfDates) {
    EXPECT_EQ(pdf_date(0), "D:19700101000000Z");
    EXPECT_EQ(pdf_date(1773039900), "D:20260309070500Z");
    // One second before year 0 falls in year -1, written as a sign and four digits.
    EXPECT_EQ(pdf_date(-62167219201), "D:-00011231235959Z");
}

}  // namespace
}  // namespace qw::cos
