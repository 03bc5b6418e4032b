/*
 * Checks how text under a mark is taken out of page content and what the removal leaves behind.
 * Tests of the removal itself pass a small content stream with areas or a page box to run(), then
 * compare the rewritten operators and glyph counts it returns. Removed glyphs must leave a TJ
 * adjustment as wide as they were, or the text after them would move. Fonts with flat, tall and
 * low-hanging glyphs show when a glyph counts as covered. Text-state operators, number formatting
 * and the note on partly covered glyphs are tested by direct calls.
 */
#include <gtest/gtest.h>

#include "interp_helpers.hpp"
#include "quirewell/redact/redact.hpp"

namespace qw::redact {
namespace {

using testing::run;

// Flat font at size 10: each glyph is 5 units wide, so "Hello" at x 100 covers 100..125.
TEST(TextRemoval, CasesAndTheirRewrittenOperations) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<Area> areas;
        std::string expected;
        std::uint64_t glyphs;
    };
    const std::string start = "BT /F1 10 Tf 100 700 Td ";
    // A TJ number moves the pen back by thousandths of the font size, so a gap is negative. Both l
    // cover 110 to 120, 10 units at size 10, giving -1000. In the merged case B's 500, the
    // existing 250 and C's 500 become one -1250. The double quote case adds 1.5 of character
    // spacing to the 5 of H, giving -650, and the removed space carries 3 of word spacing, giving
    // -800. In the sliver case A stays, as the mark covers 0.5 of its 5 units.
    const Case cases[] = {
        {"both l", start + "(Hello) Tj ET", {{110, 695, 120, 710}},
         "BT\n/F1 10 Tf\n100 700 Td\n[(He) -1000 (o)] TJ\nET\n", 2},
        {"TJ merges", start + "[(AB) -250 (CD)] TJ ET", {{105.1, 695, 116, 710}},
         "BT\n/F1 10 Tf\n100 700 Td\n[(A) -1250 (D)] TJ\nET\n", 2},
        {"quote", start + "12 TL (Hi) ' ET", {{100, 680, 104, 700}},
         "BT\n/F1 10 Tf\n100 700 Td\n12 TL\nT*\n[-500 (i)] TJ\nET\n", 1},
        {"double quote", start + "12 TL 2 1.5 (Hi) \" ET", {{100, 680, 104, 700}},
         "BT\n/F1 10 Tf\n100 700 Td\n12 TL\n2 Tw\n1.5 Tc\nT*\n[-650 (i)] TJ\nET\n", 1},
        {"space carries word spacing", start + "3 Tw (a b) Tj ET", {{105.5, 695, 109, 710}},
         "BT\n/F1 10 Tf\n100 700 Td\n3 Tw\n[(a) -800 (b)] TJ\nET\n", 1},
        {"hex kept when untouched", start + "<4142> Tj ET", {{300, 0, 400, 10}}, "unchanged", 0},
        {"hex dropped once edited", start + "<4142> Tj ET", {{100, 695, 104, 710}},
         "BT\n/F1 10 Tf\n100 700 Td\n[-500 (B)] TJ\nET\n", 1},
        {"sliver at edge stays", start + "(AB) Tj ET", {{104.5, 695, 120, 710}},
         "BT\n/F1 10 Tf\n100 700 Td\n[(A) -500] TJ\nET\n", 1},
        {"size zero drops without adjustment", "BT /F1 0 Tf 100 700 Td (AB) Tj ET", {{99, 699, 101, 701}},
         "BT\n/F1 0 Tf\n100 700 Td\n[] TJ\nET\n", 2},
        {"no areas", start + "(Hello) Tj ET", {}, "unchanged", 0},
    };
    for (const auto& c : cases) {
        // A rewritten quote operator comes back as separate steps, T* and for the double quote Tw
        // and Tc before it, because TJ neither changes line nor sets spacing.
        auto r = run(c.content, c.areas);
        EXPECT_EQ(r.text, c.expected) << c.name;
        EXPECT_EQ(r.report.glyphs_removed, c.glyphs) << c.name;
        // Count-only repeats the search without editing: the number moves from the report to
        // outcome.still_found.
        auto counted = run(c.content, c.areas, true);
        EXPECT_EQ(counted.text, "unchanged") << c.name;
        EXPECT_EQ(counted.outcome.still_found, c.glyphs) << c.name;
        EXPECT_EQ(counted.report.glyphs_removed, 0u) << c.name;
    }
}

TEST(TextRemoval, IntegralAdjustmentIsAnInteger) {
    auto r = run("BT /F1 10 Tf 100 700 Td (Hello) Tj ET", {{110, 695, 120, 710}});
    auto ops = content::decode(std::vector<std::uint8_t>(r.text.begin(), r.text.end()));
    ASSERT_EQ(ops.size(), 5u);
    const auto& array = *ops[3].operands.at(0).as_array();
    ASSERT_EQ(array.size(), 3u);
    EXPECT_TRUE(array[1].is_integer());
    EXPECT_EQ(*array[1].as_integer(), -1000);
}

TEST(TextRemoval, ContentNumberForm) {
    // Whole values become integers and the rest are rounded to four decimals, halves going away
    // from zero: 1.23456 gives 1.2346 and -0.00005 gives -0.0001.
    EXPECT_EQ(interp::content_number(3.0), cos::Object(3));
    EXPECT_EQ(interp::content_number(-2.5), cos::Object(-2.5));
    EXPECT_EQ(interp::content_number(1.23456), cos::Object(1.2346));
    EXPECT_EQ(interp::content_number(-0.00005), cos::Object(-0.0001));
    // Whole as well, but a value this large stays real.
    EXPECT_TRUE(interp::content_number(1e16).is_real());
}

TEST(TextRemoval, TextStateOperators) {
    // One state is carried through all the calls, so their order matters: T* below uses the
    // leading that TD has just set.
    interp::GraphicsState gs;
    interp::TextMatrices tm;
    auto apply = [&](const char* op, std::vector<cos::Object> args) {
        interp::text_state_operation(gs, tm, content::Operation::make(op, std::move(args)));
    };
    apply("Tz", {cos::Object(50)});
    EXPECT_EQ(gs.horizontal_scaling, 0.5);
    apply("Tz", {});
    EXPECT_EQ(gs.horizontal_scaling, 1.0);
    // TD sets the leading to the negated y, 14, and moves to (10, -14); T* then goes down another
    // 14 to -28.
    apply("TD", {cos::Object(10), cos::Object(-14)});
    EXPECT_EQ(gs.leading, 14);
    apply("T*", {});
    EXPECT_EQ(tm.text, (interp::Matrix{1, 0, 0, 1, 10, -28}));
    // Fractions are cut off, not rounded. The 1e300 below is clamped, because converting a double
    // outside the integer's range is undefined behaviour.
    apply("Tr", {cos::Object(7.9)});
    EXPECT_EQ(gs.render_mode, 7);
    apply("Tr", {cos::Object(1e300)});
    EXPECT_EQ(gs.render_mode, INT64_MAX);
    apply("Tc", {cos::Object::name("x")});
    EXPECT_EQ(gs.char_spacing, 0);
    // Tm as the page interpreter reads it: the first six numbers, the missing ones as 0.
    apply("Tm", {cos::Object(2), cos::Object::name("x"), cos::Object(3)});
    // The name is skipped and not read as 0, so the 3 moves up into second place.
    EXPECT_EQ(tm.text, (interp::Matrix{2, 3, 0, 0, 0, 0}));
}

TEST(TextRemoval, HiddenTextMode) {
    struct Case {
        const char* name;
        std::string content;
        std::uint64_t glyphs;
    };
    // No areas are given; the page box is what makes run() look for hidden text. Text at x 900
    // lies beyond the 612 wide box, yet size zero text at the same spot is left alone.
    const Case cases[] = {
        {"invisible mode 3", "BT /F1 10 Tf 3 Tr 100 700 Td (ab) Tj ET", 2},
        {"clip-only mode 7", "BT /F1 10 Tf 7 Tr 100 700 Td (ab) Tj ET", 2},
        {"visible", "BT /F1 10 Tf 100 700 Td (ab) Tj ET", 0},
        {"off page", "BT /F1 10 Tf 900 700 Td (ab) Tj ET", 2},
        {"size zero visible", "BT /F1 0 Tf 900 700 Td (ab) Tj ET", 0},
    };
    for (const auto& c : cases) {
        auto doc = cos::Document::new_document();
        auto r = testing::run(doc, c.content, testing::font_resources(), {.page_box = Area{0, 0, 612, 792}});
        EXPECT_EQ(r.report.glyphs_removed, c.glyphs) << c.name;
        EXPECT_EQ(r.text == "unchanged", c.glyphs == 0) << c.name;
    }
}

// A font with the descent and ascent given, glyphs 500 thousandths wide.
cos::Dictionary tall_font_resources(double ascent, double descent) {
    auto font = testing::flat_font();
    font.dict()->set("FontDescriptor", cos::Object(cos::Dictionary{{"Type", cos::Object::name("FontDescriptor")},
                                                                       {"Ascent", cos::Object(ascent)},
                                                                       {"Descent", cos::Object(descent)}}));
    return cos::Dictionary{{"Font", cos::Object(cos::Dictionary{{"F1", std::move(font)}})}};
}

// The page-space box of a glyph-space rectangle (em units at size 10, from the first glyph's origin).
Area mapped(const interp::Matrix& m, double x0, double y0, double x1, double y1) {
    // With the upright matrix, for example, 0, -0.2, 1, 0.8 becomes 100 to 110 by 698 to 708.
    return content::transform_rect(m, {x0 * 10, y0 * 10, x1 * 10, y1 * 10});
}

// Lines 11.96 apart in a font reaching 1.127 above and 0.29 below the baseline: a mark over the
// band text search gives the upper line's word takes that word and nothing of the line below,
// whichever way the text is turned, scaled or slanted.
TEST(TextRemoval, TallFontsLoseOnlyTheMarkedLine) {
    struct Case {
        const char* name;
        interp::Matrix m;  // where the text is drawn, from text space to page space
    };
    const Case cases[] = {
        {"upright", {1, 0, 0, 1, 100, 700}},
        {"turned a quarter", {0, 1, -1, 0, 300, 100}},
        {"upside down", {-1, 0, 0, -1, 400, 700}},
        {"scaled and slanted", {1.6, 0, 0.4, 2, 100, 400}},
    };
    // At size 10 the lower line's ascent reaches 11.27 above its baseline of -11.96, to -0.69,
    // while the first mark goes down to -2. The full font boxes overlap, so testing against them
    // would take CD too.
    const std::string text = "BT /F1 10 Tf (AB) Tj 0 -11.96 Td (CD) Tj ET";
    for (const auto& c : cases) {
        const std::string content = fmt::format("q {} {} {} {} {} {} cm ", c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5]) +
                                    text + " Q";
        auto doc = cos::Document::new_document();
        const auto resources = tall_font_resources(1127, -290);
        auto r = testing::run(doc, content, resources, {.areas = {mapped(c.m, 0, -0.2, 1, 0.8)}});
        EXPECT_EQ(r.report.glyphs_removed, 2u) << c.name << "\n" << r.text;
        // A and B are 0.5 em wide each, so a mark from 0 to 1 covers the word exactly.
        EXPECT_EQ(r.report.glyphs_partly_outside, 0u) << c.name;
        EXPECT_NE(r.text.find("(CD) Tj"), std::string::npos) << c.name << "\n" << r.text;
        // A mark reaching 1.5 points (at size 10) into the lower line's band takes its glyphs too.
        auto deeper = testing::run(doc, content, resources, {.areas = {mapped(c.m, 0, -0.55, 1, 0.8)}});
        // The deeper mark ends at -5.5 and the lower line's band begins at -11.96 + 8 = -3.96, an
        // overlap of 1.54.
        EXPECT_EQ(deeper.report.glyphs_removed, 4u) << c.name << "\n" << deeper.text;
    }
}

// A Type 3 font whose glyphs hang far below the baseline, as a large-operator face's do.
cos::Dictionary low_type3_resources() {
    cos::Array widths(95, cos::Object(500));
    auto numbers = [](std::initializer_list<double> v) {
        cos::Array a;
        for (double x : v) a.push_back(cos::Object(x));
        return cos::Object(std::move(a));
    };
    // The 0.001 matrix turns the width 500 into 0.5 em and the box into -2.96 to 0.04 em.
    // /CharProcs is empty, so that box is what describes the glyphs' height.
    cos::Dictionary font{{"Type", cos::Object::name("Font")},
                         {"Subtype", cos::Object::name("Type3")},
                         {"FontMatrix", numbers({0.001, 0, 0, 0.001, 0, 0})},
                         {"FontBBox", numbers({0, -2960, 1000, 40})},
                         {"FirstChar", cos::Object(32)},
                         {"LastChar", cos::Object(126)},
                         {"Widths", cos::Object(std::move(widths))},
                         {"CharProcs", cos::Object(cos::Dictionary{})}};
    return cos::Dictionary{{"Font", cos::Object(cos::Dictionary{{"F1", cos::Object(std::move(font))}})}};
}

TEST(TextRemoval, GlyphsPartlyOutsideTheMarksAreCounted) {
    struct Case {
        const char* name;
        cos::Dictionary resources;
        Area area;  // em units from the origin of (AB) at size 10
        std::uint64_t glyphs, partly_outside;
    };
    // A spans 0 to 0.5 em and B 0.5 to 1. A mark from 0.25 takes A although half of it lies
    // outside, hence 2 removed and 1 partly outside. The Type 3 glyphs are 3.0 em tall: a mark
    // covering 2.6 of that takes them, one covering 0.9 does not.
    const Case cases[] = {
        {"word inside", tall_font_resources(1127, -290), {0, -0.2, 1, 0.8}, 2, 0},
        {"half of A", tall_font_resources(1127, -290), {0.25, -0.2, 1, 0.8}, 2, 1},
        {"top half of the line", tall_font_resources(1127, -290), {0, 0.3, 1, 0.8}, 2, 2},
        // Most of a glyph set below the band under the mark takes it, though the mark misses the band.
        {"low glyphs, mark over most of them", low_type3_resources(), {0, -2.9, 1, -0.3}, 2, 2},
        {"low glyphs, mark over a quarter", low_type3_resources(), {0, -2.9, 1, -2}, 0, 0},
    };
    for (const auto& c : cases) {
        auto doc = cos::Document::new_document();
        // The same shift as the Td in the content, so that areas measured from the text's origin
        // land on it.
        const interp::Matrix m{1, 0, 0, 1, 100, 700};
        auto r = testing::run(doc, "BT /F1 10 Tf 100 700 Td (AB) Tj ET", c.resources,
                              {.areas = {mapped(m, c.area.x0, c.area.y0, c.area.x1, c.area.y1)}});
        EXPECT_EQ(r.report.glyphs_removed, c.glyphs) << c.name;
        EXPECT_EQ(r.report.glyphs_partly_outside, c.partly_outside) << c.name;
    }
}

TEST(PartlyOutsideNote, CountsInTheRightNumber) {
    const std::vector<std::pair<std::uint64_t, std::optional<std::string>>> cases = {
        {0, std::nullopt},
        {1, "1 glyph partly outside the marks was removed"},
        {2, "2 glyphs partly outside the marks were removed"},
    };
    // Zero gives no note at all instead of a note about 0 glyphs.
    for (const auto& [count, note] : cases) {
        ApplyReport report;
        report.glyphs_partly_outside = count;
        EXPECT_EQ(partly_outside_note(report), note) << count;
    }
}

}  // namespace
}  // namespace qw::redact
