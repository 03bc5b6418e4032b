// Writes small PDF files from object bodies, with correct offsets, for tests.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quirewell/cos/object.hpp"
#include "quirewell/cos/serialize.hpp"

namespace qw::cos {

// Test failures show objects in PDF syntax.
void PrintTo(const Object& object, std::ostream* os);

}  // namespace qw::cos

namespace qw::testing {

struct PdfBuilder {
    std::string header = "%PDF-1.7\n";
    std::map<std::uint32_t, std::string> objects;  // number -> text between "obj" and "endobj"
    std::string trailer = "/Root 1 0 R";            // trailer dictionary body, /Size is added
    bool write_xref = true;

    PdfBuilder& add(std::uint32_t number, std::string body) {
        objects[number] = std::move(body);
        return *this;
    }

    // A minimal valid document: catalog 1, pages 2, one page 3.
    static PdfBuilder minimal();
    // US Letter pages that each show one word in Helvetica 24 at (72, 700), in page order.
    static PdfBuilder text_pages(const std::vector<std::string>& words);
    // Catalog 1, pages 2 and `pages` empty US Letter pages from object 10 on.
    static PdfBuilder letter_pages(std::size_t pages);

    // The file; each object's offset goes to *offsets_out.
    std::string build(std::map<std::uint32_t, std::uint64_t>* offsets_out = nullptr) const;
};

}  // namespace qw::testing
