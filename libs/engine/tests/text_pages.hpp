// Documents of text pages drawn in Helvetica, for the comparison and field detection tests.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "session_fixture.hpp"

namespace qw::engine::testing {

// One page per entry, each a content stream that may use Helvetica as /F1; `page_extra` goes into
// every page dictionary.
inline std::string pages_pdf(const std::vector<std::string>& contents, const std::string& page_extra = "",
                             const std::string& media_box = "0 0 200 300") {
    PdfBuilder b;
    const auto n = static_cast<std::uint32_t>(contents.size());
    std::string kids;
    for (std::uint32_t i = 0; i < n; ++i) kids += fmt::format("{} 0 R ", 4 + 2 * i);
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, n));
    b.add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (std::uint32_t i = 0; i < n; ++i) {
        b.add(4 + 2 * i, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [{}] /Contents {} 0 R "
                                     "/Resources << /Font << /F1 3 0 R >> >> {} >>",
                                     media_box, 5 + 2 * i, page_extra));
        b.add(5 + 2 * i, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", contents[i].size(), contents[i]));
    }
    return b.build();
}

// Text in Helvetica 12 with its baseline starting at (x, y).
inline std::string text_at(double x, double y, const std::string& text) {
    return fmt::format("BT /F1 12 Tf {} {} Td ({}) Tj ET", x, y, text);
}

inline DocId open_pdf(Session& s, const std::string& pdf, const std::string& name, Password password = {}) {
    auto id = s.open(name, std::nullopt, shared(pdf), std::move(password));
    if (!id) throw std::runtime_error(render::to_string(id.error()));
    return *id;
}

}  // namespace qw::engine::testing
