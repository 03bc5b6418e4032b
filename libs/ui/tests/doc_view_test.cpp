/*
 * Drives the view state of a single document tab directly, with no window and no PDF. A test
 * builds a DocView over made-up page sizes, plants caches, jobs, selections or positions in its
 * public fields, calls an operation and reads the fields back. Neighbouring entries planted on
 * other pages act as controls, so an operation that clears too much shows up as well as one that
 * clears too little. Page indices count from 0 throughout, while the page number text counts from
 * 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "core/app.hpp"
#include "core/doc_view.hpp"

namespace qw::ui {
namespace {

// Heights grow by one point per page, so pages(3) gives 792, 793, 794 and a swapped or repeated
// height would be noticed. Whole numbers of this size are exact in a float, which is why the tests
// can compare them with plain equality.
std::vector<render::PageInfo> pages(std::size_t n, float height = 792.0f) {
    std::vector<render::PageInfo> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i].size = {612.0f, height + static_cast<float>(i)};
    return out;
}

// A page text of single letters "a", "b", ... on one line.
std::shared_ptr<const render::PageText> letters(std::string_view text) {
    auto t = std::make_shared<render::PageText>();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The three lists run in parallel and must stay equally long, one entry per character.
        t->characters.push_back(render::TextChar{std::string(1, text[i])});
        t->line_ids.push_back(0);
        t->gap_flags.push_back(false);
    }
    return t;
}

TEST(DocView, NewTabDefaults) {
    const auto list = pages(3);
    const DocView v(7, list);
    EXPECT_EQ(v.doc, 7u);
    EXPECT_EQ(v.page_count, 3u);
    EXPECT_EQ(v.page_heights, (std::vector<float>{792.0f, 793.0f, 794.0f}));
    EXPECT_EQ(v.current_page, 0u);
    EXPECT_EQ(v.page_number_text, "1");
    EXPECT_EQ(v.zoom, 1.0f);
    EXPECT_EQ(v.fit, Fit::Width);
    EXPECT_EQ(v.layout, PageLayout::Continuous);
    EXPECT_TRUE(v.back_history.empty() && v.forward_history.empty());
    EXPECT_FALSE(v.find.has_value());
    EXPECT_TRUE(v.selected_pages.empty());
    EXPECT_FALSE(v.text_selection.has_value());
    EXPECT_EQ(v.page_action, kNoPageAction);
    EXPECT_TRUE(v.viewport.empty());
    EXPECT_EQ(v.viewport_size, (std::array<float, 2>{800.0f, 600.0f}));
}

TEST(DocView, InvalidatePageKeepsOldImagesAndDropsTheHitsOfThatPage) {
    const auto list = pages(5);
    DocView v(1, list);
    // Page 3 gets a texture and a tile as well, to show that invalidating page 2 leaves them
    // alone.
    v.textures[2].key = 42;
    v.textures[3].key = 43;
    v.thumbnails.emplace(2, Texture());
    v.tiles[{2, 0, 1}].key = 5;
    v.tiles[{3, 0, 0}].key = 6;
    v.page_text[2] = letters("abc");
    v.page_error_texts[2] = "broken";
    v.render_waits[2] = 1.5;
    v.submitted_requests.push_back({});
    v.text_selection = TextSelection{2, 0, 1};
    // The current value is an index into hits, so 2 means the hit on page 4. Removing the hit of
    // page 2 leaves two hits and would make that index point past the end, hence the expectation
    // that it is reset although its own hit survives.
    v.find = FindState{.query = "a", .searched_query = "a", .hits = {{1, 0, 1}, {2, 0, 1}, {4, 3, 4}}, .current = 2};

    v.invalidate_page(2);
    // The texture entry stays, so there is still an old image to show, but its key changes to the
    // stale marker. The tile of the same page is erased instead.
    EXPECT_EQ(v.textures.at(2).key, kStaleRenderKey);
    EXPECT_EQ(v.textures.at(3).key, 43u);
    EXPECT_TRUE(v.thumbnails.contains(2));
    // Thumbnails carry no key here; a separate set records which of them are out of date.
    EXPECT_EQ(v.stale_thumbnails, (std::set<std::uint64_t>{2}));
    EXPECT_FALSE(v.tiles.contains({2, 0, 1}));
    EXPECT_TRUE(v.tiles.contains({3, 0, 0}));
    EXPECT_FALSE(v.page_text.contains(2));
    EXPECT_TRUE(v.page_errors().empty());
    EXPECT_TRUE(v.render_waits.contains(2));
    EXPECT_TRUE(v.submitted_requests.empty());
    EXPECT_FALSE(v.text_selection.has_value());
    ASSERT_TRUE(v.find.has_value());
    EXPECT_EQ(v.find->hits, (std::vector<FindHit>{{1, 0, 1}, {4, 3, 4}}));
    EXPECT_FALSE(v.find->current.has_value());
    EXPECT_EQ(v.find->query, "a");

    // A selection on another page survives.
    v.text_selection = TextSelection{4, 0, 0};
    v.invalidate_page(1);
    EXPECT_TRUE(v.text_selection.has_value());
}

TEST(DocView, DropImagesKeepsOnlyTheTextWork) {
    const auto list = pages(5);
    DocView v(1, list);
    v.textures[2].key = 42;
    v.tiles[{2, 0, 1}].key = 5;
    v.thumbnails.emplace(3, Texture());
    v.stale_thumbnails.insert(3);
    v.render_waits[4] = 1.0;
    render::PageJob image, text;
    image.page_index = 1;
    image.kind = render::JobKind::Render;
    text.page_index = 4;
    text.kind = render::JobKind::Text;
    v.submitted_requests = {image, text};
    // The result tells whether anything was dropped. The image job goes and the text job for page
    // 4 stays.
    EXPECT_TRUE(v.drop_images());
    EXPECT_TRUE(v.textures.empty() && v.tiles.empty() && v.thumbnails.empty());
    EXPECT_TRUE(v.stale_thumbnails.empty() && v.render_waits.empty());
    ASSERT_EQ(v.submitted_requests.size(), 1u);
    EXPECT_EQ(v.submitted_requests[0].page_index, 4u);
    // Nothing more to change: the jobs are not submitted again.
    EXPECT_FALSE(v.drop_images());
}

TEST(DocView, ReloadLayoutClampsToTheNewPageCount) {
    const auto ten = pages(10);
    DocView v(1, ten);
    v.current_page = 9;
    v.page_number_text = "10";
    const std::vector<std::uint64_t> chosen{1, 4, 6, 9};
    v.select_pages(chosen);
    // select_pages has just moved the current page to the lowest chosen one, 1, so it is put back
    // to 9 to give the reload something to clamp. The page number text was not touched and still
    // reads "10".
    v.current_page = 9;
    v.selection_anchor = 7;
    v.scroll_request = ScrollRequest{9, 0.5f};
    v.flash = Flash{9, {}, 0};
    v.render_waits[9] = 2;

    const auto five = pages(5, 500);
    v.reload_layout(five);
    EXPECT_EQ(v.page_count, 5u);
    EXPECT_EQ(v.page_heights.size(), 5u);
    EXPECT_EQ(v.current_page, 4u);
    EXPECT_EQ(v.page_number_text, "5");
    // Five pages leave indices 0 to 4 valid: 1 and 4 stay selected, 6 and 9 go. The anchor at 7 is
    // dropped, not clamped.
    EXPECT_EQ(v.selected_pages, (std::set<std::uint64_t>{1, 4}));
    EXPECT_FALSE(v.selection_anchor.has_value());
    EXPECT_FALSE(v.scroll_request || v.anchor_request || v.flash);
    EXPECT_TRUE(v.render_waits.empty());

    // Without pages there is no last index to clamp to; the state falls back to page 0 and "1".
    v.reload_layout({});
    EXPECT_EQ(v.current_page, 0u);
    EXPECT_EQ(v.page_number_text, "1");
    EXPECT_EQ(v.selected_pages, (std::set<std::uint64_t>{}));
}

TEST(DocView, SelectPages) {
    const auto ten = pages(10);
    struct Case {
        std::vector<std::uint64_t> given;
        std::set<std::uint64_t> selected;
        std::uint64_t current;
    };
    // The first case drops the duplicate 2 and the out-of-range 40, and makes the lowest remaining
    // page current. When nothing valid is left, the old selection {3} is still cleared but the
    // current page stays at 5.
    for (const Case& c : {Case{{7, 2, 2, 40}, {2, 7}, 2}, Case{{40}, {}, 5}, Case{{}, {}, 5}, Case{{9, 0}, {0, 9}, 0}}) {
        DocView v(1, ten);
        v.current_page = 5;
        v.page_number_text = "6";
        v.selected_pages = {3};
        v.select_pages(c.given);
        EXPECT_EQ(v.selected_pages, c.selected);
        EXPECT_EQ(v.current_page, c.current);
        EXPECT_EQ(v.page_number_text, "6");
        EXPECT_FALSE(v.scroll_request.has_value());
    }
}

TEST(DocView, PageErrorsAscendingWhateverTheOrderOfFailures) {
    const auto list = pages(9);
    DocView v(1, list);
    v.page_error_texts[8] = "eight";
    v.page_error_texts[0] = "zero";
    v.page_error_texts[3] = "three";
    EXPECT_EQ(v.page_errors(), (std::vector<std::pair<std::uint64_t, std::string>>{{0, "zero"}, {3, "three"}, {8, "eight"}}));
}

TEST(DocView, SelectedTextInEitherDirection) {
    const auto list = pages(2);
    DocView v(1, list);
    EXPECT_FALSE(v.selected_text());
    v.text_selection = TextSelection{0, 1, 3};
    EXPECT_FALSE(v.selected_text());  // no text for the page yet
    v.page_text[0] = letters("abcdef");
    // Both ends belong to the selection: 1 to 3 covers b, c and d.
    EXPECT_EQ(v.selected_text(), "bcd");
    v.text_selection = TextSelection{0, 3, 1};
    EXPECT_EQ(v.selected_text(), "bcd");
    // On a page without characters even index 0 is out of range, and the result is no value, not
    // an empty string.
    v.page_text[1] = letters("");
    v.text_selection = TextSelection{1, 0, 0};
    EXPECT_FALSE(v.selected_text());
}

TEST(DocView, SetZoomClampsAndAnchors) {
    const auto list = pages(3);
    DocView v(1, list);
    v.current_page = 1;
    v.set_zoom(100, {0, 0});
    EXPECT_EQ(v.zoom, 64.0f);
    EXPECT_EQ(v.fit, Fit::None);
    // No page rectangles have been set yet, so there is nothing to anchor to and the view scrolls
    // to the current page.
    EXPECT_EQ(v.scroll_request, (ScrollRequest{1, 0.0f}));
    v.set_zoom(0.01f, {0, 0});
    EXPECT_EQ(v.zoom, 0.08f);

    // 10 points left of a page keeps it as the anchor with relative x 0; 20 points away scrolls.
    v.scroll_request.reset();
    v.viewport = {0, 0, 1000, 800};
    // Page 1 spans 420 to 820 vertically, so a point at 620 lies (620 - 420) / 400 = 0.5 of the
    // way down.
    v.visible_pages = {{0, {100, 0, 700, 400}}, {1, {100, 420, 700, 820}}};
    v.set_zoom(2, {90, 620});
    ASSERT_TRUE(v.anchor_request.has_value());
    EXPECT_EQ(*v.anchor_request, (AnchorRequest{1, 0.0f, 0.5f, 90, 620}));
    EXPECT_FALSE(v.scroll_request.has_value());
    v.anchor_request.reset();
    v.set_zoom(2, {80, 620});
    EXPECT_FALSE(v.anchor_request.has_value());
    EXPECT_EQ(v.scroll_request, (ScrollRequest{1, 0.0f}));
}

TEST(DocView, ZoomStepsAndZoomsThatCannotShow) {
    // A step skips a level that is nearly reached: 1.24 is within one percent of 1.25 and goes on
    // to 1.5, while 0.99 is just over one percent below 1.0 and stops there. Stepping up ends at
    // 32 although set_zoom accepts up to 64.
    const std::tuple<float, bool, std::optional<float>> cases[] = {
        {1.0f, true, 1.25f},  {0.99f, true, 1.0f},  {1.24f, true, 1.5f},        {1.0f, false, 0.75f},
        {0.1f, false, std::nullopt}, {32.0f, true, std::nullopt}, {40.0f, false, 32.0f}, {16.0f, true, 32.0f},
        {0.33f, false, 0.25f},
    };
    for (auto [zoom, up, next] : cases) EXPECT_EQ(zoom_step(zoom, up), next) << zoom << (up ? " up" : " down");

    const auto list = pages(2);
    DocView v(1, list);
    v.zoom = 1.0f;
    v.step_zoom(true);
    EXPECT_EQ(v.zoom, 1.25f);
    EXPECT_EQ(v.fit, Fit::None);
    // step_zoom has turned the fit off; it is switched on again so that a refused zoom can be seen
    // to leave it alone.
    v.fit = Fit::Width;
    v.scroll_request.reset();
    // These values are ignored altogether, unlike 0.01, which is a usable number and gets clamped.
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity(), 0.0f, -2.0f}) {
        v.set_zoom(bad, {0, 0});
        EXPECT_EQ(v.zoom, 1.25f);
        EXPECT_EQ(v.fit, Fit::Width);
        EXPECT_FALSE(v.scroll_request.has_value());
    }
}

TEST(DocView, GoToPageKeepsTheHistory) {
    const auto list = pages(5);
    DocView v(1, list);
    // A forward entry is planted to show that going to a page discards it.
    v.forward_history = {4};
    v.go_to_page(2);
    EXPECT_EQ(v.current_page, 2u);
    EXPECT_EQ(v.page_number_text, "3");
    EXPECT_EQ(v.scroll_request, (ScrollRequest{2, 0.0f}));
    EXPECT_EQ(v.back_history, (std::vector<std::uint64_t>{0}));
    EXPECT_TRUE(v.forward_history.empty());
    v.go_to_page(99);  // the last page
    EXPECT_EQ(v.current_page, 4u);
    EXPECT_EQ(v.back_history, (std::vector<std::uint64_t>{0, 2}));
    v.go_to_page(4);  // the same page: no history entry
    EXPECT_EQ(v.back_history.size(), 2u);

    DocView many(1, list);
    // The first call asks for page 0, where the view already is, and adds nothing. The other 259
    // each change the page, so the history would outgrow its limit if old entries were not
    // dropped.
    for (std::uint64_t i = 0; i < 260; ++i) many.go_to_page(i % 2);
    EXPECT_EQ(many.back_history.size(), kMaxBackHistory);

    DocView none(1, {});
    none.go_to_page(3);
    EXPECT_EQ(none.current_page, 0u);
    EXPECT_EQ(none.page_number_text, "1");
}

}  // namespace
}  // namespace qw::ui
