// Page text made from words, for tests and benchmarks that need a page's characters without a page.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "quirewell/render/text.hpp"

namespace qw::testing {

// One line of one-byte characters; a word gap before each word but the first.
inline std::shared_ptr<const render::PageText> page_text_of(std::string_view words) {
    auto text = std::make_shared<render::PageText>();
    bool gap = false;
    for (const char c : words) {
        if (c == ' ') {
            gap = true;
            continue;
        }
        text->characters.push_back({std::string(1, c), 0, 0, 1, 1});
        text->line_ids.push_back(0);
        text->gap_flags.push_back(gap);
        gap = false;
    }
    return text;
}

}  // namespace qw::testing
