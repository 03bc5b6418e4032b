/*
 * Checks how a PDF page tree is walked into a list of pages and how page boxes, rotation and size
 * are worked out from the resulting dictionaries. Most walk tests write small numbered objects
 * into a PdfBuilder, load them as a document and compare object numbers in walk order; others
 * build the document directly. The full walk, the ids-only walk, the node walk and the walk
 * limited to wanted keys are held against each other, so a change to one that alters its pages or
 * values shows up as a disagreement. Box and rotation tests run tables of inputs through parsed
 * dictionaries. The last tests also run over a corpus directory, and skip that part when its
 * manifest is not there.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "quirewell/test_support/documents.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/pagetree/pagetree.hpp"

using namespace qw;
using namespace qw::pagetree;
using cos::Object;
using qw::testing::PdfBuilder;

namespace {

using qw::testing::load;

// Keeps only the object number and drops the generation, so comparisons cover which pages were
// listed and in what order. Tests that care about the generation compare the id itself.
std::vector<std::uint32_t> numbers(const std::vector<Page>& pages) {
    std::vector<std::uint32_t> out;
    for (const Page& p : pages) out.push_back(p.id.number);
    return out;
}

// Keys come out in the dictionary's own entry order, which lets a test check where inherited
// entries were put as well as that they exist.
std::vector<std::string> keys(const cos::Dictionary& dict) {
    std::vector<std::string> out;
    for (const auto& e : dict.entries()) out.push_back(e.key);
    return out;
}

// A text that does not parse to a dictionary records a failure and yields an empty dictionary, so
// the calling test runs on. EXPECT is used because the ASSERT macros need a function returning
// void.
cos::Dictionary parse_dict(const std::string& text) {
    cos::Lexer lexer(cos::as_bytes(text));
    auto obj = cos::parse_object(lexer);
    EXPECT_TRUE(obj && obj->is_dictionary()) << text;
    return obj && obj->is_dictionary() ? *obj->as_dictionary() : cos::Dictionary{};
}

// Lets numbers stand directly in the braces: each converts to an Object, so array({0, 0, 595,
// 842}) compares equal to a parsed box.
Object array(std::initializer_list<Object> items) { return Object(cos::Array(items)); }

}  // namespace

// Page 5 is a direct kid of the root but comes last, since node 4 before it is followed to its end
// first. A breadth-first walk, or one sorted by number, would give 5, 6, 7.
TEST(ListPages, DepthFirstLeftToRight) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 3 >>");
    b.add(4, "<< /Type /Pages /Kids [6 0 R 7 0 R] /Count 2 >>");
    b.add(5, "<< /Type /Page >>");
    b.add(6, "<< /Type /Page >>");
    b.add(7, "<< /Type /Page >>");
    EXPECT_EQ(numbers(list_pages(load(b))), (std::vector<std::uint32_t>{6, 7, 5}));
}

TEST(ListPages, InheritedAttributesAreAppendedAsStored) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The root gives three inheritable entries, with /Resources written last and as a reference.
    // The expectations below show that neither this order nor a resolved value reaches the pages.
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 8 0 R] /MediaBox [0 0 595 842] /Rotate 90 /Resources 9 0 R >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R >>");
    b.add(4, "<< /Type /Page /Rotate 0 /Parent 2 0 R >>");
    b.add(8, "<< /Type /Pages /Kids [10 0 R] /MediaBox [0 0 100 200] /CropBox [1 1 50 50] >>");
    b.add(9, "<< /Font << >> >>");
    b.add(10, "<< /Type /Page /CropBox [0 0 10 10] >>");
    auto pages = list_pages(load(b));
    ASSERT_EQ(numbers(pages), (std::vector<std::uint32_t>{3, 4, 10}));

    const cos::Dictionary& first = pages[0].dictionary;
    // The page's own entries keep their places, and inherited ones follow as Resources, MediaBox,
    // Rotate, although the root writes them in another order. No ancestor of page 3 has a
    // /CropBox, so none is added.
    EXPECT_EQ(keys(first), (std::vector<std::string>{"Type", "Parent", "Resources", "MediaBox", "Rotate"}));
    // The reference itself is copied, not the font dictionary it points to.
    EXPECT_EQ(*first.get("Resources"), Object(cos::ObjectId{9, 0}));
    EXPECT_EQ(*first.get("MediaBox"), array({0, 0, 595, 842}));
    EXPECT_EQ(*first.get("Rotate"), Object(90));

    // Presence decides, not value: a /Rotate of 0 on the page is an entry like any other and keeps
    // the root's 90 out.
    EXPECT_EQ(*pages[1].dictionary.get("Rotate"), Object(0));
    EXPECT_EQ(keys(pages[1].dictionary), (std::vector<std::string>{"Type", "Rotate", "Parent", "Resources", "MediaBox"}));

    // The nearest ancestor wins; the page's own /CropBox stays.
    const cos::Dictionary& deep = pages[2].dictionary;
    EXPECT_EQ(*deep.get("MediaBox"), array({0, 0, 100, 200}));
    EXPECT_EQ(*deep.get("CropBox"), array({0, 0, 10, 10}));
    // Node 8 between the root and page 10 has no /Rotate, so the root's value passes through it,
    // while node 8's own /MediaBox replaces the root's.
    EXPECT_EQ(*deep.get("Rotate"), Object(90));
    EXPECT_EQ(pages[2].id, (cos::ObjectId{10, 0}));
}

// The nodes answer every key as the copied dictionaries hold it, and hold the objects the walk read.
TEST(ListPages, NodesAnswerAsTheCopiesAndKeepTheObjectsRead) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Page 3 is named twice and node 8 names the root again, so the node walk must drop repeats
    // and loops just as list_pages does.
    b.add(2, "<< /Type /Pages /Kids [3 0 R 8 0 R 3 0 R] /MediaBox [0 0 595 842] /Rotate 90 /Resources 9 0 R >>");
    b.add(3, "<< /Type /Page /Rotate 0 /Annots [11 0 R] /Parent 2 0 R >>");
    b.add(8, "<< /Type /Pages /Kids [10 0 R 2 0 R] /MediaBox [0 0 100 200] /CropBox [1 1 50 50] >>");
    b.add(9, "<< /Font << >> >>");
    // A /Resources of null is an entry the page has, so the root's 9 0 R must not take its place.
    b.add(10, "<< /Type /Page /CropBox [0 0 10 10] /Resources null >>");
    const cos::Document doc = load(b);
    // Records each reference the callback hands to the walk, so that the nodes' objects can be
    // looked up among them afterwards.
    std::vector<cos::ObjectRef> fetched;
    const auto nodes = list_page_nodes(doc, [&](cos::ObjectId id) {
        fetched.push_back(doc.get(id));
        return fetched.back();
    });
    const auto pages = list_pages(doc);
    ASSERT_EQ(nodes.size(), pages.size());
    ASSERT_EQ(numbers(pages), (std::vector<std::uint32_t>{3, 10}));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].id, pages[i].id);
        EXPECT_EQ(nodes[i].page().dictionary, pages[i].dictionary);
        EXPECT_TRUE(std::ranges::any_of(fetched, [&](const cos::ObjectRef& o) { return o == nodes[i].object; }));
        // /Kids is asked for although neither page has it: the ancestors do, and it must not be
        // answered as if it were inherited. /Annots is on page 3 only.
        for (const char* key : {"Type", "Resources", "MediaBox", "CropBox", "Rotate", "Annots", "Parent", "Kids"}) {
            const Object* copied = pages[i].dictionary.get(key);
            const Object* answered = nodes[i].get(key);
            // Both sides must agree on whether the key exists before either is dereferenced; after
            // this, testing one pointer covers both.
            ASSERT_EQ(copied == nullptr, answered == nullptr) << key;
            if (copied) {
                EXPECT_EQ(*copied, *answered) << key;
            }
        }
    }
    EXPECT_EQ(*nodes[1].get("Resources"), Object());  // the page's own null stays
}

// Node 4 names the root, itself, page 5 and the already listed page 3. Only 5 is new there, and
// the root's second mention of 3 adds nothing, which leaves 3, 5.
TEST(ListPages, DuplicatesAndLoopsAreListedOnce) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] >>");
    b.add(3, "<< /Type /Page >>");
    b.add(4, "<< /Type /Pages /Kids [2 0 R 4 0 R 5 0 R 3 0 R] >>");
    b.add(5, "<< /Type /Page >>");
    EXPECT_EQ(numbers(list_pages(load(b))), (std::vector<std::uint32_t>{3, 5}));
}

// Filters by prefix so that exact comparisons of the list are not upset by warnings on other
// subjects.
std::vector<std::string> tree_warnings(const cos::Document& doc) {
    std::vector<std::string> out;
    for (const std::string& w : doc.warnings())
        if (w.starts_with("page tree")) out.push_back(w);
    return out;
}

// A kid that names its grandparent ends the loop there; its siblings after it are still listed,
// and the loop is named once however often the tree is walked.
TEST(ListPages, KidReferringBackToItsGrandparent) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 3 >>");
    b.add(3, "<< /Type /Pages /Kids [4 0 R] /Count 2 /Parent 2 0 R >>");
    // The reference back to the root stands between two pages on purpose: a walk that gave up at
    // the loop would list 5 and lose 6, and perhaps 7.
    b.add(4, "<< /Type /Pages /Kids [5 0 R 2 0 R 6 0 R] /Count 2 /Parent 3 0 R >>");
    b.add(5, "<< /Type /Page /Parent 4 0 R >>");
    b.add(6, "<< /Type /Page /Parent 4 0 R >>");
    b.add(7, "<< /Type /Page /Parent 2 0 R >>");
    cos::Document doc = load(b);
    EXPECT_EQ(numbers(list_pages(doc)), (std::vector<std::uint32_t>{5, 6, 7}));
    // A second walk over the same document, made before the warnings are read, so the single entry
    // expected below also shows that the loop is not reported again. The /Count values match the
    // pages found, so no count warning joins it.
    EXPECT_EQ(page_ids(doc)->size(), 3u);
    EXPECT_EQ(tree_warnings(doc),
              (std::vector<std::string>{"page tree loop: object 2 0 R is reached again from object 4 0 R; that branch "
                                        "was skipped"}));
}

// Trees as other producers' damaged files have them: each page reached is listed once, in walk
// order, whatever loops or repeats above it.
TEST(ListPages, DamagedTreesListEachPageReachedOnce) {
    struct Case {
        const char* name;
        std::map<std::uint32_t, std::string> nodes;  // besides the catalog (1) and pages 3, 4 and 5
        std::vector<std::uint32_t> pages;
    };
    // Loops are tried at the root, below it and in a node naming itself, and repeats both within
    // one /Kids and across two nodes. In the generation case 3 1 R must not bring in page 3 a
    // second time.
    const Case cases[] = {
        {"root names itself last", {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 2 0 R] /Count 3 >>"}}, {3, 4, 5}},
        {"cycle below the root",
         {{2, "<< /Type /Pages /Kids [6 0 R] /Count 3 >>"},
          {6, "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 3 /Parent 2 0 R >>"},
          {7, "<< /Type /Pages /Kids [4 0 R 6 0 R 5 0 R] /Count 2 /Parent 6 0 R >>"}},
         {3, 4, 5}},
        {"node names the root",
         {{2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>"},
          {6, "<< /Type /Pages /Kids [4 0 R 2 0 R 5 0 R] /Count 2 /Parent 2 0 R >>"}},
         {3, 4, 5}},
        {"page named twice", {{2, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>"}}, {3}},
        {"page named twice, another generation", {{2, "<< /Type /Pages /Kids [3 0 R 3 1 R 4 0 R] /Count 3 >>"}}, {3, 4}},
        {"page under two nodes",
         {{2, "<< /Type /Pages /Kids [6 0 R 7 0 R] /Count 3 >>"},
          {6, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
          {7, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"}},
         {3, 4}},
        // A chain that ends in a node naming itself reaches no page; the pages outside stay out.
        {"chain ending in itself",
         {{2, "<< /Type /Pages /Kids [6 0 R] /Count 1 >>"},
          {6, "<< /Type /Pages /Kids [7 0 R] /Count 1 /Parent 2 0 R >>"},
          {7, "<< /Type /Pages /Kids [7 0 R] /Count 1 /Parent 6 0 R >>"}},
         {}},
    };
    for (const Case& c : cases) {
        // Puts the case name into each failure message raised in this pass of the loop, as the
        // expectations themselves do not print it.
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        // All three pages exist in each file, whether or not its tree reaches them, so an
        // unreached page that turns up in the list would be noticed.
        for (std::uint32_t page : {3u, 4u, 5u}) b.add(page, "<< /Type /Page >>");
        for (const auto& [number, body] : c.nodes) b.add(number, body);
        cos::Document doc = load(b);
        EXPECT_EQ(numbers(list_pages(doc)), c.pages);
        // The ids-only walk has to find as many pages on the same document. In the last case that
        // is an empty list and not an absent one, because a page tree is there even though no page
        // is reached.
        EXPECT_EQ(page_ids(doc)->size(), c.pages.size());
    }
}

// Depth is no failure: a chain of 100,000 inner nodes lists its page with what the root gives.
TEST(ListPages, HundredThousandLevelsDeep) {
    constexpr std::uint32_t kLevels = 100'000;
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 300] >>");
    // Objects 3 to 100,001 are the inner nodes below the root. With the root that makes 100,000
    // levels, and the page becomes object 100,002. A walk that recursed once per level could run
    // out of call stack here.
    for (std::uint32_t n = 3; n < 2 + kLevels; ++n)
        b.add(n, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 /Parent {} 0 R >>", n + 1, n - 1));
    b.add(2 + kLevels, fmt::format("<< /Type /Page /Parent {} 0 R >>", 1 + kLevels));
    cos::Document doc = load(b);
    const auto pages = list_pages(doc);
    ASSERT_EQ(numbers(pages), (std::vector<std::uint32_t>{2 + kLevels}));
    // Only the root has a /MediaBox, so this box proves that inheritance reaches through all the
    // levels.
    EXPECT_EQ(visible_box(pages[0].dictionary, doc), (Rect{0, 0, 200, 300}));
    // Neither the depth nor the counts may be reported: each node says /Count 1 and holds one
    // page.
    EXPECT_TRUE(tree_warnings(doc).empty());
}

// /Count is not trusted: the pages found are listed and each node that miscounts them is named.
TEST(ListPages, CountDisagreeingWithTheKidsIsNamed) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 30 >>");
    // This node's /Count is right, so only the root may be named. The root holds page 5 through
    // this node and page 4 directly, which makes 2 against the 30 it gives.
    b.add(3, "<< /Type /Pages /Kids [5 0 R] /Count 1 >>");
    b.add(4, "<< /Type /Page >>");
    b.add(5, "<< /Type /Page >>");
    cos::Document doc = load(b);
    EXPECT_EQ(numbers(list_pages(doc)), (std::vector<std::uint32_t>{5, 4}));
    EXPECT_EQ(tree_warnings(doc),
              (std::vector<std::string>{"page tree node 2 0 R gives /Count 30 but holds 2 pages; the pages found are used"}));
}

TEST(ListPages, NodeKindsFollowTypeAndKids) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // No /Type with /Kids: a node. /Kids through a reference. Non-references are ignored.
    b.add(2, "<< /Kids 3 0 R >>");
    // The array mixes page-like objects, odd nodes and two entries that are no references at all.
    // Each referenced object below settles one question of what counts as a page.
    b.add(3, "[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R (x) 12]");
    b.add(4, "<< /Type /Page /Kids [10 0 R] >>");   // a page even with kids
    b.add(5, "<< /Foo 1 >>");                       // no /Type, no /Kids: a page
    b.add(6, "<< /Type /Pages >>");                 // an empty node
    b.add(7, "<< /Type /Pages /Kids 99 >>");        // kids not an array
    b.add(8, "(not a dictionary)");
    // A stream whose dictionary says /Type /Page is listed like a plain dictionary.
    b.add(9, "<< /Type /Page /Length 0 >>\nstream\n\nendstream");
    b.add(10, "<< /Type /Page >>");
    auto pages = list_pages(load(b));
    // Page 10 is absent because its only parent, object 4, is itself a page and its /Kids is not
    // followed. Objects 6, 7 and 8 give nothing and do not stop the walk.
    EXPECT_EQ(numbers(pages), (std::vector<std::uint32_t>{4, 5, 9}));
}

// The ids-only walk lists the pages of list_pages; it answers none when there is no page tree at all.
TEST(PageIds, OddNodesAndMissingTree) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Kids 3 0 R >>");
    // Besides the odd kids this repeats page 4 and names the root again, so the ids-only walk also
    // has to drop duplicates and loops.
    b.add(3, "[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 4 0 R 2 0 R (x) 12]");
    b.add(4, "<< /Type /Page /Kids [10 0 R] >>");
    b.add(5, "<< /Foo 1 >>");
    b.add(6, "<< /Type /Pages >>");
    b.add(7, "<< /Type /Pages /Kids 99 >>");
    b.add(8, "(not a dictionary)");
    b.add(9, "<< /Type /Page /Length 0 >>\nstream\n\nendstream");
    b.add(10, "<< /Type /Page >>");
    auto ids = page_ids(load(b));
    ASSERT_TRUE(ids);
    std::vector<std::uint32_t> got;
    for (const auto& id : *ids) got.push_back(id.number);
    EXPECT_EQ(got, (std::vector<std::uint32_t>{4, 5, 9}));
    // Holds the two walks together: a new rule for what counts as a page has to go into both.
    EXPECT_EQ(got, numbers(list_pages(load(b))));

    PdfBuilder direct;
    // Here /Pages is a dictionary written in place and not a reference, which counts as no page
    // tree. page_ids then has no value at all, which callers can tell apart from a tree without
    // pages.
    direct.add(1, "<< /Type /Catalog /Pages << /Type /Pages /Kids [3 0 R] >> >>");
    direct.add(3, "<< /Type /Page >>");
    EXPECT_FALSE(page_ids(load(direct)));
    auto one = page_ids(load(PdfBuilder::minimal()));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 1u);
}

TEST(ListPages, UnusableCatalogGivesNoPages) {
    PdfBuilder direct;
    direct.add(1, "<< /Type /Catalog /Pages << /Type /Pages /Kids [3 0 R] >> >>");
    direct.add(3, "<< /Type /Page >>");
    EXPECT_TRUE(list_pages(load(direct)).empty());

    cos::Document doc = load(PdfBuilder::minimal());
    // Shows that the document lists a page before its trailer is changed; without this the empty
    // results below would prove little.
    ASSERT_EQ(list_pages(doc).size(), 1u);
    // The catalog is sound and its /Pages is a reference, but /Root holds it directly. That alone
    // makes the list empty. The document has already been walked once, so the earlier result must
    // not be returned again.
    doc.set_trailer_entry("Root", Object(parse_dict("<< /Type /Catalog /Pages 2 0 R >>")));
    EXPECT_TRUE(list_pages(doc).empty());
    doc.set_trailer_entry("Root", Object(cos::ObjectId{3, 0}));  // a page, which has no /Pages
    EXPECT_TRUE(list_pages(doc).empty());
}

// Many nodes sharing one large /Kids array: the walk ends without its stack growing quadratically.
TEST(ListPages, SharedKidsArrayStaysBounded) {
    constexpr std::uint32_t kNodes = 20'000;
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids 3 0 R >>");
    std::string kids = "[";
    for (std::uint32_t i = 0; i < kNodes; ++i) {
        // Each of the 20,000 nodes uses the same array of 20,001 kids. Stacking the full array
        // again for each node would mean about 400 million entries.
        kids += fmt::format("{} 0 R ", 10 + i);
        b.add(10 + i, "<< /Type /Pages /Kids 3 0 R >>");
    }
    // The only page stands last in the shared array, behind all the nodes. It is reachable from
    // each of them and must still be listed once.
    b.add(3, kids + "4 0 R]");
    b.add(4, "<< /Type /Page >>");
    auto pages = list_pages(load(b));
    EXPECT_EQ(numbers(pages), (std::vector<std::uint32_t>{4}));
}

// At most 1,000,000 tree objects are processed; kids that name no object count as well. Here the
// node, the first page and the missing kids make 999,999, so the next page is the last processed.
TEST(ListPages, AtMostAMillionTreeObjectsAreProcessed) {
    cos::Document doc = cos::Document::new_document();
    const auto page = [&] { return doc.add_object(Object(parse_dict("<< /Type /Page >>"))); };
    // The declarators are evaluated left to right, so the three pages are separate objects created
    // in this order.
    const cos::ObjectId first = page(), last_processed = page(), dropped = page();
    cos::Array kids{Object(first)};
    // Adds 999,997 distinct references numbered from 10,000,000 up, far beyond the objects this
    // document holds. Being distinct, they cannot be passed over as repeats, and each uses up one
    // step of the limit.
    for (std::uint32_t i = 0; i < kMaxTreeNodes - 3; ++i) kids.push_back(Object(cos::ObjectId{10'000'000 + i, 0}));
    kids.push_back(Object(last_processed));
    kids.push_back(Object(dropped));
    cos::Dictionary node = parse_dict("<< /Type /Pages >>");
    node.set("Kids", Object(std::move(kids)));
    cos::Dictionary catalog = parse_dict("<< /Type /Catalog >>");
    // Objects are added from the inside out, since each outer one needs the id of the one it
    // refers to. The node goes in by reference because a /Pages written in place is not followed.
    catalog.set("Pages", Object(doc.add_object(Object(std::move(node)))));
    doc.set_trailer_entry("Root", Object(doc.add_object(Object(std::move(catalog)))));
    const auto pages = list_pages(doc);
    ASSERT_EQ(pages.size(), 2u);
    // The missing kids lie between the two pages, so the second is listed only if they are passed
    // over without ending the walk. The third page would be object 1,000,001 and is left out.
    EXPECT_EQ(pages[0].id, first);
    EXPECT_EQ(pages[1].id, last_processed);
}

// The strict reader: it wants exactly four finite numbers and otherwise answers none, with no
// fallback box. Corners may come in either order and are sorted to lower left and upper right.
TEST(ReadRect, Cases) {
    cos::Document doc = cos::Document::new_document();
    const cos::ObjectId number = doc.add_object(Object(792));
    const cos::ObjectId box = doc.add_object(array({0, 0, 10, 20}));
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Object value;
        std::optional<Rect> expected;
    };
    // A name among the elements is left out before counting, so [0 /x 0 612 792] still has four
    // numbers. visible_box and shown_box instead let such an element take a place as 0. References
    // are followed for the array as well as for single elements.
    const Case cases[] = {
        {"ordered", array({0, 0, 612, 792}), Rect{0, 0, 612, 792}},
        {"reversed corners", array({612, 792, 0, 0}), Rect{0, 0, 612, 792}},
        {"mixed corners", array({612, 0, 0, 792}), Rect{0, 0, 612, 792}},
        {"reals", array({0.5, 1.5, 2.5, 3.5}), Rect{0.5, 1.5, 2.5, 3.5}},
        {"three numbers", array({0, 0, 612}), std::nullopt},
        {"five numbers", array({0, 0, 612, 792, 1}), std::nullopt},
        {"infinite", array({0, 0, inf, 792}), std::nullopt},
        {"nan", array({0, nan, 612, 792}), std::nullopt},
        {"name skipped", array({0, Object::name("x"), 0, 612, 792}), Rect{0, 0, 612, 792}},
        {"element reference", array({0, 0, 612, Object(number)}), Rect{0, 0, 612, 792}},
        {"array reference", Object(box), Rect{0, 0, 10, 20}},
        {"not an array", Object(612), std::nullopt},
        {"dangling reference", Object(cos::ObjectId{999, 0}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(read_rect(doc, &c.value), c.expected) << c.what;
    // A null pointer is accepted and answers none, so the result of a dictionary lookup can be
    // passed on without a check.
    EXPECT_EQ(read_rect(doc, nullptr), std::nullopt);
}

// The result is the overlap of both boxes: [100 100 700 700] on a 612 by 792 page is cut to 100,
// 100, 612, 700. A /CropBox that lies outside, or only touches an edge, is ignored and the whole
// /MediaBox stays.
TEST(VisibleBox, CropBoxClipsWhenItOverlaps) {
    cos::Document doc = cos::Document::new_document();
    struct Case {
        const char* page;
        Rect expected;
    };
    // A missing /MediaBox, or one that is not an array, gives 612 by 792, while an array with no
    // usable area gives A4. For [10 20 /x 300 400] the four values are 10, 20, 0, 300, which sort
    // to 0, 20, 10, 300. For [0 0 612] the height is 0, so A4 is used, and a /CropBox beside it is
    // then ignored even if it would fit inside.
    const Case cases[] = {
        {"<< /MediaBox [0 0 612 792] /CropBox [100 100 700 700] >>", {100, 100, 612, 700}},
        {"<< /MediaBox [0 0 612 792] /CropBox [700 700 800 800] >>", {0, 0, 612, 792}},
        {"<< /MediaBox [0 0 612 792] /CropBox [612 0 700 792] >>", {0, 0, 612, 792}},  // touching only
        {"<< /MediaBox [0 0 200 300] /CropBox [0 0 1] /TrimBox [1 1 2 2] >>", {0, 0, 200, 300}},
        {"<< >>", {0, 0, 612, 792}},
        {"<< /MediaBox 5 >>", {0, 0, 612, 792}},
        // Read as the page interpreter shows the page: the first four elements, any missing or not a
        // number as 0, and a box with no width or height A4 from its lower left corner.
        {"<< /MediaBox [0 0 Tr 612 792] >>", {0, 0, kA4Width, kA4Height}},
        {"<< /MediaBox [0 0 null 612 792] >>", {0, 0, kA4Width, kA4Height}},
        {"<< /MediaBox [10 20 /x 300 400] >>", {0, 20, 10, 300}},
        {"<< /MediaBox [0 0 300 400 5] >>", {0, 0, 300, 400}},
        {"<< /MediaBox [100 200] >>", {0, 0, 100, 200}},
        {"<< /MediaBox [50 60 700] >>", {50, 0, 700, 60}},
        {"<< /MediaBox [50 60 50 900] >>", {50, 60, 50 + kA4Width, 60 + kA4Height}},
        {"<< /MediaBox [0 0 0 0] >>", {0, 0, kA4Width, kA4Height}},
        {"<< /MediaBox [] >>", {0, 0, kA4Width, kA4Height}},
        {"<< /MediaBox [0 0 612 0.0001] >>", {0, 0, kA4Width, kA4Height}},
        {"<< /MediaBox [0 0 612] >>", {0, 0, kA4Width, kA4Height}},
        {"<< /MediaBox [0 0 612] /CropBox [10 10 20 20] >>", {0, 0, kA4Width, kA4Height}},
        {"<< /MediaBox [0 0 612 792] /CropBox [0 0 /x 300 400] >>", {0, 0, 612, 792}},
        {"<< /MediaBox [0 0 612 792] /CropBox [0 0 300 400 Tr] >>", {0, 0, 300, 400}},
        {"<< /MediaBox [0 0 612 792] /CropBox 5 >>", {0, 0, 612, 792}},
    };
    for (const Case& c : cases) EXPECT_EQ(visible_box(parse_dict(c.page), doc), c.expected) << c.page;
}

// Differs from visible_box where /MediaBox is missing or not an array: the answer here is A4 and
// not 612 by 792. Change the two tables together only where both functions are meant to change.
TEST(ShownBox, ReadAsTheInterpreterShowsThePage) {
    cos::Document doc = cos::Document::new_document();
    const cos::ObjectId number = doc.add_object(Object(792));
    const cos::ObjectId box = doc.add_object(Object(cos::Array{Object(0), Object(0), Object(10), Object(20)}));
    constexpr double a4w = kA4Width, a4h = kA4Height;
    struct Case {
        // A std::string and not a literal, because two of the cases splice in object numbers that
        // are known only once the document has been filled.
        std::string page;
        Rect expected;
    };
    // A short /CropBox is filled up with 0 in the same way: [10 10 20] reads as 10, 10, 20, 0 and
    // sorts to 10, 0, 20, 10. [/x 10 20 30] starts at 0. Elements after the fourth are ignored.
    const Case cases[] = {
        {"<< /MediaBox [0 0 612 792] >>", {0, 0, 612, 792}},
        {"<< /MediaBox [612 792 0 0] >>", {0, 0, 612, 792}},
        {"<< /MediaBox [0 0 612 792 5] >>", {0, 0, 612, 792}},
        {"<< /MediaBox [0 0 612 " + std::to_string(number.number) + " 0 R] >>", {0, 0, 612, 792}},
        {"<< /MediaBox " + std::to_string(box.number) + " 0 R >>", {0, 0, 10, 20}},
        // A stray word or a missing entry counts as 0, a side of zero gives A4 from the lower left.
        {"<< /MediaBox [\\x01 \\x01 792] >>", {0, 0, a4w, a4h}},
        {"<< /MediaBox [0 0 612] >>", {0, 0, a4w, a4h}},
        {"<< /MediaBox [10 20 612 20] >>", {10, 20, 10 + a4w, 20 + a4h}},
        {"<< /MediaBox [0 /x 0 612 792] >>", {0, 0, a4w, a4h}},
        {"<< /MediaBox [0 0 612 (792)] >>", {0, 0, a4w, a4h}},
        {"<< /MediaBox 612 >>", {0, 0, a4w, a4h}},
        {"<< >>", {0, 0, a4w, a4h}},
        {"<< /MediaBox [0 0 612 792] /CropBox [100 100 700 700] >>", {100, 100, 612, 700}},
        {"<< /MediaBox [0 0 612 792] /CropBox [700 700 800 800] >>", {0, 0, 612, 792}},
        {"<< /MediaBox [0 0 612 792] /CropBox [10 10 20] >>", {10, 0, 20, 10}},
        {"<< /MediaBox [0 0 612 792] /CropBox [/x 10 20 30] >>", {0, 10, 20, 30}},
        {"<< /MediaBox [0 0 612] /CropBox [10 10 20 20] >>", {0, 0, a4w, a4h}},
    };
    for (const Case& c : cases) EXPECT_EQ(shown_box(parse_dict(c.page), doc), c.expected) << c.page;
}

// Values are brought into 0 to 359 and then down to a multiple of 90: 450 gives 90, 100 gives 90
// and -90 gives 270. A real counts only when it is whole, so 180.0 turns the page and 90.5 does
// not. A reference is followed, and anything that is no number gives 0.
TEST(Rotation, ReducedToQuarterTurns) {
    cos::Document doc = cos::Document::new_document();
    const cos::ObjectId ninety = doc.add_object(Object(90));
    struct Case {
        Object value;
        int expected;
    };
    const Case cases[] = {
        {Object(90), 90}, {Object(-90), 270}, {Object(450), 90}, {Object(100), 90}, {Object(90.5), 0},
        {Object(180.0), 180}, {Object(-360), 0}, {Object(1e300), 0 /* saturates to INT64_MAX: 7 mod 360 */},
        {Object::name("R90"), 0}, {Object(ninety), 90},
    };
    for (const Case& c : cases) {
        cos::Dictionary page;
        page.set("Rotate", c.value);
        // Works the huge case out from the integer limit: the remainder 7 goes down to 0, the same
        // as the table says.
        const std::int64_t saturated = std::numeric_limits<std::int64_t>::max() % 360;
        const int expected = c.value == Object(1e300) ? static_cast<int>(saturated - saturated % 90) : c.expected;
        EXPECT_EQ(rotation(page, doc), expected);
    }
    EXPECT_EQ(rotation(cos::Dictionary{}, doc), 0);
}

// page_size gives the visible box as shown, with width and height swapped at 90 and 270 degrees.
TEST(PageGeometry, RotatedLetterPage) {
    cos::Document doc = cos::Document::new_document();
    struct Case {
        const char* page;
        std::pair<double, double> size;
        PageGeometry geometry;
    };
    // Read in the order of a PDF matrix, the six numbers take a point of the shown page back to
    // page coordinates. At 90 degrees the shown corner 0, 0 gives 612, 0 and the opposite corner
    // 792, 612 gives 0, 792. With a /CropBox the offset also carries the box's corner, as in 100,
    // 100 without rotation and 100, 700 at 270.
    const Case cases[] = {
        {"<< /MediaBox [0 0 612 792] >>", {612, 792}, {1, 0, 0, 1, 0, 0}},
        {"<< /MediaBox [0 0 612 792] /Rotate 90 >>", {792, 612}, {0, 1, -1, 0, 612, 0}},
        {"<< /MediaBox [0 0 612 792] /Rotate -90 >>", {792, 612}, {0, -1, 1, 0, 0, 792}},
        {"<< /MediaBox [0 0 612 792] /Rotate 180 >>", {612, 792}, {-1, 0, 0, -1, 612, 792}},
        {"<< /MediaBox [0 0 612 792] /CropBox [100 100 700 700] >>", {512, 600}, {1, 0, 0, 1, 100, 100}},
        {"<< /MediaBox [0 0 612 792] /CropBox [100 100 700 700] /Rotate 270 >>", {600, 512}, {0, -1, 1, 0, 100, 700}},
    };
    for (const Case& c : cases) {
        cos::Dictionary page = parse_dict(c.page);
        EXPECT_EQ(page_size(page, doc), c.size) << c.page;
        EXPECT_EQ(page_geometry(page, doc), c.geometry) << c.page;
    }
}

// Page 3 has no /Rotate of its own. The swapped size comes out only if the dictionary from
// list_pages carries the root's value.
TEST(PageGeometry, InheritedRotationCounts) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Rotate 90 /MediaBox [0 0 612 792] >>");
    b.add(3, "<< /Type /Page >>");
    cos::Document doc = load(b);
    auto pages = list_pages(doc);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(page_size(pages[0].dictionary, doc), (std::pair<double, double>{792, 612}));
}

// Page counts agree with qpdf on the corpus files qpdf accepts.
TEST(ListPages, CorpusPageCountsMatchQpdf) {
    const std::string corpus = QW_CORPUS_DIR;
    std::ifstream manifest(corpus + "/MANIFEST.tsv");
    if (!manifest) GTEST_SKIP() << "no corpus at " << corpus;
    if (!qw::testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    std::string line;
    // Reads past the first line, so the loop starts with the second.
    std::getline(manifest, line);
    int compared = 0;
    while (std::getline(manifest, line)) {
        std::vector<std::string> f;
        std::size_t start = 0;
        // Splits at each tab and keeps empty fields, so that field positions stay fixed; the text
        // after the last tab is added below.
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            f.push_back(line.substr(start, tab - start));
        f.push_back(line.substr(start));
        // The size is tested first, as fields up to index 7 are read afterwards. Rows whose fifth
        // field is not 0 are left out of the comparison.
        if (f.size() < 9 || f[4] != "0") continue;
        const std::string path = corpus + "/" + f[0];
        const std::string password = f[7] == "?" ? "" : f[7];
        const std::string command =
            fmt::format("qpdf --password='{}' --show-npages '{}' 2>/dev/null", password, path);
        // The deleter closes the pipe on each way out of this pass, including the continue and the
        // early return of a failed ASSERT.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        ASSERT_TRUE(pipe);
        char buffer[64] = {};
        // No output means there is no count to compare, so the file is passed over and not added
        // to the tally.
        if (!fgets(buffer, sizeof buffer, pipe.get())) continue;
        const long expected = std::strtol(buffer, nullptr, 10);
        auto doc = password.empty() ? cos::Document::load(qw::testing::shared(qw::testing::read_file(path)))
                                    : cos::Document::load(qw::testing::shared(qw::testing::read_file(path)), password);
        ASSERT_TRUE(doc) << f[0];
        EXPECT_EQ(static_cast<long>(list_pages(*doc).size()), expected) << f[0];
        ++compared;
    }
    // Keeps the test from passing on nothing: if rows or tool runs were skipped across the board,
    // fewer than 31 comparisons would fail here.
    EXPECT_GT(compared, 30);
}

namespace {

// The keyed walk on a fresh copy lists the same pages, with the same values for the listed keys.
void expect_keyed_walk_like_full(const std::string& bytes, const std::string& what, bool intact) {
    constexpr std::string_view wanted[] = {"Annots", "MediaBox", "CropBox", "Rotate", "Parent"};
    // Each walk gets a document of its own, so that objects already read in full by one walk
    // cannot hide what another leaves out.
    auto whole = cos::Document::load(qw::testing::shared(bytes));
    auto keyed = cos::Document::load(qw::testing::shared(bytes));
    auto noded = cos::Document::load(qw::testing::shared(bytes));
    ASSERT_TRUE(whole && keyed && noded) << what;
    const auto full = list_pages(*whole);
    const auto part = list_pages(*keyed, wanted);
    const auto nodes = list_page_nodes(*noded, wanted);
    // The page lists must match before the loop, which indexes all three results by the same
    // position.
    ASSERT_EQ(numbers(part), numbers(full)) << what;
    ASSERT_EQ(nodes.size(), full.size()) << what;
    for (std::size_t i = 0; i < full.size(); ++i) {
        EXPECT_EQ(nodes[i].id, full[i].id) << what << " page " << i;
        for (std::string_view key : wanted) {
            const Object* a = part[i].dictionary.get(key);
            const Object* b = full[i].dictionary.get(key);
            const Object* c = nodes[i].get(key);
            ASSERT_EQ(a != nullptr, b != nullptr) << what << " page " << i << " /" << key;
            ASSERT_EQ(c != nullptr, b != nullptr) << what << " page " << i << " /" << key;
            if (a) {
                EXPECT_EQ(*a, *b) << what << " page " << i << " /" << key;
                EXPECT_EQ(*c, *b) << what << " page " << i << " /" << key;
            }
        }
        // An intact file's pages are read in part; a damaged one may be read whole.
        if (intact) {
            // /Resources is not among the wanted keys, so its absence shows that the page was not
            // copied whole, even where the page or an ancestor has one.
            EXPECT_FALSE(part[i].dictionary.contains_key("Resources")) << what;
        }
    }
}

}  // namespace

TEST(ListPages, KeyedWalkListsThePagesOfTheFullWalk) {
    // The first tree is about inheritance and references, the second about odd nodes. Its object 5
    // has /Type twice and a string with nested parentheses, so both ways of reading must settle a
    // repeated key alike and step over the string correctly.
    const std::vector<std::map<std::uint32_t, std::string>> trees = {
        {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 8 0 R] /MediaBox [0 0 595 842] /Rotate 90 /Resources 9 0 R >>"},
         {3, "<< /Type /Page /Parent 2 0 R /Annots [11 0 R] /Contents 12 0 R >>"},
         {4, "<< /Type /Page /Rotate 0 /Parent 2 0 R /Resources << /Font << /F1 13 0 R >> >> >>"},
         {8, "<< /Type /Pages /Kids [10 0 R] /MediaBox [0 0 100 200] /CropBox [1 1 50 50] >>"},
         {9, "<< /Font << >> >>"},
         {10, "<< /Type /Page /CropBox [0 0 10 10] /Annots 14 0 R >>"},
         {14, "[11 0 R]"}},
        {{2, "<< /Kids 3 0 R >>"},
         {3, "[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R (x) 12 4 0 R]"},
         {4, "<< /Type /Page /Kids [10 0 R] >>"},
         {5, "<< /Foo (a (nested) string) /Type /Page /Type /Pages /Kids [] >>"},
         {6, "<< /Type /Pages >>"},
         {7, "<< /Type /Pages /Kids [2 0 R] >>"},
         {8, "(not a dictionary)"},
         {9, "<< /Type /Page /Length 0 >>\nstream\n\nendstream"},
         {10, "<< /Type /Page >>"}},
    };
    for (std::size_t t = 0; t < trees.size(); ++t) {
        PdfBuilder b;
        b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        for (const auto& [n, body] : trees[t]) b.add(n, body);
        expect_keyed_walk_like_full(b.build(), "tree " + std::to_string(t), true);
    }
    const std::string corpus = QW_CORPUS_DIR;
    std::ifstream manifest(corpus + "/MANIFEST.tsv");
    // The built trees have been checked by this point; only the corpus part is skipped.
    if (!manifest) GTEST_SKIP() << "no corpus at " << corpus;
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        const std::string path = line.substr(0, line.find('\t'));
        // The length test comes first because the suffix is cut at size minus 4. Paths under
        // encrypted/ are left out, as the helper loads without a password.
        if (path.size() < 5 || path.substr(path.size() - 4) != ".pdf" || path.starts_with("encrypted/")) continue;
        const std::string bytes = qw::testing::read_file(corpus + "/" + path);
        // Files that do not load are passed over here, since the helper treats a failed load as a
        // test failure. The rest count as not intact, so their pages may hold more than the wanted
        // keys.
        if (cos::Document::load(qw::testing::shared(bytes))) expect_keyed_walk_like_full(bytes, path, false);
    }
}
