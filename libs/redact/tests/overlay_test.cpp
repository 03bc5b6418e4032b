/*
 * Pins down the PDF content that overlay_content writes for a redaction mark: a filled rectangle,
 * then optional text clipped to it. Each test builds a mark over a single area, changes a few
 * fields, and compares the resulting string in full or searches it for the operators of interest.
 * Expected sizes come from the same font metrics and number formatting that the library offers, so
 * both sides round alike.
 */
#include <gtest/gtest.h>

#include "quirewell/fonts/metrics.hpp"
#include "quirewell/redact/redact.hpp"

namespace qw::redact {
namespace {

RedactionMark mark(Area area, std::string text = {}) {
    RedactionMark m;
    m.areas = {area};
    m.interior_colour = std::array<double, 3>{0, 0, 0};
    m.overlay_text = std::move(text);
    return m;
}

// The span points at the caller's mark without copying it, so it is only good for the duration of
// this call.
std::string overlay(const RedactionMark& m) { return overlay_content(std::span(&m, 1)); }

TEST(Overlay, FillThenFittedText) {
    struct Case {
        const char* what;
        RedactionMark mark;
        std::string expected;
    };
    // Without an interior colour even the text "X" is dropped, and the result is empty.
    auto no_fill = mark({0, 0, 100, 10}, "X");
    no_fill.interior_colour.reset();
    auto odd_colours = mark({0, 0, 10, 10});
    odd_colours.interior_colour = std::array<double, 3>{2, -1, 0.00049};
    auto left = mark({10, 20, 110, 30}, "ID");
    // The text starts 1 point inside the left edge, at x = 11. Its baseline of 22.55 is the area's
    // middle, 25, less 0.35 of the 7-point size.
    left.quadding = 0;
    left.text_colour = {2, -1, 0.5};
    // 7 points on a height of 10 makes 0.7 * 2.8 = 1.96 here, just under the 2-point limit; the
    // fill is still written.
    auto tiny = mark({0, 0, 100, 2.8}, "ID");
    const Case cases[] = {
        {"no interior colour", no_fill, ""},
        {"colours as stored", odd_colours, "q 2 -1 0 rg\n0 0 10 10 re f\nQ\n"},
        {"left aligned, 7 points, colour clamped", left,
         "q 0 0 0 rg\n10 20 100 10 re f\nQ\n"
         "q 10 20 100 10 re W n BT 1 0 0.5 rg /QWHelv 7 Tf 1 0 0 1 11 22.55 Tm (ID) Tj ET Q\n"},
        {"below 2 points no text", tiny, "q 0 0 0 rg\n0 0 100 2.8 re f\nQ\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(overlay(c.mark), c.expected) << c.what;
}

TEST(Overlay, SizeAlignmentAndFonts) {
    // Automatic size on a 10-point area is 7 points, shrunk to fit the width minus 2.
    auto wide = mark({0, 0, 20, 10}, "REDACTED");
    const double width = fonts::helvetica_width("REDACTED", 7);
    // Text width grows in proportion to size, so scaling 7 by 18 / width makes the word exactly 18
    // wide.
    const std::string size = fmt_number(7 * 18 / width);
    EXPECT_NE(overlay(wide).find("/QWHelv " + size + " Tf"), std::string::npos) << overlay(wide);

    auto right = mark({0, 0, 200, 10}, "abcde");
    right.quadding = 2;
    right.font = static_cast<std::uint8_t>(MarkFont::Courier);
    right.font_size = 10;
    // Courier: 0.6 * 10 * 5 = 30 points, ending 1 point inside the right edge.
    EXPECT_NE(overlay(right).find("/QWCour 10 Tf 1 0 0 1 169 "), std::string::npos) << overlay(right);

    // A stated size is kept even where the text is far wider than its area.
    auto explicit_size = mark({0, 0, 10, 10}, "a long text");
    explicit_size.font_size = 9;
    explicit_size.font = static_cast<std::uint8_t>(MarkFont::Times);
    EXPECT_NE(overlay(explicit_size).find("/QWTimes 9 Tf"), std::string::npos);
}

TEST(Overlay, RepeatedTextFillsTheAreaUpToTheCap) {
    auto repeated = mark({0, 0, 100, 30}, "X");
    repeated.repeat = true;
    repeated.font_size = 10;
    const auto text = overlay(repeated);
    const double unit = fonts::helvetica_width("X ", 10);
    // Helvetica's "X " is 9.45 points wide at size 10, so 98 / 9.45 truncates to 10 copies a line.
    const auto columns = static_cast<std::size_t>(98 / unit);
    std::string line;
    for (std::size_t i = 0; i < columns; ++i) line += (i ? " X" : "X");
    std::size_t lines = 0;
    // The parentheses in the search make a line with more or fewer copies not count.
    for (auto at = text.find("(" + line + ") Tj"); at != std::string::npos; at = text.find("(" + line + ") Tj", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << text;

    // A huge area asks for billions of copies: the area gets at most the cap.
    auto huge = mark({0, 0, 1e7, 1e7}, "X");
    huge.repeat = true;
    huge.font_size = 2;
    const auto big = overlay(huge);
    std::size_t copies = 0;
    // No operator or font name in the output has a capital X, so each one found is a copy.
    for (char c : big) copies += c == 'X' ? 1 : 0;
    EXPECT_LE(copies, kMaxOverlayRepeats);
    EXPECT_GT(copies, 0u);
}

TEST(Overlay, Numbers) {
    // Three decimals at most, with trailing zeros dropped.
    const std::pair<double, const char*> cases[] = {{1.5, "1.5"}, {2, "2"}, {12.3456, "12.346"}, {0.0004, "0"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(fmt_number(value), text) << value;
}

}  // namespace
}  // namespace qw::redact
