// File sizes as the interface shows them.
#pragma once

#include <cstdint>
#include <string>

namespace qw::ui {

// "{} bytes" under 1 KB, else KB or MB (of 1,024) with one decimal: "512 bytes", "585.9 KB", "2.3 MB".
std::string byte_size_text(std::uint64_t bytes);

}  // namespace qw::ui
