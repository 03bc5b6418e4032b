/*
 * Follows text recognition from the choice of a raster resolution to words stored in the document
 * as one undoable edit. Most tests build a small PDF in memory, open it in a Session, let
 * prepare_recognition gather a job, run work_recognition_job with a fake recogniser and examine
 * the result of each page. The checks that need the real engine are skipped when its models are
 * absent. Word boxes arrive in raster pixels with y downwards, while pages count points with y
 * upwards, so many expected numbers are conversions between the two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "quirewell/engine/ocr.hpp"
#include "quirewell/engine/session.hpp"
#include "recognition_fixture.hpp"
#include "session_fixture.hpp"

namespace qw::engine {
namespace {

using namespace testing;

// A failed open is reported with EXPECT, which does not end the calling test; the caller then
// carries on with id 0.
DocId open_pdf(Session& s, const std::string& pdf, Password password = {}) {
    auto id = s.open("scan.pdf", std::nullopt, shared(pdf), std::move(password));
    EXPECT_TRUE(id) << (id ? "" : render::to_string(id.error()));
    return id.value_or(0);
}

// Pages of the given content streams and extra page entries, each 200 x 100 points, with
// Helvetica as F1 and, when `image_pixels` is set, a gray picture of that many pixels a side as Im0.
std::string pages_pdf(const std::vector<std::pair<std::string, std::string>>& pages, std::uint32_t image_pixels = 0) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    if (image_pixels) {
        // One byte per pixel, as DeviceGray at 8 bits requires. A uniform gray is enough, because
        // these tests depend on the picture's size and not on what it shows.
        const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(image_pixels) * image_pixels, 0x80);
        const auto packed = filters::flate_encode(zeros);
        b.add(4, fmt::format("<< /Type /XObject /Subtype /Image /Width {0} /Height {0} /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8 /Filter /FlateDecode /Length {1} >>\nstream\n{2}\nendstream",
                             image_pixels, packed.size(), std::string(packed.begin(), packed.end())));
    }
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Page i takes object 10 + 2i and its content stream the number after it: page 0 is 10 and
        // 11, page 1 is 12 and 13. Starting at 10 keeps them clear of objects 1 to 4.
        const auto page = static_cast<std::uint32_t>(10 + 2 * i);
        const auto& [content, extra] = pages[i];
        kids += fmt::format("{} 0 R ", page);
        b.add(page, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents {} 0 R {} "
                                "/Resources << /Font << /F1 3 0 R >> {} >> >>",
                                page + 1, extra, image_pixels ? "/XObject << /Im0 4 0 R >>" : ""));
        b.add(page + 1, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    }
    // Added last because the Kids list is complete only after the loop; PDF objects may be defined
    // in any order.
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
    return b.build();
}

// A recogniser that records the raster sizes it was given and finds the same words in each.
struct FakeRecognizer {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    // The box is left, top, right, bottom in raster pixels, so its place on the page depends on
    // the scale the raster was rendered at.
    std::vector<ocr::Line> lines{{ocr::Word{"Hi", 10, 10, 50, 30}}};
    // Counted from zero over the calls made, not over page numbers; the default is a count no test
    // reaches.
    std::size_t fail_call = SIZE_MAX;  // this call fails

    // The returned function holds a pointer to this object, so the fake must outlive it. `lines`
    // and `fail_call` are read at each call, not when the function is made.
    Recognize recognize() {
        return [this](std::span<const std::uint8_t> pixels, std::uint32_t w,
                      std::uint32_t h) -> std::expected<std::vector<ocr::Line>, ocr::Error> {
            // Four bytes a pixel, with no padding at the end of a row.
            EXPECT_EQ(pixels.size(), static_cast<std::size_t>(w) * h * 4);
            // Recorded before the failure check, so a failing call is counted too and the index of
            // the current call is size() - 1.
            sizes.emplace_back(w, h);
            if (sizes.size() - 1 == fail_call) return std::unexpected(ocr::Error::failed("no luck"));
            return lines;
        };
    }
};

TEST(Recognition, ScaleFollowsTheDpiBoundsAndThePictureResolution) {
    struct Case {
        float dpi;
        ImageScale picture;
        float scale;
    };
    // Scales are pixels per point, that is dpi / 72. 1000 dpi is held to 600 and 30 is raised to
    // 72, giving 1.0. A picture of 1.5 pixels a point lowers 300 dpi from 4.17 to 1.5, one of 0.5
    // stops at the floor of 1.0, and one of 3.0 does not raise 100 dpi above 1.39. NaN falls to
    // the floor as well.
    const Case cases[] = {
        {1000, std::nullopt, 600.0f / 72}, {30, std::nullopt, 1.0f},   {300, std::nullopt, 300.0f / 72},
        {300, 1.5f, 1.5f},                 {300, 0.5f, 1.0f},          {100, 3.0f, 100.0f / 72},
        {std::nanf(""), std::nullopt, 1.0f},
    };
    for (const Case& c : cases) {
        RecognitionJob job;
        job.options.dpi = c.dpi;
        // The entry at index 0 belongs to page 0, the page asked for below; no document is needed
        // to work out a scale.
        job.image_scale = {c.picture};
        EXPECT_FLOAT_EQ(recognition_scale(job, 0), c.scale) << c.dpi;
    }
}

TEST(Recognition, RastersAreRenderedAtTheBoundedResolution) {
    Session s;
    const DocId id = open_pdf(s, pages_pdf({{"", ""}}));
    // The page is 200 points wide: 200 * 600 / 72 = 1666.7 pixels at the upper bound, and 200 at
    // the lower bound of 72 dpi.
    for (auto [dpi, width] : {std::pair{1000.0f, 1667u}, {30.0f, 200u}}) {
        // An empty page list selects every page of the document.
        auto job = prepare_recognition(s, id, {}, {"en", dpi, false});
        ASSERT_TRUE(job);
        FakeRecognizer fake;
        const auto results = work_recognition_job(*job, fake.recognize());
        ASSERT_EQ(fake.sizes.size(), 1u);
        EXPECT_NEAR(fake.sizes[0].first, width, 1.0) << dpi;
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].words.size(), 1u);
        EXPECT_FALSE(results[0].note);
    }
}

TEST(Recognition, PreparingCopiesTheDocumentAndMeasuresTheScans) {
    // 300 pixels drawn 200 points a side: 1.5 pixels a point; drawn 600 a side: 0.5.
    const std::string pdf = pages_pdf({{"q 200 0 0 200 0 0 cm /Im0 Do Q", ""},
                                       {"q 600 0 0 600 0 0 cm /Im0 Do Q", ""},
                                       {"q 200 0 0 200 0 0 cm /Im0 Do Q", ""}},
                                      300);
    Session s;
    const DocId id = open_pdf(s, pdf, {});
    auto job = prepare_recognition(s, id, {1, 0, 7, 0}, {"en", 300, true});
    ASSERT_TRUE(job);
    // Page 7 does not exist and is dropped without an error. The order of the request and its
    // duplicates are kept.
    EXPECT_EQ(job->pages, (PageList{1, 0, 0}));
    // Geometry and picture scales are indexed by page number, not by position in the request. That
    // is why the entry for page 2 exists but stays empty, and why the scales below are asked for
    // by page number.
    ASSERT_EQ(job->geometry.size(), 3u);
    ASSERT_EQ(job->image_scale.size(), 3u);
    ASSERT_TRUE(job->image_scale[0]);
    EXPECT_FLOAT_EQ(*job->image_scale[0], 1.5f);
    ASSERT_TRUE(job->image_scale[1]);
    EXPECT_FLOAT_EQ(*job->image_scale[1], 0.5f);
    EXPECT_FALSE(job->image_scale[2]) << "not requested";
    EXPECT_FLOAT_EQ(recognition_scale(*job, 0), 1.5f);
    EXPECT_FLOAT_EQ(recognition_scale(*job, 1), 1.0f);
    EXPECT_EQ(job->bytes, s.find(id)->bytes());

    EXPECT_FALSE(prepare_recognition(s, id + 1, {}, {}));

    Session read_only;
    // The loader refuses, yet the open still succeeds and leaves a read-only document. Its pages
    // can be listed, but no picture is measured, so each scale stays empty.
    read_only.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        return std::unexpected(cos::Error{cos::Error::Kind::WrongPassword});
    };
    const DocId ro = open_pdf(read_only, pdf);
    auto all = prepare_recognition(read_only, ro, {}, {});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->pages, (PageList{0, 1, 2}));
    for (const ImageScale& scale : all->image_scale) EXPECT_FALSE(scale);
    // Unlike prepare_recognition, this refuses the read-only document, and it passes on the
    // loader's reason as text.
    auto refused = recognize_text(read_only, ro, {}, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the password is incorrect");
    EXPECT_EQ(recognize_text(s, id + 1, {}, {}).error(), "no such document");
}

TEST(Recognition, PagesWithVisibleTextAreSkipped) {
    Session s;
    // Page 0 shows only spaces, which do not count as visible text. Page 1 has an A among its
    // spaces, and page 2 is empty. The recogniser is therefore called for pages 0 and 2.
    const DocId id = open_pdf(s, pages_pdf({{"BT /F1 12 Tf 10 50 Td (   ) Tj T* ( ) Tj ET", ""},
                                            {"BT /F1 12 Tf 10 50 Td (  A ) Tj ET", ""},
                                            {"", ""}}));
    auto job = prepare_recognition(s, id, {}, {"en", 72, true});
    ASSERT_TRUE(job);
    FakeRecognizer fake;
    // The second call is the one for page 2, since the skipped page 1 makes none.
    fake.fail_call = 1;
    const auto results = work_recognition_job(*job, fake.recognize());
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(fake.sizes.size(), 2u);
    EXPECT_EQ(results[0].page, 0u);
    EXPECT_EQ(results[0].words.size(), 1u);
    EXPECT_EQ(results[1].page, 1u);
    EXPECT_TRUE(results[1].words.empty());
    EXPECT_EQ(results[1].note, kPageHasText);
    EXPECT_EQ(results[2].page, 2u);
    EXPECT_TRUE(results[2].words.empty());
    EXPECT_EQ(results[2].note, "text recognition failed: no luck") << "a failed page is noted, not fatal";

    // The option is read when the job is worked, not when it is prepared, so the same job can run
    // again with another setting.
    job->options.skip_pages_with_text = false;
    FakeRecognizer all;
    EXPECT_EQ(work_recognition_job(*job, all.recognize()).size(), 3u);
    EXPECT_EQ(all.sizes.size(), 3u);
}

TEST(Recognition, WordBoxesLandOnThePageByRotation) {
    // A 200 x 100 page; displayed 100 x 200 when turned a quarter. The raster is 2 pixels a point.
    struct Case {
        std::uint16_t rotation;
        // The origin is the lower left corner of the word as it is read, the advance runs along
        // its baseline for the width of the word, and the rise goes from the baseline to its top.
        // All three are in points of the unrotated page.
        double origin[2], advance[2], rise[2];
    };
    const ocr::Word word{"w", 20, 40, 100, 60};
    // Upright, the lower edge is 30 points below the top, so y is 100 - 30 = 70. Turned by 90, the
    // displayed X runs up the page and the displayed Y runs to the right: x = 0.15 * 200 = 30 and
    // y = 0.1 * 100 = 10, the advance is 0.4 * 100 = 40 upwards and the rise 0.05 * 200 = 10 to
    // the left.
    const Case cases[] = {
        // Unrotated: x 10..50, y from the top 20..30.
        {0, {10, 70}, {40, 0}, {0, 10}},
        // Turned: fractions of the displayed 100 x 200 page: X 0.1..0.5, Y 0.1..0.15.
        {90, {30, 10}, {0, 40}, {-10, 0}},
        {180, {190, 30}, {-40, 0}, {0, -10}},
        {270, {170, 90}, {0, -40}, {10, 0}},
    };
    for (const Case& c : cases) {
        render::PageInfo page;
        page.box = {0, 0, 200, 100};
        page.rotation = c.rotation;
        // The box keeps the unrotated sides while the size is that of the displayed page, so only
        // the size swaps on a quarter turn.
        const bool turned = c.rotation == 90 || c.rotation == 270;
        page.size = turned ? std::array<float, 2>{100, 200} : std::array<float, 2>{200, 100};
        // The raster width is what tells place_word the scale: 200 pixels over 100 points when
        // turned, 400 over 200 otherwise, 2 in both cases.
        const RecognizedWord placed = place_word(word, page, static_cast<std::uint32_t>(page.size[0] * 2));
        EXPECT_EQ(placed.text, "w");
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(placed.origin[i], c.origin[i], 1e-3) << c.rotation << " origin " << i;
            EXPECT_NEAR(placed.x_axis[i], c.advance[i], 1e-3) << c.rotation << " advance " << i;
            EXPECT_NEAR(placed.y_axis[i], c.rise[i], 1e-3) << c.rotation << " rise " << i;
        }
    }
}

TEST(Recognition, QuarterTurnedPageReadsUpwardsFromTheLowerLeft) {
    Session s;
    const DocId id = open_pdf(s, pages_pdf({{"", "/Rotate 90"}}));
    // 144 dpi is 2 pixels a point, so the displayed width of 100 points gives 200 pixels.
    auto job = prepare_recognition(s, id, {}, {"en", 144, false});
    ASSERT_TRUE(job);
    FakeRecognizer fake;
    const auto results = work_recognition_job(*job, fake.recognize());
    ASSERT_EQ(fake.sizes.size(), 1u);
    EXPECT_NEAR(fake.sizes[0].first, 200, 1) << "the displayed page is 100 points wide";
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].words.size(), 1u);
    const RecognizedWord& w = results[0].words[0];
    // The fake box is 5..25 points across and 5..15 down on the displayed page, which puts the
    // origin near (15, 5) on the unrotated one.
    EXPECT_LT(w.origin[0], 40);
    EXPECT_LT(w.origin[1], 40);
    EXPECT_NEAR(w.x_axis[0], 0, 1e-6);
    EXPECT_GT(w.x_axis[1], 0) << "the advance points up";
}

TEST(Recognition, NoWordsAddNoUndoEntry) {
    Session s;
    const DocId id = open_pdf(s, pages_pdf({{"", ""}, {"", ""}}));
    // One page was skipped with a note and the other was read but held no words; neither gives
    // anything to store.
    const std::vector<RecognitionResult> results{{{}, std::string(kPageHasText), 0}, {{}, std::nullopt, 1}};
    auto count = apply_recognition(s, id, results);
    ASSERT_TRUE(count);
    // Finding nothing is a success with a count of zero, not an error, and it leaves the document
    // unchanged.
    EXPECT_EQ(*count, 0u);
    EXPECT_TRUE(s.find(id)->edit_state()->undo.empty());
    EXPECT_EQ(s.find(id)->change_counter(), 0u);
    EXPECT_FALSE(recognition_edit(results));
}

TEST(Recognition, SeveralPagesBecomeOneEdit) {
    Session s;
    const DocId id = open_pdf(s, pages_pdf({{"", ""}, {"", ""}, {"", ""}}));
    RecognizedWord word;
    word.text = "Hi";
    word.origin[0] = 10, word.origin[1] = 10;
    word.x_axis[0] = 30, word.y_axis[1] = 12;
    const std::vector<RecognitionResult> results{{{word, word}, std::nullopt, 0}, {{}, std::nullopt, 1},
                                                 {{word}, std::nullopt, 2}};
    auto edit = recognition_edit(results);
    ASSERT_TRUE(edit);
    const auto& batch = std::get<Batch>(edit->value);
    EXPECT_EQ(batch.label, "Recognize text");
    // One edit for each page that has words. Page 1 has none and is left out, so the second edit
    // belongs to page 2.
    ASSERT_EQ(batch.edits.size(), 2u);
    EXPECT_EQ(std::get<RecognizeText>(batch.edits[1].value).page, 2u);

    auto count = apply_recognition(s, id, results);
    ASSERT_TRUE(count) << to_string(count.error());
    // The count is of words, not pages: 2 + 0 + 1.
    EXPECT_EQ(*count, 3u);
    const OpenDocument& doc = *s.find(id);
    // A single entry means one undo step takes back the words of all the pages together.
    ASSERT_EQ(doc.edit_state()->undo.size(), 1u);
    EXPECT_EQ(doc.edit_state()->undo[0].label, "Recognize text");
    EXPECT_FALSE(apply_recognition(s, id + 1, results));
}

TEST(Recognition, FailedLoadIsNotKept) {
    RecognizerSlot slot;
    int calls = 0;
    auto missing = [&]() -> std::expected<ocr::Engine, ocr::Error> {
        ++calls;
        return std::unexpected(ocr::Error::models_missing());
    };
    for (int i = 0; i < 2; ++i) {
        auto engine = slot.get(missing);
        ASSERT_FALSE(engine);
        EXPECT_EQ(engine.error(), ocr::to_string(ocr::Error::models_missing()));
    }
    EXPECT_EQ(calls, 2) << "every call tries again";
    // An exception from the loading function does not escape the slot; its message becomes the
    // error text.
    auto throwing = [&]() -> std::expected<ocr::Engine, ocr::Error> { throw std::runtime_error("disk gone"); };
    EXPECT_EQ(slot.get(throwing).error(), "disk gone");

    // The skip returns from the test here, so the failure cases above are checked even without
    // models.
    if (!ocr::models_available()) GTEST_SKIP() << "the recognition models are not installed";
    auto installed = slot.get([] { return ocr::Engine::load(); });
    ASSERT_TRUE(installed) << installed.error();
    // This loading function can only fail, so a success shows that the slot answered from the
    // engine it holds. The call count below confirms that the function was not run.
    auto again = slot.get(missing);
    ASSERT_TRUE(again) << "a loaded engine is kept";
    EXPECT_EQ(again->get(), installed->get());
    EXPECT_EQ(calls, 2);
}

TEST(Recognition, ScannedHelloWorldBecomesSearchable) {
    if (!ocr::models_available()) GTEST_SKIP() << "the recognition models are not installed";
    // Rendered at 3 pixels a point, or 216 dpi. The 300 dpi asked for below would give 4.17, so
    // the resolution of the scan decides.
    const GrayImage image = render_gray(text_page_pdf({"Hello World"}), 3.0f);
    ASSERT_FALSE(image.pixels.empty());
    Session s;
    const DocId id = open_pdf(s, scanned_pdf(image));
    auto job = prepare_recognition(s, id, {}, {"en", 300, true});
    ASSERT_TRUE(job);
    EXPECT_FLOAT_EQ(recognition_scale(*job, 0), 3.0f) << "no finer than the scan";
    // Called without a recogniser, the job uses the real engine, and the result can be an error as
    // a whole.
    auto worked = work_recognition_job(*job);
    ASSERT_TRUE(worked) << worked.error();
    ASSERT_EQ(worked->size(), 1u);
    std::string words;
    for (const RecognizedWord& w : (*worked)[0].words) words += w.text + " ";
    EXPECT_EQ(words, "Hello World ");
    ASSERT_FALSE((*worked)[0].words.empty());
    // The first word starts about an inch from the left, its baseline near y 700, reading rightwards.
    const RecognizedWord& hello = (*worked)[0].words[0];
    EXPECT_NEAR(hello.origin[0], 72, 4);
    EXPECT_NEAR(hello.origin[1], 700, 8);
    EXPECT_GT(hello.x_axis[0], 40);
    EXPECT_GT(hello.y_axis[1], 10);

    // Does the preparing, the recognising and the storing in one call. The steps above left the
    // document untouched, so exactly one undo entry is expected.
    auto results = recognize_text(s, id, {}, {"en", 300, true});
    ASSERT_TRUE(results) << results.error();
    ASSERT_EQ(results->size(), 1u);
    EXPECT_EQ((*results)[0].words.size(), 2u);
    ASSERT_EQ(s.find(id)->edit_state()->undo.size(), 1u);

    // Once the page has its text layer, it is passed over.
    auto again = recognize_text(s, id, {}, {"en", 300, true});
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ((*again)[0].note, kPageHasText);
    // Still one entry: a run that only skips pages adds nothing to the undo list.
    EXPECT_EQ(s.find(id)->edit_state()->undo.size(), 1u);

    auto saved = s.save_incremental(id);
    ASSERT_TRUE(saved) << to_string(saved.error());
    if (!have_tool("qpdf") || !have_tool("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext is not available";
    TempDir dir;
    write_file(dir.file("out.pdf"), bytes_text(*saved));
    int status = 0;
    // qpdf also exits with a nonzero status for mere warnings, so a damaged but recoverable file
    // fails here as well.
    run_capture(fmt::format("qpdf --check '{}' >/dev/null 2>&1", dir.file("out.pdf")), &status);
    EXPECT_EQ(status, 0);
    // The dash sends the text to standard output. Finding the words with a separate program shows
    // that they are in the saved file and not only in the session.
    const std::string text = run_capture(fmt::format("pdftotext '{}' - 2>/dev/null", dir.file("out.pdf")));
    EXPECT_NE(text.find("Hello World"), std::string::npos) << text;
}

}  // namespace
}  // namespace qw::engine
