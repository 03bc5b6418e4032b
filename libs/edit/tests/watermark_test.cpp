/*
 * Checks what add_watermark and add_background write into pages, down to the exact operators.
 * Tests stamp pages given by zero-based index, then read the result back with stamp_text or
 * marks_of, which take the page's object number, 3 for the first page. With true as the last
 * argument, an earlier stamp of the same kind is replaced. Some results are also saved and
 * examined with qpdf or mutool.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixture.hpp"
#include "quirewell/edit/stamps.hpp"
#include "quirewell/fonts/metrics.hpp"

namespace qw::edit {
namespace {

using namespace testing;



// Everything but the text keeps its default, which tests rely on: a rotation of 45 degrees and an
// automatic font size.
WatermarkSettings text_mark(std::string text) {
    WatermarkSettings s;
    s.text = std::move(text);
    return s;
}

// An image XObject of w x h points stored in the document.
Picture add_image(cos::Document& doc, double w, double h) {
    cos::Dictionary d{{"Type", cos::Object::name("XObject")}, {"Subtype", cos::Object::name("Image")},
                      {"Width", cos::Object(1)},              {"Height", cos::Object(1)},
                      {"ColorSpace", cos::Object::name("DeviceGray")}, {"BitsPerComponent", cos::Object(8)}};
    // One 8-bit grey sample is the whole 1 x 1 image; w and h are only the size it is placed at,
    // not its pixels.
    const std::uint8_t grey[] = {0x80};
    cos::ObjectId id = doc.add_object(cos::Object(cos::Stream{std::move(d), cos::make_shared_bytes(grey)}));
    return Picture{id.number, id.generation, w, h, 1};
}

TEST(Watermark, RotationAndText) {
    cos::Document doc = load(pages_pdf(1));
    const std::uint64_t pages[] = {0};
    WatermarkSettings s = text_mark("DRAFT");
    s.font_size = 40;
    s.opacity = 0.25;
    s.colour = {1, 0, 0};
    ASSERT_TRUE(add_watermark(doc, pages, s, false));
    // The mark is drawn about the page centre (306, 396): the second cm turns it by 45 degrees
    // there, and Tm starts the text half its width to the left and 0.35 of the size below, 0.35 x
    // 40 = 14. The graphics state is named after the opacity in percent, 0.25 giving QWGS25.
    const std::string expected = fmt::format(
        "q\n/Artifact <</Type /Pagination /Subtype /Watermark /QWMark /Watermark>> BDC\n1 0 0 1 0 0 cm\n"
        "/QWGS25 gs\n0.707 0.707 -0.707 0.707 306 396 cm\nBT\n/QWHelv 40 Tf\n1 0 0 rg\n"
        "1 0 0 1 {} -14 Tm (DRAFT) Tj\nET\nEMC\nQ\n",
        fmt_number(-0.5 * fonts::helvetica_width("DRAFT", 40)));
    EXPECT_EQ(stamp_text(doc, 3, "Watermark"), expected);
    const cos::Dictionary* resources = doc.lookup(3u)->dict()->get("Resources")->as_dictionary();
    ASSERT_TRUE(resources);
    EXPECT_TRUE(resources->get("ExtGState")->as_dictionary()->contains_key("QWGS25"));

    cos::Document flat = load(pages_pdf(1));
    s.rotation = 0;
    ASSERT_TRUE(add_watermark(flat, pages, s, false));
    EXPECT_NE(stamp_text(flat, 3, "Watermark").find("/QWGS25 gs\n1 0 0 1 306 396 cm"), std::string::npos);
}

TEST(Watermark, AutomaticSizeAndLines) {
    const std::string line = "CONFIDENTIAL";
    const double width = fonts::helvetica_width(line, 1);
    const double half_diagonal = std::hypot(612.0, 792.0) * 0.5;
    EXPECT_NEAR(half_diagonal, 500.45, 0.005);
    // Without a set size the line becomes as wide as half the page diagonal. Width grows in
    // proportion to size, so dividing by the width at size 1 gives the size: 500.45 / 7.334 is
    // about 68, within the limits 6 and 300.
    const double size = std::clamp(half_diagonal / width, 6.0, 300.0);
    cos::Document doc = load(pages_pdf(1));
    const std::uint64_t pages[] = {0};
    ASSERT_TRUE(add_watermark(doc, pages, text_mark(line), false));
    const std::string content = stamp_text(doc, 3, "Watermark");
    EXPECT_NE(content.find(fmt::format("/QWHelv {} Tf", fmt_number(size))), std::string::npos) << content;

    // Three lines: baselines lh - 0.35 size, -0.35 size and -lh - 0.35 size from the centre.
    cos::Document three = load(pages_pdf(1));
    // LF and CRLF both end a line, and the trailing newline adds none. At size 20 the lines are 23
    // apart, so the baselines are 23 - 7 = 16, -7 and -23 - 7 = -30.
    WatermarkSettings s = text_mark("a\nb\r\nc\n");
    s.font_size = 20;
    ASSERT_TRUE(add_watermark(three, pages, s, false));
    const std::string text = stamp_text(three, 3, "Watermark");
    for (const char* y : {"16 Tm (a)", "-7 Tm (b)", "-30 Tm (c)"}) EXPECT_NE(text.find(y), std::string::npos) << text;

    // A tiny single character hits the upper clamp; a very long line the lower one.
    cos::Document tiny = load(pages_pdf(1));
    ASSERT_TRUE(add_watermark(tiny, pages, text_mark("."), false));
    EXPECT_NE(stamp_text(tiny, 3, "Watermark").find("/QWHelv 300 Tf"), std::string::npos);
    cos::Document wide = load(pages_pdf(1));
    ASSERT_TRUE(add_watermark(wide, pages, text_mark(std::string(400, 'W')), false));
    EXPECT_NE(stamp_text(wide, 3, "Watermark").find("/QWHelv 6 Tf"), std::string::npos);
}

TEST(Watermark, Refusals) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        WatermarkSettings settings;
        const char* expected;
    };
    // Starts from settings that would be accepted, so the one changed field decides the outcome.
    auto with = [](auto change) {
        WatermarkSettings s = text_mark("X");
        change(s);
        return s;
    };
    const Case cases[] = {
        {text_mark(" \n\t"), "type the watermark text first"},
        {with([&](auto& s) { s.opacity = nan; }), "invalid watermark settings"},
        {with([&](auto& s) { s.rotation = inf; }), "invalid watermark settings"},
        {with([&](auto& s) { s.font_size = -1; }), "invalid watermark settings"},
        {with([&](auto& s) { s.font_size = nan; }), "invalid watermark settings"},
        {with([&](auto& s) { s.opacity = 1.7; }), "ok"},
    };
    const std::uint64_t pages[] = {0};
    for (const Case& c : cases) {
        cos::Document doc = load(pages_pdf(1));
        Result<void> r = add_watermark(doc, pages, c.settings, false);
        EXPECT_EQ(r ? std::string("ok") : to_string(r.error()), c.expected);
        if (!r) {
            EXPECT_TRUE(stamp_kinds(doc).empty());
        }
    }
    cos::Document doc = load(pages_pdf(1));
    const std::uint64_t missing[] = {1};
    EXPECT_EQ(to_string(add_watermark(doc, missing, text_mark("X"), false).error()), "page 1 does not exist");
    EXPECT_EQ(to_string(add_background(doc, missing, {}, false).error()), "page 1 does not exist");
}

TEST(Watermark, PicturePlacement) {
    // The width is scale x page width, 0.5 x 600 = 300, and the height 150 keeps the proportions.
    // A last field of 1 means an image, which fills a unit square and is scaled by its full size;
    // 0 means a form, drawn in its own units and scaled by 300 / 200 = 1.5.
    Picture image{9, 0, 200, 100, 1};
    EXPECT_EQ(place_picture(image, 600, 800, 0.5, 0, 0, 0), "1 0 0 1 300 400 cm\n300 0 0 150 -150 -75 cm\n/QWPic9 Do\n");
    Picture form{9, 0, 200, 100, 0};
    EXPECT_EQ(place_picture(form, 600, 800, 0.5, 0, 10, -5), 
              "1 0 0 1 310 395 cm\n1.5 0 0 1.5 -150 -75 cm\n/QWPic9 Do\n");
    // Scale 0 or negative counts as 1: the picture fills the width.
    for (double scale : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(place_picture(image, 600, 800, scale, 0, 0, 0), "1 0 0 1 300 400 cm\n600 0 0 300 -300 -150 cm\n/QWPic9 Do\n");
}

TEST(Watermark, OnePictureServesEveryPage) {
    cos::Document doc = load(pages_pdf(3));
    const Picture picture = add_image(doc, 200, 100);
    WatermarkSettings s;
    s.picture = picture;
    s.opacity = 0.5;
    const std::uint64_t pages[] = {0, 2};
    ASSERT_TRUE(add_watermark(doc, pages, s, false));
    const std::string name = fmt::format("QWPic{}", picture.object_number);
    // Both stamped pages must refer to the one stored object, so the picture is not copied for
    // each page.
    for (std::size_t i : {0, 2}) {
        const cos::Dictionary* xobjects =
            doc.lookup(page_id(i).number)->dict()->get("Resources")->as_dictionary()->get("XObject")->as_dictionary();
        ASSERT_TRUE(xobjects);
        EXPECT_EQ(*xobjects->get(name), cos::Object(cos::ObjectId{picture.object_number, 0}));
        EXPECT_NE(stamp_text(doc, page_id(i).number, "Watermark").find("/" + name + " Do"), std::string::npos);
    }
    SavedFile file(doc);
    expect_qpdf_clean(file);
}

TEST(Watermark, BehindWrapsNothing) {
    cos::Document doc = load(pages_pdf(1));
    const std::uint64_t pages[] = {0};
    WatermarkSettings s = text_mark("X");
    s.behind = true;
    ASSERT_TRUE(add_watermark(doc, pages, s, false));
    // Behind puts the stamp before the page's own content, listed as "-", so the page paints over
    // it.
    EXPECT_EQ(marks_of(doc, 3), (std::vector<std::string>{"Watermark", "-"}));
    s.behind = false;
    // This replaces the first watermark. In front, the page's content is enclosed by two Wrap
    // entries and the new mark comes last.
    ASSERT_TRUE(add_watermark(doc, pages, s, true));
    EXPECT_EQ(marks_of(doc, 3), (std::vector<std::string>{"Wrap", "-", "Wrap", "Watermark"}));
}

TEST(Background, ColourAndPicture) {
    cos::Document doc = load(pages_pdf(2, "/Rotate 90"));
    BackgroundSettings s;
    s.colour = {0, 0, 1};
    // A background takes NaN as full opacity, QWGS100, where a watermark refuses it.
    s.opacity = std::numeric_limits<double>::quiet_NaN();
    const std::uint64_t pages[] = {0};
    ASSERT_TRUE(add_background(doc, pages, s, false));
    // The 612 x 792 page is displayed as 792 x 612. The cm maps a displayed point (x, y) to (612 -
    // y, x) on the page, so the rectangle can use the displayed size: its corner (792, 612) lands
    // on (0, 792).
    EXPECT_EQ(stamp_text(doc, 3, "Background"),
              "q\n/Artifact <</Type /Pagination /Subtype /Background /QWMark /Background>> BDC\n0 1 -1 0 612 0 cm\n"
              "/QWGS100 gs\n0 0 1 rg\n0 0 792 612 re f\nEMC\nQ\n");
    EXPECT_EQ(marks_of(doc, 3), (std::vector<std::string>{"Background", "-"}));

    BackgroundSettings p;
    p.picture = add_image(doc, 200, 100);
    p.opacity = 0.4;
    // The picture takes the place of the colour, so one background remains. At the default scale
    // it fills the displayed width, 792 by 396, centred on (396, 306).
    ASSERT_TRUE(add_background(doc, pages, p, true));
    EXPECT_EQ(marks_of(doc, 3), (std::vector<std::string>{"Background", "-"}));
    EXPECT_NE(stamp_text(doc, 3, "Background").find("/QWGS40 gs\n1 0 0 1 396 306 cm\n792 0 0 396 -396 -198 cm\n"),
              std::string::npos);
    SavedFile file(doc);
    expect_qpdf_clean(file);
}

// In a rendering of a /Rotate 90 page the watermark's text sits at the displayed centre.
TEST(Watermark, RotatedPageCentre) {
    QW_NEED_TOOL("mutool");
    cos::Document doc = load(pages_pdf(1, "/Rotate 90"));
    const std::uint64_t pages[] = {0};
    WatermarkSettings s = text_mark("MIDDLE");
    s.rotation = 0;
    s.font_size = 50;
    ASSERT_TRUE(add_watermark(doc, pages, s, false));
    SavedFile file(doc);
    expect_qpdf_clean(file);
    const std::string stext = run(fmt::format("mutool draw -F stext -o - '{}' 1 2>/dev/null", file.path()));
    const std::size_t at = stext.find("size=\"50\"");
    ASSERT_NE(at, std::string::npos) << stext;
    const std::size_t line = stext.rfind("<line ", at);
    const std::string tag = stext.substr(line, stext.find('>', line) - line);
    EXPECT_NE(tag.find("dir=\"1 0\""), std::string::npos) << tag;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(tag.c_str() + tag.find("bbox=\"") + 6, "%lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4);
    EXPECT_NEAR((x0 + x1) / 2, 396, 3);
    // The line's box follows the font's ascent and descent rather than the capitals, so its middle
    // is not exactly the centre and y gets more tolerance than x.
    EXPECT_NEAR((y0 + y1) / 2, 306, 15);
}

}  // namespace
}  // namespace qw::edit
