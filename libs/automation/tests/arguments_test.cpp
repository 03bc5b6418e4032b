/*
 * Checks the helpers that read points, rectangles and colours from JSON tool arguments, map
 * displayed coordinates to PDF page space, and shape values for JSON results. The tests call free
 * functions directly, mostly from tables of inputs with the expected value or exact error text,
 * and need no server or document. Displayed space starts at the top left with y running down,
 * while page space starts at the bottom left with y running up, which explains most of the
 * expected numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "quirewell/annot/model.hpp"
#include "quirewell/automation/arguments.hpp"

namespace qw::automation {
namespace {

// Also checks the kind of error, so each comparison made through this helper covers both the text
// and its being an invalid argument.
std::string message_of(const ToolError& e) {
    EXPECT_TRUE(e.is_invalid_argument()) << e.fmt();
    return e.fmt();
}

// A missing key and null both mean "not given" and are no error for the optional form. Anything
// else has to be an array of exactly two numbers; a numeric string inside it isn't converted.
TEST(PointArguments, ShapesAndMessages) {
    struct Case {
        const char* args;
        std::optional<Point2> point;
        const char* message;
    };
    const Case cases[] = {
        {R"({"at": [10, 20.5]})", Point2{10, 20.5}, ""},
        {R"({"at": [-1e3, 0]})", Point2{-1000, 0}, ""},
        {R"({"at": null})", std::nullopt, ""},
        {R"({})", std::nullopt, ""},
        {R"({"at": [10]})", std::nullopt, "at must be an array of 2 numbers"},
        {R"({"at": [1, 2, 3]})", std::nullopt, "at must be an array of 2 numbers"},
        {R"({"at": []})", std::nullopt, "at must be an array of 2 numbers"},
        {R"({"at": "10,20"})", std::nullopt, "at must be an array of 2 numbers"},
        {R"({"at": [1, "2"]})", std::nullopt, "at must be an array of 2 numbers"},
        {R"({"at": {"x": 1, "y": 2}})", std::nullopt, "at must be an array of 2 numbers"},
        {R"({"at": true})", std::nullopt, "at must be an array of 2 numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const json args = json::parse(c.args);
        auto got = opt_point(args, "at");
        // An empty message marks a row that must succeed: its first character is the terminating
        // zero.
        if (*c.message) {
            ASSERT_FALSE(got);
            EXPECT_EQ(message_of(got.error()), c.message);
            // The required form passes on the same shape error; its label, "a note", is used just
            // when nothing was given.
            EXPECT_EQ(message_of(required_point(args, "at", "a note").error()), c.message);
        } else {
            ASSERT_TRUE(got) << got.error().fmt();
            EXPECT_EQ(*got, c.point);
        }
    }
    EXPECT_EQ(message_of(required_point(json::parse(R"({"at": null})"), "at", "a note").error()), "a note needs `at`");
    EXPECT_EQ(required_point(json::parse(R"({"at": [3, 4]})"), "at", "a note").value(), (Point2{3, 4}));
}

TEST(RectArguments, StrictAndLooseForms) {
    // The corners are out of order on purpose, with 100 before 50 and 700 before 650. Reading
    // keeps them as given; ordering is left to rect_to_pdf.
    const json given = json::parse(R"({"rect": [100, 700, 50, 650]})");
    EXPECT_EQ(opt_rect(given).value(), (Rect4{100, 700, 50, 650}));
    EXPECT_EQ(required_rect(given, "a rectangle").value(), (Rect4{100, 700, 50, 650}));
    for (const char* bad : {R"({"rect": [1, 2, 3]})", R"({"rect": [1, 2, 3, 4, 5]})", R"({"rect": [1, 2, "3", 4]})",
                            R"({"rect": "1 2 3 4"})", R"({"rect": [1, 2, 3, null]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(message_of(opt_rect(json::parse(bad)).error()), "rect must be an array of 4 numbers");
        EXPECT_EQ(message_of(required_rect(json::parse(bad), "a rectangle").error()),
                  "rect must be an array of 4 numbers");
    }
    EXPECT_EQ(opt_rect(json::parse(R"({"rect": null})")).value(), std::nullopt);
    EXPECT_EQ(message_of(required_rect(json::parse("{}"), "a rectangle").error()), "a rectangle needs `rect`");

    // The loose form picks out the numbers and skips the rest, including null, true and the nested
    // [1], so the result can be shorter than the input.
    EXPECT_EQ(number_list(json::parse(R"([10, "x", 20, null, [1], 30, 40.5, true])")),
              (std::vector<double>{10, 20, 30, 40.5}));
    // A value that isn't an array gives an empty list, not an error.
    EXPECT_TRUE(number_list(json::parse(R"({"a": 1})")).empty());
    EXPECT_TRUE(number_list(json(5)).empty());
    EXPECT_EQ(message_of(rect_error()), "rect must be 4 numbers");
}

// The US Letter page from the displayed side, for each rotation.
TEST(DisplayedToPdf, UndoesEachRotation) {
    struct Case {
        std::uint16_t rotation;
        // The displayed size. A quarter turn swaps the sides, so the 612 x 792 page shows as 792 x
        // 612.
        float width, height;
        std::array<float, 2> expected;
    };
    // Point (100, 100) worked through: unrotated, y is 792 - 100 = 692. At 90 the coordinates
    // swap, giving (100, 100). At 180, x is 612 - 100 = 512 and y stays 100. At 270 they swap and
    // both flip, giving (512, 692).
    const Case cases[] = {
        {0, 612, 792, {100, 692}},
        {90, 792, 612, {100, 100}},
        {180, 612, 792, {512, 100}},
        {270, 792, 612, {512, 692}},
        {45, 612, 792, {100, 692}},  // not a quarter turn: taken as unrotated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        const ViewBox view{0, 0, 612, 792, c.width, c.height, c.rotation};
        const auto p = displayed_to_pdf(view, 100, 100);
        EXPECT_NEAR(p[0], c.expected[0], 1e-3);
        EXPECT_NEAR(p[1], c.expected[1], 1e-3);
    }
}

TEST(DisplayedToPdf, OffsetBoxesPrecisionAndDegeneratePages) {
    // An offset crop box: rotation 90 gives (x0 + y, y0 + x).
    const ViewBox offset{50, 60, 250, 360, 300, 200, 90};
    const Point2 p = point_to_pdf(offset, 10, 20);
    // x is 50 + 20 = 70 and y is 60 + 10 = 70.
    EXPECT_NEAR(p[0], 70, 1e-3);
    EXPECT_NEAR(p[1], 70, 1e-3);

    // Single precision throughout: 100.1 comes back as the nearest float, widened.
    const ViewBox letter{0, 0, 612, 792, 612, 792, 0};
    const Point2 q = point_to_pdf(letter, 100.1, 0);
    EXPECT_EQ(q[0], static_cast<double>(100.1f));
    EXPECT_NE(q[0], 100.1);
    EXPECT_EQ(q[1], 792.0);

    // Outside the page: mapped, not clipped.
    const Point2 outside = point_to_pdf(letter, -10, 800);
    EXPECT_NEAR(outside[0], -10, 1e-3);
    // y is 792 - 800 = -8, just below the page.
    EXPECT_NEAR(outside[1], -8, 1e-3);

    // A zero-size display divides by the floor instead of zero.
    const ViewBox flat{0, 0, 612, 792, 0, 0, 0};
    const auto f = displayed_to_pdf(flat, 0, 0);
    // 0 / 0 would give NaN, so the finite check is what shows that the divisor has a floor.
    EXPECT_TRUE(std::isfinite(f[0]) && std::isfinite(f[1]));
    EXPECT_EQ(f[1], 792.0f);
}

// The mapping is in single precision, so the corners are compared with a small tolerance and not
// for equality.
void expect_rect_near(const Rect4& got, const Rect4& expected) {
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], 1e-3) << "coordinate " << i;
}

TEST(DisplayedToPdf, RectanglesComeBackOrdered) {
    const ViewBox letter{0, 0, 612, 792, 612, 792, 0};
    // Both pairs come in reversed. y becomes 792 - 700 = 92 and 792 - 650 = 142, and x is sorted
    // to 50 and 100.
    expect_rect_near(rect_to_pdf(letter, {100, 700, 50, 650}), {50, 92, 100, 142});
    const ViewBox turned{0, 0, 612, 792, 792, 612, 270};
    expect_rect_near(rect_to_pdf(turned, {0, 0, 792, 612}), {0, 0, 612, 792});
    const ViewBox upside_down{0, 0, 612, 792, 612, 792, 180};
    // Upside down, x flips to 612 - 110 = 502 and 612 - 10 = 602, while y keeps its values 20 and
    // 220.
    expect_rect_near(rect_to_pdf(upside_down, {10, 20, 110, 220}), {502, 20, 602, 220});
}

TEST(Colours, NamesAndHexTexts) {
    const Rgb red{227 / 255.0, 34 / 255.0, 34 / 255.0};
    // Names and hex digits ignore case, and the # may be missing or repeated. E3 is 227 and 22 is
    // 34, the values of `red` above.
    for (const char* text : {"RED", "red", "#e32222", "e32222", "##E32222", "#E32222"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_colour(text).value(), red);
    }
    const Rgb grey{128 / 255.0, 128 / 255.0, 128 / 255.0};
    for (const char* text : {"Grey", "GRAY", "gray", "#808080"}) EXPECT_EQ(parse_colour(text).value(), grey) << text;
    EXPECT_EQ(parse_colour("White").value(), (Rgb{1, 1, 1}));
    EXPECT_EQ(parse_colour("black").value(), (Rgb{0, 0, 0}));
    EXPECT_EQ(parse_colour("yellow").value(), (Rgb{1, 239 / 255.0, 0}));

    struct Bad {
        std::string text;
        const char* message;
    };
    // Short forms and surrounding spaces aren't accepted. "#+12345" and the text ending in a zero
    // byte both have six characters after the #, so a length check alone would let them through;
    // each character has to be a hex digit. Messages show quotes, line breaks and zero bytes
    // escaped.
    const Bad bad[] = {
        {"#FFF", R"("#FFF" is not a colour (use #RRGGBB or a name))"},
        {" red", R"(" red" is not a colour (use #RRGGBB or a name))"},
        {"#808080 ", R"("#808080 " is not a colour (use #RRGGBB or a name))"},
        {"#GG0000", R"("#GG0000" is not a colour (use #RRGGBB or a name))"},
        {"", R"("" is not a colour (use #RRGGBB or a name))"},
        {"#", R"("#" is not a colour (use #RRGGBB or a name))"},
        {"say \"hi\"\n", R"("say \"hi\"\n" is not a colour (use #RRGGBB or a name))"},
        {std::string("#12345\0", 7), R"("#12345\0" is not a colour (use #RRGGBB or a name))"},
        {"#+12345", R"("#+12345" is not a colour (use #RRGGBB or a name))"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        EXPECT_EQ(message_of(parse_colour(b.text).error()), b.message);
    }
}

TEST(Colours, OptionalColourArgument) {
    EXPECT_EQ(opt_colour(json::parse(R"({"color": "blue"})"), "color").value(),
              (Rgb{0, 120 / 255.0, 214 / 255.0}));
    EXPECT_EQ(opt_colour(json::parse(R"({"color": null})"), "color").value(), std::nullopt);
    EXPECT_EQ(opt_colour(json::parse(R"({})"), "color").value(), std::nullopt);
    EXPECT_EQ(message_of(opt_colour(json::parse(R"({"color": 5})"), "color").error()), "color must be a string");
    // A wrong type is reported by argument name, but a text that is no colour is quoted itself,
    // without the name.
    EXPECT_EQ(message_of(opt_colour(json::parse(R"({"fill": "nope"})"), "fill").error()),
              R"("nope" is not a colour (use #RRGGBB or a name))");
}

TEST(ResultForms, TextListsAndOptionalTexts) {
    const std::vector<std::string> texts{"b", "a", ""};
    // Order is kept, and the empty text stays in the list.
    EXPECT_EQ(strings_json(texts).dump(), R"(["b","a",""])");
    EXPECT_EQ(strings_json({}).dump(), "[]");
    EXPECT_EQ(text_or_null(std::nullopt), json(nullptr));
    EXPECT_EQ(text_or_null(std::string("x")), json("x"));
    // JSON has no infinity, so that coordinate is written as null while the others keep their
    // places.
    EXPECT_EQ(rect_json_f64({1, std::numeric_limits<double>::infinity(), 3, 4}).dump(), "[1.0,null,3.0,4.0]");
}

}  // namespace
}  // namespace qw::automation
