/*
 * Tests the word diff at three levels: the raw script of diff_tokens, the runs of diff_text with
 * their rectangles, and the printed report. Helpers build tokens at known positions, replay a
 * script to prove it turns one list into the other, and count its edits. Randomly drawn lists use
 * fixed seeds, and their edit counts are held against the system's diff command or against a bound
 * worked out from the edits made.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quirewell/compare/compare.hpp"

using namespace qw::compare;
namespace fs = std::filesystem;

namespace {

// Words on one line, 10 units apart, each on its own page number given by `page`.
std::vector<Token> words(std::initializer_list<const char*> texts, std::uint64_t page = 0) {
    // All tokens get the same page. They are 8 wide with gaps of 2 at height 10, so neighbouring
    // words merge into one rectangle: two words give x from 0 to 18.
    std::vector<Token> out;
    double x = 0;
    for (const char* t : texts) {
        out.push_back({t, page, {x, 100, x + 8, 110}});
        x += 10;
    }
    return out;
}

std::vector<Token> words_of(const std::vector<std::string>& texts) {
    std::vector<Token> out;
    // Pages hold 100 words, and x starts again at 0 on each: word 250 lies on page 2 at x = 500.
    for (std::size_t i = 0; i < texts.size(); ++i)
        out.push_back({texts[i], i / 100, {double(i % 100) * 10, 100, double(i % 100) * 10 + 8, 110}});
    return out;
}

// Applies the script to the old hashes and checks that it gives the new ones.
void expect_valid(const std::vector<std::uint8_t>& script, const std::vector<std::string>& a,
                  const std::vector<std::string>& b) {
    std::size_t i = 0, j = 0;
    for (std::uint8_t step : script) {
        if (step == kEqual) {
            // The bounds are asserted before the lists are indexed. A failed ASSERT leaves only
            // this helper, so the calling test goes on.
            ASSERT_LT(i, a.size());
            ASSERT_LT(j, b.size());
            ASSERT_EQ(a[i], b[j]);
            ++i, ++j;
        } else if (step == kDeleted) {
            // Needs no bound check: i only grows, so a step too many shows up in the final
            // comparison with a.size().
            ++i;
        } else {
            ++j;
        }
    }
    // Both lists have to be used up; a script that stops early would otherwise pass.
    EXPECT_EQ(i, a.size());
    EXPECT_EQ(j, b.size());
}

// Calls diff_tokens directly, without diff_text's folding into runs, so that single steps can be
// checked and counted.
std::vector<std::uint8_t> script_of(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::uint64_t> ha, hb;
    std::vector<std::string_view> ta(a.begin(), a.end()), tb(b.begin(), b.end());
    for (const auto& s : a) ha.push_back(token_hash(s));
    for (const auto& s : b) hb.push_back(token_hash(s));
    std::vector<std::uint8_t> script;
    diff_tokens({ha, ta}, {hb, tb}, script);
    return script;
}

std::size_t edits(const std::vector<std::uint8_t>& script) {
    // A replaced word counts as two edits, one deletion and one insertion, which is also how the
    // diff command's < and > lines add up.
    return static_cast<std::size_t>(std::count_if(script.begin(), script.end(), [](std::uint8_t s) { return s != kEqual; }));
}

}  // namespace

TEST(TokenHash, SipHashOfTheWordAndFF) {
    // Differs from the hash of the bare word, and from a word that ends in the same byte.
    EXPECT_NE(token_hash("a"), token_hash("a\xFF"));
    // A literal and a std::string with the same characters have to hash alike, whatever storage
    // the text comes from.
    EXPECT_EQ(token_hash("word"), token_hash(std::string("word")));
    EXPECT_NE(token_hash(""), token_hash(" "));
}

TEST(DiffText, Runs) {
    const auto abc = words({"a", "b", "c"});
    // The new side often has a page number of its own, which shows which list a page or anchor
    // came from. Deleting b from a b c leaves c as the new side's neighbour, at x = 10; deleting c
    // leaves nothing after it, so the last word, b, is the anchor. With an empty old list there is
    // no neighbour, hence page 0 and no anchor.
    struct Case {
        const char* name;
        std::vector<Token> old_tokens, new_tokens;
        std::vector<DiffRun> changes;
    } cases[] = {
        {"identical", abc, abc, {}},
        {"both empty", {}, {}, {}},
        {"replaced", abc, words({"a", "x", "c"}, 1),
         {{DiffKind::Replaced, {"b", 0, {{10, 100, 18, 110}}, {}}, {"x", 1, {{10, 100, 18, 110}}, {}}}}},
        {"deleted", abc, words({"a", "c"}, 2),
         {{DiffKind::Deleted, {"b", 0, {{10, 100, 18, 110}}, {}}, {"", 2, {}, Rect{10, 100, 18, 110}}}}},
        {"deleted at the end", abc, words({"a", "b"}, 3),
         {{DiffKind::Deleted, {"c", 0, {{20, 100, 28, 110}}, {}}, {"", 3, {}, Rect{10, 100, 18, 110}}}}},
        {"inserted at the start", words({"b"}), words({"a", "b"}),
         {{DiffKind::Inserted, {"", 0, {}, Rect{0, 100, 8, 110}}, {"a", 0, {{0, 100, 8, 110}}, {}}}}},
        {"empty old", {}, words({"p", "q"}, 4),
         {{DiffKind::Inserted, {"", 0, {}, {}}, {"p q", 4, {{0, 100, 18, 110}}, {}}}}},
    };
    for (const Case& c : cases) {
        // Words on different pages still count as equal, since only hashes and texts reach
        // diff_tokens.
        const TextDiff diff = diff_text(c.old_tokens, c.new_tokens);
        EXPECT_EQ(diff.changes, c.changes) << c.name;
        EXPECT_EQ(diff.old_count, c.old_tokens.size()) << c.name;
        EXPECT_EQ(diff.new_count, c.new_tokens.size()) << c.name;
    }
}

TEST(DiffText, CollidingWordsStillDiffer) {
    // Every word hashes alike: only the texts can tell them apart.
    const HashFunction same_hash = [](std::string_view) -> std::uint64_t { return 7; };
    // The token lists are temporaries that last until the end of this statement; the result is
    // read after they are gone.
    const TextDiff diff = diff_text(words({"a", "b", "c"}), words({"a", "x", "c"}), same_hash);
    ASSERT_EQ(diff.changes.size(), 1u);
    EXPECT_EQ(diff.changes[0].kind, DiffKind::Replaced);
    EXPECT_EQ(diff.changes[0].old_side.text, "b");
    EXPECT_EQ(diff.changes[0].new_side.text, "x");

    // Large middles: a collision must not become an anchor either.
    const HashFunction pairs = [](std::string_view t) -> std::uint64_t { return token_hash(t.substr(0, t.size() - 1)); };
    std::vector<std::string> a, b;
    for (int i = 0; i < 2000; ++i) {
        a.push_back(fmt::format("w{}a", i));
        b.push_back(fmt::format("w{}{}", i, i == 1000 ? 'b' : 'a'));
    }
    const TextDiff big = diff_text(words_of(a), words_of(b), pairs);
    // Exactly one run: the colliding pair has to come out as a change without disturbing the 1999
    // equal words around it.
    ASSERT_EQ(big.changes.size(), 1u);
    EXPECT_EQ(big.changes[0].old_side.text, "w1000a");
    EXPECT_EQ(big.changes[0].new_side.text, "w1000b");
}

TEST(DiffText, MinimalAgainstGnuDiff) {
    // The expected counts come from the installed diff, so the test is skipped where the command
    // does not run.
    if (std::system("diff --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "diff missing";
    // The process id keeps test processes running at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / fmt::format("compare_minimal_{}", ::getpid());
    fs::create_directories(dir);
    // Small alphabets repeat words heavily, which gives many possible alignments and makes a
    // script that is valid but too long more likely to show. The last two cases are lopsided: an
    // empty new list, and one word against 900.
    struct Case {
        unsigned seed;
        std::size_t old_size, new_size, alphabet;
    } cases[] = {{1, 10, 12, 3}, {2, 200, 180, 5}, {3, 700, 750, 20}, {4, 1400, 1500, 8}, {5, 50, 0, 4}, {6, 1, 900, 2}};
    for (const Case& c : cases) {
        std::mt19937 rng(c.seed);
        auto list = [&](std::size_t n) {
            std::vector<std::string> out;
            // Taking the remainder instead of using a standard distribution gives the same words
            // with every standard library, because only the generator's output is fixed by the
            // standard.
            for (std::size_t i = 0; i < n; ++i) out.push_back(fmt::format("w{}", rng() % c.alphabet));
            return out;
        };
        const auto a = list(c.old_size), b = list(c.new_size);
        for (const auto& [name, list_words] : {std::pair{"a", &a}, std::pair{"b", &b}}) {
            // The stream closes at the end of each pass, so both files are fully written before
            // diff reads them.
            std::ofstream out(dir / name);
            for (const auto& w : *list_words) out << w << '\n';
        }
        // In diff's default output, a deleted line starts with < and an inserted one with >, one
        // word to a line, so the count is the number of edits. grep -c prints 0 when nothing
        // matches, which leaves a number to read even for equal lists.
        const std::string command = fmt::format("diff --minimal '{}' '{}' | grep -c '^[<>]'", (dir / "a").string(),
                                                (dir / "b").string());
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_TRUE(pipe);
        std::size_t expected = 0;
        ASSERT_EQ(std::fscanf(pipe, "%zu", &expected), 1);
        ::pclose(pipe);
        const auto script = script_of(a, b);
        // Validity comes first: the edit count means little for a script that does not rebuild the
        // new list.
        expect_valid(script, a, b);
        EXPECT_EQ(edits(script), expected) << "seed " << c.seed;
    }
    fs::remove_all(dir);
}

TEST(DiffText, LargeMiddles) {
    // No word unique on both sides: one replacement of the whole middle.
    std::vector<std::string> a, b;
    for (int i = 0; i < 1600; ++i) {
        a.push_back(i % 2 ? "x" : "y");
        b.push_back(i % 2 ? "p" : "q");
    }
    // The shared first word gives the diff one equal step before the middle, so the run must begin
    // after it.
    a.insert(a.begin(), "start"), b.insert(b.begin(), "start");
    const TextDiff diff = diff_text(words_of(a), words_of(b));
    ASSERT_EQ(diff.changes.size(), 1u);
    EXPECT_EQ(diff.changes[0].kind, DiffKind::Replaced);
    // 1600 one-letter words joined by 1599 spaces make 3199 characters; start is not among them.
    EXPECT_EQ(diff.changes[0].old_side.text.size(), 1600u * 2 - 1);

    // Unique words split the middle; the script stays valid and finds the scattered edits.
    std::mt19937 rng(9);
    std::vector<std::string> c, d;
    for (int i = 0; i < 20000; ++i) c.push_back(fmt::format("u{}", i));
    d = c;
    // Up to 30 words change. The draws may hit one position twice, or land in the range erased
    // next, so the real number can be lower.
    for (int e = 0; e < 30; ++e) d[rng() % d.size()] = fmt::format("changed{}", e);
    d.erase(d.begin() + 5000, d.begin() + 5010);
    // The erasure has already shifted the list, so index 12000 is where c has word 12010.
    d.insert(d.begin() + 12000, {"new1", "new2"});
    const auto script = script_of(c, d);
    expect_valid(script, c, d);
    // An upper bound, not an exact count: 30 replacements at two edits each, 10 deletions and 2
    // insertions make 72.
    EXPECT_LE(edits(script), 30u * 2 + 10 + 2);
}

TEST(SideSummary, Rectangles) {
    auto t = [](double x0, double y0, double x1, double y1) { return Token{"w", 0, {x0, y0, x1, y1}}; };
    // The cases come in pairs on either side of a limit in continues(), whose comparisons for line
    // and gap are strict: a gap of 19.9 at height 10 joins and a gap of 20 does not. The limit to
    // the left is inclusive, so a word starting exactly 1 unit before the rectangle still joins.
    struct Case {
        const char* name;
        std::vector<Token> tokens;
        std::size_t rects;
    } cases[] = {
        {"two words on a line", {t(0, 0, 10, 10), t(12, 0, 20, 10)}, 1},
        {"y0 just under half the height away", {t(0, 0, 10, 10), t(12, 4.9, 20, 14.9)}, 1},
        {"y0 half the height away", {t(0, 0, 10, 10), t(12, 5, 20, 15)}, 2},
        {"tiny words: half a unit at least", {t(0, 0, 10, 0.1), t(12, 0.49, 20, 0.59)}, 1},
        {"tiny words: half a unit", {t(0, 0, 10, 0.1), t(12, 0.5, 20, 0.6)}, 2},
        {"gap under twice the height", {t(0, 0, 10, 10), t(29.9, 0, 40, 10)}, 1},
        {"gap of twice the height", {t(0, 0, 10, 10), t(30, 0, 40, 10)}, 2},
        {"small words: gap of 8 at least", {t(0, 0, 10, 1), t(17.9, 0, 20, 1)}, 1},
        {"small words: gap of 8", {t(0, 0, 10, 1), t(18, 0, 20, 1)}, 2},
        {"1 unit left of the start", {t(10, 0, 20, 10), t(9, 0, 12, 10)}, 1},
        {"more than 1 unit left", {t(10, 0, 20, 10), t(8.9, 0, 12, 10)}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(side_summary(c.tokens, nullptr).rects.size(), c.rects) << c.name;
    // Relies on the two words on a line staying the first case. The merged rectangle is the union
    // of both, gap included.
    const DiffSide merged = side_summary(cases[0].tokens, nullptr);
    EXPECT_EQ(merged.rects[0], (Rect{0, 0, 20, 10}));
    EXPECT_EQ(merged.text, "w w");
    const Token n{"n", 6, {1, 2, 3, 4}};
    // With no tokens, the neighbour lends its page and rectangle but not its text, and the list of
    // rectangles stays empty.
    EXPECT_EQ(side_summary({}, &n), (DiffSide{"", 6, {}, Rect{1, 2, 3, 4}}));
    EXPECT_EQ(side_summary({}, nullptr), DiffSide{});
}

TEST(Report, Text) {
    const auto abc = words({"a", "b", "c"});
    // The new words are on page 1 counted from 0, which the report prints as 2. The heading keeps
    // the plural even for one change.
    EXPECT_EQ(report_text(diff_text(abc, words({"a", "x", "c"}, 1)), "a.pdf", "b.pdf"),
              "Compare Report\n\nOld file: a.pdf\nNew file: b.pdf\n\n1 changes: 1 replaced, 0 inserted, 0 deleted.\n"
              "\n1. Replaced (old page 1, new page 2)\n   Old: b\n   New: x\n");
    // The equal word c separates the deletion of b from the insertion of d, so they stay two
    // entries. The side without words has no text line but still names a page, taken from its
    // neighbour.
    EXPECT_EQ(report_text(diff_text(abc, words({"a", "c", "d"})), "a.pdf", "b.pdf"),
              "Compare Report\n\nOld file: a.pdf\nNew file: b.pdf\n\n2 changes: 0 replaced, 1 inserted, 1 deleted.\n"
              "\n1. Deleted (old page 1, new page 1)\n   Old: b\n"
              "\n2. Inserted (old page 1, new page 1)\n   New: d\n");
    // Without changes the heading still lists its zero counts, and the closing sentence takes the
    // place of the entries.
    EXPECT_EQ(report_text(diff_text(abc, abc), "a.pdf", "b.pdf"),
              "Compare Report\n\nOld file: a.pdf\nNew file: b.pdf\n\n0 changes: 0 replaced, 0 inserted, 0 deleted.\n"
              "\nThe documents' text is identical.\n");
}
