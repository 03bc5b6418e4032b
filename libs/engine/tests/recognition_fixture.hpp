// Scanned pages for the text-recognition tests and benchmark: a page of text rendered to pixels
// and drawn back as a gray picture covering the page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/filters/filters.hpp"
#include "quirewell/render/document.hpp"

namespace qw::engine::testing {

// A Letter page showing each line in 20-pt Helvetica, from (72, 700) downwards.
inline std::string text_page_pdf(const std::vector<std::string>& lines) {
    std::string content = "BT /F1 20 Tf 72 700 Td 26 TL";
    for (const std::string& line : lines) content += " (" + line + ") Tj T*";
    content += " ET";
    auto b = qw::testing::PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    b.add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    return b.build();
}

struct GrayImage {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0, height = 0;
};

// The first page of `pdf` at `scale` pixels per point, as gray; empty when it cannot be drawn.
inline GrayImage render_gray(const std::string& pdf, float scale) {
    auto bytes = qw::testing::shared(pdf);
    render::TextDocument doc = render::TextDocument::open(bytes, {});
    render::PageJob job;
    job.kind = render::JobKind::Render;
    job.scale = scale;
    const render::PageTextResult r = doc.page_text(job);
    if (r.error) return {};
    GrayImage image{{}, r.width, r.height};
    image.pixels.reserve(static_cast<std::size_t>(r.width) * r.height);
    for (std::size_t i = 0; i + 3 < r.pixels.size(); i += 4)
        image.pixels.push_back(static_cast<std::uint8_t>((r.pixels[i] + r.pixels[i + 1] + r.pixels[i + 2]) / 3));
    return image;
}

// `pages` Letter pages, each drawing the same gray picture over the whole page.
inline std::string scanned_pdf(const GrayImage& image, std::size_t pages = 1) {
    const std::vector<std::uint8_t> packed = filters::flate_encode(image.pixels);
    qw::testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    const std::string content = "q 612 0 0 792 0 0 cm /Im0 Do Q";
    b.add(3, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    b.add(4, fmt::format("<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8 /Filter /FlateDecode /Length {} >>\nstream\n{}\nendstream",
                         image.width, image.height, packed.size(), std::string(packed.begin(), packed.end())));
    std::string kids;
    for (std::size_t i = 0; i < pages; ++i) {
        const auto number = static_cast<std::uint32_t>(5 + i);
        kids += fmt::format("{} 0 R ", number);
        b.add(number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R "
                      "/Resources << /XObject << /Im0 4 0 R >> >> >>");
    }
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
    return b.build();
}

}  // namespace qw::engine::testing
