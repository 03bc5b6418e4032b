/*
 * Drives the tools that add, list, change and delete text and images on PDF pages, each test on a
 * freshly opened two-page document. Calls go in as JSON, and their effect is checked in the
 * returned JSON, in the edit model reached through document(doc) and in the undo depth. Tool
 * coordinates run down from the top of the page while the model's run up from the bottom, and tool
 * item numbers start at 1 while the model's list starts at 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "quirewell/test_support/automation/feature_fixture.hpp"
#include "quirewell/create/extract.hpp"

namespace qw::automation {
namespace {

std::string png_file() {
    const std::vector<std::uint8_t> rgb(4 * 4 * 3, 0x80);
    auto png = create::extract::encode_png(4, 4, rgb, std::nullopt);
    // Not an ASSERT, since gtest's fatal checks need a void function; a failed encoding is
    // reported and an empty string goes back.
    EXPECT_TRUE(png);
    return png ? std::string(png->begin(), png->end()) : std::string();
}

class ContentToolsTest : public test::FeatureTest {
protected:
    std::int64_t doc = 0;
    void SetUp() override {
        FeatureTest::SetUp();
        doc = open(test::text_pdf({"one", "two"}));
        put("pic.png", png_file());
        // Has an image's name but no image data, so a replacement with it fails on the content and
        // not on a missing file.
        put("not-an-image.png", "plain text");
    }
    // n counts from 0 over the whole document, not per page. at throws past the end, and std::get
    // throws when the item is text.
    const edit::ImageItem& image(std::size_t n = 0) {
        return std::get<edit::ImageItem>(document(doc).items().at(n).item.value);
    }
};

TEST_F(ContentToolsTest, TextBoxIsPlacedFromTheTopLeft) {
    // The page's own text is not counted: "one" and "two" are on the pages, yet the list starts
    // empty.
    EXPECT_EQ(ok("content_list", {{"doc", doc}}), (json{{"count", 0}, {"items", json::array()}}));
    const json added = ok("page_add_text", {{"doc", doc}, {"page", 1}, {"at", {72, 100}}, {"text", "Hello"}});
    EXPECT_EQ(added["index"], 1);
    EXPECT_EQ(added["undo"], "Add text");
    // The box asked for is (72, 672, 272, 692); the content library fits its height to the text.
    const auto& item = std::get<edit::TextItem>(document(doc).items().at(0).item.value);
    // The page is 792 high, so a top edge asked for at 100 is stored as 792 - 100 = 692. The
    // bottom, rect[1], is left out because it follows from the fitted height.
    EXPECT_EQ(item.rect[0], 72);
    EXPECT_EQ(item.rect[2], 272);
    EXPECT_EQ(item.rect[3], 692);

    // The y values come in reversed: 10 is the smaller, so it becomes the top, and the fitted
    // height of 14.4 puts the bottom at 24.4 instead of 30.004. Once a rect is given, at is not
    // even checked for its type.
    ok("page_add_text", {{"doc", doc}, {"page", 1}, {"rect", {10, 30.004, 110, 10}}, {"at", "ignored"},
                         {"text", "B"}, {"font", "ARIAL"}, {"bold", true}});
    ok("page_add_image", {{"doc", doc}, {"page", 2}, {"path", "pic.png"}, {"rect", {0, 0, 40, 40}}});
    const json listed = ok("content_list", {{"doc", doc}});
    ASSERT_EQ(listed["count"], 3);
    // Back in tool coordinates: the stored bottom is 692 - 14.4 = 677.6, and 792 - 677.6 = 114.4.
    EXPECT_EQ(listed["items"][0]["rect"], json::array({72, 100, 272, 114.4}));
    EXPECT_EQ(listed["items"][1]["rect"], json::array({10, 10, 110, 24.4}));
    EXPECT_EQ(listed["items"][1]["font"], "Helvetica");
    EXPECT_EQ(listed["items"][1]["index"], 2);
    EXPECT_EQ(listed["items"][2]["page"], 2);
    // Numbering restarts on each page, so the third entry of the list is item 1 of page 2.
    EXPECT_EQ(listed["items"][2]["index"], 1);
    EXPECT_EQ(listed["items"][2]["type"], "image");

    ok("content_delete", {{"doc", doc}, {"page", 1}, {"index", 1}});
    EXPECT_EQ(ok("content_list", {{"doc", doc}})["items"][0]["text"], "B");
    EXPECT_EQ(fails("content_delete", {{"doc", doc}, {"page", 1}, {"index", 3}}),
              "page 1 has no added item 3 (see content_list)");
}

TEST_F(ContentToolsTest, ArgumentsAreChecked) {
    ok("page_add_text", {{"doc", doc}, {"page", 1}, {"at", {72, 100}}, {"text", "T"}});
    ok("page_add_image", {{"doc", doc}, {"page", 1}, {"path", "pic.png"}});
    const json text{{"doc", doc}, {"page", 1}, {"index", 1}};
    const json image{{"doc", doc}, {"page", 1}, {"index", 2}};
    // The call's arguments are base with extra laid over it, so a row spells out just the part
    // that is wrong.
    struct Case {
        std::string tool;
        json base, extra;
        std::string message;
    };
    const json add{{"doc", doc}, {"page", 1}, {"text", "T"}};
    // The font is echoed in lower case, align as it was given. 90.0 is refused although whole,
    // since JSON parses it as a float, and a rotate of 0 is refused on text although it would turn
    // nothing.
    const std::vector<Case> cases = {
        {"page_add_text", add, json::object(), "pass at [x, y] (the text's top-left) or rect"},
        {"page_add_text", add, {{"at", {1}}}, "at must be [x, y]"},
        {"page_add_text", add, {{"at", {1, 2}}, {"width", "w"}}, "width must be a number"},
        {"page_add_text", add, {{"rect", {1, 2, 3}}}, "rect must be 4 numbers"},
        {"page_add_text", add, {{"at", {1, 2}}, {"font", "Comic"}}, "unknown font \"comic\" (helvetica, times, courier)"},
        {"page_add_text", add, {{"at", {1, 2}}, {"align", "Center"}}, "unknown align \"Center\""},
        {"page_add_text", add, {{"at", {1, 2}}, {"size", "big"}}, "size must be a number"},
        {"page_add_text", add, {{"at", {1, 2}}, {"color", 5}}, "color must be a string"},
        {"content_update", text, {{"rotate", 0}}, "rotate, flip, crop and image apply to images"},
        {"content_update", text, {{"text", 1}}, "text must be a string"},
        {"content_update", image, {{"text", "x"}}, "images have no text"},
        {"content_update", image, {{"rotate", 45}}, "rotate must be a multiple of 90"},
        {"content_update", image, {{"rotate", 90.0}}, "rotate must be an integer"},
        {"content_update", image, {{"rotate", "90"}}, "rotate must be an integer"},
        {"content_update", image, {{"flip_h", 1}}, "flip_h must be true or false"},
        {"content_update", image, {{"crop", {0, 0, 0.5, 0}}},
         "crop takes fractions from 0 to under 0.5 (left, bottom, right, top)"},
        {"content_update", image, {{"crop", {0, 0}}}, "crop must be 4 numbers"},
        {"content_update", image, {{"image", 3}}, "image must be a string"},
        {"content_update", {{"doc", doc}, {"page", 1}, {"index", 3}}, json::object(),
         "page 1 has no added item 3 (see content_list)"},
        {"content_update", {{"doc", doc}, {"page", 1}, {"index", 0}}, json::object(),
         "page 1 has no added item 0 (see content_list)"},
    };
    for (const Case& c : cases) {
        json args = c.base;
        args.update(c.extra);
        // A refused call must not leave an undo step, or undo would appear to do nothing.
        const std::size_t undo = undo_depth(doc);
        EXPECT_EQ(fails(c.tool, args), c.message);
        EXPECT_EQ(undo_depth(doc), undo);
    }
    // null counts as not given, so rotate passes on a text item here. Alignment is stored as a
    // number, 1 for centre.
    ok("content_update", {{"doc", doc}, {"page", 1}, {"index", 1}, {"rotate", nullptr}, {"align", "centre"}});
    EXPECT_EQ(std::get<edit::TextItem>(document(doc).items().at(0).item.value).align, 1);
}

TEST_F(ContentToolsTest, ImageTurnsFlipsAndReplacement) {
    ok("page_add_image", {{"doc", doc}, {"page", 1}, {"path", "pic.png"}, {"rect", {100, 100, 200, 200}}});
    const json at{{"doc", doc}, {"page", 1}, {"index", 1}};
    // Degrees add to the current turn, kept as quarter turns modulo 4: 0 + 1 = 1, 1 + 3 = 4 gives
    // 0, 0 - 1 gives 3, 3 + 8 = 11 gives 3, 3 + 2 = 5 gives 1. Each row starts from the one
    // before, so their order matters.
    const std::vector<std::pair<json, int>> turns = {{90, 1}, {270, 0}, {-90, 3}, {720, 3}, {180, 1}};
    for (const auto& [degrees, expected] : turns) {
        json args = at;
        args["rotate"] = degrees;
        ok("content_update", args);
        EXPECT_EQ(image().rotate, expected) << degrees;
    }
    json flip = at;
    flip["flip_h"] = true;
    ok("content_update", flip);
    EXPECT_TRUE(image().flip_h);
    // true means flip once more, not end up flipped, so the same call again turns the image back.
    ok("content_update", flip);
    EXPECT_FALSE(image().flip_h);

    // A replacement that is no image changes nothing, the rectangle of the same call included.
    json bad = at;
    bad["image"] = "not-an-image.png";
    bad["rect"] = {0, 0, 10, 10};
    const auto items = document(doc).items().size();
    // auto drops the reference and makes a copy; a reference could change along with the item and
    // the comparison would prove nothing.
    const auto before = image();
    const auto undo = undo_depth(doc);
    EXPECT_FALSE(call("content_update", bad));
    EXPECT_EQ(image(), before);
    EXPECT_EQ(document(doc).items().size(), items);
    EXPECT_EQ(undo_depth(doc), undo);

    json good = at;
    good["image"] = "pic.png";
    EXPECT_EQ(ok("content_update", good)["undo"], "Replace image");
    // undo was taken before the refused call, so this counts one step for the replacement and none
    // for the refusal.
    EXPECT_EQ(undo_depth(doc), undo + 1);
    json missing = at;
    missing["image"] = "none.png";
    EXPECT_TRUE(fails("content_update", missing).starts_with("none.png: "));
}

}  // namespace
}  // namespace qw::automation
