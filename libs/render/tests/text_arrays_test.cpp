#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "pdf_fixture.hpp"
#include "quirewell/render/document.hpp"
#include "quirewell/render/page.hpp"

namespace qw::render {
namespace {

using testing::build_pdf;
using testing::pages_pdf;
using testing::stream_object;
using testing::to_bytes;

PageJob text_job() { return PageJob{0, 1, 0, 0, 0, 0, 0, 1.0f, JobKind::Text}; }

std::vector<TextChar> page_chars(const std::string& pdf) {
    auto doc = TextDocument::open(to_bytes(pdf), {});
    PageTextResult r = doc.page_text(text_job());
    EXPECT_FALSE(r.error) << *r.error;
    return r.text ? r.text->characters : std::vector<TextChar>{};
}

std::string chars_text(const std::vector<TextChar>& chars) {
    std::string out;
    for (const TextChar& c : chars) out += c.text;
    return out;
}

void expect_same_chars(const std::vector<TextChar>& got, const std::vector<TextChar>& want, const std::string& what) {
    ASSERT_EQ(chars_text(got), chars_text(want)) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].x0, want[i].x0) << what << " character " << i;
        EXPECT_FLOAT_EQ(got[i].x1, want[i].x1) << what << " character " << i;
        EXPECT_FLOAT_EQ(got[i].y0, want[i].y0) << what << " character " << i;
    }
}

// Each text array reads as the same text shown piece by piece, its strings with Tj and its
// numbers with arrays of nothing else.
TEST(TextArrays, ReadAsTheirPiecesShownOneByOne) {
    const std::string long_run(300, 'x');
    struct Case {
        std::string arrays;
        std::string pieces;
    };
    const std::vector<Case> cases = {
        {"[(Kerned) -250 (words) 120 (here)] TJ", "(Kerned) Tj [-250] TJ (words) Tj [120] TJ (here) Tj"},
        {"[(A) -1000.5 (B) .25 (C)] TJ", "(A) Tj [-1000.5] TJ (B) Tj [.25] TJ (C) Tj"},
        {"[-300 (lead) -300 -300 (twice) ()] TJ", "[-300] TJ (lead) Tj [-300] TJ [-300] TJ (twice) Tj"},
        {"[(" + long_run + ") -100 (y)] TJ", "(" + long_run + ") Tj [-100] TJ (y) Tj"},
        // An array that is never shown leaves the next one alone
        {"[(never)] Tj [(A) -200 (B)] TJ [(dropped)] [(C)] TJ", "(A) Tj [-200] TJ (B) Tj (C) Tj"},
        {"[(one)] TJ [(two) -50] TJ 72 650 Td [(three)] TJ", "(one) Tj (two) Tj [-50] TJ 72 650 Td (three) Tj"},
    };
    for (const Case& c : cases) {
        const auto page = [](const std::string& shows) {
            return pages_pdf({{"BT /F1 12 Tf 72 700 Td " + shows + " ET\n"}});
        };
        const std::vector<TextChar> got = page_chars(page(c.arrays));
        EXPECT_FALSE(got.empty()) << c.arrays;
        expect_same_chars(got, page_chars(page(c.pieces)), c.arrays);
    }
}

TEST(TextArrays, KernsMoveByThousandthsOfTheFontSize) {
    // Helvetica: A and B are 667 units wide; 1000 units back at 10 points is 10 points on.
    const auto chars = page_chars(pages_pdf({{"BT /F1 10 Tf 72 700 Td [(AB) -1000 (B)] TJ ET\n"}}));
    ASSERT_EQ(chars_text(chars), "ABB");
    EXPECT_NEAR(chars[0].x0, 72, 1e-3);
    EXPECT_NEAR(chars[1].x0, 78.67, 1e-3);
    EXPECT_NEAR(chars[2].x0, 95.34, 1e-3);
}

// A Type 3 glyph painted in the colour of the text it is shown in runs its own content while the
// outer array is being shown; that content's arrays are read too, and the outer array's pieces
// after it are still its own.
TEST(TextArrays, ArraysShownInsideAnArrayBeingShown) {
    const auto page = [](const std::string& shows) {
        return build_pdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /T3 5 0 R /F1 7 0 R >> >> "
            "/Contents 4 0 R >>",
            stream_object("", "BT /T3 20 Tf 72 700 Td " + shows + " ET"),
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /g 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /g] >> "
            "/FirstChar 65 /LastChar 65 /Widths [1000] /Resources << /Font << /F1 7 0 R >> >> >>",
            stream_object("", "1000 0 d0 0 0 10 10 re f BT /F1 500 Tf 0 100 Td [(in) -100 (ner)] TJ ET"),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        });
    };
    const std::vector<TextChar> got = page_chars(page("[(A) -500 (AA) 250 (A)] TJ"));
    EXPECT_EQ(got.size(), 4u * (1 + 5)) << chars_text(got);  // each glyph and the five letters it draws
    expect_same_chars(got, page_chars(page("(A) Tj [-500] TJ (AA) Tj [250] TJ (A) Tj")), "Type 3");
}

}  // namespace
}  // namespace qw::render
