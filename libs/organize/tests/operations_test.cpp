/*
 * Checks the operations on pages: rotating, moving, deleting, duplicating, inserting blank ones
 * and replacing. The tests build a PDF with known object numbers, run an operation, then look at
 * the page order, at objects by number, or at a saved copy that is loaded again or given to qpdf
 * or pdftotext. Selections hold page indexes from 0, and a refused call must leave the saved bytes
 * as they were. Deleting gets the closest look, because form fields, links, bookmarks, named
 * destinations, structure elements and article threads can still refer to a page that goes.
 */
#include <limits>

#include "fixture.hpp"
#include "quirewell/organize/operations.hpp"
#include "quirewell/organize/organize.hpp"
#include "quirewell/organize/outline.hpp"

namespace qw::organize {
namespace {

using testing::load;
using testing::page_id;
using testing::text;

// The pages as letters: page_id(0) is A, page_id(1) B and so on; other pages are '?'.
std::string order(const cos::Document& doc) {
    std::string out;
    const auto pages = collect_pages(doc);
    for (const PageEntry& e : *pages) {
        const std::uint32_t n = e.id.number;
        // pages_pdf gives page i the object number 3 + 2 * i and puts its contents in the number
        // after that, so 7 gives (7 - 3) / 2 = 2, which is C. The test for n >= 3 comes first
        // because n is unsigned and n - 3 would wrap.
        out += n >= 3 && (n - 3) % 2 == 0 && (n - 3) / 2 < 26 ? static_cast<char>('A' + (n - 3) / 2) : '?';
    }
    return out;
}

TEST(PageOperations, Rotation) {
    struct Case {
        std::string own, inherited;  // /Rotate entries, empty for none
        Selection pages;
        std::int64_t angle;
        std::string written;
    };
    // The angle is cut toward zero to a multiple of 90, so 45 turns by 0 and -135 by -90, giving
    // 270. It is added to the page's own value, or else the inherited one, and the sum is brought
    // into 0 to 359. A page listed twice turns twice. The current value is not cut: 45.0 gives
    // 135, while 45.5 or a string counts as 0. The largest integer leaves 7 modulo 360, so it
    // becomes 7 + 90 = 97.
    const std::vector<Case> cases = {
        {"", "", {0}, 90, "90"},
        {"", "", {0}, -90, "270"},
        {"", "", {0}, 450, "90"},
        {"", "", {0}, 45, "0"},
        {"", "", {0}, -135, "270"},
        {"", "", {0, 0}, 90, "180"},
        {"", "180", {0}, 90, "270"},
        {"90", "180", {0}, 0, "90"},
        {"45.0", "", {0}, 90, "135"},
        {"45.5", "", {0}, 90, "90"},
        {"45.5", "180", {0}, 90, "90"},  // the listed page carries its own 45.5, which reads as 0
        {"9223372036854775807", "", {0}, 90, "97"},
        {"-9223372036854775808", "", {0}, std::numeric_limits<std::int64_t>::min(), "352"},
        {"", "", {0}, std::numeric_limits<std::int64_t>::max(), "0"},
        {"(x)", "", {0}, 180, "180"},
    };
    for (const Case& c : cases) {
        testing::PdfBuilder b = testing::pages_pdf(2);
        // Object 2 is the parent of both pages, so its /Rotate is inherited by each of them.
        if (!c.inherited.empty())
            b.add(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /MediaBox [0 0 612 792] /Rotate " + c.inherited + " >>");
        if (!c.own.empty()) b.add(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Rotate " + c.own + " >>");
        cos::Document doc = load(b);
        ASSERT_TRUE(rotate_pages(doc, c.pages, c.angle)) << c.own << " " << c.angle;
        EXPECT_EQ(text(*doc.get(3)->dict()->get("Rotate")), c.written) << c.own << " " << c.angle;
        // The new value belongs on the turned page alone. Writing it to the shared parent would
        // turn the other page as well.
        EXPECT_FALSE(doc.get(5)->dict()->contains_key("Rotate"));
        if (!c.inherited.empty()) {
            EXPECT_EQ(text(*doc.get(2)->dict()->get("Rotate")), c.inherited);
        }
    }
    cos::Document doc = load(testing::pages_pdf(2));
    const std::string before = testing::saved(doc);
    // Page 0 exists and is listed first, so the unchanged bytes show that the whole selection is
    // checked before a page is turned.
    EXPECT_EQ(to_string(rotate_pages(doc, {0, 2}, 90).error()), "page 2 does not exist");
    EXPECT_EQ(testing::saved(doc), before);
}

TEST(PageOperations, MoveAndRefusals) {
    struct Case {
        Selection pages;
        std::size_t target;
        std::string result;  // or the error text
    };
    // The target counts places among the pages that stay: without A the rest is B C D, and place 2
    // gives B C A D. Moved pages keep their document order whatever the order of the selection, a
    // repeated index counts once, and a target past the end means the end.
    const std::vector<Case> cases = {
        {{0}, 2, "BCAD"},  {{3, 1}, 0, "BDAC"}, {{0}, 99, "BCDA"}, {{2, 2, 1}, 0, "BCAD"},
        {{}, 0, "ABCD"},   {{4}, 0, "page 4 does not exist"},
    };
    for (const Case& c : cases) {
        cos::Document doc = load(testing::pages_pdf(4));
        const std::string before = testing::saved(doc);
        auto moved = move_pages(doc, c.pages, c.target);
        // A row that fails without meant to also ends up here, where its error text can't match
        // the expected page order.
        if (!moved) {
            EXPECT_EQ(to_string(moved.error()), c.result);
            EXPECT_EQ(testing::saved(doc), before);
            continue;
        }
        EXPECT_EQ(order(doc), c.result);
    }
    // One document serves all three refusals, because none of them may change it.
    cos::Document doc = load(testing::pages_pdf(4));
    const std::string before = testing::saved(doc);
    EXPECT_EQ(to_string(delete_pages(doc, {0, 4}).error()), "page 4 does not exist");
    EXPECT_EQ(to_string(delete_pages(doc, {0, 1, 2, 3}).error()), "a document must keep at least one page");
    EXPECT_EQ(to_string(duplicate_pages(doc, {4}).error()), "page 4 does not exist");
    EXPECT_EQ(testing::saved(doc), before);
}

TEST(PageOperations, DuplicateAndBlankPages) {
    cos::Document doc = load(testing::pages_pdf(3));
    // The copies go behind the last page in document order, not in the order of the selection, as
    // the extracted texts show.
    ASSERT_TRUE(duplicate_pages(doc, {2, 0}));
    // Only the originals are compared, since the letter of a copy would depend on the object
    // number it is given.
    EXPECT_EQ(order(doc).substr(0, 3), "ABC");
    EXPECT_EQ(page_count(doc).value_or(0), 5u);
    {
        const testing::SavedFile file(doc);
        testing::expect_qpdf_clean(file);
        if (qw::testing::have_tool("pdftotext")) {
            EXPECT_EQ(testing::page_texts(file, 5), (std::vector<std::string>{"Page1", "Page2", "Page3", "Page1", "Page3"}));
        }
    }

    cos::Document blank = load(testing::pages_pdf(3));
    // Index 1000 is past the end of three pages, so the blank page is appended at index 3.
    auto id = insert_blank_page(blank, 1000, 300, 400);
    ASSERT_TRUE(id);
    EXPECT_EQ(collect_pages(blank)->at(3).id, *id);
    EXPECT_EQ(text(*blank.get(*id)), "<</Type /Page/Parent 2 0 R/MediaBox [0 0 300 400]/Resources <<>>>>");
    auto first = insert_blank_page(blank, 0, 612, 792);
    ASSERT_TRUE(first);
    EXPECT_EQ(collect_pages(blank)->at(0).id, *first);
    EXPECT_TRUE(insert_blank_page(blank, 2, 0, -5));  // kept as given
    const std::string before = testing::saved(blank);
    // Only values that are not finite are refused, unlike the 0 and -5 above. Negating bad tries
    // minus infinity for the height too.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(to_string(insert_blank_page(blank, 0, bad, 792).error()), "the rectangle is not a number");
        EXPECT_EQ(to_string(insert_blank_page(blank, 0, 612, -bad).error()), "the rectangle is not a number");
    }
    EXPECT_EQ(testing::saved(blank), before);
    const testing::SavedFile file(blank);
    if (qw::testing::have_tool("pdftotext")) {
        // The three inserts went to the end, to the front, and to index 2, which lies between
        // Page1 and Page2.
        EXPECT_EQ(testing::page_texts(file, 6), (std::vector<std::string>{"", "Page1", "", "Page2", "Page3", ""}));
    }
}

// Pages A B C D; fields and links on them; an outline pointing at C.
testing::PdfBuilder with_forms_and_links(const std::string& acroform = "/AcroForm 60 0 R ") {
    // Adding 3, 5, 7 and 9 again takes the place of the plain pages, so order() still reads them
    // as A to D.
    testing::PdfBuilder b = testing::pages_pdf(4, acroform + "/Outlines 80 0 R ");
    // A: link to C; B: widgets of text field 61 and radio kid 63; C: radio kid 64; D: radio kid 65, link to B.
    b.add(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [70 0 R 71 0 R 72 0 R] >>");
    b.add(5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Annots [61 0 R 63 0 R] >>");
    b.add(7, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Annots [64 0 R 73 0 R] >>");
    b.add(9, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Annots [65 0 R 74 0 R] >>");
    b.add(60, "<< /Fields [61 0 R 62 0 R 66 0 R] >>");
    // This field is its own widget, so it has no /Kids and goes from /Fields itself when its page
    // goes.
    b.add(61, "<< /FT /Tx /T (name) /Subtype /Widget /Rect [0 0 1 1] >>");
    b.add(62, "<< /FT /Btn /Ff 32768 /T (choice) /Kids [63 0 R 64 0 R 65 0 R] >>");
    for (std::uint32_t k = 63; k <= 65; ++k) b.add(k, "<< /Subtype /Widget /Parent 62 0 R /Rect [0 0 1 1] >>");
    // Two field levels stand above widget 68. No page lists that widget here, so deleting pages
    // leaves this branch alone unless a test adds it to a page.
    b.add(66, "<< /T (a) /Kids [67 0 R] >>");
    b.add(67, "<< /T (b) /Parent 66 0 R /Kids [68 0 R] >>");
    b.add(68, "<< /Subtype /Widget /Parent 67 0 R /FT /Tx /Rect [0 0 1 1] >>");
    // The links cover the ways to give a target: an action, an array in /Dest, and a string that
    // has to be looked up. The bookmarks 81 to 83 do the same, the last one with a name instead of
    // a string.
    b.add(70, "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D [7 0 R /Fit] >> >>");
    b.add(71, "<< /Subtype /Link /Rect [0 0 1 1] /Dest [7 0 R /XYZ 0 792 0] >>");
    b.add(72, "<< /Subtype /Link /Rect [0 0 1 1] /Dest (named) >>");
    b.add(73, "<< /Subtype /Link /Rect [0 0 1 1] /Dest [3 0 R /Fit] >>");
    b.add(74, "<< /Subtype /Link /Rect [0 0 1 1] /Dest [5 0 R /Fit] >>");
    b.add(80, "<< /Type /Outlines /First 81 0 R /Last 83 0 R /Count 3 >>");
    b.add(81, "<< /Title (to C) /Parent 80 0 R /Next 82 0 R /Dest [7 0 R /Fit] >>");
    b.add(82, "<< /Title (go C) /Parent 80 0 R /Prev 81 0 R /Next 83 0 R /A << /S /GoTo /D [7 0 R /XYZ 0 792 0] >> >>");
    b.add(83, "<< /Title (named) /Parent 80 0 R /Prev 82 0 R /Dest /C >>");
    return b;
}

TEST(PageOperations, DeleteCleansUp) {
    cos::Document doc = load(with_forms_and_links());
    // The repeated index 1 must not take a further page once B is gone.
    ASSERT_TRUE(delete_pages(doc, {1, 2, 1}));
    EXPECT_EQ(order(doc), "AD");
    for (std::uint32_t n : {5u, 7u}) {
        // The object becomes null and its generation rises from 0 to 1, so an old reference 5 0 R
        // no longer matches the number.
        EXPECT_TRUE(doc.get(n)->is_null()) << n;
        EXPECT_EQ(doc.generation_of(n), 1) << n;
    }
    // The only widget of 61 lay on B, so the whole field goes. Field 62 still has kid 65 on page
    // D, and 66 stays because its widget lies on no deleted page.
    EXPECT_EQ(text(*doc.get(60)->dict()->get("Fields")), "[62 0 R 66 0 R]");
    EXPECT_EQ(text(*doc.get(62)->dict()->get("Kids")), "[65 0 R]");
    // The bookmark loses only its target and stays in the chain, so the /Prev and /Next of its
    // neighbours still hold.
    EXPECT_EQ(text(*doc.get(81)), "<</Title (to C)/Parent 80 0 R/Next 82 0 R>>");
    EXPECT_FALSE(doc.get(82)->dict()->contains_key("A"));
    // Nothing in this document defines C as a destination, so the name can't be tied to a deleted
    // page and is kept.
    EXPECT_TRUE(doc.get(83)->dict()->contains_key("Dest"));
    EXPECT_FALSE(doc.get(70)->dict()->contains_key("A"));
    EXPECT_FALSE(doc.get(71)->dict()->contains_key("Dest"));
    EXPECT_TRUE(doc.get(72)->dict()->contains_key("Dest"));
    EXPECT_EQ(text(*doc.get(73)->dict()->get("Dest")), "[3 0 R /Fit]");  // on a deleted page: untouched
    EXPECT_FALSE(doc.get(74)->dict()->contains_key("Dest"));

    // The incremental save frees the numbers one generation up.
    auto incremental = doc.save_incremental({});
    ASSERT_TRUE(incremental);
    // Loading the saved bytes shows that the freed entries were really written and not just held
    // in memory.
    auto again = cos::Document::load(cos::make_shared_bytes(incremental->joined()));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->get(5)->is_null());
    EXPECT_EQ(again->generation_of(5), 1);
    const testing::SavedFile file(*again);
    testing::expect_qpdf_clean(file);
}

// A tree that lists the catalog among its kids: the catalog is no page, so deleting the first page
// leaves a catalog that both saves write and that loads again.
TEST(PageOperations, DeleteBesideACatalogListedAsAKid) {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // /Count says 3, but only objects 3 and 4 are taken as pages, so index 0 below means object 3.
    b.add(2, "<< /Type /Pages /Kids [1 0 R 3 0 R 4 0 R] /Count 3 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    b.add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] >>");
    cos::Document doc = load(b);
    ASSERT_EQ(page_count(doc).value_or(0), 2u);
    ASSERT_TRUE(delete_pages(doc, {0}));
    for (const bool incremental : {false, true}) {
        auto saved = incremental ? doc.save_incremental({}) : doc.save({});
        ASSERT_TRUE(saved) << incremental;
        auto again = cos::Document::load(cos::make_shared_bytes(saved->joined()));
        ASSERT_TRUE(again) << incremental;
        auto pages = collect_pages(*again);
        ASSERT_TRUE(pages) << incremental;
        ASSERT_EQ(pages->size(), 1u) << incremental;
        // The page kept is the second (a full save numbers the objects anew).
        EXPECT_EQ(text(*again->get(pages->front().id)->dict()->get("MediaBox")), "[0 0 20 20]") << incremental;
        EXPECT_TRUE(again->save({})) << incremental;
    }
}

// Named destinations of a deleted page go from the name tree and the old /Dests dictionary, and
// so do the links and bookmarks that reach the page through them.
TEST(PageOperations, DeleteDropsNamedDestinationsOfDeletedPages) {
    testing::PdfBuilder b = with_forms_and_links("/AcroForm 60 0 R /Names << /Dests 90 0 R >> /Dests 95 0 R ");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [70 0 R 71 0 R 72 0 R 75 0 R] >>");
    b.add(75, "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D (C) >> >>");
    b.add(90, "<< /Kids [91 0 R] >>");
    // A destination is either the array itself or a dictionary that holds the array under /D, as
    // in 92 and 93. Finding its page can therefore take another step through a reference.
    b.add(91, "<< /Limits [(A) (D)] /Names [(A) [3 0 R /Fit] (C) [7 0 R /Fit] (D) 92 0 R] >>");
    b.add(92, "<< /D [9 0 R /Fit] >>");
    b.add(93, "<< /D [7 0 R /Fit] >>");
    b.add(95, "<< /OldA [3 0 R /Fit] /OldC 93 0 R >>");
    cos::Document doc = load(b);
    // Only C goes. Entry (D) is reached through object 92 in the same way as OldC through 93, but
    // it leads to page D and must stay.
    ASSERT_TRUE(delete_pages(doc, {2}));
    EXPECT_EQ(order(doc), "ABD");
    EXPECT_EQ(text(*doc.get(91)->dict()->get("Names")), "[(A) [3 0 R /Fit] (D) 92 0 R]");
    EXPECT_TRUE(doc.get(95)->dict()->contains_key("OldA"));
    EXPECT_FALSE(doc.get(95)->dict()->contains_key("OldC"));
    // The bookmark writes its target as the name /C and link 75 as the string (C). The old /Dests
    // dictionary has no C, so both are matched with the (C) entry of the name tree.
    EXPECT_FALSE(doc.get(83)->dict()->contains_key("Dest"));  // /C, named
    EXPECT_FALSE(doc.get(75)->dict()->contains_key("A"));
    EXPECT_TRUE(doc.get(72)->dict()->contains_key("Dest"));  // a name that names nothing

    // Nothing left refers to the freed page: the update checks clean.
    auto incremental = doc.save_incremental({});
    ASSERT_TRUE(incremental);
    // The checks on the document itself have already run, so skipping loses only the qpdf part.
    if (!qw::testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const auto folder = qw::testing::scratch_folder("qw-organize-named");
    const std::string path = (folder / "deleted.pdf").string();
    const auto bytes = incremental->joined();
    qw::testing::write_file(path, std::string(bytes.begin(), bytes.end()));
    // The start value is not 0, so it can't pass for success by itself.
    int status = -1;
    const std::string out = testing::run(fmt::format("qpdf --check '{}' 2>&1", path), &status);
    // A failed EXPECT goes on to the next line, so the scratch folder is removed in that case too.
    EXPECT_EQ(status, 0) << out;
    std::filesystem::remove_all(folder);
}

// A /Dests tree whose root is written in place, in the catalog or in a /Names object of its own:
// its entries for the deleted page go, and so do those of the kids under it.
TEST(PageOperations, DeleteDropsNamedDestinationsOfATreeWrittenInPlace) {
    // The root holds both /Names and /Kids, so its own entries and those of node 91 have to be
    // visited.
    const std::string root = "<< /Names [(A) [3 0 R /Fit] (C) [7 0 R /Fit]] /Kids [91 0 R] >>";
    for (const bool own_object : {false, true}) {
        testing::PdfBuilder b = with_forms_and_links(own_object ? "/Names 90 0 R " : "/Names << /Dests " + root + " >> ");
        if (own_object) b.add(90, "<< /Dests " + root + " >>");
        // (D) leads to page C only by way of object 92, while (E) points straight at page D and
        // stays.
        b.add(91, "<< /Limits [(D) (E)] /Names [(D) 92 0 R (E) [9 0 R /Fit]] >>");
        b.add(92, "<< /D [7 0 R /XYZ 0 0 null] >>");
        cos::Document doc = load(b);
        ASSERT_TRUE(delete_pages(doc, {2}));
        const cos::ObjectRef holder = doc.get(own_object ? 90 : 1);
        const cos::Object* names = holder->dict()->get("Names");
        // Object 90 has no /Names key of its own, so names is used only when the tree sits in the
        // catalog.
        const cos::Dictionary* names_dict = own_object ? holder->dict() : names->as_dictionary();
        ASSERT_TRUE(names_dict) << own_object;
        EXPECT_EQ(text(*names_dict->get("Dests")), "<</Names [(A) [3 0 R /Fit]]/Kids [91 0 R]>>") << own_object;
        EXPECT_EQ(text(*doc.get(91)->dict()->get("Names")), "[(E) [9 0 R /Fit]]") << own_object;
        auto update = doc.save_incremental({});
        ASSERT_TRUE(update);
        // The message is built only when the check fails, and then nulled has a first entry for
        // front() to return.
        EXPECT_TRUE(update->nulled.empty()) << cos::to_string(update->nulled.front());
    }
}

// The structure tree, the article threads, the opening view and a button's action lose what
// lay on the deleted page, so a save has no reference to the freed page left to null.
TEST(PageOperations, DeleteTakesThePageOutOfStructureThreadsAndOpenAction) {
    testing::PdfBuilder b = with_forms_and_links(
        "/AcroForm 60 0 R /StructTreeRoot 100 0 R /Threads [110 0 R 120 0 R] /OpenAction [7 0 R /Fit] ");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [70 0 R 71 0 R 72 0 R 76 0 R] >>");
    // Widget 76 lies on page A and belongs to no field. It stays and loses only the action that
    // leads to C.
    b.add(76, "<< /Subtype /Widget /Rect [0 0 1 1] /A << /S /GoTo /D [7 0 R /Fit] >> >>");
    b.add(100, "<< /Type /StructTreeRoot /K [101 0 R 102 0 R] >>");
    // Both content numbers in /K take their page from /Pg, so the whole element goes with page C.
    b.add(101, "<< /Type /StructElem /S /P /P 100 0 R /Pg 7 0 R /K [0 1] >>");
    // This element has no page of its own and survives. Of its four kids, figure 104 and the
    // content marked with /Pg 7 go, and the two tied to page A stay.
    b.add(102, "<< /Type /StructElem /S /Sect /P 100 0 R /K [103 0 R 104 0 R << /Type /MCR /Pg 7 0 R /MCID 2 >> "
               "<< /Type /MCR /Pg 3 0 R /MCID 0 >>] >>");
    // The /OBJR kid names link 73, which lies on page C although the element's own /Pg is page A.
    // Only that kid goes; content 1 stays.
    b.add(103, "<< /Type /StructElem /S /Link /P 102 0 R /Pg 3 0 R /K [<< /Type /OBJR /Obj 73 0 R >> 1] >>");
    b.add(104, "<< /Type /StructElem /S /Figure /P 102 0 R /Pg 7 0 R /K 5 >>");
    b.add(110, "<< /Type /Thread /F 111 0 R >>");
    // Beads 111, 112 and 113 form a ring over pages A, C and D, with /N leading forward and /V
    // back. Taking out 112 means joining 111 and 113 in both directions.
    b.add(111, "<< /Type /Bead /T 110 0 R /P 3 0 R /N 112 0 R /V 113 0 R /R [0 0 1 1] >>");
    b.add(112, "<< /Type /Bead /P 7 0 R /N 113 0 R /V 111 0 R /R [0 0 1 1] >>");
    b.add(113, "<< /Type /Bead /P 9 0 R /N 111 0 R /V 112 0 R /R [0 0 1 1] >>");
    b.add(120, "<< /Type /Thread /F 121 0 R >>");
    // The only bead lies on C and links to itself, so thread 120 has nothing left and leaves
    // /Threads.
    b.add(121, "<< /Type /Bead /T 120 0 R /P 7 0 R /N 121 0 R /V 121 0 R /R [0 0 1 1] >>");
    cos::Document doc = load(b);
    ASSERT_TRUE(delete_pages(doc, {2}));
    EXPECT_EQ(order(doc), "ABD");
    EXPECT_EQ(text(*doc.get(100)->dict()->get("K")), "[102 0 R]");
    EXPECT_EQ(text(*doc.get(102)->dict()->get("K")), "[103 0 R <</Type /MCR/Pg 3 0 R/MCID 0>>]");
    EXPECT_EQ(text(*doc.get(103)), "<</Type /StructElem/S /Link/P 102 0 R/Pg 3 0 R/K [1]>>");
    const cos::ObjectRef catalog = doc.get(1);
    EXPECT_EQ(text(*catalog->dict()->get("Threads")), "[110 0 R]");
    EXPECT_FALSE(catalog->dict()->contains_key("OpenAction"));
    EXPECT_EQ(text(*doc.get(111)->dict()->get("N")), "113 0 R");
    // With two beads left in the ring, the next and the previous bead of 113 are both 111.
    EXPECT_EQ(text(*doc.get(113)->dict()->get("N")), "111 0 R");
    EXPECT_EQ(text(*doc.get(113)->dict()->get("V")), "111 0 R");
    EXPECT_FALSE(doc.get(76)->dict()->contains_key("A"));

    // Only leftovers nothing reaches still name the page; both saves report nothing nulled.
    auto incremental = doc.save_incremental({});
    ASSERT_TRUE(incremental);
    EXPECT_TRUE(incremental->nulled.empty()) << cos::to_string(incremental->nulled.front());
    auto full = doc.save({});
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->nulled.empty()) << cos::to_string(full->nulled.front());
    auto again = cos::Document::load(cos::make_shared_bytes(incremental->joined()));
    ASSERT_TRUE(again);
    testing::expect_qpdf_clean(testing::SavedFile(*again));
}

TEST(PageOperations, DeleteDetachesFieldsUpTheTree) {
    // All three radio widgets and the nested field's widget go; the form is written in the catalog.
    testing::PdfBuilder b = with_forms_and_links("/AcroForm << /Fields [61 0 R 62 0 R 66 0 R] /NeedAppearances true >> ");
    // Page D now lists widget 68 too. Its removal empties 67, which empties 66, which then leaves
    // /Fields, so the cleanup has to climb the whole way up.
    b.add(9, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Annots [65 0 R 68 0 R] >>");
    cos::Document doc = load(b);
    ASSERT_TRUE(delete_pages(doc, {2, 3, 1}));
    // /Fields stays as an empty array, and the other entries of the form are not touched.
    EXPECT_EQ(text(*doc.get(1)->dict()->get("AcroForm")), "<</Fields []/NeedAppearances true>>");
    EXPECT_EQ(text(*doc.get(66)->dict()->get("Kids")), "[]");
    EXPECT_EQ(text(*doc.get(67)->dict()->get("Kids")), "[]");
    EXPECT_EQ(text(*doc.get(62)->dict()->get("Kids")), "[]");
}

TEST(PageOperations, Replace) {
    cos::Document doc = load(with_forms_and_links());
    // The source pages print New1, New2 and New3, so extracted text tells whose contents a page
    // shows.
    testing::PdfBuilder sb = testing::pages_pdf(3, "", "New");
    sb.add(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /CropBox [10 10 300 300] /Rotate 90 >>");
    const cos::Document source = load(sb);
    const std::string before = testing::saved(doc);
    // Both sides must list the same number of pages, and at least one. Indexes are checked against
    // their own document: 4 is past the end of the target, 3 past the end of the source.
    EXPECT_EQ(to_string(replace_pages(doc, {0, 1}, source, {0, 1, 2}).error()), "3 pages can't replace 2");
    EXPECT_EQ(to_string(replace_pages(doc, {}, source, {}).error()), "0 pages can't replace 0");
    EXPECT_EQ(to_string(replace_pages(doc, {4}, source, {0}).error()), "page 4 does not exist");
    EXPECT_EQ(to_string(replace_pages(doc, {0}, source, {3}).error()), "page 3 does not exist");
    EXPECT_EQ(testing::saved(doc), before);

    // Page B gets an annotation and a /TrimBox that the source page does not have, so the checks
    // below can tell what is kept from what is dropped.
    doc.set_object(5, 0, cos::Object(cos::Dictionary{{"Type", cos::Object::name("Page")},
                                                     {"Parent", cos::Object(cos::ObjectId{2, 0})},
                                                     {"Contents", cos::Object(cos::ObjectId{6, 0})},
                                                     {"TrimBox", cos::Object(cos::Array{1, 1, 2, 2})},
                                                     {"Annots", cos::Object(cos::Array{cos::ObjectId{61, 0}})}}));
    ASSERT_TRUE(replace_pages(doc, {1}, source, {0}));
    EXPECT_EQ(order(doc), "ABCD");
    // The page keeps its object number, so links and bookmarks that point at 5 0 R still reach it.
    const cos::Dictionary& page = *doc.get(5)->dict();
    EXPECT_EQ(text(*page.get("Annots")), "[61 0 R]");
    EXPECT_EQ(text(*page.get("CropBox")), "[10 10 300 300]");
    EXPECT_EQ(text(*page.get("Rotate")), "90");
    // Neither page dictionary had a /MediaBox of its own, so an inherited one has been written
    // onto the page.
    EXPECT_EQ(text(*page.get("MediaBox")), "[0 0 612 792]");
    // A box the source page lacks must go, or the old trim area would be applied to the new
    // contents.
    EXPECT_FALSE(page.contains_key("TrimBox"));
    const testing::SavedFile file(doc);
    testing::expect_qpdf_clean(file);
    if (qw::testing::have_tool("pdftotext")) {
        EXPECT_EQ(testing::page_texts(file, 4), (std::vector<std::string>{"Page1", "New1", "Page3", "Page4"}));
    }
}

}  // namespace
}  // namespace qw::organize
