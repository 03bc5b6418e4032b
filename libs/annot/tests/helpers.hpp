// Small documents built in code for the comment tests.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quirewell/test_support/documents.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/serialize.hpp"

namespace qw::annot::testing {

using qw::testing::PdfBuilder;

using qw::testing::load;

// Uses EXPECT because ASSERT can't be used in a function that returns a value. On bad input the
// test is marked as failed and goes on with a default object.
inline cos::Object parse(const std::string& text) {
    cos::Lexer lexer(cos::as_bytes(text));
    auto obj = cos::parse_object(lexer);
    EXPECT_TRUE(obj) << text;
    return obj ? std::move(*obj) : cos::Object();
}

// Returns a copy, as the parsed object ends with this function; input of another type gives an
// empty dictionary.
inline cos::Dictionary parse_dict(const std::string& text) {
    cos::Object obj = parse(text);
    EXPECT_TRUE(obj.is_dictionary()) << text;
    return obj.is_dictionary() ? *obj.as_dictionary() : cos::Dictionary();
}

// Gives the serialiser's exact output, so expected strings must match its spacing, as in "<</W 0/S
// /D/D [2 2]>>".
inline std::string pdf_text(const cos::Object& object) {
    cos::ByteBuffer b;
    cos::write_object(object, b);
    return std::string(b.begin(), b.end());
}

// Catalog 1, pages 2, pages 3, 4, ... with the given /Annots bodies (empty: no /Annots); extra objects from 10.
inline PdfBuilder pages_with(const std::vector<std::string>& annots, const std::vector<std::string>& extra = {}) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < annots.size(); ++i) {
        // Page index i becomes object 3 + i. Extra objects start at 10, so there is room for seven
        // pages before the numbers collide.
        const std::uint32_t n = static_cast<std::uint32_t>(3 + i);
        kids += fmt::format("{} 0 R ", n);
        b.add(n, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] {} >>",
                             annots[i].empty() ? "" : "/Annots " + annots[i]));
    }
    // Added after the loop, since /Kids is complete only then; objects needn't be added in numeric
    // order.
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, annots.size()));
    for (std::size_t i = 0; i < extra.size(); ++i) b.add(static_cast<std::uint32_t>(10 + i), extra[i]);
    return b;
}

}  // namespace qw::annot::testing
