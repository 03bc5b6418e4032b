#include <cmath>

#include <fmt/format.h>

#include "quirewell/content/content.hpp"

namespace qw::content {

std::string fmt_number(double value) {
    if (!std::isfinite(value) || std::fabs(value) < 0.0005) return "0";
    std::string text = fmt::format("{:.3f}", value);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    if (text == "-0") return "0";
    return text;
}

}  // namespace qw::content
