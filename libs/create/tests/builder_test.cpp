// Page builder, images to PDF, embedding and text to PDF, checked with independent tools too.
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../../forms/tests/form_fixture.hpp"
#include "image_fixtures.hpp"
#include "quirewell/cos/serialize.hpp"
#include "quirewell/create/create.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::create {
namespace {

using fixtures::Bytes;
using testing::pdf_text;
using testing::tool_output;

// A document whose page tree can't be read gives an empty list, so a test fails on the page count.
std::vector<cos::ObjectId> pages_of(const cos::Document& doc) {
    auto ids = pagetree::page_ids(doc);
    return ids ? *ids : std::vector<cos::ObjectId>{};
}

cos::Dictionary page_dict(const cos::Document& doc, cos::ObjectId id) { return *doc.get(id)->dict(); }

// Gives an empty string both for a page without a Contents reference and for a stream that fails
// to decode.
std::string content_of(const cos::Document& doc, cos::ObjectId page) {
    const auto ref = page_dict(doc, page).get_reference("Contents");
    if (!ref) return {};
    auto data = filters::decode_stream(*doc.get(*ref)->as_stream(), 1 << 20);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

std::vector<double> media_box(const cos::Document& doc, cos::ObjectId page) {
    std::vector<double> out;
    // page_dict returns a copy, and the loop walks an array inside it, so the copy needs a name to
    // stay alive.
    const cos::Dictionary dict = page_dict(doc, page);
    for (const cos::Object& v : *dict.get("MediaBox")->as_array()) out.push_back(*v.number());
    return out;
}

// Saves beside the temporary folder and returns the path; removed by the caller.
std::string save_to_temp(const cos::Document& doc, std::string_view stem) {
    auto bytes = doc.save(cos::WriteOptions{});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so works only in void
    // functions.
    EXPECT_TRUE(bytes.has_value());
    // The process id keeps test runs at the same time from writing to the same file.
    const auto path = std::filesystem::temp_directory_path() /
                      (std::string(stem) + "_" + std::to_string(::getpid()) + ".pdf");
    const auto all = bytes->joined();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(all.data()),
                                                static_cast<std::streamsize>(all.size()));
    return path.string();
}

bool have(const char* tool) { return tool_output({tool, "-v"}, 99).has_value(); }

// Reads one "Key:   value" line of pdfinfo output. For "Pages:   4" and a newline, the search
// starts after the colon at 6, finds the value at 9 and stops at the newline at 10, giving "4". A
// missing key gives an empty string.
std::string info_field(const std::string& info, std::string_view key) {
    const std::size_t at = info.find(std::string(key) + ":");
    if (at == std::string::npos) return {};
    std::size_t start = info.find_first_not_of(' ', at + key.size() + 1);
    return info.substr(start, info.find('\n', at) - start);
}

TEST(BlankDocument, OnePageOnTheEmptyTree) {
    auto doc = blank_document(1, 612, 792);
    ASSERT_TRUE(doc);
    EXPECT_EQ(pdf_text(*doc->get(3)), "<</Type /Page/Parent 1 0 R/MediaBox [0 0 612 792]/Resources <<>>>>");
    const cos::Array& box = *doc->get(3)->dict()->get("MediaBox")->as_array();
    // The printed form hides the number types, so they are checked apart: the origin is integer
    // and the size is real, although it prints as 612.
    EXPECT_TRUE(box[0].is_integer() && box[1].is_integer() && box[2].is_real() && box[3].is_real());
    const cos::Dictionary node = *doc->get(1)->dict();
    EXPECT_EQ(pdf_text(*node.get("Kids")), "[3 0 R]");
    EXPECT_EQ(node.get_integer("Count"), 1);
}

// The cases sit on both sides of the limits: 1 to 10000 pages and sides from 3 to 14400 points,
// ends included. Infinity and NaN are refused like any other bad size.
TEST(BlankDocument, CountAndSizeLimits) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const struct {
        std::uint32_t count;
        double width, height;
        bool ok;
    } cases[] = {
        {0, 612, 792, false},   {10001, 612, 792, false}, {1, 2.9, 792, false}, {1, 612, 14400.5, false},
        {1, inf, 792, false},   {1, 612, nan, false},     {1, 3, 14400, true},  {2, 14400, 3, true},
    };
    for (const auto& c : cases) {
        auto doc = blank_document(c.count, c.width, c.height);
        EXPECT_EQ(doc.has_value(), c.ok) << c.count << " " << c.width << " " << c.height;
        if (!doc) EXPECT_EQ(doc.error().display(), "invalid page size or count");
        else EXPECT_EQ(pages_of(*doc).size(), c.count);
    }
    auto many = blank_document(10000, 612, 792);
    ASSERT_TRUE(many);
    EXPECT_EQ(many->get(1)->dict()->get_integer("Count"), 10000);
}

// Three pages are appended one at a time, and the tree must list them in the order of the calls,
// with Count kept up to date.
TEST(AddPage, KeepsCallOrderAndRefusesUnusableSizes) {
    cos::Document doc = cos::Document::new_document();
    std::vector<cos::ObjectId> made;
    for (int i = 0; i < 3; ++i) {
        const std::string content = "q Q\n";
        auto id = add_page(doc, {}, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
                           100 + i, 200);
        ASSERT_TRUE(id);
        made.push_back(*id);
    }
    EXPECT_EQ(pages_of(doc), made);
    EXPECT_EQ(doc.get(1)->dict()->get_integer("Count"), 3);
    // The content stream comes first, so it has the lower number.
    EXPECT_EQ(page_dict(doc, made[0]).get_reference("Contents")->number, made[0].number - 1);

    // NaN is in the list because it compares false with everything and could slip through a plain
    // range check.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 0.0, -5.0}) {
        auto r = add_page(doc, {}, std::nullopt, bad, 100);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), "invalid page size or count");
    }
    cos::Document empty;
    // Points the root at object 9, which this test never adds, so there is no page tree to append
    // to.
    empty.set_trailer_entry("Root", cos::Object(cos::ObjectId{9, 0}));
    auto r = add_page(empty, {}, std::nullopt, 10, 10);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "the new document has no page tree");
}

TEST(SetInfo, TitleAsTextString) {
    const struct {
        // Plain ASCII is stored as it is. The accented title becomes big-endian UTF-16 after the
        // mark FE FF: 2 + 3 × 2 = 8 bytes. The length is given because the text contains null
        // bytes, where a C string would end.
        std::string title, stored;
    } cases[] = {{"Report", "Report"}, {"\xC3\xA9t\xC3\xA9", std::string("\xFE\xFF\0\xE9\0t\0\xE9", 8)}};
    for (const auto& c : cases) {
        cos::Document doc = cos::Document::new_document();
        set_info(doc, c.title);
        const cos::ObjectRef info = doc.resolve(*doc.trailer().get("Info"));
        EXPECT_EQ(info->dict()->get("Title")->as_string()->bytes, c.stored);
        EXPECT_EQ(info->dict()->get("Producer")->as_string()->bytes, "Quirewell");
    }
}

Bytes jpeg(std::uint32_t w, std::uint32_t h, int dpi) {
    fixtures::JpegSpec spec;
    spec.width = w;
    spec.height = h;
    // The leading 1 is the JFIF unit for dots per inch, so dpi arrives unchanged in read_jpeg.
    spec.jfif = std::array{1, dpi, dpi};
    return fixtures::make_jpeg(spec);
}

// A page side is pixels × 72 / dpi, so 2550 pixels at 300 give 612 points. At 1 dpi, 1000 × 500
// would be 72000 × 36000; the longer side is held to 14400 and the other shrinks by the same
// factor of 0.2, to 7200.
TEST(FromImages, PageSizeFollowsResolutionWithACap) {
    const struct {
        std::uint32_t w, h;
        int dpi;
        double pw, ph;
        std::string content;
    } cases[] = {
        {2550, 3300, 300, 612, 792, "q 612.000 0 0 792.000 0 0 cm /Im0 Do Q\n"},
        {1000, 500, 1, 14400, 7200, "q 14400.000 0 0 7200.000 0 0 cm /Im0 Do Q\n"},
        {30, 20, 72, 30, 20, "q 30.000 0 0 20.000 0 0 cm /Im0 Do Q\n"},
    };
    for (const auto& c : cases) {
        const Bytes file = jpeg(c.w, c.h, c.dpi);
        const NamedFile files[] = {{"scan.page1.jpg", file}};
        auto doc = from_images(files);
        ASSERT_TRUE(doc);
        const auto pages = pages_of(*doc);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(media_box(*doc, pages[0]), (std::vector<double>{0, 0, c.pw, c.ph}));
        EXPECT_EQ(content_of(*doc, pages[0]), c.content);
        const cos::Dictionary res = *page_dict(*doc, pages[0]).get("Resources")->as_dictionary();
        const auto image = res.get("XObject")->as_dictionary()->get_reference("Im0");
        ASSERT_TRUE(image);
        const cos::Stream& stream = *doc->get(*image)->as_stream();
        // The stored stream must equal the input file, which shows that the JPEG was not encoded
        // again.
        EXPECT_EQ(Bytes(stream.bytes().begin(), stream.bytes().end()), file);
        // Comparing the printed dictionary fixes the key order as well: read_jpeg's three keys
        // come first, then those that make it an image object.
        EXPECT_EQ(pdf_text(cos::Object(stream.dict)),
                  fmt::format("<</ColorSpace /DeviceRGB/BitsPerComponent 8/Filter /DCTDecode/Type /XObject"
                              "/Subtype /Image/Width {}/Height {}>>",
                              c.w, c.h));
    }
}

TEST(FromImages, ObjectOrderAndSoftMask) {
    fixtures::PngSpec spec;
    spec.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    // Four RGBA pixels with alpha 0, 255, 128 and 255. They are neither grey nor opaque, so both
    // RGB samples and a soft mask are needed.
    spec.pixels = {1, 2, 3, 0, 4, 5, 6, 255, 7, 8, 9, 128, 1, 1, 1, 255};
    const Bytes png = fixtures::make_png(spec);
    const NamedFile files[] = {{"a.png", png}};
    auto doc = from_images(files);
    ASSERT_TRUE(doc);
    // 3 soft mask, 4 image, 5 content, 6 page, 7 info.
    const cos::Dictionary& image = doc->get(4)->as_stream()->dict;
    std::vector<std::string> keys;
    for (const auto& e : image.entries()) keys.push_back(e.key);
    // Filter comes last here but third for a JPEG, whose reader sets it along with the colour
    // keys.
    EXPECT_EQ(keys, (std::vector<std::string>{"ColorSpace", "BitsPerComponent", "Type", "Subtype", "Width", "Height",
                                              "SMask", "Filter"}));
    EXPECT_EQ(image.get_reference("SMask"), (cos::ObjectId{3, 0}));
    EXPECT_TRUE(doc->get(5)->is_stream());
    EXPECT_TRUE(doc->get(6)->dict()->get("MediaBox"));
    EXPECT_EQ(doc->trailer().get_reference("Info"), (cos::ObjectId{7, 0}));
}

// One unusable file fails the whole call, even after a good one, and the error names that file.
TEST(FromImages, FailuresAndTitles) {
    EXPECT_EQ(from_images({}).error().display(), "no images");
    const Bytes good = jpeg(10, 10, 72);
    const Bytes text{'h', 'i'};
    const NamedFile bad[] = {{"a.jpg", good}, {"notes.txt", text}};
    auto r = from_images(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Error::file("notes.txt", "use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image"));

    // The title is the first file's name without its last extension, so ".png" leaves nothing. The
    // bytes are a JPEG in all three cases, which also shows that the extension does not choose the
    // reader.
    for (const auto& [name, title] : std::vector<std::pair<std::string, std::string>>{
             {"scan.page1.png", "scan.page1"}, {".png", ""}, {"plain", "plain"}}) {
        const NamedFile one[] = {{name, good}};
        auto doc = from_images(one);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->resolve(*doc->trailer().get("Info"))->dict()->get("Title")->as_string()->bytes, title);
    }
}

// Three TIFF directories and one JPEG must make four pages, titled after the first file. The test
// is skipped where the tools are not installed.
TEST(FromImages, ToolsAgreeOnATiffAndAJpeg) {
    if (!have("qpdf") || !have("pdfinfo") || !have("pdfimages")) GTEST_SKIP() << "no qpdf or poppler tools";
    std::vector<fixtures::TiffPage> pages(3);
    for (auto& p : pages) p.data = {10, 200};
    const Bytes tiff = fixtures::make_tiff(pages);
    const Bytes jpg = fixtures::make_real_jpeg(2550, 3300, 300);
    const NamedFile files[] = {{"stack.tif", tiff}, {"photo.jpg", jpg}};
    auto doc = from_images(files);
    ASSERT_TRUE(doc);
    const std::string path = save_to_temp(*doc, "qw_create_images");
    EXPECT_TRUE(tool_output({"qpdf", "--check", path}));
    const auto info = tool_output({"pdfinfo", path});
    ASSERT_TRUE(info);
    EXPECT_EQ(info_field(*info, "Pages"), "4");
    EXPECT_EQ(info_field(*info, "Title"), "stack");
    EXPECT_EQ(info_field(*info, "Producer"), "Quirewell");

    const std::string root = std::filesystem::path(path).replace_extension("").string();
    // Extracts the images of page 4 alone. With -j pdfimages writes JPEG data out unchanged, so
    // the result can be compared byte for byte with the input.
    EXPECT_TRUE(tool_output({"pdfimages", "-j", "-f", "4", "-l", "4", path, root}));
    std::ifstream in(root + "-000.jpg", std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), jpg);
    std::filesystem::remove(root + "-000.jpg");
    std::filesystem::remove(path);
}

// Embedding reports the natural size, 1000 × 72 / 1 = 72000 points, without the 14400 cap that
// from_images puts on a page. It adds the image object but no page.
TEST(EmbedImage, NaturalSizeAndStoredBytes) {
    cos::Document doc = cos::Document::new_document();
    const Bytes file = jpeg(1000, 500, 1);
    auto r = embed_image(doc, "big.jpg", file);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->width, 72000);
    EXPECT_EQ(r->height, 36000);
    EXPECT_EQ(r->id.generation, 0);
    const cos::Stream& stream = *doc.get(r->id)->as_stream();
    EXPECT_EQ(stream.dict.get_name("Filter"), "DCTDecode");
    EXPECT_EQ(Bytes(stream.bytes().begin(), stream.bytes().end()), file);
    EXPECT_EQ(pages_of(doc).size(), 0u);

    // A single byte matches no signature, and the message starts with the name that was passed in.
    auto bad = embed_image(doc, "x.bin", Bytes{1});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().display(), "x.bin: use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image");
}

std::string lines_text(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += fmt::format("line {}\n", i);
    // Removes the last newline, which would count as one more, empty line. The count must be at
    // least 1, since pop_back on an empty string is undefined.
    text.pop_back();
    return text;
}

TEST(FromText, LayoutOfLetterPages) {
    auto doc = from_text("Notes", lines_text(48), 612, 792, 11);
    ASSERT_TRUE(doc);
    const auto pages = pages_of(*doc);
    ASSERT_EQ(pages.size(), 2u);
    const std::string first = content_of(*doc, pages[0]);
    EXPECT_TRUE(first.starts_with("BT /F1 11 Tf 13.750 TL 72 709.000 Td\n(line 0) Tj T*\n")) << first;
    EXPECT_TRUE(first.ends_with("(line 46) Tj T*\nET\n"));
    EXPECT_EQ(content_of(*doc, pages[1]), "BT /F1 11 Tf 13.750 TL 72 709.000 Td\n(line 47) Tj T*\nET\n");
    // One font object, before the pages, shared by both.
    const auto font = page_dict(*doc, pages[0]).get("Resources")->as_dictionary()->get("Font")->as_dictionary()->get_reference("F1");
    EXPECT_EQ(font, (cos::ObjectId{3, 0}));
    EXPECT_EQ(pdf_text(*doc->get(3)), "<</Type /Font/Subtype /Type1/BaseFont /Helvetica/Encoding /WinAnsiEncoding>>");
}

// Zero, negative and non-finite sizes fall back to 11, while other sizes are held between 4 and
// 72. The spacing follows the size in use: 10.5 gives 13.125, and 100 gives 72 and 90.
TEST(FromText, FontSizeClamp) {
    const struct {
        double size;
        std::string head;
    } cases[] = {
        {0, "BT /F1 11 Tf 13.750 TL"}, {-3, "BT /F1 11 Tf 13.750 TL"},
        {std::numeric_limits<double>::infinity(), "BT /F1 11 Tf 13.750 TL"},
        {std::nan(""), "BT /F1 11 Tf 13.750 TL"}, {2, "BT /F1 4 Tf 5.000 TL"},
        {100, "BT /F1 72 Tf 90.000 TL"}, {10.5, "BT /F1 10.5 Tf 13.125 TL"},
    };
    for (const auto& c : cases) {
        auto doc = from_text("t", "x", 612, 792, c.size);
        ASSERT_TRUE(doc);
        EXPECT_TRUE(content_of(*doc, pages_of(*doc)[0]).starts_with(c.head)) << c.size;
    }
}

TEST(FromText, PageBreaksAndNormalisation) {
    const struct {
        std::string text;
        std::vector<std::string> pages;  // the lines of each page, as written
    } cases[] = {
        {"one\ftwo", {"(one) Tj T*\n", "(two) Tj T*\n"}},
        {"one\f", {"(one) Tj T*\n", "() Tj T*\n"}},
        {"", {"() Tj T*\n"}},
        {"\f\f", {"() Tj T*\n", "() Tj T*\n", "() Tj T*\n"}},
        {"a\r\nb", {"(a) Tj T*\n(b) Tj T*\n"}},
        {"(x)", {"(\\(x\\)) Tj T*\n"}},
        {"\xE2\x82\xAC \xD0\x96", {"(\x80 ?) Tj T*\n"}},
    };
    for (const auto& c : cases) {
        auto doc = from_text("t", c.text, 612, 792, 11);
        ASSERT_TRUE(doc);
        const auto pages = pages_of(*doc);
        ASSERT_EQ(pages.size(), c.pages.size()) << c.text;
        for (std::size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(content_of(*doc, pages[i]), "BT /F1 11 Tf 13.750 TL 72 709.000 Td\n" + c.pages[i] + "ET\n");
    }
}

TEST(FromText, OddPageSizes) {
    // With 72 points off at top and bottom, 150 leaves 6, less than one line of 13.75. One line is
    // placed on each page all the same, so two lines need two pages.
    auto low = from_text("t", "a\nb", 612, 150, 11);  // room for no line: still one per page
    ASSERT_TRUE(low);
    EXPECT_EQ(pages_of(*low).size(), 2u);
    // Margins of 72 on both sides would leave less than nothing of 100, so the least width of 36
    // applies. At 11 points in Helvetica, "aaa bbb" is about 39.8 wide and "aaa" about 18.3, so
    // the break falls at the space.
    auto narrow = from_text("t", "aaa bbb", 100, 792, 11);  // wraps at 36 points
    ASSERT_TRUE(narrow);
    EXPECT_EQ(content_of(*narrow, pages_of(*narrow)[0]),
              "BT /F1 11 Tf 13.750 TL 72 709.000 Td\n(aaa) Tj T*\n(bbb) Tj T*\nET\n");
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -1.0}) {
        auto r = from_text("t", "x", bad, 792, 11);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), "invalid page size or count");
    }
}

// Reads the file back with other programs, which shows that the euro sign survives the trip
// through WinAnsi and that both sides of the form feed are present.
TEST(FromText, ToolsReadTheWordsBack) {
    if (!have("qpdf") || !have("pdftotext") || !have("pdfinfo")) GTEST_SKIP() << "no qpdf or poppler tools";
    // The literal is split before the 5 because a hex escape takes in every hex digit that
    // follows, and would swallow it.
    auto doc = from_text("Quarterly notes", "Hello quiet world\fSecond page \xE2\x82\xAC" "5", 612, 792, 11);
    ASSERT_TRUE(doc);
    const std::string path = save_to_temp(*doc, "qw_create_text");
    EXPECT_TRUE(tool_output({"qpdf", "--check", path}));
    const auto text = tool_output({"pdftotext", path, "-"});
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Hello quiet world"), std::string::npos);
    EXPECT_NE(text->find("Second page \xE2\x82\xAC" "5"), std::string::npos);
    const auto info = tool_output({"pdfinfo", path});
    ASSERT_TRUE(info);
    EXPECT_EQ(info_field(*info, "Title"), "Quarterly notes");
    EXPECT_EQ(info_field(*info, "Producer"), "Quirewell");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace qw::create
