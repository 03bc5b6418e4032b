/*
 * Covers text and image items added to a page: writing them, listing them, changing them and
 * deleting them. An added item gets a content stream of its own, whose dictionary carries a
 * QWAdded record with the item's settings. list_items rebuilds items from these records and not
 * from the drawing operators, so some tests write records by hand with an empty stream. Items are
 * addressed by page and by position among that page's added items, and a deletion moves the later
 * positions down. The rest checks refusals, line wrapping, font encoding and the rendered place.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quirewell/edit/items.hpp"
#include "quirewell/edit/marks.hpp"

namespace qw::edit {
namespace {

using namespace testing;

TextItem hello() {
    TextItem t;
    t.text = "Hello";
    // Left, bottom, right, top. The box is taller than one 12 point line, so the tests can see its
    // bottom being fitted to the text.
    t.rect = {72, 700, 272, 720};
    t.size = 12;
    return t;
}

// pages_pdf plus a 1 x 1 image as object 50.
cos::Document with_image(std::size_t pages = 1, const std::string& page_extra = "") {
    PdfBuilder b = pages_pdf(pages, page_extra);
    b.add(50, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
              "/Length 1 >>\nstream\nx\nendstream");
    return load(b);
}

std::string item_stream(const cos::Document& doc, cos::ObjectId id) { return stream_text(doc, cos::Object(id)); }

TEST(Items, HelloWritesFiveLines) {
    cos::Document doc = load(pages_pdf(1));
    Result<std::size_t> index = add_item(doc, 0, Item{hello()});
    ASSERT_TRUE(index) << to_string(index.error());
    EXPECT_EQ(*index, 0u);
    const std::vector<ListedItem> items = list_items(doc);
    ASSERT_EQ(items.size(), 1u);
    // The baseline lies 0.95 times the size below the top of the box: 720 - 11.4 = 708.6.
    EXPECT_EQ(item_stream(doc, items[0].stream),
              "q 1 0 0 1 0 0 cm\nBT /QWFHelvetica 12 Tf 0 0 0 rg\n1 0 0 1 72 708.6 Tm 0 Tw (Hello) Tj\nET\nQ\n");
    const cos::Dictionary& dict = *doc.lookup(items[0].stream.number)->dict();
    // The order of the keys is part of the check: the mark comes first and the record right after
    // it.
    EXPECT_EQ(dict.entries()[0].key, "QWMark");
    EXPECT_EQ(dict.entries()[1].key, "QWAdded");
    // The record holds the fitted box and not the one passed in. One line takes 1.2 * 12 = 14.4
    // points, so the bottom becomes 720 - 14.4 = 705.6 instead of 700.
    EXPECT_EQ(testing::text(*dict.get("QWAdded")),
              "<</Kind /Text/Text (Hello)/Font /Helvetica/Size 12/Color [0 0 0]/Align 0/Rect [72 705.6 272 720]>>");
    // The first item wraps the page's own content.
    std::vector<std::string> marks;
    // A stream without a mark shows as "-", which here is the page's own content between the two
    // wrappers.
    for (const cos::Object& item : page_contents(doc, page_id(0).number)) marks.push_back(stream_mark(doc, item).value_or("-"));
    EXPECT_EQ(marks, (std::vector<std::string>{"Wrap", "-", "Wrap", "Added"}));
    SavedFile file(doc);
    expect_qpdf_clean(file);
}

TEST(Items, Refusals) {
    // Each call loads a fresh document, so one case can't affect the next.
    auto message = [](const Item& item, std::uint64_t page = 0) {
        cos::Document doc = with_image();
        Result<std::size_t> r = add_item(doc, page, item);
        return r ? std::string("ok") : to_string(r.error());
    };
    // Starts from a valid item and lets the caller spoil one field, so the message can only come
    // from that field.
    auto text_with = [](auto change) {
        TextItem t = hello();
        change(t);
        return Item{t};
    };
    ImageItem image;
    image.rect = {0, 0, 100, 100};
    image.image = {50, 0};
    ImageItem small = image;
    small.rect = {0, 0, 0.5, 100};
    ImageItem not_image = image;
    // Object 4 is the page's content stream: it exists and is a stream, but it isn't an image.
    not_image.image = {4, 0};
    EXPECT_EQ(message(text_with([](TextItem& t) { t.rect[0] = NAN; })), "invalid position");
    EXPECT_EQ(message(Item{small}), "the image is too small");
    // Spaces and line breaks alone count as no text.
    EXPECT_EQ(message(text_with([](TextItem& t) { t.text = " \n "; })), "type some text first");
    EXPECT_EQ(message(text_with([](TextItem& t) { t.size = 0.5; })), "the font size must be between 1 and 500 points");
    EXPECT_EQ(message(text_with([](TextItem& t) { t.size = 600; })), "the font size must be between 1 and 500 points");
    EXPECT_EQ(message(text_with([](TextItem& t) { t.rect = {10, 0, 10.5, 50}; })), "the text box is too narrow");
    EXPECT_EQ(message(Item{not_image}), "not an image");
    EXPECT_EQ(message(Item{hello()}, 1), "page 1 does not exist");
    EXPECT_EQ(message(Item{image}), "ok");

    cos::Document doc = with_image();
    ASSERT_TRUE(add_item(doc, 0, Item{hello()}));
    // These messages count pages and items from 1, so item index 1 on page 0 reads as item 2 on
    // page 1. The "does not exist" message above prints the page index as passed.
    EXPECT_EQ(to_string(update_item(doc, 0, 1, Item{hello()}).error()), "page 1 has no added item 2");
    // An update may change an item's settings but not its kind, even when the new item is valid by
    // itself.
    EXPECT_EQ(to_string(update_item(doc, 0, 0, Item{image}).error()), "an item can't change between text and image");
    EXPECT_EQ(to_string(delete_item(doc, 0, 3).error()), "page 1 has no added item 4");
}

TEST(Items, SaveReloadListsTheSame) {
    cos::Document doc = with_image(2, "/Rotate 90");
    TextItem text = hello();
    text.text = "caf\xC3\xA9 and a rather long text that has to wrap\n\nin the box";
    text.font = ItemFont::Times;
    text.bold = true;
    text.align = 3;
    // 1.5 is outside the colour range on purpose: the record has to give it back unchanged, not
    // clamped to 1.
    text.color = {0.2, 0.4, 1.5};
    ImageItem image;
    // The corners are given the wrong way round. They come back in order as {200, 50, 300, 100}.
    image.rect = {300, 100, 200, 50};
    image.image = {50, 0};
    image.rotate = 3;
    image.flip_h = true;
    image.crop = {0.6, 0, 0.1, 0};
    ASSERT_TRUE(add_item(doc, 0, Item{text}));
    // The returned index counts within one page: the second item on page 0 gets 1, and the first
    // one on page 1 starts again at 0.
    ASSERT_EQ(add_item(doc, 0, Item{image}), 1u);
    ASSERT_EQ(add_item(doc, 1, Item{hello()}), 0u);
    const std::vector<ListedItem> before = list_items(doc);
    cos::Document again = reload(doc);
    const std::vector<ListedItem> after = list_items(again);
    ASSERT_EQ(after.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(after[i].page, before[i].page);
        // The variant index tells text from image, so this checks that the kind and the order
        // survive the save.
        EXPECT_EQ(after[i].item.value.index(), before[i].item.value.index());
    }
    const TextItem& read = std::get<TextItem>(after[0].item.value);
    EXPECT_EQ(read.text, text.text);
    EXPECT_EQ(read.font, ItemFont::Times);
    EXPECT_TRUE(read.bold);
    EXPECT_FALSE(read.italic);
    EXPECT_EQ(read.align, 3);
    EXPECT_EQ(read.color, text.color);
    const ImageItem& picture = std::get<ImageItem>(after[1].item.value);
    EXPECT_EQ(picture.rect, (std::array<double, 4>{200, 50, 300, 100}));
    EXPECT_EQ(picture.rotate, 3);
    EXPECT_TRUE(picture.flip_h);
    EXPECT_FALSE(picture.flip_v);
    // The crop comes back as given, 0.6 included, although drawing limits it to 0.45 (see
    // CropAndTurns).
    EXPECT_EQ(picture.crop, image.crop);
    // A full save renumbers objects: the record still names the image.
    const cos::Resolved image_object = again.lookup(picture.image.number);
    EXPECT_TRUE(image_object->is_stream() && image_object->dict()->get("Subtype")->is_name("Image"));
    SavedFile file(doc);
    expect_qpdf_clean(file);
}

TEST(Items, CropAndTurns) {
    cos::Document doc = with_image();
    ImageItem image;
    image.rect = {0, 0, 100, 100};
    image.image = {50, 0};
    image.crop = {0.6, 0, 0, 0};
    ASSERT_TRUE(add_item(doc, 0, Item{image}));
    ImageItem same = image;
    // A crop is limited when drawn: 0.6 on one side acts as 0.45 and -1 as 0. Both items must
    // therefore produce the same stream.
    same.crop = {0.45, -1, 0, 0};
    ASSERT_TRUE(add_item(doc, 0, Item{same}));
    const std::vector<ListedItem> items = list_items(doc);
    const std::string a = item_stream(doc, items[0].stream), b = item_stream(doc, items[1].stream);
    EXPECT_EQ(a, b);
    // The visible 55% has to fill the 100 point box, so the whole image is 100 / 0.55 = 181.818
    // wide and starts 0.45 * 181.818 = 81.818 to the left of it. The clip hides the part outside.
    EXPECT_NE(a.find("0 0 100 100 re W n 181.818 0 0 100 -81.818 0 cm /QWImg50 Do\n"), std::string::npos) << a;

    // Rotate 270 and -90 in a record both read as three quarter turns.
    for (const char* angle : {"270", "-90", "45", "100"}) {
        PdfBuilder b = pages_pdf(1);
        b.add(3, "<< /Type /Page /Parent 2 0 R /Contents [60 0 R] >>");
        b.add(60, fmt::format("<< /QWMark /Added /QWAdded << /Kind /Image /Image 50 0 R /Rect [0 0 10 10] /Rotate {} >> "
                              "/Length 0 >>\nstream\n\nendstream",
                              angle));
        // A dictionary with /Subtype /Image and no stream data is enough for the item to be
        // listed.
        b.add(50, "<< /Subtype /Image >>");
        const std::vector<ListedItem> listed = list_items(load(b));
        ASSERT_EQ(listed.size(), 1u) << angle;
        // Angles are cut to whole quarter turns and wrapped into 0 to 3: 45 gives 0, 100 gives 1,
        // and -90 is -1 turn, which wraps to 3.
        const std::uint8_t expected = std::string(angle) == "45" ? 0 : std::string(angle) == "100" ? 1 : 3;
        EXPECT_EQ(std::get<ImageItem>(listed[0].item.value).rotate, expected) << angle;
    }
}

TEST(Items, UnreadableRecordsAreSkipped) {
    // In order: no /Kind, a /Rect of three numbers, an image given as a number instead of a
    // reference, and a record that isn't a dictionary.
    for (const char* record : {"<< /Rect [0 0 10 10] >>", "<< /Kind /Text /Rect [0 0 10] >>",
                               "<< /Kind /Image /Image 50 /Rect [0 0 10 10] >>", "(x)",
                               // images that can't be read: a save writes these references as no entry
                               "<< /Kind /Image /Image 70 0 R /Rect [0 0 10 10] >>",
                               "<< /Kind /Image /Image 71 0 R /Rect [0 0 10 10] >>"}) {
        PdfBuilder b = pages_pdf(1);
        b.add(3, "<< /Type /Page /Parent 2 0 R /Contents [60 0 R] >>");
        // Object 71 is in the file but its dictionary never closes. Object 70 isn't there at all.
        b.add(71, "<< /Type /XObject /Subtype");
        b.add(60, fmt::format("<< /QWMark /Added /QWAdded {} /Length 0 >>\nstream\n\nendstream", record));
        EXPECT_TRUE(list_items(load(b)).empty()) << record;
    }
}

TEST(Items, CourierEncoding) {
    // Plain ASCII needs no /Encoding in the font, but the accented letter does.
    for (const auto& [text, has_encoding] : {std::pair{"abc", false}, std::pair{"caf\xC3\xA9", true}}) {
        cos::Document doc = load(pages_pdf(1));
        TextItem t = hello();
        t.text = text;
        t.font = ItemFont::Courier;
        ASSERT_TRUE(add_item(doc, 0, Item{t}));
        const cos::Dictionary* fonts =
            doc.lookup(page_id(0).number)->dict()->get("Resources")->as_dictionary()->get("Font")->as_dictionary();
        ASSERT_TRUE(fonts->get("QWFCourier"));
        EXPECT_EQ(fonts->get("QWFCourier")->as_dictionary()->contains_key("Encoding"), has_encoding) << text;
        // F1 comes from the resources of the page tree. A page with its own /Resources no longer
        // inherits any, so the existing fonts have to be copied along with the new one.
        EXPECT_TRUE(fonts->contains_key("F1"));
    }
}

TEST(Items, UpdateKeepsThePlaceAndDeleteLeavesTheWrapper) {
    cos::Document doc = with_image();
    ASSERT_TRUE(add_item(doc, 0, Item{hello()}));
    ASSERT_TRUE(add_item(doc, 0, Item{hello()}));
    const std::vector<ListedItem> before = list_items(doc);
    Item moved = Item{hello()}.with_rect({10, 10, 110, 30});
    ASSERT_TRUE(update_item(doc, 0, 0, moved));
    const std::vector<ListedItem> after = list_items(doc);
    ASSERT_EQ(after.size(), 2u);
    // The update writes to the same stream object, so the item keeps its place in the drawing
    // order.
    EXPECT_EQ(after[0].stream, before[0].stream);
    const std::array<double, 4> rect = std::get<TextItem>(after[0].item.value).rect;
    EXPECT_EQ(rect[0], 10);
    // The bottom is fitted again for the new box: 30 - 14.4 = 15.6. This is computed in floating
    // point, hence the tolerance.
    EXPECT_NEAR(rect[1], 15.6, 1e-9);
    EXPECT_EQ(rect[2], 110);
    EXPECT_EQ(rect[3], 30);
    ASSERT_TRUE(delete_item(doc, 0, 0));
    // Index 0 again: once the first item is gone, the second one has moved into its place.
    ASSERT_TRUE(delete_item(doc, 0, 0));
    EXPECT_TRUE(list_items(doc).empty());
    const cos::Object* contents = doc.lookup(page_id(0).number)->dict()->get("Contents");
    ASSERT_TRUE(contents->is_array());
    // The three left are the opening wrapper, the page's own content and the closing wrapper.
    EXPECT_EQ(contents->as_array()->size(), 3u);
    SavedFile file(doc);
    expect_qpdf_clean(file);
}

TEST(Items, WrapTable) {
    TextItem t = hello();
    t.font = ItemFont::Courier;
    t.size = 10;
    // A Courier character is 0.6 of the size wide, 6 points here, so exactly five fit into the 30
    // points.
    t.rect = {0, 0, 30, 10};
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // "ab cd" fills the width exactly and stays whole; with " ef" the line breaks and the space at
    // the break is dropped. Empty lines count, also after a final line break, and leading spaces
    // go. A word wider than the box stays in one piece.
    const Case cases[] = {
        {"ab cd", {"ab cd"}},
        {"ab cd ef", {"ab cd", "ef"}},
        {"a\n\nb", {"a", "", "b"}},
        {"x\n", {"x", ""}},
        {"  lead", {"lead"}},
        {"incomprehensible", {"incomprehensible"}},
    };
    for (const Case& c : cases) {
        t.text = c.text;
        EXPECT_EQ(wrap_item_text(t), c.lines) << c.text;
    }
}

}  // namespace
}  // namespace qw::edit

namespace qw::edit {
namespace {

using namespace testing;

// An added picture on a /Rotate 90 page shows where the view rectangle puts it.
TEST(Items, RenderingShowsTheItemInPlace) {
    QW_NEED_TOOL("mutool");
    // The turn swaps the sides, so the 612 x 792 page is shown as 792 x 612.
    PdfBuilder b = pages_pdf(1, "/Rotate 90");
    b.add(50, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
              "/Length 1 >>\nstream\n\x01\nendstream");
    cos::Document doc = load(b);
    ImageItem image;
    image.rect = {600, 500, 700, 580};  // view coordinates of the 792 x 612 displayed page
    image.image = {50, 0};
    ASSERT_TRUE(add_item(doc, 0, Item{image}));
    SavedFile file(doc);
    expect_qpdf_clean(file);
    const GreyPage page = render_grey(file.path());
    EXPECT_EQ(page.width, 792);
    auto at = [&](int x, int y) { return page.at(x, y); };
    // (650, 540) is the middle of the rectangle. The two white points share its x or its y, so a
    // picture that was turned or stretched along either axis would be noticed.
    EXPECT_LT(at(650, 540), 64);
    EXPECT_GT(at(650, 100), 192);
    EXPECT_GT(at(100, 540), 192);
}

}  // namespace
}  // namespace qw::edit
