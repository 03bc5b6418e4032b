// A document made from fuzz input: object bodies separated by "\n--\n", numbered from 1, object 1
// being the catalog.
#pragma once

#include <cstdint>
#include <string_view>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parser.hpp"

namespace qw::fuzzing {

inline cos::Document document_from_bodies(std::string_view input, std::uint32_t max_objects = 64) {
    cos::Document doc = cos::Document::new_document();
    doc.set_trailer_entry("Root", cos::Object(cos::ObjectId{1, 0}));
    std::size_t start = 0;
    for (std::uint32_t number = 1; number <= max_objects && start <= input.size(); ++number) {
        const std::size_t sep = input.find("\n--\n", start);
        const std::string_view body = input.substr(start, sep == std::string_view::npos ? sep : sep - start);
        cos::Lexer lexer(cos::as_bytes(body));
        auto object = cos::parse_object(lexer);
        doc.set_object(number, 0, object ? std::move(*object) : cos::Object());
        if (sep == std::string_view::npos) break;
        start = sep + 4;
    }
    return doc;
}

// The input as a PDF file when it loads as one, else as object bodies.
inline cos::Document document_from_input(const std::uint8_t* data, std::size_t size) {
    auto loaded = cos::Document::load(cos::make_shared_bytes(std::span<const std::uint8_t>(data, size)));
    if (loaded) return std::move(*loaded);
    return document_from_bodies(std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace qw::fuzzing
