// The serializer's shortest-digits conversion of a double, for the doubles a float widens to:
// the same steps and the same rounding, without the divisions of its integer digits or the bit
// by bit normalizing, which took most of a long report's reply.
#include "float_text.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

namespace qw::automation {

namespace {

namespace dtoa = nlohmann::detail::dtoa_impl;

// The upper 64 bits of x * y, rounded half up: what the serializer's diyfp::mul computes.
std::uint64_t mul_high(std::uint64_t x, std::uint64_t y) {
    const unsigned __int128 p = static_cast<unsigned __int128>(x) * y + (std::uint64_t{1} << 63);
    return static_cast<std::uint64_t>(p >> 64);
}

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The k decimal digits of n (10^(k-1) <= n < 10^k) at buf.
void write_digits(char* buf, std::uint32_t n, int k) {
    char* p = buf + k;
    while (n >= 100) {
        const std::uint32_t pair = n % 100;
        n /= 100;
        p -= 2;
        std::memcpy(p, kPairs + 2 * pair, 2);
    }
    if (n >= 10) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * n, 2);
    } else {
        *--p = static_cast<char>('0' + n);
    }
}

constexpr std::uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                    1000000000, 10000000000, 100000000000, 1000000000000,
                                    10000000000000, 100000000000000, 1000000000000000,
                                    10000000000000000, 100000000000000000, 1000000000000000000,
                                    10000000000000000000u};

int digit_count(std::uint32_t n) {
    std::uint32_t pow10 = 0;
    return dtoa::find_largest_pow10(n, pow10);
}

}  // namespace

char* widened_float_text(char* out, float v) {
    auto bits = std::bit_cast<std::uint32_t>(v);
    if (bits >> 31) {
        *out++ = '-';
        bits &= 0x7fffffffu;
    }
    if (bits == 0) {
        std::memcpy(out, "0.0", 3);
        return out + 3;
    }
    // The double's fields: a float, denormal or not, widens to a normal double.
    const auto d = std::bit_cast<std::uint64_t>(static_cast<double>(std::bit_cast<float>(bits)));
    const std::uint64_t exponent = d >> 52;
    const std::uint64_t f = (d & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const bool lower_closer = (d & ((std::uint64_t{1} << 52) - 1)) == 0 && exponent > 1;
    // The boundaries normalized to 64 bits, all at the exponent of the upper one.
    const int e = static_cast<int>(exponent) - 1075 - 11;
    const std::uint64_t w = f << 11;
    const std::uint64_t plus = (2 * f + 1) << 10;
    const std::uint64_t minus = lower_closer ? (4 * f - 1) << 9 : (2 * f - 1) << 10;

    const dtoa::cached_power cached = dtoa::get_cached_power_for_binary_exponent(e);
    const std::uint64_t W = mul_high(w, cached.f);
    const std::uint64_t M_minus = mul_high(minus, cached.f) + 1;
    const std::uint64_t M_plus = mul_high(plus, cached.f) - 1;
    const int shift = -(e + cached.e + 64);  // 32 to 60
    int decimal_exponent = -cached.k;

    std::uint64_t delta = M_plus - M_minus;
    std::uint64_t dist = M_plus - W;
    const std::uint64_t one = std::uint64_t{1} << shift;
    const auto p1 = static_cast<std::uint32_t>(M_plus >> shift);
    std::uint64_t p2 = M_plus & (one - 1);

    char* buf = out;
    int length = digit_count(p1);
    write_digits(buf, p1, length);
    // The serializer stops among the integer digits once what is left of M+ is within delta: with
    // delta below `one`, only where the digits left are zeros and the fraction is within delta,
    // and no rounding follows.
    if (delta >= one) {
        // Never for a float; kept to the serializer's own steps all the same.
        int len = 0, exp10 = 0;
        dtoa::grisu2(buf, len, exp10, static_cast<double>(std::bit_cast<float>(bits)));
        return dtoa::format_buffer(buf, len, exp10, -4, 15);
    }
    if (p2 <= delta) {
        while (buf[length - 1] == '0') {
            --length;
            ++decimal_exponent;
        }
        return dtoa::format_buffer(buf, length, decimal_exponent, -4, 15);
    }
    const std::uint64_t mask = one - 1;
    char* digit = buf + length;
    do {
        p2 *= 10;
        *digit++ = static_cast<char>('0' + (p2 >> shift));
        p2 &= mask;
        delta *= 10;
    } while (p2 > delta);
    const auto m = static_cast<int>(digit - buf) - length;
    length += m;
    dist *= kPow10[m];  // dist is at most delta
    decimal_exponent -= m;
    dtoa::grisu2_round(buf, length, dist, delta, p2, one);
    return dtoa::format_buffer(buf, length, decimal_exponent, -4, 15);
}

}  // namespace qw::automation
