#include <gtest/gtest.h>

#include <string>

#include "interpreter_context.hpp"
#include "pdf_fixture.hpp"
#include "quirewell/render/page.hpp"

namespace qw::render {
namespace {

using testing::build_pdf;
using testing::stream_object;
using testing::to_bytes;

constexpr std::size_t kMeshVertices = 64 * 1024;  // 4 bytes each: 256 KB of mesh data

// One page whose text "AB" only adds to the clip (render mode 7), then, with `paint`, a
// triangle-mesh shading painted into that clip.
std::string clipped_text_pdf(bool paint) {
    std::string mesh;
    mesh.reserve(kMeshVertices * 4);
    for (std::size_t i = 0; i < kMeshVertices; ++i) {
        mesh += static_cast<char>(0);  // flag: a new triangle's vertex
        mesh += static_cast<char>(i % 251);
        mesh += static_cast<char>((i * 7) % 253);
        mesh += static_cast<char>(i % 256);
    }
    const std::string content = std::string("BT 7 Tr /F1 10 Tf 72 700 Td (AB) Tj ET") + (paint ? " /Sh0 sh" : "");
    return build_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> /Shading << /Sh0 6 0 R >> >> >>",
        stream_object("", content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        stream_object("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
                      "/BitsPerFlag 8 /Decode [0 612 0 792 0 1]",
                      mesh),
    });
}

// Page text reads text that a shading paints, and keeps nothing of the shading once the page is
// read: only the painting matters to it.
TEST(TextShading, ShadingPaintsTextAndIsNotKept) {
    std::size_t memory[2] = {};
    for (const bool paint : {false, true}) {
        auto doc = parse_document(to_bytes(clipped_text_pdf(paint)), std::nullopt);
        ASSERT_TRUE(doc);
        Cache cache;
        PageOutcome outcome = process_page(*doc, cache, InterpreterSettings{}, PageJob{0, 1, 0, 0, 0, 0, 0, 1.0f, JobKind::Text});
        auto* ok = std::get_if<PageSuccess>(&outcome);
        ASSERT_TRUE(ok && ok->text) << paint;
        EXPECT_EQ(ok->text->range_text(0, ok->text->size()), paint ? "AB" : "") << paint;
        memory[paint] = detail::memory_in_use(*doc);
    }
    EXPECT_LT(memory[1], memory[0] + kMeshVertices);
}

}  // namespace
}  // namespace qw::render
