#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/content/content.hpp"

namespace qw::content {

std::string fmt_number(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 9);
    if (!std::isfinite(value) || std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) return "0";
    std::string text = fmt::format("{:.{}f}", value, decimals);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") return "0";
    return text;
}

std::string format_number(double value) { return fmt_number(value, 4); }

Matrix multiply(const Matrix& m, const Matrix& n) {
    return {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],
            m[2] * n[0] + m[3] * n[2],        m[2] * n[1] + m[3] * n[3],
            m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

std::optional<Matrix> invert(const Matrix& m) {
    double det = m[0] * m[3] - m[1] * m[2];
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
    double a = m[3] / det, b = -m[1] / det, c = -m[2] / det, d = m[0] / det;
    return Matrix{a, b, c, d, -(m[4] * a + m[5] * c), -(m[4] * b + m[5] * d)};
}

}  // namespace qw::content
