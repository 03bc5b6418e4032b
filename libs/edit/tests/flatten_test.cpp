/*
 * Runs flatten on small one-page documents and checks what it draws, removes and prunes. Its third
 * argument covers comment annotations, the fourth form-field widgets, and the result counts those
 * drawn. The tests build their input with annotated(), then read back the page's /Annots, its
 * content streams, the /QWFl entries of its resources and the form's field tree. Some also pass
 * the saved file to external tools, for a validity check or a comparison of renderings.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quirewell/edit/flatten.hpp"
#include "quirewell/edit/marks.hpp"

namespace qw::edit {
namespace {

using namespace testing;

// Page 3 with /Annots `annots`; appearance 20 (box 0 0 100 20), state appearances 21 and 22;
// a Highlight 30, a Link 31, a text-field widget 32 whose parent field 33 is the only entry of
// /Fields; `extra` objects are added as given.
PdfBuilder annotated(const std::string& annots, const std::map<std::uint32_t, std::string>& extra = {}) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [33 0 R] >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
    b.add(3, fmt::format("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots {} >>", annots));
    b.add(4, "<< /Length 11 >>\nstream\n0 0 10 10 re\nendstream");
    b.add(20, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Length 24 >>\nstream\n1 1 0 rg 0 0 100 20 re f\nendstream");
    b.add(21, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 3 >>\nstream\n0 g\nendstream");
    b.add(22, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 3 >>\nstream\n1 g\nendstream");
    // The rectangle has the size of appearance 20's box, so drawing it needs a move but no
    // scaling.
    b.add(30, "<< /Type /Annot /Subtype /Highlight /Rect [100 600 200 620] /AP << /N 20 0 R >> >>");
    b.add(31, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>");
    b.add(32, "<< /Type /Annot /Subtype /Widget /Parent 33 0 R /Rect [100 500 200 520] /AP << /N 20 0 R >> >>");
    b.add(33, "<< /FT /Tx /T (name) /Kids [32 0 R] >>");
    // Added last so that a test can give number 1 or 33 again to replace the catalog or the parent
    // field.
    for (const auto& [n, body] : extra) b.add(n, body);
    return b;
}

// Follows an indirect /Annots. A missing entry also gives an empty list, so a test that cares
// whether the key is gone must look for it separately.
std::vector<cos::Object> annots_of(const cos::Document& doc) {
    const cos::Object* entry = doc.lookup(3u)->dict()->get("Annots");
    if (!entry) return {};
    const cos::Resolved resolved = doc.lookup(*entry);
    return resolved->as_array() ? *resolved->as_array() : std::vector<cos::Object>{};
}

cos::Object ref(std::uint32_t n) { return cos::Object(cos::ObjectId{n, 0}); }

// The widget stays because fields are off, the link because it is neither a comment nor a field.
TEST(Flatten, CommentsOnly) {
    cos::Document doc = load(annotated("[30 0 R 31 0 R 32 0 R]"));
    const std::uint64_t pages[] = {0};
    Result<std::uint64_t> drawn = flatten(doc, pages, true, false);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(*drawn, 1u);
    EXPECT_EQ(annots_of(doc), (std::vector<cos::Object>{ref(31), ref(32)}));
    cos::Document copy = doc.clone();
    const std::vector<cos::Object> contents = page_contents(copy, 3);
    ASSERT_EQ(contents.size(), 4u);
    EXPECT_EQ(stream_mark(doc, contents[3]), "Flattened");
    EXPECT_EQ(stream_text(doc, contents[3]), "q 1 0 0 1 100 600 cm /QWFl0 Do Q\n");
    const cos::Dictionary* xobjects = doc.lookup(3u)->dict()->get("Resources")->as_dictionary()->get("XObject")->as_dictionary();
    EXPECT_EQ(*xobjects->get("QWFl0"), ref(20));
    SavedFile file(doc);
    expect_qpdf_clean(file);
}

// A field met again (listed twice, or under itself) is pruned once: a tree whose fields each list
// the next twice would otherwise take 2^depth steps.
TEST(Flatten, FieldsMetAgainArePrunedOnce) {
    // Each of the thirty fields 40 to 69 doubles the paths, so a walk without memory would reach
    // 70 in 2^30 ways, about a billion.
    std::map<std::uint32_t, std::string> chain;
    for (std::uint32_t n = 40; n < 70; ++n) chain[n] = fmt::format("<< /T (c{}) /Kids [{} 0 R {} 0 R] >>", n, n + 1, n + 1);
    chain[70] = "<< /T (c70) /Kids [33 0 R 33 0 R] >>";
    struct Case {
        const char* name;
        std::map<std::uint32_t, std::string> extra;
        std::size_t fields_left;
    };
    // In the first case 33 loses its widget but still lists itself, so it stays. In the second 33
    // becomes empty, which empties 70 and then each field back up to 40.
    const Case cases[] = {
        {"under itself", {{33, "<< /FT /Tx /T (name) /Kids [32 0 R 33 0 R 33 0 R] >>"}}, 1},
        {"each listing the next twice", chain, 0},
    };
    for (const Case& c : cases) {
        PdfBuilder b = annotated("[30 0 R 32 0 R]", c.extra);
        // The chain has to hang from the form's root, or 33 would be reached directly and the
        // chain left unwalked.
        if (c.extra.contains(40)) b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [40 0 R] >> >>");
        cos::Document doc = load(b);
        const std::uint64_t pages[] = {0};
        ASSERT_EQ(flatten(doc, pages, false, true), 1u) << c.name;
        EXPECT_EQ(annots_of(doc), (std::vector<cos::Object>{ref(30)})) << c.name;
        const cos::Dictionary* form = doc.lookup(1u)->dict()->get("AcroForm")->as_dictionary();
        ASSERT_TRUE(form) << c.name;
        EXPECT_EQ(form->get("Fields")->as_array()->size(), c.fields_left) << c.name;
        SavedFile file(doc);
        expect_qpdf_clean(file);
    }
}

// Field 33 has no child left once its widget goes, so it leaves /Fields; the form dictionary
// remains, with an empty array.
TEST(Flatten, FieldsPruneTheTree) {
    cos::Document doc = load(annotated("[30 0 R 31 0 R 32 0 R]"));
    const std::uint64_t pages[] = {0};
    ASSERT_EQ(flatten(doc, pages, false, true), 1u);
    EXPECT_EQ(annots_of(doc), (std::vector<cos::Object>{ref(30), ref(31)}));
    const cos::Dictionary* form = doc.lookup(1u)->dict()->get("AcroForm")->as_dictionary();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->get("Fields")->as_array()->empty());
    SavedFile file(doc);
    expect_qpdf_clean(file);
}

// Drawing and removal are separate outcomes: an annotation without a usable appearance or
// rectangle is removed undrawn, while one that its flags hide stays.
TEST(Flatten, FlagsStatesAndBoxes) {
    struct Case {
        std::string annot;
        std::uint64_t drawn;
        bool removed;
        std::string content;  // expected drawing, when drawn
    };
    // Flags 2 (hidden) and 32 (no view) keep the annotation; 4 (print) doesn't, and the
    // non-integer 2.5 counts as no flag. /AS picks state /On, whose box of 10 is scaled by 2 to
    // the rectangle of 20; without /AS no state is chosen.
    const Case cases[] = {
        {"/Subtype /Square /F 2 /Rect [0 0 100 20] /AP << /N 20 0 R >>", 0, false, ""},
        {"/Subtype /Square /F 32 /Rect [0 0 100 20] /AP << /N 20 0 R >>", 0, false, ""},
        {"/Subtype /Square /F 4 /Rect [0 0 100 20] /AP << /N 20 0 R >>", 1, true, "q 1 0 0 1 0 0 cm /QWFl0 Do Q\n"},
        {"/Subtype /Square /F 2.5 /Rect [0 0 100 20] /AP << /N 20 0 R >>", 1, true, "q 1 0 0 1 0 0 cm /QWFl0 Do Q\n"},
        {"/Subtype /Square /AS /On /Rect [0 0 20 20] /AP << /N << /On 22 0 R /Off 21 0 R >> >>", 1, true,
         "q 2 0 0 2 0 0 cm /QWFl0 Do Q\n"},
        {"/Subtype /Square /Rect [0 0 20 20] /AP << /N << /On 22 0 R /Off 21 0 R >> >>", 0, true, ""},
        {"/Subtype /Square /Rect [0 0 100 20] /AP << /N 23 0 R >>", 1, true, "q 5 0 0 0.2 100 0 cm /QWFl0 Do Q\n"},
        {"/Subtype /Square /Rect [0 0 (x) 20] /AP << /N 20 0 R >>", 0, true, ""},
    };
    for (const Case& c : cases) {
        // The matrix of object 23 is a quarter turn: box 0 0 100 20 becomes x from -20 to 0 and y
        // from 0 to 100. Fitting this 20 by 100 area to a rectangle of 100 by 20 takes factors 5
        // and 0.2, and a move of 100 brings the left edge from -100 to 0.
        cos::Document doc = load(annotated(
            "[40 0 R]", {{40, "<< /Type /Annot " + c.annot + " >>"},
                         {23, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Matrix [0 1 -1 0 0 0] /Length 0 >>\n"
                              "stream\n\nendstream"}}));
        const std::uint64_t pages[] = {0};
        Result<std::uint64_t> drawn = flatten(doc, pages, true, true);
        ASSERT_TRUE(drawn) << c.annot;
        EXPECT_EQ(*drawn, c.drawn) << c.annot;
        EXPECT_EQ(annots_of(doc).empty(), c.removed) << c.annot;
        // The key goes with the last annotation instead of leaving an empty array.
        if (c.removed) {
            EXPECT_FALSE(doc.lookup(3u)->dict()->contains_key("Annots"));
        }
        if (!c.content.empty()) {
            cos::Document copy = doc.clone();
            EXPECT_EQ(stream_text(doc, page_contents(copy, 3).back()), c.content) << c.annot;
        }
    }
}

// Removal spreads from highlight 30 to its popup 41, though listed earlier, to its reply 42,
// though hidden, and on to that reply's popup 43. Popup 44 stays, as its parent 45 isn't being
// removed.
TEST(Flatten, PopupsRepliesAndIndirectAnnots) {
    cos::Document doc = load(annotated(
        "9 0 R", {{9, "[41 0 R 30 0 R 42 0 R 43 0 R 44 0 R]"},
                  {41, "<< /Type /Annot /Subtype /Popup /Parent 30 0 R /Rect [0 0 1 1] >>"},
                  {42, "<< /Type /Annot /Subtype /Text /F 2 /IRT 30 0 R /Rect [0 0 1 1] >>"},
                  {43, "<< /Type /Annot /Subtype /Popup /Parent 42 0 R /Rect [0 0 1 1] >>"},
                  {44, "<< /Type /Annot /Subtype /Popup /Parent 45 0 R /Rect [0 0 1 1] >>"}}));
    const std::uint64_t pages[] = {0};
    ASSERT_EQ(flatten(doc, pages, true, false), 1u);
    // The page keeps its reference; array 9 itself is rewritten.
    EXPECT_EQ(*doc.lookup(3u)->dict()->get("Annots"), ref(9));
    EXPECT_EQ(*doc.lookup(9u), cos::Object(cos::Array{ref(44)}));
}

// The second pass must take a free name: reusing QWFl0 would make the first drawing show the
// widget's appearance.
TEST(Flatten, TwiceKeepsEarlierDrawings) {
    cos::Document doc = load(annotated("[30 0 R 31 0 R 32 0 R]"));
    const std::uint64_t pages[] = {0};
    ASSERT_EQ(flatten(doc, pages, true, false), 1u);
    ASSERT_EQ(flatten(doc, pages, false, true), 1u);
    const cos::Dictionary* xobjects = doc.lookup(3u)->dict()->get("Resources")->as_dictionary()->get("XObject")->as_dictionary();
    EXPECT_EQ(xobjects->size(), 2u);
    EXPECT_TRUE(xobjects->contains_key("QWFl0"));
    EXPECT_TRUE(xobjects->contains_key("QWFl1"));
    cos::Document copy = doc.clone();
    const std::vector<cos::Object> contents = page_contents(copy, 3);
    EXPECT_EQ(stream_text(doc, contents.back()), "q 1 0 0 1 100 500 cm /QWFl1 Do Q\n");
    EXPECT_EQ(annots_of(doc), (std::vector<cos::Object>{ref(31)}));
}

// Page 0 is valid and comes first, so an unchanged overlay shows that the indices are checked
// before a page is flattened.
TEST(Flatten, MissingPageChangesNothing) {
    cos::Document doc = load(annotated("[30 0 R]"));
    const std::size_t overlay = doc.overlay().size();
    const std::uint64_t pages[] = {0, 1};
    EXPECT_EQ(to_string(flatten(doc, pages, true, true).error()), "page 1 does not exist");
    EXPECT_EQ(doc.overlay().size(), overlay);
}

// Field 33 loses its only child and goes. Its parent 51 still has sibling 53 and stays, and 52,
// which had no /Kids to begin with, isn't taken for an emptied field.
TEST(Flatten, NestedFieldsAndNumberArrays) {
    cos::Document doc = load(annotated("[32 0 R]", {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 50 0 R >>"},
                                                    {50, "<< /Fields [51 0 R 52 0 R] >>"},
                                                    {51, "<< /T (group) /Kids [33 0 R 53 0 R] >>"},
                                                    {52, "<< /T (other) >>"},
                                                    {53, "<< /T (sibling) >>"}}));
    const std::uint64_t pages[] = {0};
    ASSERT_EQ(flatten(doc, pages, false, true), 1u);
    EXPECT_EQ(*doc.lookup(50u)->dict()->get("Fields"), cos::Object(cos::Array{ref(51), ref(52)}));
    EXPECT_EQ(*doc.lookup(51u)->dict()->get("Kids"), cos::Object(cos::Array{ref(53)}));

    // Integers and reals may mix, but one item that isn't a number voids the whole array.
    EXPECT_EQ(read_number_array(doc, nullptr), std::nullopt);
    const cos::Object mixed(cos::Array{cos::Object(1), cos::Object(2.5)});
    EXPECT_EQ(read_number_array(doc, &mixed), (std::vector<double>{1, 2.5}));
    const cos::Object bad(cos::Array{cos::Object(1), cos::Object::name("x")});
    EXPECT_EQ(read_number_array(doc, &bad), std::nullopt);
}

// A page rendered with its annotations before flattening looks the same after it.
TEST(Flatten, RenderingMatches) {
    QW_NEED_TOOL("mutool");
    cos::Document doc = load(annotated("[30 0 R 31 0 R 32 0 R]"));
    SavedFile before(doc);
    const std::uint64_t pages[] = {0};
    ASSERT_EQ(flatten(doc, pages, true, true), 2u);
    SavedFile after(doc);
    const std::string a = render_grey(before.path(), 36).data, b = render_grey(after.path(), 36).data;
    ASSERT_EQ(a.size(), b.size());
    // render_grey gives empty data when it can't parse a rendering, so two failures would
    // otherwise compare as equal.
    ASSERT_FALSE(a.empty());
    std::size_t differing = 0;
    // Goes through unsigned char because plain char may be signed: grey 200 would read as -56.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i])) > 16) ++differing;
    // Tolerance: at most 0.5 % of the pixels differ by more than 16 grey levels (edge antialiasing).
    EXPECT_LE(differing, a.size() / 200) << differing;
}

}  // namespace
}  // namespace qw::edit
