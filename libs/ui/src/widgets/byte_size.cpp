/*
 * Turns a byte count into short text, choosing the unit from the exact count before rounding:
 * 1,536 gives "1.5 KB".
 */
#include "widgets/byte_size.hpp"

#include <fmt/format.h>

namespace qw::ui {

std::string byte_size_text(std::uint64_t bytes) {
    constexpr std::uint64_t kKb = 1024, kMb = 1024 * 1024;
    if (bytes < kKb) return fmt::format("{} bytes", bytes);
    if (bytes < kMb) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / kKb);
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / kMb);
}

}  // namespace qw::ui
