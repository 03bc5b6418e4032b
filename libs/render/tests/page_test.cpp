#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "pdf_fixture.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/crypt/security.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/render/document.hpp"
#include "quirewell/render/inspect.hpp"
#include "quirewell/render/page.hpp"
#include "quirewell/render/page_halves.hpp"
#include "quirewell/render/pool.hpp"
#include "interpreter_context.hpp"
#include "quirewell/filters/stream.hpp"
#include "text_device.hpp"

namespace qw::render {
namespace {

using testing::build_pdf;
using testing::PageSpec;
using testing::pages_pdf;
using testing::show;
using testing::stream_object;
using testing::to_bytes;

PageJob text_job(std::uint64_t index) { return PageJob{index, 7, 0, 0, 0, 0, 0, 1.0f, JobKind::Text}; }
PageJob render_job(std::uint64_t index, float scale = 1.0f) {
    return PageJob{index, 9, 0, 0, 0, 0, 0, scale, JobKind::Render};
}

std::string page_string(const PageTextResult& r) {
    EXPECT_FALSE(r.error) << *r.error;
    return r.text ? r.text->range_text(0, r.text->size()) : "";
}

TEST(PageText, ExtractsTextInViewSpace) {
    auto doc = TextDocument::open(to_bytes(pages_pdf({{show(72, 700, "Hello World")}})), {});
    PageTextResult r = doc.page_text(text_job(0));
    EXPECT_EQ(page_string(r), "Hello World");
    EXPECT_EQ(r.job.request, 7u);
    EXPECT_TRUE(r.pixels.empty());
    ASSERT_TRUE(r.text);
    const TextChar& h = r.text->characters[0];
    EXPECT_NEAR(h.x0, 72, 0.01);
    // Baseline at 792 - 700 = 92; the box runs from 0.8 em above to 0.2 em below it.
    EXPECT_NEAR(h.y0, 92 - 9.6, 0.01);
    EXPECT_NEAR(h.y1, 92 + 2.4, 0.01);
}

// A page read into the list the thread's last page was read into (reuse_characters) reads as it
// does into a new one: longer and shorter pages in turn, lines drawn bottom first, an empty page.
// A result something else still holds is left as it is.
TEST(PageText, APageReadIntoTheLastPagesListReadsTheSame) {
    const struct {
        std::string content, text;
    } cases[] = {
        {show(72, 600, "second line") + show(72, 700, "first line of the page"), "first line of the page\nsecond line"},
        {show(72, 700, "short"), "short"},
        {show(72, 500, "c c c") + show(72, 600, "b b b b b b b b") + show(72, 700, "a a a a a a a a a a a a"),
         "a a a a a a a a a a a a\nb b b b b b b b\nc c c"},
        {"", ""},
        {show(72, 700, "after an empty page"), "after an empty page"},
    };
    std::vector<PageSpec> pages;
    for (const auto& c : cases) pages.push_back({c.content});
    const std::string pdf = pages_pdf(pages);
    for (const bool reuse : {false, true}) {
        std::thread([&] {  // a thread of its own: no list is left from another test
            auto doc = TextDocument::open(to_bytes(pdf), {});
            std::shared_ptr<const PageText> held;
            for (std::uint64_t i = 0; i < std::size(cases); ++i) {
                PageTextResult r = doc.page_text(text_job(i));
                EXPECT_EQ(page_string(r), cases[i].text) << i << (reuse ? " reused" : "");
                if (i == 0) held = r.text;
                if (!reuse) continue;
                const PageText* before = r.text.get();
                reuse_characters(r.text);
                EXPECT_EQ(r.text.get(), i == 0 ? before : nullptr) << i;
            }
            ASSERT_TRUE(held);
            EXPECT_EQ(held->range_text(0, held->size()), cases[0].text);
        }).join();
    }
}

// Each character's box is as wide as its font's advance for it, whichever font drew the same
// letter before it on the page and however often: Helvetica's i is 0.222 em, Courier's 0.6.
TEST(PageText, EachFontGivesItsOwnAdvancesAcrossThePage) {
    const std::string content = "BT /F1 10 Tf 72 700 Td (iii) Tj ET\nBT /F2 10 Tf 72 650 Td (iii) Tj ET\n"
                                "BT /F1 10 Tf 72 600 Td (iii) Tj ET\nBT /F2 20 Tf 72 550 Td (ii) Tj ET\n";
    const std::string file = testing::build_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [5 0 R 7 0 R] /Count 2 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> "
        "/Contents 6 0 R >>",
        stream_object("", content),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F2 3 0 R >> >> "
        "/Contents 6 0 R >>",
    });
    auto doc = TextDocument::open(to_bytes(file), {});
    const struct {
        std::uint64_t page;
        std::vector<float> widths;  // of the characters in page order
    } cases[] = {
        {0, {2.22f, 2.22f, 2.22f, 6, 6, 6, 2.22f, 2.22f, 2.22f, 12, 12}},
        {1, {6, 6, 6, 2.22f, 2.22f, 2.22f, 6, 6, 6, 4.44f, 4.44f}},  // the fonts swapped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        PageTextResult r = doc.page_text(text_job(c.page));
        ASSERT_TRUE(r.text) << (r.error ? r.error->message : "");
        ASSERT_EQ(r.text->characters.size(), c.widths.size()) << page_string(r);
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            const TextChar& ch = r.text->characters[i];
            EXPECT_NEAR(ch.x1 - ch.x0, c.widths[i], 0.01) << i;
        }
    }
}

// A page whose box has a side of zero, or that has no box array at all, is shown as A4 from the
// box's lower left corner.
TEST(PageText, APageWithoutAUsableBoxIsLaidOutAsA4) {
    for (const char* box : {"null", "612", "[0 0 0 0]", "[0 0 792]"}) {
        auto doc = TextDocument::open(to_bytes(pages_pdf({{show(72, 700, "Hello"), box}})), {});
        PageTextResult r = doc.page_text(text_job(0));
        EXPECT_EQ(page_string(r), "Hello") << box;
        ASSERT_TRUE(r.text);
        const TextChar& h = r.text->characters[0];
        EXPECT_NEAR(h.x0, 72, 0.01) << box;
        EXPECT_NEAR(h.y0, 841.8898 - 700 - 9.6, 0.01) << box;
    }
}

TEST(PageText, MissingPagesAndUnparsableFiles) {
    std::string pdf = pages_pdf({{show(72, 700, "one")}, {show(72, 700, "two")}});
    auto doc = TextDocument::open(to_bytes(pdf), {});
    EXPECT_EQ(page_string(doc.page_text(text_job(1))), "two");
    const PageError missing{FailureKind::NotFound, "page 3 does not exist"};
    EXPECT_EQ(doc.page_text(text_job(2)).error, missing);
    EXPECT_EQ(doc.page_text(render_job(2)).error, missing);

    auto bad = TextDocument::open(to_bytes("this is not a PDF"), {});
    EXPECT_FALSE(bad.parsed());
    EXPECT_EQ(bad.page_text(text_job(0)).error, (PageError{FailureKind::Damaged, "the document could not be parsed"}));
}

TEST(PageText, LongDocumentsAnswerEveryPageInAnyOrder) {
    // Past the first pages the page tree is mapped once; answers must not change.
    std::vector<PageSpec> pages;
    for (int i = 0; i < 300; ++i) pages.push_back({show(72, 700, fmt::format("page{}", i))});
    auto doc = TextDocument::open(to_bytes(pages_pdf(pages)), {});
    for (std::uint64_t i : {0u, 299u, 64u, 63u, 150u, 1u, 299u})
        EXPECT_EQ(page_string(doc.page_text(text_job(i))), fmt::format("page{}", i));
    EXPECT_EQ(doc.page_text(text_job(300)).error, "page 301 does not exist");
}

TEST(PageText, AWorkerKeepsToItsBudgetAndStillReadsEveryPage) {
    // Each page holds an array of 20,000 numbers of its own, about half a megabyte once read:
    // kept, 150 pages would take seven times the budget. The budget is the pool's, or the one set
    // for the document.
    std::string pad = "/Pad [";
    for (int k = 0; k < 20000; ++k) pad += fmt::format("{} ", k);
    pad += "]";
    std::vector<PageSpec> pages;
    for (int i = 0; i < 150; ++i) pages.push_back({show(72, 700, fmt::format("page{}", i)), "[0 0 612 792]", pad});
    const Bytes bytes = to_bytes(pages_pdf(pages));
    for (const std::size_t budget : {std::size_t{0}, kWorkerMemoryBudget / 2}) {
        auto parsed = parse_document(bytes, std::nullopt);
        ASSERT_TRUE(parsed);
        Cache cache;
        const InterpreterSettings settings;
        if (budget) set_memory_budget(*parsed, budget);
        const std::size_t limit = budget ? budget : kWorkerMemoryBudget;
        auto text_of = [&](std::uint64_t i) {
            return page_string(finish_page_result(text_job(i), std::chrono::steady_clock::now(),
                                                  process_page(*parsed, cache, settings, text_job(i))));
        };
        // The most the document held, which sets how many page text threads fit: what it took to
        // open, then never less than it holds after a page, and never far past the budget.
        std::size_t high_water = memory_high_water(*parsed);
        EXPECT_GT(high_water, 0u);
        EXPECT_EQ(memory_clears(*parsed), 0u);
        std::size_t clears = 0;
        for (std::uint64_t i = 0; i < 150; ++i) {
            EXPECT_EQ(text_of(i), fmt::format("page{}", i));
            // Counted once each time the objects are let go, which the memory shows
            const std::size_t now = memory_clears(*parsed);
            EXPECT_LE(now, clears + 1) << i;
            if (now > clears) { EXPECT_LE(detail::memory_in_use(*parsed), limit / 2) << i; }
            clears = now;
            EXPECT_LE(detail::memory_in_use(*parsed), limit) << i;
            EXPECT_GE(memory_high_water(*parsed), std::max(high_water, detail::memory_in_use(*parsed))) << i;
            high_water = memory_high_water(*parsed);
        }
        EXPECT_LE(high_water, limit + (std::size_t{2} << 20));
        EXPECT_GT(high_water, limit / 2) << "the pages' objects were counted";
        EXPECT_GE(clears, 3u) << "150 pages take several times the budget";
        // Pages read before the objects were dropped read the same again.
        for (std::uint64_t i : {0u, 149u, 7u}) EXPECT_EQ(text_of(i), fmt::format("page{}", i));
    }
}

TEST(PageText, TextJobInTwoHalvesGivesWhatOneJobGives) {
    // Upright text, text running up the page, and text drawn twice at one place.
    const Bytes bytes = to_bytes(pages_pdf({{show(72, 700, "Hello World") + show(72, 680, "second line")},
                                            {"BT /F1 12 Tf 0 1 -1 0 200 100 Tm (Up the page) Tj ET\n"
                                             "BT /F1 12 Tf 0 1 -1 0 220 100 Tm (and on) Tj ET\n"},
                                            {show(72, 700, "Twice") + show(72, 700, "Twice")}}));
    auto whole = parse_document(bytes, std::nullopt);
    auto halves = parse_document(bytes, std::nullopt);
    ASSERT_TRUE(whole && halves);
    Cache whole_cache, halves_cache;
    const InterpreterSettings settings;
    // Each page twice: ordered as it was drawn, then drawn again into the lists the first
    // ordering handed back (as a thread that orders another's pages hands them back).
    for (std::uint64_t i = 0; i < 6; ++i) {
        const std::uint64_t page = i / 2;
        auto one = std::get<PageSuccess>(process_page(*whole, whole_cache, settings, text_job(page)));
        DrawnOutcome drawn = draw_page_text(*halves, halves_cache, settings, text_job(page));
        ASSERT_TRUE(std::holds_alternative<DrawnPageText>(drawn)) << std::get<PageFailure>(drawn).message;
        EXPECT_EQ(std::get<DrawnPageText>(drawn).direction != 0, page == 1) << i;
        const std::size_t count = std::get<DrawnPageText>(drawn).characters.size();
        std::vector<std::uint8_t> directions;
        auto two = std::get<PageSuccess>(
            order_drawn_text(std::move(std::get<DrawnPageText>(drawn)), text_job(page), i % 2 ? nullptr : &directions));
        EXPECT_EQ(one.text->characters, two.text->characters) << i;
        EXPECT_EQ(one.text->line_ids, two.text->line_ids) << i;
        EXPECT_EQ(one.text->gap_flags, two.text->gap_flags) << i;
        if (i % 2) continue;
        EXPECT_TRUE(directions.empty());
        EXPECT_GE(directions.capacity(), count) << i;
        std::vector<TextChar> characters = spent_characters(two.text);
        EXPECT_FALSE(two.text);
        EXPECT_TRUE(characters.empty());
        EXPECT_GE(characters.capacity(), count) << i;
        keep_spare_characters(std::move(characters));
        keep_spare_directions(std::move(directions));
    }
    // A page still held elsewhere keeps its characters.
    auto held = std::get<PageSuccess>(process_page(*whole, whole_cache, settings, text_job(0)));
    std::shared_ptr<const PageText> other = held.text;
    EXPECT_TRUE(spent_characters(held.text).empty());
    EXPECT_EQ(held.text, other);
    auto again = std::get<PageSuccess>(process_page(*whole, whole_cache, settings, text_job(0)));
    EXPECT_FALSE(other->characters.empty());
    EXPECT_EQ(other->characters, again.text->characters);
    const DrawnOutcome missing = draw_page_text(*halves, halves_cache, settings, text_job(3));
    ASSERT_TRUE(std::holds_alternative<PageFailure>(missing));
    EXPECT_EQ(std::get<PageFailure>(missing).message, "page 4 does not exist");
    // A crash while drawing is the caller's cue to parse again, as for a whole job.
    detail::glyph_hook.store(+[] { throw std::runtime_error("boom"); });
    const DrawnOutcome crashed = draw_page_text(*halves, halves_cache, settings, text_job(0));
    detail::glyph_hook.store(nullptr);
    ASSERT_TRUE(std::holds_alternative<PageFailure>(crashed));
    EXPECT_TRUE(std::get<PageFailure>(crashed).crashed());
    EXPECT_EQ(std::get<PageFailure>(crashed).message, "text extraction crashed on page 1: boom");
}

TEST(PageText, FillAndStrokeDrawsOnce) {
    auto doc = TextDocument::open(to_bytes(pages_pdf({{"BT /F1 12 Tf 2 Tr 72 700 Td (Bold) Tj ET\n"
                                                       "BT /F1 12 Tf 7 Tr 72 600 Td (Clip) Tj ET\n"
                                                       "BT /F1 12 Tf 3 Tr 72 500 Td (Invisible) Tj ET\n"}})),
                                  {});
    EXPECT_EQ(page_string(doc.page_text(text_job(0))), "Bold\nInvisible");
}

// One page with Helvetica as /F1, a shading pattern /P0, its shading /Sh0, a tiling pattern /T0
// and /GS0, a soft mask whose content shows "Inmask".
std::string patterned_page(const std::string& content) {
    return build_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                      "/Pattern << /P0 6 0 R /T0 8 0 R >> /Shading << /Sh0 7 0 R >> /ExtGState << /GS0 9 0 R >> >> "
                      "/Contents 5 0 R >>",
                      stream_object("", content), "<< /Type /Pattern /PatternType 2 /Shading 7 0 R >>",
                      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 600 0] /Function << /FunctionType 2 "
                      "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
                      stream_object("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] "
                                    "/XStep 4 /YStep 4 /Resources << >>",
                                    "1 0 0 rg 0 0 2 2 re f"),
                      "<< /Type /ExtGState /SMask << /S /Luminosity /G 10 0 R >> >>",
                      stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency "
                                    "/CS /DeviceGray >> /Resources << /Font << /F1 3 0 R >> >>",
                                    "1 g 0 0 612 792 re f BT /F1 24 Tf 72 300 Td (Inmask) Tj ET")});
}

TEST(PageText, TextPaintedThroughItsClipReadsOnce) {
    // A pattern paints text through a clip of its outlines, never filling or stroking it.
    struct Case {
        const char* content;
        const char* expected;
    };
    const Case cases[] = {
        {"/Pattern cs /P0 scn BT /F1 24 Tf 72 700 Td (Shaded words) Tj ET", "Shaded words"},
        {"/Pattern cs /T0 scn BT /F1 24 Tf 72 700 Td (Tiled words) Tj ET", "Tiled words"},
        {"/Pattern CS /P0 SCN BT /F1 24 Tf 1 Tr 72 700 Td (Shaded stroke) Tj ET", "Shaded stroke"},
        {"/Pattern cs /P0 scn /Pattern CS /P0 SCN BT /F1 24 Tf 2 Tr 72 700 Td (Shaded both) Tj ET", "Shaded both"},
        {"/Pattern cs /P0 scn BT /F1 24 Tf 4 Tr 72 700 Td (Shaded fill clip) Tj ET", "Shaded fill clip"},
        {"/Pattern cs /T0 scn BT /F1 24 Tf 6 Tr 72 700 Td (Tiled all three) Tj ET", "Tiled all three"},
        // A mode that fills and clips, painted into afterwards: read once.
        {"q BT /F1 24 Tf 4 Tr 72 700 Td (Alpha ) Tj (Beta) Tj ET /Sh0 sh Q", "Alpha Beta"},
        {"q BT /F1 24 Tf 6 Tr 72 700 Td (Every way) Tj ET 0 0 612 792 re f Q", "Every way"},
        // A clip only: read when something is painted into it, not when it ends unpainted.
        {"q BT /F1 24 Tf 7 Tr 72 700 Td (Clip then shade) Tj ET /Sh0 sh Q", "Clip then shade"},
        {"q BT /F1 24 Tf 7 Tr 72 700 Td (Unpainted) Tj ET Q BT /F1 24 Tf 72 600 Td (After) Tj ET "
         "0 0 612 792 re f",
         "After"},
        {"q BT /F1 24 Tf 7 Tr 72 700 Td (Inner) Tj ET q 0 0 100 100 re W n Q Q 0 0 612 792 re f", ""},
        {"BT /F1 24 Tf 72 700 Td (Plain) Tj ET /Pattern cs /P0 scn BT /F1 24 Tf 72 600 Td (Shaded) Tj ET",
         "Plain\nShaded"},
        // Under a soft mask: the mask is a clip of its own until it ends.
        {"q /GS0 gs /Pattern cs /P0 scn BT /F1 24 Tf 72 700 Td (Masked shade) Tj ET Q "
         "BT /F1 24 Tf 72 600 Td (After) Tj ET",
         "Masked shade\nAfter\nInmask"},
    };
    for (const Case& c : cases) {
        auto doc = TextDocument::open(to_bytes(patterned_page(std::string(c.content) + "\n")), {});
        PageTextResult r = doc.page_text(text_job(0));
        EXPECT_EQ(page_string(r), c.expected) << c.content;
    }
}

TEST(PageText, TextDrawnTwiceAtOnePlaceReadsOnce) {
    struct Case {
        const char* content;
        const char* expected;
    };
    const Case cases[] = {
        {"BT /F1 12 Tf 72 700 Td 2 Tr (ABCDE) Tj ET\n", "ABCDE"},
        {"BT /F1 12 Tf 72 700 Td 2 Tr (Dragon Dispatch) Tj ET\n", "Dragon Dispatch"},
        {"BT /F1 12 Tf 72 700 Td (A line drawn twice) Tj ET\n"
         "BT /F1 12 Tf 72 600 Td (between) Tj ET\n"
         "BT /F1 12 Tf 72 700 Td (A line drawn twice) Tj ET\n",
         "A line drawn twice\nbetween"},
        {"BT /F1 12 Tf 72 700 Td (AAAA) Tj ET\n", "AAAA"},
    };
    for (const Case& c : cases) {
        auto doc = TextDocument::open(to_bytes(pages_pdf({{c.content}})), {});
        EXPECT_EQ(page_string(doc.page_text(text_job(0))), c.expected) << c.content;
    }
}

TEST(PageText, RotatedPagesAndRotatedText) {
    // A /Rotate 90 page: text upright on the page runs top to bottom as displayed, so it
    // dominates as direction 1 and comes back in reading order with view-space boxes.
    auto doc = TextDocument::open(to_bytes(pages_pdf({{show(72, 700, "Side"), "[0 0 612 792]", "/Rotate 90"}})), {});
    PageTextResult r = doc.page_text(text_job(0));
    EXPECT_EQ(page_string(r), "Side");
    ASSERT_TRUE(r.text);
    const TextChar& s = r.text->characters[0];
    // Page point (72, 700) shows at (700, 72) on the 792 × 612 view.
    EXPECT_NEAR(s.x0, 700 - 2.4, 0.01);
    EXPECT_NEAR(s.y0, 72, 0.01);
    EXPECT_GT(r.text->characters[1].y0, s.y0);

    // Text turned 90° clockwise on an upright page reads top to bottom.
    auto turned = TextDocument::open(
        to_bytes(pages_pdf({{"BT /F1 12 Tf 0 -1 1 0 300 700 Tm (Down) Tj ET\n"
                             "BT /F1 12 Tf 0 -1 1 0 280 700 Tm (Next) Tj ET\n"}})),
        {});
    PageTextResult t = turned.page_text(text_job(0));
    EXPECT_EQ(page_string(t), "Down\nNext");
    ASSERT_TRUE(t.text);
    EXPECT_NEAR(t.text->characters[0].x1 - t.text->characters[0].x0, 12, 0.01);
}

TEST(PageText, TurnedAndMirroredTextAmongUprightText) {
    // A word turned a quarter among upright lines reads as one line along itself, and a letter
    // mirrored in a logo stays in its line.
    auto doc = TextDocument::open(
        to_bytes(pages_pdf({{show(72, 700, "Upright one") + show(72, 680, "Upright two") +
                             "BT /F1 12 Tf 0 1 -1 0 300 400 Tm (Sideways) Tj ET\n" + show(72, 600, "X") +
                             "BT /F1 12 Tf -1 0 0 1 87 600 Tm (E) Tj ET\n" + show(88, 600, "TeX")}})),
        {});
    PageTextResult r = doc.page_text(text_job(0));
    std::vector<std::string> lines;
    std::istringstream in(page_string(r));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"Upright one", "Upright two", "XETeX", "Sideways"}));
    ASSERT_TRUE(r.text);
    // The turned word's boxes are in view space, stacked up the page.
    const auto s = std::ranges::find(r.text->characters, "S", &TextChar::text);
    ASSERT_NE(s, r.text->characters.end());
    EXPECT_NEAR(s->y1, 792 - 400, 0.01);
    EXPECT_NEAR(s->x1 - s->x0, 12, 0.01);
}

TEST(PageText, AnnotationAppearances) {
    auto annot = [](int flags, const std::string& subtype, int ap) {
        return fmt::format("<< /Type /Annot /Subtype /{} /Rect [100 {} 300 {}] /F {} /AP << /N {} 0 R >> >>", subtype,
                           ap * 50, ap * 50 + 30, flags, ap);
    };
    auto appearance = [](const std::string& text) {
        return testing::stream_object(
            "/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /F1 3 0 R >> >>",
            fmt::format("BT /F1 10 Tf 5 10 Td ({}) Tj ET", text));
    };
    // Objects 6 and 7 are annotations, 8 and 9 their appearances.
    auto make = [&](int flags_a, int flags_b, std::uint8_t restriction) {
        std::string pdf = pages_pdf({{show(72, 700, "Body"), "[0 0 612 792]", "/Annots [6 0 R 7 0 R]"}},
                                    {annot(flags_a, "FreeText", 8), annot(flags_b, "Square", 9), appearance("Shown"),
                                     appearance("Second")});
        OpenOptions o;
        o.annotation_restriction = restriction;
        auto doc = TextDocument::open(to_bytes(pdf), o);
        return page_string(doc.page_text(text_job(0)));
    };
    std::string all = make(4, 4, 0);
    EXPECT_NE(all.find("Body"), std::string::npos);
    EXPECT_NE(all.find("Shown"), std::string::npos);
    EXPECT_NE(all.find("Second"), std::string::npos);
    std::string hidden = make(2, 32, 0);
    EXPECT_EQ(hidden, "Body");
    EXPECT_EQ(make(4, 4, 1), "Body");
}

// A link's destination is looked up when its page is drawn, never for the page's text: the name
// tree of 10,000 destinations it points into stays unread.
TEST(PageText, LinkDestinationsAreNotReadForText) {
    std::string names = "<< /Names [";
    for (int k = 0; k < 10000; ++k) names += fmt::format("(d{}) [4 0 R /XYZ 0 {} 0] ", k, k);
    names += "] >>";
    const Bytes bytes = to_bytes(build_pdf({
        "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 8 0 R >> >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents 5 0 R /Annots [6 0 R] >>",
        stream_object("", show(72, 700, "Body")),
        "<< /Type /Annot /Subtype /Link /Rect [100 100 300 130] /Dest (d9999) /F 4 /AP << /N 7 0 R >> >>",
        stream_object("/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /F1 3 0 R >> >>",
                      "BT /F1 10 Tf 5 10 Td (Linked) Tj ET"),
        names,
    }));
    auto held_after = [&](const PageJob& job) {
        auto parsed = parse_document(bytes, std::nullopt);
        EXPECT_TRUE(parsed);
        if (!parsed) return std::size_t{0};
        Cache cache;
        const InterpreterSettings settings;
        PageTextResult r = finish_page_result(job, std::chrono::steady_clock::now(),
                                              process_page(*parsed, cache, settings, job));
        EXPECT_FALSE(r.error) << *r.error;
        if (job.kind == JobKind::Text) {
            EXPECT_EQ(page_string(r), "Body");
        }
        return detail::memory_in_use(*parsed);
    };
    const std::size_t text = held_after(text_job(0));
    const std::size_t drawn = held_after(render_job(0));
    // Each of the tree's entries is a string and an array of four once read: well over 500 KB.
    EXPECT_GT(drawn, text + (std::size_t{500} << 10)) << text << " " << drawn;
    // The text of a page with links is read as before, page after page on one document.
    auto doc = TextDocument::open(bytes, {});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(page_string(doc.page_text(text_job(0))), "Body");
}

// The annotations a page's text passes over are let go once its page is loaded; those it draws
// are not. 1,000 links of 40 numbers each hold well over a megabyte once read.
TEST(PageText, PassedOverAnnotationsAreLetGo) {
    auto make = [](int links, const std::string& link_subtype) {
        std::string annots = "/Annots [6 0 R";
        for (int k = 0; k < links; ++k) annots += fmt::format(" {} 0 R", 8 + k);
        annots += "]";
        std::vector<std::string> more = {
            "<< /Type /Annot /Subtype /FreeText /Rect [100 100 300 130] /F 4 /AP << /N 7 0 R >> >>",
            stream_object("/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /F1 3 0 R >> >>",
                          "BT /F1 10 Tf 5 10 Td (Shown) Tj ET"),
        };
        for (int k = 0; k < links; ++k) {
            std::string quads;
            for (int q = 0; q < 40; ++q) quads += fmt::format(" {}.5", k + q);
            more.push_back(fmt::format("<< /Type /Annot /Subtype /{} /Rect [0 0 9 9] /QuadPoints [{}] >>",
                                       link_subtype, quads));
        }
        return to_bytes(pages_pdf({{show(72, 700, "Body"), "[0 0 612 792]", annots}}, more));
    };
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {{"no links", make(0, "Link")}, {"links", make(1000, "Link")}, {"pop-ups", make(1000, "Popup")}};
    std::size_t held[3] = {};
    for (std::size_t c = 0; c < 3; ++c) {
        auto parsed = parse_document(cases[c].bytes, std::nullopt);
        ASSERT_TRUE(parsed) << cases[c].name;
        Cache cache;
        const InterpreterSettings settings;
        for (int round = 0; round < 2; ++round) {  // and read again from the file the next time
            PageTextResult r = finish_page_result(text_job(0), std::chrono::steady_clock::now(),
                                                  process_page(*parsed, cache, settings, text_job(0)));
            EXPECT_EQ(page_string(r), "Body\nShown") << cases[c].name;
        }
        held[c] = detail::memory_in_use(*parsed);
    }
    EXPECT_LT(held[1], held[0] + (std::size_t{200} << 10)) << held[0] << " " << held[1];
    EXPECT_LT(held[2], held[0] + (std::size_t{200} << 10)) << held[0] << " " << held[2];
    // Drawn, the links are read and kept as before.
    auto parsed = parse_document(cases[1].bytes, std::nullopt);
    ASSERT_TRUE(parsed);
    Cache cache;
    const InterpreterSettings settings;
    PageTextResult r = finish_page_result(render_job(0), std::chrono::steady_clock::now(),
                                          process_page(*parsed, cache, settings, render_job(0)));
    EXPECT_FALSE(r.error);
    EXPECT_GT(detail::memory_in_use(*parsed), held[0] + (std::size_t{1} << 20));
}

// What a font's load reads and its loaded form no longer needs is let go once the page is done;
// the font reads it again when it is loaded again. Each font's widths array holds 20,000 numbers,
// about half a megabyte once read.
TEST(PageText, WhatAFontReadsToLoadIsLetGoOnceThePageIsDone) {
    std::string big_widths = "[";
    for (int k = 0; k < 20000; ++k) big_widths += k < 95 ? "1000 " : "1 ";
    big_widths += "]";
    const std::string simple =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths {} 0 R "
        "/FontDescriptor {} 0 R /Encoding {} 0 R >>";
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /ItalicAngle 0 "
                                   "/Ascent 718 /Descent -207 /CapHeight 718 /StemV 88 /FontBBox [0 -200 1000 900] >>";
    const std::string encoding = "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences {} 0 R >>";
    // Objects 6 on: the font /F2 (6), its widths (7), descriptor (8), encoding (9) and differences (10)
    auto make = [&](const std::string& widths) {
        const std::string content = "BT /F2 10 Tf 72 700 Td (AB) Tj ET\n";
        return to_bytes(pages_pdf({{content, "[0 0 612 792]", "/Resources << /Font << /F2 6 0 R >> >>"}},
                                  {fmt::format(fmt::runtime(simple), 7, 8, 9), widths, descriptor,
                                   fmt::format(fmt::runtime(encoding), 10), "[65 /A 66 /B]"}));
    };
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::string small_widths = "[";
    for (int k = 0; k < 95; ++k) small_widths += "1000 ";
    small_widths += "]";
    const Case cases[] = {{"small widths", make(small_widths)}, {"big widths", make(big_widths)}};
    std::size_t held[2] = {};
    std::vector<TextChar> first;
    for (std::size_t c = 0; c < 2; ++c) {
        auto parsed = parse_document(cases[c].bytes, std::nullopt);
        ASSERT_TRUE(parsed) << cases[c].name;
        const InterpreterSettings settings;
        for (int round = 0; round < 3; ++round) {
            Cache cache;  // a new one empties the store: the font is loaded again, its widths read again
            PageTextResult r = finish_page_result(text_job(0), std::chrono::steady_clock::now(),
                                                  process_page(*parsed, cache, settings, text_job(0)));
            ASSERT_EQ(page_string(r), "AB") << cases[c].name;
            // A glyph is 1000 units wide, read as the first time each time
            ASSERT_EQ(r.text->characters.size(), 2u);
            EXPECT_NEAR(r.text->characters[1].x0 - r.text->characters[0].x0, 10.0f, 0.01f) << round;
            if (c == 0 && round == 0) first = r.text->characters;
            else EXPECT_EQ(r.text->characters, first) << cases[c].name << " " << round;
        }
        held[c] = detail::memory_in_use(*parsed);
    }
    EXPECT_LT(held[1], held[0] + (std::size_t{200} << 10)) << held[0] << " " << held[1];
}

// A page's text is read in view space whatever its turn, box, group and default colour spaces;
// an annotation's appearance is drawn with it, a link's not.
TEST(PageText, PagesOfEveryShapeReadInViewSpace) {
    const std::string form = stream_object(
        "/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /F1 3 0 R >> >>",
        "BT /F1 10 Tf 5 10 Td (Noted) Tj ET");
    struct Case {
        const char* name;
        PageSpec page;
        std::vector<std::string> more;
        const char* text;
        float x0;  // of the first character, in view space
    };
    const Case cases[] = {
        {"plain", {show(72, 700, "Body")}, {}, "Body", 72},
        {"turned", {show(72, 700, "Body"), "[0 0 612 792]", "/Rotate 90"}, {}, "Body", 700 - 12 * 0.2f},
        {"cropped", {show(72, 700, "Body"), "[0 0 612 792]", "/CropBox [50 0 612 792]"}, {}, "Body", 22},
        {"group and default space",
         {show(72, 700, "Body"), "[0 0 612 792]",
          "/Group << /S /Transparency /CS /DeviceRGB >> /Resources << /Font << /F1 3 0 R >> /ColorSpace "
          "<< /DefaultRGB /DeviceRGB >> >>"},
         {},
         "Body",
         72},
        {"link only", {show(72, 700, "Body"), "[0 0 612 792]", "/Annots [<< /Subtype /Link /Rect [0 0 9 9] >> null]"},
         {}, "Body", 72},
        {"annotation drawn",
         {show(72, 700, "Body"), "[0 0 612 792]",
          "/Annots [<< /Subtype /Link /Rect [0 0 9 9] >> << /Subtype /Square /Rect [300 100 500 130] /AP << /N 6 0 R "
          ">> >>]"},
         {form},
         "Body",
         72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = TextDocument::open(to_bytes(pages_pdf({c.page}, c.more)), {});
        PageTextResult r = doc.page_text(text_job(0));
        const std::string text = page_string(r);
        EXPECT_EQ(text.substr(0, 4), c.text);
        ASSERT_TRUE(r.text);
        ASSERT_FALSE(r.text->characters.empty());
        EXPECT_NEAR(r.text->characters[0].x0, c.x0, 0.01) << text;
        if (std::string(c.name) == "annotation drawn") {
            EXPECT_NE(text.find("Noted"), std::string::npos) << text;
        }
    }
}

TEST(PageText, Type3GlyphWidthsFromTheFont) {
    std::string pdf = testing::build_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /T3 5 0 R >> >> /Contents 4 0 R >>",
        testing::stream_object("", "BT /T3 10 Tf 72 700 Td (AB) Tj ET"),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /A 6 0 R /B 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /A /B] >> "
        "/FirstChar 65 /LastChar 66 /Widths [500 0] /Resources << >> >>",
        testing::stream_object("", "500 0 0 0 500 700 d1 0 0 500 700 re f"),
    });
    auto doc = TextDocument::open(to_bytes(pdf), {});
    PageTextResult r = doc.page_text(text_job(0));
    EXPECT_EQ(page_string(r), "AB");
    ASSERT_TRUE(r.text);
    // 0.001 × 500 × 1000 = 500 units: 5 points at 10 points; a zero width counts as 600.
    EXPECT_NEAR(r.text->characters[0].x1 - r.text->characters[0].x0, 5, 1e-3);
    EXPECT_NEAR(r.text->characters[1].x1 - r.text->characters[1].x0, 6, 1e-3);
}

TEST(PageText, InjectedCrashIsContainedAndTheDocumentReparsed) {
    auto doc = TextDocument::open(to_bytes(pages_pdf({{show(72, 700, "Fine")}})), {});
    detail::glyph_hook.store(+[] { throw 42; });
    PageTextResult crashed = doc.page_text(text_job(0));
    detail::glyph_hook.store(nullptr);
    EXPECT_EQ(crashed.error, (PageError{FailureKind::Crashed, "text extraction crashed on page 1: unknown panic"}));
    EXPECT_FALSE(crashed.text);
    EXPECT_EQ(page_string(doc.page_text(text_job(0))), "Fine");

    detail::glyph_hook.store(+[] { throw std::runtime_error("boom"); });
    PageTextResult with_message = doc.page_text(text_job(0));
    detail::glyph_hook.store(nullptr);
    EXPECT_EQ(with_message.error, "text extraction crashed on page 1: boom");
}

TEST(PageText, CrashMessages) {
    EXPECT_EQ(crash_message(std::make_exception_ptr(std::runtime_error("x"))), "x");
    EXPECT_EQ(crash_message(std::make_exception_ptr(7)), "unknown panic");
    EXPECT_EQ(crash_message(std::make_exception_ptr(std::string("s"))), "s");
    EXPECT_EQ(crash_message(nullptr), "unknown panic");
}

TEST(PageText, DebugSwitchWritesOneLinePerGlyph) {
    auto doc = TextDocument::open(to_bytes(pages_pdf({{show(72, 700, "A")}})), {});
    ::setenv("QUIREWELL_TEXT_DEBUG", "", 1);
    ::testing::internal::CaptureStderr();
    doc.page_text(text_job(0));
    std::string err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("QUIREWELL_TEXT_DEBUG");
    EXPECT_EQ(err.rfind("ol \"A\" transform=[", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST(Render, WholePageRegionAndCaps) {
    auto doc = TextDocument::open(to_bytes(pages_pdf({{"0 0 1 rg 0 0 10 10 re f\n", "[0 0 100 50]"}})), {});
    PageTextResult r = doc.page_text(render_job(0, 2.0f));
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.width, 200u);
    EXPECT_EQ(r.height, 100u);
    ASSERT_EQ(r.pixels.size(), 200u * 100 * 4);
    // White opaque background; the blue square sits at the bottom-left.
    EXPECT_EQ(r.pixels[0], 255);
    EXPECT_EQ(r.pixels[3], 255);
    const std::size_t bl = (99u * 200 + 1) * 4;
    EXPECT_EQ(r.pixels[bl + 0], 0);
    EXPECT_EQ(r.pixels[bl + 2], 255);

    PageJob region = render_job(0, 1.0f);
    region.region_flag = 1;
    region.region_width = 0;
    region.region_height = 5000;
    PageTextResult rr = doc.page_text(region);
    ASSERT_FALSE(rr.error);
    EXPECT_EQ(rr.width, 1u);
    EXPECT_EQ(rr.height, 4096u);

    // A long strip keeps its longest side at 8192 pixels.
    auto strip = TextDocument::open(to_bytes(pages_pdf({{"", "[0 0 14400 100]"}})), {});
    PageTextResult s = strip.page_text(render_job(0));
    ASSERT_FALSE(s.error);
    EXPECT_EQ(s.width, 8192u);
}

// A document whose fonts were first loaded for page text (their library then has no hinter) draws
// its glyphs exactly as one whose fonts were loaded for drawing.
TEST(Render, GlyphsDrawTheSameAfterPageTextLoadedTheFonts) {
    const Bytes bytes = to_bytes(pages_pdf({{"BT /F1 24 Tf 20 40 Td (Hamburgefonstiv) Tj ET\n", "[0 0 240 90]"}}));
    auto text_first = TextDocument::open(bytes, {});
    EXPECT_EQ(page_string(text_first.page_text(text_job(0))), "Hamburgefonstiv");
    const PageTextResult after_text = text_first.page_text(render_job(0, 3.0f));
    auto drawn_only = TextDocument::open(bytes, {});
    const PageTextResult drawn = drawn_only.page_text(render_job(0, 3.0f));
    ASSERT_FALSE(after_text.error);
    ASSERT_FALSE(drawn.error);
    ASSERT_EQ(after_text.pixels.size(), drawn.pixels.size());
    EXPECT_TRUE(std::ranges::any_of(drawn.pixels, [](std::uint8_t v) { return v < 128; }));
    EXPECT_TRUE(after_text.pixels == drawn.pixels);
}

TEST(Render, WholePageScaleCaps) {
    EXPECT_NEAR(detail::whole_page_scale(14400, 14400, 1.0f), 8000.0 / 14400, 1e-6);
    EXPECT_NEAR(detail::whole_page_scale(14400, 100, 1.0f), 8192.0 / 14400, 1e-6);
    EXPECT_EQ(detail::whole_page_scale(612, 792, 2.0f), 2.0f);
    EXPECT_NEAR(detail::whole_page_scale(612, 792, -1.0f), 8192.0 / 792, 1e-3);
    EXPECT_NEAR(detail::whole_page_scale(612, 792, NAN), 8192.0 / 792, 1e-3);
}

// Allocates 256 MB and takes seconds: run with --gtest_also_run_disabled_tests.
TEST(Render, DISABLED_HugePageIsCappedAtSixtyFourMillionPixels) {
    auto doc = TextDocument::open(to_bytes(pages_pdf({{"", "[0 0 14400 14400]"}})), {});
    PageTextResult r = doc.page_text(render_job(0));
    ASSERT_FALSE(r.error);
    // Scale 8000/14400 from the pixel cap (the side cap alone would give 0.569).
    EXPECT_EQ(r.width, 8000u);
    EXPECT_EQ(r.height, 8000u);
    EXPECT_LE(std::uint64_t{r.width} * r.height, 64'000'000u);
}

TEST(Render, DegenerateAndInfinitePageBoxes) {
    auto flat = TextDocument::open(to_bytes(pages_pdf({{show(72, 700, "Flat"), "[0 0 0 0]"}})), {});
    PageTextResult r = flat.page_text(render_job(0));
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.width, 596u);
    EXPECT_EQ(r.height, 842u);
    EXPECT_FALSE(flat.page_text(text_job(0)).error);

    // MuPDF reads out-of-range numbers as 0, so an infinite box cannot come from a file.
    EXPECT_EQ(detail::invalid_page_box(0, INFINITY, 842), "page 1 has an empty or invalid page box (inf×842 pt)");
    EXPECT_EQ(detail::invalid_page_box(4, 0.25f, 595.2756f),
              "page 5 has an empty or invalid page box (0.25×595.2756 pt)");
    EXPECT_EQ(detail::invalid_page_box(0, 1, 1), std::nullopt);
}

TEST(PageList, DrawingInheritsAlongTheWalkNotUpParent) {
    // Page 5 is listed by node 4 but its /Parent names node 6, which no /Kids reaches.
    const Bytes bytes = to_bytes(build_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 400] >>",
        "<< /Type /Page /Parent 2 0 R >>",
        "<< /Type /Pages /Kids [5 0 R] /Count 1 /Parent 2 0 R /MediaBox [0 0 500 200] >>",
        "<< /Type /Page /Parent 6 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 /MediaBox [0 0 100 100] /Rotate 90 >>",
    }));
    auto report = inspect_document(bytes, std::nullopt);
    ASSERT_TRUE(report) << to_string(report.error());
    ASSERT_EQ(report->pages.size(), 2u);
    EXPECT_EQ(report->pages[1].size, (std::array<float, 2>{500, 200}));
    EXPECT_EQ(report->pages[1].rotation, 0);
    for (PageObjects given : {report->page_objects, PageObjects{}}) {
        auto doc = TextDocument::open(bytes, {.pages = given});
        ASSERT_EQ(doc.page_count(), 2u);
        const PageTextResult first = doc.page_text(render_job(0));
        ASSERT_FALSE(first.error) << *first.error;
        EXPECT_EQ(std::pair(first.width, first.height), std::pair(300u, 400u));
        const PageTextResult second = doc.page_text(render_job(1));
        ASSERT_FALSE(second.error) << *second.error;
        EXPECT_EQ(std::pair(second.width, second.height), std::pair(500u, 200u));
    }
}

TEST(PageList, NoPagesListedMeansNoneToDraw) {
    // /Count promises a page, but the only kid's /Kids names itself: no layer finds a page.
    const Bytes bytes = to_bytes(build_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 2 0 R >>",
    }));
    auto report = inspect_document(bytes, std::nullopt, {.allow_no_pages = true});
    ASSERT_TRUE(report) << to_string(report.error());
    EXPECT_TRUE(report->pages.empty());
    auto doc = TextDocument::open(bytes, {.pages = report->page_objects});
    EXPECT_EQ(doc.page_count(), 0u);
    const PageError none{FailureKind::NotFound, "the document has no pages"};
    EXPECT_EQ(doc.page_text(text_job(0)).error, none);
    EXPECT_EQ(doc.page_text(render_job(0)).error, none);
}

TEST(Render, CancelledJobStops) {
    auto parsed = parse_document(to_bytes(pages_pdf({{show(72, 700, "x")}})), std::nullopt);
    ASSERT_TRUE(parsed);
    Cache cache;
    JobControl control;
    control.request_abort();
    PageOutcome o = process_page(*parsed, cache, InterpreterSettings{}, text_job(0), &control);
    ASSERT_TRUE(std::holds_alternative<PageFailure>(o));
    EXPECT_FALSE(std::get<PageFailure>(o).crashed());
    EXPECT_EQ(std::get<PageFailure>(o).kind, FailureKind::Cancelled);
}

TEST(Render, JobPastItsTimeLimitSaysSo) {
    auto parsed = parse_document(to_bytes(pages_pdf({{show(72, 700, "x")}})), std::nullopt);
    ASSERT_TRUE(parsed);
    Cache cache;
    for (PageJob job : {text_job(0), render_job(0)}) {
        JobControl control;
        control.set_time_limit(std::chrono::nanoseconds(0));
        ASSERT_EQ(control.time_limit_passed(), std::chrono::nanoseconds(0));
        PageOutcome o = process_page(*parsed, cache, InterpreterSettings{}, job, &control);
        ASSERT_TRUE(std::holds_alternative<PageFailure>(o));
        EXPECT_EQ(std::get<PageFailure>(o).message, overrun_message(job.kind, 0, std::chrono::nanoseconds(0)));
        EXPECT_EQ(std::get<PageFailure>(o).kind, FailureKind::TimeOut);
    }
    // A limit that has not passed changes nothing.
    JobControl control;
    control.set_time_limit(std::chrono::hours(1));
    EXPECT_FALSE(control.time_limit_passed());
    EXPECT_TRUE(std::holds_alternative<PageSuccess>(process_page(*parsed, cache, InterpreterSettings{}, text_job(0), &control)));
    EXPECT_EQ(overrun_message(JobKind::Text, 2, kPageDeadline),
              "text extraction for page 3 took longer than 20 s and was skipped; the page may be damaged or extremely complex");
    EXPECT_EQ(overrun_message(JobKind::Render, 0, std::chrono::milliseconds(1500)),
              "page 1 took longer than 2 s and was skipped; the page may be damaged or extremely complex");
}

TEST(Render, DeadlineWatchFiresOnceItPasses) {
    int abort = 0;
    std::atomic<bool> fired{false};
    const std::uint64_t id = detail::watch_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(1),
                                                    &abort, &fired);
    ASSERT_NE(id, 0u);
    while (!fired.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(__atomic_load_n(&abort, __ATOMIC_RELAXED), 1);
    detail::cancel_watch(id);  // already fired: nothing left to do

    int kept = 0;
    std::atomic<bool> kept_fired{false};
    detail::cancel_watch(detail::watch_deadline(std::chrono::steady_clock::now() + std::chrono::hours(1), &kept, &kept_fired));
    EXPECT_FALSE(kept_fired.load());
    EXPECT_EQ(kept, 0);
}

TEST(Render, DeadlineCancelledWhileTheWatchdogWaitsOnIt) {
    // The watchdog sleeps until the earliest deadline; cancelling that watch and adding another
    // wakes it with the first one gone (a sanitizer build catches a read of the freed watch).
    for (int round = 0; round < 20; ++round) {
        int abort = 0;
        std::atomic<bool> fired{false};
        const std::uint64_t id = detail::watch_deadline(std::chrono::steady_clock::now() + std::chrono::hours(1), &abort, &fired);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        detail::cancel_watch(id);
        int next = 0;
        std::atomic<bool> next_fired{false};
        detail::watch_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(1), &next, &next_fired);
        while (!next_fired.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(fired.load());
    }
}

// Image data that inflates to `size` zero bytes.
std::string zeros_flate(std::size_t size) {
    const std::vector<std::uint8_t> zeros(size, 0);
    const cos::Stream packed = filters::compress_stream(cos::Dictionary{}, zeros);
    return std::string(packed.bytes().begin(), packed.bytes().end());
}

TEST(Render, ImageOverTheBlockLimitIsSkippedAndThePageGoesOn) {
    // 40000 × 40000 RGB would be 4.8 GB decoded; the file holds a few kilobytes.
    const std::string data = zeros_flate(1 << 20);
    const std::string inline_bomb = "q 600 0 0 600 0 0 cm BI /W 40000 /H 40000 /CS /RGB /BPC 8 /F /Fl ID\n" + data + "\nEI Q\n";
    const std::string xobject_bomb =
        stream_object("/Type /XObject /Subtype /Image /Width 40000 /Height 40000 /ColorSpace /DeviceRGB"
                      " /BitsPerComponent 8 /Filter /FlateDecode",
                      data);
    auto doc = TextDocument::open(
        to_bytes(pages_pdf({{show(72, 700, "before") + inline_bomb},
                            {"q 600 0 0 600 0 0 cm /Im Do Q\n" + show(72, 700, "after"), "[0 0 612 792]",
                             "/Resources << /Font << /F1 3 0 R >> /XObject << /Im 8 0 R >> >>"}},
                           {xobject_bomb})),
        {});
    EXPECT_EQ(page_string(doc.page_text(text_job(0))), "before");
    EXPECT_EQ(page_string(doc.page_text(text_job(1))), "after");
    for (std::uint64_t page : {0u, 1u}) {
        PageTextResult r = doc.page_text(render_job(page));
        EXPECT_FALSE(r.error) << *r.error;
        EXPECT_EQ(r.width, 612u);
    }
}

TEST(Render, InterpreterMemoryStaysUnderItsLimit) {
    detail::InterpreterMemory memory;
    memory.limit = 4 << 20;
    fz_context* ctx = detail::new_interpreter_context(&memory);
    ASSERT_NE(ctx, nullptr);
    EXPECT_GT(memory.used.load(), 0u);
    // Past the total limit an allocation fails as out of memory; past the block limit as an error.
    void* small = fz_malloc_no_throw(ctx, 1 << 20);
    EXPECT_NE(small, nullptr);
    EXPECT_EQ(fz_malloc_no_throw(ctx, 8 << 20), nullptr);
    EXPECT_LE(memory.used.load(), memory.limit);
    int caught = FZ_ERROR_NONE;
    fz_try(ctx) { fz_free(ctx, fz_malloc(ctx, memory.block_limit + 1)); }
    fz_catch(ctx) { caught = fz_caught(ctx); }
    EXPECT_EQ(caught, FZ_ERROR_SYNTAX);
    fz_free(ctx, small);
    fz_drop_context(ctx);
    EXPECT_EQ(memory.used.load(), 0u);
}

TEST(PageText, DocumentsSharingOneInterpreterBaseWorkSideBySide) {
    const Bytes bytes = to_bytes(pages_pdf({{show(72, 700, "Shared base")}, {show(72, 600, "Second")}}));
    auto alone = parse_document(bytes, std::nullopt);
    ASSERT_TRUE(alone);
    Cache alone_cache;
    auto expected = std::get<PageSuccess>(process_page(*alone, alone_cache, InterpreterSettings{}, render_job(0)));
    auto shared = std::make_shared<SharedState>();
    ASSERT_NE(shared->interpreter(), nullptr);
    constexpr int kThreads = 4;
    std::vector<std::string> texts(kThreads);
    std::vector<std::vector<std::uint8_t>> pixels(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                auto doc = parse_document(bytes, std::nullopt, shared);
                if (!doc) return;
                Cache cache;
                for (int round = 0; round < 3; ++round) {
                    auto text = process_page(*doc, cache, InterpreterSettings{}, text_job(1));
                    auto image = process_page(*doc, cache, InterpreterSettings{}, render_job(0));
                    if (auto* ok = std::get_if<PageSuccess>(&text)) texts[t] = ok->text->range_text(0, ok->text->size());
                    if (auto* ok = std::get_if<PageSuccess>(&image)) pixels[t] = std::move(ok->pixels);
                }
            });
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(texts[t], "Second");
        EXPECT_EQ(pixels[t], expected.pixels);
    }
}

TEST(PageText, SharedBaseKeepsItsMemoryLimit) {
    // An image past the block limit under the shared base's allocation lock: the page gives up as
    // a limit (no throw inside the lock), and the base goes on serving other pages.
    const std::string data = zeros_flate(1 << 20);
    const std::string bomb = "q 600 0 0 600 0 0 cm BI /W 40000 /H 40000 /CS /RGB /BPC 8 /F /Fl ID\n" + data + "\nEI Q\n";
    const Bytes bytes = to_bytes(pages_pdf({{bomb}, {show(72, 700, "fine")}}));
    auto shared = std::make_shared<SharedState>();
    auto doc = parse_document(bytes, std::nullopt, shared);
    ASSERT_TRUE(doc);
    Cache cache;
    PageOutcome o = process_page(*doc, cache, InterpreterSettings{}, render_job(0));
    if (auto* f = std::get_if<PageFailure>(&o)) {
        EXPECT_EQ(f->kind, FailureKind::Limit) << f->message;
    }
    auto other = parse_document(bytes, std::nullopt, shared);
    ASSERT_TRUE(other);
    Cache other_cache;
    auto text = process_page(*other, other_cache, InterpreterSettings{}, text_job(1));
    ASSERT_TRUE(std::holds_alternative<PageSuccess>(text));
    EXPECT_EQ(std::get<PageSuccess>(text).text->range_text(0, 4), "fine");
}

TEST(PageResult, ElapsedTime) {
    const MonoTime t0 = std::chrono::steady_clock::now();
    PageTextResult r = finish_page_result_at(text_job(0), t0, t0 + std::chrono::microseconds(2'999'999),
                                             PageFailure{"x", FailureKind::Limit});
    EXPECT_EQ(r.elapsed_ms, 2999u);
    EXPECT_EQ(r.error, (PageError{FailureKind::Limit, "x"}));
    PageTextResult back = finish_page_result_at(text_job(0), t0, t0 - std::chrono::seconds(1), PageSuccess{});
    EXPECT_EQ(back.elapsed_ms, 0u);
    EXPECT_FALSE(back.error);
}

}  // namespace
}  // namespace qw::render

namespace qw::render {
namespace {

// An RC4 file whose /Length no key can have: the object layer reads 128 bits, and the
// interpreter opens it with the same key, through the report as through the page text.
TEST(Encryption, ImpossibleKeyLengthOpensAsTheObjectLayerReadsIt) {
    std::ifstream in(std::string(QW_SOURCE_DIR) + "/fuzz/seeds/loader_fuzz/impossible-key-length.pdf", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(file.find("/Length 999"), std::string::npos);
    // The same dictionary in the trailer, which follows the offsets, so any /Length fits.
    const auto direct = [&](const std::string& length) {
        const std::size_t from = file.find("<< /Filter /Standard"), to = file.find(">>", from) + 2;
        std::string dict = file.substr(from, to - from);
        dict.replace(dict.find("/Length 999"), 11, "/Length " + length);
        std::string out = file;
        out.replace(out.find("/Encrypt 7 0 R"), 14, "/Encrypt " + dict);
        return out;
    };
    const std::pair<const char*, std::string> cases[] = {
        {"indirect, 999", file}, {"direct, 999", direct("999")}, {"direct, 7", direct("7")}, {"direct, 132", direct("132")}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        auto report = inspect_document(to_bytes(bytes), std::nullopt);
        ASSERT_TRUE(report) << to_string(report.error());
        EXPECT_EQ(report->pages.size(), 1u);
        auto doc = TextDocument::open(to_bytes(bytes), {});
        ASSERT_TRUE(doc.parsed());
        EXPECT_EQ(page_string(doc.page_text(text_job(0))), "Hello");
    }
    // A length a key can have is left to the interpreter as it is: 40 bits is not this file's key.
    auto wrong = TextDocument::open(to_bytes(direct("40")), {});
    EXPECT_NE(wrong.parsed() ? page_string(wrong.page_text(text_job(0))) : "", "Hello");
}

}  // namespace
}  // namespace qw::render

namespace qw::render {
namespace {

// An object stream without /Length whose data holds a cross-reference stream: the interpreter
// would end it at the inner stream's end and lose the third page; it draws the pages the object
// layer read, as a full save of that reading draws them.
TEST(HeldCrossReferenceStream, EveryPageDrawsAsAFullSaveOfTheObjectLayersReading) {
    std::ifstream in(std::string(QW_SOURCE_DIR) + "/fuzz/seeds/loader_fuzz/xref-stream-inside-object-stream.pdf",
                     std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.find("/ObjStm /N 6 /First 33 >>"), file.find("/ObjStm")) << "the stream has no /Length";
    const Bytes bytes = to_bytes(file);
    auto loaded = cos::Document::load(bytes);
    ASSERT_TRUE(loaded);
    auto saved = loaded->save({});
    ASSERT_TRUE(saved);
    const Bytes full = std::make_shared<const cos::ByteBlock>(std::move(saved->bytes));

    auto doc = parse_document(bytes, std::nullopt);
    auto copy = parse_document(full, std::nullopt);
    ASSERT_TRUE(doc && copy);
    ASSERT_EQ(doc->page_count(), 3u);
    Cache cache;
    const InterpreterSettings settings;
    const char* words[] = {"one", "two", "three"};
    for (std::uint64_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto text = process_page(*doc, cache, settings, text_job(i));
        ASSERT_TRUE(std::holds_alternative<PageSuccess>(text)) << std::get<PageFailure>(text).message;
        const PageSuccess& read = std::get<PageSuccess>(text);
        EXPECT_EQ(read.text->range_text(0, read.text->size()), words[i]);
        auto drawn = process_page(*doc, cache, settings, render_job(i));
        auto expected = process_page(*copy, cache, settings, render_job(i));
        ASSERT_TRUE(std::holds_alternative<PageSuccess>(drawn)) << std::get<PageFailure>(drawn).message;
        ASSERT_TRUE(std::holds_alternative<PageSuccess>(expected));
        const auto& pixels = std::get<PageSuccess>(drawn).pixels;
        EXPECT_EQ(pixels, std::get<PageSuccess>(expected).pixels);
        EXPECT_TRUE(std::ranges::any_of(pixels, [](std::uint8_t v) { return v < 128; })) << "the page shows its word";
    }
}

}  // namespace
}  // namespace qw::render

namespace qw::render {
namespace {

// Objects written one after another with no usable cross-reference data ("startxref" leads
// nowhere), so the object layer rebuilds its index by scanning, and so does the interpreter.
struct ScannedFile {
    std::string text = "%PDF-1.7\n";
    void object(const std::string& id, const std::string& body) { text += fmt::format("{} obj\n{}\nendobj\n", id, body); }
    // An object stream `id` holding `objects` (number, body) in order.
    void object_stream(const std::string& id, const std::vector<std::pair<int, std::string>>& objects) {
        std::string head, data;
        for (const auto& [number, body] : objects) {
            head += fmt::format("{} {} ", number, data.size());
            data += body + "\n";
        }
        object(id, stream_object(fmt::format("/Type /ObjStm /N {} /First {}", objects.size(), head.size()), head + data));
    }
    std::string finish(const std::string& trailer) { return text + "trailer\n" + trailer + "\nstartxref\n9999\n%%EOF\n"; }
};

const std::string kFont = "/Resources << /Font << /F1 5 0 R >> >>";
const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
std::string page_dict(const std::string& contents) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contents + " " + kFont + " >>";
}

// Two revisions of a page under one number, a broken copy of the later one between them: the
// interpreter's own repair stops at the earlier revision; the object layer reads the later.
std::string broken_copy_between() {
    ScannedFile f;
    f.object("1 0", "<< /Type /Catalog /Pages 2 0 R >>");
    f.object("2 0", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    f.object("3 0", page_dict("4 0 R"));
    f.object("4 0", stream_object("", show(72, 700, "Potato", 24)));
    f.object("5 0", kHelvetica);
    f.text += "trailer\n<< /Size 6 /Root 1 0 R >>\n";
    f.object("3 1", "<< /Type /Page /MediaBox [0 0 612");
    f.object("3 1", page_dict("6 0 R"));
    f.object("6 0", stream_object("", show(80, 100, "bar", 48)));
    return f.finish("<< /Size 7 /Root 1 0 R >>");
}

// The last copy of the page cannot be read: the object layer takes the one before it.
std::string unreadable_last_copy() {
    ScannedFile f;
    f.object("1 0", "<< /Type /Catalog /Pages 2 0 R >>");
    f.object("2 0", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    f.object("3 0", page_dict("4 0 R"));
    f.object("4 0", stream_object("", show(72, 700, "first", 24)));
    f.object("5 0", kHelvetica);
    f.object("3 0", page_dict("6 0 R"));
    f.object("6 0", stream_object("", show(72, 400, "second", 24)));
    f.object("3 0", "<< /Type /Page /Contents 4 0 R /MediaBox [0 0 612");
    return f.finish("<< /Size 7 /Root 1 0 R >>");
}

// Pages kept in object streams: one only there, one also under its own header earlier in the file
// (the header wins for the object layer), one in two object streams (the first one wins).
std::string pages_in_object_streams() {
    ScannedFile f;
    f.object("1 0", "<< /Type /Catalog /Pages 2 0 R >>");
    f.object("2 0", "<< /Type /Pages /Kids [3 0 R 7 0 R 8 0 R] /Count 3 >>");
    f.object("7 0", page_dict("9 0 R"));
    f.object("9 0", stream_object("", show(72, 700, "header", 24)));
    f.object("5 0", kHelvetica);
    f.object("4 0", stream_object("", show(72, 700, "only", 24)));
    f.object("10 0", stream_object("", show(72, 500, "stale", 24)));
    f.object("11 0", stream_object("", show(72, 300, "streamed", 24)));
    f.object("12 0", stream_object("", show(72, 600, "earlier", 24)));
    f.object("13 0", stream_object("", show(72, 200, "later", 24)));
    f.object_stream("20 0", {{3, page_dict("4 0 R")}, {7, page_dict("10 0 R")}, {8, page_dict("12 0 R")}});
    f.object_stream("21 0", {{8, page_dict("13 0 R")}, {7, page_dict("11 0 R")}});
    return f.finish("<< /Size 22 /Root 1 0 R >>");
}

// Documents opened over the same bytes at once, and again once they are gone, read the same copies.
TEST(RepairedCrossReference, DocumentsOverTheSameBytesReadTheObjectLayersCopies) {
    const Bytes bytes = to_bytes(broken_copy_between());
    const auto text_of = [&] {
        auto doc = parse_document(bytes, std::nullopt);
        if (!doc) return std::string("(not opened)");
        Cache cache;
        auto text = process_page(*doc, cache, InterpreterSettings{}, text_job(0));
        const auto* ok = std::get_if<PageSuccess>(&text);
        return ok ? ok->text->range_text(0, ok->text->size()) : std::string("(failed)");
    };
    constexpr int kThreads = 4;
    std::string texts[kThreads];
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { texts[t] = text_of(); });
    }
    for (const std::string& text : texts) EXPECT_EQ(text, "bar");
    EXPECT_EQ(text_of(), "bar");
}

// An RC4 file (read with the key length the object layer reads) whose "startxref" leads nowhere.
std::string encrypted_without_its_table() {
    std::ifstream in(std::string(QW_SOURCE_DIR) + "/fuzz/seeds/loader_fuzz/impossible-key-length.pdf", std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = file.rfind("startxref");
    if (at != std::string::npos) file = file.substr(0, at) + "startxref\n9999\n%%EOF\n";
    return file;
}

// A file whose cross-reference data is rebuilt at load: every page draws, and shows its text, as a
// full save of the object layer's reading does, whichever copies the interpreter's own repair takes.
TEST(RepairedCrossReference, EveryPageDrawsAsAFullSaveOfTheObjectLayersReading) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> words;  // on each page, as the object layer reads it
    };
    const Case cases[] = {
        {"a broken copy between two revisions", broken_copy_between(), {"bar"}},
        {"an unreadable last copy", unreadable_last_copy(), {"second"}},
        {"pages in object streams", pages_in_object_streams(), {"only", "header", "earlier"}},
        {"an encrypted file", encrypted_without_its_table(), {"Hello"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = to_bytes(c.file);
        auto loaded = cos::Document::load(bytes);
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(loaded->revisions().empty()) << "the index is rebuilt";
        auto saved = loaded->save({});
        ASSERT_TRUE(saved);
        ASSERT_TRUE(saved->dropped.empty());
        const Bytes full = std::make_shared<const cos::ByteBlock>(std::move(saved->bytes));
        // The copy the interpreter reads: the file as it was, and an update that leads to the
        // object layer's own objects.
        const Bytes indexed = detail::with_object_layer_xref(bytes, std::nullopt);
        ASSERT_TRUE(indexed);
        ASSERT_TRUE(std::equal(bytes->begin(), bytes->end(), indexed->begin()));
        auto reread = cos::Document::load(indexed);
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->revisions().size(), 1u);
        for (std::uint32_t number : loaded->object_numbers()) EXPECT_EQ(*reread->get(number), *loaded->get(number)) << number;

        auto doc = parse_document(bytes, std::nullopt);
        auto copy = parse_document(full, std::nullopt);
        ASSERT_TRUE(doc && copy);
        ASSERT_EQ(doc->page_count(), c.words.size());
        Cache cache;
        const InterpreterSettings settings;
        for (std::uint64_t i = 0; i < c.words.size(); ++i) {
            SCOPED_TRACE(i);
            auto text = process_page(*doc, cache, settings, text_job(i));
            auto expected_text = process_page(*copy, cache, settings, text_job(i));
            ASSERT_TRUE(std::holds_alternative<PageSuccess>(text)) << std::get<PageFailure>(text).message;
            ASSERT_TRUE(std::holds_alternative<PageSuccess>(expected_text));
            const PageSuccess& read = std::get<PageSuccess>(text);
            const PageSuccess& written = std::get<PageSuccess>(expected_text);
            EXPECT_EQ(read.text->range_text(0, read.text->size()), c.words[i]);
            EXPECT_EQ(read.text->range_text(0, read.text->size()), written.text->range_text(0, written.text->size()));
            auto drawn = process_page(*doc, cache, settings, render_job(i));
            auto expected = process_page(*copy, cache, settings, render_job(i));
            ASSERT_TRUE(std::holds_alternative<PageSuccess>(drawn)) << std::get<PageFailure>(drawn).message;
            ASSERT_TRUE(std::holds_alternative<PageSuccess>(expected));
            EXPECT_EQ(std::get<PageSuccess>(drawn).pixels, std::get<PageSuccess>(expected).pixels);
        }
    }
}

// The interpreter rebuilds a file that does not begin with its header, whatever its index says:
// the copy it reads begins with one. The last copy of the contents loses its "endstream", so the
// interpreter's scan runs its stream on into the next object's text; the object layer reads the
// copy before it.
TEST(RepairedCrossReference, AFileNotBeginningWithItsHeaderIsReadThroughTheObjectLayersIndex) {
    const auto stream_running_on = [] {
        ScannedFile f;
        f.object("1 0", "<< /Type /Catalog /Pages 2 0 R >>");
        f.object("2 0", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        f.object("3 0", page_dict("4 0 R"));
        f.object("4 0", stream_object("", show(72, 700, "first", 24)));
        f.object("5 0", kHelvetica);
        const std::string broken = show(72, 400, "second", 24);
        f.text += fmt::format("4 0 obj\n<< /Length {} >>\nstream\n{}endstreaXendobj\n", broken.size(), broken);
        f.text += "6 0 obj\n<< /Length 99 >>\nstream\n" + show(72, 100, "third", 24) + "\n";
        return f.finish("<< /Size 7 /Root 1 0 R >>");
    };
    struct Case {
        const char* name;
        std::string file;
        const char* word;  // as the object layer reads the page
    };
    const Case cases[] = {
        {"junk before the header, a stream running on", "junk\n" + stream_running_on(), "first"},
        {"junk before the header, an unreadable last copy", "1/Catalog\r]<\n" + unreadable_last_copy(), "second"},
        {"no header, a broken copy between", broken_copy_between().substr(std::string_view("%PDF-1.7\n").size()), "bar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = to_bytes(c.file);
        auto loaded = cos::Document::load(bytes);
        ASSERT_TRUE(loaded);
        auto saved = loaded->save({});
        ASSERT_TRUE(saved);
        const Bytes full = std::make_shared<const cos::ByteBlock>(std::move(saved->bytes));
        auto doc = parse_document(bytes, std::nullopt);
        auto copy = parse_document(full, std::nullopt);
        ASSERT_TRUE(doc && copy);
        ASSERT_EQ(doc->page_count(), 1u);
        Cache cache;
        const InterpreterSettings settings;
        auto text = process_page(*doc, cache, settings, text_job(0));
        ASSERT_TRUE(std::holds_alternative<PageSuccess>(text)) << std::get<PageFailure>(text).message;
        const PageSuccess& read = std::get<PageSuccess>(text);
        EXPECT_EQ(read.text->range_text(0, read.text->size()), c.word);
        auto drawn = process_page(*doc, cache, settings, render_job(0));
        auto expected = process_page(*copy, cache, settings, render_job(0));
        ASSERT_TRUE(std::holds_alternative<PageSuccess>(drawn)) << std::get<PageFailure>(drawn).message;
        ASSERT_TRUE(std::holds_alternative<PageSuccess>(expected));
        EXPECT_EQ(std::get<PageSuccess>(drawn).pixels, std::get<PageSuccess>(expected).pixels);
    }
}

// A file whose one object stream holds its page and the page's resources, and whose
// cross-reference stream lists them there. `stream_extra` goes into the object stream's dictionary,
// `resources_extra` into the resources; `shift_contents` has the entry of the contents lead a few
// bytes into its object.
std::string page_in_an_object_stream(const std::string& stream_extra, const std::string& resources_extra = "",
                                     bool shift_contents = false) {
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources 6 0 R >>";
    const std::string resources = "<< " + resources_extra + "/Font << /F1 " + kHelvetica + " >> >>";
    const std::string head = "3 0 6 " + std::to_string(page.size() + 1) + " ";
    const std::string data = head + page + "\n" + resources + "\n";
    std::string file = "%PDF-1.5\n";
    std::map<int, std::size_t> at;
    const auto add = [&](int number, const std::string& body) {
        at[number] = file.size();
        file += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
    };
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add(4, stream_object("", show(72, 700, "streamed", 24)));
    add(20, stream_object(fmt::format("/Type /ObjStm /N 2 /First {} {}", head.size(), stream_extra), data));
    at[21] = file.size();
    if (shift_contents) at[4] += 3;
    std::string rows;
    const auto row = [&](int type, std::uint64_t field, int last) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((field >> shift) & 0xff);
        rows += static_cast<char>(last);
    };
    for (int n = 0; n < 22; ++n) {
        if (n == 3 || n == 6) row(2, 20, n == 3 ? 0 : 1);
        else if (at.contains(n)) row(1, at[n], 0);
        else row(0, 0, 0xff);
    }
    file += fmt::format("21 0 obj\n<< /Type /XRef /Size 22 /W [1 4 1] /Root 1 0 R /Length {} >>\nstream\n", rows.size());
    file += rows + "\nendstream\nendobj\n" + fmt::format("startxref\n{}\n%%EOF\n", at[21]);
    return file;
}

// An object that fails only while its own object stream is being read, asked for by the stream's
// dictionary, is stored once the reading gets to it: its failure then is not the file's.
TEST(ObjectStreams, AnObjectTheStreamsOwnDictionaryNamesIsReadFromIt) {
    const std::pair<const char*, std::string> cases[] = {
        {"a plain object stream", ""},
        {"its /Filter names the resources it holds", "/Filter 6 0 R"},
    };
    std::vector<std::uint8_t> plain_pixels;
    for (const auto& [name, extra] : cases) {
        SCOPED_TRACE(name);
        auto doc = parse_document(to_bytes(page_in_an_object_stream(extra)), std::nullopt);
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->page_count(), 1u);
        Cache cache;
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            auto text = process_page(*doc, cache, InterpreterSettings{}, text_job(0));
            ASSERT_TRUE(std::holds_alternative<PageSuccess>(text)) << std::get<PageFailure>(text).message;
            const PageSuccess& read = std::get<PageSuccess>(text);
            EXPECT_EQ(read.text->range_text(0, read.text->size()), "streamed");
            auto drawn = process_page(*doc, cache, InterpreterSettings{}, render_job(0));
            ASSERT_TRUE(std::holds_alternative<PageSuccess>(drawn)) << std::get<PageFailure>(drawn).message;
            const auto& pixels = std::get<PageSuccess>(drawn).pixels;
            if (plain_pixels.empty()) plain_pixels = pixels;
            EXPECT_EQ(pixels, plain_pixels) << "drawn as from a plain object stream";
        }
    }
}

}  // namespace
}  // namespace qw::render

namespace qw::render {
namespace {

// Objects written in order, a number written twice among them, under one table that gives the
// first copy of each number; an entry of `shifted` leads a few bytes into its object instead.
struct TabledFile {
    std::vector<std::pair<int, std::string>> objects;
    std::string finish(const std::vector<int>& shifted, const std::string& trailer_extra = "") const {
        std::string out = "%PDF-1.7\n";
        std::map<int, std::size_t> at;
        for (const auto& [number, body] : objects) {
            at.try_emplace(number, out.size());
            out += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
        }
        for (int number : shifted) at[number] += 3;
        const int size = at.rbegin()->first + 1;
        const std::size_t xref = out.size();
        out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
        for (int n = 1; n < size; ++n)
            out += at.contains(n) ? fmt::format("{:010} 00000 n \n", at[n]) : std::string("0000000000 00000 f \n");
        return out + fmt::format("trailer\n<< /Size {} /Root 1 0 R {}>>\nstartxref\n{}\n%%EOF\n", size, trailer_extra, xref);
    }
};

// A page drawing stream 4, then stream 6, which is written twice: "bar" under the table, "stale"
// after it.
TabledFile two_copies_of_a_stream() {
    return {{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 6 0 R] " + kFont + " >>"},
             {4, stream_object("", show(72, 700, "Potato", 24))},
             {5, kHelvetica},
             {6, stream_object("", show(80, 100, "bar", 48))},
             {6, stream_object("", show(80, 100, "stale", 48))}}};
}

// The same page with its streams numbered after hundreds of objects it never reads, so that the
// entry leading into an object comes after hundreds of headers.
TabledFile two_copies_of_a_stream_after_many_objects() {
    TabledFile file{{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                     {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [600 0 R 601 0 R] " + kFont + " >>"},
                     {5, kHelvetica}}};
    for (int n = 6; n < 600; ++n) file.objects.emplace_back(n, fmt::format("<< /Filler {} >>", n));
    file.objects.emplace_back(600, stream_object("", show(72, 700, "Potato", 24)));
    file.objects.emplace_back(601, stream_object("", show(80, 100, "bar", 48)));
    file.objects.emplace_back(601, stream_object("", show(80, 100, "stale", 48)));
    return file;
}

// A Type 3 font whose encoding is written twice: with its differences under the table, without
// them after it.
TabledFile two_copies_of_a_type3_encoding() {
    const auto glyph = [](const std::string& path) { return stream_object("", "1000 0 0 0 750 750 d1 " + path + " f"); };
    return {{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
             {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " + kFont + " >>"},
             {4, stream_object("", show(72, 700, "bcbcbc", 24))},
             {5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
                 "/CharProcs << /square 7 0 R /triangle 8 0 R /striangle 9 0 R >> /Encoding 6 0 R "
                 "/FirstChar 97 /LastChar 99 /Widths [1000 1000 1000] /Resources << >> >>"},
             {6, "<< /Type /Encoding /Differences [97 /square /triangle /striangle] >>"},
             {7, glyph("0 0 750 750 re")},
             {8, glyph("0 0 m 750 0 l 375 750 l")},
             {9, glyph("0 0 m 375 0 l 187 375 l")},
             {6, "<< /Type /Encoding >>"}}};
}

// A Type 3 font whose dictionary holds a number where a key must be: the object layer leaves it
// out, the interpreter fails on the whole font.
TabledFile type3_font_with_a_number_for_a_key() {
    TabledFile file = two_copies_of_a_type3_encoding();
    file.objects[4].second = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
                             "/CharProcs << /square 7 0 R /triangle 8 0 R /striangle 9 0 R >> /Encoding 6 0 R "
                             "/FirstChar 97/JPXDecode /LastChar 99 /Widths [1000 1000 1000] /Resources << >> >>";
    return file;
}

// The table is intact, so the object layer keeps it and reads the table's copy of a number written
// twice; the interpreter rebuilds its own from the headers (the last copy of each number wins), at
// once or on meeting an entry that leads nowhere. Every page draws, and shows its text, as a full
// save of the object layer's reading does.
TEST(IntactCrossReference, ObjectsTheInterpreterWouldRebuildApartAreReadAsTheObjectLayerReadsThem) {
    struct Case {
        const char* name;
        std::string file;
        const char* word;  // shown by the object layer's reading, not by the interpreter's own repair
    };
    const Case cases[] = {
        {"a stream read after an entry that leads into its object", two_copies_of_a_stream().finish({4}), "bar"},
        {"the same after hundreds of objects", two_copies_of_a_stream_after_many_objects().finish({600}), "bar"},
        {"a Type 3 font whose entry leads into its object", two_copies_of_a_type3_encoding().finish({5}), nullptr},
        {"an older section that is not there", two_copies_of_a_stream().finish({}, "/Prev 99999 "), "bar"},
        {"a Type 3 font with a number for a key, read after an entry that leads into its object",
         type3_font_with_a_number_for_a_key().finish({4}), nullptr},
        {"resources in an object stream with a number for a key, after an entry that leads into the contents",
         page_in_an_object_stream("", "7 ", true), "streamed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = to_bytes(c.file);
        auto loaded = cos::Document::load(bytes);
        ASSERT_TRUE(loaded);
        ASSERT_FALSE(loaded->revisions().empty()) << "the object layer keeps the table";
        auto saved = loaded->save({});
        ASSERT_TRUE(saved);
        const Bytes full = std::make_shared<const cos::ByteBlock>(std::move(saved->bytes));

        auto doc = parse_document(bytes, std::nullopt);
        auto copy = parse_document(full, std::nullopt);
        ASSERT_TRUE(doc && copy);
        ASSERT_EQ(doc->page_count(), 1u);
        Cache cache;
        const InterpreterSettings settings;
        auto text = process_page(*doc, cache, settings, text_job(0));
        auto expected_text = process_page(*copy, cache, settings, text_job(0));
        ASSERT_TRUE(std::holds_alternative<PageSuccess>(text)) << std::get<PageFailure>(text).message;
        ASSERT_TRUE(std::holds_alternative<PageSuccess>(expected_text));
        const PageSuccess& read = std::get<PageSuccess>(text);
        const PageSuccess& written = std::get<PageSuccess>(expected_text);
        const std::string shown = read.text->range_text(0, read.text->size());
        EXPECT_EQ(shown, written.text->range_text(0, written.text->size()));
        if (c.word) {
            EXPECT_NE(shown.find(c.word), std::string::npos) << shown;
        }
        EXPECT_EQ(shown.find("stale"), std::string::npos) << shown;
        EXPECT_NE(shown, "bcbcbc") << "the encoding's differences apply";
        auto drawn = process_page(*doc, cache, settings, render_job(0));
        auto expected = process_page(*copy, cache, settings, render_job(0));
        ASSERT_TRUE(std::holds_alternative<PageSuccess>(drawn)) << std::get<PageFailure>(drawn).message;
        ASSERT_TRUE(std::holds_alternative<PageSuccess>(expected));
        EXPECT_EQ(std::get<PageSuccess>(drawn).pixels, std::get<PageSuccess>(expected).pixels);
        // Opened again while the first is open, and once it is gone, as a pool's workers do.
        for (int round = 0; round < 2; ++round) {
            auto again = parse_document(bytes, std::nullopt);
            ASSERT_TRUE(again);
            auto text_again = process_page(*again, cache, settings, text_job(0));
            ASSERT_TRUE(std::holds_alternative<PageSuccess>(text_again));
            const PageSuccess& reread = std::get<PageSuccess>(text_again);
            EXPECT_EQ(reread.text->range_text(0, reread.text->size()), shown) << round;
            doc = std::unexpected(Error{Error::Kind::Parse, "closed"});
        }
    }
    // A sound file is read as it is, with no copy made.
    EXPECT_FALSE(detail::with_object_layer_xref(to_bytes(pages_pdf({{show(72, 700, "sound")}})), std::nullopt));
}

// The table is sound, so the interpreter reads the file as it is, but fails on an object the object
// layer reads by leaving out what stood where a dictionary key must be (a Type 3 font). Once that
// failure is reported, the document is read as the object layer reads it, as a full save of it is:
// the page shows the same text and pixels, whichever job met the failure.
TEST(IntactCrossReference, AnObjectOnlyTheObjectLayerReadsIsReadAsItReadsIt) {
    const auto with_font = [](const std::string& font) {
        TabledFile file = two_copies_of_a_type3_encoding();
        file.objects[4].second = font;
        file.objects.pop_back();  // the encoding only once
        return file.finish({});
    };
    const std::string head = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
                             "/CharProcs << /square 7 0 R /triangle 8 0 R /striangle 9 0 R >> /Encoding 6 0 R ";
    const std::string tail = "/LastChar 99 /Widths [1000 1000 1000] /Resources << >> >>";
    const std::pair<const char*, std::string> cases[] = {
        {"a number for a key", type3_font_with_a_number_for_a_key().finish({})},
        {"a stray word for a key", with_font(head + "i1/FirstChar 97 " + tail)},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        auto loaded = cos::Document::load(to_bytes(file));
        ASSERT_TRUE(loaded);
        auto saved = loaded->save({});
        ASSERT_TRUE(saved);
        auto copy = parse_document(std::make_shared<const cos::ByteBlock>(std::move(saved->bytes)), std::nullopt);
        ASSERT_TRUE(copy);
        Cache cache;
        const InterpreterSettings settings;
        const auto text_of = [&](Document& d) {
            auto text = process_page(d, cache, settings, text_job(0));
            if (!std::holds_alternative<PageSuccess>(text)) return std::get<PageFailure>(text).message;
            const PageSuccess& read = std::get<PageSuccess>(text);
            return read.text->range_text(0, read.text->size());
        };
        const auto pixels_of = [&](Document& d) {
            auto drawn = process_page(d, cache, settings, render_job(0));
            return std::holds_alternative<PageSuccess>(drawn) ? std::get<PageSuccess>(drawn).pixels
                                                              : std::vector<std::uint8_t>{};
        };
        const std::string expected_text = text_of(*copy);
        const std::vector<std::uint8_t> expected_pixels = pixels_of(*copy);
        EXPECT_FALSE(expected_pixels.empty());
        for (const bool text_first : {true, false}) {
            SCOPED_TRACE(text_first ? "text first" : "pixels first");
            const Bytes bytes = to_bytes(file);
            ASSERT_FALSE(detail::with_object_layer_xref(bytes, std::nullopt)) << "no copy is made on opening it";
            auto doc = parse_document(bytes, std::nullopt);
            ASSERT_TRUE(doc);
            ASSERT_EQ(doc->page_count(), 1u);
            std::vector<std::uint8_t> pixels;
            if (!text_first) pixels = pixels_of(*doc);
            const std::string shown = text_of(*doc);
            if (text_first) pixels = pixels_of(*doc);
            EXPECT_EQ(shown, expected_text);
            EXPECT_NE(shown, "bcbcbc") << "the font's own glyphs are shown";
            EXPECT_TRUE(pixels == expected_pixels);
            // Opened again, as a pool's other workers do, it is read so from the start, also once
            // the first is gone.
            auto again = parse_document(bytes, std::nullopt);
            ASSERT_TRUE(again);
            EXPECT_EQ(text_of(*again), expected_text);
            doc = std::unexpected(Error{Error::Kind::Parse, "closed"});
            again = std::unexpected(Error{Error::Kind::Parse, "closed"});
            EXPECT_TRUE(detail::with_object_layer_xref(bytes, std::nullopt));
        }
    }
    // The object layer cannot read the object either: no copy.
    TabledFile unreadable = two_copies_of_a_type3_encoding();
    unreadable.objects[4].second = "<< /Type /Font /Subtype /Type3 (";
    const int font[] = {5};
    EXPECT_FALSE(detail::with_object_layer_objects(to_bytes(unreadable.finish({})), std::nullopt, font));
}

// Two pages; the entry of the first one's contents leads to a header of another number, the second
// copy of the second one's contents ("stale" after "second"), and no header of its own is anywhere.
std::string contents_entry_leading_to_another_header() {
    TabledFile file{{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                     {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R " + kFont + " >>"},
                     {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R " + kFont + " >>"},
                     {5, kHelvetica},
                     {7, stream_object("", show(72, 700, "second", 24))},
                     {6, stream_object("", show(72, 700, "stale", 24))}}};
    std::string out = file.finish({});
    const std::size_t at = out.rfind("6 0 obj");
    out[at] = '7';
    return out;
}

// Two pages of an encrypted file; the header of the first one's contents is spoiled, and a copy of
// that object stands after the end, followed by another copy of the second one's contents, whose
// text is not encrypted (it reads as garbage).
std::string encrypted_contents_found_after_the_end() {
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} 0 R " + kFont + " >>";
    auto loaded = cos::Document::load(to_bytes(build_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", fmt::format(fmt::runtime(page), 6),
         fmt::format(fmt::runtime(page), 7), kHelvetica, stream_object("", show(72, 700, "first", 24)),
         stream_object("", show(72, 700, "second", 24))})));
    crypt::ProtectionSettings protection;
    protection.owner_password = "owner";
    protection.method = crypt::ProtectionMethod::Rc4_128;
    if (!loaded || !loaded->set_encryption(protection)) return {};
    cos::WriteOptions options;
    options.object_streams = false;
    auto saved = loaded->save(options);
    if (!saved) return {};
    std::string file(saved->bytes.begin(), saved->bytes.end());
    auto reread = cos::Document::load(to_bytes(file));
    std::vector<std::uint32_t> contents;
    if (!reread) return {};
    for (const pagetree::PageNode& node : pagetree::list_page_nodes(*reread, [&](cos::ObjectId n) { return reread->get(n); }))
        contents.push_back(node.own().get_reference("Contents")->number);
    if (contents.size() != 2) return {};
    const std::size_t first = file.find(fmt::format("\n{} 0 obj", contents[0])) + 1;
    const std::string copy = file.substr(first, file.find("endobj", first) + 6 - first);
    file[first + copy.find("obj") + 2] = 'X';
    return file + "\n" + copy + "\n" +
           fmt::format("{} 0 obj\n<< /Length 10 >>\nstream\nzzzzzzzzzz\nendstream\nendobj\n", contents[1]);
}

// Each page of a document shows what it shows on a document opened for it alone, whichever pages
// the document read before it: the workers of a pool meet the pages in any order. The interpreter
// rebuilding its index on meeting an entry on one page would have every later page read its own
// copies (and drop the page list).
TEST(PageResults, APageReadsTheSameWhateverPagesWereReadBeforeIt) {
    const auto seed = [](const char* name) {
        std::ifstream in(std::string(QW_SOURCE_DIR) + "/fuzz/seeds/engine_compare_fuzz/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> words;  // each page's text as the object layer reads it
    };
    std::vector<std::string> seeded = {"Original page 0", "", "Original page 2", "Original page 3", "Original page 4", ""};
    for (int i = 6; i <= 12; ++i) seeded.push_back(fmt::format("Original page {}", i));
    for (int i = 7; i <= 9; ++i) seeded.push_back(fmt::format("Original page {}", i));
    const Case cases[] = {
        {"a contents entry leading to a header of the next page's contents", contents_entry_leading_to_another_header(),
         {"", "second"}},
        {"a contents entry leading to a header of the page tree's object stream",
         seed("contents-entry-leading-to-a-header-of-the-page-tree-stream.pdf"), seeded},
        {"pages in object streams", pages_in_object_streams(), {"only", "header", "earlier"}},
        {"an encrypted file, a contents entry leading to a spoiled header", encrypted_contents_found_after_the_end(),
         {"first", "second"}},
    };
    const InterpreterSettings settings;
    const auto shown = [](const PageOutcome& outcome) {
        if (const auto* ok = std::get_if<PageSuccess>(&outcome)) return ok->text->range_text(0, ok->text->size());
        return "(failed: " + std::get<PageFailure>(outcome).message + ")";
    };
    const auto pixels = [](const PageOutcome& outcome) {
        const auto* ok = std::get_if<PageSuccess>(&outcome);
        return ok ? ok->pixels : std::vector<std::uint8_t>{};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = to_bytes(c.file);
        const std::size_t count = c.words.size();
        std::vector<std::vector<std::uint8_t>> alone(count);
        for (std::size_t i = 0; i < count; ++i) {
            auto doc = parse_document(bytes, std::nullopt);
            ASSERT_TRUE(doc);
            ASSERT_EQ(doc->page_count(), count);
            Cache cache;
            EXPECT_EQ(shown(process_page(*doc, cache, settings, text_job(i))), c.words[i]) << "page " << i + 1 << " alone";
            alone[i] = pixels(process_page(*doc, cache, settings, render_job(i)));
            EXPECT_FALSE(alone[i].empty()) << "page " << i + 1 << " alone";
        }
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(forward ? "first to last" : "last to first");
            auto doc = parse_document(bytes, std::nullopt);
            ASSERT_TRUE(doc);
            Cache cache;
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t i = forward ? k : count - 1 - k;
                EXPECT_EQ(shown(process_page(*doc, cache, settings, text_job(i))), c.words[i]) << "page " << i + 1;
                EXPECT_TRUE(pixels(process_page(*doc, cache, settings, render_job(i))) == alone[i]) << "page " << i + 1;
            }
        }
    }
}

}  // namespace
}  // namespace qw::render

