#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "font_programs.hpp"
#include "interpreter_context.hpp"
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
// Without `widths` the fonts give none, and their advances come from the program.
// Each round sets the three fonts once more, on lines of their own.
std::string three_fonts_pdf(bool widths = true, int rounds = 1) {
    const std::string program = helvetica_program();
    std::string content;
    for (int round = 0; round < rounds; ++round)
        for (int font = 1; font <= 3; ++font)
            content += fmt::format("BT /F{} 10 Tf 72 {} Td (AB) Tj ET ", font,
                                   rounds == 1 ? 750 - 50 * font : 760 - 16 * (3 * round + font));
    const auto font = [widths](int descriptor, int width) {
        return fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica /Encoding /WinAnsiEncoding "
                           "{0} /FontDescriptor {1} 0 R >>",
                           widths ? fmt::format("/FirstChar 65 /LastChar 66 /Widths [{0} {0}]", width) : "", descriptor);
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

// The page's text, with the gap from each line's A to its B in points.
struct ReadPage {
    bool ok = false;
    std::string text;
    std::vector<float> gaps;
};
ReadPage read_page(Document& doc) {
    ReadPage read;
    Cache cache;
    PageOutcome outcome = process_page(doc, cache, InterpreterSettings{}, text_job());
    auto* ok = std::get_if<PageSuccess>(&outcome);
    if (!ok || !ok->text) return read;
    read.ok = true;
    read.text = ok->text->range_text(0, ok->text->size());
    for (std::size_t i = 0; i + 1 < ok->text->characters.size(); i += 2)
        read.gaps.push_back(ok->text->characters[i + 1].x0 - ok->text->characters[i].x0);
    return read;
}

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

TEST(FontPrograms, PageTextThreadsShareOneFacePerFontAndReadTheSameText) {
    for (const bool widths : {true, false}) {
        const Bytes bytes = to_bytes(three_fonts_pdf(widths));
        auto own = parse_document(bytes, std::nullopt);
        ASSERT_TRUE(own);
        const ReadPage expected = read_page(*own);
        ASSERT_TRUE(expected.ok);
        ASSERT_EQ(expected.gaps.size(), 3u);
        const std::size_t own_memory = detail::memory_in_use(*own);
        const std::size_t faces_before = detail::shared_face_count();
        // Rounds of documents parsed for themselves, as page text's threads have them, loading
        // the same fonts at the same time.
        for (int round = 0; round < 10; ++round) {
            constexpr int kThreads = 4;
            std::vector<Result<Document>> docs;
            for (int i = 0; i < kThreads; ++i)
                docs.push_back(parse_document(bytes, std::nullopt, nullptr, nullptr, 0, FontFaces::SharedAcrossThreads));
            std::vector<ReadPage> read(kThreads);
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i)
                threads.emplace_back([&, i] {
                    if (docs[i]) read[i] = read_page(*docs[i]);
                });
            for (std::thread& t : threads) t.join();
            for (int i = 0; i < kThreads; ++i) {
                ASSERT_TRUE(docs[i] && read[i].ok) << widths << " " << i;
                EXPECT_EQ(read[i].text, "AB\nAB\nAB") << widths << " " << i;
                EXPECT_EQ(read[i].gaps, expected.gaps) << widths << " " << i;
                // Each counts the faces its fonts hold, as with faces of its own
                EXPECT_NEAR(static_cast<double>(detail::memory_in_use(*docs[i])), static_cast<double>(own_memory),
                            own_memory * 0.05)
                    << widths << " " << i;
            }
            // One face for each of the three font dictionaries, held by all four documents until
            // the last lets go.
            EXPECT_EQ(detail::shared_face_count(), faces_before + 3) << widths;
            docs.erase(docs.begin() + 1, docs.end());
            EXPECT_EQ(detail::shared_face_count(), faces_before + 3) << widths;
            docs.clear();
            EXPECT_EQ(detail::shared_face_count(), faces_before) << widths;
        }
        // A document with faces of its own shares none.
        auto another = parse_document(bytes, std::nullopt);
        ASSERT_TRUE(another && read_page(*another).ok);
        EXPECT_EQ(detail::shared_face_count(), faces_before);
    }
}

// A page setting its fonts by turns, again and again, reads each with its own widths every time,
// and loads each once a page.
TEST(FontPrograms, APageSettingItsFontsByTurnsReadsEachAsItself) {
    const Bytes bytes = to_bytes(three_fonts_pdf(true, 8));
    auto doc = parse_document(bytes, std::nullopt);
    ASSERT_TRUE(doc);
    for (int pass = 0; pass < 2; ++pass) {
        const ReadPage read = read_page(*doc);
        ASSERT_TRUE(read.ok);
        ASSERT_EQ(read.gaps.size(), 24u);
        for (std::size_t line = 0; line < read.gaps.size(); ++line)
            EXPECT_NEAR(read.gaps[line], line % 3 == 1 ? 10.0 : 5.0, 0.01) << pass << " " << line;
        EXPECT_EQ(detail::fonts_loaded(*doc), 3u * (pass + 1)) << pass;  // each job empties the store
    }
}

// A page that takes three fonts by turns, ten times, where the store holds one and a half of
// them: each took the place of the one before, and every use read and decoded its program again.
TEST(FontPrograms, APageTakingMoreFontsByTurnsThanTheStoreHoldsLoadsEachAtMostThreeTimes) {
    const std::string program = helvetica_program();
    std::string content;
    for (int round = 0; round < 10; ++round)
        for (int font = 1; font <= 3; ++font)
            content += fmt::format("BT /F{} 10 Tf 72 {} Td (AB) Tj ET ", font, 760 - 24 * round - 8 * font);
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica /Encoding /WinAnsiEncoding "
                             "/FirstChar 65 /LastChar 66 /Widths [500 500] /FontDescriptor 8 0 R >>";
    const Bytes bytes = to_bytes(build_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >> >>",
        stream_object("", content),
        font,
        font,
        font,
        "<< /Type /FontDescriptor /FontName /ABCDEF+Helvetica /Flags 32 /FontBBox [0 -200 1000 900] "
        "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 9 0 R >>",
        stream_object("/Subtype /Type1C", program),
    }));
    std::string expected;
    for (int line = 0; line < 30; ++line) expected += line ? "\nAB" : "AB";
    for (const FontFaces faces : {FontFaces::Own, FontFaces::SharedAcrossThreads}) {
        auto doc = parse_document(bytes, std::nullopt, nullptr, nullptr, program.size() * 3 / 2, faces);
        ASSERT_TRUE(doc);
        for (int pass = 0; pass < 2; ++pass) {
            const ReadPage read = read_page(*doc);
            ASSERT_TRUE(read.ok);
            EXPECT_EQ(read.text, expected);
            ASSERT_EQ(read.gaps.size(), 30u);
            for (const float gap : read.gaps) EXPECT_NEAR(gap, 5.0, 0.01);
            // Loaded again as the store lets each go, until the page has loaded it kLoadsBeforeHeld
            // times; then held.
            EXPECT_LE(detail::fonts_loaded(*doc), 3u * detail::kLoadsBeforeHeld) << pass;
            EXPECT_GE(detail::fonts_held(*doc), 2u) << pass;
        }
    }
}

}  // namespace
}  // namespace qw::render
