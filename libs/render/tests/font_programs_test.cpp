#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "font_programs.hpp"
#include "pdf_fixture.hpp"
#include "quirewell/render/page.hpp"

namespace qw::render {
namespace {

using testing::build_pdf;
using testing::stream_object;
using testing::to_bytes;

// The interpreter's own Helvetica, a bare CFF program, to embed.
std::string helvetica_program() {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    int len = 0;
    const unsigned char* data = fz_lookup_base14_font(ctx, "Helvetica", &len);
    std::string program(reinterpret_cast<const char*>(data), static_cast<std::size_t>(len));
    fz_drop_context(ctx);
    return program;
}

// One page drawing "AB" in three fonts: F1 and F2 are two dictionaries over one embedded program
// with their own widths (A 500 and A 1000 thousandths); F3 reads a second stream of the same bytes.
std::string three_fonts_pdf() {
    const std::string program = helvetica_program();
    const std::string content =
        "BT /F1 10 Tf 72 700 Td (AB) Tj ET BT /F2 10 Tf 72 650 Td (AB) Tj ET BT /F3 10 Tf 72 600 Td (AB) Tj ET";
    const auto font = [](int descriptor, int width) {
        return fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica /Encoding /WinAnsiEncoding "
                           "/FirstChar 65 /LastChar 66 /Widths [{0} {0}] /FontDescriptor {1} 0 R >>",
                           width, descriptor);
    };
    const auto descriptor = [](int file) {
        return fmt::format("<< /Type /FontDescriptor /FontName /ABCDEF+Helvetica /Flags 32 /FontBBox [0 -200 1000 900] "
                           "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 {} 0 R >>",
                           file);
    };
    return build_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >> >>",
        stream_object("", content),
        font(8, 500),
        font(8, 1000),
        font(9, 500),
        descriptor(10),
        descriptor(11),
        stream_object("/Subtype /Type1C", program),
        stream_object("/Subtype /Type1C", program),
    });
}

PageJob text_job() { return PageJob{0, 1, 0, 0, 0, 0, 0, 1.0f, JobKind::Text}; }

TEST(FontPrograms, FontsOfOneProgramShareItAndKeepTheirOwnWidths) {
    const Bytes bytes = to_bytes(three_fonts_pdf());
    const std::size_t copies_before = detail::font_program_copies();
    {
        // Two documents parsed for themselves, as two page text threads have them.
        auto first = parse_document(bytes, std::nullopt);
        auto second = parse_document(bytes, std::nullopt);
        ASSERT_TRUE(first && second);
        for (Document* doc : {&*first, &*second}) {
            Cache cache;
            PageOutcome outcome = process_page(*doc, cache, InterpreterSettings{}, text_job());
            auto* ok = std::get_if<PageSuccess>(&outcome);
            ASSERT_TRUE(ok && ok->text);
            const PageText& text = *ok->text;
            EXPECT_EQ(text.range_text(0, text.size()), "AB\nAB\nAB");
            // Each line's B starts one A's width after its A: 5, 10 and 5 points.
            ASSERT_EQ(text.characters.size(), 6u);
            for (std::size_t line = 0; line < 3; ++line) {
                const TextChar& a = text.characters[2 * line];
                const TextChar& b = text.characters[2 * line + 1];
                EXPECT_NEAR(b.x0 - a.x0, line == 1 ? 10.0 : 5.0, 0.01) << line;
            }
            EXPECT_EQ(detail::font_programs_kept(*doc), 1u);
        }
        // The second document reads the first one's copy of the bytes.
        EXPECT_EQ(detail::font_program_copies(), copies_before + 1);
    }
    EXPECT_EQ(detail::font_program_copies(), copies_before);
}

}  // namespace
}  // namespace qw::render
