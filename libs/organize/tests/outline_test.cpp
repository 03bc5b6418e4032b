/*
 * Checks bookmark edits and outline reading on small PDFs that are built object by object and then
 * loaded. An edit names its target by a path of zero-based indexes, so {1, 2} is the third child
 * of the second top-level item. After an edit, tree renders the titles as nested text, and
 * expect_consistent compares the stored root count with its own walk and the saved file with
 * qpdf's reading. The walks share one set of visited ids, seeded with the root, which is what ends
 * them when links form a loop.
 */
#include <functional>

#include <nlohmann/json.hpp>

#include "fixture.hpp"
#include "quirewell/organize/outline.hpp"

namespace qw::organize {
namespace {

using testing::load;
using testing::text;

// Three pages; outline A, B (closed, children B0..B3), C.
testing::PdfBuilder outlined() {
    // The tests rely on the numbering here: page 1 is object 5 and page 2 is object 7. The outline
    // takes 50 to 57, clear of the pages.
    testing::PdfBuilder b = testing::pages_pdf(3, "/Outlines 50 0 R ");
    // Count is 3 and not 7 because B is closed, so its four children are not visible.
    b.add(50, "<< /Type /Outlines /First 51 0 R /Last 53 0 R /Count 3 >>");
    b.add(51, "<< /Title (A) /Parent 50 0 R /Next 52 0 R /Dest [3 0 R /Fit] >>");
    // A negative Count marks a closed item, and its size is the number of children that opening it
    // would show. B reaches its page through an action in /A, where A uses /Dest, so the
    // destination test can check that the action goes away.
    b.add(52, "<< /Title (B) /Parent 50 0 R /Prev 51 0 R /Next 53 0 R /First 54 0 R /Last 57 0 R /Count -4 "
              "/A << /S /GoTo /D [5 0 R /Fit] >> >>");
    b.add(53, "<< /Title (C) /Parent 50 0 R /Prev 52 0 R >>");
    // B0 to B3 become objects 54 to 57. For i = 2 the links are Prev 55 and Next 57; the two ends
    // leave out the link they lack.
    for (std::uint32_t i = 0; i < 4; ++i)
        b.add(54 + i, fmt::format("<< /Title (B{}) /Parent 52 0 R {} {} >>", i,
                                  i > 0 ? fmt::format("/Prev {} 0 R", 53 + i) : "",
                                  i < 3 ? fmt::format("/Next {} 0 R", 55 + i) : ""));
    return b;
}

// Titles as nested text, "A, B(B0, B1), C", by our own walk.
std::string tree(const cos::Document& doc, cos::ObjectId item, VisitedIds& visited) {
    std::string out;
    // One set serves the whole recursion. With a fresh set at each level, a link back to an
    // ancestor would recurse without end.
    for (cos::ObjectId child : outline_children(doc, item.number, visited)) {
        if (!out.empty()) out += ", ";
        // Each child must be a dictionary, and a Title that is present must be a string, because
        // both results are dereferenced unchecked. A missing Title gives "?".
        const cos::Object* title = doc.get(child)->dict()->get("Title");
        out += title ? cos::decode_text_string(title->as_string()->bytes) : "?";
        const std::string kids = tree(doc, child, visited);
        if (!kids.empty()) out += "(" + kids + ")";
    }
    return out;
}

std::string tree(const cos::Document& doc) {
    const auto root = outline_root(doc);
    if (!root) return "none";
    // The root counts as visited from the start, so a link back to it is not listed as a child.
    VisitedIds visited{*root};
    return tree(doc, *root, visited);
}

// The notation must stay identical to that of tree, including the "?" for a missing title, since
// the two strings are compared directly. Each item needs a "kids" entry: operator[] on const JSON
// requires the key to exist.
std::string json_tree(const nlohmann::json& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ", ";
        out += item.value("title", "?");
        const std::string kids = json_tree(item["kids"]);
        if (!kids.empty()) out += "(" + kids + ")";
    }
    return out;
}

// The root Count equals the items visible with the stored open states, and qpdf reads the same tree.
void expect_consistent(const cos::Document& doc) {
    const auto root = outline_root(doc);
    // A failed ASSERT leaves only this helper; the calling test carries on after it.
    ASSERT_TRUE(root);
    std::int64_t visible = 0;
    std::vector<cos::ObjectId> stack{*root};
    VisitedIds visited{*root};
    while (!stack.empty()) {
        const cos::ObjectId id = stack.back();
        stack.pop_back();
        for (cos::ObjectId child : outline_children(doc, id.number, visited)) {
            // A child is counted before its own state is looked at: it is visible because its
            // parent is open, and its children are visible only if its Count is positive. For the
            // outline built above, A, B and C are counted, B with -4 is not pushed, and the total
            // is 3.
            ++visible;
            const auto count = doc.get(child)->dict()->get_integer("Count");
            if (count && *count > 0) stack.push_back(child);
        }
    }
    // An outline with no visible items may leave Count out, which reads as 0.
    EXPECT_EQ(doc.get(*root)->dict()->get_integer("Count").value_or(0), visible);
    const testing::SavedFile file(doc);
    testing::expect_qpdf_clean(file);
    // Without qpdf installed, the counts are still checked and only the comparison of trees is
    // left out.
    if (!qw::testing::have_tool("qpdf")) return;
    const auto json = nlohmann::json::parse(testing::run(fmt::format("qpdf --json --json-key=outlines '{}'", file.path())));
    EXPECT_EQ(json_tree(json["outlines"]), tree(doc));
}

TEST(Bookmarks, FirstBookmarkCreatesTheOutline) {
    cos::Document doc = load(testing::pages_pdf(2));
    // Position 5 in an empty outline is cut to the end, so the new path is {0}.
    auto path = add_bookmark(doc, {}, 5, "Intro", 1);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, BookmarkPath{0});
    const auto root = outline_root(doc);
    ASSERT_TRUE(root);
    const cos::Dictionary& r = *doc.get(*root)->dict();
    EXPECT_EQ(text(*r.get("Type")), "/Outlines");
    EXPECT_EQ(r.get_reference("First"), r.get_reference("Last"));
    EXPECT_EQ(r.get_integer("Count"), 1);
    const cos::Dictionary& item = *doc.get(*r.get_reference("First"))->dict();
    // Comparing the whole dictionary also shows that a lone item gets no Prev, Next or Count. Page
    // 1 is object 5.
    EXPECT_EQ(text(cos::Object(item)), fmt::format("<</Title (Intro)/Dest [5 0 R /XYZ null null null]/Parent {}>>",
                                                   cos::to_string(*root)));
    expect_consistent(doc);
}

TEST(Bookmarks, Refusals) {
    testing::PdfBuilder looping = outlined();
    // B3 links back to B0, so looking up {1, 5} must stop after four children instead of wrapping
    // round to B1.
    looping.add(57, "<< /Title (B3) /Parent 52 0 R /Prev 56 0 R /Next 54 0 R >>");
    cos::Document doc = load(looping);
    struct Case {
        std::function<OutlineError()> call;
        std::string message;
    };
    // Generic because the calls return different result types: adding and moving give a path,
    // deleting gives no value.
    auto error_of = [](auto result) { return result.error(); };
    const std::vector<Case> cases = {
        {[&] { return error_of(add_bookmark(doc, {}, 0, "   ", 0)); }, "the title must not be empty"},
        {[&] { return error_of(rename_bookmark(doc, {0}, "\t \n")); }, "the title must not be empty"},
        {[&] { return error_of(rename_bookmark(doc, {1, 5}, "x")); }, "there is no bookmark at [1, 5]"},
        {[&] { return error_of(delete_bookmark(doc, {})); }, "there is no bookmark at []"},
        {[&] { return error_of(move_bookmark(doc, {0}, {0, 3}, 0)); }, "a bookmark cannot be moved inside itself"},
        {[&] { return error_of(move_bookmark(doc, {1}, {1}, 0)); }, "a bookmark cannot be moved inside itself"},
        {[&] { return error_of(move_bookmark(doc, {}, {2}, 0)); }, "a bookmark cannot be moved inside itself"},
        {[&] { return error_of(set_bookmark_destination(doc, {0}, 3)); }, "page 3 does not exist"},
        {[&] { return error_of(add_bookmark(doc, {7}, 0, "x", 0)); }, "there is no bookmark at [7]"},
    };
    // All cases hold the same document by reference. Equal bytes before and after show that no
    // refused call changed anything, even partly.
    const std::string before = testing::saved(doc);
    for (const Case& c : cases) EXPECT_EQ(to_string(c.call()), c.message);
    EXPECT_EQ(testing::saved(doc), before);
    EXPECT_EQ(to_string(OutlineError::no_bookmark({0, 5})), "there is no bookmark at [0, 5]");
}

TEST(Bookmarks, EditsKeepLinksAndCounts) {
    struct Case {
        const char* name;
        std::function<OutlineResult<BookmarkPath>(cos::Document&)> edit;
        BookmarkPath path;
        std::string tree;
    };
    // Gives deletions the same result type as the other edits. They have no path to report, so
    // their cases expect an empty one.
    auto done = [](OutlineResult<void> r) -> OutlineResult<BookmarkPath> {
        if (!r) return std::unexpected(r.error());
        return BookmarkPath{};
    };
    // The returned path holds after the edit, not before it. Moving A from {0} into B shifts B
    // from 1 to 0, so A ends at {0, 0} and not {1, 0}. Position 99 under B is cut to 4, the end of
    // its four children, and the spaces around "new" are kept.
    const std::vector<Case> cases = {
        {"append at 99 under B", [](cos::Document& d) { return add_bookmark(d, {1}, 99, " new ", 0); }, {1, 4},
         "A, B(B0, B1, B2, B3,  new ), C"},
        {"child of a leaf opens it", [](cos::Document& d) { return add_bookmark(d, {0}, 0, "a0", 0); }, {0, 0},
         "A(a0), B(B0, B1, B2, B3), C"},
        {"move (0) under (1) at 0", [](cos::Document& d) { return move_bookmark(d, {0}, {1}, 0); }, {0, 0},
         "B(A, B0, B1, B2, B3), C"},
        {"move (1, 2) to (1) at 0", [](cos::Document& d) { return move_bookmark(d, {1, 2}, {1}, 0); }, {1, 0},
         "A, B(B2, B0, B1, B3), C"},
        {"move (2) to the top at 0", [](cos::Document& d) { return move_bookmark(d, {2}, {}, 0); }, {0},
         "C, A, B(B0, B1, B2, B3)"},
        {"delete B", [&](cos::Document& d) { return done(delete_bookmark(d, {1})); }, {}, "A, C"},
        {"delete B1", [&](cos::Document& d) { return done(delete_bookmark(d, {1, 1})); }, {}, "A, B(B0, B2, B3), C"},
    };
    for (const Case& c : cases) {
        // Each case loads its own copy, because its paths assume the unedited outline.
        cos::Document doc = load(outlined());
        auto path = c.edit(doc);
        ASSERT_TRUE(path) << c.name << ": " << to_string(path.error());
        EXPECT_EQ(*path, c.path) << c.name;
        EXPECT_EQ(tree(doc), c.tree) << c.name;
        expect_consistent(doc);
    }

    cos::Document doc = load(outlined());
    // B starts closed with -4. The fifth child opens it, so its Count becomes 5 and the root's
    // becomes 3 + 5 = 8.
    ASSERT_TRUE(add_bookmark(doc, {1}, 0, "first of B", 2));
    EXPECT_EQ(doc.get(52)->dict()->get_integer("Count"), 5);  // opened
    EXPECT_EQ(doc.get(50)->dict()->get_integer("Count"), 8);
    expect_consistent(doc);

    // Deleting the only child removes First, Last and Count.
    cos::Document single = load(outlined());
    // A goes from leaf to open parent and back, and must end without the keys of a parent.
    ASSERT_TRUE(add_bookmark(single, {0}, 0, "only", 0));
    ASSERT_TRUE(delete_bookmark(single, {0, 0}));
    for (const char* key : {"First", "Last", "Count"}) EXPECT_FALSE(single.get(51)->dict()->contains_key(key)) << key;
    expect_consistent(single);
}

TEST(Bookmarks, RenameAndDestination) {
    cos::Document doc = load(outlined());
    // The baseline is an incremental save before any edit. Renaming A to its present title must
    // give the same bytes, so it must not mark the object as changed.
    const auto unchanged = doc.save_incremental({});
    ASSERT_TRUE(unchanged);
    ASSERT_TRUE(rename_bookmark(doc, {0}, "A"));
    const auto renamed = doc.save_incremental({});
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->joined(), unchanged->joined());  // nothing written
    // The title comes back with its outer spaces and its non-ASCII letter. Blanks matter only for
    // the check that refuses a title made of nothing else.
    ASSERT_TRUE(rename_bookmark(doc, {0}, "  Caf\xC3\xA9 "));
    EXPECT_EQ(cos::decode_text_string(doc.get(51)->dict()->get("Title")->as_string()->bytes), "  Caf\xC3\xA9 ");
    // Page 2 is the third page, object 7. The PDF format does not allow /Dest and /A in the same
    // item, so setting the destination has to remove B's action.
    ASSERT_TRUE(set_bookmark_destination(doc, {1}, 2));
    EXPECT_EQ(text(*doc.get(52)->dict()->get("Dest")), "[7 0 R /XYZ null null null]");
    EXPECT_FALSE(doc.get(52)->dict()->contains_key("A"));
    expect_consistent(doc);
}

// Titles of a read tree as nested text, "A, B(B0, B1), C".
std::string titles(const std::vector<OutlineNode>& nodes) {
    std::string out;
    for (const OutlineNode& node : nodes) {
        if (!out.empty()) out += ", ";
        const cos::Object* title = node.item->dict()->get("Title");
        // Takes the raw bytes without decoding, which is enough for the ASCII titles here. Unlike
        // tree, it accepts a Title that is not a string and shows "?".
        out += title && title->as_string() ? title->as_string()->bytes : "?";
        if (!node.children.empty()) out += "(" + titles(node.children) + ")";
    }
    return out;
}

TEST(ReadOutlineTree, LimitsLoopsAndDirectItems) {
    // Reading starts from a reference to the first item, not from the outline root.
    const cos::Object first(cos::ObjectId{51, 0});
    struct Case {
        const char* what;
        std::uint32_t item;  // replaced
        const char* dict;
        OutlineLimits limits;
        const char* tree;
    };
    // The first limit is the depth and the second the items per chain: {32, 2} cuts the top level
    // after B and B's children after B1. B's children are read before C, so when C or D points at
    // one of them it is already taken and they stay without children.
    const Case cases[] = {
        {"whole", 53, "<< /Title (C) >>", {32, 100}, "A, B(B0, B1, B2, B3), C"},
        {"no children read below depth 0", 53, "<< /Title (C) >>", {0, 100}, "A, B, C"},
        {"two per chain", 53, "<< /Title (C) >>", {32, 2}, "A, B(B0, B1)"},
        {"a loop back to the first ends the chain", 53, "<< /Title (C) /Next 51 0 R >>", {32, 100},
         "A, B(B0, B1, B2, B3), C"},
        {"a child seen before ends its chain", 53, "<< /Title (C) /First 54 0 R >>", {32, 100},
         "A, B(B0, B1, B2, B3), C"},
        {"a direct item is read, untracked", 53, "<< /Title (C) /Next << /Title (D) /First 57 0 R >> >>", {32, 100},
         "A, B(B0, B1, B2, B3), C, D"},
        {"an item that is no dictionary ends the chain", 52, "(B)", {32, 100}, "A"},
    };
    for (const Case& c : cases) {
        testing::PdfBuilder b = outlined();
        // Replaces one object and leaves its neighbours' links alone, so B still points to 53
        // whatever C has become.
        b.add(c.item, c.dict);
        const cos::Document doc = load(b);
        EXPECT_EQ(titles(read_outline_tree(doc, first, c.limits)), c.tree) << c.what;
    }
}

TEST(Bookmarks, LoopingAndVeryDeepOutlines) {
    {  // /Next of the last top-level item loops back to the first
        testing::PdfBuilder b = outlined();
        b.add(53, "<< /Title (C) /Parent 50 0 R /Prev 52 0 R /Next 51 0 R >>");
        cos::Document doc = load(b);
        EXPECT_EQ(to_string(move_bookmark(doc, {0, 5}, {}, 0).error()), "there is no bookmark at [0, 5]");
        // Position 1 falls between A and B. The expected text lists C once and ends there, so the
        // loop adds no repeats.
        ASSERT_TRUE(add_bookmark(doc, {}, 1, "D", 0));
        EXPECT_EQ(tree(doc), "A, D, B(B0, B1, B2, B3), C");
        expect_consistent(doc);
    }
    {  // 100,000 items, each the only child of the one before, all open
        // Do not call tree or expect_consistent on this document: tree recurses once per level,
        // which here means close to 100,000 nested calls.
        constexpr std::uint32_t kDepth = 100'000;
        cos::Document doc = load(testing::pages_pdf(1, "/Outlines 50 0 R "));
        const std::uint32_t first = 1000;
        // The root starts without a Count; recount_outline has to write it.
        doc.set_object(50, 0, cos::Object(cos::Dictionary{{"Type", cos::Object::name("Outlines")},
                                                          {"First", cos::Object(cos::ObjectId{first, 0})},
                                                          {"Last", cos::Object(cos::ObjectId{first, 0})}}));
        // Item i is object 1000 + i and its parent is the object before it, except that item 0
        // hangs from the root. The deepest item gets no First or Last.
        for (std::uint32_t i = 0; i < kDepth; ++i) {
            cos::Dictionary item{{"Title", cos::Object::string("x")},
                                 {"Parent", cos::Object(cos::ObjectId{i == 0 ? 50 : first + i - 1, 0})},
                                 {"Count", cos::Object(1)}};
            if (i + 1 < kDepth) {
                item.set("First", cos::Object(cos::ObjectId{first + i + 1, 0}));
                item.set("Last", cos::Object(cos::ObjectId{first + i + 1, 0}));
            }
            doc.set_object(first + i, 0, cos::Object(std::move(item)));
        }
        ASSERT_TRUE(recount_outline(doc));
        // The visited set stops the walk at 100,000 ids, the root included.
        EXPECT_EQ(doc.get(50)->dict()->get_integer("Count"), kDepth - 1);
        // One less than the root's, because an item's Count covers what is below it and not the
        // item itself.
        EXPECT_EQ(doc.get(first)->dict()->get_integer("Count"), kDepth - 2);
        // A top-level sibling is listed before the chain, so the deepest item drops out of reach.
        ASSERT_TRUE(add_bookmark(doc, {}, 1, "last", 0));
        EXPECT_EQ(doc.get(50)->dict()->get_integer("Count"), kDepth - 1);
    }
}

}  // namespace
}  // namespace qw::organize
