#include <gtest/gtest.h>

#include "quirewell/render/text.hpp"

namespace qw::render {
namespace {

// One character per entry of `s`; a blank in `s` marks a word gap before the next letter and
// a '|' a new line.
PageText page_of(const std::string& s) {
    PageText t;
    std::uint32_t line = 0;
    bool gap = false;
    float x = 0;
    for (char c : s) {
        if (c == ' ') {
            gap = true;
            x += 5;
            continue;
        }
        if (c == '|') {
            ++line;
            x = 0;
            gap = false;
            continue;
        }
        float y = 20.0f * static_cast<float>(line);
        t.characters.push_back(TextChar{std::string(1, c), x, y, x + 5, y + 10});
        t.line_ids.push_back(line);
        t.gap_flags.push_back(gap);
        gap = false;
        x += 5;
    }
    return t;
}

TEST(RangeText, SpacesForGapsLineFeedsBetweenLines) {
    EXPECT_EQ(page_of("a b|c").range_text(0, 3), "a b\nc");
    EXPECT_EQ(page_of("abcdef").range_text(5, 3), "");
    EXPECT_EQ(page_of("abc").range_text(1, 99), "bc");
    EXPECT_EQ(page_of("abc").range_text(3, 4), "");
    // No separator before the first character even when it carries a gap.
    EXPECT_EQ(page_of("a b").range_text(1, 2), "b");
}

TEST(RangeRects, OneRectanglePerLineTouched) {
    PageText t = page_of("abcd|efgh");
    auto rects = t.range_rects(2, 6);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], (Rect{10, 0, 20, 10}));
    EXPECT_EQ(rects[1], (Rect{0, 20, 10, 30}));
    EXPECT_TRUE(t.range_rects(4, 4).empty());
    EXPECT_EQ(t.range_rects(7, 100).size(), 1u);
}

TEST(Find, QueryNormalisationAndMatching) {
    struct Case {
        std::string page, query;
        bool match_case, whole;
        std::vector<CharRange> want;
    } cases[] = {
        {"hello world", "Hello  World", false, false, {{0, 10}}},
        {"hello world", "Hello World", true, false, {}},
        {"aaaa", "aa", false, false, {{0, 2}, {2, 4}}},
        {"an, and plan", "an", false, true, {{0, 2}}},
        {"an, and plan", "an", false, false, {{0, 2}, {3, 5}, {8, 10}}},
        {"the end|of it", "end of", false, false, {{3, 8}}},
        {"abc", "   ", false, false, {}},
        {"abc", "", false, false, {}},
        {"ABC", "b", false, false, {{1, 2}}},
        // A hyphen ending a line between letters joins the halves of the word.
        {"hen-|drerit", "hendrerit", false, false, {{0, 10}}},
        {"hen-|drerit", "hen drerit", false, false, {}},
        {"10-|20", "1020", false, false, {{0, 5}}},
        {"well- known", "well- known", false, false, {{0, 10}}},
        {"end -|x", "end x", false, false, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page_of(c.page).find(c.query, c.match_case, c.whole), c.want) << c.page << " / " << c.query;
    }
}

TEST(Find, LigaturesMatchTheirLetters) {
    PageText t;
    for (const char* c : {"a", "\uFB02", "a", "v", "o", "r", "s", "o", "\uFB03", "c", "e"}) {
        const float x = static_cast<float>(t.characters.size()) * 5;
        t.characters.push_back(TextChar{c, x, 0, x + 5, 10});
        t.line_ids.push_back(0);
        t.gap_flags.push_back(false);
    }
    EXPECT_EQ(t.find("flavors", false, false), (std::vector<CharRange>{{1, 7}}));
    EXPECT_EQ(t.find("FFICE", false, false), (std::vector<CharRange>{{8, 11}}));
    EXPECT_EQ(t.find("l", false, false), (std::vector<CharRange>{{1, 2}}));
}

TEST(Find, WhiteSpaceCharactersAndFullLowerCase) {
    PageText t;
    auto add = [&](std::string s, std::uint32_t line, bool gap) {
        float x = static_cast<float>(t.characters.size()) * 5;
        t.characters.push_back(TextChar{std::move(s), x, 0, x + 5, 10});
        t.line_ids.push_back(line);
        t.gap_flags.push_back(gap);
    };
    add("a", 0, false);
    add("\u00A0", 0, false);  // no-break space counts as a space
    add("b", 0, true);        // gap after a blank adds no second space
    add("\u0130", 0, true);   // capital I with dot lower-cases to two code points
    EXPECT_EQ(t.find("a b", false, false), (std::vector<CharRange>{{0, 3}}));
    EXPECT_EQ(t.find("i\u0307", false, false), (std::vector<CharRange>{{3, 4}}));
}

TEST(CharAt, NearestByHorizontalPlusThreeTimesVertical) {
    PageText t;
    t.characters = {TextChar{"a", 0, 10, 10, 20}, TextChar{"b", 20, 0, 30, 8}};
    t.line_ids = {0, 1};
    t.gap_flags = {false, false};
    EXPECT_EQ(t.char_at(15, 8), std::optional<std::size_t>(1));
    PageText first;
    first.characters = {TextChar{"x", 0, 0, 10, 10}, TextChar{"y", 20, 0, 30, 10}};
    first.line_ids = {0, 0};
    first.gap_flags = {false, false};
    EXPECT_EQ(first.char_at(15, 5), std::optional<std::size_t>(0));  // tie: lowest index
    EXPECT_EQ(PageText{}.char_at(1, 1), std::nullopt);
    EXPECT_EQ(first.char_at(1000, 1000), std::optional<std::size_t>(1));
}

TEST(CharAt, VerticalDistanceWeighsThreeTimes) {
    // One character 2 points below the point within its horizontal extent scores 6; another
    // 5 points to the right within its vertical extent scores 5 and wins.
    PageText t;
    t.characters = {TextChar{"a", 5, 12, 15, 22}, TextChar{"b", 15, 0, 25, 20}};
    t.line_ids = {0, 0};
    t.gap_flags = {false, false};
    EXPECT_EQ(t.char_at(10, 10), std::optional<std::size_t>(1));
}

TEST(ViewRectToQuad, AllRotations) {
    const std::array<float, 4> box{0, 0, 612, 792};
    EXPECT_EQ(view_rect_to_quad(box, 612, 792, 0, Rect{100, 100, 200, 120}),
              (std::array<double, 8>{100, 692, 200, 692, 100, 672, 200, 672}));
    EXPECT_EQ(view_rect_to_quad(box, 612, 792, 45, Rect{100, 100, 200, 120}),
              view_rect_to_quad(box, 612, 792, 0, Rect{100, 100, 200, 120}));
    // A rotated page: the view is 792 × 612; the whole view maps onto the whole box.
    for (std::uint16_t rot : {90, 180, 270}) {
        auto q = view_rect_to_quad(box, 792, 612, rot, Rect{0, 0, 792, 612});
        double minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9;
        for (int i = 0; i < 8; i += 2) {
            minx = std::min(minx, q[i]), maxx = std::max(maxx, q[i]);
            miny = std::min(miny, q[i + 1]), maxy = std::max(maxy, q[i + 1]);
        }
        EXPECT_EQ(minx, 0) << rot;
        EXPECT_EQ(maxx, 612) << rot;
        EXPECT_EQ(miny, 0) << rot;
        EXPECT_EQ(maxy, 792) << rot;
    }
    // Rotation 90: the view's top-left corner is the box's bottom-left corner.
    auto q = view_rect_to_quad(box, 792, 612, 90, Rect{0, 0, 1, 1});
    EXPECT_NEAR(q[0], 0, 1e-3);
    EXPECT_NEAR(q[1], 0, 1e-3);
}

}  // namespace
}  // namespace qw::render
