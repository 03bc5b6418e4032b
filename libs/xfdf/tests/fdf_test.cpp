/*
 * Checks FDF in both directions: exports are compared with the expected text, and small files
 * written by hand are read through fdf_catalog, read_values, import_fdf and import. The tests
 * share no state, since each builds its documents afresh, mostly from sample_form for a target and
 * fdf_file for an input. In the sample form, objects 3 and 4 are the pages of index 0 and 1, which
 * is how the expected page numbers and references below are to be read.
 */
#include <gtest/gtest.h>

#include "xfdf_fixture.hpp"
#include "quirewell/test_support/documents.hpp"

namespace qw::xfdf {
namespace {

using testing::add_comment;
using testing::annots_of;
using testing::bytes_of;
using testing::entry_text;
using testing::FormDoc;
using testing::sample_form;
using testing::text_of;

// An FDF file around the body of the /FDF dictionary, with extra objects after the catalog.
std::string fdf_file(std::string_view fdf_body, std::string_view objects = "") {
    // The catalog takes object number 1, so extra objects start at 2. There is no cross-reference
    // table, so loading has to find the objects without one.
    return "%FDF-1.2\n1 0 obj\n<< /FDF << " + std::string(fdf_body) + " >> >>\nendobj\n" + std::string(objects) +
           "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

using qw::testing::load;

// The second argument of export_fdf asks for comments and the third for fields. A list not asked
// for has no key at all, while one asked for but empty is still written as [].
TEST(Fdf, EmptyExportBytes) {
    const cos::Document doc = cos::Document::new_document();
    EXPECT_EQ(text_of(export_fdf(doc, false, false, "a.pdf")),
              "%FDF-1.2\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /FDF << /F (a.pdf) >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
    const std::string both = text_of(export_fdf(doc, true, true, "a.pdf"));
    EXPECT_NE(both.find("<< /FDF << /Fields [] /Annots [] /F (a.pdf) >> >>"), std::string::npos) << both;
    const auto shown = testing::run_on({"qpdf", "--show-object=1"}, both, ".fdf", 3);
    ASSERT_TRUE(shown.has_value());
    EXPECT_NE(shown->find("/FDF"), std::string::npos) << *shown;
}

TEST(Fdf, FieldEntriesByKind) {
    FormDoc f = sample_form();
    // Two selected choices are exported as an array; the same field with one selected, set further
    // down, must come out as a plain string although its /V is still an array.
    f.set(14, "<< /T (colours) /FT /Ch /Ff 2097152 /Opt [(Red) (Green) (Blue)] /V [(Red) (Blue)] /Rect [0 0 1 1] >>");
    const std::string out = text_of(export_fdf(f.doc, false, true, "f.pdf"));
    for (std::string_view entry : {"<< /T (name) /V () >> ", "<< /T (agree) /V /Off >> ", "<< /T (b2) /V /Yes >> ",
                                   "<< /T (colours) /V [(Red) (Blue)] >> ", "<< /T (id) /V (A-1) >> ",
                                   "<< /T (nested.a) /V (1) >> "})
        EXPECT_NE(out.find(entry), std::string::npos) << entry << "\n" << out;
    EXPECT_EQ(out.find("(go)"), std::string::npos);
    f.set(14, "<< /T (colours) /FT /Ch /Ff 2097152 /Opt [(Red) (Green) (Blue)] /V [(Red)] /Rect [0 0 1 1] >>");
    EXPECT_NE(text_of(export_fdf(f.doc, false, true, "f.pdf")).find("<< /T (colours) /V (Red) >> "), std::string::npos);
}

// An exported comment may not refer to other objects, as they aren't in the file. References to
// strings and dictionaries are replaced by their contents, at every depth: /D [54 0 R] becomes
// [3]. A stream can't be written in place, so it turns to null inside the array /X and its key /RC
// is dropped. /P, /AP, /Popup and /IRT go too, the stored /Page 7 gives way to the real index 1,
// and the pop-up isn't listed.
TEST(Fdf, CommentsAreSelfContained) {
    FormDoc f = sample_form();
    f.set(50, "(indirect text)");
    f.doc.set_object(51, 0, cos::Stream{testing::parse("<< /Length 1 >>").as_dictionary()[0], cos::make_shared_bytes(bytes_of("x"))});
    f.set(52, "<< /W 53 0 R /D [54 0 R] >>");
    f.set(53, "2");
    f.set(54, "3");
    const std::uint32_t parent = add_comment(f, 3, "<< /Subtype /Text /Rect [0 0 1 1] /NM (p) >>");
    add_comment(f, 4,
                "<< /Type /Annot /Subtype /Square /P 4 0 R /Rect [0 0 5 5] /Contents 50 0 R /RC 51 0 R /BS 52 0 R "
                "/X [51 0 R] /AP << /N 51 0 R >> /Popup 3 0 R /IRT " +
                    std::to_string(parent) + " 0 R /Page 7 >>");
    add_comment(f, 4, "<< /Subtype /Popup /Rect [0 0 1 1] >>");
    const std::string out = text_of(export_fdf(f.doc, true, false, "f.pdf"));
    EXPECT_NE(out.find("/Annots [<</Subtype /Text/Rect [0 0 1 1]/NM (p)/Page 0>> "
                       "<</Type /Annot/Subtype /Square/Rect [0 0 5 5]/Contents (indirect text)"
                       "/BS <</W 2/D [3]>>/X [null]/Page 1>> ] "),
              std::string::npos)
        << out;
    // the one object names nothing else
    EXPECT_EQ(out.find(" 0 R", out.find("/Annots")), out.find(" 0 R >>\n%%EOF"));
}

// A missing /Root is a read error, whereas a readable file whose root has no /FDF is an unknown
// format.
TEST(Fdf, CatalogErrors) {
    cos::Document no_root = cos::Document::new_document();
    no_root.remove_trailer_entry("Root");
    EXPECT_EQ(fdf_catalog(no_root).error(), Error::read("no /Root"));
    EXPECT_EQ(fdf_catalog(load("%FDF-1.2\n1 0 obj\n<< /X 1 >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n")).error(),
              Error::unknown_format());
    EXPECT_EQ(fdf_catalog(load(fdf_file("/F (x)"))).value().get("F")->as_string()->bytes, "x");
}

// The nameless kid of a gives nothing. A /T that is a name, not a string, drops its field together
// with the nested c. d has no value, so it only prefixes d.e, where the number 5 is left out of
// the array and the reference 2 0 R is read as "r". f has a value of an unusable type and still
// gives an entry, with no values.
TEST(Fdf, FieldTreeReading) {
    auto entries = read_values(bytes_of(fdf_file(
        "/Fields [<< /T (a) /V (1) /Kids [<< /T (b) /V /Yes >> << /V (no name) >>] >> << /T /Name /V (x) /Kids [<< /T (c) "
        "/V (y) >>] >> << /T (d) /Kids [<< /T (e) /V [(p) 5 (q) 2 0 R] >>] >> << /T (f) /V 3 >>]",
        "2 0 obj\n(r)\nendobj\n")));
    ASSERT_TRUE(entries);
    EXPECT_EQ(*entries, (std::vector<FieldEntry>{{"a", {"1"}}, {"a.b", {"Yes"}}, {"d.e", {"p", "q", "r"}}, {"f", {}}}));
}

// The level beyond the limit is left out without an error, and the 33 entries above it are kept.
TEST(Fdf, ThirtyThreeLevelsAreRead) {
    // 34 nested levels, each with a value
    std::string nested;
    for (int level = 1; level <= 34; ++level) nested += "<< /T (l" + std::to_string(level) + ") /V (v) /Kids [";
    for (int level = 1; level <= 34; ++level) nested += "] >>";
    auto entries = read_values(bytes_of(fdf_file("/Fields [" + nested + "]")));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 33u);
    EXPECT_TRUE(entries->back().name.ends_with(".l33"));
}

// Neither call may visit every path: inlining has to come back with a dictionary, and reading the
// fields has to end in an error, not a partial list. If a limit is lost, this test shows it by
// running without end or out of memory.
TEST(Fdf, RepeatedReferencesStayWithinTheBudget) {
    // every level names the next one ten times: 10^16 paths for inlining, 10^33 for the field tree
    std::string objects;
    for (int n = 2; n <= 40; ++n) {
        std::string refs;
        for (int i = 0; i < 10; ++i) refs += std::to_string(n + 1) + " 0 R ";
        objects += std::to_string(n) + " 0 obj\n<< /T (a) /V (v) /Kids [" + refs + "] >>\nendobj\n";
    }
    objects += "41 0 obj\n<< /T (z) >>\nendobj\n";
    const std::string file = fdf_file("/Fields [2 0 R]", objects);
    const cos::Document fdf = load(file);
    const cos::Object copy = inline_object(fdf, cos::ObjectId{2, 0}, 0);
    ASSERT_TRUE(copy.is_dictionary());
    EXPECT_EQ(read_values(bytes_of(file)).error().kind, Error::Kind::Read);
}

TEST(Fdf, ImportPlacesCommentsByPageIndex) {
    struct Case {
        std::string_view page;
        int on_page;  // 3 or 4; 0 for skipped
    };
    // A real number counts as an index when it is whole, so 1.0 is page 1 but 1.5 is none. Index 2
    // is past the form's two pages, and a string isn't converted. The import still succeeds in the
    // skipped cases, with a count of 0.
    const Case cases[] = {{"1.0", 4}, {"0", 3}, {"1.5", 0}, {"-1", 0}, {"2", 0}, {"(1)", 0}};
    for (const Case& c : cases) {
        FormDoc f = sample_form();
        // Sizes are taken before the import because the pages may already list annotations; only
        // the growth is compared.
        const std::size_t before3 = annots_of(f.doc, 3).size(), before4 = annots_of(f.doc, 4).size();
        const auto r = import_fdf(f.doc, bytes_of(fdf_file("/Annots [<< /Subtype /Text /Rect [0 0 1 1] /Page " +
                                                            std::string(c.page) + " >>]")));
        ASSERT_TRUE(r) << c.page;
        EXPECT_EQ(r->summary.comments, c.on_page ? 1u : 0u) << c.page;
        EXPECT_EQ(annots_of(f.doc, 3).size() - before3, c.on_page == 3 ? 1u : 0u) << c.page;
        EXPECT_EQ(annots_of(f.doc, 4).size() - before4, c.on_page == 4 ? 1u : 0u) << c.page;
    }
    // The pop-up and the link aren't counted, leaving the ink comment. Its reference to a stream
    // becomes null, the array behind /C is copied in, /P is set to the target page, and the /Page
    // key used for placing is removed.
    FormDoc f = sample_form();
    const auto r = import_fdf(f.doc, bytes_of(fdf_file("/Annots [<< /Subtype /Popup /Rect [0 0 1 1] /Page 0 >> "
                                                        "<< /Subtype /Link /Rect [0 0 1 1] /Page 0 >> "
                                                        "<< /Subtype /Ink /Rect [0 0 1 1] /Page 1 /X 2 0 R /C 3 0 R >>]",
                                                        "2 0 obj\n<< /Length 1 >>\nstream\nx\nendstream\nendobj\n"
                                                        "3 0 obj\n[1 0 0]\nendobj\n")));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->summary.comments, 1u);
    const std::uint32_t ink = annots_of(f.doc, 4).back();
    EXPECT_EQ(entry_text(f.doc, ink, "X"), "null");
    EXPECT_EQ(entry_text(f.doc, ink, "C"), "[1 0 0]");
    EXPECT_EQ(entry_text(f.doc, ink, "P"), "4 0 R");
    EXPECT_EQ(entry_text(f.doc, ink, "Page"), "<none>");
}

// The leading %FDF is enough to choose the FDF reader, so the failure is a read error and not an
// unknown format.
TEST(Fdf, ImportOfJunkFails) {
    FormDoc f = sample_form();
    const auto r = import(f.doc, bytes_of("%FDF junk"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Error::Kind::Read);
    EXPECT_TRUE(to_string(r.error()).starts_with("the file can't be read: ")) << to_string(r.error());
}

}  // namespace
}  // namespace qw::xfdf
