/*
 * Writes numbers as plain decimal text without exponents, and multiplies and inverts six-number
 * matrices. fmt_number() rounds to a number of decimals and trims zeros, and passes values of 1e16
 * and beyond to whole_number_text().
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/content/content.hpp"

namespace qw::content {

namespace {

// A whole number too large for a fraction, from its shortest digits: "1e+49" becomes a 1 and 49
// zeros. The exact expansion would cost big-number division for every such value.
std::string whole_number_text(double value) {
    const std::string shortest = fmt::format("{}", value);
    const std::size_t e = shortest.find('e');
    std::string digits;
    int point = 0;  // digits before the decimal point
    bool seen_point = false;
    for (std::size_t i = 0; i < std::min(e, shortest.size()); ++i) {
        const char c = shortest[i];
        if (c == '.') {
            seen_point = true;
        } else if (c >= '0' && c <= '9') {
            digits += c;
            if (!seen_point) ++point;
        }
    }
    // For "1.5e+20" the digits are "15" and the point moves from 1 to 21, so 19 zeros are added.
    if (e != std::string::npos) point += std::stoi(shortest.substr(e + 1));
    std::string text = value < 0 ? "-" : "";
    text += digits.substr(0, std::min<std::size_t>(digits.size(), static_cast<std::size_t>(std::max(point, 0))));
    if (point > static_cast<int>(digits.size())) text.append(static_cast<std::size_t>(point) - digits.size(), '0');
    return text;
}

}  // namespace

std::string fmt_number(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 9);
    // Covers what would round to zero: with 4 decimals, sizes below 0.00005.
    if (!std::isfinite(value) || std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) return "0";
    if (std::fabs(value) >= 1e16) return whole_number_text(value);
    std::string text = fmt::format("{:.{}f}", value, decimals);
    // Without a point the zeros belong to the number, as in "100".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // Reached by -0.5 with 0 decimals, which passes the size test above and rounds to "-0".
    if (text == "-0") return "0";
    return text;
}

std::string format_number(double value) { return fmt_number(value, 4); }

// The product applies m first and n second, so the order of the arguments matters.
Matrix multiply(const Matrix& m, const Matrix& n) {
    return {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],
            m[2] * n[0] + m[3] * n[2],        m[2] * n[1] + m[3] * n[3],
            m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

std::optional<Matrix> invert(const Matrix& m) {
    double det = m[0] * m[3] - m[1] * m[2];
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
    double a = m[3] / det, b = -m[1] / det, c = -m[2] / det, d = m[0] / det;
    // The last two numbers cancel the offset of m, so multiplying m by the result leaves no shift.
    return Matrix{a, b, c, d, -(m[4] * a + m[5] * c), -(m[4] * b + m[5] * d)};
}

}  // namespace qw::content
