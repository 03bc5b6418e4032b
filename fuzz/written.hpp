// What the engine targets check of a file they wrote: it loads, with the pages it should hold.
#pragma once

#include <cstddef>
#include <optional>

#include "quirewell/cos/document.hpp"
#include "quirewell/organize/organize.hpp"

namespace qw::fuzzing {

// The written file loads and, when asked, holds `pages` pages.
inline void check_written(const cos::SharedBytes& bytes, std::optional<std::size_t> pages = std::nullopt) {
    auto loaded = cos::Document::load(bytes);
    if (!loaded) __builtin_trap();
    auto count = organize::page_count(*loaded);
    if (pages && (!count || *count != *pages)) __builtin_trap();
}

}  // namespace qw::fuzzing
