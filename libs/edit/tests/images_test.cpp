/*
 * Checks how the images drawn by a page's content streams are listed and edited. Tests build a
 * small PDF in memory, load it, and compare placements, rewritten stream text and page
 * dictionaries. page_images gives the placements in drawing order, and change_image takes a
 * position in that list, so the two have to agree on what counts as an image. After an edit the
 * tests read the streams or the list again from the same document. The last test compares rendered
 * pixels instead and needs mutool.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quirewell/edit/images.hpp"

namespace qw::edit {
namespace {

using namespace testing;

// Page 3 (and page 4 sharing the resources 6) with the given content streams (objects 10, 11, ...);
// /Im1 is a 100 x 50 image (object 7), /Fm1 a form drawing it (object 8).
PdfBuilder image_pdf(const std::vector<std::string>& streams, const std::string& width = "100") {
    PdfBuilder b;
    std::string refs;
    // Numbers below 10 belong to the fixed objects added further down, so the streams start at 10
    // and can't collide with them.
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const auto number = static_cast<std::uint32_t>(10 + i);
        refs += fmt::format("{} 0 R ", number);
        b.add(number, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", streams[i].size(), streams[i]));
    }
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>");
    // One stream is referenced directly and two give "[10 0 R 11 0 R ]". Both forms of /Contents
    // are legal, and later tests check that an edit keeps the form it found.
    b.add(3, fmt::format("<< /Type /Page /Parent 2 0 R /Resources 6 0 R /Contents {} >>",
                         streams.size() == 1 ? std::string("10 0 R") : "[" + refs + "]"));
    b.add(4, "<< /Type /Page /Parent 2 0 R /Resources 6 0 R >>");
    b.add(6, "<< /XObject << /Im1 7 0 R /Fm1 8 0 R /Im2 9 0 R >> >>");
    // The width is pasted in as raw PDF text, so a test can pass a real, a negative number or a
    // string in its place.
    b.add(7, fmt::format("<< /Type /XObject /Subtype /Image /Width {} /Height 50 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8 /Length 1 >>\nstream\nx\nendstream",
                         width));
    // The length is fixed by hand: "/Im1 Do" is 7 bytes, so a change to the form's content needs a
    // new /Length too.
    b.add(8, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources 6 0 R /Length 7 >>\nstream\n/Im1 Do\nendstream");
    b.add(9, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
             "/Length 1 >>\nstream\ny\nendstream");
    return b;
}

// Returns the data of one content stream of page 0. An index past the end gives an empty string,
// so a wrong stream count shows up as a failed comparison.
std::string first_stream(const cos::Document& doc, std::size_t index = 0) {
    Result<pagetree::Page> page = page_at(doc, 0);
    const std::vector<ContentStream> streams = page_content_streams(doc, page->dictionary);
    return index < streams.size() ? std::string(streams[index].data.begin(), streams[index].data.end()) : "";
}

TEST(PageImages, Placements) {
    cos::Document doc = load(image_pdf({"q 200 0 0 100 50 600 cm /Im1 Do Q /Fm1 Do BI /W 1 /H 1 /CS /G /BPC 8 ID x EI "
                                        "q 10 0 0 10 0 0 cm /Im1 Do Q"}));
    Result<std::vector<PlacedImage>> images = page_images(doc, 0);
    ASSERT_TRUE(images);
    // Im1 is drawn three times and there is an inline image as well, but only the two Do operators
    // in the page's own streams count. The draw inside the form and the BI ... EI image are left
    // out.
    ASSERT_EQ(images->size(), 2u);
    const PlacedImage& first = (*images)[0];
    EXPECT_EQ(first.name, "Im1");
    EXPECT_EQ(first.matrix, (Matrix{200, 0, 0, 100, 50, 600}));
    // An image fills the unit square, so the matrix puts it at x 50 to 50 + 200 and y 600 to 600 +
    // 100.
    EXPECT_EQ(first.rect, (Box{50, 600, 250, 700}));
    // Operators count from 0: q is 0, cm is 1, Do is 2.
    EXPECT_EQ(first.op, 2u);
    EXPECT_EQ(first.object, (cos::ObjectId{7, 0}));
    EXPECT_EQ(first.width, 100u);
    EXPECT_EQ(first.height, 50u);
    EXPECT_EQ((*images)[1].object, first.object);
    EXPECT_NE((*images)[1].op, first.op);
    // Page indexes start at 0 and the file has two pages, so 2 is the first missing one. This
    // message prints the index as it was passed.
    EXPECT_EQ(to_string(page_images(doc, 2).error()), "page 2 does not exist");
}

TEST(PageImages, CtmCarriesAcrossStreams) {
    // The cm has no q around it and sits in the first stream, so it still applies to the Do in the
    // second. Resetting the matrix between streams would give the identity here.
    cos::Document doc = load(image_pdf({"2 0 0 3 10 20 cm", "/Im1 Do"}));
    Result<std::vector<PlacedImage>> images = page_images(doc, 0);
    ASSERT_TRUE(images);
    ASSERT_EQ(images->size(), 1u);
    EXPECT_EQ((*images)[0].matrix, (Matrix{2, 0, 0, 3, 10, 20}));
    EXPECT_EQ((*images)[0].stream, 1u);
    // The operator count starts again in each stream, so an image is found by stream and op
    // together.
    EXPECT_EQ((*images)[0].op, 0u);
}

TEST(PageImages, Sizes) {
    // A width counts when it is a whole number that isn't negative, so 100.0 passes and 100.5
    // doesn't. Otherwise the size reads as 0 and the image stays in the list.
    const std::pair<const char*, std::uint32_t> cases[] = {{"100", 100}, {"0", 0}, {"-5", 0}, {"100.5", 0}, {"100.0", 100},
                                                           {"(x)", 0}};
    for (const auto& [width, expected] : cases) {
        cos::Document doc = load(image_pdf({"/Im1 Do"}, width));
        EXPECT_EQ((*page_images(doc, 0))[0].width, expected) << width;
    }
}

TEST(ChangeImage, MoveRotateFlip) {
    cos::Document doc = load(image_pdf({"q 200 0 0 100 50 600 cm /Im1 Do Q"}));
    // The transform works in page space, after the existing matrix: the left edge goes from 50 to
    // 50 * 0.5 - 25 = 0 and the bottom from 600 to 600 * 0.5 - 300 = 0.
    ASSERT_TRUE(change_image(doc, 0, 0, ImageTransform{{0.5, 0, 0, 0.5, -25, -300}}));
    // The new cm stands after the old one, so its offsets are in image units: -0.25 * 200 + 50 = 0
    // and -6 * 100 + 600 = 0. Its own q and Q keep it away from later operators.
    EXPECT_EQ(first_stream(doc), "q\n200 0 0 100 50 600 cm\nq\n0.5 0 0 0.5 -0.25 -6 cm\n/Im1 Do\nQ\nQ\n");
    Result<std::vector<PlacedImage>> images = page_images(doc, 0);
    EXPECT_EQ((*images)[0].matrix, (Matrix{100, 0, 0, 50, 0, 0}));
    EXPECT_EQ((*images)[0].rect, (Box{0, 0, 100, 50}));
    EXPECT_TRUE(doc.lookup(3u)->dict()->get("Contents")->is_reference());
    SavedFile file(doc);
    expect_qpdf_clean(file);

    // One turn is clockwise about the centre (50, 25): x' = y + 25 and y' = 75 - x leave the
    // centre where it is. Two turns with a horizontal flip come down to a vertical flip, and four
    // turns to the identity.
    EXPECT_EQ(image_matrix({0, 0, 100, 50}, 1, false, false), (Matrix{0, -1, 1, 0, 25, 75}));
    EXPECT_EQ(image_matrix({0, 0, 100, 50}, 2, true, false), (Matrix{1, 0, 0, -1, 0, 50}));
    EXPECT_EQ(image_matrix({0, 0, 100, 50}, 4, false, false), (Matrix{1, 0, 0, 1, 0, 0}));
}

TEST(ChangeImage, Refusals) {
    // A matrix of zeros can't be inverted, so no cm in image space could give the wanted move. The
    // edit is refused and the stream has to stay as it was.
    cos::Document flat = load(image_pdf({"0 0 0 0 10 10 cm /Im1 Do"}));
    const std::string before = first_stream(flat);
    EXPECT_EQ(to_string(change_image(flat, 0, 0, ImageTransform{image_matrix({10, 10, 10, 10}, 1, false, false)}).error()),
              "the image has no area");
    EXPECT_EQ(first_stream(flat), before);
    cos::Document two = load(image_pdf({"/Im1 Do /Im2 Do"}));
    // Positions are passed from 0 but this message counts from 1: page 0 and image 2 read as page
    // 1 and image 3.
    EXPECT_EQ(to_string(change_image(two, 0, 2, ImageDelete{}).error()), "page 1 has no image 3");
}

TEST(ChangeImage, ReplaceGivesThePageItsOwnResources) {
    cos::Document doc = load(image_pdf({"q 10 0 0 10 0 0 cm /Im1 Do Q"}));
    ASSERT_TRUE(change_image(doc, 0, 0, ImageReplace{{9, 0}}));
    // The new resource name is built from the object number, 9 here, and only the Do operand
    // changes. The matrix stays, so the new image fills the old place.
    EXPECT_EQ(first_stream(doc), "q\n10 0 0 10 0 0 cm\n/QWImg9 Do\nQ\n");
    // as_dictionary gives a dictionary only if /Resources is now stored in the page itself. Page 4
    // still uses object 6, so adding the name there would have changed that page too.
    const cos::Dictionary* resources = doc.lookup(3u)->dict()->get("Resources")->as_dictionary();
    ASSERT_TRUE(resources);
    EXPECT_EQ(*resources->get("XObject")->as_dictionary()->get("QWImg9"), cos::Object(cos::ObjectId{9, 0}));
    EXPECT_EQ(*doc.lookup(4u)->dict()->get("Resources"), cos::Object(cos::ObjectId{6, 0}));
    EXPECT_FALSE(doc.lookup(6u)->dict()->get("XObject")->as_dictionary()->contains_key("QWImg9"));
    EXPECT_EQ((*page_images(doc, 0))[0].object, (cos::ObjectId{9, 0}));
}

TEST(ChangeImage, DeleteKeepsTheRest) {
    cos::Document doc = load(image_pdf({"0 g 0 0 10 10 re f", "q 10 0 0 10 0 0 cm /Im1 Do Q"}));
    ASSERT_TRUE(change_image(doc, 0, 0, ImageDelete{}));
    // Only the Do goes; the q, cm and Q around it stay. The edited stream is written out one
    // operator to a line, while the other stream keeps its bytes.
    EXPECT_EQ(first_stream(doc, 1), "q\n10 0 0 10 0 0 cm\nQ\n");
    EXPECT_EQ(first_stream(doc, 0), "0 g 0 0 10 10 re f");
    // Im1 stays in object 6, because page 4 and the form use the same resources.
    EXPECT_TRUE(doc.lookup(6u)->dict()->get("XObject")->as_dictionary()->contains_key("Im1"));
    EXPECT_TRUE(doc.lookup(3u)->dict()->get("Contents")->is_array());
    EXPECT_TRUE(page_images(doc, 0)->empty());
}

}  // namespace
}  // namespace qw::edit

namespace qw::edit {
namespace {

using namespace testing;

TEST(ChangeImage, RenderingShowsTheNewPlace) {
    QW_NEED_TOOL("mutool");
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im1 7 0 R >> >> /Contents 10 0 R >>");
    // The single sample is 1 out of 255, almost black, so the image shows up clearly on white
    // paper.
    b.add(7, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
             "/Length 1 >>\nstream\n\x01\nendstream");
    b.add(10, "<< /Length 33 >>\nstream\nq 200 0 0 100 50 600 cm /Im1 Do Q\nendstream");
    cos::Document doc = load(b);
    // The temporary SavedFile lives to the end of the statement, so it outlasts the rendering.
    const GreyPage before = render_grey(SavedFile(doc).path());
    // Points are in PDF units with y going up. (150, 650) is the middle of the old place, 50 to
    // 250 by 600 to 700, and (50, 25) the middle of the new one, 0 to 100 by 0 to 50.
    EXPECT_LT(before.at(150, 650), 64);
    EXPECT_GT(before.at(50, 25), 192);
    ASSERT_TRUE(change_image(doc, 0, 0, ImageTransform{{0.5, 0, 0, 0.5, -25, -300}}));
    const GreyPage after = render_grey(SavedFile(doc).path());
    EXPECT_GT(after.at(150, 650), 192);
    EXPECT_LT(after.at(50, 25), 64);
}

}  // namespace
}  // namespace qw::edit
