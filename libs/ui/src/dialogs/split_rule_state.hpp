// Where the Split dialog cuts: the rule its confirmation hands to the outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace qw::ui {

struct SplitChoice {
    struct Every {
        std::size_t pages = 1;
    };
    struct Before {
        std::vector<std::size_t> pages;  // 0-based
    };
    struct MaxSize {
        std::uint64_t bytes = 0;
    };
    struct AtBookmarks {};
    std::variant<Every, Before, MaxSize, AtBookmarks> value;
};

}  // namespace qw::ui
