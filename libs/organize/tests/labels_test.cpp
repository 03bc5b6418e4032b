/*
 * Checks page labels: reading the /PageLabels number tree into ranges, numbering a run of pages,
 * writing the tree back and formatting a single label number. Several tests run a table whose rows
 * build a small PDF and compare either the /Nums text from nums_of or the ranges from
 * read_page_labels. A range holds from its first page until the next one starts, so numbering a
 * run also means adding a range behind it that carries the old numbering on. Page indexes count
 * from 0.
 */
#include "fixture.hpp"
#include "quirewell/organize/labels.hpp"

namespace qw::organize {
namespace {

using testing::load;
using testing::text;
using S = PageLabelStyle;

std::string nums_of(const cos::Document& doc) {
    // Only a reference is followed, so a label tree written straight into the catalog also reads
    // as "none". The tests that compare /Nums therefore expect number_pages to put the tree in an
    // object of its own.
    const cos::Dictionary* catalog = doc.get(*doc.root_ref())->dict();
    const auto ref = catalog->get_reference("PageLabels");
    if (!ref) return "none";
    return text(*doc.get(*ref)->dict()->get("Nums"));
}

// Labels of every page as the ranges give them.
std::vector<std::string> labels(const std::vector<LabelRange>& ranges, std::size_t pages) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < pages; ++i) {
        // The ranges must be sorted by first page, since the last one starting at or before page i
        // wins. A page ahead of the first range falls back to its plain number. With a range at
        // page 5 starting at 6, page 7 gets 6 + (7 - 5) = 8.
        const LabelRange* r = nullptr;
        for (const LabelRange& range : ranges)
            if (range.first_page <= i) r = &range;
        out.push_back(r ? r->prefix + format_label_number(r->style, r->start + static_cast<std::uint32_t>(
                                                                                 i - r->first_page))
                        : std::to_string(i + 1));
    }
    return out;
}

TEST(PageLabels, NumberingARunOfPages) {
    cos::Document doc = load(testing::pages_pdf(10));
    // Pages 2 to 4 become i, ii and iii. Page 5 was labelled 6 before, so a decimal range with /St
    // 6 goes there, and pages 0 and 1 get an explicit range in front. A start of 1 is not written,
    // as it is the default.
    ASSERT_TRUE(number_pages(doc, 2, 4, S::LowerRoman, "", 1));
    EXPECT_EQ(nums_of(doc), "[0 <</S /D>> 2 <</S /r>> 5 <</S /D/St 6>>]");
    EXPECT_EQ(labels(read_page_labels(doc), 10),
              (std::vector<std::string>{"1", "2", "i", "ii", "iii", "6", "7", "8", "9", "10"}));

    const testing::SavedFile file(doc);
    testing::expect_qpdf_clean(file);
    if (qw::testing::have_tool("qpdf")) {  // qpdf shows the default /St 1 itself
        const std::string json =
            testing::run(fmt::format("qpdf --json --json-key=pagelabels '{}' | tr -d ' \\n'", file.path()));
        EXPECT_NE(json.find(R"("pagelabels":[{"index":0,"label":{"/S":"/D","/St":1}},{"index":2,"label":{"/S":"/r","/St":1}},)"
                            R"({"index":5,"label":{"/S":"/D","/St":6}}])"),
                  std::string::npos)
            << json;
    }

    // Plain numbering of every page removes the labels.
    ASSERT_TRUE(number_pages(doc, 0, 9, S::Decimal, "", 0));
    // A start of 0 counts as 1, so this is the default numbering and the catalog entry goes.
    EXPECT_EQ(nums_of(doc), "none");
    EXPECT_TRUE(read_page_labels(doc).empty());

    // A run that ends before it starts is refused by naming its first page; a last page beyond the
    // end is named itself.
    auto refused = number_pages(doc, 5, 3, S::Decimal, "", 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(to_string(refused.error()), "page 5 does not exist");
    EXPECT_EQ(to_string(number_pages(doc, 0, 10, S::Decimal, "", 1).error()), "page 10 does not exist");
}

TEST(PageLabels, ContinuationAndMerging) {
    struct Case {
        const char* name;
        std::size_t pages;
        std::string existing;  // Nums body, empty for none
        std::size_t first, last;
        S style;
        std::string prefix;
        std::uint32_t start;
        std::string nums;
    };
    // In the second row the run swallows the range at 5. Page 8 was number 1 + (8 - 5) = 4 of that
    // range, hence /R with /St 4. In the third row page 3 already was iv and page 5 goes on as vi,
    // so both new ranges fold into the first. In the fourth all folds into plain decimal numbers,
    // which need no tree.
    const std::vector<Case> cases = {
        {"whole document, no continuation", 10, "", 0, 9, S::UpperAlpha, "A-", 1, "[0 <</S /A/P (A-)>>]"},
        {"continuation carries the old range on", 12, "0 << /S /D >> 5 << /S /R >>", 2, 7, S::LowerAlpha, "", 1,
         "[0 <</S /D>> 2 <</S /a>> 8 <</S /R/St 4>>]"},
        {"a range that continues the one before merges away", 10, "0 << /S /r >>", 3, 4, S::LowerRoman, "", 4,
         "[0 <</S /r>>]"},
        {"continuation equal to the new range merges", 10, "", 0, 4, S::Decimal, "", 1, "none"},
        {"explicit first range in front", 10, "3 << /S /R >>", 5, 6, S::Decimal, "x", 0,
         "[0 <</S /D>> 3 <</S /R>> 5 <</S /D/P (x)>> 7 <</S /R/St 5>>]"},
        {"no style keeps the prefix", 4, "", 1, 1, S::None, "cover", 1, "[0 <</S /D>> 1 <</P (cover)>> 2 <</S /D/St 3>>]"},
    };
    for (const Case& c : cases) {
        // Twelve pages use object numbers up to 26, so 90 can't replace one of them.
        testing::PdfBuilder b = testing::pages_pdf(c.pages, c.existing.empty() ? "" : "/PageLabels 90 0 R ");
        if (!c.existing.empty()) b.add(90, "<< /Nums [" + c.existing + "] >>");
        cos::Document doc = load(b);
        ASSERT_TRUE(number_pages(doc, c.first, c.last, c.style, c.prefix, c.start)) << c.name;
        EXPECT_EQ(nums_of(doc), c.nums) << c.name;
    }
}

TEST(PageLabels, ReadingOddTrees) {
    struct Case {
        const char* name;
        std::string nums;
        std::vector<LabelRange> ranges;
    };
    // Keys must be whole and not negative: 2.0 is page 2, while -1, 2.5, (k) and the unpaired 7
    // are dropped. /St is held between 1 and 0xFFFFFFFF, an unknown /S means no style, and a /P
    // that is not a string is ignored. Ranges beyond the two pages of the document are still
    // returned.
    const std::vector<Case> cases = {
        {"bad keys are skipped, integral reals count", "-1 << /S /R >> 2.5 << /S /R >> 2.0 << /S /r >> (k) << >> 7",
         {{"", 2, 1, S::LowerRoman}}},
        {"start clamps and unknown style", "0 << /St 0 >> 1 << /St 5000000000 /S /X >> 2 << /St -3 /S /DD >>",
         {{"", 0, 1, S::None}, {"", 1, 0xFFFF'FFFF, S::None}, {"", 2, 1, S::None}}},
        {"first of two equal keys wins, sorted", "4 << /S /A /P (b) >> 1 << /S /D >> 4 << /S /a >>",
         {{"", 1, 1, S::Decimal}, {"b", 4, 1, S::UpperAlpha}}},
        {"value not a dictionary", "0 5 1 << /S /D /P 7 >>", {{"", 1, 1, S::Decimal}}},
    };
    for (const Case& c : cases) {
        testing::PdfBuilder b = testing::pages_pdf(2, "/PageLabels << /Nums [" + c.nums + "] >> ");
        EXPECT_EQ(read_page_labels(load(b)), c.ranges) << c.name;
    }
}

TEST(PageLabels, DeepAndSelfListingTreesStopAtTheLimits) {
    {  // 40 levels: every level holds a range, those below level 32 are not read
        testing::PdfBuilder b = testing::pages_pdf(1, "/PageLabels 100 0 R ");
        // Node 100 + d holds key d and points to the next node. The root is depth 0, so depths 0
        // to kMaxLabelDepth give one range more than the limit.
        for (std::uint32_t d = 0; d < 40; ++d)
            b.add(100 + d, fmt::format("<< /Nums [{} << /S /D >>] /Kids [{} 0 R] >>", d, 101 + d));
        const auto ranges = read_page_labels(load(b));
        ASSERT_EQ(ranges.size(), kMaxLabelDepth + 1);
        EXPECT_EQ(ranges.back().first_page, kMaxLabelDepth);
    }
    {  // a node listing itself many times as a kid
        testing::PdfBuilder b = testing::pages_pdf(1, "/PageLabels 100 0 R ");
        std::string kids;
        // Following every repeat would multiply the work at each level. The repeats must neither
        // add a range twice nor keep 101, which is listed last, from being read.
        for (int i = 0; i < 5000; ++i) kids += "100 0 R ";
        b.add(100, "<< /Nums [0 << /S /r >> 3 << /S /A >>] /Kids [" + kids + "101 0 R] >>");
        b.add(101, "<< /Nums [1 << /S /R >>] /Kids [100 0 R 101 0 R] >>");
        EXPECT_EQ(read_page_labels(load(b)),
                  (std::vector<LabelRange>{{"", 0, 1, S::LowerRoman}, {"", 1, 1, S::UpperRoman}, {"", 3, 1, S::UpperAlpha}}));
    }
}

TEST(PageLabels, Formatting) {
    struct Case {
        S style;
        std::uint32_t number;
        std::string text;
    };
    // Letters repeat instead of counting in base 26: the letter is (n - 1) % 26 and the length (n
    // - 1) / 26 + 1. For 53 that is letter 0 three times, "aaa". For 26001 it would be 1001
    // letters, which is cut to 1000. Zero is taken as 1 for letters but gives an empty Roman
    // numeral.
    const std::vector<Case> cases = {
        {S::LowerAlpha, 0, "a"},          {S::LowerAlpha, 1, "a"},
        {S::LowerAlpha, 27, "aa"},        {S::LowerAlpha, 53, "aaa"},
        {S::UpperAlpha, 28, "BB"},        {S::LowerRoman, 0, ""},
        {S::UpperRoman, 1994, "MCMXCIV"}, {S::LowerRoman, 4000, "mmmm"},
        {S::LowerRoman, 9999, "mmmmmmmmmcmxcix"},
        {S::LowerRoman, 10000, "10000"},  // decimal above the Roman bound
        {S::UpperRoman, 4294967295u, "4294967295"},
        {S::Decimal, 0, "0"},             {S::None, 7, ""},
        {S::LowerAlpha, 26000, std::string(1000, 'z')},
        {S::LowerAlpha, 26001, std::string(1000, 'a')},
        {S::UpperAlpha, 4294967295u, std::string(1000, 'U')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_label_number(c.style, c.number), c.text) << static_cast<int>(c.style) << " " << c.number;
}

TEST(PageLabels, WritingNeedsAPageTree) {
    testing::PdfBuilder b;
    // /Pages is an empty dictionary written in place, which does not count as a page tree. Both
    // writing calls must refuse it.
    b.add(1, "<< /Type /Catalog /Pages << >> >>");
    cos::Document doc = load(b);
    EXPECT_EQ(to_string(write_page_labels(doc, {{}}).error()), "the document has no page tree");
    EXPECT_EQ(to_string(number_pages(doc, 0, 0, S::Decimal, "", 1).error()), "the document has no page tree");
}

}  // namespace
}  // namespace qw::organize
