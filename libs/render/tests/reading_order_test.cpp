#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "quirewell/render/text.hpp"
#include "reading_order.hpp"

namespace qw::render {
namespace {

TextChar ch(std::string text, float x0, float y0, float w = 5, float h = 10) {
    return TextChar{std::move(text), x0, y0, x0 + w, y0 + h};
}

std::string all_text(const PageText& t) { return t.range_text(0, t.size()); }

// Characters laid out left to right from x with the given gaps after each one.
std::vector<TextChar> row(const std::vector<std::string>& letters, float x, float y, const std::vector<float>& gaps,
                          float w = 5, float h = 10) {
    std::vector<TextChar> out;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        out.push_back(ch(letters[i], x, y, w, h));
        x += w + (i < gaps.size() ? gaps[i] : 0);
    }
    return out;
}

TEST(ReadingOrder, EmptyInputGivesEmptyText) {
    PageText t = order_page_text({});
    EXPECT_TRUE(t.characters.empty());
    EXPECT_TRUE(t.line_ids.empty());
    EXPECT_TRUE(t.gap_flags.empty());
}

TEST(ReadingOrder, BoldDrawnTwiceKeepsOneCopy) {
    PageText t = order_page_text({ch("H", 0, 0), ch("i", 5, 0), ch("H", 0.3f, 0.3f), ch("i", 5.3f, 0.3f)});
    EXPECT_EQ(all_text(t), "Hi");
    // The same letter 3 points away is a second letter.
    EXPECT_EQ(all_text(order_page_text({ch("H", 0, 0), ch("H", 3, 0)})), "HH");
    // A copy is dropped however many characters were drawn in between.
    std::vector<TextChar> far = row({"x", "a", "b", "c", "d"}, 0, 0, {0, 0, 0, 0});
    far.push_back(ch("x", 0.1f, 0));
    EXPECT_EQ(order_page_text(far).size(), 5u);
}

TEST(ReadingOrder, CopiesFarApartInDrawingOrderKeepOne) {
    struct Case {
        const char* name;
        std::vector<TextChar> chars;
        std::size_t kept;
    };
    auto twice = [](std::vector<TextChar> a, float dx, float dy) {
        std::vector<TextChar> out = a;
        for (const TextChar& c : a) out.push_back(ch(c.text, c.x0 + dx, c.y0 + dy, c.x1 - c.x0, c.y1 - c.y0));
        return out;
    };
    const std::vector<TextChar> word = row({"A", "B", "C", "D", "E", "F", "G"}, 100, 50, {});
    const Case cases[] = {
        {"whole word drawn again", twice(word, 0, 0), 7},
        {"drawn again a little off", twice(word, 0.5f, -0.5f), 7},
        {"just inside a fifth of the height", twice(word, 1.9f, 0), 7},
        {"a fifth of the height away is a new letter", twice(row({"A"}, 100, 50, {}), 2.0f, 0), 2},
        {"across a cell edge", {ch("Q", -0.05f, 63.99f), ch("Q", 0.05f, 64.01f)}, 1},
        {"different letters at one place", {ch("l", 0, 0), ch("I", 0, 0)}, 2},
        {"same letter, much larger size", {ch("o", 0, 0, 5, 10), ch("o", 0, 0, 50, 100)}, 2},
        {"same letter and corner, half as large again", {ch("p", 0, 0, 10, 20), ch("p", 0, 0.5f, 15, 30)}, 2},
        {"many copies at one place", std::vector<TextChar>(1000, ch("z", 7, 7)), 1},
    };
    for (const Case& c : cases) {
        std::vector<TextChar> chars = c.chars;
        // Unrelated text drawn between the copies must not matter.
        std::vector<TextChar> between = row({"m", "n", "o", "p", "q", "r"}, 100, 500, {});
        chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(chars.size() / 2), between.begin(), between.end());
        EXPECT_EQ(order_page_text(chars).characters.size(), c.kept + between.size()) << c.name;
    }
    EXPECT_EQ(all_text(order_page_text(twice(word, 0.3f, 0))), "ABCDEFG");
}

// A copy just within a fifth of the height is one glyph in every direction and wherever the first
// draw lies, and one just past it is a second glyph: the search for copies must not miss a place.
TEST(ReadingOrder, CopiesAreFoundWhereverTheyLie) {
    for (float h : {1.0f, 3.0f, 5.0f, 10.0f, 37.0f, 100.0f}) {
        const float t = 0.2f * h;
        for (int k = -40; k <= 40; ++k) {
            const float x = static_cast<float>(k) * h / 16, y = 500 - static_cast<float>(k) * h / 13;
            for (float dx : {-1.05f, -0.95f, 0.0f, 0.95f, 1.05f}) {
                for (float dy : {-1.05f, -0.95f, 0.0f, 0.95f, 1.05f}) {
                    const std::size_t expected = std::fabs(dx) < 1 && std::fabs(dy) < 1 ? 1 : 2;
                    const std::vector<TextChar> chars = {ch("e", x, y, h / 2, h),
                                                         ch("e", x + dx * t, y + dy * t, h / 2, h)};
                    EXPECT_EQ(order_page_text(chars).size(), expected) << h << " " << x << " " << dx << " " << dy;
                }
            }
        }
    }
}

// Far from the origin copies are still found while their cell can be numbered; past that they are
// kept as they are, and neither way may a cell number overflow.
TEST(ReadingOrder, CopiesFarFromTheOrigin) {
    struct Case {
        float x, y;
        std::size_t kept;
    };
    const Case cases[] = {
        {1e12f, 0, 1}, {-1e12f, 5e11f, 1}, {0, -1e13f, 1}, {1e20f, 0, 2}, {0, -1e20f, 2}, {-3e38f, 3e38f, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(order_page_text({ch("w", c.x, c.y), ch("w", c.x, c.y)}).size(), c.kept) << c.x << " " << c.y;
}

TEST(ReadingOrder, NonFiniteBoxesAreKeptAsTheyAre) {
    const float inf = std::numeric_limits<float>::infinity();
    PageText t = order_page_text({ch("a", inf, 0), ch("a", inf, 0), ch("b", 0, std::nanf(""))});
    EXPECT_EQ(t.size(), 3u);
}

TEST(ReadingOrder, RunsSplitAtThreeHeights) {
    // Gap of 2.9 heights: one run, one line, with a word gap.
    PageText near = order_page_text(row({"a", "b", "c", "d"}, 0, 0, {0, 29, 0}));
    EXPECT_EQ(all_text(near), "ab cd");
    // 3.1 heights: two lines in two blocks, the left one read first.
    std::vector<TextChar> in = row({"c", "d"}, 41, 0, {0});
    auto left = row({"a", "b"}, 0, 0, {0});
    in.insert(in.end(), left.begin(), left.end());
    PageText far = order_page_text(in);
    EXPECT_EQ(all_text(far), "ab\ncd");
    EXPECT_EQ(far.line_ids, (std::vector<std::uint32_t>{0, 0, 1, 1}));
}

TEST(ReadingOrder, MiddlesWithinHalfAHeightJoinARunButNotALine) {
    PageText run = order_page_text({ch("a", 0, 0), ch("b", 5, 4)});
    EXPECT_EQ(run.line_ids, (std::vector<std::uint32_t>{0, 0}));
    // Separate runs (the second steps back) whose middles are 0.4 heights apart stay two lines.
    std::vector<TextChar> in = row({"c", "d", "e", "f", "g"}, 12, 4, {0, 0, 0, 0});
    in.push_back(ch("a", 0, 0));  // steps back more than two heights: a new run
    in.push_back(ch("b", 5, 0));
    EXPECT_EQ(all_text(order_page_text(in)), "ab\ncdefg");
}

TEST(ReadingOrder, LeftColumnBeforeHigherRightColumnHeadingFirst) {
    std::vector<TextChar> in;
    auto add = [&](std::vector<TextChar> r) { in.insert(in.end(), r.begin(), r.end()); };
    for (int i = 0; i < 3; ++i) add(row({"R", std::to_string(i)}, 200, 98 + 14.0f * i, {0}));
    for (int i = 0; i < 3; ++i) add(row({"L", std::to_string(i)}, 0, 100 + 14.0f * i, {0}));
    add(row({"H", "e", "a", "d"}, 0, 60, {40, 40, 40}, 5, 16));
    PageText t = order_page_text(in);
    EXPECT_EQ(all_text(t), "Head\nL0\nL1\nL2\nR0\nR1\nR2");
    // Line ids run on across blocks.
    EXPECT_EQ(t.line_ids.back(), 6u);
}

// Three lines of "ab cd ef" (words 3 apart, 36 wide) in a left column at x 0, then beside it a
// column of "gh ij kl" from x `right`, drawn column by column.
std::string two_columns(float right, const std::vector<float>& right_gaps = {0, 3, 0, 3, 0}) {
    std::vector<TextChar> in;
    for (int i = 0; i < 3; ++i) {
        auto r = row({"a", "b", "c", "d", "e", "f"}, 0, 12.0f * i, {0, 3, 0, 3, 0});
        in.insert(in.end(), r.begin(), r.end());
    }
    for (int i = 0; i < 3; ++i) {
        auto r = row({"g", "h", "i", "j", "k", "l"}, right, 12.0f * i, right_gaps);
        in.insert(in.end(), r.begin(), r.end());
    }
    return all_text(order_page_text(in));
}

TEST(ReadingOrder, ColumnsOneHeightApartAreReadApart) {
    // Column gap 10 (one height, below the 1.2 heights of a line), three times the words' spacing.
    EXPECT_EQ(two_columns(46), "ab cd ef\nab cd ef\nab cd ef\ngh ij kl\ngh ij kl\ngh ij kl");
    // A line drawn in two pieces a word space apart stays one line.
    EXPECT_EQ(two_columns(39), "ab cd ef gh ij kl\nab cd ef gh ij kl\nab cd ef gh ij kl");
    // Twice the words' spacing, or under half a height, is still one line.
    EXPECT_EQ(two_columns(42), "ab cd ef gh ij kl\nab cd ef gh ij kl\nab cd ef gh ij kl");
    // Loosely set on the right (words 6 apart), the tighter left column still tells.
    EXPECT_EQ(two_columns(46, {0, 6, 0, 6, 0}), "ab cd ef\nab cd ef\nab cd ef\ngh ij kl\ngh ij kl\ngh ij kl");
    // Without a word gap in either piece nothing tells them apart from a line: they join as before.
    std::vector<TextChar> in = row({"c", "d"}, 20, 0, {0});
    auto left = row({"a", "b"}, 0, 0, {0});
    in.insert(in.end(), left.begin(), left.end());
    EXPECT_EQ(all_text(order_page_text(in)), "ab cd");
}

TEST(ReadingOrder, TextsSetOverOneAnotherAreNotInterleaved) {
    // An entry running one height on into the next one, drawn after it: two lines, each whole.
    std::vector<TextChar> in = row({"u", "v", "w", "x"}, 20, 0, {0, 0, 0});
    auto entry = row({"a", "b", "c", "d", "e", "f"}, 0, 0, {0, 0, 0, 0, 0});
    in.insert(in.end(), entry.begin(), entry.end());
    const std::string text = all_text(order_page_text(in));
    EXPECT_NE(text.find("abcdef"), std::string::npos) << text;
    EXPECT_NE(text.find("uvwx"), std::string::npos) << text;
    // A letter drawn apart but lying within a line's run still joins that line.
    std::vector<TextChar> late = row({"a", "b", "c"}, 0, 0, {15, 15});
    late.push_back(ch("z", 0, 50));
    late.push_back(ch("x", 10, 0));
    EXPECT_EQ(all_text(order_page_text(late)), "axb c\nz");
}

TEST(ReadingOrder, ALineDrawnWithinALargerTextIsNotInterleaved) {
    // A code line set over a heading one and a half times its size, within the heading's span:
    // its letters meet the heading's, so the two are read as two lines, each whole.
    std::vector<TextChar> in = row({"H", "T", "M", "L", " ", "S", "p", "e", "c", "s"}, 0, 0, {}, 10, 15);
    auto code = row({"p", "o", "s", ":", "x"}, 20, 2.5f, {}, 7, 10);
    for (bool code_first : {false, true}) {
        std::vector<TextChar> page = in;
        page.insert(code_first ? page.begin() : page.end(), code.begin(), code.end());
        const std::string text = all_text(order_page_text(page));
        EXPECT_NE(text.find("HTML Specs"), std::string::npos) << text;
        EXPECT_NE(text.find("pos:x"), std::string::npos) << text;
    }
    // Text drawn apart into the gaps of a line, and a script-size letter beside it, join it
    // whichever is drawn first.
    std::vector<TextChar> line = row({"a", "b", "c"}, 0, 0, {20, 20});
    auto bold = row({"x", "y"}, 10, 0, {0});
    auto script = row({"D"}, 60, 2, {}, 4, 7);
    for (bool apart_first : {false, true}) {
        std::vector<TextChar> page = line;
        for (const auto& piece : {bold, script})
            page.insert(apart_first ? page.begin() : page.end(), piece.begin(), piece.end());
        std::string text = all_text(order_page_text(page));
        std::erase(text, ' ');
        EXPECT_EQ(text, "axybcD") << apart_first;
    }
}

TEST(ReadingOrder, LinesFitWhicheverComesFirst) {
    const std::vector<TextChar> chars = {ch("a", 0, 0, 5, 10), ch("b", 6, 0, 5, 6.6f), ch("c", 6, 0, 5, 6.4f)};
    auto line = [&](std::uint32_t i) {
        const TextChar& c = chars[i];
        return detail::Line{{i}, c.x0, c.y0, c.x1, c.y1, c.y1 - c.y0};
    };
    struct Case {
        std::uint32_t other;
        bool fits;
    };
    // Heights 10 and 6.6 (middles 1.7 apart) fit; 10 and 6.4 (below 0.65 of it) do not.
    for (const Case& c : {Case{1, true}, Case{2, false}}) {
        EXPECT_EQ(detail::lines_fit(line(0), line(c.other), chars), c.fits) << c.other;
        EXPECT_EQ(detail::lines_fit(line(c.other), line(0), chars), c.fits) << c.other;
    }
}

TEST(ReadingOrder, TurnedTextIsReadAlongItself) {
    // A line across the page and, beside it, a word running down the page (a quarter turn):
    // the word is one line of its own, read from its top, its boxes given back as they came.
    std::vector<TextChar> in = row({"a", "b", " ", "c", "d"}, 0, 0, {0, 0, 0, 0});
    std::vector<std::uint8_t> turns(in.size(), 0);
    for (int k = 0; k < 4; ++k) {
        in.push_back(TextChar{std::string(1, "down"[k]), 100, 5.0f * static_cast<float>(k), 110,
                              5.0f * static_cast<float>(k + 1)});
        turns.push_back(1);
    }
    // The same word turned the other way reads from its bottom.
    for (int k = 0; k < 2; ++k) {
        in.push_back(TextChar{std::string(1, "up"[k]), 200, 50 - 5.0f * static_cast<float>(k + 1), 210,
                              50 - 5.0f * static_cast<float>(k)});
        turns.push_back(3);
    }
    const std::vector<TextChar> drawn = in;
    const PageText t = order_page_text(in, turns);
    EXPECT_EQ(all_text(t), "ab cd\ndown\nup");
    for (const TextChar& c : t.characters)
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), c), drawn.end()) << c.text;
    // Without the turns each letter of the word is a line of its own.
    EXPECT_EQ(all_text(order_page_text(in)).substr(0, 9), "ab cd\nd\no");
}

TEST(ReadingOrder, BlockBreaksBelowElevenTenthsOfAHeight) {
    auto page = [](float gap) {
        std::vector<TextChar> in = row({"A"}, 0, 0, {}, 100, 12);
        auto c = row({"C"}, 150, 5, {}, 100, 12);
        auto b = row({"B"}, 0, 12 + gap, {}, 100, 12);
        in.insert(in.end(), c.begin(), c.end());
        in.insert(in.end(), b.begin(), b.end());
        return all_text(order_page_text(in));
    };
    EXPECT_EQ(page(2), "A\nB\nC");     // B stays in A's block
    EXPECT_EQ(page(13.5f), "A\nC\nB");  // B starts a block of its own
}

TEST(ReadingOrder, RightToLeftRunsReverse) {
    // Drawn left to right as seen: dalet gimel, blank, bet alef.
    EXPECT_EQ(all_text(order_page_text(row({"ד", "ג", " ", "ב", "א"}, 0, 0, {0, 0, 0, 0}))), "אב גד");
    // A digit or a Latin letter ends a run; a trailing blank is not part of it.
    EXPECT_EQ(all_text(order_page_text(row({"ב", "א", "1"}, 0, 0, {0, 0}))), "אב1");
    EXPECT_EQ(all_text(order_page_text(row({"ב", "א", " ", "x"}, 0, 0, {0, 0, 0}))), "אב x");
    PageText t = order_page_text(row({"ב", "א"}, 0, 0, {0}));
    EXPECT_EQ(t.line_ids, (std::vector<std::uint32_t>{0, 0}));
}

TEST(ReadingOrder, GapThresholdFromTheLowerThirdOfGaps) {
    PageText t = order_page_text(row({"a", "b", "c", "d", "e"}, 0, 0, {1, 1, 1, 6}));
    EXPECT_EQ(t.gap_flags, (std::vector<bool>{false, false, false, false, true}));
    EXPECT_EQ(all_text(t), "abcd e");
}

TEST(ReadingOrder, LeaderDotsDoNotHideTheWordGapsOfTheirLine) {
    // A contents line: "2.1 Style set" and twenty leader dots 5 points apart, then the page.
    std::vector<std::string> letters = {"2", ".", "1", "S", "t", "y", "l", "e", "s", "e", "t"};
    std::vector<float> gaps = {0, 0, 10, 0, 0, 0, 0, 3.3f, 0, 0, 9};
    for (int i = 0; i < 20; ++i) {
        letters.push_back(".");
        gaps.push_back(5);
    }
    gaps.back() = 18;
    letters.push_back("2");
    EXPECT_EQ(all_text(order_page_text(row(letters, 0, 0, gaps, 5, 10))),
              "2.1 Style set . . . . . . . . . . . . . . . . . . . . 2");
    // A line of leader dots alone, and dots set close (an ellipsis) inside a word's line.
    EXPECT_EQ(all_text(order_page_text(row({".", ".", ".", "."}, 0, 0, {5, 5, 5}))), ". . . .");
    EXPECT_EQ(all_text(order_page_text(row({"a", "b", ".", ".", ".", "c", "d"}, 0, 0, {0, 0, 0.5f, 0.5f, 6, 0}))),
              "ab... cd");
}

TEST(ReadingOrder, WideAndComplexScriptGaps) {
    struct Case {
        std::string letter;
        float gap;
        bool flagged;
    } cases[] = {
        {"中", 6, true}, {"中", 4, false},  // below half a height between wide characters
        {"ก", 5, false}, {"ก", 7, true},    // complex scripts need 0.6 heights
        {"a", 4, true},
    };
    for (const auto& c : cases) {
        PageText t = order_page_text(row({c.letter, c.letter, c.letter, c.letter, c.letter}, 0, 0,
                                         {0.5f, 0.5f, c.gap, 0.5f}, 10, 10));
        EXPECT_EQ(t.gap_flags[3], c.flagged) << c.letter << " gap " << c.gap;
        EXPECT_EQ(std::count(t.gap_flags.begin(), t.gap_flags.end(), true), c.flagged ? 1 : 0);
    }
}

TEST(ReadingOrder, BlankCharacterIsItsOwnSeparator) {
    PageText t = order_page_text({ch("a", 0, 0), ch(" ", 5, 0, 1), ch("b", 11, 0)});
    EXPECT_EQ(t.gap_flags, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(all_text(t), "a b");
}

TEST(ReadingOrder, WordGapFollowsReadingOrderNotDrawingOrder) {
    // Drawn right word first: one line, sorted by x, the gap still before the right word.
    std::vector<TextChar> in = row({"w", "o"}, 20, 0, {0});
    auto first = row({"h", "i"}, 0, 0, {0});
    in.insert(in.end(), first.begin(), first.end());
    PageText t = order_page_text(in);
    EXPECT_EQ(all_text(t), "hi wo");
    // Hebrew words drawn in either order keep the gap between the words.
    auto visual = row({"ד", "ג", "ב", "א"}, 0, 0, {0, 6, 0});
    EXPECT_EQ(all_text(order_page_text(visual)), "אב גד");
    std::reverse(visual.begin(), visual.end());
    EXPECT_EQ(all_text(order_page_text(visual)), "אב גד");
    // Latin followed by a right-to-left word: the gap comes before the reversed word.
    EXPECT_EQ(all_text(order_page_text(row({"x", "y", "ב", "א"}, 0, 0, {0, 6, 0}))), "xy אב");
}

// The merge with a full restart after every merge, as a reference.
void merge_restarting(std::vector<detail::Line>& v, const std::vector<TextChar>& chars) {
    bool again = true;
    while (again) {
        again = false;
        for (std::size_t a = 0; a < v.size() && !again; ++a)
            for (std::size_t b = 0; b < v.size() && !again; ++b)
                if (a != b && detail::lines_fit(v[a], v[b], chars)) {
                    detail::absorb_line(v[a], v[b]);
                    v.erase(v.begin() + static_cast<std::ptrdiff_t>(b));
                    again = true;
                }
    }
}

TEST(ReadingOrder, LineMergeMatchesFullRestart) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0, 60), size(4, 14);
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<detail::Line> lines;
        std::vector<TextChar> chars;
        const int n = 2 + static_cast<int>(rng() % 14);
        for (int i = 0; i < n; ++i) {
            // One to three letters, each half as wide as its share, so that runs have gaps.
            const float x = pos(rng), y = pos(rng) / 4, w = size(rng), h = size(rng);
            const int k = 1 + static_cast<int>(rng() % 3);
            detail::Line line{{}, x, y, x + w, y + h, h};
            for (int j = 0; j < k; ++j) {
                line.chars.push_back(static_cast<std::uint32_t>(chars.size()));
                chars.push_back(ch("a", x + w * static_cast<float>(j) / static_cast<float>(k),
                                   y, k == 1 ? w : w / static_cast<float>(2 * k), h));
            }
            if (k > 1) line.x1 = chars.back().x1;
            lines.push_back(line);
        }
        auto fast = lines;
        merge_restarting(lines, chars);
        detail::merge_lines(fast, chars);
        ASSERT_EQ(fast.size(), lines.size()) << "trial " << trial;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(fast[i].chars, lines[i].chars) << "trial " << trial;
            ASSERT_EQ(fast[i].x0, lines[i].x0);
            ASSERT_EQ(fast[i].y1, lines[i].y1);
        }
    }
}

TEST(ReadingOrder, TotalOrderOnFloats) {
    EXPECT_TRUE(detail::total_less(-0.0f, 0.0f));
    EXPECT_TRUE(detail::total_less(-NAN, -INFINITY));
    EXPECT_TRUE(detail::total_less(INFINITY, NAN));
    EXPECT_FALSE(detail::total_less(1.0f, 1.0f));
}

}  // namespace
}  // namespace qw::render
