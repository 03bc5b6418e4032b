// Small documents for form tests, built from object texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/serialize.hpp"

namespace qw::testing {

inline cos::Object parse(std::string_view text) {
    cos::Lexer lexer(cos::as_bytes(text));
    auto object = cos::parse_object(lexer);
    EXPECT_TRUE(object.has_value()) << text;
    return object ? std::move(*object) : cos::Object();
}

inline std::string pdf_text(const cos::Object& object) {
    cos::ByteBuffer out;
    cos::write_object(object, out);
    return std::string(out.begin(), out.end());
}

// A new document whose objects are replaced by the given texts.
struct FormDoc {
    cos::Document doc = cos::Document::new_document();

    FormDoc& set(std::uint32_t number, std::string_view text, std::uint16_t generation = 0) {
        doc.set_object(number, generation, parse(text));
        return *this;
    }
    std::string text(std::uint32_t number) const { return pdf_text(*doc.get(number)); }
};

}  // namespace qw::testing
