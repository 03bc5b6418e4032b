// Small documents for the PDF/A tests.
#pragma once

#include <fmt/format.h>

#include "quirewell/test_support/documents.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/cos/document.hpp"

namespace qw::preflight::test {

using qw::testing::PdfBuilder;

inline std::string stream(std::string_view content, std::string_view extra = "") {
    return fmt::format("<< /Length {} {} >>\nstream\n{}\nendstream", content.size(), extra, content);
}

// An XMP snippet inside a packet root that binds the usual prefixes.
inline std::string xmp(std::string_view snippet) {
    return fmt::format(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">{}</x:xmpmeta>",
        snippet);
}

using qw::testing::load;

// Catalog 1 (with `catalog_extra`), pages 2, page objects 10.. with their /Annots lists, and a
// packet (object 3) that identifies the file as PDF/A-2b when `packet` is set.
inline PdfBuilder document(std::size_t page_count, std::string_view catalog_extra = "",
                           std::vector<std::string> page_extras = {}, bool packet = true) {
    PdfBuilder b;
    b.add(1, fmt::format("<< /Type /Catalog /Pages 2 0 R {} {} >>", packet ? "/Metadata 3 0 R" : "", catalog_extra));
    std::string kids;
    for (std::size_t i = 0; i < page_count; ++i) {
        kids += fmt::format("{} 0 R ", 10 + i);
        b.add(static_cast<std::uint32_t>(10 + i),
              fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] {} >>",
                          i < page_extras.size() ? page_extras[i] : ""));
    }
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, page_count));
    if (packet)
        b.add(3, stream(xmp("<x pdfaid:part=\"2\" pdfaid:conformance=\"B\"/>"), "/Type /Metadata /Subtype /XML"));
    return b;
}

}  // namespace qw::preflight::test
