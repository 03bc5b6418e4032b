#include <gtest/gtest.h>

#include "interp_helpers.hpp"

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
        auto r = run(c.content, c.areas);
        EXPECT_EQ(r.text, c.expected) << c.name;
        EXPECT_EQ(r.report.glyphs_removed, c.glyphs) << c.name;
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
    EXPECT_EQ(interp::content_number(3.0), cos::Object(3));
    EXPECT_EQ(interp::content_number(-2.5), cos::Object(-2.5));
    EXPECT_EQ(interp::content_number(1.23456), cos::Object(1.2346));
    EXPECT_EQ(interp::content_number(-0.00005), cos::Object(-0.0001));
    EXPECT_TRUE(interp::content_number(1e16).is_real());
}

TEST(TextRemoval, TextStateOperators) {
    interp::GraphicsState gs;
    interp::TextMatrices tm;
    auto apply = [&](const char* op, std::vector<cos::Object> args) {
        interp::text_state_operation(gs, tm, content::Operation::make(op, std::move(args)));
    };
    apply("Tz", {cos::Object(50)});
    EXPECT_EQ(gs.horizontal_scaling, 0.5);
    apply("Tz", {});
    EXPECT_EQ(gs.horizontal_scaling, 1.0);
    apply("TD", {cos::Object(10), cos::Object(-14)});
    EXPECT_EQ(gs.leading, 14);
    apply("T*", {});
    EXPECT_EQ(tm.text, (interp::Matrix{1, 0, 0, 1, 10, -28}));
    apply("Tr", {cos::Object(7.9)});
    EXPECT_EQ(gs.render_mode, 7);
    apply("Tr", {cos::Object(1e300)});
    EXPECT_EQ(gs.render_mode, INT64_MAX);
    apply("Tc", {cos::Object::name("x")});
    EXPECT_EQ(gs.char_spacing, 0);
    apply("Tm", {cos::Object(1)});
    EXPECT_EQ(tm.text, (interp::Matrix{1, 0, 0, 1, 10, -28}));
}

TEST(TextRemoval, HiddenTextMode) {
    struct Case {
        const char* name;
        std::string content;
        std::uint64_t glyphs;
    };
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

}  // namespace
}  // namespace qw::redact
