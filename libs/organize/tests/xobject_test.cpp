/*
 * Converts a page into a form XObject of another document and checks the result at three levels.
 * The dictionary tests compare box, matrix and size for rotated, cropped and damaged pages; the
 * content test checks how several streams are joined and limited; the last test renders the source
 * page and a page drawing the form and compares pixels. All of them take their source from
 * drawing, which varies the page entries and the first content stream.
 */
#include <fstream>
#include <iterator>

#include "fixture.hpp"
#include "quirewell/organize/import.hpp"

namespace qw::organize {
namespace {

using testing::load;
using testing::text;

// Builds a one-page document whose /MediaBox and font resources stand only on the parent node, so
// the conversion has to honour inheritance. A /MediaBox in page_extra takes precedence over the
// inherited one. The page has two content streams, objects 4 and 6, so joining is exercised too.
testing::PdfBuilder drawing(const std::string& page_extra, const std::string& content) {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 6 0 R] " + page_extra + " >>");
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    b.add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The length 29 is the exact byte count of this operator line and must change with it.
    b.add(6, "<< /Length 29 >>\nstream\n0 0 1 rg 400 600 100 150 re f\nendstream");
    return b;
}

// The art is lopsided: a red block near the lower left corner and text higher up, so a wrong turn
// or offset moves visible pixels.
const std::string kArt = "1 0 0 rg 60 60 200 300 re f BT /F1 48 Tf 0 g 80 500 Td (Form) Tj ET";

TEST(PageXObject, BoxMatrixAndSize) {
    struct Case {
        std::string page_extra;
        std::string bbox, matrix;
        double width, height;
    };
    // The matrix moves the shown box to the origin and turns it upright. For /Rotate 90 it maps
    // (x, y) to (y, 612 - x), so the page corner (612, 0) lands on (0, 0) and the size becomes 792
    // by 612. With the crop box and -90, (x, y) goes to (400 - y, x - 50), which takes (50, 400)
    // to (0, 0). A rotation of 450 acts as 90, and 45.5 as none.
    const std::vector<Case> cases = {
        {"/Rotate 90", "[0 0 612 792]", "[0 -1 1 0 0 612]", 792, 612},
        {"/CropBox [50 50 300 400]", "[50 50 300 400]", "[1 0 0 1 -50 -50]", 250, 350},
        {"/CropBox [300 400 50 50] /Rotate -90", "[50 50 300 400]", "[0 1 -1 0 400 -50]", 350, 250},
        {"/Rotate 180", "[0 0 612 792]", "[-1 0 0 -1 612 792]", 612, 792},
        {"/Rotate 45.5", "[0 0 612 792]", "[1 0 0 1 0 0]", 612, 792},
        {"/Rotate 450", "[0 0 612 792]", "[0 -1 1 0 0 612]", 792, 612},
        // The box the page is shown in: the crop box within the media box, damaged boxes read as the
        // page interpreter reads them (a stray word as 0, a box without width A4).
        {"/CropBox [50 50 700 900]", "[50 50 612 792]", "[1 0 0 1 -50 -50]", 562, 742},
        {"/CropBox [50 Tr 300 400]", "[50 0 300 400]", "[1 0 0 1 -50 0]", 250, 400},
        {"/MediaBox [Tr 0 300 400]", "[0 0 300 400]", "[1 0 0 1 0 0]", 300, 400},
        {"/MediaBox [0 0 Tr 300 400]", "[0 0 595.2756 841.8898]", "[1 0 0 1 0 0]", pagetree::kA4Width, pagetree::kA4Height},
        {"/MediaBox 7 /CropBox [50 50 300 400]", "[0 0 595.2756 841.8898]", "[1 0 0 1 0 0]", pagetree::kA4Width,
         pagetree::kA4Height},
    };
    const cos::Document source_for_errors = load(drawing("", kArt));
    for (const Case& c : cases) {
        const cos::Document source = load(drawing(c.page_extra, kArt));
        cos::Document target = cos::Document::new_document();
        auto form = page_to_form_xobject(target, source, 0);
        ASSERT_TRUE(form) << c.page_extra;
        EXPECT_EQ(form->width, c.width) << c.page_extra;
        EXPECT_EQ(form->height, c.height) << c.page_extra;
        const cos::Stream& stream = *target.get(form->id)->as_stream();
        EXPECT_EQ(text(*stream.dict.get("BBox")), c.bbox) << c.page_extra;
        EXPECT_EQ(text(*stream.dict.get("Matrix")), c.matrix) << c.page_extra;
        // Entry order is part of the check: /Type has to come first in the stream dictionary.
        EXPECT_EQ(stream.dict.entries().front().key, "Type");
        EXPECT_EQ(text(*stream.dict.get("Filter")), "/FlateDecode");
    }
    cos::Document target = cos::Document::new_document();
    // The index is zero-based, so 1 is already past the end of this one-page document.
    EXPECT_EQ(to_string(page_to_form_xobject(target, source_for_errors, 1).error()), "page 1 does not exist");
}

TEST(PageXObject, ContentIsJoinedAndBounded) {
    const cos::Document source = load(drawing("", "q Q"));
    const cos::Dictionary page = *source.get(3)->dict();
    auto joined = joined_content(source, page);
    ASSERT_TRUE(joined);
    // A line feed follows each stream, the last one included, so operators of neighbouring streams
    // cannot run together. The total is 3 + 1 + 29 + 1 = 34 bytes, which is why a limit of 33
    // fails below and 34 passes.
    EXPECT_EQ(std::string(joined->begin(), joined->end()), "q Q\n0 0 1 rg 400 600 100 150 re f\n");
    // The limit holds for the streams together, line feeds included.
    auto capped = joined_content(source, page, 33);
    ASSERT_FALSE(capped);
    EXPECT_EQ(cos::to_string(capped.error()),
              "stream data could not be decoded: decoded output exceeds the limit of 33 bytes");
    EXPECT_EQ(capped.error().failure, cos::Failure::Limit);
    EXPECT_TRUE(joined_content(source, page, 34));
    // A page without /Contents is a success with no bytes, not an error.
    EXPECT_TRUE(joined_content(source, cos::Dictionary{})->empty());

    testing::PdfBuilder bad = drawing("", "q Q");
    // Giving object 6 an unknown filter breaks the second stream while the first stays readable,
    // so the failure comes partway through the content.
    bad.add(6, "<< /Length 3 /Filter /NoSuchFilter >>\nstream\nabc\nendstream");
    cos::Document target = cos::Document::new_document();
    // The object numbers are taken before the call to show that a failed conversion leaves no
    // objects behind in the target.
    const auto before = target.object_numbers();
    auto failed = page_to_form_xobject(target, load(bad), 0);
    ASSERT_FALSE(failed);
    // Searching backwards from position 0 tests for a prefix, which leaves the decoder's own
    // reason open. This message counts from one: index 0 is reported as page 1.
    EXPECT_EQ(to_string(failed.error()).rfind("page 1 content: stream data could not be decoded: ", 0), 0u)
        << to_string(failed.error());
    EXPECT_EQ(target.object_numbers(), before);
}

// Parses a binary PGM image: the mark P5, width, height and maximum value as separate tokens, then
// one byte per pixel. Another mark, a maximum other than 255 or too few pixel bytes gives an empty
// result, though width and height may already be set by then.
std::vector<std::uint8_t> gray_pixels(const std::string& pgm, int& width, int& height) {
    int maxval = 0;
    std::size_t pos = 0;
    auto token = [&] {
        while (pos < pgm.size() && std::isspace(static_cast<unsigned char>(pgm[pos]))) ++pos;
        const std::size_t start = pos;
        while (pos < pgm.size() && !std::isspace(static_cast<unsigned char>(pgm[pos]))) ++pos;
        return pgm.substr(start, pos - start);
    };
    if (token() != "P5") return {};
    width = std::stoi(token());
    height = std::stoi(token());
    maxval = std::stoi(token());
    // Exactly one whitespace byte ends the header. Skipping more, as token does, could swallow
    // pixels whose value happens to be that of a whitespace character.
    ++pos;
    if (maxval != 255 || pgm.size() < pos + static_cast<std::size_t>(width * height)) return {};
    return std::vector<std::uint8_t>(pgm.begin() + static_cast<std::ptrdiff_t>(pos), pgm.end());
}

// Draws the source page, and a page showing the form at its size, with mutool.
TEST(PageXObject, DrawsLikeTheSourcePage) {
    if (!qw::testing::have_tool("mutool")) GTEST_SKIP() << "mutool is not installed";
    for (const std::string extra : {"/Rotate 90", "/CropBox [50 50 300 400]", "/Rotate 270 /CropBox [20 30 500 700]"}) {
        const cos::Document source = load(drawing(extra, kArt));
        cos::Document target = cos::Document::new_document();
        auto form = page_to_form_xobject(target, source, 0);
        ASSERT_TRUE(form);
        // The page draws the form without a transformation of its own, so the form's matrix alone
        // must bring the art into the box from 0 0 to width and height.
        const std::string draw = "q /X0 Do Q";
        cos::Stream content;
        content.data = cos::make_shared_bytes(std::vector<std::uint8_t>(draw.begin(), draw.end()));
        const cos::ObjectId content_id = target.add_object(cos::Object(std::move(content)));
        const cos::ObjectId root = *pages_root(target);
        const cos::ObjectId page = target.add_object(cos::Object(cos::Dictionary{
            {"Type", cos::Object::name("Page")},
            {"Parent", cos::Object(root)},
            {"MediaBox", cos::Object(cos::Array{0, 0, form->width, form->height})},
            {"Resources", cos::Object(cos::Dictionary{{"XObject", cos::Object(cos::Dictionary{{"X0", cos::Object(form->id)}})}})},
            {"Contents", cos::Object(content_id)}}));
        ASSERT_TRUE(write_page_tree(target, {{page, {}}}));

        const testing::SavedFile a(source), b(target);
        const std::string out_a = a.path() + ".pgm", out_b = b.path() + ".pgm";
        // At 36 dots per inch a point is half a pixel, so a page shown as 792 by 612 points
        // becomes 396 by 306 pixels.
        testing::run(fmt::format("mutool draw -q -r 36 -c gray -o '{}' '{}' 1 2>&1", out_a, a.path()));
        testing::run(fmt::format("mutool draw -q -r 36 -c gray -o '{}' '{}' 1 2>&1", out_b, b.path()));
        int wa = 0, ha = 0, wb = 0, hb = 0;
        const auto pa = gray_pixels(qw::testing::read_file(out_a), wa, ha);
        const auto pb = gray_pixels(qw::testing::read_file(out_b), wb, hb);
        // The images are deleted before the assertions, since a failing ASSERT leaves the test at
        // once and would keep them on disk.
        std::filesystem::remove(out_a);
        std::filesystem::remove(out_b);
        // An empty image would make the pixel comparison pass with nothing compared. The
        // dark-pixel check below does the same for blank pages: more than 1 % must be darker than
        // 128.
        ASSERT_FALSE(pa.empty()) << extra;
        ASSERT_EQ(wa, wb) << extra;
        ASSERT_EQ(ha, hb) << extra;
        // Tolerance: at most 0.5 % of the pixels differ by more than 16 grey levels (edge anti-aliasing).
        EXPECT_GT(std::ranges::count_if(pa, [](std::uint8_t v) { return v < 128; }) * 100, std::ssize(pa)) << extra;
        // Multiplying by 200 expresses the 0.5 % limit in integers: an image of 396 by 306 has
        // 121176 pixels, so up to 605 may differ.
        std::size_t differing = 0;
        for (std::size_t i = 0; i < pa.size(); ++i) differing += std::abs(int(pa[i]) - int(pb[i])) > 16;
        EXPECT_LE(differing * 200, pa.size()) << extra << ": " << differing << " of " << pa.size();
    }
}

}  // namespace
}  // namespace qw::organize
