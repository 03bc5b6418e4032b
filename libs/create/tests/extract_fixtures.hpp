// Image XObjects and pages built in code for the image-export tests and fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parser.hpp"

namespace qw::create::fixtures {

// A value written in PDF syntax; references stay references.
inline cos::Object pdf(std::string_view text) {
    cos::Lexer lexer(cos::as_bytes(text));
    auto object = cos::parse_object(lexer);
    return object ? std::move(*object) : cos::Object{};
}

inline cos::Stream stream(std::string_view dict, std::vector<std::uint8_t> data) {
    return cos::Stream{*pdf(dict).as_dictionary(), cos::make_shared_bytes(std::move(data))};
}

inline std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

}  // namespace qw::create::fixtures
