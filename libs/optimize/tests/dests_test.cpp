/*
 * Covers the helpers that find and judge destinations: name_tree_entries flattens a name tree,
 * link_destination extracts a link's target, destination_is_valid tests it against the pages and
 * known names, and named_destinations_tree locates the tree from a catalog. Together they form the
 * path from a link to a verdict. The tree tests build numbered nodes and look at the order of the
 * keys and the truncated flag; the others run tables of small objects.
 */
#include "quirewell/optimize/dests.hpp"

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace qw::optimize {
namespace {

using testing::PdfBuilder;

std::vector<std::string> keys(const NameTreeEntries& flat) {
    std::vector<std::string> out;
    for (const auto& e : flat.entries) out.push_back(e.key);
    return out;
}

// The document ends with this call, so the returned entries must own their keys and values. The
// root is passed as a reference, which the function has to resolve.
NameTreeEntries entries_of(const PdfBuilder& b, std::uint32_t root) {
    const cos::Document document = testing::load(b);
    return name_tree_entries(document, cos::Object(cos::ObjectId{root, 0}));
}

TEST(NameTreeEntries, LoopingKidsYieldEachEntryOnce) {
    PdfBuilder b = testing::pages_doc(1);
    // Both nodes list each other and themselves as kids. Each is read once, and skipping a node
    // already seen does not count as truncation.
    b.add(10, "<< /Kids [11 0 R 10 0 R] /Names [(root) 1] >>");
    b.add(11, "<< /Kids [10 0 R 11 0 R] /Names [(kid) 2] >>");
    const NameTreeEntries flat = entries_of(b, 10);
    EXPECT_EQ(keys(flat), (std::vector<std::string>{"root", "kid"}));
    EXPECT_FALSE(flat.truncated);
}

TEST(NameTreeEntries, PairsAndOrder) {
    PdfBuilder b = testing::pages_doc(1);
    b.add(10, "<< /Kids [11 0 R 12 0 R] >>");
    b.add(11, "<< /Names [(a) 1 0 R (b)] /Kids [13 0 R] >>");
    b.add(12, "<< /Names 14 0 R >>");
    b.add(13, "<< /Names [(deep) 3] >>");
    b.add(14, "[/name 1 (c) [4 0 R /Fit] 15 0 R 5]");
    b.add(15, "(indirect)");
    const NameTreeEntries flat = entries_of(b, 10);
    // Nodes are read level by level: 11 and 12 come before 13, the child of 11, so deep is last;
    // going depth first would put it second. The key (b) has no value and is dropped, /name is
    // skipped with its value because it is not a string, and a key given by reference is resolved.
    EXPECT_EQ(keys(flat), (std::vector<std::string>{"a", "c", "indirect", "deep"}));
    EXPECT_EQ(flat.entries[0].value, cos::Object(cos::ObjectId{1, 0}));  // values stay unresolved
}

TEST(NameTreeEntries, NodesBelowSixtyFourLevelsAreReportedLost) {
    PdfBuilder b = testing::pages_doc(1);
    for (int level = 0; level <= 70; ++level)
        b.add(100 + level, fmt::format("<< /Names [(n{}) {}]{} >>", level, level,
                                       level < 70 ? fmt::format(" /Kids [{} 0 R]", 101 + level) : ""));
    const NameTreeEntries flat = entries_of(b, 100);
    // Levels 0 to 64 are read, which makes 65 entries ending in n64. Levels 65 to 70 are lost, and
    // truncated tells callers that a missing name may still exist.
    EXPECT_EQ(flat.entries.size(), 65u);
    EXPECT_EQ(flat.entries.back().key, "n64");
    EXPECT_TRUE(flat.truncated);
}

TEST(LinkDestination, Table) {
    PdfBuilder b = testing::pages_doc(1);
    b.add(10, "[3 0 R /Fit]");
    b.add(11, "<< /S /GoTo /D (named) >>");
    const cos::Document document = testing::load(b);
    const auto dict = [](std::initializer_list<cos::DictEntry> e) { return cos::Dictionary(e); };
    const cos::Object ref10(cos::ObjectId{10, 0});
    const cos::Object fit = cos::Object(cos::Array{cos::Object(cos::ObjectId{3, 0}), cos::Object::name("Fit")});
    // An empty optional means the link has no local target, while a reference to a missing object
    // gives a Null target, which can then be judged invalid. /Dest wins over /A. Only a /GoTo
    // action with a /D supplies a target; /GoToR points outside the document.
    const struct {
        cos::Dictionary link;
        std::optional<cos::Object> expected;
    } cases[] = {
        {dict({{"Dest", ref10}}), fit},
        {dict({{"Dest", cos::Object(cos::ObjectId{99, 0})}}), cos::Object()},  // resolves to Null, still given
        {dict({{"Dest", cos::Object::name("x")}, {"A", cos::Object(cos::ObjectId{11, 0})}}), cos::Object::name("x")},
        {dict({{"A", cos::Object(cos::ObjectId{11, 0})}}), cos::Object::string("named")},
        {dict({{"A", cos::Object(dict({{"S", cos::Object::name("URI")}, {"URI", cos::Object::string("http://x")}}))}}),
         std::nullopt},
        {dict({{"A", cos::Object(dict({{"S", cos::Object::name("GoToR")}, {"D", cos::Object::string("x")}}))}}),
         std::nullopt},
        {dict({{"A", cos::Object(dict({{"S", cos::Object::name("GoTo")}}))}}), std::nullopt},
        {dict({}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(link_destination(document, c.link), c.expected);
}

TEST(DestinationIsValid, Table) {
    // The set serves page references and page_count serves integer indexes, so the two are checked
    // independently. Index 5 is valid with 6 pages and invalid with 5, although the set holds just
    // two ids.
    const PageSet pages{{3, 0}, {4, 0}};
    const NameSet names{"chapter"};
    const auto array = [](cos::Object first) { return cos::Object(cos::Array{std::move(first), cos::Object::name("Fit")}); };
    // A real number such as 1.0 is not accepted as an index, and an empty array has no page to
    // test. Names and strings are looked up alike, without regard to page_count, which is why 0
    // works there.
    const struct {
        cos::Object destination;
        std::uint64_t page_count;
        bool valid;
    } cases[] = {
        {array(cos::Object(cos::ObjectId{3, 0})), 2, true},
        {array(cos::Object(cos::ObjectId{3, 1})), 2, false},  // generation must match
        {array(cos::Object(cos::ObjectId{5, 0})), 2, false},
        {array(5), 6, true},
        {array(5), 5, false},
        {array(-1), 6, false},
        {array(1.0), 6, false},
        {cos::Object(cos::Array{}), 6, false},
        {cos::Object::name("chapter"), 0, true},
        {cos::Object::string("chapter"), 0, true},
        {cos::Object::string("other"), 0, false},
        {cos::Object(3), 6, false},
        {cos::Object(), 6, false},
    };
    for (const auto& c : cases) EXPECT_EQ(destination_is_valid(c.destination, pages, c.page_count, names), c.valid);
}

TEST(NamedDestinationsTree, FromNamesDictionary) {
    PdfBuilder b = testing::pages_doc(1);
    b.add(10, "<< /Dests 11 0 R >>");
    const cos::Document document = testing::load(b);
    const cos::Dictionary with{{"Names", cos::Object(cos::ObjectId{10, 0})}};
    // The result is the /Dests entry as stored, still a reference; object 11 is not even defined
    // here.
    EXPECT_EQ(named_destinations_tree(document, with), cos::Object(cos::ObjectId{11, 0}));
    // A /Dests directly in the catalog is the old-style dictionary, not a name tree, so it must
    // not be returned. A /Names that is not a dictionary also gives no tree.
    const cos::Dictionary without{{"Dests", cos::Object(cos::ObjectId{10, 0})}};
    EXPECT_FALSE(named_destinations_tree(document, without));
    EXPECT_FALSE(named_destinations_tree(document, cos::Dictionary{{"Names", cos::Object(5)}}));
}

}  // namespace
}  // namespace qw::optimize
