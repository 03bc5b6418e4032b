/*
 * Checks how page boxes are read, changed and stored, on small PDFs built as text and loaded into
 * a document. page_boxes gives an entry per page, in the order media, crop, bleed, trim, art, and
 * set_page_boxes applies one change to a list of zero-based page indices. Refusals are judged by
 * comparing saved bytes, changes by the arrays stored in the page dictionaries, then by page_boxes
 * and by outside tools on the saved file.
 */
#include <cmath>
#include <limits>

#include "fixture.hpp"
#include "quirewell/organize/boxes.hpp"

namespace qw::organize {
namespace {

using testing::load;
using testing::text;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PageBoxes, ReadingDefaultsInheritanceAndClipping) {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The kids inherit the CropBox but not the BleedBox, so the first page's bleed box falls back
    // to its crop box.
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /CropBox [10 10 600 780] /BleedBox [0 0 1 1] >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /TrimBox [-5 20 300 900] >>");
    b.add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 /X 200 300] /ArtBox [500 500 600 600] >>");
    b.add(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 1e999] /CropBox [1 2 3] >>");
    cos::Document doc = load(b);
    auto boxes = page_boxes(doc);
    ASSERT_TRUE(boxes);
    ASSERT_EQ(boxes->size(), 3u);
    const Rect crop{10, 10, 600, 780};
    // Clipping takes the larger lower corner and the smaller upper one, so the trim box [-5 20 300
    // 900] becomes [0 20 300 792].
    EXPECT_EQ((*boxes)[0], (PageBoxes{{0, 0, 612, 792}, crop, crop, {0, 20, 300, 792}, crop}));
    // An art box wholly outside the media box is returned as clipped, inverted.
    EXPECT_EQ((*boxes)[1], (PageBoxes{{0, 0, 200, 300}, {10, 10, 200, 300}, {10, 10, 200, 300},
                                      {10, 10, 200, 300}, {500, 500, 200, 300}}));
    // The own MediaBox does not read, so the default applies; the own CropBox does not read either.
    EXPECT_EQ((*boxes)[2].media, (Rect{0, 0, 612, 792}));
    // An unreadable CropBox still hides the inherited [10 10 600 780]; the media box is used
    // instead.
    EXPECT_EQ((*boxes)[2].crop, (Rect{0, 0, 612, 792}));
}

TEST(PageBoxes, RefusalsLeaveTheDocumentUnchanged) {
    struct Case {
        std::vector<std::size_t> pages;
        BoxKind kind;
        BoxChange change;
        const char* message;
    };
    // Removing the media box is refused even for no pages, but a missing page is reported before
    // that. Margins of 306 on both sides use up a width of 612, and 5 to 5.5 is half a point.
    const std::vector<Case> cases = {
        {{0}, BoxKind::MediaBox, BoxChange::remove(), "the media box can't be removed"},
        {{}, BoxKind::MediaBox, BoxChange::remove(), "the media box can't be removed"},
        {{0}, BoxKind::CropBox, BoxChange::rectangle(0, 0, kNaN, 10), "the rectangle is not a number"},
        {{1, 0}, BoxKind::TrimBox, BoxChange::rectangle(0, -kInf, 10, 10), "the rectangle is not a number"},
        {{0}, BoxKind::CropBox, BoxChange::margins(1, -1, 0, 0), "margins must be zero or more"},
        {{0}, BoxKind::CropBox, BoxChange::margins(1, 0, kNaN, 0), "margins must be zero or more"},
        {{0}, BoxKind::ArtBox, BoxChange::margins(kInf, 0, 0, 0), "margins must be zero or more"},
        {{0}, BoxKind::MediaBox, BoxChange::margins(306, 0, 306, 0), "page 1 would be smaller than a point"},
        {{0, 2}, BoxKind::CropBox, BoxChange::rectangle(5, 5, 5.5, 100), "page 1 would be smaller than a point"},
        {{1, 3, 4}, BoxKind::CropBox, BoxChange::rectangle(0, 0, 10, 10), "page 4 does not exist"},
        {{4}, BoxKind::MediaBox, BoxChange::remove(), "page 4 does not exist"},
    };
    cos::Document doc = load(testing::pages_pdf(4));
    const std::string before = testing::saved(doc);
    for (const Case& c : cases) {
        auto result = set_page_boxes(doc, c.pages, c.kind, c.change);
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(to_string(result.error()), c.message);
        // The pages are checked before the first write: in {1, 3, 4} two valid pages precede the
        // missing one and must stay as they were.
        EXPECT_EQ(testing::saved(doc), before) << c.message;
    }
    // No pages and values that are not numbers: nothing to check, nothing changes.
    EXPECT_TRUE(set_page_boxes(doc, {}, BoxKind::CropBox, BoxChange::rectangle(kNaN, kNaN, kNaN, kNaN)));
    EXPECT_EQ(testing::saved(doc), before);
}

TEST(PageBoxes, ChangesAreStoredAndReadBack) {
    testing::PdfBuilder b = testing::pages_pdf(3);
    b.add(2, "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 /MediaBox [0 0 612 792] /CropBox [20 20 500 700] "
             "/Resources << /Font << /F1 9 0 R >> >> >>");
    b.add(7, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /TrimBox [30 30 400 400] >>");
    cos::Document doc = load(b);
    // The corners are put in order and then cut to the media box: [10 10 700 900] becomes [10 10
    // 612 792].
    ASSERT_TRUE(set_page_boxes(doc, {0}, BoxKind::CropBox, BoxChange::rectangle(700, 900, 10, 10)));
    EXPECT_EQ(text(*doc.get(3)->dict()->get("CropBox")), "[10 10 612 792]");
    ASSERT_TRUE(set_page_boxes(doc, {0}, BoxKind::MediaBox, BoxChange::rectangle(10, 10, 700, 900)));
    EXPECT_EQ(text(*doc.get(3)->dict()->get("MediaBox")), "[10 10 700 900]");
    // Removing an inherited crop box writes the media box as the page's own.
    ASSERT_TRUE(set_page_boxes(doc, {1}, BoxKind::CropBox, BoxChange::remove()));
    EXPECT_EQ(text(*doc.get(5)->dict()->get("CropBox")), "[0 0 612 792]");
    // Margins run left, bottom, right, top and start from the media box, not the crop box: 612 -
    // 30 = 582, 792 - 40 = 752. Listing the page twice does not add them twice.
    ASSERT_TRUE(set_page_boxes(doc, {2, 2}, BoxKind::BleedBox, BoxChange::margins(10, 20, 30, 40)));
    EXPECT_EQ(text(*doc.get(7)->dict()->get("BleedBox")), "[10 20 582 752]");
    ASSERT_TRUE(set_page_boxes(doc, {2}, BoxKind::TrimBox, BoxChange::remove()));
    // Trim boxes are not inherited, so dropping the key is enough.
    EXPECT_FALSE(doc.get(7)->dict()->contains_key("TrimBox"));
    auto boxes = page_boxes(doc);
    ASSERT_TRUE(boxes);
    EXPECT_EQ((*boxes)[2].trim, (*boxes)[2].crop);
    EXPECT_EQ((*boxes)[1].crop, (Rect{0, 0, 612, 792}));

    const testing::SavedFile file(doc);
    testing::expect_qpdf_clean(file);
    // Leaves early without the tool, so checks that do not need it belong above.
    if (!qw::testing::have_tool("pdfinfo")) return;
    const std::string out = testing::run(fmt::format("pdfinfo -box -f 1 -l 3 '{}' | tr -s ' '", file.path()));
    EXPECT_NE(out.find("Page 1 MediaBox: 10.00 10.00 700.00 900.00"), std::string::npos) << out;
    EXPECT_NE(out.find("Page 1 CropBox: 10.00 10.00 612.00 792.00"), std::string::npos) << out;
    EXPECT_NE(out.find("Page 2 CropBox: 0.00 0.00 612.00 792.00"), std::string::npos) << out;
    EXPECT_NE(out.find("Page 3 BleedBox: 10.00 20.00 582.00 752.00"), std::string::npos) << out;
}

}  // namespace
}  // namespace qw::organize
