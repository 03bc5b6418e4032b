// Pages with given content streams and fonts for the text tests.
#pragma once

#include <string>
#include <vector>

#include "fixture.hpp"

namespace qw::edit::testing {

// /F1 Helvetica (WinAnsi), /F2 Arial-BoldItalicMT (standard encoding, no accented letters),
// /F3 Times-Roman (WinAnsi).
inline const char* kTextFonts =
    "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
    "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Arial-BoldItalicMT /Encoding << /BaseEncoding /StandardEncoding >> >> "
    "/F3 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>";

// One Letter page (object 3) whose /Contents are the given streams (objects 10, 11, ...): a single
// reference for one stream, an array for more. Extra pages (4, 5, ...) share the first stream.
inline PdfBuilder text_pdf(const std::vector<std::string>& streams, std::size_t sharing_pages = 0) {
    PdfBuilder b;
    std::string refs;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const auto number = static_cast<std::uint32_t>(10 + i);
        refs += fmt::format("{} 0 R ", number);
        b.add(number, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", streams[i].size(), streams[i]));
    }
    const std::string contents = streams.size() == 1 ? "10 0 R" : "[" + refs + "]";
    std::string kids = "3 0 R";
    for (std::size_t i = 0; i < sharing_pages; ++i) {
        const auto number = static_cast<std::uint32_t>(4 + i);
        kids += fmt::format(" {} 0 R", number);
        b.add(number, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R >>");
    }
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 612 792] /Resources << /Font << {} >> >> >>",
                         kids, 1 + sharing_pages, kTextFonts));
    b.add(3, fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} >>", contents));
    return b;
}

}  // namespace qw::edit::testing
