/*
 * Runs the whole optimizer over small documents built in memory and checks both its report and the
 * objects it leaves behind. The common pattern is a single page that draws image object 10 at a
 * chosen size in points; the drawn size sets the effective resolution, which decides whether the
 * image is downsampled. After optimizing, the same object number is looked up again to read its
 * new width, height and filter. The last test also saves the result and has external PDF tools
 * read the file.
 */
#include "quirewell/optimize/optimize.hpp"

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace qw::optimize {
namespace {

using testing::flate;
using testing::gradient;
using testing::PdfBuilder;
using testing::stream_obj;

// One page drawing image 10 at w x h points.
PdfBuilder image_doc(const std::string& image, double w, double h) {
    PdfBuilder b = testing::pages_doc(1, 20, "<< /XObject << /Im 10 0 R >> >>");
    b.add(10, image);
    b.add(20, stream_obj("", fmt::format("q {} 0 0 {} 0 0 cm /Im Do Q", w, h)));
    return b;
}

// `components` has to agree with `space`, as it sets how many bytes per pixel are compressed.
// `extra` goes in right after the filter name and therefore needs a leading space.
std::string image_obj(std::uint32_t w, std::uint32_t h, const std::string& space, int components,
                      const std::string& extra = "") {
    return stream_obj(fmt::format("/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace {} "
                                  "/BitsPerComponent 8 /Filter /FlateDecode{}",
                                  w, h, space, extra),
                      flate(gradient(w, h, components)));
}

// Points for drawing `pixels` at `ppi`.
double at_ppi(std::uint32_t pixels, double ppi) { return pixels * 72.0 / ppi; }

// What a test looks at after a run. The optionals stay empty if object 10 has no dictionary or
// lacks the key.
struct Outcome {
    OptimizeReport report;
    std::optional<std::int64_t> width, height;
    std::optional<std::string> filter;
};

Outcome run(const PdfBuilder& b, const OptimizeOptions& options = {}) {
    cos::Document document = testing::load(b);
    auto report = optimize(document, options);
    // A failed run is recorded here, and the default report is returned so that the caller's own
    // checks still execute.
    EXPECT_TRUE(report.has_value());
    Outcome out;
    if (report) out.report = *report;
    // The lookup comes after optimize, so it sees the replacement if there was one.
    const cos::ObjectRef image = document.get(10);
    if (const cos::Dictionary* d = image->dict()) {
        out.width = d->get_integer("Width");
        out.height = d->get_integer("Height");
        out.filter = d->get_name("Filter");
    }
    return out;
}

TEST(Optimize, DownsamplesImagesDrawnAboveTheThreshold) {
    const Outcome out = run(image_doc(image_obj(1001, 601, "/DeviceGray", 1), at_ppi(1001, 300), at_ppi(601, 300)));
    // The default target is 150 ppi for images above 225, so 1001 pixels at 300 ppi become 500.5
    // and 601 become 300.5. The odd sizes show that halves are rounded up; cutting them off would
    // give 500 x 300.
    EXPECT_EQ(out.width, 501);
    EXPECT_EQ(out.height, 301);
    EXPECT_EQ(out.filter, "DCTDecode");
    EXPECT_EQ(out.report.images, 1u);
    EXPECT_EQ(out.report.images_resampled, 1u);
    // A downsampled image is also encoded anew, but it is counted once, as resampled.
    EXPECT_EQ(out.report.images_recompressed, 0u);
    EXPECT_GT(out.report.image_bytes_before, out.report.image_bytes_after);
}

TEST(Optimize, WhichImagesAreLeftAlone) {
    const std::string rgb = "/DeviceRGB";
    // Unless noted otherwise, cases are drawn at 600 ppi, far above the threshold, so an unchanged
    // width shows that the image was skipped for its own properties. If it were processed, 300
    // pixels would shrink to 300 * 150 / 600 = 75, as the gray ICC case does.
    const struct {
        const char* what;
        std::string image;
        double ppi;
        std::int64_t width;
        std::string filter;
    } cases[] = {
        {"exactly above_ppi: re-encoded, same size", image_obj(300, 200, rgb, 3), 225, 300, "DCTDecode"},
        {"small and not downsampled", image_obj(60, 60, rgb, 3), 100, 60, "FlateDecode"},
        {"64 x 64 is re-encoded", image_obj(64, 64, rgb, 3), 100, 64, "DCTDecode"},
        {"CMYK", image_obj(300, 200, "/DeviceCMYK", 4), 600, 300, "FlateDecode"},
        {"Indexed", image_obj(300, 200, "[/Indexed /DeviceRGB 1 <000000FFFFFF>]", 1), 600, 300, "FlateDecode"},
        {"Lab", image_obj(300, 200, "[/Lab << /WhitePoint [1 1 1] >>]", 3), 600, 300, "FlateDecode"},
        {"16-bit", stream_obj("/Subtype /Image /Width 300 /Height 200 /ColorSpace /DeviceGray /BitsPerComponent 16 "
                              "/Filter /FlateDecode", flate(gradient(600, 200, 1))), 600, 300, "FlateDecode"},
        {"Decode", image_obj(300, 200, rgb, 3, " /Decode [1 0 1 0 1 0]"), 600, 300, "FlateDecode"},
        {"Mask", image_obj(300, 200, rgb, 3, " /Mask [0 0 0 0 0 0]"), 600, 300, "FlateDecode"},
        {"ImageMask", image_obj(300, 200, "/DeviceGray", 1, " /ImageMask true"), 600, 300, "FlateDecode"},
        {"missing ColorSpace", stream_obj("/Subtype /Image /Width 300 /Height 200 /BitsPerComponent 8 /Filter /FlateDecode",
                                          flate(gradient(300, 200, 1))), 600, 300, "FlateDecode"},
        {"80,000,001 pixels", stream_obj("/Subtype /Image /Width 80000001 /Height 1 /ColorSpace /DeviceGray "
                                         "/BitsPerComponent 8 /Filter /FlateDecode", "x"), 1e9, 80000001, "FlateDecode"},
        {"undecodable data", stream_obj("/Subtype /Image /Width 300 /Height 200 /ColorSpace /DeviceGray "
                                        "/BitsPerComponent 8 /Filter /FlateDecode", "broken"), 600, 300, "FlateDecode"},
        {"ICCBased gray", image_obj(300, 200, "[/ICCBased 30 0 R]", 1), 600, 75, "DCTDecode"},
        {"ICCBased CMYK", image_obj(300, 200, "[/ICCBased 31 0 R]", 4), 600, 300, "FlateDecode"},
    };
    for (const auto& c : cases) {
        // The ppi column is exact for the 300 x 200 images. At 100 ppi the box is 216 x 144
        // points, in which the 60 and 64 pixel images come out at 20 to 32 ppi, still below the
        // threshold.
        PdfBuilder b = image_doc(c.image, at_ppi(c.width == 80000001 ? 80000001 : 300, c.ppi), at_ppi(200, c.ppi));
        // Profiles for the two ICCBased cases. /N decides the outcome: one component is handled as
        // gray, four are left alone like CMYK. The profile data itself is only a placeholder.
        b.add(30, stream_obj("/N 1", "profile"));
        b.add(31, stream_obj("/N 4", "profile"));
        const Outcome out = run(b);
        EXPECT_EQ(out.width, c.width) << c.what;
        EXPECT_EQ(out.filter, c.filter) << c.what;
        // Images that are left alone are counted as well.
        EXPECT_EQ(out.report.images, 1u) << c.what;
    }
}

TEST(Optimize, EightyMillionPixelsAreStillProcessed) {
    // A flat 10000 x 8000 gray image, drawn so that it is not downsampled.
    const std::vector<std::uint8_t> flat(80'000'000, 200);
    PdfBuilder b = image_doc(stream_obj("/Subtype /Image /Width 10000 /Height 8000 /ColorSpace /DeviceGray "
                                        "/BitsPerComponent 8 /Filter /FlateDecode", flate(flat)),
                             at_ppi(10000, 100), at_ppi(8000, 100));
    OptimizeOptions options;
    options.gray.compression = Compression::Flate;
    // The image is drawn at 100 ppi, just above the 99 set here, so the target of 50 halves it to
    // 5000 columns. 10000 x 8000 is exactly 80,000,000 pixels, one fewer than the case refused for
    // its size in the table above.
    options.gray.ppi = 50;
    options.gray.above_ppi = 99;
    const Outcome out = run(b, options);
    EXPECT_EQ(out.width, 5000);
    EXPECT_EQ(out.report.images_resampled, 1u);
}

TEST(Optimize, CompressionChoices) {
    // A flat image stored as JPEG: Flate of its samples is far smaller.
    const auto jpeg = encode_image_samples(cos::Dictionary{{"Subtype", cos::Object::name("Image")},
                                                           {"ColorSpace", cos::Object::name("DeviceGray")}},
                                           std::vector<std::uint8_t>(100 * 100, 90), 1, 100, 100, Compression::Jpeg,
                                           100, false);
    ASSERT_TRUE(jpeg);
    // stream_obj takes its dictionary as text, so the entries are written out again; only the
    // encoded bytes come from `jpeg`.
    const std::string jpeg_obj = stream_obj("/Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray "
                                            "/BitsPerComponent 8 /Filter /DCTDecode",
                                            std::string(jpeg->bytes().begin(), jpeg->bytes().end()));
    const struct {
        const char* what;
        std::string image;
        Compression compression;
        std::string filter;
    } cases[] = {
        {"Flate converts JPEG", jpeg_obj, Compression::Flate, "FlateDecode"},
        {"Flate leaves Flate alone", image_obj(100, 100, "/DeviceGray", 1), Compression::Flate, "FlateDecode"},
        {"Retain leaves JPEG alone", jpeg_obj, Compression::Retain, "DCTDecode"},
    };
    for (const auto& c : cases) {
        OptimizeOptions options;
        options.gray.compression = c.compression;
        // 100 pixels over 100 points keeps downsampling out of the picture, so the filter depends
        // on the compression setting alone.
        const Outcome out = run(image_doc(c.image, 100, 100), options);  // 72 ppi: not downsampled
        EXPECT_EQ(out.filter, c.filter) << c.what;
        EXPECT_EQ(out.report.images_resampled, 0u) << c.what;
    }
}

// An image and its soft mask are resized together or not at all. When the mask is missing, is not
// a stream or has /Matte, the image keeps its size even though it is drawn at 300 ppi.
TEST(Optimize, SoftMasksFollowTheirImage) {
    const std::string mask = image_obj(1001, 601, "/DeviceGray", 1);
    const struct {
        const char* what;
        std::string smask_ref;
        std::string mask_extra;
        bool replaced;
    } cases[] = {
        {"resized with the image", "11 0 R", "", true},
        {"Matte keeps the image", "11 0 R", " /Matte [0]", false},
        {"missing mask keeps the image", "99 0 R", "", false},
        {"non-stream mask keeps the image", "12 0 R", "", false},
    };
    for (const auto& c : cases) {
        PdfBuilder b = image_doc(image_obj(1001, 601, "/DeviceRGB", 3, " /SMask " + c.smask_ref), at_ppi(1001, 300),
                                 at_ppi(601, 300));
        // Object 11 is present in each case, but the last two images refer to other objects. It is
        // then just an unrelated stream and must keep its 1001 columns.
        b.add(11, image_obj(1001, 601, "/DeviceGray", 1, c.mask_extra));
        b.add(12, "<< /Not /AStream >>");
        cos::Document document = testing::load(b);
        const auto report = optimize(document, {});
        ASSERT_TRUE(report);
        // The mask does not add to the count: two streams change, one image is reported.
        EXPECT_EQ(report->images_resampled, c.replaced ? 1u : 0u) << c.what;
        EXPECT_EQ(document.get(10)->dict()->get_integer("Width"), c.replaced ? 501 : 1001) << c.what;
        EXPECT_EQ(document.get(11)->dict()->get_integer("Width"), c.replaced ? 501 : 1001) << c.what;
        if (c.replaced) {
            // The mask stays lossless, although a gray image of this size drawn on a page becomes
            // a JPEG by default.
            EXPECT_EQ(document.get(11)->dict()->get_name("Filter"), "FlateDecode");
        }
    }
}

TEST(Optimize, NoPageTreeChangesNothing) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog >>");
    // Five hundred equal bytes without a filter would compress well, so the empty overlay below
    // shows that the error is returned before any stream is touched.
    b.add(2, stream_obj("", std::string(500, 'a')));
    cos::Document document = testing::load(b);
    const auto result = optimize(document, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), OptimizeError::no_page_tree());
    EXPECT_EQ(to_string(result.error()), "the document has no page tree");
    EXPECT_TRUE(document.overlay().empty());
}

TEST(Optimize, RetainWithoutDownsamplingChangesNoImage) {
    OptimizeOptions options;
    // Color and gray images have separate settings, so both must be switched off.
    for (ImageClassOptions* c : {&options.color, &options.gray}) {
        c->compression = Compression::Retain;
        c->downsample = false;
    }
    // 1001 pixels over 10 points are about 7200 ppi, so resolution alone would call for
    // downsampling.
    const Outcome out = run(image_doc(image_obj(1001, 601, "/DeviceGray", 1), 10, 10), options);
    EXPECT_EQ(out.width, 1001);
    EXPECT_EQ(out.report.images_recompressed + out.report.images_resampled, 0u);
}

// Runs a command through the shell and returns true only if it exits with status 0. Standard error
// is merged into the output so that it can appear in the failure message. `output` is filled even
// when the command fails, but not when the pipe cannot be opened.
bool tool(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return false;
    std::string text;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    if (output) *output = text;
    // pclose waits for the command and yields its status. It comes after reading to the end, so
    // the command is not cut off while it is still writing.
    return pclose(pipe) == 0;
}

TEST(Optimize, SavedResultIsValidAndSmaller) {
    for (const char* name : {"qpdf", "pdfimages", "mutool"})
        if (!testing::have_tool(name)) GTEST_SKIP() << name << " is not installed";
    // Supplies the catalog and the page tree; both pages are then given again with resources and
    // content of their own.
    PdfBuilder b = testing::pages_doc(2);
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 20 0 R "
             "/Resources << /XObject << /A 10 0 R /B 11 0 R >> >> /Thumb 12 0 R >>");
    // The link names its target by the page number 7 in a document of two pages, which makes it
    // the one invalid link in the report.
    b.add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 21 0 R "
             "/Resources << /XObject << /A 10 0 R >> >> /Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] "
             "/Dest [7 /Fit] >>] >>");
    b.add(10, image_obj(1200, 900, "/DeviceRGB", 3));
    b.add(11, image_obj(800, 600, "/DeviceGray", 1));
    b.add(12, image_obj(10, 10, "/DeviceRGB", 3));
    b.add(20, stream_obj("", "q 216 0 0 162 0 0 cm /A Do Q q 144 0 0 108 300 300 cm /B Do Q % some text to pad the stream"));
    b.add(21, stream_obj("", "q 432 0 0 324 0 0 cm /A Do Q"));
    // Built before optimizing, as the yardstick for the saved size.
    const std::string original = b.build();
    cos::Document document = testing::load(b);
    const auto report = optimize(document, {});
    ASSERT_TRUE(report);
    // Image B is the one resampled and image A the one only recompressed; the thumbnail, object
    // 12, has a count of its own.
    EXPECT_EQ(report->images_resampled, 1u);
    EXPECT_EQ(report->images_recompressed, 1u);
    EXPECT_EQ(report->thumbnails, 1u);
    EXPECT_EQ(report->invalid_links, 1u);
    const auto saved = document.save({});
    ASSERT_TRUE(saved);
    const auto bytes = saved->joined();
    EXPECT_LT(bytes.size(), original.size());

    // The process id keeps test runs that overlap from writing to the same directory.
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("qw-optimize-{}", getpid());
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "out.pdf").string();
    testing::write_file(path, std::string(bytes.begin(), bytes.end()));
    std::string out;
    EXPECT_TRUE(tool("qpdf --check " + path, &out)) << out;
    // This must succeed for the searches below to mean anything. They match the column spacing of
    // the listing, and the leading blanks keep a longer number from matching by its tail.
    ASSERT_TRUE(tool("pdfimages -list " + path, &out)) << out;
    // Image A drawn at 1200 px over 216 pt is 400 ppi on page 1 and 200 ppi on page 2: 200 is lowest, not above 225.
    EXPECT_NE(out.find(" 1200   900  rgb"), std::string::npos) << out;
    // Image B, 800 px over 144 pt, 400 ppi: 300 x 225.
    EXPECT_NE(out.find("  300   225  gray"), std::string::npos) << out;
    // Rendering each page makes the tool decode the images; only the exit status is checked, not
    // the pictures.
    for (int page : {1, 2})
        EXPECT_TRUE(tool(fmt::format("mutool draw -q -o {}/p{}.png {} {}", dir.string(), page, path, page), &out)) << out;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qw::optimize
