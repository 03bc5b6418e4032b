/*
 * Checks how pages, and single objects with what they refer to, are copied from one document into
 * another. Sources are written as object text or built object by object; after the import the
 * tests follow the returned ids through the target and compare serialized objects as strings. Page
 * tests go through import_pages or insert_pages, while the Importer tests call the copying step
 * directly and look at its maps. Page lists hold zero-based indices into the source, and an index
 * may occur more than once. Several tests also save the target and let qpdf check the file.
 */
#include <map>
#include <stdexcept>

#include "fixture.hpp"
#include "quirewell/organize/dedupe.hpp"
#include "quirewell/organize/import.hpp"

namespace qw::organize {
namespace {

using testing::load;
using testing::page_id;
using testing::text;

const cos::Object& object(const cos::Document& doc, cos::ObjectId id) { return *doc.get(id); }

// Positions count pages of the target, 0 being the front. With Old1 and Old2 in the target, pages
// {2, 0} at 1 give Old1, Src3, Src1, Old2: the order is that of the list, not of the source.
// Position 100 lies past the end and appends.
TEST(ImportPages, OrderPositionAndRefusal) {
    const cos::Document source = load(testing::pages_pdf(3, "", "Src"));
    struct Case {
        std::vector<std::size_t> pages;
        std::size_t position;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {{2, 0}, 1, {"Old1", "Src3", "Src1", "Old2"}},
        {{1}, 100, {"Old1", "Old2", "Src2"}},
        {{0, 1, 2}, 0, {"Src1", "Src2", "Src3", "Old1", "Old2"}},
    };
    for (const Case& c : cases) {
        cos::Document target = load(testing::pages_pdf(2, "", "Old"));
        auto result = import_pages(target, source, c.pages, c.position);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->pages.size(), c.pages.size());
        EXPECT_EQ(page_count(target).value_or(0), c.texts.size());
        const testing::SavedFile file(target);
        testing::expect_qpdf_clean(file);
        if (qw::testing::have_tool("pdftotext")) {
            EXPECT_EQ(testing::page_texts(file, c.texts.size()), c.texts);
        }
    }
    cos::Document target = load(testing::pages_pdf(2, "", "Old"));
    const std::string before = testing::saved(target);
    // The source has indices 0 to 2, so 3 and 7 are both wrong and the message names the first.
    // Page 0 exists but must not arrive either: the saved bytes have to equal those from before
    // the call.
    auto refused = import_pages(target, source, {0, 3, 7}, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(to_string(refused.error()), "page 3 does not exist");
    EXPECT_EQ(testing::saved(target), before);
}

// Source: pages 3 and 5 (5 inherits MediaBox and Rotate), a link, a GoTo, a URI action, a field and two layers.
testing::PdfBuilder rich_source() {
    // Page index 0 is object 3 and index 1 is object 5, which hangs one node deeper, so its
    // MediaBox and Rotate come from object 2 by way of 4. Object 3 sets a Rotate of its own.
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [40 0 R 41 0 R] /D << /OFF [41 0 R] >> >> "
             "/Dests << /near [3 0 R /Fit] >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] /Rotate 90 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Rotate 0 /Contents 9 0 R >>");
    b.add(4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>");
    // /Annots has seven entries: five references, one annotation written directly in the array,
    // and the number 7. /Thumb, /B, /PieceInfo and /StructParents are there to be dropped by the
    // copy.
    b.add(5, "<< /Type /Page /Parent 4 0 R /Contents 9 0 R /Thumb 9 0 R /B [] /PieceInfo << >> /StructParents 4 "
             "/Resources << /Properties << /L1 40 0 R /L2 41 0 R >> >> "
             "/Annots [20 0 R 21 0 R 22 0 R 23 0 R 24 0 R << /Subtype /Text /Rect [0 0 1 1] /P 5 0 R >> 7] >>");
    b.add(9, "<< /Length 0 >>\nstream\n\nendstream");
    b.add(20, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [5 0 R /XYZ 0 792 null] /StructParent 1 /P 5 0 R >>");
    b.add(21, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [3 0 R /Fit] >>");
    b.add(22, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /GoTo /D /near /Next 30 0 R >> >>");
    b.add(23, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A 25 0 R >>");
    b.add(24, "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /FT /Tx /T (name) /A 26 0 R >>");
    b.add(25, "<< /S /URI /URI (https://example.org/) >>");
    b.add(26, "(not an action)");
    b.add(30, "<< /S /GoTo /D [3 0 R /Fit] >>");
    b.add(40, "<< /Type /OCG /Name (On) >>");
    b.add(41, "<< /Type /OCG /Name (Off) >>");
    return b;
}

// Runs twice. Object 3, the page that links 21 and 22 lead to, is left behind in the first run and
// copied as the third page in the second; page 5 is copied twice in both.
TEST(ImportPages, CopiedPageStandsOnItsOwn) {
    const cos::Document source = load(rich_source());
    for (bool with_target_of_link : {false, true}) {
        cos::Document target = load(testing::pages_pdf(1));
        const std::vector<std::size_t> pages = with_target_of_link ? std::vector<std::size_t>{1, 1, 0}
                                                                   : std::vector<std::size_t>{1, 1};
        auto result = import_pages(target, source, pages, 1);
        ASSERT_TRUE(result);
        const cos::ObjectId a = result->pages[0], b = result->pages[1];
        EXPECT_NE(a, b);
        // One source page may have several copies; page_map keeps the first.
        EXPECT_EQ(result->page_map.at({5, 0}), a);
        const cos::Dictionary& pa = *object(target, a).dict();
        const cos::Dictionary& pb = *object(target, b).dict();
        EXPECT_EQ(text(*pa.get("Contents")), text(*pb.get("Contents")));
        for (const char* key : {"Thumb", "B", "PieceInfo", "StructParents"}) EXPECT_FALSE(pa.contains_key(key)) << key;
        // Inherited values must be written into the page, since its new parent is a node of the
        // target. That node has no /Rotate, so without this the page would turn from 90 back to 0.
        EXPECT_EQ(text(*pa.get("MediaBox")), "[0 0 612 792]");
        EXPECT_EQ(text(*pa.get("Rotate")), "90");
        EXPECT_EQ(text(*pa.get("Parent")), text(*object(target, page_id(0)).dict()->get("Parent")));

        const cos::Array& annots = *pa.get("Annots")->as_array();
        ASSERT_EQ(annots.size(), 6u);  // the non-dictionary 7 is dropped
        // Each entry is read as a reference, the last one too: the annotation that sat directly in
        // the source array has become an object of its own.
        auto annot = [&](std::size_t i) -> const cos::Dictionary& {
            return *object(target, *annots[i].as_reference()).dict();
        };
        // A link to the page itself lands on its first copy; P names the last copy of the page.
        EXPECT_EQ(text(*annot(0).get("Dest")), fmt::format("[{} /XYZ 0 792 null]", cos::to_string(a)));
        EXPECT_EQ(text(*annot(0).get("P")), cos::to_string(b));
        EXPECT_FALSE(annot(0).contains_key("StructParent"));
        if (with_target_of_link) {
            const std::string page0 = cos::to_string(result->pages[2]);
            EXPECT_EQ(text(*annot(1).get("Dest")), "[" + page0 + " /Fit]");
            // The action is rebuilt with /S and /D alone, so /Next is gone even though the page it
            // leads to was copied, and the name /near has become an explicit array.
            EXPECT_EQ(text(*annot(2).get("A")), "<</S /GoTo/D [" + page0 + " /Fit]>>");
        } else {
            EXPECT_FALSE(annot(1).contains_key("Dest"));
            EXPECT_FALSE(annot(2).contains_key("A"));
        }
        EXPECT_EQ(text(*annot(3).get("A")), "<</S /URI/URI (https://example.org/)>>");
        EXPECT_FALSE(annot(4).contains_key("A"));  // /A that is no dictionary names source objects
        EXPECT_EQ(text(*annot(5).get("P")), cos::to_string(a));  // direct annotation: one per copy
        // Compares references: the two copies of the page hold two different objects here, so each
        // can have its own /P. An annotation that the source refers to by number is shared
        // instead, which is why annot(0), read through the first copy, names the second as its
        // page.
        EXPECT_NE(text(annots[5]), text(pb.get("Annots")->as_array()->at(5)));

        const cos::Dictionary& catalog = *object(target, *target.root_ref()).dict();
        const auto form = catalog.get_reference("AcroForm");
        ASSERT_TRUE(form);
        // The target had no form, so the import makes one. The widget has no /Parent and counts as
        // a root field itself, listed once although two pages show it.
        EXPECT_EQ(text(*object(target, *form).dict()->get("Fields")), "[" + text(annots[4]) + "]");
        const cos::Dictionary& props = *catalog.get("OCProperties")->as_dictionary();
        const cos::Dictionary& d = *props.get("D")->as_dictionary();
        // Layers 40 and 41 are both reached through the /Properties of page 5. What is off in the
        // source stays off in the target, so OFF has one entry, ON the other, and Order lists
        // both.
        EXPECT_EQ(props.get("OCGs")->as_array()->size(), 2u);
        EXPECT_EQ(d.get("ON")->as_array()->size(), 1u);
        ASSERT_EQ(d.get("OFF")->as_array()->size(), 1u);
        EXPECT_EQ(text(*object(target, *d.get("OFF")->as_array()->front().as_reference()).dict()->get("Name")), "(Off)");
        EXPECT_EQ(d.get("Order")->as_array()->size(), 2u);

        const testing::SavedFile file(target);
        testing::expect_qpdf_clean(file);
    }
}

// A copied signature would sign another file: the field comes along without /V, the widget keeps
// its appearance, and the import names the field. Other values stay.
// Links that reach their page by a name in the catalog's name tree: the value an array, a reference
// to one, or a reference to a dictionary whose /D is one; as /Dest or as a GoTo action, direct or not.
TEST(ImportPages, LinksByNameLandOnTheCopiedPage) {
    testing::PdfBuilder b;
    // The tree has one entry for each shape of value: (arr) an array, (ref) a reference to an
    // array, (dict) a reference to a dictionary. Links 20 to 24 use them in different places; link
    // 25 asks for a name that is not there.
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests << /Names [(arr) [3 0 R /Fit] (ref) 40 0 R "
             "(dict) 41 0 R] >> >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R >>");
    b.add(4, "<< /Type /Page /Parent 2 0 R /Annots [20 0 R 21 0 R 22 0 R 23 0 R 24 0 R 25 0 R] >>");
    b.add(20, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest (arr) >>");
    b.add(21, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest /ref >>");
    b.add(22, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D (dict) >> >>");
    b.add(23, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 30 0 R >>");
    b.add(24, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D 31 0 R >> >>");
    b.add(25, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D (none) >> /Dest (none) >>");
    b.add(30, "<< /S /GoTo /D (ref) >>");
    b.add(31, "(arr)");
    b.add(40, "[3 0 R /XYZ 1 2 3]");
    b.add(41, "<< /D [3 0 R /FitH 5] >>");
    const cos::Document source = load(b);
    for (bool with_target : {false, true}) {
        cos::Document target = cos::Document::new_document();
        auto result = import_pages(target, source, with_target ? std::vector<std::size_t>{1, 0} : std::vector<std::size_t>{1}, 0);
        ASSERT_TRUE(result);
        const cos::Array& annots = *object(target, result->pages[0]).dict()->get("Annots")->as_array();
        ASSERT_EQ(annots.size(), 6u);
        auto annot = [&](std::size_t i) -> const cos::Dictionary& {
            return *object(target, *annots[i].as_reference()).dict();
        };
        // Left empty when page 3 is not copied. The expected values are then not compared; only
        // their keys serve, to show that each entry was removed.
        const std::string page = with_target ? cos::to_string(result->pages[1]) : "";
        // Each name is resolved to the array it stands for, with the page swapped for its copy:
        // (ref) leads to [3 0 R /XYZ 1 2 3], and the 1 2 3 must survive.
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"Dest", "[" + page + " /Fit]"},
            {"Dest", "[" + page + " /XYZ 1 2 3]"},
            {"A", "<</S /GoTo/D [" + page + " /FitH 5]>>"},
            {"A", "<</S /GoTo/D [" + page + " /XYZ 1 2 3]>>"},
            {"A", "<</S /GoTo/D [" + page + " /Fit]>>"},
        };
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& [key, value] = expected[i];
            if (with_target) {
                ASSERT_TRUE(annot(i).contains_key(key)) << i;
                EXPECT_EQ(text(*annot(i).get(key)), value) << i;
            } else {
                EXPECT_FALSE(annot(i).contains_key(key)) << i;
            }
        }
        // An unknown name leads nowhere whichever pages come along, so both entries go in both
        // runs.
        EXPECT_FALSE(annot(5).contains_key("A"));
        EXPECT_FALSE(annot(5).contains_key("Dest"));
        // The source keeps its own actions.
        EXPECT_EQ(text(*source.get(30)), "<</S /GoTo/D (ref)>>");
    }
}

// Enough copied objects that a target keeping its objects packed stores them in several batches:
// every one arrives whole, under the number its referrer names.
TEST(ImportPages, ManyObjectsIntoAPackedTarget) {
    // Each link brings an action of its own, so the page pulls in 12000 objects. Link i is object
    // 100 + 2i and its action the next number: i = 3 gives 106 and 107.
    constexpr int kLinks = 6000;
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>");
    std::string annots;
    for (int i = 0; i < kLinks; ++i) {
        annots += fmt::format("{} 0 R ", 100 + 2 * i);
        b.add(100 + 2 * i, fmt::format("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A {} 0 R >>", 101 + 2 * i));
        b.add(101 + 2 * i, fmt::format("<< /S /URI /URI (u{}) >>", i));
    }
    b.add(3, "<< /Type /Page /Parent 2 0 R /Annots [" + annots + "] >>");
    const cos::Document source = load(b);
    for (bool packed : {false, true}) {
        cos::Document target = cos::Document::new_document();
        if (packed) target.keep_objects_packed();
        // The page is copied twice and both copies list the same link objects, so /P can name just
        // one of the two.
        auto result = import_pages(target, source, {0, 0}, 0);
        ASSERT_TRUE(result);
        for (const cos::ObjectId page : result->pages) {
            const cos::Array& list = *object(target, page).dict()->get("Annots")->as_array();
            ASSERT_EQ(list.size(), static_cast<std::size_t>(kLinks));
            for (int i = 0; i < kLinks; i += 997) {
                const cos::Dictionary& link = *object(target, *list[i].as_reference()).dict();
                EXPECT_EQ(link.get_reference("P"), result->pages.back()) << i;  // the last copy lists it
                const cos::ObjectRef action = target.resolve(*link.get("A"));
                ASSERT_TRUE(action->dict()) << i;
                // The string carries the index of its link, so an action filed under a neighbour's
                // number is caught.
                EXPECT_EQ(text(*action->dict()->get("URI")), fmt::format("(u{})", i)) << i;
            }
        }
    }
}

// A copy of many pages reads their links ahead of the page it is at: each link lands on its
// page, its destination (named, or a named /GoTo action's) on the copy of the page it names; a link listed by two pages names the
// last as its page; a damaged link and a damaged list come along as a copy of a few pages gives
// them, with the source's warnings in the order that copy meets them.
TEST(ImportPages, LinksOfManyPagesReadAhead) {
    constexpr int kPages = 40;
    constexpr int kDamagedLink = 7;   // its link to the next page cannot be read
    constexpr int kDamagedList = 11;  // its /Annots cannot be read
    constexpr int kListedTwice = 20;  // lists page 19's link to page 20 too
    testing::PdfBuilder b;
    std::string kids, names;
    for (int i = 0; i < kPages; ++i) {
        // Page i is object 100 + 10i. The next number is a link by name to page i + 1, then comes
        // a link with an action, then the action, and for the damaged list also the array. Page 7
        // is object 170, its damaged link 171.
        const int page = 100 + 10 * i;
        kids += fmt::format("{} 0 R ", page);
        names += fmt::format("(p{}) [{} 0 R /Fit] ", i, page);
    }
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests << /Names [" + names + "] >> >> >>");
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 200 200] >>", kids, kPages));
    for (int i = 0; i < kPages; ++i) {
        const int page = 100 + 10 * i;
        std::string annots = fmt::format("{} 0 R {} 0 R", page + 1, page + 2);
        // Page 20 is object 300, so its third entry is 291, the first link of page 19, whose
        // destination is page 20.
        if (i == kListedTwice) annots += fmt::format(" {} 0 R", page - 10 + 1);
        b.add(page, i == kDamagedList ? fmt::format("<< /Type /Page /Parent 2 0 R /Annots {} 0 R >>", page + 4)
                                      : "<< /Type /Page /Parent 2 0 R /Annots [" + annots + "] >>");
        b.add(page + 1, i == kDamagedLink ? std::string("<< /Type /Annot /Subtype /Link /Rect [0 0 1 (")
                                          : fmt::format("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest (p{}) >>",
                                                        (i + 1) % kPages));
        b.add(page + 2, fmt::format("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A {} 0 R >>", page + 3));
        // Odd pages get a URI action, even pages a /GoTo by name to the page after next, with page
        // 38 wrapping round to 0.
        b.add(page + 3, i % 2 ? fmt::format("<< /S /URI /URI (u{}) >>", i)
                              : fmt::format("<< /S /GoTo /D (p{}) >>", (i + 2) % kPages));
        if (i == kDamagedList) b.add(page + 4, "[" + annots + " (");
    }
    // Brings links of two targets into a form that can be compared. /P and the number of the
    // action differ between targets, so /P is dropped and the action is written out in place; this
    // is done on a copy of the dictionary. A missing list, or one that is no array, gives an empty
    // result.
    const auto link_texts = [&](const cos::Document& target, cos::ObjectId page) {
        std::vector<std::string> out;
        const cos::Object* annots = object(target, page).dict()->get("Annots");
        if (!annots) return out;
        const cos::ObjectRef list = target.resolve(*annots);
        if (!list->as_array()) return out;
        for (const cos::Object& e : *list->as_array()) {
            const cos::ObjectRef link = target.resolve(e);
            if (!link->dict()) {
                out.push_back(text(*link));
                continue;
            }
            cos::Dictionary d = *link->dict();
            d.remove("P");
            if (const cos::Object* a = d.get("A")) d.set("A", *target.resolve(*a));
            out.push_back(text(cos::Object(std::move(d))));
        }
        return out;
    };
    std::vector<std::size_t> all(kPages);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    const cos::Document source = load(b);
    cos::Document target = cos::Document::new_document();
    target.keep_objects_packed();
    auto result = import_pages(target, source, all, 0);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->pages.size(), static_cast<std::size_t>(kPages));
    // The same pages copied a few at a time, each copy from a source of its own.
    for (int i = 0; i < kPages; ++i) {
        // A fresh source each time, so that its warnings come from this small copy alone and
        // nothing read for the large copy is reused.
        const cos::Document alone_source = load(b);
        cos::Document alone = cos::Document::new_document();
        std::vector<std::size_t> few;
        // The links of page i itself lead to pages i + 1 and i + 2 at most. Were one of those not
        // copied, its destination would be dropped and the texts would differ. For i = 39 the list
        // is 39, 0, 1.
        for (int k = 0; k < 3; ++k) few.push_back(static_cast<std::size_t>((i + k) % kPages));
        // Page 20 also lists a link of page 19, so 19 goes in front to have that link listed twice
        // here as well. Page 20 is then at index 1.
        const std::vector<std::size_t> pages = i == kListedTwice ? std::vector<std::size_t>{19, 20, 21, 22} : few;
        auto copied = import_pages(alone, alone_source, pages, 0);
        ASSERT_TRUE(copied);
        std::vector<std::string> expected = link_texts(alone, copied->pages[i == kListedTwice ? 1 : 0]);
        // Destinations name the copies of their pages.
        for (std::string& t : expected)
            for (std::size_t j = 0; j < pages.size(); ++j) {
                // The opening bracket ties the match to the start of a destination, so 5 0 R is
                // not found inside 15 0 R.
                const std::string from = "[" + cos::to_string(copied->pages[j]) + " /Fit";
                if (const auto at = t.find(from); at != std::string::npos) {
                    // The new number may equal that of another page in the small copy, so going on
                    // after the replacement could rewrite the same destination again.
                    t.replace(at, from.size(), "[" + cos::to_string(result->pages[pages[j]]) + " /Fit");
                    break;  // one destination a link
                }
            }
        EXPECT_EQ(link_texts(target, result->pages[i]), expected) << i;
        if (i == kDamagedLink || i == kDamagedList) {
            EXPECT_FALSE(alone_source.warnings().empty()) << i;
        }
    }
    // Each link names as its page the last page that lists it.
    for (int i = 0; i < kPages; ++i) {
        const cos::Object* annots = object(target, result->pages[i]).dict()->get("Annots");
        if (!annots || !annots->as_array()) continue;
        const cos::Array& list = *annots->as_array();
        for (std::size_t k = 0; k < list.size(); ++k) {
            // One object stands in two lists, as entry 0 of page 19 and entry 2 of page 20; read
            // through either, its /P is page 20. For the other entries the lister is the page
            // itself.
            const int lister = (i == kListedTwice - 1 && k == 0) || (i == kListedTwice && k == 2) ? kListedTwice : i;
            const cos::ObjectRef link = target.resolve(list[k]);
            if (!link->dict()) continue;
            EXPECT_EQ(link->dict()->get_reference("P"), result->pages[lister]) << i << " " << k;
        }
    }
    EXPECT_FALSE(source.warnings().empty());
}

// Links that copy no other object are copied ahead, whole, into a target that keeps its objects
// packed: the copy holds what a copy into a target of objects as they are holds, number for
// number. Links of every kind: destinations to pages copied and not, actions direct and
// indirect, of other kinds, with references, not dictionaries; entries left out; nested
// dictionaries that look like annotations; widgets; a link listed twice; a page listed twice.
TEST(ImportPages, LinksCopiedAheadAreStoredAsTheCopyStoresThem) {
    constexpr int kPages = 24;
    const std::vector<std::string> kinds = {
        "/Dest [{next} 0 R /Fit]",
        "/Dest [{last} 0 R /XYZ 0 0 0]",  // its page is not copied
        "/P {page} 0 R /StructParent 4 /Border [0 0 1] /BS << /W 0 >> /Dest [{page} 0 R /FitH 5]",
        "/A << /S /URI /URI (u{i}) >> /H /I",
        "/A {action} 0 R",
        "/A << /S /GoTo /D [{next} 0 R /XYZ null null null] >>",
        "/A << /S /GoTo /D (nowhere) >>",
        "/A << /S /Launch /F {file} 0 R >>",
        "/A 5 /C [1 0 0]",
        "/Border [0 0 {file} 0 R]",
        "/X << /Subtype /Square /Rect [0 0 1 1] /P {page} 0 R >>",
        "/A << /S /Named /N /NextPage /Next << /Subtype /Link /Rect [0 0 2 2] >> >>",
    };
    testing::PdfBuilder b;
    std::string kids;
    for (int i = 0; i < kPages; ++i) kids += fmt::format("{} 0 R ", 100 + 20 * i);
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 200 200] >>", kids, kPages));
    for (int i = 0; i < kPages; ++i) {
        // Page i is object 100 + 20i, with its twelve links in the next twelve numbers, then a
        // widget, a text annotation and its popup; the action and the file specification sit 17
        // and 18 above the page. For page 1 these are 120, 121 to 132, 133, 134, 135, 137 and 138.
        const int page = 100 + 20 * i;
        std::string annots;
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            // Taken modulo 23, not 24, so that {next} is a page that gets copied: page 22 leads to
            // page 0. Page 23, object 560, is the one left out, and it is what {last} names.
            std::string entries = fmt::format(fmt::runtime(kinds[k]), fmt::arg("next", 100 + 20 * ((i + 1) % (kPages - 1))),
                                              fmt::arg("last", 100 + 20 * (kPages - 1)), fmt::arg("page", page),
                                              fmt::arg("i", i), fmt::arg("action", page + 17), fmt::arg("file", page + 18));
            b.add(page + 1 + static_cast<int>(k), "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] " + entries + " >>");
            annots += fmt::format("{} 0 R ", page + 1 + static_cast<int>(k));
        }
        annots += fmt::format("{} 0 R {} 0 R", page + 13, page + 14);
        // For page 1 this is 101. The link then belongs to two pages, and its /P depends on which
        // of them is copied last.
        if (i > 0) annots += fmt::format(" {} 0 R", page - 20 + 1);  // the last page's first link again
        b.add(page, "<< /Type /Page /Parent 2 0 R /Annots [" + annots + "] >>");
        b.add(page + 13, fmt::format("<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /P {} 0 R >>", page));
        b.add(page + 14, fmt::format("<< /Subtype /Text /Rect [0 0 1 1] /Popup {} 0 R >>", page + 15));
        b.add(page + 15, fmt::format("<< /Subtype /Popup /Rect [0 0 1 1] /Parent {} 0 R >>", page + 14));
        b.add(page + 17, fmt::format("<< /S /URI /URI (indirect{}) >>", i));
        b.add(page + 18, "<< /Type /Filespec /F (a.pdf) >>");
    }
    std::vector<std::size_t> pages;
    // Indices 0 to 22; together with the second 3 the list has 24 entries for 23 different pages.
    for (std::size_t i = 0; i + 1 < kPages; ++i) pages.push_back(i);
    pages.push_back(3);  // listed twice
    // One source each, so that neither import starts from objects the other has already loaded.
    const cos::Document packed_source = load(b), source = load(b);
    cos::Document packed = cos::Document::new_document(), unpacked = cos::Document::new_document();
    packed.keep_objects_packed();
    auto from_packed = import_pages(packed, packed_source, pages, 0);
    auto from_unpacked = import_pages(unpacked, source, pages, 0);
    ASSERT_TRUE(from_packed && from_unpacked);
    EXPECT_EQ(from_packed->pages, from_unpacked->pages);
    EXPECT_EQ(from_packed->annotations, from_unpacked->annotations);
    EXPECT_EQ(from_packed->root_fields, from_unpacked->root_fields);
    // Equal next numbers come first: if one target had used an extra number, the loop below would
    // stop short of the other's end or run past it.
    ASSERT_EQ(packed.next_number(), unpacked.next_number());
    for (std::uint32_t n = 1; n < packed.next_number(); ++n)
        EXPECT_EQ(text(*packed.get(n)), text(*unpacked.get(n))) << n;
}

TEST(ImportPages, SignatureFieldsComeAlongUnsigned) {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R 21 0 R 23 0 R 24 0 R] /SigFlags 3 >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] "
             "/Annots [20 0 R 22 0 R 23 0 R 24 0 R 25 0 R] >>");
    // Field and widget in one; a parent holding the value of its widget; a text field; a signature
    // field never signed; one whose /V is no dictionary.
    b.add(20, "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /FT /Sig /T (one) /V 30 0 R /AP << /N 31 0 R >> >>");
    b.add(21, "<< /FT /Sig /T <FEFF00740077006F> /V 30 0 R /Kids [22 0 R] >>");
    b.add(22, "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent 21 0 R >>");
    b.add(23, "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /FT /Tx /T (text) /V (kept) >>");
    b.add(24, "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /FT /Sig /T (empty) >>");
    b.add(25, "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /FT /Sig /T (odd) /V 5 >>");
    b.add(30, "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <00> >>");
    b.add(31, "<< /Length 0 /BBox [0 0 10 10] >>\nstream\n\nendstream");
    const cos::Document source = load(b);
    cos::Document target = load(testing::pages_pdf(1));
    auto result = import_pages(target, source, {0}, 1);
    ASSERT_TRUE(result);
    // Just the fields that lost a signature dictionary are named, and the names are plain text:
    // the hex string of field 21 comes out as two. Field 24, with no /V, and field 25, whose /V is
    // the number 5, are not reported.
    EXPECT_EQ(result->removed_signatures, (std::vector<std::string>{"one", "two"}));
    const cos::Array& annots = *object(target, result->pages[0]).dict()->get("Annots")->as_array();
    ASSERT_EQ(annots.size(), 5u);
    auto annot = [&](std::size_t i) -> const cos::Dictionary& { return *object(target, *annots[i].as_reference()).dict(); };
    struct Case {
        const cos::Dictionary& field;
        const char* v;  // none: no /V
    };
    // The field of the second case is in no /Annots array, so it is reached from its widget
    // through /Parent.
    const Case cases[] = {
        {annot(0), nullptr},
        {*object(target, *annot(1).get_reference("Parent")).dict(), nullptr},
        {annot(2), "(kept)"},
        {annot(3), nullptr},
        {annot(4), "5"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const cos::Object* v = cases[i].field.get("V");
        // Both sides become an optional, so a missing /V is compared in the same way as a value:
        // absent matches absent, and a /V that turns up where none is expected fails with its
        // text.
        EXPECT_EQ(v ? std::optional(text(*v)) : std::nullopt, cases[i].v ? std::optional<std::string>(cases[i].v) : std::nullopt)
            << "case " << i;
    }
    EXPECT_TRUE(annot(0).contains_key("AP"));
    EXPECT_EQ(text(*annot(0).get("FT")), "/Sig");
    // No copy of the signature dictionary is left in the new file.
    const testing::SavedFile file(target);
    testing::expect_qpdf_clean(file);
    // In the source /ByteRange occurs in object 30 alone, so finding it in the file would mean
    // that the dictionary was copied although no field should point to it.
    EXPECT_EQ(testing::saved(target).find("/ByteRange"), std::string::npos);
}

// Widgets that name no /Parent, listed only in the /Kids of their fields (through an indirect
// array, as some signing tools write them): the fields come along, unsigned and named, and join
// the new file's form; a widget no field lists stays a plain widget.
TEST(ImportPages, FieldsListingWidgetsOnlyInTheirKidsComeAlong) {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R 21 0 R] >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [22 0 R 23 0 R 24 0 R] >>");
    // Object 20 reaches its widget through 25, an array of its own, and the widget does not point
    // back. A copy that starts from the page and just follows references would not come to this
    // field.
    b.add(20, "<< /FT /Sig /T (Sig1) /V 30 0 R /Kids 25 0 R >>");
    b.add(21, "<< /T (outer) /Kids [26 0 R] >>");
    b.add(26, "<< /FT /Tx /T (inner) /V (kept) /Kids [23 0 R] /Parent 21 0 R >>");
    b.add(25, "[22 0 R]");
    b.add(22, "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /AP << /N 31 0 R >> >>");
    b.add(23, "<< /Type /Annot /Subtype /Widget /Rect [20 0 30 10] >>");
    b.add(24, "<< /Type /Annot /Subtype /Widget /Rect [40 0 50 10] >>");
    b.add(30, "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <00> >>");
    b.add(31, "<< /Length 0 /BBox [0 0 10 10] >>\nstream\n\nendstream");
    const cos::Document source = load(b);
    cos::Document target = load(testing::pages_pdf(1));
    auto result = import_pages(target, source, {0}, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->removed_signatures, (std::vector<std::string>{"Sig1"}));
    const cos::Array& annots = *object(target, result->pages[0]).dict()->get("Annots")->as_array();
    ASSERT_EQ(annots.size(), 3u);
    const cos::Dictionary& catalog = *object(target, *target.root_ref()).dict();
    const auto form_id = catalog.get_reference("AcroForm");
    ASSERT_TRUE(form_id) << "the fields joined no form";
    const cos::Array& fields = *object(target, *form_id).dict()->get("Fields")->as_array();
    // Sig1 and outer. Inner is a child of outer and has no place in /Fields, which holds roots;
    // widget 24 belongs to no field and adds nothing.
    ASSERT_EQ(fields.size(), 2u);
    const cos::Dictionary& sig = *object(target, *fields[0].as_reference()).dict();
    EXPECT_EQ(text(*sig.get("T")), "(Sig1)");
    EXPECT_FALSE(sig.contains_key("V"));
    EXPECT_EQ(text(*target.resolve(*sig.get("Kids"))), "[" + text(annots[0]) + "]");
    const cos::Dictionary& outer = *object(target, *fields[1].as_reference()).dict();
    const cos::Dictionary& inner = *object(target, *outer.get("Kids")->as_array()->at(0).as_reference()).dict();
    EXPECT_EQ(text(*inner.get("V")), "(kept)");
    EXPECT_EQ(text(*inner.get("Kids")), "[" + text(annots[1]) + "]");
    const testing::SavedFile file(target);
    testing::expect_qpdf_clean(file);
    EXPECT_EQ(testing::saved(target).find("/ByteRange"), std::string::npos);
}

// Annotations reached before their page's /Annots is copied (a widget through its field) take the
// page that lists them as /P, or none when no copied page does; an action that refers to objects
// shares what the import copied, wherever in the pages that was.
TEST(ImportPages, AnnotationsReachedFromAnotherPage) {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /Annots [20 0 R 23 0 R] >>");
    b.add(4, "<< /Type /Page /Parent 2 0 R /Annots [21 0 R] /AA << /O << /S /JavaScript /JS 30 0 R >> >> >>");
    // The widgets share the parent 10, so copying either page reaches both: 20 leads to 10, and
    // from its /Kids to 21.
    b.add(10, "<< /FT /Tx /T (f) /Kids [20 0 R 21 0 R] >>");
    b.add(20, "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent 10 0 R /P 3 0 R >>");
    b.add(21, "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent 10 0 R /P 4 0 R /Dest [3 0 R /Fit] >>");
    b.add(23, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /JavaScript /JS 30 0 R >> >>");
    b.add(30, "<< /Length 5 >>\nstream\nf(1);\nendstream");
    const cos::Document source = load(b);
    struct Case {
        std::vector<std::size_t> pages;
        bool second_listed;  // the widget on the second page comes with its page
    };
    // The page order decides which widget is met through the field first. With {0} widget 21 comes
    // along by way of the field while its page stays behind; with {1, 0} widget 20 is reached from
    // page 4, before the page that lists it.
    for (const Case& c : std::vector<Case>{{{0, 1}, true}, {{0}, false}, {{1, 0}, true}}) {
        cos::Document target = cos::Document::new_document();
        auto result = import_pages(target, source, c.pages, 0);
        ASSERT_TRUE(result);
        const cos::ObjectId first = result->page_map.at({3, 0});
        const cos::Dictionary& page = *object(target, first).dict();
        const cos::Array& annots = *page.get("Annots")->as_array();
        const cos::Dictionary& widget = *object(target, *annots[0].as_reference()).dict();
        EXPECT_EQ(widget.get_reference("P"), first);
        const cos::Array& kids = *object(target, *widget.get_reference("Parent")).dict()->get("Kids")->as_array();
        ASSERT_EQ(kids.size(), 2u);
        const cos::Dictionary& other = *object(target, *kids[1].as_reference()).dict();
        const cos::Dictionary& link = *object(target, *annots[1].as_reference()).dict();
        const auto script = link.get("A")->as_dictionary()->get_reference("JS");
        if (c.second_listed) {
            const cos::ObjectId second = result->page_map.at({4, 0});
            EXPECT_EQ(other.get_reference("P"), second);
            EXPECT_EQ(text(*other.get("Dest")), "[" + cos::to_string(first) + " /Fit]");
            const cos::Dictionary& open = *object(target, second).dict()->get("AA")->as_dictionary()->get("O")->as_dictionary();
            // Both actions hold the same reference, so stream 30 was copied once, although one
            // action sits in a page's /AA and the other in a link on another page.
            EXPECT_EQ(script, open.get_reference("JS"));
        } else {
            // A /P kept here would refer to page 4, which is not in the target. The destination
            // stays, since page 3 is.
            EXPECT_FALSE(other.contains_key("P"));
            EXPECT_EQ(text(*other.get("Dest")), "[" + cos::to_string(first) + " /Fit]");
            EXPECT_TRUE(script);
        }
        testing::expect_qpdf_clean(testing::SavedFile(target));
    }
}

TEST(ImportPages, FieldsJoinAnExistingForm) {
    // /AcroForm is written directly into the catalog, while get_reference below finds it as an
    // object of its own: the call moves it out and keeps /DA.
    testing::PdfBuilder tb = testing::pages_pdf(1, "/AcroForm << /Fields [30 0 R] /DA (/Helv 0 Tf 0 g) >> ");
    tb.add(30, "<< /FT /Tx /T (old) >>");
    cos::Document target = load(tb);
    // Field 30 is in the form already and 31 is given twice; each ends up listed once, the new one
    // after the old. The call works on ids alone: this target was given no object 31.
    ASSERT_TRUE(add_fields_to_acroform(target, {{30, 0}, {31, 0}, {31, 0}}));
    const cos::Dictionary& catalog = *object(target, *target.root_ref()).dict();
    const auto form = catalog.get_reference("AcroForm");
    ASSERT_TRUE(form);
    EXPECT_EQ(text(object(target, *form)), "<</Fields [30 0 R 31 0 R]/DA (/Helv 0 Tf 0 g)>>");
    EXPECT_TRUE(add_fields_to_acroform(target, {}));
}

TEST(Importer, LongReferenceChainCopiesInOrder) {
    // A copy that called itself for each reference would go 100,000 calls deep here.
    constexpr std::uint32_t kChain = 100'000;
    cos::Document source = cos::Document::new_document();
    const std::uint32_t first = source.next_number();
    for (std::uint32_t i = 0; i < kChain; ++i) {
        cos::Dictionary d{{"Type", cos::Object::name("Node")}};
        if (i + 1 < kChain) d.set("Next", cos::Object(cos::ObjectId{first + i + 1, 0}));
        source.set_object(first + i, 0, cos::Object(std::move(d)));
    }
    cos::Document target = cos::Document::new_document();
    Importer importer(source);
    const cos::ObjectId start = importer.import_reference(target, {first, 0});
    EXPECT_EQ(importer.object_map.size(), kChain);
    // Copies get consecutive numbers in the order of the chain, so node i is start + i. This is
    // checked at the first two nodes, one in the middle and the last but one, 99,998.
    for (std::uint32_t i : {0u, 1u, kChain / 2, kChain - 2})
        EXPECT_EQ(text(*target.get(start.number + i)->dict()->get("Next")), fmt::format("{} 0 R", start.number + i + 1));
    EXPECT_FALSE(target.get(start.number + kChain - 1)->dict()->contains_key("Next"));
}

// Each (number, generation) met is copied once: another generation of a number is another
// object, and so is a number far past those the source holds.
TEST(Importer, EachNumberAndGenerationCopiedOnce) {
    cos::Document source = cos::Document::new_document();
    const std::uint32_t top = source.next_number();
    const std::uint32_t leaf = top + 1;
    constexpr std::uint32_t kFar = 50'000'000;
    // Generation 0 is the only one set for leaf, and nothing is set for kFar; the references to
    // other generations and to the far number still get copies of their own.
    source.set_object(leaf, 0, cos::Object(cos::Dictionary{{"Type", cos::Object::name("Leaf")}}));
    source.set_object(top, 0,
                      cos::Object(cos::Dictionary{{"A", cos::Object(cos::ObjectId{leaf, 0})},
                                                  {"B", cos::Object(cos::ObjectId{leaf, 1})},
                                                  {"C", cos::Object(cos::ObjectId{leaf, 0})},
                                                  {"Far", cos::Object(cos::ObjectId{kFar, 0})},
                                                  {"FarAgain", cos::Object(cos::ObjectId{kFar, 0})},
                                                  {"FarOther", cos::Object(cos::ObjectId{kFar, 2})}}));
    cos::Document target = cos::Document::new_document();
    Importer importer(source);
    const cos::ObjectId copy = importer.import_reference(target, {top, 0});
    // Top itself and the four different pairs behind its six references: leaf in generations 0 and
    // 1, kFar in generations 0 and 2.
    EXPECT_EQ(importer.object_map.size(), 5u);
    const cos::Dictionary& d = *target.get(copy)->dict();
    const auto ref = [&](const char* key) { return *d.get(key)->as_reference(); };
    EXPECT_EQ(ref("A"), ref("C"));
    EXPECT_NE(ref("A"), ref("B"));
    EXPECT_EQ(ref("Far"), ref("FarAgain"));
    EXPECT_NE(ref("Far"), ref("FarOther"));
    const std::vector<std::pair<cos::ObjectId, const char*>> mapped = {
        {{top, 0}, nullptr}, {{leaf, 0}, "A"}, {{leaf, 1}, "B"}, {{kFar, 0}, "Far"}, {{kFar, 2}, "FarOther"}};
    for (const auto& [from, key] : mapped) {
        EXPECT_EQ(importer.object_map.at(from), key ? ref(key) : copy);
        EXPECT_EQ(importer.mapped(from), key ? ref(key) : copy);
    }
    // Reading generation 1 of leaf gives the object set under generation 0, so B is a second full
    // copy and not null.
    EXPECT_TRUE(target.get(ref("B"))->dict()->contains_key("Type"));
    // For pairs that were not met, find gives an empty result and at throws.
    EXPECT_FALSE(importer.object_map.find({leaf, 2}));
    EXPECT_FALSE(importer.object_map.find({kFar + 1, 0}));
    EXPECT_THROW((void)importer.object_map.at({leaf + 5, 0}), std::out_of_range);
}

TEST(Importer, SharingCyclesMissingObjectsAndNotes) {
    testing::PdfBuilder b = testing::pages_pdf(1);
    b.add(30, "<< /Kids [31 0 R 32 0 R] /Self 30 0 R /Gone 99 0 R >>");
    b.add(31, "<< /Parent 30 0 R /FT /Btn /T (leaf) >>");
    b.add(32, "<< /T (group) /Kids [] /OC << /Type /OCG /Name (direct) >> /Layer 33 0 R >>");
    b.add(33, "<< /Type /OCG /Name (Layer) >>");
    b.add(34, "<< /Type /XObject /Subtype /Form /Rect [0 0 1 1] /P 3 0 R >>");
    const cos::Document source = load(b);
    cos::Document target = cos::Document::new_document();
    Importer importer(source);
    const cos::ObjectId top = importer.import_reference(target, {30, 0});
    EXPECT_EQ(importer.import_reference(target, {30, 0}), top);
    const cos::Dictionary& copy = *target.get(top)->dict();
    EXPECT_EQ(text(*copy.get("Self")), cos::to_string(top));
    // A reference to an object the source lacks gets a target object too, holding null, so the
    // copied reference does not point at a number taken by something else.
    EXPECT_TRUE(target.get(*copy.get("Gone")->as_reference())->is_null());
    const cos::ObjectId leaf = importer.object_map.at({31, 0});
    EXPECT_EQ(text(*target.get(leaf)->dict()->get("Parent")), cos::to_string(top));
    // 31 has a /Parent and is no root; 32 has /T and no /Parent, so it is one, even with empty
    // /Kids. 30 has /Kids but neither /T nor /FT, and does not count as a field.
    EXPECT_EQ(importer.root_fields, (std::vector<cos::ObjectId>{importer.object_map.at({32, 0})}));
    EXPECT_TRUE(importer.annotations.empty());
    // The group written directly under /OC has no number to be known by; just object 33 is noted,
    // as a pair that begins with its source id.
    ASSERT_EQ(importer.optional_content_groups.size(), 1u);
    EXPECT_EQ(importer.optional_content_groups[0].first, (cos::ObjectId{33, 0}));
    // Type /XObject with Subtype and Rect is no annotation: /P stays.
    const cos::ObjectId form = importer.import_reference(target, {34, 0});
    EXPECT_TRUE(target.get(form)->dict()->contains_key("P"));
}

// The import takes the source's objects where nothing else holds them and rewrites them in
// place: the source still reads as before, whether or not its objects were held meanwhile.
TEST(Importer, SourceIsUnchangedByTheImport) {
    const cos::Document source = load(rich_source());
    std::map<std::uint32_t, cos::Object> before;
    // Clones, so that a change made in place to a source object cannot change the expected value
    // with it.
    for (std::uint32_t n : source.object_numbers()) before.emplace(n, source.get(n)->clone());
    // Both runs use one source, so the second also shows that it can be imported from again after
    // the first.
    for (bool hold : {false, true}) {
        SCOPED_TRACE(hold);
        std::vector<cos::ObjectRef> held;
        if (hold)
            for (std::uint32_t n : source.object_numbers()) held.push_back(source.get(n));
        cos::Document target = load(testing::pages_pdf(1));
        auto result = import_pages(target, source, {1, 0}, 1);
        ASSERT_TRUE(result);
        for (const auto& [n, object] : before) EXPECT_EQ(*source.get(n), object) << n;
        // A held handle must still show some object as it was before: an import that rewrote it in
        // place would leave it equal to none.
        for (const cos::ObjectRef& h : held) EXPECT_NE(std::ranges::find_if(before, [&](const auto& e) { return e.second == *h; }), before.end());
        // The copy names only its own objects, never the source's.
        const cos::Dictionary& link = *target.get(*target.get(result->pages[0])->dict()->get("Annots")->as_array()->at(0).as_reference())->dict();
        EXPECT_EQ(link.get_reference("P"), result->pages[0]);
        EXPECT_FALSE(link.contains_key("StructParent"));
        testing::expect_qpdf_clean(testing::SavedFile(target));
    }
}

// Source and target come from the same builder and hold equal font objects under different
// numbers, 7 and 5; after the insert one of them has to serve all three pages.
TEST(InsertPages, EqualFontIsStoredOnce) {
    const cos::Document source = load(testing::pages_pdf(2, "", "Src"));
    cos::Document target = load(testing::pages_pdf(1, "", "Old"));
    auto ids = insert_pages(target, source, {1, 1}, 1);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->size(), 2u);
    EXPECT_NE((*ids)[0], (*ids)[1]);
    // The count is made on the saved and loaded document, so it tells what the file holds.
    const cos::Document saved = testing::reload(target);
    std::size_t fonts = 0;
    for (std::uint32_t n : saved.object_numbers())
        if (const cos::Dictionary* d = saved.get(n)->dict(); d && d->get_name("Type") == "Font") ++fonts;
    EXPECT_EQ(fonts, 1u);
    const testing::SavedFile file(target);
    testing::expect_qpdf_clean(file);
    if (qw::testing::have_tool("pdftotext")) {
        EXPECT_EQ(testing::page_texts(file, 3), (std::vector<std::string>{"Old1", "Src2", "Src2"}));
    }
}

}  // namespace
}  // namespace qw::organize
