/*
 * Checks how a page tree is read into a flat list and written back. collect_pages walks the tree
 * and returns entries that pair a page's object id with the attributes that apply to it, inherited
 * ones included; write_page_tree takes such entries and makes the tree a single node with the
 * pages directly below it. The tests compare the resulting objects as text, so the order of
 * dictionary keys matters in the expected strings. The rest covers the small readers for
 * dictionary values and the error texts.
 */
#include <cmath>
#include <limits>

#include "fixture.hpp"
#include "quirewell/organize/organize.hpp"

namespace qw::organize {
namespace {

using testing::load;
using testing::text;

TEST(PageTree, WalkCases) {
    struct Case {
        const char* name;
        std::map<std::uint32_t, std::string> objects;
        std::string trailer;
        std::optional<std::vector<std::uint32_t>> pages;  // none: no page tree
    };
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    // Pages come out depth first in Kids order, each at its first appearance. In the loop case the
    // walk goes from 2 to 5, passes over 2 because it was seen, takes 4, and then returns for 3,
    // which gives {4, 3}. In the case of broken kids, a number, a string, a reference to an absent
    // object and a node whose Kids is no array add nothing.
    const std::vector<Case> cases = {
        {"page twice in Kids",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] >>"}, {3, "<< /Type /Page >>"},
          {4, "<< /Type /Page >>"}},
         "/Root 1 0 R", std::vector<std::uint32_t>{3, 4}},
        {"loop back to an ancestor",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [5 0 R 3 0 R] >>"}, {3, "<< /Type /Page >>"},
          {4, "<< /Type /Page >>"}, {5, "<< /Type /Pages /Kids [2 0 R 4 0 R] >>"}},
         "/Root 1 0 R", std::vector<std::uint32_t>{4, 3}},
        {"root without Kids and Type is the only page",
         {{1, catalog}, {2, "<< /MediaBox [0 0 10 10] >>"}}, "/Root 1 0 R", std::vector<std::uint32_t>{2}},
        {"Kids with /Type /Page is a page",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, "<< /Type /Page /Kids [4 0 R] >>"},
          {4, "<< /Type /Page >>"}},
         "/Root 1 0 R", std::vector<std::uint32_t>{3}},
        {"broken kids are passed over",
         {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R 7 (x) 9 0 R 4 0 R] >>"}, {3, "<< /Type /Page >>"},
          {4, "<< /Type /Pages /Kids 5 >>"}},
         "/Root 1 0 R", std::vector<std::uint32_t>{3}},
        // The loader refuses these two, so they are made after loading.
        {"direct Root", {{1, catalog}, {2, "<< /Type /Pages /Kids [] >>"}}, "/Root 1 0 R", std::nullopt},
        {"direct Pages", {{1, "<< /Type /Catalog /Pages << /Type /Pages /Kids [] >> >>"}}, "/Root 1 0 R",
         std::nullopt},
        {"Root not a dictionary", {{1, catalog}, {2, "<< /Type /Pages /Kids [] >>"}}, "/Root 1 0 R", std::nullopt},
    };
    for (const Case& c : cases) {
        testing::PdfBuilder b;
        b.objects = c.objects;
        b.trailer = c.trailer;
        cos::Document doc = load(b);
        // The case names act as switches here. Renaming one of these cases without changing the
        // comparison would run it on the document as loaded.
        if (std::string_view(c.name) == "direct Root") doc.set_trailer_entry("Root", cos::Object(*doc.get(1)));
        if (std::string_view(c.name) == "Root not a dictionary") doc.set_object(1, 0, cos::Object(cos::Array{}));
        // Both functions run on the same document, since page_count must agree with collect_pages
        // in success and in failure.
        auto pages = collect_pages(doc);
        auto count = page_count(doc);
        if (!c.pages) {
            ASSERT_FALSE(pages) << c.name;
            EXPECT_EQ(to_string(pages.error()), "the document has no page tree") << c.name;
            EXPECT_EQ(count.error(), Error::no_page_tree()) << c.name;
            continue;
        }
        ASSERT_TRUE(pages) << c.name;
        std::vector<std::uint32_t> numbers;
        for (const PageEntry& e : *pages) numbers.push_back(e.id.number);
        EXPECT_EQ(numbers, *c.pages) << c.name;
        // A failed count reads as 0, which can't pass by accident: every list that reaches this
        // line has at least one page.
        EXPECT_EQ(count.value_or(0), c.pages->size()) << c.name;
    }
}

TEST(PageTree, InheritedAttributesAndFlatWrite) {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The stored Count of 7 disagrees with the two pages, so the expected size of 2 can only come
    // from walking the tree.
    b.add(2, "<< /Type /Pages /Kids [5 0 R 4 0 R] /Count 7 /MediaBox [0 0 612 792] /Rotate 180 >>");
    b.add(5, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Rotate 90 /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 5 0 R /Contents 6 0 R >>");
    b.add(4, "<< /Type /Page /Parent 2 0 R /Rotate 90 >>");
    b.add(6, "<< /Length 0 >>\nstream\n\nendstream");
    cos::Document doc = load(b);
    auto pages = collect_pages(doc);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 2u);
    // The nearest value wins. The first page takes Rotate 90 from node 5 over 180 from the root,
    // the second has its own 90, and both take the MediaBox from the root.
    EXPECT_EQ(text(cos::Object((*pages)[0].attributes)), "<</MediaBox [0 0 612 792]/Rotate 90>>");
    EXPECT_EQ(text(cos::Object((*pages)[1].attributes)), "<</MediaBox [0 0 612 792]/Rotate 90>>");

    // Node 5 drops out of the tree and the root loses its attributes, so whatever a page inherited
    // must be copied into it or it would be lost. Missing keys go at the end, while a key the page
    // already has keeps its place, as Rotate does in object 4.
    ASSERT_TRUE(write_page_tree(doc, *pages));
    EXPECT_EQ(text(*doc.get(3)), "<</Type /Page/Parent 2 0 R/Contents 6 0 R/MediaBox [0 0 612 792]/Rotate 90>>");
    EXPECT_EQ(text(*doc.get(4)), "<</Type /Page/Parent 2 0 R/Rotate 90/MediaBox [0 0 612 792]>>");
    // Kids, Count and the loss of MediaBox and Rotate go together: a Rotate left on the root would
    // still apply to any page without its own.
    EXPECT_EQ(text(*doc.get(2)), "<</Type /Pages/Kids [3 0 R 4 0 R]/Count 2>>");

    const testing::SavedFile file(doc);
    testing::expect_qpdf_clean(file);
    // qpdf counts the pages in the saved file on its own, as a check from outside the library.
    EXPECT_EQ(testing::run(fmt::format("qpdf --show-npages '{}'", file.path())), "2\n");
}

// Pages kept packed end as built ones do; one already in place is left as it is.
TEST(PageTree, FlatWriteOfPagesKeptPacked) {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [5 0 R 4 0 R 7 0 R] /Count 3 /MediaBox [0 0 612 792] >>");
    b.add(5, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Rotate 90 /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 5 0 R /Annots [8 0 R] /Contents 6 0 R >>");
    b.add(4, "<< /Type /Page /Annots [8 0 R] /Parent 2 0 R /MediaBox [0 0 10 10] >>");  // in place
    b.add(7, "<< /Type /Page /Parent 2 0 R >>");  // lacks the inherited box
    b.add(6, "<< /Length 0 >>\nstream\n\nendstream");
    b.add(8, "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>");
    cos::Document built = load(b);
    // The two documents have the same content and differ in how changed objects are kept, so the
    // same write must give the same text in both.
    cos::Document packed = load(b);
    packed.keep_objects_packed();
    // Sets the dictionaries again so that they enter the overlay in packed form. Object 6, the
    // stream, is left out.
    for (std::uint32_t n : {1u, 2u, 3u, 4u, 5u, 7u, 8u}) packed.set_object(n, 0, *built.get(n));
    const auto pages = collect_pages(built);
    ASSERT_TRUE(pages && pages->size() == 3u);
    const auto packed_pages = collect_pages(packed);  // read for the attributes alone
    ASSERT_TRUE(packed_pages && packed_pages->size() == 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*packed_pages)[i].id, (*pages)[i].id);
        EXPECT_EQ(text(cos::Object((*packed_pages)[i].attributes)), text(cos::Object((*pages)[i].attributes)));
    }
    // Keeps a copy of page 4's packed object to compare after the write. That page already has the
    // right Parent and its own MediaBox, so it needs no change.
    const cos::PackedObject in_place = packed.overlay().find(4)->packed;
    ASSERT_TRUE(write_page_tree(built, *pages));
    // Uses the entries read from the other document, which works because the loop above found the
    // same ids and attributes in both.
    ASSERT_TRUE(write_page_tree(packed, *pages));
    for (std::uint32_t n : {2u, 3u, 4u, 7u}) EXPECT_EQ(text(*packed.get(n)), text(*built.get(n))) << n;
    EXPECT_EQ(text(*packed.get(7)), "<</Type /Page/Parent 2 0 R/MediaBox [0 0 612 792]>>");
    // Equal text would not be enough here: same tells whether the stored object was left alone or
    // replaced by an equal one.
    EXPECT_TRUE(packed.overlay().find(4)->packed.same(in_place));
    // Written again, every page is in place.
    const cos::PackedObject moved = packed.overlay().find(3)->packed;
    // The first write gave page 3 its new Parent, the box and the rotation, so the second has
    // nothing to add and must not store it again.
    ASSERT_TRUE(write_page_tree(packed, *collect_pages(packed)));
    EXPECT_TRUE(packed.overlay().find(3)->packed.same(moved));
}

TEST(PageTree, WriteFailsOnPageThatIsNoDictionary) {
    cos::Document doc = load(testing::pages_pdf(1));
    std::vector<PageEntry> pages{{{4, 0}, {}}};  // the content stream's number: a stream is accepted
    EXPECT_TRUE(write_page_tree(doc, pages));
    // An array has no dictionary to hold Parent, so the write has to report the object by number
    // and generation.
    doc.set_object(9, 0, cos::Object(cos::Array{}));
    auto failed = write_page_tree(doc, {{{9, 0}, {}}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(to_string(failed.error()), "object 9 0 R is not a dictionary");
}

TEST(PageTree, WithoutReference) {
    // Both copies of 5 0 R go, not just the first, and the order of the rest is kept.
    const cos::Object refs(cos::Array{cos::ObjectId{5, 0}, cos::ObjectId{7, 0}, cos::ObjectId{5, 0}});
    EXPECT_EQ(text(cos::Object(*without_reference(&refs, {5, 0}))), "[7 0 R]");
    // No result means there was nothing to remove, so a caller can tell that the array needs no
    // rewrite. The generation counts too: 5 1 R does not match 5 0 R.
    EXPECT_FALSE(without_reference(&refs, {9, 0}));
    EXPECT_FALSE(without_reference(&refs, {5, 1}));
    // Removing the sole entry gives an empty array, which is distinct from no result.
    const cos::Object one(cos::Array{cos::ObjectId{5, 0}});
    EXPECT_EQ(without_reference(&one, {5, 0}), cos::Array{});
    // A null pointer and a value that is not an array also give no result, so the value of an
    // absent key can be passed straight in.
    EXPECT_FALSE(without_reference(nullptr, {5, 0}));
    const cos::Object name = cos::Object::name("X");
    EXPECT_FALSE(without_reference(&name, {5, 0}));
}

TEST(PageTree, DictReaders) {
    cos::Document doc = cos::Document::new_document();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto id = doc.add_object(cos::Object(cos::Array{0, 0, 612, 792}));
    const auto name = doc.add_object(cos::Object::name("UseOutlines"));
    auto rect = [&](cos::Object value) {
        cos::Dictionary d;
        d.set("R", std::move(value));
        return dict_rect(doc, d, "R");
    };
    // The corners may come in any order; the result has the smaller coordinates first.
    EXPECT_EQ(rect(cos::Object(cos::Array{612, 792, 0, 0})), (Rect{0, 0, 612, 792}));
    EXPECT_FALSE(rect(cos::Object(cos::Array{0, 0, 612})));
    EXPECT_FALSE(rect(cos::Object(cos::Array{0, 0, 612, 792, 5})));
    // Entries that are not numbers are dropped before counting, so this array of five still gives
    // four numbers, while five real numbers are refused.
    EXPECT_EQ(rect(cos::Object(cos::Array{0, cos::Object::name("X"), 0, 612, 792})), (Rect{0, 0, 612, 792}));
    EXPECT_EQ(rect(cos::Object(id)), (Rect{0, 0, 612, 792}));
    // A NaN gives way to the other coordinate of its pair, so left and right are both 612. If it
    // were kept, the comparison would fail, as NaN equals nothing.
    EXPECT_EQ(rect(cos::Object(cos::Array{nan, 0, 612, 792.5})), (Rect{612, 0, 612, 792.5}));
    EXPECT_FALSE(rect(cos::Object(5)));

    cos::Dictionary d;
    // The name is stored as a separate object, so dict_name has to follow the reference. A string
    // with the same text is not accepted as a name.
    d.set("A", cos::Object(name));
    d.set("B", cos::Object::string("UseOutlines"));
    EXPECT_EQ(dict_name(doc, d, "A"), "UseOutlines");
    EXPECT_FALSE(dict_name(doc, d, "B"));
    EXPECT_FALSE(dict_name(doc, d, "C"));
}

TEST(Error, Texts) {
    EXPECT_EQ(to_string(Error::no_page_tree()), "the document has no page tree");
    EXPECT_EQ(to_string(Error::no_such_page(4)), "page 4 does not exist");
    EXPECT_EQ(to_string(Error::last_page()), "a document must keep at least one page");
    // invalid and message pass their text through unchanged, unlike no_such_page, which puts its
    // number into a fixed sentence.
    EXPECT_EQ(to_string(Error::invalid("margins must be zero or more")), "margins must be zero or more");
    EXPECT_EQ(to_string(Error::message("3 pages can't replace 2")), "3 pages can't replace 2");
}

}  // namespace
}  // namespace qw::organize
