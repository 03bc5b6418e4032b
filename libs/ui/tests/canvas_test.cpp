// The page canvas's rules as tables over the tab record, and a few headless frames.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <span>
#include <string>
#include <vector>


#include "fake_keys.hpp"
#include "fake_context.hpp"
#include "headless.hpp"
#include "quirewell/render/pool.hpp"
#include "quirewell/sign/validation.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "canvas/canvas.hpp"
#include "widgets/icons.hpp"
#include "quirewell/ui/input.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {
namespace {

using canvas::RenderRequest;

// Box and size agree, so nothing is cropped or turned unless a test asks for it. The defaults are
// US Letter in points.
std::vector<render::PageInfo> letter_pages(std::size_t n, float w = 612, float h = 792) {
    std::vector<render::PageInfo> pages(n);
    for (render::PageInfo& p : pages) {
        p.box = {0, 0, w, h};
        p.size = {w, h};
    }
    return pages;
}

// Gives a tab without a document or render workers behind it, enough for rules that only read and
// change the record.
DocView tab_of(std::size_t n) {
    const auto pages = letter_pages(n);
    return DocView(1, pages);
}

// A page text of `text`, one character per byte on one line.
std::shared_ptr<const render::PageText> text_of(std::string_view text, float line_bottom = 100) {
    auto t = std::make_shared<render::PageText>();
    float x = 0;
    for (char c : text) {
        t->characters.push_back({std::string(1, c), x, line_bottom - 10, x + 5, line_bottom});
        t->line_ids.push_back(0);
        t->gap_flags.push_back(false);
        x += 5;
    }
    return t;
}

TEST(CanvasLayout, FitModesAndClamps) {
    const auto pages = letter_pages(3);
    // Width: (500 − 140) / (612 × 4/3).
    EXPECT_NEAR(canvas::fit_zoom(Fit::Width, PageLayout::Continuous, pages, 0, 0, 500, 600, 1), 360 / (612 * 4.0 / 3), 1e-5);
    // A narrow window still fits against 100 points.
    EXPECT_NEAR(canvas::fit_zoom(Fit::Width, PageLayout::Continuous, pages, 0, 0, 200, 600, 1), 100 / (612 * 4.0 / 3), 1e-5);
    // Two columns share the width less one gap; a turned page fits by its height.
    EXPECT_NEAR(canvas::fit_zoom(Fit::Width, PageLayout::TwoUp, pages, 0, 0, 1000, 600, 1), (860 - 14) / (612 * 4.0 / 3 * 2), 1e-5);
    // Turned by 90 degrees, the 792 side lies across the view and takes the 360 points left of
    // 500.
    EXPECT_NEAR(canvas::fit_zoom(Fit::Width, PageLayout::Continuous, pages, 0, 90, 500, 600, 1), 360 / (792 * 4.0 / 3), 1e-5);
    // Page 9 of a three page document still gives a result, so the index is clamped. 544 is 600
    // less a margin of 28 above and below.
    EXPECT_NEAR(canvas::fit_zoom(Fit::Height, PageLayout::Continuous, pages, 9, 0, 500, 600, 1), 544 / (792 * 4.0 / 3), 1e-5);
    // Without a fit mode the given zoom comes back, held between 0.08 and 64.
    EXPECT_FLOAT_EQ(canvas::fit_zoom(Fit::None, PageLayout::Continuous, pages, 0, 0, 500, 600, 100), 64);
    EXPECT_FLOAT_EQ(canvas::fit_zoom(Fit::None, PageLayout::Continuous, pages, 0, 0, 500, 600, 0.01f), 0.08f);
}

TEST(CanvasLayout, RowsOfTheThreeLayouts) {
    const auto pages = letter_pages(5);
    const float k = 4.0f / 3;
    // Continuous: 28 from the top, 14 apart, centred.
    const canvas::Layout c = canvas::layout_pages(pages, PageLayout::Continuous, false, 1, 0, 1000, 0);
    EXPECT_FLOAT_EQ(c.rects[0].y0, 28);
    EXPECT_FLOAT_EQ(c.rects[1].y0, 28 + 792 * k + 14);
    EXPECT_FLOAT_EQ(c.rects[0].x0, (c.width - 612 * k) / 2);
    EXPECT_FLOAT_EQ(c.height, c.rects[4].y1 + 28);
    EXPECT_EQ(c.order, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));

    // Turns a layout into rows of one-based page numbers. Pages of a row share the very same top,
    // so exact comparison is enough, and the starting -1 is no page's top, which makes the first
    // page open a row.
    auto rows = [](const canvas::Layout& l) {
        std::vector<std::vector<int>> out;
        float y = -1;
        for (std::size_t i = 0; i < l.rects.size(); ++i) {
            if (l.rects[i].y0 != y) out.emplace_back();
            y = l.rects[i].y0;
            out.back().push_back(static_cast<int>(i) + 1);
        }
        return out;
    };
    const canvas::Layout cover = canvas::layout_pages(pages, PageLayout::TwoUp, true, 1, 0, 1000, 0);
    EXPECT_EQ(rows(cover), (std::vector<std::vector<int>>{{1}, {2, 3}, {4, 5}}));
    // The cover stands in the right column, which begins half of the 14 point gap past the middle.
    EXPECT_FLOAT_EQ(cover.rects[0].x0, cover.width / 2 + 7);
    const canvas::Layout plain = canvas::layout_pages(pages, PageLayout::TwoUp, false, 1, 0, 1000, 0);
    EXPECT_EQ(rows(plain), (std::vector<std::vector<int>>{{1, 2}, {3, 4}, {5}}));

    // Single: only the current page (clamped), drawn 28 below the content top.
    const canvas::Layout single = canvas::layout_pages(pages, PageLayout::Single, false, 1, 0, 1000, 9);
    // The asked page 9 becomes 4, the last of five.
    EXPECT_EQ(single.order, (std::vector<std::uint64_t>{4}));
    // The rectangle includes the column offset, so that is taken off before comparing with the top
    // margin.
    EXPECT_FLOAT_EQ(single.rects[4].y0 - single.column_offset, 28);
    EXPECT_FLOAT_EQ(single.height, 792 * k + 56);
}

TEST(CanvasLayout, ScrollAndAnchorRequests) {
    const auto pages = letter_pages(10);
    const canvas::Layout l = canvas::layout_pages(pages, PageLayout::Continuous, false, 1, 0, 1000, 0);
    DocView tab = tab_of(10);
    // Both requests are pending at once to show the order in which they are served: each call
    // takes one and clears it.
    tab.scroll_request = ScrollRequest{6, 0};
    tab.anchor_request = AnchorRequest{2, 0.5f, 0.25f, 100, 50};
    // The anchor goes first; the scroll waits for the next frame.
    auto first = canvas::take_scroll_request(tab, l);
    ASSERT_TRUE(first && first->x);
    // Scrolls so that the middle of the page's width lands 100 from the view's left, but not to a
    // negative position.
    EXPECT_FLOAT_EQ(*first->x, std::max(l.rects[2].x0 + 0.5f * (l.rects[2].x1 - l.rects[2].x0) - 100, 0.0f));
    EXPECT_FLOAT_EQ(first->y, l.rects[2].y0 + 0.25f * (l.rects[2].y1 - l.rects[2].y0) - 50);
    EXPECT_FALSE(tab.anchor_request);
    auto second = canvas::take_scroll_request(tab, l);
    ASSERT_TRUE(second);
    // A scroll request sets no horizontal position, so the view keeps the one it has.
    EXPECT_FALSE(second->x);
    // The scroll stops 14 above the page, leaving the gap in sight. For page 0, whose top is at
    // 28, that gives 14.
    EXPECT_FLOAT_EQ(second->y, l.rects[6].y0 - 14);
    EXPECT_FALSE(canvas::take_scroll_request(tab, l));
    // Never negative, and a page past the end is the last.
    tab.scroll_request = ScrollRequest{0, 0};
    EXPECT_FLOAT_EQ(canvas::take_scroll_request(tab, l)->y, 14);
    tab.scroll_request = ScrollRequest{99, 0};
    EXPECT_FLOAT_EQ(canvas::take_scroll_request(tab, l)->y, l.rects[9].y0 - 14);
}

TEST(CanvasPass, ImageScaleTilesAndWaiting) {
    // 600 points at scale 8 is 4800 pixels: whole at 2048/600, key 3413.
    const canvas::ImageChoice large = canvas::image_choice({400, 600}, 8, 8000);
    EXPECT_TRUE(large.large);
    // 4800 pixels are over the limit of 4096, so the whole page is drawn with its long side at
    // 2048 and tiles supply the detail. The key is the scale in thousandths: 3.4133 gives 3413.
    EXPECT_FLOAT_EQ(large.scale, 2048.0f / 600);
    EXPECT_EQ(large.key, 3413u);
    // Exactly 4096 pixels stays whole at the render scale.
    const canvas::ImageChoice edge = canvas::image_choice({300, 512}, 8, 8000);
    EXPECT_FALSE(edge.large);
    // 512 × 8 is 4096, the largest side that is still drawn whole.
    EXPECT_EQ(edge.key, 8000u);
    // 85.33 rounds to 85, and 85 / 64 is 1.328125, hence 1328. Rounding to steps of 1/64 lets
    // nearly equal zooms share a key.
    EXPECT_EQ(canvas::render_key(canvas::render_scale(1, 1)), 1328u);  // round(4/3 × 64) / 64
    // Keys are unsigned, so a negative scale is held at 0 and a huge one at the largest value;
    // converting either directly would be undefined behaviour in C++.
    EXPECT_EQ(canvas::render_key(-1), 0u);
    EXPECT_EQ(canvas::render_key(1e30), std::numeric_limits<std::uint64_t>::max());

    // The whole of a 600 × 600 page at 8: 5 × 5 tiles, the last 704 pixels wide.
    const auto all = canvas::visible_tiles({600, 600}, 8, {0, 0, 1, 1});
    // 4800 / 1024 is 4.69, so five tiles each way, and the last one has 4800 - 4096 = 704 pixels
    // left.
    ASSERT_EQ(all.size(), 25u);
    EXPECT_EQ(all.back(), (canvas::Tile{4, 4, 4096, 4096, 704, 704}));
    // The second tile is column 1 of row 0: tiles run along a row before going down.
    EXPECT_EQ(all[1], (canvas::Tile{1, 0, 1024, 0, 1024, 1024}));
    // Only the visible band; an empty one (bottom fraction 0) gives no tile.
    const auto band = canvas::visible_tiles({600, 600}, 8, {0.5f, 0.25f, 0.6f, 0.3f});
    // Across, 0.5 to 0.6 is pixels 2400 to 2880, within column 2 (2048 to 3072). Down, 0.25 to 0.3
    // is 1200 to 1440, within row 1 (1024 to 2048).
    EXPECT_EQ(band, (std::vector<canvas::Tile>{{2, 1, 2048, 1024, 1024, 1024}}));
    EXPECT_TRUE(canvas::visible_tiles({600, 600}, 8, {0, 0, 1, 0}).empty());
    EXPECT_TRUE(canvas::visible_tiles({600, 600}, 8, {0, 0, 0, 1}).empty());

    // Six seconds exactly still counts as an ordinary wait.
    EXPECT_EQ(canvas::waiting_text(6.0), "Rendering…");
    EXPECT_EQ(canvas::waiting_text(6.01), "Still rendering — this page is unusually complex…");
    EXPECT_EQ(canvas::page_error_text("bad"), "This page couldn't be displayed.\nbad");
}

TEST(CanvasPass, CacheUpkeep) {
    DocView tab = tab_of(40);
    // These textures have no size, so the count and the distance from the current page decide
    // here, not the byte budget.
    for (std::uint64_t p = 0; p < 30; ++p) tab.textures[p] = RenderedTexture{Texture(), 1000};
    tab.current_page = 20;
    // Only the first tile has both the current key and the current page. The one on page 21 has
    // another key, and the one on 23 has the right key but lies three pages away.
    tab.tiles[{20, 0, 0}] = RenderedTexture{Texture(), 1000};
    tab.tiles[{21, 0, 0}] = RenderedTexture{Texture(), 999};
    tab.tiles[{23, 0, 0}] = RenderedTexture{Texture(), 1000};
    canvas::trim_caches(tab, 1000);
    std::vector<std::uint64_t> kept;
    for (const auto& [p, t] : tab.textures) kept.push_back(p);
    std::vector<std::uint64_t> expected;
    // Eight pages on either side of page 20 stay, 17 of the 30.
    for (std::uint64_t p = 12; p <= 28; ++p) expected.push_back(p);
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(tab.tiles.size(), 1u);
    EXPECT_TRUE(tab.tiles.contains({20, 0, 0}));

    DocView few = tab_of(40);
    for (std::uint64_t p = 0; p < 24; ++p) few.textures[p] = RenderedTexture{Texture(), 1000};
    canvas::trim_caches(few, 1000);
    // 24 images are few enough to keep whatever their distance, whereas 30 above were cut down.
    EXPECT_EQ(few.textures.size(), 24u);
}

TEST(CanvasPass, PageImagesHeldToTheBudgetKeepVisiblePagesAndTheNearest) {
    // 4 MB images: eight fit the budget. The visible pages stay however far they are.
    static_assert(canvas::kPageImageBudget == std::size_t{32} << 20);
    // An image of 1024 × 1024 at four bytes a pixel takes 4 MB. Fifteen are cached, seven more
    // than the budget holds.
    DocView tab = tab_of(40);
    for (std::uint64_t p = 10; p < 24; ++p) tab.textures[p] = RenderedTexture{Texture(0, 1024, 1024), 1000};
    tab.textures[39] = RenderedTexture{Texture(0, 1024, 1024), 1000};
    tab.current_page = 16;
    // Page 39 is 23 pages from the current one, so only being visible can save it.
    tab.visible_pages = {VisiblePage{16, {}}, VisiblePage{39, {}}};
    canvas::trim_caches(tab, 1000);
    std::vector<std::uint64_t> kept;
    for (const auto& [p, t] : tab.textures) kept.push_back(p);
    // The visible pages 16 and 39 use two of the eight places; the other six go to the nearest
    // pages, three on each side of 16.
    EXPECT_EQ(kept, (std::vector<std::uint64_t>{13, 14, 15, 16, 17, 18, 19, 39}));

    // Within the budget nothing goes.
    DocView small = tab_of(40);
    for (std::uint64_t p = 0; p < 8; ++p) small.textures[p] = RenderedTexture{Texture(0, 1024, 1024), 1000};
    canvas::trim_caches(small, 1000);
    EXPECT_EQ(small.textures.size(), 8u);
}

TEST(CanvasPass, TextAndThumbnailJobs) {
    DocView tab = tab_of(5);
    tab.current_page = 3;
    tab.page_text[1] = text_of("x");
    tab.text_unavailable.insert(2);
    const std::vector<std::uint64_t> visible{1, 2, 3};
    // Besides collecting the page numbers, it checks that each job is a text job with the text
    // key.
    auto pages_of = [](const std::vector<render::PageJob>& jobs) {
        std::vector<std::uint64_t> out;
        for (const render::PageJob& j : jobs) {
            EXPECT_EQ(j.request, canvas::kTextKey);
            EXPECT_EQ(j.kind, render::JobKind::Text);
            out.push_back(j.page_index);
        }
        return out;
    };
    // Page 1 already has its text and page 2 is known to have none to give, so only page 3 is left
    // to ask for.
    EXPECT_EQ(pages_of(canvas::text_jobs(tab, visible, false)), (std::vector<std::uint64_t>{3}));
    // Hand mode asks for nothing visible, but an open find fetches every page from the current one round.
    EXPECT_TRUE(canvas::text_jobs(tab, visible, true).empty());
    tab.open_find();
    // A query of blanks counts as no query, so the open bar alone fetches nothing.
    tab.find->query = "  ";
    EXPECT_TRUE(canvas::text_jobs(tab, visible, true).empty());
    tab.find->query = "x";
    // The round goes 3, 4, 0, 1, 2, and the last two drop out for the same reasons as before.
    EXPECT_EQ(pages_of(canvas::text_jobs(tab, visible, true)), (std::vector<std::uint64_t>{3, 4, 0}));
    EXPECT_EQ(pages_of(canvas::text_jobs(tab, visible, false)), (std::vector<std::uint64_t>{3, 4, 0}));

    // Thumbnails: only the reported range, skipping failed and fresh ones.
    DocView big = tab_of(5000);
    big.current_page = 2500;
    // With no range reported, the pages around the current one are used: 24 on each side. The end
    // is not included, so 2525 stands for a last page of 2524.
    EXPECT_EQ(canvas::thumbnail_pages(big), (std::pair<std::uint64_t, std::uint64_t>{2476, 2525}));
    big.thumbnail_range = std::pair<std::uint64_t, std::uint64_t>{10, 13};
    big.page_error_texts[10] = "bad";
    big.thumbnails[11] = Texture();
    // Page 10 has failed and page 11 has its thumbnail, which leaves 12 as the first to draw.
    EXPECT_EQ(canvas::next_thumbnail_job(big, 10, 13, 0.2f)->page_index, 12u);
    big.stale_thumbnails.insert(11);
    const auto job = canvas::next_thumbnail_job(big, 10, 13, 0.2f);
    // A stale thumbnail is still in the map, but it is asked for again and comes before page 12.
    EXPECT_EQ(job->page_index, 11u);
    EXPECT_EQ(job->request, canvas::kThumbnailKey);
    // Start and end are equal, so the range is empty even though page 13 has no thumbnail.
    EXPECT_FALSE(canvas::next_thumbnail_job(big, 13, 13, 0.2f));
    // Fills pages 0, 10, 20 up to 2990, far more than the cache may hold. Trimming keeps the
    // current page 2500 and drops distant ones such as 0.
    for (std::uint64_t p = 0; p < 300; ++p) big.thumbnails[p * 10] = Texture();
    big.thumbnail_range.reset();
    canvas::trim_thumbnails(big);
    EXPECT_EQ(big.thumbnails.size(), canvas::kMaxThumbnails);
    EXPECT_TRUE(big.thumbnails.contains(2500));
    EXPECT_FALSE(big.thumbnails.contains(0));
    // The stale mark must go along with its thumbnail, or it would outlive the picture it speaks
    // of.
    EXPECT_FALSE(big.stale_thumbnails.contains(11));
    EXPECT_NEAR(canvas::thumbnail_scale(letter_pages(2), 2), 264.0f / 612, 1e-6);
    // A request with a region passes its rectangle on to the job: 10 wide and 20 high at (1024,
    // 0).
    EXPECT_EQ(canvas::image_job(RenderRequest{4, 1328, 1.328125f, 1, 1024, 0, 10, 20}).region_width, 10u);
}

// Results handed out in order, as the workers would.
struct FakeResults {
    std::deque<render::PageTextResult> queue;
    // An empty result tells the reader that the queue is drained, which is how a loop over the
    // results ends.
    std::optional<render::PageTextResult> operator()() {
        if (queue.empty()) return std::nullopt;
        // The result is moved out before the pop, because popping destroys the front element.
        auto r = std::move(queue.front());
        queue.pop_front();
        return r;
    }
};

// The byte count is given apart from the size so that a test can make them disagree. Four bytes a
// pixel are right: 16 for 2 × 2.
render::PageTextResult image_result(std::uint64_t page, std::uint64_t key, std::uint32_t w, std::uint32_t h,
                                    std::size_t bytes) {
    render::PageTextResult r;
    r.job.page_index = page;
    r.job.request = key;
    r.job.kind = render::JobKind::Render;
    r.width = w;
    r.height = h;
    r.pixels.assign(bytes, 255);
    return r;
}

// Stands in for the window's textures without a graphics context, counting what is made and
// destroyed.
class CountingTextures final : public icons::TextureSink {
public:
    // Handles start at 1, since 0 means a texture that was not made.
    std::uintptr_t create(int, int, std::span<const std::uint8_t>) override { return ++made; }
    void destroy(std::uintptr_t) override { ++destroyed; }
    std::uintptr_t made = 0;
    int destroyed = 0;
};

TEST(CanvasIntake, ResultsFillTheCaches) {
    CountingTextures sink;
    // The sink is shared state. The tab lives in an inner scope so that its textures are destroyed
    // while this sink is still installed.
    icons::set_texture_sink(&sink);
    {
        DocView tab = tab_of(6);
        tab.render_waits[2] = 1.0;
        // The handle 77 is made up; it lets the destroy counter show when this texture is
        // replaced.
        tab.textures[2] = RenderedTexture{Texture(77, 1, 1), 1000};
        tab.invalidate_page(2);
        ASSERT_EQ(tab.textures.at(2).key, kStaleRenderKey);  // still drawn meanwhile

        FakeResults results;
        results.queue.push_back(image_result(2, 1000, 2, 2, 16));
        results.queue.push_back(image_result(3, 1000, 2, 2, 15));  // a wrong size is the page's error
        auto tile = image_result(4, 1000, 2, 2, 16);
        // A region marks the image as a tile. Its place in the grid comes from the pixel offset
        // over 1024: 2048 gives column 2 and 1024 gives row 1.
        tile.job.region_flag = 1;
        tile.job.region_x = 2048;
        tile.job.region_y = 1024;
        results.queue.push_back(tile);
        tab.thumbnails[5] = Texture();
        tab.stale_thumbnails.insert(5);
        results.queue.push_back(image_result(5, canvas::kThumbnailKey, 2, 2, 16));
        auto failed = image_result(1, 1000, 0, 0, 0);
        failed.error = render::PageError{render::FailureKind::Damaged, "broken page"};
        results.queue.push_back(failed);
        render::PageTextResult late_text;
        // A text job that fails only marks the page's text as unavailable. It is no page error, so
        // page 0 is missing from the error list below.
        late_text.job.page_index = 0;
        late_text.job.kind = render::JobKind::Text;
        late_text.error = render::PageError{render::FailureKind::TimeOut, "too slow"};
        results.queue.push_back(late_text);
        render::PageTextResult text;
        text.job.page_index = 2;
        text.job.kind = render::JobKind::Text;
        text.text = text_of("abc");
        results.queue.push_back(text);

        // Failed and malformed results count as taken, just like good ones.
        EXPECT_EQ(canvas::take_results(tab, std::ref(results), false), 7u);
        EXPECT_EQ(tab.textures.at(2).key, 1000u);
        EXPECT_EQ(sink.destroyed, 1);  // the stale texture went when its replacement came
        EXPECT_FALSE(tab.render_waits.contains(2));
        EXPECT_FALSE(tab.textures.contains(3));
        EXPECT_TRUE(tab.tiles.contains({4, 2, 1}));
        EXPECT_FALSE(tab.stale_thumbnails.contains(5));
        EXPECT_TRUE(tab.text_unavailable.contains(0));
        EXPECT_TRUE(tab.page_text.contains(2));
        const auto errors = tab.page_errors();
        // Errors are listed by page, not by arrival: page 3 failed before page 1 did.
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0], (std::pair<std::uint64_t, std::string>{1, "broken page"}));
        EXPECT_EQ(errors[1].first, 3u);
        EXPECT_EQ(errors[1].second, "the image of 2 × 2 pixels came with 15 bytes");

        // One per frame takes only the first.
        results.queue.push_back(image_result(0, 1000, 1, 1, 4));
        results.queue.push_back(image_result(1, 1000, 1, 1, 4));
        // The second result stays in the queue for a later frame.
        EXPECT_EQ(canvas::take_results(tab, std::ref(results), true), 1u);
        EXPECT_EQ(results.queue.size(), 1u);
    }
    // Removed before the sink goes out of scope, as nothing may reach it afterwards.
    icons::set_texture_sink(nullptr);
}

TEST(CanvasIntake, EditedPageKeepsImageAndLosesHitsUntilItsTextReturns) {
    DocView tab = tab_of(5);
    tab.page_text[2] = text_of("find me");
    tab.textures[2] = RenderedTexture{Texture(), 1000};
    tab.open_find();
    tab.find->query = "me";
    tab.start_search();
    ASSERT_EQ(tab.find->hits.size(), 1u);
    // The hits are positions in the old text, so they go at once, while the old image stays to be
    // drawn until a new one comes.
    tab.invalidate_page(2);
    EXPECT_TRUE(tab.textures.contains(2));
    EXPECT_TRUE(tab.find->hits.empty());
    FakeResults results;
    render::PageTextResult text;
    text.job.page_index = 2;
    text.job.kind = render::JobKind::Text;
    text.text = text_of("find me");
    results.queue.push_back(text);
    // Taking the text result also searches the page again; the test makes no search call of its
    // own.
    canvas::take_results(tab, std::ref(results), false);
    // "me" begins at character 5 of "find me", and the end 7 is one past its last character.
    EXPECT_EQ(tab.find->hits, (std::vector<FindHit>{{2, 5, 7}}));
    EXPECT_EQ(tab.find->current, 0u);
}

TEST(CanvasFind, BarFitsTheCanvas) {
    // At 500 wide with a reach of 54, the room is 500 - 18 - 54 - 8 = 420, and 420 - 168 - 60
    // leaves a field of 192. At 1120 the same sum gives 812, and the field stops at 220.
    struct Case {
        float width, reach, status;
        canvas::FindBarFit fit;
    };
    // Room for the floating bar is the width less 18 on the right and the annotation bar's reach and
    // 8 on the left; its row needs 168 points besides the field and the status.
    const Case cases[] = {
        {1120, 54, 60, {false, false, 220, 60, 0}},  // the whole field
        {500, 54, 60, {false, false, 192, 60, 0}},   // a narrower field
        {440, 0, 60, {false, false, 186, 60, 0}},    // no annotation bar to keep clear of
        {442, 54, 80, {true, false, 194, 80, 38}},   // one row across the canvas
        {170, 54, 60, {true, true, 94, 88, 68}},     // two rows
        {0, 54, 60, {true, true, 0, 0, 68}},
    };
    // At 442 wide the floating bar would leave a field of 114, so the row spans the canvas
    // instead: 442 - 168 - 80 = 194. At width 0 the sizes stop at 0 and do not go negative.
    for (const Case& c : cases) EXPECT_EQ(canvas::find_bar_fit(c.width, c.reach, c.status), c.fit) << c.width;
}

TEST(CanvasFind, StatusAndHitChoice) {
    DocView tab = tab_of(12);
    tab.open_find();
    FindState& f = *tab.find;
    EXPECT_EQ(canvas::find_status(f, 4, 12), "");
    f.query = "   ";
    EXPECT_EQ(canvas::find_status(f, 4, 12), "");
    f.query = "zz";
    // The two numbers are the pages searched and all pages. "No matches" may only be said once
    // they are equal.
    EXPECT_EQ(canvas::find_status(f, 4, 12), "Searching… 4/12");
    EXPECT_EQ(canvas::find_status(f, 12, 12), "No matches");
    f.hits = {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}};
    f.current = 1;
    // The hit index counts from 0 but is shown from 1. The plus says that unsearched pages may
    // still add hits.
    EXPECT_EQ(canvas::find_status(f, 6, 12), "2 of 5+");
    f.current.reset();
    // With hits but none current, the count starts at 0.
    EXPECT_EQ(canvas::find_status(f, 12, 12), "0 of 5");

    // The current hit is the first at or after the current page, whichever page was stored first.
    DocView search = tab_of(6);
    search.current_page = 2;
    // The heights are needed to turn a hit's position on the page into a fraction for the scroll
    // request.
    search.page_heights = std::vector<float>(6, 792);
    search.page_text[4] = text_of("a cat", 400);
    search.page_text[0] = text_of("cat");
    search.open_find();
    search.find->query = "cat";
    search.start_search();
    EXPECT_EQ(search.find->hits, (std::vector<FindHit>{{0, 0, 3}, {4, 2, 5}}));
    // Page 0 lies before the current page 2, so its hit is passed over for index 1, on page 4.
    EXPECT_EQ(search.find->current, 1u);
    EXPECT_EQ(search.current_page, 4u);
    // The scroll leaves 60 points of the page above the hit: 340 / 792, about 0.43 of the height.
    EXPECT_NEAR(search.scroll_request->fraction, (400 - 60) / 792.0f, 1e-6);
    // A page arriving later adds hits without moving the current one.
    search.page_text[5] = text_of("cat");
    search.scroll_request.reset();
    search.search_page(5);
    EXPECT_EQ(search.find->hits.size(), 3u);
    EXPECT_EQ(search.find->current, 1u);
    EXPECT_FALSE(search.scroll_request);
    // Steps wrap both ways.
    search.step_hit(true);
    search.step_hit(true);
    // Of three hits, the steps go from index 1 to 2 and round to 0; one step back from there goes
    // round to 2.
    EXPECT_EQ(search.find->current, 0u);
    search.step_hit(false);
    EXPECT_EQ(search.find->current, 2u);
    // Only hits before the current page: the first becomes current once every page is searched.
    DocView before = tab_of(6);
    before.current_page = 5;
    before.page_text[1] = text_of("cat");
    before.open_find();
    before.find->query = "cat";
    before.start_search();
    EXPECT_FALSE(before.find->current) << "pages 0 and 2 to 5 may hold a hit after page 5";
    // With every page's text in, nothing can follow page 5 any more, so the search may go round to
    // the hit on page 1.
    for (std::uint64_t page : {0, 2, 3, 4, 5}) before.page_text[page] = text_of("dog");
    before.start_search();
    EXPECT_EQ(before.find->current, 0u);
    // Reopening after a close shows both options off and an empty field.
    before.find->match_case = true;
    // The option is switched on before the close, so a value carried over would be noticed.
    before.find.reset();
    before.open_find();
    EXPECT_FALSE(before.find->match_case || before.find->whole_words);
    EXPECT_TRUE(before.find->query.empty() && before.find->focus_request);
}

TEST(CanvasFind, FromTheCurrentPageToTheFirstHitAfterIt) {
    // From page 744 the first hit after it is on 1,286, though page 15 and 1,500 were stored first.
    DocView tab = tab_of(2000);
    tab.page_heights = std::vector<float>(2000, 792);
    // Indexes count from 0: 743 is page 744, 14 is page 15, 1499 is page 1,500 and 1285 is page
    // 1,286.
    tab.current_page = 743;
    tab.page_text[14] = text_of("a cat");
    tab.page_text[1499] = text_of("a cat");
    tab.open_find();
    tab.find->query = "cat";
    tab.start_search();
    EXPECT_EQ(tab.find->current, 1u) << "the stored hit after the page, for now";
    // The texts are asked for from the page the search started at, not the page shown.
    const std::vector<render::PageJob> jobs = canvas::text_jobs(tab, {}, false);
    // The provisional hit has already moved the view to index 1499. Asking from there would leave
    // the pages in between, where a nearer hit may be, until last.
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(jobs.front().page_index, 743u);
    // Pages arrive from the current page on, as the text jobs ask for them.
    for (std::uint64_t page = 743; page < 1285; ++page) {
        tab.page_text[page] = text_of("dog");
        tab.search_page(page);
    }
    // Pages without a hit leave both the provisional choice and the view where they are.
    EXPECT_EQ(tab.current_page, 1499u);
    tab.page_text[1285] = text_of("one cat");
    tab.search_page(1285);
    ASSERT_TRUE(tab.find->current);
    // This hit is nearer to the start than the one on index 1499, so it takes over and the view
    // follows it.
    EXPECT_EQ(tab.find->hits[*tab.find->current].page, 1285u);
    EXPECT_EQ(tab.current_page, 1285u);
    EXPECT_FALSE(tab.find->from_page) << "every page between is searched: the choice stays";
    // F3 and Shift+F3 step, from the find field too.
    FakeKeys keys;
    // Most keys belong to a text field while one is typing; F3 has to work all the same.
    keys.typing = true;
    keys.presses.push_back({*key_code("F3"), {}});
    canvas::handle_zoom_keys(tab, keys, nullptr, false);
    EXPECT_EQ(tab.find->hits[*tab.find->current].page, 1499u);
    keys.presses = {{*key_code("F3"), {.shift = true}}};
    canvas::handle_zoom_keys(tab, keys, nullptr, false);
    EXPECT_EQ(tab.find->hits[*tab.find->current].page, 1285u);
}

TEST(CanvasPlace, EachTabKeepsItsPlace) {
    const auto pages = letter_pages(400);
    const canvas::Layout narrow = canvas::layout_pages(pages, PageLayout::Continuous, false, 1, 0, 1000, 0);
    const canvas::Layout wide = canvas::layout_pages(pages, PageLayout::Continuous, false, 1.6f, 0, 1400, 0);
    DocView tab = tab_of(400);
    // Never drawn: the top of the first page.
    auto target = canvas::kept_place(tab, narrow, 10);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->y, 0);
    // A quarter down page 323.
    const ScreenRect& r = narrow.rects[322];
    const float y = r.y0 + 0.25f * (r.y1 - r.y0);
    // Records the raw scroll position, the page point found there and the frame number 10. The
    // later calls compare their own frame with it.
    tab.place = canvas::place_of(narrow, {0, y}, 10);
    EXPECT_EQ(tab.place.anchor.page, 322u);
    EXPECT_NEAR(tab.place.anchor.rel_y, 0.25f, 1e-4);
    // Drawn in the frame before: the scroll area keeps its own scroll.
    EXPECT_FALSE(canvas::kept_place(tab, narrow, 11));
    // Another tab was drawn in between: its scroll back.
    target = canvas::kept_place(tab, narrow, 14);
    ASSERT_TRUE(target);
    // In an unchanged layout the stored scroll itself comes back, so this is exact and not worked
    // out again from the page point.
    EXPECT_EQ(target->y, y);
    // Laid out wider (a resize in fit width, the Read tab): the same point of page 323.
    target = canvas::kept_place(tab, wide, 11);
    ASSERT_TRUE(target);
    const ScreenRect& w = wide.rects[322];
    // The layout changed, so the place is rebuilt from the page and the fraction down it, even
    // though frame 11 directly follows frame 10.
    EXPECT_NEAR(target->y, w.y0 + 0.25f * (w.y1 - w.y0), 0.01f);
    // A request wins; a key's step moves the scroll.
    tab.scroll_request = ScrollRequest{3, 0};
    EXPECT_FALSE(canvas::kept_place(tab, narrow, 14));
    tab.scroll_request.reset();
    tab.scroll_by = std::array<float, 2>{0, -50};
    target = canvas::kept_place(tab, narrow, 11);
    ASSERT_TRUE(target);
    // A key's step is added to the kept position and used up, so it moves the view once.
    EXPECT_EQ(target->y, y - 50);
    EXPECT_FALSE(tab.scroll_by);
}

// Both flags are set, so the chord holds whichever of the two the key handling reads.
constexpr Modifiers kCmd{.ctrl = true, .command = true};
constexpr Modifiers kCmdShift{.ctrl = true, .shift = true, .command = true};

// Each call builds new keys holding a single press, so nothing stays down from one press to the
// next.
void press(DocView& tab, std::string_view key, Modifiers m = {}, bool typing = false) {
    FakeKeys keys;
    keys.typing = typing;
    keys.presses.push_back({*key_code(key), m});
    canvas::handle_zoom_keys(tab, keys, nullptr, false);
}

TEST(CanvasKeys, ZoomTurnPagesAndEscape) {
    DocView tab = tab_of(6);
    tab.viewport = {0, 0, 900, 600};
    tab.zoom = 1.24f;
    press(tab, "Equal", kCmd);
    // 1.24 goes to 1.5 and not to 1.25, while 1.0 further down does go to 1.25: a step almost
    // equal to the present zoom is passed over.
    EXPECT_FLOAT_EQ(tab.zoom, 1.5f);
    EXPECT_EQ(tab.fit, Fit::None);
    tab.zoom = 40;
    press(tab, "Minus", kCmd);
    // 40 lies above the highest step, so zooming out lands on 32; zooming in from there stays put.
    EXPECT_FLOAT_EQ(tab.zoom, 32);
    // Ctrl+Shift+= is Ctrl and the main row's "+": it zooms. Ctrl+Shift and the keypad's + turns.
    press(tab, "Equal", kCmdShift);
    EXPECT_FLOAT_EQ(tab.zoom, 32);
    EXPECT_EQ(tab.rotation, 0);
    // At 32 a zoom step changes nothing, so the test starts again from a value where the zoom can
    // be seen.
    tab.zoom = 1.24f;
    press(tab, "Equal", kCmdShift);
    EXPECT_FLOAT_EQ(tab.zoom, 1.5f);
    EXPECT_EQ(tab.rotation, 0);
    press(tab, "Plus", kCmdShift);
    EXPECT_EQ(tab.rotation, 90);
    EXPECT_FLOAT_EQ(tab.zoom, 1.5f);
    // Three more quarter turns make 360 degrees, which is kept as 0.
    for (int i = 0; i < 3; ++i) press(tab, "Plus", kCmdShift);
    EXPECT_EQ(tab.rotation, 0);
    // Either minus turns back with Ctrl+Shift and zooms out with Ctrl.
    tab.zoom = 1.24f;
    FakeKeys keypad;
    keypad.presses.push_back({GLFW_KEY_KP_SUBTRACT, kCmdShift});
    canvas::handle_zoom_keys(tab, keypad, nullptr, false);
    // Turning back from 0 gives 270, not -90.
    EXPECT_EQ(tab.rotation, 270);
    keypad.presses = {{GLFW_KEY_KP_SUBTRACT, kCmd}};
    canvas::handle_zoom_keys(tab, keypad, nullptr, false);
    EXPECT_FLOAT_EQ(tab.zoom, 1.0f);
    press(tab, "Minus", kCmdShift);
    EXPECT_EQ(tab.rotation, 180);
    press(tab, "Plus", kCmd);
    EXPECT_FLOAT_EQ(tab.zoom, 1.25f);
    for (int i = 0; i < 2; ++i) press(tab, "Plus", kCmdShift);
    EXPECT_EQ(tab.rotation, 0);
    press(tab, "0", kCmd);
    EXPECT_EQ(tab.fit, Fit::Page);

    // Page Down without Ctrl belongs to the scroll area in Continuous: it scrolls a screen less a line.
    tab.current_page = 1;
    // A screen step is the height of 600 less 40, the distance an arrow key scrolls.
    tab.viewport_size = {900, 600};
    press(tab, "PageDown");
    EXPECT_EQ(tab.current_page, 1u);
    struct Step {
        const char* key;
        Modifiers m;
        std::array<float, 2> d;
    };
    for (const Step& c : {Step{"PageDown", {}, {0, 560}}, Step{"Space", {}, {0, 560}}, Step{"PageUp", {}, {0, -560}},
                          Step{"Space", {.shift = true}, {0, -560}}, Step{"ArrowDown", {}, {0, 40}},
                          Step{"ArrowUp", {}, {0, -40}}, Step{"ArrowRight", {}, {40, 0}}, Step{"ArrowLeft", {}, {-40, 0}}}) {
        // Cleared each time so that the value seen comes from this key alone.
        tab.scroll_by.reset();
        press(tab, c.key, c.m);
        EXPECT_EQ(tab.scroll_by, c.d) << c.key;
        EXPECT_EQ(tab.current_page, 1u) << c.key;
    }
    tab.scroll_by.reset();
    press(tab, "PageDown", {}, true);
    EXPECT_FALSE(tab.scroll_by) << "a text field keeps its keys";
    // With Ctrl the same key turns the page, even in Continuous.
    press(tab, "PageDown", kCmd);
    EXPECT_EQ(tab.current_page, 2u);
    // With single pages there is no column to scroll through, so the arrow steps a page.
    tab.layout = PageLayout::Single;
    press(tab, "ArrowLeft");
    EXPECT_EQ(tab.current_page, 1u);
    press(tab, "End");
    EXPECT_EQ(tab.current_page, 5u);
    // A text field keeps the page keys.
    press(tab, "Home", {}, true);
    EXPECT_EQ(tab.current_page, 5u);
    press(tab, "Home");
    EXPECT_EQ(tab.current_page, 0u);
    // Ctrl+[ and Ctrl+] walk the view history: End went to 5, Home back to 0.
    press(tab, "OpenBracket", kCmd);
    EXPECT_EQ(tab.current_page, 5u);
    press(tab, "CloseBracket", kCmd);
    EXPECT_EQ(tab.current_page, 0u);
    press(tab, "OpenBracket");
    EXPECT_EQ(tab.current_page, 0u) << "without Ctrl the bracket is no page key";

    // Escape clears the selection before it closes find.
    tab.open_find();
    tab.find->query = "zebra";
    tab.text_selection = TextSelection{0, 0, 1};
    press(tab, "Escape");
    EXPECT_FALSE(tab.text_selection);
    EXPECT_TRUE(tab.find);
    press(tab, "Escape");
    EXPECT_FALSE(tab.find);
    // The bar opened again starts empty, by key and after its close button alike.
    press(tab, "F", kCmd);
    ASSERT_TRUE(tab.find);
    EXPECT_EQ(tab.find->query, "");
    EXPECT_TRUE(tab.find->focus_request);
    tab.find->query = "lion";
    tab.find->match_case = true;
    press(tab, "F", kCmd);
    EXPECT_EQ(tab.find->query, "lion") << "an open bar keeps its query";
    tab.close_find();
    tab.open_find();
    EXPECT_EQ(tab.find->query, "");
    EXPECT_FALSE(tab.find->match_case);
    tab.close_find();
    // Ctrl+A selects the current page's text.
    tab.page_text[0] = text_of("abc");
    press(tab, "A", kCmd);
    // The end of a selection is its last character, 2 for "abc", unlike a find hit, whose end is
    // one past it.
    EXPECT_EQ(tab.text_selection, (TextSelection{0, 0, 2}));
}

// With a cover the spreads are {0}, {1, 2}, {3, 4}; without one they are {0, 1}, {2, 3}. A step
// goes to the first page of the next or previous spread: from 3 back to 1 with a cover, to 0
// without. At either end of the document the page stays.
TEST(CanvasKeys, PageStepsByLayout) {
    struct Case {
        PageLayout layout;
        bool cover;
        std::uint64_t from;
        bool forward;
        std::uint64_t to;
    };
    const Case cases[] = {
        {PageLayout::TwoUp, true, 0, true, 1},  {PageLayout::TwoUp, true, 2, true, 3},
        {PageLayout::TwoUp, true, 3, false, 1}, {PageLayout::TwoUp, true, 1, false, 0},
        {PageLayout::TwoUp, false, 1, true, 2}, {PageLayout::TwoUp, false, 3, false, 0},
        {PageLayout::Continuous, false, 0, false, 0}, {PageLayout::Single, false, 8, true, 9},
        {PageLayout::Single, false, 9, true, 9},
    };
    for (const Case& c : cases) {
        DocView tab = tab_of(10);
        tab.layout = c.layout;
        tab.cover_page = c.cover;
        tab.current_page = c.from;
        tab.step_page(c.forward);
        EXPECT_EQ(tab.current_page, c.to) << c.from << (c.forward ? " forward" : " back");
    }
}

TEST(CanvasKeys, MarqueeZoom) {
    DocView tab = tab_of(2);
    tab.viewport = {0, 0, 900, 600};
    tab.visible_pages = {{0, {0, 0, 900, 1200}}};
    // The marquee is 300 by 200 in a view of 900 by 600, a factor of 3 both ways.
    tab.marquee_zoom({300, 200, 600, 400});
    EXPECT_FLOAT_EQ(tab.zoom, 3.0f);
    EXPECT_EQ(tab.fit, Fit::None);
    // The marquee's centre (450, 300) is half across and a quarter down a page of 900 by 1200, and
    // that point goes to the middle of the view.
    EXPECT_EQ(tab.anchor_request, (AnchorRequest{0, 0.5f, 0.25f, 450, 300}));
    // A thin marquee is a click: half as much again around its centre.
    tab.zoom = 1;
    tab.marquee_zoom({100, 100, 104, 400});
    EXPECT_FLOAT_EQ(tab.zoom, 1.5f);
    // A centre between pages changes nothing.
    tab.zoom = 1;
    tab.visible_pages = {{0, {0, 0, 100, 100}}, {1, {0, 120, 100, 220}}};
    tab.anchor_request.reset();
    // The centre is at y 110, between the first page's end at 100 and the second's start at 120.
    tab.marquee_zoom({0, 90, 100, 130});
    EXPECT_FLOAT_EQ(tab.zoom, 1);
    EXPECT_FALSE(tab.anchor_request);
}

sign::SignatureStatus signature(bool certification, sign::Validity status, bool with_certificate = false,
                                bool with_issuer = true) {
    sign::SignatureStatus s;
    s.is_signed = true;
    s.certification = certification;
    s.status = status;
    if (with_certificate) {
        sign::Certificate c;
        c.subject.attributes = {{"2.5.4.3", "Ada Lane"}, {"2.5.4.10", "Lane Works"}};
        if (with_issuer) c.issuer.attributes = {{"2.5.4.3", "Root CA"}};
        s.certificate = c;
    }
    return s;
}

TEST(CanvasBanners, ChoiceAndButtons) {
    using V = sign::Validity;
    const std::vector<sign::SignatureStatus> certified{signature(true, V::Valid, true)};
    // The same facts are changed step by step, so values set earlier stay in force. That is what
    // shows which banner outranks which.
    canvas::BannerFacts f;
    f.restricted = true;
    f.signatures = certified;
    auto b = canvas::choose_banner(f, false);
    ASSERT_TRUE(b);
    // The document is restricted as well, but signatures come first.
    EXPECT_EQ(b->kind, canvas::Banner::Kind::Signature);
    EXPECT_EQ(b->message, "Certified by Ada Lane, Lane Works, certificate issued by Root CA.");
    const std::vector<sign::SignatureStatus> unknown_issuer{signature(true, V::Valid, true, false)};
    f.signatures = unknown_issuer;
    EXPECT_EQ(canvas::choose_banner(f, false)->message,
              "Certified by Ada Lane, Lane Works, certificate issued by an unknown issuer.");
    const std::vector<sign::SignatureStatus> bare{signature(true, V::Valid)};
    f.signatures = bare;
    EXPECT_EQ(canvas::choose_banner(f, true)->message, "Certified by ");
    const std::vector<sign::SignatureStatus> mixed{signature(true, V::Invalid), signature(false, V::Valid)};
    f.signatures = mixed;
    // One invalid signature outweighs both the certification and the valid signature beside it.
    EXPECT_EQ(canvas::choose_banner(f, false)->message, "At least one signature is invalid.");
    const std::vector<sign::SignatureStatus> good{signature(false, V::Valid)};
    f.signatures = good;
    EXPECT_EQ(canvas::choose_banner(f, false)->message, "Signed and all signatures are valid.");
    const std::vector<sign::SignatureStatus> unsure{signature(false, V::Unknown)};
    f.signatures = unsure;
    EXPECT_EQ(canvas::choose_banner(f, false)->message, "At least one signature has problems.");

    // Without signatures: restricted offers Security settings, never Details.
    f.signatures = {};
    f.repaired = true;
    b = canvas::choose_banner(f, false);
    // Repaired is set too, and the restriction wins over it.
    EXPECT_EQ(b->icon, "lock");
    EXPECT_TRUE(b->security_button);
    EXPECT_FALSE(b->details_button);
    // The second argument silences this banner without letting the repair notice take its place.
    // The signature banner appeared above in spite of it.
    EXPECT_FALSE(canvas::choose_banner(f, true));
    f.restricted = false;
    f.field_count = 3;
    b = canvas::choose_banner(f, false);
    // Form fields outrank the repair notice, which is still set and shows only when the count
    // drops to 0.
    EXPECT_EQ(b->message, "This document contains 3 interactive form fields.");
    EXPECT_TRUE(b->highlight_toggle);
    EXPECT_FALSE(b->details_button);
    f.field_count = 0;
    b = canvas::choose_banner(f, false);
    EXPECT_EQ(b->icon, "bandage");
    EXPECT_TRUE(b->details_button);
    f.repaired = false;
    f.first_note = "odd file";
    EXPECT_EQ(canvas::choose_banner(f, false)->message, "odd file");
    // Having xfa set is what counts here; the value false still brings the highlight toggle.
    f.xfa = false;
    EXPECT_TRUE(canvas::choose_banner(f, false)->highlight_toggle);

    engine::SecuritySummary s;
    s.permissions = 8;
    EXPECT_FALSE(canvas::restricted(s));
    s.permissions = 4;
    EXPECT_TRUE(canvas::restricted(s));
    // Full access lifts the restriction whatever the permissions say.
    s.full_access = true;
    EXPECT_FALSE(canvas::restricted(s));
    EXPECT_FALSE(canvas::restricted(std::nullopt));
}

std::string pdf(std::size_t pages) { return testing::PdfBuilder::letter_pages(pages).build(); }

// Draws the canvas in a window without a display, against real documents. Each test gets its own
// toolkit context and its own widget registry, which is installed globally for as long as the test
// runs.
class CanvasFrames : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = headless::create_context();
        registry_.set_enabled(true);
        set_registry(&registry_);
    }
    void TearDown() override {
        // The global pointer is cleared first, since the registry is a member and dies with the
        // fixture.
        set_registry(nullptr);
        ImGui::DestroyContext(context_);
    }
    void frame(App& app) {
        headless::window_frame(registry_, "Canvas", {0, 0}, {900, 700}, [&] { canvas::draw_pages(app, 0, {0, 0, 900, 700}); });
    }
    ImGuiContext* context_ = nullptr;
    Registry registry_;
};

TEST_F(CanvasFrames, PagesLaidOutAndRequestedOnce) {
    App app;
    ASSERT_TRUE(app.open_bytes("three.pdf", std::nullopt, testing::shared(pdf(3))));
    DocView& tab = app.tabs[0];
    // Two frames, because the toolkit decides on the scroll bar from the content size of the frame
    // before; the fitted width settles only in the second.
    frame(app);
    frame(app);
    // Three pages overflow the view, so the width is less the vertical scroll bar.
    EXPECT_NEAR(tab.zoom, (900 - ImGui::GetStyle().ScrollbarSize - 140) / (612 * 4.0f / 3), 1e-4);
    ASSERT_FALSE(tab.pages_on_screen.empty());
    EXPECT_EQ(tab.pages_on_screen[0].page, 0u);
    EXPECT_EQ(tab.current_page, 0u);
    ASSERT_FALSE(tab.submitted_requests.empty());
    const render::PageJob first = tab.submitted_requests.front();
    EXPECT_EQ(first.kind, render::JobKind::Render);
    // The key has to come from the zoom actually reached, otherwise the image would not match when
    // it arrives.
    EXPECT_EQ(first.request, canvas::render_key(canvas::render_scale(tab.zoom, 1)));
    EXPECT_TRUE(tab.render_waits.contains(0));
    // A scroll request for page 2 puts its top 14 points below the view's top.
    tab.scroll_request = ScrollRequest{1, 0};
    // One frame takes the request and the next is drawn at the new scroll position.
    frame(app);
    frame(app);
    ASSERT_FALSE(tab.visible_pages.empty());
    const auto it = std::ranges::find_if(tab.visible_pages, [](const VisiblePage& v) { return v.page == 1; });
    ASSERT_NE(it, tab.visible_pages.end());
    EXPECT_NEAR(it->rect.y0, 14, 1.0);  // the toolkit scrolls by whole points
    EXPECT_EQ(tab.current_page, 1u);
}

TEST_F(CanvasFrames, AtTheStartAFrameWithoutItsFirstPageIsHeldUntilThePageWakesTheWindow) {
    App app;
    testing_support::FakeContext context;
    context.wakes = true;
    app.context = &context;
    ASSERT_TRUE(app.open_bytes("three.pdf", std::nullopt, testing::shared(pdf(3))));
    DocView& tab = app.tabs[0];
    frame(app);
    frame(app);
    ASSERT_FALSE(tab.submitted_requests.empty());
    EXPECT_GT(context.held_for, 0.0);
    EXPECT_LE(context.held_for, 1.0);
    // With the page in, or without a waker (nothing would end the hold), frames are shown.
    tab.textures[0] = RenderedTexture{Texture{}, tab.submitted_requests.front().request};
    // The fake keeps the last hold it was given, so it is reset before checking that no new one
    // comes.
    context.held_for = 0;
    frame(app);
    EXPECT_EQ(context.held_for, 0.0);
    App plain;
    testing_support::FakeContext still;
    plain.context = &still;
    ASSERT_TRUE(plain.open_bytes("three.pdf", std::nullopt, testing::shared(pdf(3))));
    frame(plain);
    frame(plain);
    EXPECT_EQ(still.held_for, 0.0);
    // The contexts are declared after the apps and destroyed before them, so the apps must let go
    // of their pointers first.
    app.context = plain.context = nullptr;
}

TEST_F(CanvasFrames, FindFieldTakesTypedText) {
    App app;
    ASSERT_TRUE(app.open_bytes("three.pdf", std::nullopt, testing::shared(pdf(3))));
    DocView& tab = app.tabs[0];
    tab.open_find();
    // Opening the bar asks for focus; these frames let the field take it, as typed characters go
    // only to an active field.
    frame(app);
    frame(app);
    ImGui::GetIO().AddInputCharactersUTF8("zz");
    frame(app);
    frame(app);
    ASSERT_TRUE(tab.find);
    EXPECT_EQ(tab.find->query, "zz");
    // The search has run on the typed text by itself, with no Enter pressed.
    EXPECT_EQ(tab.find->searched_query, "zz");
}


// The overlay tests work on a bare toolkit context and draw no frame: take feeds a batch of
// injected events in, and lay_over writes the resulting state into the input record.
TEST(InputOverlayModifiers, ReleasedWithTheInjectedKey) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    InputOverlay overlay;
    const int f = *key_code("F");
    overlay.take({KeyEvent{f, true, {.ctrl = true, .command = true}}}, io);
    overlay.lay_over(io);
    EXPECT_TRUE(io.KeyCtrl);
    // The release still names Ctrl among its modifiers, as it was held at that moment. It must end
    // the hold nonetheless.
    overlay.take({KeyEvent{f, false, {.ctrl = true, .command = true}}}, io);
    overlay.lay_over(io);
    // Typed text after the chord must not count as a Ctrl chord.
    EXPECT_FALSE(io.KeyCtrl);
    ImGui::DestroyContext(context);
}

TEST(InputOverlayPointer, RealPointerTakesOverOnceNothingInjectedIsHeld) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    InputOverlay overlay;
    overlay.take({MouseButton{0, true, std::array<float, 2>{10, 20}, {.shift = true}}}, io);
    overlay.real_pointer();  // mid-drag: the injected pointer holds
    // These lines play the part of the platform layer, which writes the real mouse state before
    // the overlay is laid over it.
    io.MousePos = {300, 400};
    io.MouseDown[0] = false;
    overlay.lay_over(io);
    EXPECT_EQ((std::array{io.MousePos.x, io.MousePos.y}), (std::array{10.0f, 20.0f}));
    EXPECT_TRUE(io.MouseDown[0]);
    EXPECT_TRUE(io.KeyShift);
    // With the injected button up, nothing is held any more, so the next real movement gives the
    // pointer back.
    overlay.take({MouseButton{0, false, std::array<float, 2>{10, 20}, {}}}, io);
    overlay.real_pointer();
    io.MousePos = {300, 400};
    io.MouseDown[0] = true;  // the person's own press
    io.KeyShift = false;
    overlay.lay_over(io);
    EXPECT_EQ((std::array{io.MousePos.x, io.MousePos.y}), (std::array{300.0f, 400.0f}));
    EXPECT_TRUE(io.MouseDown[0]);
    EXPECT_FALSE(io.KeyShift);
    ImGui::DestroyContext(context);
}

TEST(InputOverlayKeys, AReleasedKeyYieldsToTheKeyboardAfterOneFrame) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    InputOverlay overlay;
    const int enter = *key_code("Enter");
    overlay.take({KeyEvent{enter, true, {}}}, io);
    overlay.lay_over(io);
    EXPECT_TRUE(io.KeysDown[enter]);
    overlay.take({KeyEvent{enter, false, {}}}, io);
    // The keyboard claims the key is down, yet the overlay must show it up for one frame so that
    // the release is seen.
    io.KeysDown[enter] = true;
    overlay.lay_over(io);
    EXPECT_FALSE(io.KeysDown[enter]);
    io.KeysDown[enter] = true;  // a real press, with no real_key call (the file dialog's loop)
    overlay.lay_over(io);
    EXPECT_TRUE(io.KeysDown[enter]);
    ImGui::DestroyContext(context);
}

TEST(InputOverlayModifiers, WidgetClickHoldsItsModifiersForOneBatch) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    InputOverlay overlay;
    // A widget click has no release event to end its modifiers, so the next batch ends them, even
    // an empty one.
    overlay.take({AccessClick{7, {.shift = true}}}, io);
    overlay.lay_over(io);
    EXPECT_TRUE(io.KeyShift);
    overlay.take({}, io);
    io.KeyShift = false;
    overlay.lay_over(io);
    EXPECT_FALSE(io.KeyShift);
    ImGui::DestroyContext(context);
}


// The textures of the last frame's quads that fill exactly `r`, in drawing order.
std::vector<std::uintptr_t> fills_of(const ScreenRect& r) {
    // True for a point on a corner of the rectangle, within 0.01 for rounding. Shapes that only
    // touch or lie inside it do not match.
    auto corner = [&](const ImVec2& p) {
        return (std::abs(p.x - r.x0) < 0.01f || std::abs(p.x - r.x1) < 0.01f) &&
               (std::abs(p.y - r.y0) < 0.01f || std::abs(p.y - r.y1) < 0.01f);
    };
    std::vector<std::uintptr_t> out;
    const ImDrawData* data = ImGui::GetDrawData();
    for (const ImDrawList* list : std::span(data->CmdLists, data->CmdListsCount))
        for (const ImDrawCmd& cmd : list->CmdBuffer)
            for (unsigned i = 0; i + 5 < cmd.ElemCount; i += 3) {
                // Indices in a draw command are relative: the command's index offset finds the
                // entry, and its vertex offset is added to the value read.
                auto at = [&](unsigned k) { return list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + k] + cmd.VtxOffset].pos; };
                if (corner(at(i)) && corner(at(i + 1)) && corner(at(i + 2)) && corner(at(i + 3)) && corner(at(i + 4)) &&
                    corner(at(i + 5))) {
                    out.push_back(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
                    // A quad is two triangles, six indices. This skips three and the loop's own
                    // step the other three, so it is counted once; other shapes advance by one
                    // triangle.
                    i += 3;  // the quad's second triangle
                }
            }
    return out;
}

TEST_F(CanvasFrames, APageSheetIsPaintedOnlyWhereNoImageCoversIt) {
    // Page images are drawn on white and opaque: under one, the white sheet would be painted for nothing.
    const std::uintptr_t atlas = 5;  // plain fills draw with the atlas's white pixel
    // Gives plain fills a number of their own, so they differ from the page image 77 and from 0, a
    // texture not made.
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(atlas));
    struct Case {
        const char* what;
        std::uintptr_t texture;  // 0: a texture not made (none in the window)
        bool in_cache, failed;
        std::vector<std::uintptr_t> fills;
    };
    // A waiting page shows its white sheet alone. An image replaces the sheet, a texture that was
    // not made keeps the sheet beneath it, and a failed page has a second plain fill over its
    // sheet.
    const Case cases[] = {
        {"waiting for its image", 0, false, false, {atlas}},
        {"with its image", 77, true, false, {77}},
        {"with a texture not made", 0, true, false, {atlas, 0}},
        {"failed", 0, false, true, {atlas, atlas}},
    };
    for (const Case& c : cases) {
        App app;
        ASSERT_TRUE(app.open_bytes("three.pdf", std::nullopt, testing::shared(pdf(3))));
        DocView& tab = app.tabs[0];
        // Set before the first frame, so that the page counts as failed from the start.
        if (c.failed) tab.page_error_texts[0] = "broken";
        frame(app);
        frame(app);
        // The key is taken from the page's own request, so the image counts as current and not as
        // one from another zoom.
        if (c.in_cache) tab.textures[0] = RenderedTexture{Texture(c.texture, 612, 792), tab.submitted_requests.front().request};
        frame(app);
        ASSERT_FALSE(tab.pages_on_screen.empty()) << c.what;
        EXPECT_EQ(fills_of(tab.pages_on_screen[0].rect), c.fills) << c.what;
    }
}

TEST_F(CanvasFrames, FailedPageIsShownNotRequestedAndTiesKeepTheEarlierPage) {
    App app;
    ASSERT_TRUE(app.open_bytes("three.pdf", std::nullopt, testing::shared(pdf(3))));
    DocView& tab = app.tabs[0];
    tab.fit = Fit::None;
    // At this zoom a page is 264 high, so the three begin at 28, 306 and 584, all within the view
    // of 700.
    tab.zoom = 0.25f;
    tab.page_error_texts[0] = "broken";
    frame(app);
    frame(app);
    for (const render::PageJob& j : tab.submitted_requests)
        EXPECT_FALSE(j.page_index == 0 && j.kind == render::JobKind::Render);
    // Page 1 is requested, which shows that the failure holds back only its own page.
    EXPECT_TRUE(std::ranges::any_of(tab.submitted_requests, [](const render::PageJob& j) {
        return j.page_index == 1 && j.kind == render::JobKind::Render;
    }));
    // All three wholly visible: equal heights, the first stays current.
    EXPECT_EQ(tab.visible_pages.size(), 3u);
    EXPECT_EQ(tab.current_page, 0u);
    // The same wanted jobs are not sent again.
    render::WorkerPool& pool = app.session.find(tab.doc)->render_handle();
    // The result tells whether the wanted list changed. The same list again is no change, going to
    // an empty list is one, and empty again is not.
    EXPECT_FALSE(canvas::submit_jobs(tab, tab.submitted_requests, pool));
    EXPECT_TRUE(canvas::submit_jobs(tab, {}, pool));
    EXPECT_FALSE(canvas::submit_jobs(tab, {}, pool));
}


TEST_F(CanvasFrames, CtrlWheelZoomsAroundThePointerOverTheCanvasOnly) {
    App app;
    ASSERT_TRUE(app.open_bytes("three.pdf", std::nullopt, testing::shared(pdf(3))));
    DocView& tab = app.tabs[0];
    frame(app);
    frame(app);
    const float fitted = tab.zoom;
    ImGuiIO& io = ImGui::GetIO();
    // The toolkit clears the wheel at the end of a frame but not the Ctrl flag, so that is reset
    // by hand.
    auto wheel = [&](ImVec2 at) {
        io.KeyCtrl = true;
        io.MousePos = at;
        io.MouseWheel = 1;
        frame(app);
        io.KeyCtrl = false;
    };
    // This pointer is outside the 900 wide window, so the zoom must keep following the width.
    wheel({2000, 300});
    EXPECT_EQ(tab.fit, Fit::Width);
    ASSERT_EQ(tab.visible_pages.front().page, 0u);
    // A copy, because the next frame fills the visible pages anew.
    const ScreenRect before = tab.visible_pages.front().rect;
    wheel({450, 300});
    EXPECT_EQ(tab.fit, Fit::None);
    // One notch of the wheel multiplies the zoom by 1.1 and ends the fit mode.
    EXPECT_NEAR(tab.zoom, fitted * 1.1f, 1e-4);
    // The page point under the pointer stays there (to the toolkit's whole-point scrolling).
    ASSERT_EQ(tab.visible_pages.front().page, 0u);
    const ScreenRect after = tab.visible_pages.front().rect;
    // Compares how far across the page the pointer is, as a fraction, since the page itself has
    // grown.
    EXPECT_NEAR((450 - after.x0) / (after.x1 - after.x0), (450 - before.x0) / (before.x1 - before.x0), 2e-3);
    EXPECT_NEAR((300 - after.y0) / (after.y1 - after.y0), (300 - before.y0) / (before.y1 - before.y0), 2e-3);
}

}  // namespace
}  // namespace qw::ui
