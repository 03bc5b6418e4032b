/*
 * Checks the invisible text that makes recognised words searchable. Hand-placed words are first
 * compared with the exact operators expected for them. Then a drawn page is recognised, its pixel
 * boxes are turned into page coordinates, and a new PDF holding nothing but the resulting layer is
 * read back with pdftotext. The words must come back in order, near where they were seen, while
 * the rendered page stays white.
 */
#include <cstdio>
#include <filesystem>
#include <regex>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quirewell/fonts/metrics.hpp"

using namespace qw::ocr;
using namespace qw::ocr::testing;
namespace fs = std::filesystem;

namespace {

// Render mode 3 neither fills nor strokes the glyphs. The font size of 1 leaves all scaling to the
// matrix each word sets with Tm.
constexpr std::string_view kOpen = "/OCR BMC\nBT\n3 Tr\n/QWHelv 1 Tf\n";
constexpr std::string_view kClose = "ET\nEMC\n";

// Takes the origin, then the vector along the word's width, then the one along its height. For
// upright text the origin is the lower left corner of the box.
PlacedWord placed(std::string text, double ox, double oy, double xx, double xy, double yx, double yy) {
    return {std::move(text), {ox, oy}, {xx, xy}, {yx, yy}};
}

// A word as wide as its natural width and 0.93 high, so that its matrix is the unit one.
PlacedWord unit(std::string text) {
    // Measured before the text is moved into the word.
    const double w = qw::fonts::helvetica_width(text, 1.0);
    return placed(std::move(text), 0, 0, w, 0, 0, 0.93);
}

}  // namespace

TEST(TextLayer, Words) {
    // For "b", 0.556 em wide, a width of 5.56 gives a scale of 10 and a height of 9.3 / 0.93 gives
    // 10 too. The baseline lies 0.21 em above the origin, at 2 + 0.21 * 10 = 4.1. In the turned
    // case the height vector points left, so the same shift moves x instead: 100 - 0.21 * 12.9032
    // = 97.2903.
    struct Case {
        std::vector<PlacedWord> words;
        std::string lines;  // between the opening and the closing
    } cases[] = {
        {{}, ""},
        {{placed("Hello", 100, 700, 50, 0, 0, 12)}, "21.6263 0 0 12.9032 100 702.7097 Tm (Hello) Tj\n"},
        // A page turned by 90 degrees: the text runs up the page.
        {{placed("Hello", 100, 700, 0, 50, -12, 0)}, "0 21.6263 -12.9032 0 97.2903 700 Tm (Hello) Tj\n"},
        // No height or no text: left out, the neighbours stay.
        {{placed("a", 0, 0, 5, 0, 0, 0), placed("", 0, 0, 5, 0, 0, 9.3), placed("b", 1, 2, 5.56, 0, 0, 9.3)},
         "10 0 0 10 1 4.1 Tm (b) Tj\n"},
        {{unit("a(b)\\")}, "1 0 0 1 0 0.21 Tm (a\\(b\\)\\\\) Tj\n"},
        {{unit("\xe6\xbc\xa2\xc3\xa9")}, "1 0 0 1 0 0.21 Tm (?\xe9) Tj\n"},
        // Many words: one text object, one Tm each, nothing in between.
        {{unit("x"), unit("y"), unit("z")},
         "1 0 0 1 0 0.21 Tm (x) Tj\n1 0 0 1 0 0.21 Tm (y) Tj\n1 0 0 1 0 0.21 Tm (z) Tj\n"},
        // Tiny and negative-zero values are written 0.
        {{placed("Hello", -1e-10, -0.00001, 2.312, 1e-12, 0, 0.93)}, "1 0 0 1 0 0.21 Tm (Hello) Tj\n"},
    };
    // Comparing the whole output also shows that an empty list still yields the opening and
    // closing, and that UTF-8 input leaves as WinAnsi: é as the single byte E9, a character
    // without a code as a question mark.
    for (const Case& c : cases)
        EXPECT_EQ(text_layer(c.words), fmt::format("{}{}{}", kOpen, c.lines, kClose)) << c.lines;
}

namespace {

struct BoxedWord {
    std::string text;
    double x0, y0, x1, y1;  // top-down page coordinates, as pdftotext -bbox gives them
};

// Runs pdftotext and picks the words out of the HTML it writes beside the PDF, which the caller
// has to delete. Entities in the text are not decoded, so this suits plain words.
std::vector<BoxedWord> words_found(const fs::path& pdf) {
    const fs::path html = pdf.string() + ".html";
    EXPECT_EQ(std::system(fmt::format("pdftotext -bbox '{}' '{}'", pdf.string(), html.string()).c_str()), 0);
    const std::string text = qw::testing::read_file(html.string());
    static const std::regex kWord(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<BoxedWord> out;
    // The second iterator, default-constructed, is the end marker.
    for (std::sregex_iterator it(text.begin(), text.end(), kWord), end; it != end; ++it)
        out.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return out;
}

// Length shared by two intervals, 0 when they are apart. The product for x and y is the area two
// boxes share.
double overlap(double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); }

}  // namespace

TEST(TextLayer, RecognisedWordsBecomeSearchableWhereTheyWereSeen) {
    if (!qw::testing::have_tool("qpdf") || !qw::testing::have_tool("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext missing";
    auto page = render_first_page(hello_pdf("Quick brown foxes"));
    auto lines = recognize(shared_engine(), page.pixels, page.width, page.height);
    ASSERT_TRUE(lines) << to_string(lines.error());
    ASSERT_FALSE(lines->empty());

    // Pixel boxes to page space: a Letter page without rotation.
    std::vector<PlacedWord> placed_words;
    // Filled in step with placed_words, so that equal indexes mean the same word.
    std::vector<BoxedWord> expected;
    for (const Line& line : *lines)
        for (const Word& w : line) {
            // At 300 dpi a point is 300 / 72 pixels, so pixel 300 lies at 72 points.
            const double x0 = w.left / kScale, x1 = w.right / kScale;
            const double top = w.top / kScale, bottom = w.bottom / kScale;
            // Pixels count down from the top and page space counts up from the bottom of a page
            // 792 points high: a box ending 92 points below the top starts at y = 700.
            placed_words.push_back(placed(w.text, x0, 792 - bottom, x1 - x0, 0, 0, bottom - top));
            expected.push_back({w.text, x0, top, x1, bottom});
        }
    const std::string content = text_layer(placed_words);
    auto b = qw::testing::PdfBuilder::minimal();
    // The font's resource name must be the one text_layer writes, or the words would have no font.
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /QWHelv 5 0 R >> >> >>");
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    b.add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const fs::path file = fs::temp_directory_path() / fmt::format("ocr_layer_{}.pdf", ::getpid());
    qw::testing::write_file(file.string(), b.build());
    EXPECT_EQ(std::system(fmt::format("qpdf --check '{}' >/dev/null", file.string()).c_str()), 0);

    const auto found = words_found(file);
    // The loop below indexes both lists, so a difference in length has to end the test here.
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const BoxedWord &f = found[i], &e = expected[i];
        EXPECT_EQ(f.text, e.text);
        const double covered = overlap(f.x0, f.x1, e.x0, e.x1) * overlap(f.y0, f.y1, e.y0, e.y1);
        // The box read back follows the font and the recognised one the drawn letters, so they
        // need not coincide. For a recognised box of 40 by 10 points, more than 200 square points
        // must be shared.
        EXPECT_GT(covered, 0.5 * (e.x1 - e.x0) * (e.y1 - e.y0)) << e.text;
    }
    // The invisible layer draws nothing.
    auto drawn = render_first_page(qw::testing::read_file(file.string()));
    // The pixels are RGBA, so this asks for opaque white throughout.
    EXPECT_TRUE(std::all_of(drawn.pixels.begin(), drawn.pixels.end(), [](std::uint8_t v) { return v == 0xFF; }));
    fs::remove(file);
    fs::remove(file.string() + ".html");
}
