/*
 * Runs tables of page-range text through parse_page_ranges and compares the zero-based page
 * indices or the error that come back. The tables cover accepted spellings, rejected text with its
 * message, labels that compete with numbers, and subsets with reversal. Each loop asserts success
 * or failure before it reads the value or error.
 */
#include <gtest/gtest.h>

#include "quirewell/print/print.hpp"

using namespace qw::print;

namespace {
const std::vector<std::string> kNoLabels;
}

// Pages are typed from 1, returned from 0 and kept in the order written: 10-8 gives 9, 8, 7, and
// 3;3 keeps its duplicate. Blank or absent text selects every page.
TEST(PageRanges, ValidTexts) {
    struct Case {
        std::optional<std::string> text;
        std::vector<std::size_t> expected;
    } cases[] = {
        {"1-3, 6, 9-", {0, 1, 2, 5, 8, 9}},
        {"-3", {0, 1, 2}},
        {"-", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"10-8", {9, 8, 7}},
        {"3;3", {2, 2}},
        {"  ", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {std::nullopt, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"+4", {3}},
        {" 2 - 4 ", {1, 2, 3}},
    };
    for (const auto& c : cases) {
        auto r = parse_page_ranges(10, c.text, kNoLabels, PageSubset::All, false);
        ASSERT_TRUE(r) << c.text.value_or("(none)") << ": " << to_string(r.error());
        EXPECT_EQ(*r, c.expected) << c.text.value_or("(none)");
    }
}

// The message quotes only the piece that fails: 1-3-5 is cut at its first hyphen, leaving 3-5.
// Separators alone give NoPages, unlike blank text.
TEST(PageRanges, Failures) {
    struct Case {
        std::string text;
        Error::Kind kind;
        std::string message;
    } cases[] = {
        {"0", Error::Kind::Invalid, "page 0 is out of range (1\u201310)"},
        {"11", Error::Kind::Invalid, "page 11 is out of range (1\u201310)"},
        {"abc", Error::Kind::Invalid, "abc is not a page number or label"},
        {"1.5", Error::Kind::Invalid, "1.5 is not a page number or label"},
        {"+", Error::Kind::Invalid, "+ is not a page number or label"},
        {"1-3-5", Error::Kind::Invalid, "3-5 is not a page number or label"},
        {"99999999999999999999999", Error::Kind::Invalid, "99999999999999999999999 is not a page number or label"},
        {",,,", Error::Kind::NoPages, "there are no pages to print"},
        {"2, x", Error::Kind::Invalid, "x is not a page number or label"},
    };
    for (const auto& c : cases) {
        auto r = parse_page_ranges(10, c.text, kNoLabels, PageSubset::All, false);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().kind, c.kind) << c.text;
        EXPECT_EQ(to_string(r.error()), c.message);
    }
}

// A-1 matches as a whole label before its hyphen can split it. The text 1 finds the label at index
// 3, while 7 matches no label and so counts as page 7, index 6.
TEST(PageRanges, LabelsComeBeforeNumbers) {
    std::vector<std::string> labels = {"i", "ii", "iii", "1", "2", "3", "A-1"};
    struct Case {
        std::string text;
        std::vector<std::size_t> expected;
    } cases[] = {{"ii", {1}}, {"1", {3}}, {"iii-2", {2, 3, 4}}, {"A-1", {6}}, {"7", {6}}};
    for (const auto& c : cases) {
        auto r = parse_page_ranges(7, c.text, labels, PageSubset::All, false);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(*r, c.expected) << c.text;
    }
    EXPECT_EQ(parse_page_ref(" ii ", 7, labels).value(), 1u);
}

// Odd and Even count positions within the selection, not page numbers: 2-5 selects indices 1, 2,
// 3, 4, and Odd keeps the first and third, 1 and 3.
TEST(PageRanges, SubsetAndReverse) {
    struct Case {
        std::size_t count;
        std::string text;
        PageSubset subset;
        bool reverse;
        std::vector<std::size_t> expected;
    } cases[] = {
        {5, "", PageSubset::Odd, false, {0, 2, 4}},
        {5, "", PageSubset::Even, false, {1, 3}},
        {5, "", PageSubset::Even, true, {3, 1}},
        {10, "2-5", PageSubset::Odd, false, {1, 3}},
        {5, "", PageSubset::All, true, {4, 3, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        auto r = parse_page_ranges(c.count, c.text, kNoLabels, c.subset, c.reverse);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, c.expected);
    }
    // A lone page has no even position, and an empty selection is an error rather than an empty
    // list.
    auto single = parse_page_ranges(1, "", kNoLabels, PageSubset::Even, false);
    ASSERT_FALSE(single);
    EXPECT_EQ(single.error().kind, Error::Kind::NoPages);
}
