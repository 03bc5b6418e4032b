// What kind of failure a caller is looking at, so it can decide without reading the message.
#pragma once

#include <cstdint>
#include <string_view>

namespace qw::cos {

enum class Failure : std::uint8_t {
    NotFound,
    Damaged,
    TimeOut,
    Cancelled,
    Crashed,
    Limit,  // a limit was exceeded
    Unsupported,
};

// A stable lower-case name for logs and machine-readable replies ("not-found", "limit-exceeded", …).
std::string_view failure_name(Failure failure);

}  // namespace qw::cos
