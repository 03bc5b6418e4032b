/*
 * Checks how a picture file, either one page of a PDF or an image, becomes an object in a document
 * and is then used as a stamp, a button face, a page image, an editor item or a watermark. The
 * geometry tests call plain functions with hand-computed numbers. The others load a small
 * generated PDF, run engine calls on it and read the result back through the annot, forms and edit
 * libraries. Indexes passed to the calls count from zero, while the messages count from one. Each
 * test builds its own documents, so no state passes between tests.
 */
#include "quirewell/engine/pictures.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "picture_fixture.hpp"
#include "quirewell/annot/annot.hpp"
#include "quirewell/edit/items.hpp"
#include "quirewell/engine/protection.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/form.hpp"

namespace qw::engine {
namespace {

using namespace fixture;

// The tolerance is needed because values such as 80% of 612 have no exact binary form. The text in
// what tells apart the steps of a test that compares several rectangles.
void expect_rect(const Rect& got, const Rect& want, std::string_view what = "") {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << " coordinate " << i;
}

// The elements stand in PDF order a b c d e f: x' = a*x + c*y + e and y' = b*x + d*y + f.
void expect_matrix(const edit::Matrix& got, const edit::Matrix& want) {
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "element " << i;
}

// The last value is the zero-based page to take from the file. This file has a single page, so 0
// is the one index that works.
PictureSource pdf_picture(double width, double height, std::string name = "logo.pdf") {
    return {std::move(name), shared(pages_pdf(1, width, height)), 0};
}

PictureSource image_picture(std::uint32_t width, std::uint32_t height, std::string name = "photo.jpg") {
    return {std::move(name), shared(jpeg_header(width, height)), 0};
}

// A page that draws two images: 100 × 200 at (100, 100) and 100 × 100 at (300, 300).
std::string page_with_two_images() {
    // Images are addressed in drawing order. Both drawings use object 5, so an edit by index has
    // to pick out a drawing and can't go by the object alone.
    PdfBuilder b = PdfBuilder::minimal();
    b.add(3,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
          "/Resources << /XObject << /Im0 5 0 R >> >> >>");
    // An image fills the unit square, so cm gives its size and position: 100 0 0 200 100 100
    // yields the rectangle {100, 100, 200, 300}. The q and Q pairs keep the first matrix from
    // carrying over to the second drawing.
    const std::string content = "q 100 0 0 200 100 100 cm /Im0 Do Q\nq 100 0 0 100 300 300 cm /Im0 Do Q\n";
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    b.add(5,
          "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
          "/Length 1 >>\nstream\n\x80\nendstream");
    return b.build();
}

// The whole five-byte marker "%PDF-" has to end within 1024 bytes. At offset 1019 it ends at
// exactly 1024 and counts; at 1020 its last byte falls outside.
TEST(PictureFiles, APdfHasItsMarkerWithinTheFirstKilobyte) {
    const struct {
        std::size_t offset;
        bool pdf;
    } cases[] = {{0, true}, {1000, true}, {1019, true}, {1020, false}, {4000, false}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes(c.offset, 'x');
        for (char ch : std::string_view("%PDF-1.7\n")) bytes.push_back(static_cast<std::uint8_t>(ch));
        EXPECT_EQ(is_pdf_file(bytes), c.pdf) << "marker at " << c.offset;
    }
    EXPECT_FALSE(is_pdf_file({}));
    // One byte short of the marker, and nothing follows it, so the search must cope with input
    // that ends in the middle of a match.
    const std::string cut = "%PDF";
    EXPECT_FALSE(is_pdf_file(std::span(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size())));
}

// A rectangle less than a point wide or high is taken as a click on its first corner. For 400 x
// 100 the scale is 200 / 400 = 0.5, giving 200 x 50 around (300, 400). The third case shows that
// the corner is used and not the middle of the drag, which would put the centre at x = 400. A real
// drag is returned as it is, even if its proportions differ from the picture's.
TEST(PictureStampRect, AClickCentresAFittedPicture) {
    const struct {
        std::array<double, 2> size;
        Rect rect;
        Rect want;
    } cases[] = {
        {{400, 100}, {300, 400, 300, 400}, {200, 375, 400, 425}},    // longer side cut to 200
        {{50, 20}, {300, 400, 300, 400}, {275, 390, 325, 410}},      // never enlarged
        {{400, 100}, {300, 400, 500, 400.5}, {200, 375, 400, 425}},  // 0.5 points high is a click
        {{400, 100}, {300, 400, 300.5, 600}, {200, 375, 400, 425}},
        {{400, 100}, {10, 20, 110, 220}, {10, 20, 110, 220}},        // a dragged box is kept
        {{0, 0}, {100, 100, 100, 100}, {99.5, 99.5, 100.5, 100.5}},  // sizes count as at least 1
    };
    for (const auto& c : cases) expect_rect(picture_stamp_rect(c.size, c.rect), c.want);
}

TEST(AddedImageRect, CoversAtMostEightyPercentAndIsNeverEnlarged) {
    // 80% of the page is 489.6 x 633.6. The width limits the scale to 0.4896, so the picture
    // becomes 489.6 x 244.8, with margins of 61.2 at the sides and 273.6 above and below.
    expect_rect(centred_image_rect(1000, 500, 612, 792), {61.2, 273.6, 550.8, 518.4});
    expect_rect(centred_image_rect(100, 50, 612, 792), {256, 371, 356, 421});
    // Here the height is the limit: 633.6 / 2000 = 0.3168 gives 158.4 x 633.6. Both directions
    // must be tested, since the smaller scale has to win.
    expect_rect(centred_image_rect(500, 2000, 612, 792), {226.8, 79.2, 385.2, 712.8});
}

TEST(ImageMatrices, MapFlipAndMove) {
    // A flip mirrors the image about its own centre, so its box stays put. Horizontally x' = 300 -
    // x, where 300 is 100 + 200, the sum of the two edges, so the edges swap places.
    expect_matrix(flip_matrix({100, 100, 200, 300}, true), {-1, 0, 0, 1, 300, 0});
    expect_matrix(flip_matrix({100, 100, 200, 300}, false), {1, 0, 0, -1, 0, 400});
    // The scale is new size over old size, 50 / 100 and 100 / 200. The offset then brings the old
    // corner to the new one: 0 - 0.5 * 100 = -50.
    expect_matrix(move_matrix({100, 100, 200, 300}, {0, 0, 50, 100}), {0.5, 0, 0, 0.5, -50, -50});
    // A zero-wide image divides by a millionth of a point, not by zero.
    const auto flat = move_matrix({100, 100, 100, 200}, {0, 0, 50, 100});
    for (double v : flat) EXPECT_TRUE(std::isfinite(v));
    // 50 / 0.000001 is 50 million. The tolerance is wider than elsewhere because rounding errors
    // grow with the value.
    EXPECT_NEAR(flat[0], 50e6, 1e-3);
}

TEST(PlacePicture, APdfPageBecomesAFormAndAnImageAnImage) {
    cos::Document doc = load(pages_pdf(1));
    const auto page = place_picture(doc, pdf_picture(400, 100));
    ASSERT_TRUE(page) << to_string(page.error());
    EXPECT_FALSE(page->is_image);
    // The size of a PDF picture is that of its page; for the image below it is the pixel count,
    // taken as points.
    EXPECT_DOUBLE_EQ(page->size[0], 400);
    EXPECT_DOUBLE_EQ(page->size[1], 100);
    const auto form = doc.get(page->object);
    ASSERT_TRUE(form->as_stream());
    EXPECT_EQ(form->as_stream()->dict.get_name("Subtype"), "Form");

    const auto image = place_picture(doc, image_picture(300, 150));
    ASSERT_TRUE(image) << to_string(image.error());
    EXPECT_TRUE(image->is_image);
    EXPECT_DOUBLE_EQ(image->size[0], 300);
    EXPECT_DOUBLE_EQ(image->size[1], 150);
    EXPECT_EQ(doc.get(image->object)->as_stream()->dict.get_name("Subtype"), "Image");
}

// Each kind of failure must come back as an error that names the file or keeps the library's own
// kind. The protected input is made here by protecting and saving a plain document, so the test
// needs no file on disk.
TEST(PlacePicture, ReportsFilesItCannotUse) {
    cos::Document protected_doc = load(pages_pdf(1));
    EditContext context;
    ProtectRequest request;
    request.open_password = "secret";
    ASSERT_TRUE(protect_with_password(protected_doc, request, context));
    const auto locked = saved(protected_doc);

    // An exception from a loader must not escape from place_picture. It turns into a plain
    // message, and the exception's own text "boom" is left out of it.
    const Loader throwing = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        throw std::runtime_error("boom");
    };
    const struct {
        // An empty loader leaves the choice of loader to place_picture, and an empty message means
        // that only the failure is checked in the loop. The kinds of those two errors are checked
        // after it.
        PictureSource source;
        Loader loader;
        std::string_view message;
    } cases[] = {
        {{"x.pdf", shared(locked), 0}, {}, "couldn't use x.pdf: the document is protected by a password"},
        {pdf_picture(100, 100, "x.pdf"), throwing, "couldn't use x.pdf: the file could not be read"},
        {{"page.pdf", shared(pages_pdf(1)), 3}, {}, ""},  // the page library's own message
        {{"junk.png", shared(std::string("not an image")), 0}, {}, ""},
    };
    for (const auto& c : cases) {
        // A new target for each case keeps one failed placement from affecting the next.
        cos::Document doc = load(pages_pdf(1));
        const auto placed = place_picture(doc, c.source, c.loader);
        ASSERT_FALSE(placed) << c.source.name;
        if (!c.message.empty()) {
            EXPECT_EQ(to_string(placed.error()), c.message);
        }
    }
    cos::Document doc = load(pages_pdf(1));
    EXPECT_EQ(place_picture(doc, {"page.pdf", shared(pages_pdf(1)), 3}).error().kind, Error::Kind::Pages);
    EXPECT_EQ(place_picture(doc, {"junk.png", shared(std::string("not an image")), 0}).error().kind,
              Error::Kind::Message);
    // A source without bytes is reported as an error and not dereferenced.
    EXPECT_EQ(place_picture(doc, {"empty.png", nullptr, 0}).error().kind, Error::Kind::Message);
}

TEST(PictureStamp, AddsAStampCommentWithTheNameAndFittedRect) {
    if (!qw::testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    cos::Document doc = load(pages_pdf(2));
    EditContext context;
    context.mod_date = "D:20250105150700Z";
    const AddStamp stamp{"Logo", "Ann", 1, {300, 400, 300, 400}, pdf_picture(400, 100)};
    // Name and date are made first and passed in, so the caller knows the name of the new comment
    // and can find it again.
    const auto named = new_name_and_date(context);
    ASSERT_TRUE(add_picture_stamp(doc, stamp, named));
    const auto comments = annot::list_comments(doc);
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0].page, 1u);
    EXPECT_EQ(comments[0].subtype, "Stamp");
    EXPECT_EQ(comments[0].author, "Ann");
    EXPECT_EQ(comments[0].name, named.name);
    // These coordinates are whole numbers that a float holds exactly, so plain equality works
    // without a tolerance.
    const std::array<float, 4> want{200, 375, 400, 425};
    EXPECT_EQ(comments[0].rect, want);

    const TempFile file(saved(doc));
    int status = -1;
    const std::string check = run(fmt::format("qpdf --check '{}'", file.path()), &status);
    EXPECT_EQ(status, 0) << check;

    // The picture itself is usable, so the Comments error can only come from the page index.
    const AddStamp bad_page{"Logo", "Ann", 7, {300, 400, 300, 400}, image_picture(40, 20)};
    EXPECT_EQ(add_picture_stamp(doc, bad_page, named).error().kind, Error::Kind::Comments);
}

TEST(FieldImage, ShowsTheImageOnTheButton) {
    cos::Document doc = load(pages_pdf(1));
    forms::NewField button{forms::NewField::Button{"Logo"}};
    ASSERT_TRUE(forms::add_field(doc, 0, {100, 100, 200, 150}, button, std::string("Logo")));
    const auto set = set_field_image(doc, {"Logo", shared(jpeg_header(64, 32))});
    ASSERT_TRUE(set) << to_string(set.error());
    const auto fields = forms::collect_fields(doc);
    ASSERT_EQ(fields.size(), 1u);
    ASSERT_EQ(fields[0].widgets.size(), 1u);
    const auto widget = doc.get(fields[0].widgets[0].id);
    const auto* mk = doc.lookup(widget->dict()->get("MK"))->dict();
    ASSERT_NE(mk, nullptr);
    EXPECT_TRUE(mk->get("I"));

    // The kind tells which input was wrong: Forms for an unknown field name, Message for bytes
    // that are not an image.
    EXPECT_EQ(set_field_image(doc, {"Nothing", shared(jpeg_header(64, 32))}).error().kind, Error::Kind::Forms);
    EXPECT_EQ(set_field_image(doc, {"Logo", shared(std::string("no image"))}).error().kind, Error::Kind::Message);
}

// The steps build on one another: each edit works on the result of the last, and the images are
// listed again after each, because the earlier list describes the old content. Changing one step
// changes the numbers expected later.
TEST(EditImage, MovesFlipsAndDeletesByIndex) {
    cos::Document doc = load(page_with_two_images());
    const auto missing = edit_image(doc, {0, 2, {ImageAction::Delete{}}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(to_string(missing.error()), "page 1 has no image 3");

    ASSERT_TRUE(edit_image(doc, {0, 0, {ImageAction::Move{{50, 60, 100, 160}}}}));
    auto images = edit::page_images(doc, 0);
    ASSERT_TRUE(images);
    ASSERT_EQ(images->size(), 2u);
    expect_rect((*images)[0].rect, {50, 60, 100, 160}, "moved");

    ASSERT_TRUE(edit_image(doc, {0, 1, {ImageAction::Flip{true}}}));
    images = edit::page_images(doc, 0);
    expect_rect((*images)[1].rect, {300, 300, 400, 400}, "flipped");
    // The box of a mirrored image doesn't change, so only the negative horizontal scale shows that
    // the flip took place.
    EXPECT_LT((*images)[1].matrix[0], 0);

    ASSERT_TRUE(edit_image(doc, {0, 0, {ImageAction::Rotate{-1}}}));
    images = edit::page_images(doc, 0);
    // A quarter turn keeps the centre and swaps the sides. The box of 50 x 100 around (75, 110)
    // becomes 100 x 50, so x runs from 25 to 125 and y from 85 to 135.
    expect_rect((*images)[0].rect, {25, 85, 125, 135}, "turned");

    ASSERT_TRUE(edit_image(doc, {0, 1, {ImageAction::Replace{"new.jpg", shared(jpeg_header(8, 8))}}}));
    images = edit::page_images(doc, 0);
    EXPECT_EQ((*images)[1].width, 8u);

    ASSERT_TRUE(edit_image(doc, {0, 0, {ImageAction::Delete{}}}));
    EXPECT_EQ(edit::page_images(doc, 0)->size(), 1u);
    EXPECT_EQ(edit_image(doc, {4, 0, {ImageAction::Delete{}}}).error().kind, Error::Kind::Edit);
}

TEST(AddImageItem, CentresOnThePageWithoutARectangle) {
    cos::Document doc = load(pages_pdf(2));
    ASSERT_TRUE(add_image_item(doc, {1, "wide.jpg", shared(jpeg_header(1000, 500)), std::nullopt}));
    ASSERT_TRUE(add_image_item(doc, {0, "small.jpg", shared(jpeg_header(10, 10)), Rect{1, 2, 3, 4}}));
    const auto items = edit::list_items(doc);
    ASSERT_EQ(items.size(), 2u);
    for (const auto& listed : items) {
        const auto* image = std::get_if<edit::ImageItem>(&listed.item.value);
        ASSERT_NE(image, nullptr);
        // Without a rectangle the image gets the centred 80% placement, the same numbers as for
        // centred_image_rect. A given rectangle is used unchanged.
        if (listed.page == 1) expect_rect(image->rect, {61.2, 273.6, 550.8, 518.4}, "centred");
        else expect_rect(image->rect, {1, 2, 3, 4}, "given");
    }
}

TEST(AddImageItem, APageOutsideTheDocumentChangesNothing) {
    cos::Document doc = load(pages_pdf(1));
    const auto before = doc.object_numbers().size();
    const auto refused = add_image_item(doc, {5, "wide.jpg", shared(jpeg_header(1000, 500)), std::nullopt});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), Error::edit(edit::Error::page_missing(5)));
    // An unchanged object count shows that the refused call left no unused image object behind in
    // the document.
    EXPECT_EQ(doc.object_numbers().size(), before);
    EXPECT_EQ(add_image_item(doc, {0, "bad.jpg", shared(std::string("nope")), std::nullopt}).error().kind,
              Error::Kind::Message);
}

TEST(ReplaceItemImage, KeepsThePlacementAndRefusesTextItems) {
    cos::Document doc = load(pages_pdf(1));
    edit::TextItem text;
    text.text = "Hello";
    text.rect = {10, 10, 200, 40};
    ASSERT_TRUE(edit::add_item(doc, 0, edit::Item{text}));
    ASSERT_TRUE(add_image_item(doc, {0, "a.jpg", shared(jpeg_header(20, 20)), Rect{100, 100, 150, 150}}));

    // Item 0 is the text and index 2 is past the end of the list. Both get the same message.
    for (std::uint64_t index : {0u, 2u}) {
        const auto refused = replace_item_image(doc, {0, index, "b.jpg", shared(jpeg_header(30, 30))});
        ASSERT_FALSE(refused);
        EXPECT_EQ(to_string(refused.error()), "that item is not an image");
    }
    // Copied before the replacement, since the comparison below needs the old values. Only the
    // image reference may differ afterwards.
    const auto old = std::get<edit::ImageItem>(edit::list_items(doc)[1].item.value);
    ASSERT_TRUE(replace_item_image(doc, {0, 1, "b.jpg", shared(jpeg_header(30, 30))}));
    const auto items = edit::list_items(doc);
    ASSERT_EQ(items.size(), 2u);
    const auto now = std::get<edit::ImageItem>(items[1].item.value);
    EXPECT_NE(now.image, old.image);
    EXPECT_EQ(now.rect, old.rect);
    EXPECT_EQ(now.crop, old.crop);
    EXPECT_EQ(now.rotate, old.rotate);
}

TEST(StampPicture, FillsTheWatermarkPicture) {
    cos::Document doc = load(pages_pdf(1));
    edit::Picture none;
    // Having no picture is a success, and the output stays without one, so callers need no
    // separate branch for it.
    ASSERT_TRUE(place_stamp_picture(doc, std::nullopt, none));
    EXPECT_FALSE(none.present());

    edit::Picture page;
    ASSERT_TRUE(place_stamp_picture(doc, pdf_picture(300, 200), page));
    EXPECT_EQ(page.kind, 0);
    EXPECT_DOUBLE_EQ(page.width, 300);
    EXPECT_DOUBLE_EQ(page.height, 200);

    edit::Picture image;
    ASSERT_TRUE(place_stamp_picture(doc, image_picture(72, 36), image));
    EXPECT_EQ(image.kind, 1);
    // Both pictures live in the same document, so they need separate object numbers.
    EXPECT_NE(image.object_number, page.object_number);

    edit::WatermarkSettings settings;
    settings.picture = image;
    const std::uint64_t pages[] = {0};
    // Shows that the filled picture is complete enough for the watermark code to accept it.
    EXPECT_TRUE(edit::add_watermark(doc, pages, settings, false));
}

}  // namespace
}  // namespace qw::engine
