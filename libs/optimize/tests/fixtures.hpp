// Small documents for the optimize tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quirewell/test_support/documents.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/filters/stream.hpp"

namespace qw::testing {

// /Length counts only the bytes of `data`. The line feeds after `stream` and before `endstream`
// lie outside it, so binary data can be passed as it is.
inline std::string stream_obj(const std::string& dict, const std::string& data) {
    return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict, data.size(), data);
}

// Only the encoded bytes are kept. The dictionary of the compressed stream is dropped, so the
// caller has to write /Filter /FlateDecode into the object it builds.
inline std::string flate(const std::vector<std::uint8_t>& data) {
    const cos::Stream s = filters::compress_stream({}, data);
    return std::string(s.bytes().begin(), s.bytes().end());
}

inline std::string flate(const std::string& data) {
    return flate(std::vector<std::uint8_t>(data.begin(), data.end()));
}

using qw::testing::load;

// Catalog 1, page tree 2, `count` pages numbered 3.. that share the content stream `contents` (an
// object number, 0 for none) and the resources `resources`.
inline PdfBuilder pages_doc(int count, std::uint32_t contents = 0, const std::string& resources = "") {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < count; ++i) {
        kids += fmt::format("{} 0 R ", 3 + i);
        std::string extra = contents ? fmt::format(" /Contents {} 0 R", contents) : "";
        if (!resources.empty()) extra += " /Resources " + resources;
        b.add(3 + i, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]{} >>", extra));
    }
    // The page tree node is added last because `kids` is complete only after the loop; two pages
    // give "3 0 R 4 0 R ".
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, count));
    return b;
}

// A gradient with grain, like a scan: Flate gains little on it, JPEG a lot.
inline std::vector<std::uint8_t> gradient(std::uint32_t width, std::uint32_t height, int components) {
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t{width} * height * components);
    // The fixed seed makes equal arguments give equal bytes, so a test can call again to get the
    // source for a comparison.
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                seed = seed * 1664525u + 1013904223u;
                // The top four bits give 0 to 15, so the grain runs from -8 to 7. Near the far
                // corner of a large RGB image v approaches 199 + 39 + 20 = 258, hence the clamp.
                const int grain = static_cast<int>(seed >> 28) - 8;
                const int v = static_cast<int>(x * 200 / std::max(width, 1u) + (y * 40) / std::max(height, 1u)) + c * 10;
                out.push_back(static_cast<std::uint8_t>(std::clamp(v + grain, 0, 255)));
            }
    return out;
}

}  // namespace qw::testing
