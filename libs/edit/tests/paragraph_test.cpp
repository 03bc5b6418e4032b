/*
 * Exercises paragraph editing end to end on tiny one-page PDFs built in memory, then the layout
 * helpers beneath it. Most edits go through one helper that loads a fresh document, edits it and
 * returns the first content stream, or the refusal message when the edit fails, so a string search
 * can check either outcome. The expected fragments pin down operator order, because the rewritten
 * block has to leave the graphics and text state as the content after it expects. The last tests
 * call measuring, wrapping and operator building directly with hand-computed widths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quirewell/edit/text.hpp"
#include "quirewell/fonts/metrics.hpp"
#include "text_fixture.hpp"

namespace qw::edit {
namespace {

using namespace testing;

// Baselines fall at 700, 686 and 672, an even step of 14 that makes the three shows one paragraph.
// Tests below look for that same step as "0 -14 Td".
const char* kThreeLines =
    "BT /F1 12 Tf 72 700 Td (The quick brown fox) Tj 0 -14 Td (jumps over the lazy) Tj 0 -14 Td (dog.) Tj ET";

// A refusal comes back as its message in place of page content. Passing nullopt for the text keeps
// the paragraph's own words, so only the settings in the change apply.
std::string edited(const std::string& content, std::optional<std::string> text, const ParagraphChange& change,
                   std::size_t paragraph = 0) {
    cos::Document doc = load(text_pdf({content}));
    // The view points into the `text` parameter, which lives until this function returns and so
    // outlasts the call.
    Result<void> r = edit_paragraph(doc, 0, paragraph, text ? std::optional<std::string_view>(*text) : std::nullopt, change);
    if (!r) return to_string(r.error());
    Result<pagetree::Page> page = page_at(doc, 0);
    const std::vector<ContentStream> streams = page_content_streams(doc, page->dictionary);
    // Only the first stream is read, which is enough here because each caller supplies a single
    // content string.
    return std::string(streams[0].data.begin(), streams[0].data.end());
}

TEST(EditParagraph, Refusals) {
    // Infinity and NaN are tried because ordinary range comparisons treat them differently: each
    // comparison with NaN is false, so it needs a check of its own.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string content;
        std::size_t paragraph;
        ParagraphChange change;
        const char* message;
    };
    ParagraphChange far;
    far.offset = std::pair{inf, 0.0};
    ParagraphChange nan_width;
    nan_width.width = nan;
    ParagraphChange moved;
    moved.offset = std::pair{10.0, 0.0};
    // Paragraph indexes count from 0 while messages count from 1, so index 2 is reported as
    // paragraph 3. In the last case the cm matrix is all zeros; its determinant is 0, so a shift
    // on the page can't be converted into the paragraph's own space.
    const Case cases[] = {
        {kThreeLines, 2, {}, "page 1 has no paragraph 3"},
        {kThreeLines, 0, far, "the paragraph can't be moved that far"},
        {kThreeLines, 0, nan_width, "the paragraph's width must be a number"},
        {"0 0 0 0 0 0 cm BT /F1 12 Tf 72 700 Td (flat) Tj ET", 0, moved,
         "the paragraph is drawn in a space it can't be moved in"},
    };
    for (const Case& c : cases) EXPECT_EQ(edited(c.content, std::nullopt, c.change, c.paragraph), c.message);
    // Moving by nothing needs no inverse.
    ParagraphChange still;
    still.offset = std::pair{0.0, 0.0};
    EXPECT_EQ(edited("0 0 0 0 0 0 cm BT /F1 12 Tf 72 700 Td (flat) Tj ET", std::nullopt, still).find("cm\nBT"),
              std::string::npos);
}

// Text shown without a font makes no line, so there is no paragraph to edit.
TEST(EditParagraph, TextWithoutFont) {
    cos::Document doc = load(text_pdf({"BT 72 700 Td (x) Tj ET"}));
    EXPECT_EQ(to_string(edit_paragraph(doc, 0, 0, std::nullopt, {}).error()), "page 1 has no paragraph 1");
}

TEST(EditParagraph, RelayoutWithOwnText) {
    // Passing no text and an empty change still lays the paragraph out again, which shows the form
    // of the rewritten block without any other effect mixed in.
    const std::string out = edited(kThreeLines, std::nullopt, {});
    // One block in place of the three shows, the begin state restored after it.
    const std::size_t dog = out.find("(dog.) Tj");
    ASSERT_NE(dog, std::string::npos) << out;
    // Searching again from one past the first hit proves the last line is shown once, so the old
    // show was taken out and not just joined by a new one.
    EXPECT_EQ(out.find("(dog.) Tj", dog + 1), std::string::npos) << out;
    // The block spells out its font, spacing, scaling, leading and rise and starts from an
    // absolute Tm, so it doesn't depend on whatever state came before it.
    EXPECT_NE(out.find("q\nBT\n/F1 12 Tf\n0 Tc\n0 Tw\n100 Tz\n0 TL\n0 Ts\n1 0 0 1 72 700 Tm\n"), std::string::npos) << out;
    EXPECT_NE(out.find("0 -14 Td\n"), std::string::npos) << out;
    // No Tf follows Q here, because no font had been set yet when the original text object began.
    // Compare the shared text object test, where the heading had already set /F1.
    EXPECT_NE(out.find("ET\nQ\n0 Tc\n0 Tw\n100 Tz\n0 TL\n0 Ts\nBT\n"), std::string::npos) << out;
    QW_NEED_TOOL("pdftotext");
    // The helper returns only a string, so a second document is loaded here to have something to
    // save and read back.
    cos::Document doc = load(text_pdf({kThreeLines}));
    ASSERT_TRUE(edit_paragraph(doc, 0, 0, "Brand new words for this paragraph", {}));
    SavedFile file(doc);
    expect_qpdf_clean(file);
    const std::string shown = page_text(file, 1);
    EXPECT_NE(shown.find("Brand new"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("quick"), std::string::npos) << shown;
}

TEST(EditParagraph, SizeWidthAndSpacing) {
    ParagraphChange zero;
    zero.size = 0;
    // A size of 0 is raised to 0.1 rather than refused.
    EXPECT_NE(edited(kThreeLines, std::nullopt, zero).find("/F1 0.1 Tf"), std::string::npos);
    // Width 1 is raised to the font size: one word per line.
    ParagraphChange narrow;
    narrow.width = 1;
    const std::string out = edited(kThreeLines, "aa bb", narrow);
    // The limit becomes 12, yet "aa" alone is about 13.3 wide in Helvetica at size 12. A word
    // wider than the limit still gets a whole line, and the original 14-point step is kept.
    EXPECT_NE(out.find("(aa) Tj\n0 -14 Td\n(bb) Tj"), std::string::npos) << out;
    ParagraphChange wide;
    // Widths are capped as well as raised: 20,000 becomes 14,400.
    wide.width = 20'000;
    wide.line_spacing = 2;
    wide.align = ParagraphAlign::Right;
    const std::string right = edited(kThreeLines, "x", wide);
    // Right-aligned in 14,400 points: offset 14,400 less the width of "x", one line only.
    const double w = fonts::helvetica_width("x", 12);
    EXPECT_NE(right.find(fmt::format("{} 0 Td\n(x) Tj", content::format_number(14'400 - w))), std::string::npos)
        << right;
}

TEST(EditParagraph, StandardAndJapaneseFonts) {
    // Characters the own font lacks but WinAnsi has: the standard font of the paragraph's family.
    const std::string out = edited("BT /F2 12 Tf 72 700 Td (Hello) Tj ET", "caf\xC3\xA9", {});
    // The replacement font keeps the bold and oblique style of the paragraph's font as well as its
    // family.
    EXPECT_NE(out.find("/QWEdHelveticaBoldOblique 12 Tf"), std::string::npos) << out;
    ParagraphChange chosen;
    chosen.font = FontChoice{true, StandardFamily::Courier, false};
    chosen.color = Rgb{1, 0, 0};
    chosen.underline = true;
    const std::string courier = edited(kThreeLines, std::nullopt, chosen);
    EXPECT_NE(courier.find("/QWEdCourierBold 12 Tf"), std::string::npos) << courier;
    EXPECT_NE(courier.find("1 0 0 rg\n"), std::string::npos);
    // Text is painted with the fill colour (rg) but the underline is a stroked line, so the colour
    // has to be set a second time with RG. The line width grows with the text: 0.72 is 0.06 of the
    // 12-point size.
    EXPECT_NE(courier.find("1 0 0 RG\n0.72 w\n"), std::string::npos) << courier;
    const std::string japanese = edited(kThreeLines, "\xE6\x97\xA5\xE6\x9C\xAC", chosen);
    // The characters decide over the choice: Courier can't show these two, so the Japanese font is
    // used even though `chosen` asks for Courier Bold.
    EXPECT_NE(japanese.find("/QWJp 12 Tf"), std::string::npos) << japanese;
}

TEST(EditParagraph, MoveMovesTheListedBox) {
    cos::Document doc = load(text_pdf({kThreeLines}));
    // The box is copied out because the list it comes from is a temporary, and it must be read
    // before the edit changes the page.
    const Box before = (*page_paragraphs(doc, 0))[0].bbox;
    ParagraphChange change;
    change.offset = std::pair{10.0, -20.0};
    ASSERT_TRUE(edit_paragraph(doc, 0, 0, std::nullopt, change));
    Result<std::vector<Paragraph>> after = page_paragraphs(doc, 0);
    ASSERT_TRUE(after);
    // Exactly one paragraph must be listed: a second one would mean the old text was left in place
    // beside the moved copy.
    ASSERT_EQ(after->size(), 1u);
    EXPECT_NEAR((*after)[0].bbox[0], before[0] + 10, 1e-6);
    EXPECT_NEAR((*after)[0].bbox[1], before[1] - 20, 1e-6);
    EXPECT_NEAR((*after)[0].bbox[3], before[3] - 20, 1e-6);
    SavedFile file(doc);
    expect_qpdf_clean(file);
}

TEST(EditParagraph, SharedTextObjectIsClosedAndReopened) {
    const std::string out =
        edited("BT /F1 12 Tf 72 700 Td (Heading) Tj 0 -40 Td (Body text) Tj ET", "Changed", {}, 1);
    // The 40-point gap makes the body text paragraph 1. The heading shares its text object, so
    // that object is closed with ET before q, which isn't allowed between BT and ET.
    EXPECT_NE(out.find("(Heading) Tj\n0 -40 Td\nET\nq\nBT\n"), std::string::npos) << out;
    // The reopened text object gets the position that the original Td had reached, 700 - 40 = 660,
    // so anything that followed would still start from the right place.
    EXPECT_NE(out.find("ET\nQ\n/F1 12 Tf\n0 Tc\n0 Tw\n100 Tz\n0 TL\n0 Ts\nBT\n1 0 0 1 72 660 Tm\nET\n"), std::string::npos)
        << out;
}

// Operands are rounded to four decimals, and whole values become integers, as 3.0 does. The
// exceptions are 1e15, which stays real despite being whole, and -0.00004, which stays real
// although it rounds to zero.
TEST(TextLayout, NumbersAndMatrices) {
    EXPECT_EQ(number_operand(2.5), cos::Object(2.5));
    EXPECT_EQ(number_operand(3.0), cos::Object(3));
    EXPECT_EQ(number_operand(1.0 / 3), cos::Object(0.3333));
    EXPECT_TRUE(number_operand(1e15).is_real());
    EXPECT_TRUE(number_operand(-0.00004).is_real());
    // A determinant of 1e-13 counts as no inverse, so the cut-off is a small tolerance and not
    // exactly zero.
    EXPECT_EQ(invert_matrix({1e-13, 0, 0, 1, 0, 0}), std::nullopt);
    // The offsets are undone after scaling: -10 / 2 and -20 / 4 both give -5.
    EXPECT_EQ(invert_matrix({2, 0, 0, 4, 10, 20}), (Matrix{0.5, 0, 0, 0.25, -5, -5}));
}

TEST(TextLayout, MeasureAndWrap) {
    MeasureContext helvetica;
    helvetica.font_size = 10;
    const double plain = measure_text(helvetica, "abc");
    EXPECT_DOUBLE_EQ(plain, fonts::helvetica_width("abc", 10));
    helvetica.bold = true;
    // Bold Helvetica is estimated as 5% wider than regular instead of being measured from its own
    // table.
    EXPECT_DOUBLE_EQ(measure_text(helvetica, "abc"), plain * 1.05);
    MeasureContext times = helvetica;
    times.family = StandardFamily::Times;
    times.bold = false;
    const double regular = measure_text(times, "abc");
    times.bold = true;
    // Bold changes nothing for Times, so the 5% allowance belongs to Helvetica alone among the
    // three families tried here.
    EXPECT_DOUBLE_EQ(measure_text(times, "abc"), regular);
    MeasureContext courier = helvetica;
    courier.family = StandardFamily::Courier;
    courier.char_spacing = 1;
    courier.horizontal_scaling = 2;
    courier.scale = 0.5;
    // Each Courier character is 6 wide at size 10 and each gets 1 of spacing: 2 * 6 + 2 = 14, then
    // doubled by the scaling and halved by the scale. The copied bold flag is still set and adds
    // nothing.
    EXPECT_DOUBLE_EQ(measure_text(courier, "ab"), (2 * 6 + 2) * 2 * 0.5);
    fonts::FontInfo none = fonts::FontInfo::default_font();
    MeasureContext own = helvetica;
    own.own_font = &none;
    // An own font takes precedence over the family, and the default one has no widths to add up,
    // hence 0. The context holds only a pointer, so the font must outlive it.
    EXPECT_EQ(measure_text(own, "abc"), 0);

    // Blank input yields one empty line, never an empty list, so a caller can count on a first
    // line. The next case shows that a no-break space counts as blank too.
    EXPECT_EQ(wrap_words("", helvetica, 10), (std::vector<std::string>{""}));
    EXPECT_EQ(wrap_words("  \xC2\xA0 ", helvetica, 10), (std::vector<std::string>{""}));
    EXPECT_EQ(wrap_words("incomprehensibilities", helvetica, 10), (std::vector<std::string>{"incomprehensibilities"}));
    MeasureContext mono;
    mono.family = StandardFamily::Courier;
    mono.font_size = 10;
    // "ab cd" is five characters of 6, so 30, which just misses 29.9 and breaks at the space.
    EXPECT_EQ(wrap_words("ab cd\nef", mono, 29.9), (std::vector<std::string>{"ab", "cd", "ef"}));
    // A candidate exactly as wide as the limit fits.
    EXPECT_EQ(wrap_words("ab cd ef", mono, 30), (std::vector<std::string>{"ab cd", "ef"}));
}

TEST(TextLayout, StateAndStrokeOperations) {
    StateSnapshot state;
    state.fill = {content::Operation::make("cs", {cos::Object::name("Cs1")}),
                  content::Operation::make("scn", {cos::Object(0.2), cos::Object(0.4), cos::Object(0.6)})};
    const std::vector<content::Operation> ops = text_state_operations(state);
    // Five text state operations plus the two fill operations make seven. No Tf is written, since
    // this snapshot has no font.
    ASSERT_EQ(ops.size(), 7u);
    EXPECT_EQ(ops[0].op, "Tc");
    EXPECT_EQ(ops[2].op, "Tz");
    EXPECT_EQ(ops[2].operands[0], cos::Object(100));
    // Each fill operator is turned into its stroke twin, cs to CS and scn to SCN, with the
    // operands unchanged. This keeps a named colour space such as Cs1 working for underlines.
    const std::vector<content::Operation> stroke = stroke_color_operations(state.fill);
    const cos::ByteBuffer text = content::encode(stroke);
    EXPECT_EQ(std::string(text.begin(), text.end()), "/Cs1 CS\n0.2 0.4 0.6 SCN\n");
}

}  // namespace
}  // namespace qw::edit
