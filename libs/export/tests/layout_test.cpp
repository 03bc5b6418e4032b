// Layout analysis: page breaks, headings, column groups and table detection.
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "export_fixtures.hpp"
#include "quirewell/export/layout.hpp"

namespace qw::export_ {
namespace {

using testing::grid;
using testing::page_of;
using testing::text;

// The pointers refer into `blocks`, so the vector must outlive the result. Passing a temporary
// works only within a single expression.
std::vector<const Table*> tables_of(const std::vector<Block>& blocks) {
    std::vector<const Table*> out;
    for (const Block& b : blocks)
        if (const auto* t = std::get_if<Table>(&b.value)) out.push_back(t);
    return out;
}

std::size_t paragraphs_of(const std::vector<Block>& blocks) {
    return std::ranges::count_if(blocks, [](const Block& b) { return std::holds_alternative<Block::Paragraph>(b.value); });
}

// With no text to measure, the body size falls back to 11.
TEST(Layout, NoPagesGiveNoBlocksAndBodySizeDefaults) {
    EXPECT_TRUE(analyze_layout({}).empty());
    EXPECT_EQ(body_size({}), 11);
}

// A break stands between neighbouring pages, not after the last one. Empty pages still count, so
// the single paragraph ends up between two breaks.
TEST(Layout, ThreePagesGiveTwoPageBreaksWhateverTheyHold) {
    std::vector<Page> pages{page_of({}), page_of({text("a", 72, 700, 100)}), page_of({})};
    const auto blocks = analyze_layout(pages);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<Block::PageBreak>(blocks[0].value));
    EXPECT_TRUE(std::holds_alternative<Block::Paragraph>(blocks[1].value));
    EXPECT_TRUE(std::holds_alternative<Block::PageBreak>(blocks[2].value));
}

TEST(Layout, TwoColumnsNeedThreeRows) {
    std::vector<Page> two{grid({72, 300}, 2)};
    // Two rows of two columns fall short of a table, and the four items come back as separate
    // paragraphs.
    EXPECT_TRUE(tables_of(analyze_layout(two)).empty());
    EXPECT_EQ(paragraphs_of(analyze_layout(two)), 4u);
    std::vector<Page> three{grid({72, 300}, 3)};
    const auto blocks = analyze_layout(three);
    const auto tables = tables_of(blocks);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->columns, (std::vector<double>{72, 300}));
    ASSERT_EQ(tables[0]->rows.size(), 3u);
    EXPECT_EQ(tables[0]->rows[2][1].text, "r2c1");
    // Items taken into a table must not appear a second time as paragraphs.
    EXPECT_EQ(paragraphs_of(blocks), 0u);
    // The rightmost item ends at 300 + 40 = 340, and the table edge lies 4 points beyond it. The
    // top edge, 700, is that of the first row.
    EXPECT_EQ(tables[0]->x1, 344);
    EXPECT_EQ(tables[0]->y1, 700);
}

TEST(Layout, LeftEdgesFourPointsFromTheMeanJoinItsGroup) {
    // Column one at 72 twice; the third row's item sits at 76 (joins) or 76.01 (a new column).
    struct Case {
        // 76 is exactly 4 from the mean of 72 and still joins; 76.01 is just past the limit and
        // opens a fourth column.
        double x;
        std::size_t columns;
    } cases[] = {{76.0, 3}, {76.01, 4}};
    for (const Case& c : cases) {
        std::vector<TextItem> items;
        for (int r = 0; r < 3; ++r) {
            items.push_back(text("a", r == 2 ? c.x : 72, 700 - 20 * r, 100));
            items.push_back(text("b", 200, 700 - 20 * r, 240));
            items.push_back(text("c", 400, 700 - 20 * r, 440));
        }
        items.push_back(text("d", c.x, 600, 90));  // gives a lone 76.01 a partner
        std::vector<Page> pages{page_of(items)};
        const auto blocks = analyze_layout(pages);
        const auto tables = tables_of(blocks);
        // ASSERT stops the test here, because the next line would index an empty vector.
        ASSERT_EQ(tables.size(), 1u) << c.x;
        EXPECT_EQ(tables[0]->columns.size(), c.columns) << c.x;
    }
}

TEST(Layout, SixtyFiveColumnsStayParagraphs) {
    std::vector<double> columns;
    // Left edges 9 points apart are too far to merge, and a width of 5 keeps neighbours from
    // overlapping, so each item stays a column of its own.
    for (int i = 0; i < 65; ++i) columns.push_back(10 + 9 * i);
    std::vector<Page> pages{grid(columns, 3, 5)};
    const auto blocks = analyze_layout(pages);
    EXPECT_TRUE(tables_of(blocks).empty());
    // 65 columns by 3 rows: each of the 195 items survives as a paragraph.
    EXPECT_EQ(paragraphs_of(blocks), 195u);
    // Dropping one column leaves 64, the widest grid that still becomes a table.
    columns.pop_back();
    std::vector<Page> sixty_four{grid(columns, 3, 5)};
    const auto wide = analyze_layout(sixty_four);
    ASSERT_EQ(tables_of(wide).size(), 1u);
}

// Covers size, weight, closing punctuation and length. Sizes 16 and 12.5 against a body of 10 give
// levels 1 and 2, and bold at body size gives 2. A bold line ending in a full stop, or 200
// characters of large type, stays at level 0.
TEST(Layout, HeadingLevels) {
    // Body size 10 comes from the long body text.
    struct Case {
        TextItem item;
        int level;
    } cases[] = {
        {text("Title", 72, 780, 200, 16), 1},
        {text("Section", 72, 760, 200, 12.5), 2},
        {text("Bold line", 72, 740, 200, 10, true), 2},
        {text("Bold sentence.", 72, 720, 200, 10, true), 0},
        {text(std::string(200, 'x'), 72, 700, 200, 16), 0},
        {text("Plain", 72, 680, 200, 10), 0},
    };
    std::vector<TextItem> items;
    for (const Case& c : cases) items.push_back(c.item);
    // Body size is weighted by text length, so 2000 bytes at size 10 outweigh the 205 bytes set at
    // 16.
    items.push_back(text(std::string(2000, 'b'), 72, 100, 500, 10));
    std::vector<Page> pages{page_of(items)};
    const auto blocks = analyze_layout(pages);
    ASSERT_EQ(blocks.size(), std::size(cases) + 1);
    // Cases are listed from the top of the page down, which is the order of the blocks, so index i
    // names the same item in both.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& p = std::get<Block::Paragraph>(blocks[i].value);
        // Compares addresses: a paragraph points at the caller's item instead of copying it, so
        // the pages must outlive the blocks.
        EXPECT_EQ(p.item, &pages[0].texts[i]);
        EXPECT_EQ(p.level, cases[i].level) << i;
    }
}

// Keys are sizes in rounded half-points: 12 gives 24, 12.2 gives 24.4 and so 24, and 9 gives 18.
TEST(Layout, BodySizeTiesGoToTheLastKey) {
    std::vector<Page> pages{page_of({text("aaaa", 72, 700, 100, 12), text("bbbb", 72, 600, 100, 9),
                                     text("cc", 72, 500, 100, 12.2)})};
    EXPECT_EQ(body_size(pages), 12);  // 12 and 12.2 share the key 24 and lead with six bytes
    // Brings size 9 from four bytes to six. The tie then goes to key 18 over key 24, so it is not
    // the larger size that wins.
    pages[0].texts.push_back(text("dd", 72, 400, 100, 9));
    EXPECT_EQ(body_size(pages), 9);  // six bytes each: the later key wins
}

// "wide" runs from 72 to 300, past the second column's edge at 200 but short of the third at 350,
// so it covers two columns. "hidden" starts inside that span and has its text appended, not lost.
TEST(Layout, SpannedSlotTextJoinsTheCoveringCell) {
    // Three columns; the middle row's first item reaches across column two, where another item also sits.
    std::vector<TextItem> items{text("a", 72, 700, 100), text("b", 200, 700, 240), text("c", 350, 700, 390),
                                text("wide", 72, 680, 300), text("hidden", 200, 680, 240),
                                text("c2", 350, 680, 390), text("a3", 72, 660, 100), text("b3", 200, 660, 240),
                                text("c3", 350, 660, 390)};
    std::vector<Page> pages{page_of(items)};
    const auto blocks = analyze_layout(pages);
    const auto tables = tables_of(blocks);
    ASSERT_EQ(tables.size(), 1u);
    const auto& row = tables[0]->rows[1];
    // Two cells fill three columns, since the first has span 2. Code that reads a row must add up
    // spans and not use the index as a column number.
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0], (Cell{"wide hidden", 10, 2, false, false}));
    EXPECT_EQ(row[1].text, "c2");
    EXPECT_EQ(paragraphs_of(blocks), 0u);
}

TEST(Layout, CaptionRowAboveATableSpansItsColumns) {
    // Two grid rows plus the caption at 720 make three rows. The caption ends at 300, so it covers
    // the columns at 72 and 200 but not the one at 350.
    Page page = grid({72, 200, 350}, 2);
    page.texts.push_back(text("Caption across", 72, 720, 300));
    std::vector<Page> pages{page};
    const auto blocks = analyze_layout(pages);
        const auto tables = tables_of(blocks);
    ASSERT_EQ(tables.size(), 1u);
    ASSERT_EQ(tables[0]->rows.size(), 3u);
    ASSERT_EQ(tables[0]->rows[0].size(), 1u);  // the empty trailing cell is dropped after a span
    EXPECT_EQ(tables[0]->rows[0][0], (Cell{"Caption across", 10, 2, false, false}));
}

TEST(Layout, TwoItemsInOneSlotJoinWithASpace) {
    Page page = grid({72, 200, 350}, 3);
    // 74 lies within 4 points of the column at 72 and shares the top of the first row, so it lands
    // in the slot of r0c0.
    page.texts.push_back(text("more", 74, 700, 100));
    std::vector<Page> pages{page};
    const auto blocks = analyze_layout(pages);
        const auto tables = tables_of(blocks);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->rows[0][0].text, "r0c0 more");
}

TEST(Layout, TallItemsAreNeverCells) {
    Page page = grid({72, 200, 350}, 3);
    // Spans 400 to 700, a height of 300 at size 10, far more than one line. It stays a paragraph
    // although its left edge and top match a grid cell.
    page.texts.push_back(TextItem{"long\nparagraph", 200, 400, 500, 700, 10, false, false});
    std::vector<Page> pages{page};
    const auto blocks = analyze_layout(pages);
    ASSERT_EQ(tables_of(blocks).size(), 1u);
    EXPECT_EQ(paragraphs_of(blocks), 1u);
}

// Paragraph, table and image share the top 700 and left edge 72, so position cannot order them and
// the kind of block decides.
TEST(Layout, EqualKeysKeepParagraphTableImageOrder) {
    Page page = grid({72, 200, 350}, 3);
    page.texts.push_back(text("same", 72, 700, 100));  // joins the table's first cell
    page.texts.push_back(TextItem{"para", 72, 640, 100, 700, 10, false, false});  // too tall: a paragraph at (700, 72)
    page.images.push_back(ImageItem{{}, "png", 72, 600, 100, 700});
    std::vector<Page> pages{page};
    const auto blocks = analyze_layout(pages);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<Block::Paragraph>(blocks[0].value));
    EXPECT_TRUE(std::holds_alternative<Table>(blocks[1].value));
    EXPECT_TRUE(std::holds_alternative<Block::Image>(blocks[2].value));
}

// A plain < is not a valid sort order once NaN appears, and std::sort then has undefined
// behaviour. total_less ranks such values, and all four items must come out again.
TEST(Layout, NaNAndInfinitiesNeverBreakTheSort) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Page> pages{page_of({text("n", nan, nan, nan, nan), text("i", -inf, inf, inf, inf),
                                     text("a", 72, 700, 100), text("z", 72, 700, 100, 0)})};
    const auto blocks = analyze_layout(pages);
    EXPECT_EQ(paragraphs_of(blocks), 4u);
    EXPECT_TRUE(total_less(-inf, 0));
    // The two zeros compare equal under <, yet the total order puts the negative one first.
    EXPECT_TRUE(total_less(-0.0, 0.0));
    EXPECT_TRUE(total_less(inf, nan));
    EXPECT_EQ(round_saturating(nan), 0);
    // Halves round away from zero, NaN becomes 0, and values too large for 64 bits stop at the
    // limit.
    EXPECT_EQ(round_saturating(2.5), 3);
    EXPECT_EQ(round_saturating(-2.5), -3);
    EXPECT_EQ(round_saturating(1e300), std::numeric_limits<std::int64_t>::max());
}

TEST(Layout, ColumnPositionsMergeCloseMeans) {
    const double means[] = {72, 75, 80, 200};
    // Maps item index to group: item 0 is in group 3 (mean 200), items 1 to 3 are in groups 0 to
    // 2, and item 4 has none and is skipped.
    const std::optional<std::size_t> groups[] = {3, 0, 1, 2, std::nullopt};
    const std::vector<std::size_t> rows[] = {{0, 1}, {2, 3, 4}};
    // 75 is 3 from 72 and merges into it, leaving 72 and not an average; 80 is far enough away to
    // stand alone. The result is ascending although the first row lists 200 before 72.
    EXPECT_EQ(column_positions(means, groups, rows), (std::vector<double>{72, 80, 200}));
}

// Control characters other than tab and line ends are dropped, as are U+FFFE and U+FFFF. An
// invalid byte is kept visible as U+FFFD.
TEST(EscapeXml, EntitiesAndDroppedCharacters) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a<b & \"c\" 'd'>", "a&lt;b &amp; &quot;c&quot; 'd'&gt;"},
        {"bell\x07!", "bell!"},
        {"tab\there\r\n", "tab\there\r\n"},
        {"\x7f\xef\xbf\xbe\xef\xbf\xbfok", "ok"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"bad\xff", "bad\xef\xbf\xbd"},
    };
    for (const Case& c : cases) EXPECT_EQ(escape_xml(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qw::export_
