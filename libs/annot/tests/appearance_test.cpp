/*
 * Pins down the exact drawing operators generated for comments. Most tests parse a dictionary from
 * PDF text, build its appearance, decode the stream and compare the result with literal text, so a
 * change in number formatting, operator order or defaults shows up here. Others call the path,
 * default-appearance and rich-text functions directly, or check what regeneration leaves in a
 * document. A build that gives no appearance is a result of its own, distinct from an appearance
 * with empty content.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quirewell/annot/annot.hpp"
#include "quirewell/annot/appearance.hpp"
#include "quirewell/filters/stream.hpp"

using namespace qw;
using namespace qw::annot;
using namespace qw::annot::testing;

namespace {

// A failed decode is recorded as a test failure, and the empty string returned then keeps the
// caller from reading data that isn't there.
std::string content_of(const cos::Object& stream) {
    auto data = filters::decode_stream(*stream.as_stream(), 1 << 26);
    EXPECT_TRUE(data);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// Gives nullopt when no appearance can be built. An empty string means that one was built but
// draws nothing.
std::optional<std::string> content(const std::string& dict) {
    auto stream = build_appearance(parse_dict(dict));
    if (!stream) return std::nullopt;
    return content_of(*stream);
}

std::string resources(const cos::Object& stream) { return pdf_text(*stream.as_stream()->dict.get("Resources")); }

TEST(Appearance, SquareContentResourcesAndBox) {
    // The corners are given in reverse order, and the box comes out as [50 150 100 200]. The
    // stroke is 2 wide and centred on its path, so the rectangle is inset by half of that: it
    // starts at 51 151 and is 50 - 2 = 48 on each side.
    auto square = build_appearance(parse_dict("<< /Subtype /Square /Rect [100 200 50 150] /C [1 0 0] /BS << /W 2 >> /CA 1 >>"));
    ASSERT_TRUE(square);
    EXPECT_EQ(content_of(*square), "1 0 0 RG\n2 w\n51 151 48 48 re\nS\n");
    EXPECT_EQ(pdf_text(cos::Object(square->as_stream()->dict)),
              "<</Type /XObject/Subtype /Form/FormType 1/BBox [50 150 100 200]/Resources <<>>/Filter /FlateDecode>>");

    // Opacity below 1 needs a graphics state, which is selected before anything is drawn. It sets
    // both CA for strokes and ca for fills. At full opacity, as above, Resources stays empty.
    auto faded = build_appearance(parse_dict("<< /Subtype /Square /Rect [50 150 100 200] /C [1 0 0] /BS << /W 2 >> /CA 0.5 >>"));
    ASSERT_TRUE(faded);
    EXPECT_EQ(content_of(*faded), "/GS0 gs\n1 0 0 RG\n2 w\n51 151 48 48 re\nS\n");
    EXPECT_EQ(resources(*faded), "<</ExtGState <</GS0 <</Type /ExtGState/CA 0.5/ca 0.5>>>>>>");

    // A highlight multiplies with the page beneath so that the text stays readable. That needs a
    // graphics state even at opacity 1.
    auto highlight = build_appearance(parse_dict("<< /Subtype /Highlight /Rect [0 0 10 10] /C [1 1 0] "
                                                 "/QuadPoints [0 10 10 10 0 0 10 0] >>"));
    ASSERT_TRUE(highlight);
    EXPECT_EQ(resources(*highlight), "<</ExtGState <</GS0 <</Type /ExtGState/BM /Multiply/CA 1/ca 1>>>>>>");
    // QuadPoints lists the two top corners and then the two bottom ones, each pair from left to
    // right. The path takes them in the order 1, 2, 4, 3; in the listed order the outline would
    // cross itself.
    EXPECT_EQ(content_of(*highlight), "/GS0 gs\n1 1 0 rg\n0 10 m 10 10 l 10 0 l 0 0 l h f\n");
}

// Each case fixes one default, clamp or fallback, so that a change in any of them can be traced to
// its dictionary.
TEST(Appearance, ContentByKind) {
    struct Case {
        const char* dict;
        const char* content;
    };
    const Case cases[] = {
        {"<< /Subtype /Square /Rect [0 0 10 10] >>", ""},
        {"<< /Subtype /Square /Rect [0 0 10 10] /CA 1.7 /C [0.5] /BS << /W 0 >> >>", "0.5 0.5 0.5 RG\n0 w\n0 0 10 10 re\nn\n"},
        {"<< /Subtype /Circle /Rect [0 0 20 10] /C [0 0 0 1] /IC [1 1 1] /BS << /W 0 /S /D /D [4 -1] >> >>",
         "1 1 1 rg\n0 0 0 RG\n0 w\n[3] 0 d\n20 5 m\n20 7.761 15.523 10 10 10 c\n4.477 10 0 7.761 0 5 c\n"
         "0 2.239 4.477 0 10 0 c\n15.523 0 20 2.239 20 5 c\nh\nf\n"},
        {"<< /Subtype /Square /Rect [0 0 10 10] /CA -1 /IC [0 1 0] /Border [0 0 2] >>",
         "/GS0 gs\n0 1 0 rg\n1 1 8 8 re\nf\n"},
        {"<< /Subtype /Ink /Rect [0 0 30 30] /C [0 0 1] /InkList [[10 20] [] [1 2 3 4 5]] >>",
         "0 0 1 RG\n1 w 1 J 1 j\n10 20 m\n10.01 20 l\nS\n1 2 m\n3 4 l\nS\n"},
        {"<< /Subtype /Underline /Rect [0 0 10 10] /C [1 0 0] /QuadPoints [0 10 10 10 0 0 10 0] >>",
         "1 0 0 RG\n0.7 w\n0 0.8 m 10 0.8 l S\n"},
        {"<< /Subtype /StrikeOut /Rect [0 0 10 100] /C [1 0 0] /QuadPoints [0 100 10 100 0 0 10 0] >>",
         "1 0 0 RG\n3 w\n0 42 m 10 42 l S\n"},
        {"<< /Subtype /Squiggly /Rect [0 0 1 10] /C [1 0 0] /QuadPoints [0 10 0.1 10 0 0 0.1 0] >>",
         "1 0 0 RG\n0.5 w 1 j\n0 1.5 m\n0.1 0 l\nS\n"},
        {"<< /Subtype /Line /Rect [0 0 100 10] /C [1 0 0] /L [0 0 100 0] /LE [/None /OpenArrow] /BS << /W 1 >> >>",
         "1 0 0 RG\n1 0 0 rg\n1 w 1 J 1 j\n0 0 m 100 0 l S\n[] 0 d\n92.206 -4.5 m 100 0 l 92.206 4.5 l S\n"},
        {"<< /Subtype /Line /Rect [0 0 100 10] /C [1 0 0] /IC [0 0 1] /L [0 0 100 0] /LE [/ClosedArrow /None] "
         "/BS << /W 0 >> >>",
         "1 0 0 RG\n0 0 1 rg\n0 w 1 J 1 j\n0 0 m 100 0 l S\n[] 0 d\n5.196 3 m 0 0 l 5.196 -3 l h B\n"},
        {"<< /Subtype /Caret /Rect [0 0 10 20] >>",
         "0 0.47 0.84 rg\n0 0 m 4 4 5 15 5 20 c 5 15 6 4 10 0 c h f\n"},
        {"<< /Subtype /Redact /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] >>",
         "0.89 0.13 0.13 RG\n1 w\n0 10 m 10 10 l 10 0 l 0 0 l h S\n"},
        {"<< /Subtype /PolyLine /Rect [0 0 10 10] /C [0 0 0] /Vertices [0 0 10 10] /LE [/None /None] >>",
         "0 0 0 RG\n1 w 1 J 1 j\n0 0 m\n10 10 l\nS\n"},
        {"<< /Subtype /Polygon /Rect [0 0 10 10] /IC [1 0 0] /Vertices [0 0 10 0 10 10] >>",
         "1 0 0 rg\n0 0 m\n10 0 l\n10 10 l\nh\nf\n"},
        {"<< /Subtype /Polygon /Rect [0 0 10 10] /Vertices [0 0 10 0 10 10] >>", "0 0 m\n10 0 l\n10 10 l\nh\nn\n"},
    };
    // The dictionary is printed on failure because the cases have no names.
    for (const Case& c : cases) EXPECT_EQ(content(c.dict), c.content) << c.dict;
}

// Covers input for which no appearance may be built, and then checks that a failed restyle changes
// nothing in the document.
TEST(Appearance, NoAppearanceAndRestyleError) {
    // Some of these differ from a drawable case in one detail. A square without a colour is
    // allowed to draw nothing, but a line, ink stroke or highlight without one has no appearance.
    // Arrays must have the right shape: a Rect of three numbers, a quad of seven or an ink list
    // holding a bare 5 is refused. RD [0 0 99.5 0] leaves a text box only 0.5 wide. The Draft
    // stamp lacks the QWStamp entry that the stamp tests further down set, and the last Subtype is
    // a string, not a name.
    const char* cases[] = {
        "<< /Subtype /Square /Rect [0 0 10 10] /C [1 0] >>",
        "<< /Subtype /Line /Rect [0 0 10 10] /L [0 0 10 10] >>",
        "<< /Subtype /Ink /Rect [0 0 10 10] /InkList [[1 2]] >>",
        "<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] >>",
        "<< /Subtype /Line /Rect [0 0 10 10] /C [1 0 0] /L [0 0 10 10] /LE [/Square /None] >>",
        "<< /Subtype /PolyLine /Rect [0 0 10 10] /C [1 0 0] /Vertices [0 0 10 10] /LE [/None /OpenArrow] >>",
        "<< /Subtype /Square /Rect [0 0 10 10] /C [1 0 0] /BE << /S /C >> >>",
        "<< /Subtype /Sound /Rect [0 0 10 10] >>",
        "<< /Subtype /Square /Rect [0 0 10] >>",
        "<< /Subtype /Ink /Rect [0 0 10 10] /C [0 0 0] /InkList [[1 2] 5] >>",
        "<< /Subtype /Highlight /Rect [0 0 10 10] /C [0 0 0] /QuadPoints [0 10 10 10 0 0 10] >>",
        "<< /Subtype /Polygon /Rect [0 0 10 10] /Vertices [0 0 10] >>",
        "<< /Subtype /FreeText /Rect [0 0 100 100] /CL [0 0 10 10] >>",
        "<< /Subtype /FreeText /Rect [0 0 100 100] /CL [0 0 10 10] /RD [0 0 0 0] /LE /Circle >>",
        "<< /Subtype /FreeText /Rect [0 0 100 100] /CL [0 0 10 10] /RD [0 0 99.5 0] >>",
        "<< /Subtype /Stamp /Rect [0 0 100 100] /Name /Draft >>",
        "<< /Subtype /Stamp /Rect [0 0 100 100] /QWPicture 5 0 R /QWPictureSize [0 50] >>",
        "<< /Subtype (Square) /Rect [0 0 10 10] >>",
    };
    for (const char* dict : cases) EXPECT_FALSE(build_appearance(parse_dict(dict))) << dict;

    // The comment already has an appearance, which a failed attempt must leave in place. The empty
    // overlay shows that no object was written.
    auto doc = load(pages_with({"[10 0 R]"}, {"<< /Subtype /Sound /Rect [0 0 10 10] /AP << /N 11 0 R >> >>"}));
    auto failed = regenerate_appearance(doc, {10, 0});
    ASSERT_FALSE(failed);
    EXPECT_EQ(to_string(failed.error()), "Sound comments can't be restyled yet (their appearance can't be regenerated)");
    EXPECT_TRUE(doc.overlay().empty());
}

// The new AP holds N alone: the old D entry would still show the former look. AS goes too, since
// it picks one of several named states and N is now a single stream. The modification date stays
// as it was.
TEST(Appearance, RegenerateKeepsOnlyNormalAppearance) {
    auto doc = load(pages_with({"[10 0 R]"}, {"<< /Subtype /Square /Rect [0 0 10 10] /C [1 0 0] /AP << /N 11 0 R /D 11 0 R >> "
                                              "/AS /On /M (D:1) >>"}));
    ASSERT_TRUE(regenerate_appearance(doc, {10, 0}));
    const cos::Dictionary* dict = doc.get(10)->dict();
    ASSERT_TRUE(dict);
    EXPECT_FALSE(dict->contains_key("AS"));
    EXPECT_EQ(pdf_text(*dict->get("M")), "(D:1)");
    const cos::Dictionary* ap = dict->get("AP")->as_dictionary();
    ASSERT_TRUE(ap);
    EXPECT_EQ(ap->size(), 1u);
    // N has to be a reference, because PDF streams can only be indirect objects.
    const cos::ObjectId n = *ap->get_reference("N");
    EXPECT_TRUE(doc.get(n.number)->is_stream());
}

TEST(Paths, EllipseArrowAndCloud) {
    // The control points lie 0.5523 of a radius from the axis, the usual factor for a quarter
    // ellipse drawn as one cubic curve. With radii 10 and 5 around (10, 5) this gives 10 + 5.523 =
    // 15.523 and 5 + 2.761 = 7.761.
    EXPECT_EQ(ellipse_path(0, 0, 20, 10).substr(0, 40), "20 5 m\n20 7.761 15.523 10 10 10 c\n4.477 ");
    struct Arrow {
        const char* ending;
        double width;
        const char* text;
    };
    // Each arm makes an angle of 30 degrees with the line and is 6 + 3 * width long. Width 1 gives
    // 9, so the arm ends at 9 * cos 30 = 7.794 and 9 * sin 30 = 4.5; width 0 gives 6, hence 5.196
    // and 3. An open arrow is only stroked, while a closed one is also filled.
    const Arrow arrows[] = {
        {"OpenArrow", 1, "7.794 4.5 m 0 0 l 7.794 -4.5 l S\n"},
        {"ClosedArrow", 1, "7.794 4.5 m 0 0 l 7.794 -4.5 l h B\n"},
        {"OpenArrow", 0, "5.196 3 m 0 0 l 5.196 -3 l S\n"},
        {"None", 1, ""},
    };
    for (const Arrow& a : arrows) {
        std::string out;
        line_ending(out, a.ending, {0, 0}, {10, 0}, a.width);
        EXPECT_EQ(out, a.text) << a.ending;
    }
    // When both points coincide the line has no direction, so no arrow is drawn.
    std::string same;
    line_ending(same, "OpenArrow", {5, 5}, {5, 5}, 1);
    EXPECT_EQ(same, "");

    // Counts curve operators. This works because the letter c occurs nowhere else in a path.
    auto scallops = [](const std::string& path) { return std::count(path.begin(), path.end(), 'c'); };
    // Two points form a closed path that runs there and back. At radius 0.01 a scallop spans 0.02,
    // so each edge of 1000 would need 50,000 of them without the cap.
    const std::vector<Point> edge{{0, 0}, {1000, 0}};
    EXPECT_EQ(scallops(cloud_path(edge, 0.01)), 20'000);  // 10,000 per edge, two edges
    // An equilateral triangle with sides of 30. A scallop spans twice the radius, here 15, so each
    // side takes two and the whole path six.
    const std::vector<Point> ccw{{0, 0}, {30, 0}, {15, 25.98}};
    const std::vector<Point> cw{{0, 0}, {15, 25.98}, {30, 0}};
    EXPECT_EQ(scallops(cloud_path(ccw, 7.5)), 6);
    // Both bulge outward: the first control point of the bottom edge lies below it.
    EXPECT_EQ(cloud_path(ccw, 7.5).substr(0, 26), "0 0 m\n0 -10 15 -10 15 0 c\n");
    // With the corners in the opposite order the bottom edge runs from right to left, yet its
    // control points still have y = -10. The side to bulge to must therefore come from the
    // winding, not from the direction of the edge alone.
    const std::string clockwise = cloud_path(cw, 7.5);
    EXPECT_NE(clockwise.find("30 -10 15 -10 15 0 c"), std::string::npos) << clockwise;
    // Edges of length zero add no scallops, which leaves only the move and the close.
    EXPECT_EQ(cloud_path(std::vector<Point>{{1, 1}, {1, 1}}, 3), "1 1 m\nh\n");
}

// Scallops and squiggles are capped per edge; a whole appearance has one budget.
TEST(Paths, HostileArraysGiveNoAppearance) {
    // Walks round a square with sides of 100,000 fifty times, which makes 200 corners.
    std::string vertices;
    for (int i = 0; i < 100; ++i) vertices += i % 2 == 0 ? "0 0 100000 0 " : "100000 100000 0 100000 ";
    const std::string cloud = "<< /Subtype /Polygon /Rect [0 0 1000 1000] /C [0 0 0] /BE << /S /C /I 0.5 >> "
                              "/BS << /W 0 >> /Vertices [" + vertices + "] >>";
    EXPECT_FALSE(build_appearance(parse_dict(cloud)));
    // Two hundred quads, each 100,000 wide, so that even a capped squiggle per quad adds up.
    std::string quads;
    for (int i = 0; i < 200; ++i) quads += "0 10 100000 10 0 0 100000 0 ";
    EXPECT_FALSE(build_appearance(parse_dict("<< /Subtype /Squiggly /Rect [0 0 1 1] /C [0 0 0] /QuadPoints [" + quads + "] >>")));
    // A modest cloud still draws.
    EXPECT_TRUE(build_appearance(parse_dict("<< /Subtype /Polygon /Rect [0 0 100 100] /BE << /S /C >> /C [0 0 0] "
                                            "/Vertices [0 0 100 0 100 100] >>")));
}

// A cloud reaching far past its rectangle, where no scallop could show, is drawn as its plain
// outline; one within reach keeps its scallops.
TEST(Paths, CloudFarPastItsRectangleIsAPlainOutline) {
    struct Case {
        const char* vertices;
        bool scalloped;
    };
    // The rectangle is 100 on each side, so a corner may lie about 1000 past it. At x = 1100 the
    // cloud is still scalloped, and at 1200 it is not. The last case shows that the limit also
    // holds downwards, and the huge number that such a value still gives a short outline.
    const Case cases[] = {
        {"0 0 100 0 50 80", true},
        {"0 0 1100 0 50 80", true},  // ten times the larger side and a scallop
        {"0 0 1200 0 50 80", false},
        {"1 0 9999999999999999999999999999999999999999999999999100 0 50 80", false},
        {"0 0 100 -5000 50 80", false},
    };
    for (const Case& t : cases) {
        auto text = content(std::string("<< /Subtype /Polygon /Rect [0 0 100 100] /BE << /S /C >> /C [0 0 0] /Vertices [") +
                            t.vertices + "] >>");
        ASSERT_TRUE(text) << t.vertices;
        // A line ending in the operator c is a curve, and a plain outline has none.
        EXPECT_EQ(text->find(" c\n") != std::string::npos, t.scalloped) << t.vertices << "\n" << text->substr(0, 200);
        if (!t.scalloped) { EXPECT_LT(text->size(), 200u) << t.vertices; }
    }
    // The scalloped form is the cloud path itself, after the stroke settings.
    const std::vector<Point> triangle{{0, 0}, {100, 0}, {50, 80}};
    // No intensity is given in BE, and the scallops then have a radius of 7.5.
    EXPECT_EQ(*content("<< /Subtype /Polygon /Rect [0 0 100 100] /BE << /S /C >> /C [0 0 0] /Vertices [0 0 100 0 50 80] >>"),
              "0 0 0 RG\n1 w 1 J 1 j\n" + cloud_path(triangle, 7.5) + "S\n");
}

TEST(FreeText, DefaultAppearance) {
    struct Case {
        const char* da;
        Rgb color;
        double size;
    };
    // Size 0, a negative size or a missing Tf gives 12, and 900 is cut to 400. The last colour
    // operator wins, and 2 g is clamped to white. An operand that isn't a number makes its
    // operator ineffective, so the colour stays black. A DA that isn't a string gives the
    // defaults.
    const Case cases[] = {
        {"(/Helv 0 Tf 0 g)", {0, 0, 0}, 12},          {"(/Helv 14 Tf 1 0 0 rg)", {1, 0, 0}, 14},
        {"(/Helv 900 Tf)", {0, 0, 0}, 400},           {"(0 0 1 rg 1 0 0 rg /Helv 9 Tf)", {1, 0, 0}, 9},
        {"(2 g)", {1, 1, 1}, 12},                     {"(x 0 0 rg /Helv -3 Tf)", {0, 0, 0}, 12},
        {"/NotAString", {0, 0, 0}, 12},               {"(0.5 g 0 0 1 rg)", {0, 0, 1}, 12},
    };
    for (const Case& c : cases) {
        // The value is inserted together with its own delimiters, which lets one case pass a name
        // instead of a string.
        const DefaultAppearance da = parse_default_appearance(parse_dict(fmt::format("<< /DA {} >>", c.da)));
        EXPECT_EQ(da.color, c.color) << c.da;
        EXPECT_EQ(da.size, c.size) << c.da;
    }
}

TEST(FreeText, LayoutBordersAndAlignment) {
    // Text starts 2 in from the edge, with the first baseline 9 below that: 130 - 2 - 9 = 119.
    // Baselines are 12 apart at size 10. The third line begins at 104, still inside the box, and
    // is clipped at 100; the fourth would begin at 92, below the box, and is left out.
    auto text = content("<< /Subtype /FreeText /Rect [0 100 100 130] /DA (/Helv 10 Tf) "
                        "/Contents (one\\ntwo\\nthree\\nfour) >>");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "0 100 100 30 re W n\nBT\n/Helv 10 Tf\n0 0 0 rg\n1 0 0 1 2 119 Tm (one) Tj\n"
                     "1 0 0 1 2 107 Tm (two) Tj\n1 0 0 1 2 95 Tm (three) Tj\nET\n");

    // C fills the background of a text box, not its border. The border is 3 wide, so its rectangle
    // is inset by 1.5, and the dash is reset before the text. Border and padding together take 5,
    // which puts the baseline at 50 - 5 - 9 = 36.
    auto right = content("<< /Subtype /FreeText /Rect [0 0 100 50] /DA (/Helv 10 Tf) /Q 2 /C [1 1 0] "
                         "/BS << /W 3 /S /D >> /Contents (ab) >>");
    ASSERT_TRUE(right);
    // "ab" is 11.12 wide at size 10; the line ends at x2 - (3 + 2).
    EXPECT_EQ(*right, "1 1 0 rg\n0 0 100 50 re f\n0 0 0 RG\n3 w\n[3] 0 d\n1.5 1.5 97 47 re S\n[] 0 d\n"
                      "0 0 100 50 re W n\nBT\n/Helv 10 Tf\n0 0 0 rg\n1 0 0 1 83.88 36 Tm (ab) Tj\nET\n");

    // RD takes 30 off the left and 10 off the bottom, so the text box is 30 10 70 90 while the
    // callout line runs outside it.
    auto callout = build_appearance(parse_dict("<< /Subtype /FreeText /Rect [0 0 100 100] /CL [0 0 20 20 30 20] "
                                               "/RD [30 10 0 0] /LE /ClosedArrow /Contents (x) >>"));
    ASSERT_TRUE(callout);
    const std::string c = content_of(*callout);
    // The line is 0.5 wide, so the arms of the arrow are 6 + 1.5 = 7.5 long. The first segment
    // rises at 45 degrees, which puts one arm at 75 degrees: 7.5 * cos 75 = 1.941 and 7.5 * sin 75
    // = 7.244.
    EXPECT_EQ(c.substr(0, 70), "0 0 0 RG\n1 1 1 rg\n0.5 w 1 J 1 j\n0 0 m\n20 20 l\n30 20 l\nS\n1.941 7.244 m ");
    EXPECT_NE(c.find("h B\n30 10 70 90 re W n\n"), std::string::npos) << c;
    // The box must span the whole Rect, not just the text part, or the callout line would be
    // clipped away.
    EXPECT_EQ(pdf_text(*callout->as_stream()->dict.get("BBox")), "[0 0 100 100]");
    EXPECT_EQ(resources(*callout),
              "<</Font <</Helv <</Type /Font/Subtype /Type1/BaseFont /Helvetica/Encoding /WinAnsiEncoding>>>>>>");
}

TEST(FreeText, RichText) {
    struct Case {
        const char* dict;
        const char* size;
        const char* align;
        const char* colour;
        const char* paragraphs;
    };
    // A CR LF pair is one paragraph break, and a final newline adds an empty paragraph. Grey 0.5
    // is 127.5 of 255 and rounds up to 80 in hexadecimal. Q counts only as an integer, so 1.5 and
    // a name both mean left. Contents that are missing or not a string give one empty paragraph.
    // Markup characters, including quotes, are escaped.
    const Case cases[] = {
        {"<< /Contents (a<b\\r\\nc) >>", "12", "left", "#000000", "<p dir=\"ltr\">a&lt;b</p><p dir=\"ltr\">c</p>"},
        {"<< /Contents (x\\n) /Q 2 /DA (0.5 g /Helv 1000 Tf) >>", "400", "right", "#808080",
         "<p dir=\"ltr\">x</p><p dir=\"ltr\"></p>"},
        {"<< /Q 1.5 /DA (1 0 0 rg /Helv 0 Tf) >>", "12", "left", "#FF0000", "<p dir=\"ltr\"></p>"},
        {"<< /Q /Right /DA (/Helv 9.5 Tf) /Contents 5 >>", "9.5", "left", "#000000", "<p dir=\"ltr\"></p>"},
        {"<< /Q 1 /Contents (\"&\") >>", "12", "center", "#000000", "<p dir=\"ltr\">&quot;&amp;&quot;</p>"},
    };
    for (const Case& c : cases) {
        cos::Dictionary d = parse_dict(c.dict);
        write_rich_text(d);
        const auto& entries = d.entries();
        // Both keys are new in these dictionaries, so they are appended, DS before RC. The size
        // check protects the index from the end.
        ASSERT_GE(entries.size(), 2u);
        EXPECT_EQ(entries[entries.size() - 2].key, "DS");
        EXPECT_EQ(entries.back().key, "RC");
        EXPECT_EQ(entries[entries.size() - 2].value.as_string()->bytes,
                  fmt::format("font: Helvetica {}pt; text-align:{}; color:{}", c.size, c.align, c.colour));
        EXPECT_EQ(entries.back().value.as_string()->bytes,
                  fmt::format("<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
                              "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:spec=\"2.0.2\" "
                              "style=\"font-size:{}pt;text-align:{};color:{};font-weight:normal;font-style:normal;"
                              "font-family:Helvetica;font-stretch:normal\">{}</body>",
                              c.size, c.align, c.colour, c.paragraphs));
    }
    // Keys that already exist are replaced where they stand. RC therefore stays first and DS last,
    // and no duplicates appear.
    cos::Dictionary twice = parse_dict("<< /RC (old) /Contents (x) /DS (old) >>");
    write_rich_text(twice);
    EXPECT_EQ(twice.entries()[0].key, "RC");
    EXPECT_EQ(twice.entries()[2].key, "DS");
    EXPECT_EQ(twice.size(), 3u);
}

TEST(Icons, NotesAttachmentsMarksAndStamps) {
    // Note icons are drawn from the origin, so BBox is [0 0 20 20] although Rect starts at 100.
    // Squares, in contrast, keep page coordinates.
    auto note = build_appearance(parse_dict("<< /Subtype /Text /Rect [100 100 120 120] >>"));
    ASSERT_TRUE(note);
    EXPECT_EQ(pdf_text(*note->as_stream()->dict.get("BBox")), "[0 0 20 20]");
    EXPECT_TRUE(content_of(*note).starts_with("1 0.82 0 rg\n0.25 0.25 0.25 RG 0.8 w 1 j 1 J\n3 19 m 13 19 l"));
    EXPECT_TRUE(content("<< /Subtype /Text /Rect [0 0 20 20] /Name /Comment >>")->find("3 18.5 m 17 18.5 l") != std::string::npos);
    // Icon names are case-sensitive here: "comment" is unknown and gets the same shape as a note
    // without a name.
    EXPECT_TRUE(content("<< /Subtype /Text /Rect [0 0 20 20] /Name /comment >>")->find("3 19 m") != std::string::npos);
    EXPECT_EQ(*content("<< /Subtype /FileAttachment /Rect [0 0 20 20] /Name /Graph /C [1 0 0] >>"),
              "1 0 0 rg\n1 0 0 RG\n1.2 w 1 j 1 J\n3 3 m 3 17 l 3 3 m 17 3 l S\n5 3 3 6 re 9 3 3 10 re 13 3 3 13 re f\n");

    // The tick is placed by fractions of the rectangle, which is 20 by 10. Its first point lies at
    // 15% and 50%, so at 10 + 3 = 13 and 10 + 5 = 15. Without C it is black.
    EXPECT_EQ(*content("<< /Subtype /Stamp /Rect [10 10 30 20] /Name /QWCheck >>"),
              "0 0 0 RG\n1.2 w 1 J 1 j\n13 15 m 18 12 l 27.6 18.5 l S\n");
    EXPECT_EQ(*content("<< /Subtype /Stamp /Rect [0 0 10 10] /Name /QWLine /C [0 0 1] >>"),
              "0 0 1 RG\n2 w 1 J\n0 5 m 10 5 l S\n");
    EXPECT_TRUE(content("<< /Subtype /Stamp /Rect [0 0 10 10] /Name /QWDot >>")->ends_with("h\nf\n"));
    // Outline points are fractions of the box, so 0.5 becomes 5. The entry 7 is no array and is
    // skipped. The outline takes precedence over the picture, and f* fills by the even-odd rule,
    // so overlapping contours can leave holes.
    EXPECT_EQ(*content("<< /Subtype /Stamp /Rect [0 0 10 10] /QWOutline [[0 0 1 0 1 1] [0 0 0.5 0.5] 7] "
                       "/QWPicture 5 0 R >>"),
              "0 0 0 rg\n0 0 m\n10 0 l\n10 10 l\nh\n0 0 m\n5 5 l\nf*\n");
    // A picture of 200 by 100 in a box of 100 by 50 is scaled by 0.5.
    auto picture = build_appearance(parse_dict("<< /Subtype /Stamp /Rect [0 0 100 50] /QWPicture 5 0 R "
                                               "/QWPictureSize [200 100] >>"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(content_of(*picture), "q 0.5 0 0 0.5 0 0 cm /Pic Do Q\n");
    EXPECT_EQ(resources(*picture), "<</XObject <</Pic 5 0 R>>>>");
    // A PDF image fills the unit square, so the matrix holds the size of the box itself and no
    // picture size is needed.
    EXPECT_EQ(*content("<< /Subtype /Stamp /Rect [0 0 100 50] /QWPicture 5 0 R /QWPictureImage true >>"),
              "q 100 0 0 50 0 0 cm /Pic Do Q\n");

    // QWStamp true is what allows the stamp to be drawn; the same name without it has no
    // appearance.
    auto draft = content("<< /Subtype /Stamp /Rect [0 0 200 50] /Name /Draft /QWStamp true >>");
    ASSERT_TRUE(draft);
    EXPECT_TRUE(draft->starts_with("0.892 0.916 0.964 rg\n0.1 0.3 0.7 RG\n3 w\n10 2 m 190 2 l")) << *draft;
    EXPECT_NE(draft->find("(DRAFT) Tj"), std::string::npos);

    auto sign = content("<< /Subtype /Stamp /Rect [0 0 300 40] /Name /QWSignHere /QWStamp true >>");
    ASSERT_TRUE(sign);
    EXPECT_TRUE(sign->starts_with("0.85 0.35 0.05 rg\n0.85 0.35 0.05 RG\n2.8 w 1 j\n1.9 20 m 18 38.1 l")) << *sign;
    EXPECT_NE(sign->find("BT\n1 1 1 rg\n/HelvB 20.8 Tf\n"), std::string::npos) << *sign;

    // With a by-line the stamp has two rows of text, the title in bold at baseline 48 and the
    // smaller by-line at 18. Both fonts must therefore appear in Resources, next to the graphics
    // state for the opacity.
    auto by_line = build_appearance(parse_dict("<< /Subtype /Stamp /Rect [0 0 400 100] /Name /QWDynApproved "
                                               "/QWStamp true /QWByLine (By Ann) /CA 0.5 >>"));
    ASSERT_TRUE(by_line);
    const std::string b = content_of(*by_line);
    EXPECT_TRUE(b.starts_with("/GS0 gs\n")) << b;
    EXPECT_NE(b.find("/HelvB 50 Tf\n"), std::string::npos) << b;
    EXPECT_NE(b.find(" 48 Tm (APPROVED) Tj\n/Helv 22 Tf\n"), std::string::npos) << b;
    EXPECT_NE(b.find(" 18 Tm (By Ann) Tj\nET\n"), std::string::npos) << b;
    EXPECT_EQ(resources(*by_line),
              "<</ExtGState <</GS0 <</Type /ExtGState/CA 0.5/ca 0.5>>>>/Font <</HelvB <</Type /Font/Subtype /Type1"
              "/BaseFont /Helvetica-Bold/Encoding /WinAnsiEncoding>>/Helv <</Type /Font/Subtype /Type1/BaseFont "
              "/Helvetica/Encoding /WinAnsiEncoding>>>>>>");
}

// The same dictionary, parsed twice, must give equal streams, so nothing that varies between calls
// may enter an appearance. The cloud, fill and opacity send it through several branches at once.
TEST(Appearance, Deterministic) {
    const char* dict = "<< /Subtype /Polygon /Rect [0 0 100 100] /BE << /S /C /I 2 >> /C [0 0 0] /IC [1 0 0] "
                       "/Vertices [0 0 100 0 100 100 0 100] /CA 0.3 >>";
    auto a = build_appearance(parse_dict(dict));
    auto b = build_appearance(parse_dict(dict));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
}

}  // namespace
