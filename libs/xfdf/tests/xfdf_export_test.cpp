/*
 * Checks the XFDF text written for fields and comments, mostly as exact strings, so the order of
 * elements and attributes and the line breaks are part of what is tested. The tests build objects
 * in a sample form and export the whole file, or call annots_to_xfdf and write_field_tree for one
 * section alone. Where odd input could break the markup, the output also goes through xmllint by
 * way of well_formed.
 */
#include <gtest/gtest.h>

#include "xfdf_fixture.hpp"

namespace qw::xfdf {
namespace {

using testing::add_comment;
using testing::FormDoc;
using testing::sample_form;
using testing::text_of;

// Shared start of an exported file, two lines long. The first test pins its length, so a slip in
// this literal shows up there and not just as a mismatch in the longer comparison.
constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n";

TEST(XfdfExport, EmptyDocumentWritesEightLines) {
    const cos::Document doc = cos::Document::new_document();
    const std::string out = text_of(export_xfdf(doc, true, true, "a&b.pdf"));
    EXPECT_EQ(kHead.size(), 101u);
    // Two lines of kHead, two for each empty section, the href line and the closing tag make the
    // eight.
    EXPECT_EQ(out, std::string(kHead) + "<annots>\n</annots>\n<fields>\n</fields>\n<f href=\"a&amp;b.pdf\"/>\n</xfdf>\n");
    // With both switches off the sections disappear entirely; they aren't written empty as above.
    EXPECT_EQ(text_of(export_xfdf(doc, false, false, "x")), std::string(kHead) + "<f href=\"x\"/>\n</xfdf>\n");
    EXPECT_TRUE(testing::well_formed(out));
    EXPECT_FALSE(testing::well_formed("<a>"));  // the checker does check
}

TEST(XfdfExport, FieldsNestAndKindsWriteTheirValues) {
    FormDoc f = sample_form();
    const std::string out = text_of(export_xfdf(f.doc, false, true, "form.pdf"));
    // The box has no /V, just /AS /Off, and is still written with an explicit Off.
    EXPECT_NE(out.find("<field name=\"agree\"><value>Off</value></field>\n"), std::string::npos) << out;
    EXPECT_NE(out.find("<field name=\"b2\"><value>Yes</value></field>\n"), std::string::npos);
    EXPECT_NE(out.find("<field name=\"nested\"><field name=\"a\"><value>1</value></field>\n"
                       "<field name=\"b\"><value>2</value></field>\n</field>\n"),
              std::string::npos);
    // A text field without a value keeps its element but gets no value child, so the name isn't
    // lost.
    EXPECT_NE(out.find("<field name=\"name\"></field>\n"), std::string::npos);
    EXPECT_EQ(out.find("\"go\""), std::string::npos);  // push buttons are not written
    EXPECT_TRUE(testing::well_formed(out));
}

TEST(XfdfExport, TerminalValueComesBeforeChildren) {
    FieldTree tree;
    // insert gives an index into nodes, creating the levels it needs. The node a holds a value and
    // also has a child, which is the case under test.
    tree.nodes[tree.insert("a")].values = {"1"};
    tree.nodes[tree.insert("a.b")].values = {"2"};
    // Two dots in a row make a level with an empty name, which has to be written as its own
    // element so the nesting stays right.
    tree.insert("x..y");
    std::string out;
    // Node 0 is the root: it has no element of its own, so the writing starts from its children.
    for (const auto& [name, child] : tree.nodes[0].children) write_field_tree(tree, child, name, out);
    EXPECT_EQ(out,
              "<field name=\"a\"><value>1</value><field name=\"b\"><value>2</value></field>\n</field>\n"
              "<field name=\"x\"><field name=\"\"><field name=\"y\"></field>\n</field>\n</field>\n");
}

TEST(XfdfExport, CommentAttributesInOrder) {
    FormDoc f = sample_form();
    const std::uint32_t popup = f.doc.add_object(testing::parse("<< /Type /Annot /Subtype /Popup /Rect [4 3 2 1] /Open true >>")).number;
    // The rectangle is written with the smaller corner first, so [100 200 50 20] becomes
    // 50,20,100,200, while the pop-up's is written as it stands. Of the flags 516 = 512 + 4, the 4
    // gives "print" and the 512 has no name here. Four colour components are read as CMYK, and one
    // as grey: 0.5 becomes 80 in hex.
    const std::uint32_t square = add_comment(
        f, 3,
        "<< /Type /Annot /Subtype /Square /Rect [100 200 50 20] /NM (c1) /T (Ann) /Subj (S\") /M (D:2024) "
        "/CreationDate (D:2023) /RT /Group /State (Accepted) /StateModel (Review) /Name /Note /F 516 "
        "/C [0 0 0 1] /IC [0.5] /CA 0.5 /BS << /W 2 >> /Contents (a&b\\rc\\nd) /DA (0 g) /Popup " +
            std::to_string(popup) + " 0 R >>");
    // Links and pop-ups listed on the page themselves are passed over; a pop-up is written just
    // inside the comment that refers to it.
    add_comment(f, 3, "<< /Subtype /Link /Rect [0 0 1 1] >>");
    add_comment(f, 3, "<< /Subtype /Popup /Rect [0 0 1 1] >>");
    // The reply is written with its parent's /NM, c1, not the object number. The second line
    // ending isn't a name and becomes None, and a flag value without a known name gives no flags
    // attribute.
    add_comment(f, 4, "<< /Subtype /Line /Rect [0 0 10 10] /F 512 /L [1 2 3 4.25] /LE [/Square 5] /IRT " +
                          std::to_string(square) + " 0 R >>");
    // The fifth number has no partner and is dropped, and the 7 that isn't a list still gives an
    // empty gesture. Two colour components fit no colour space, so no colour is written.
    add_comment(f, 4, "<< /Subtype /Ink /Rect [0 0 10 10] /InkList [[1 2 3 4 5] 7] /C [1 0] >>");
    // The reply target, object 999, doesn't exist, so the attribute is left out and the comment is
    // still written.
    add_comment(f, 4, "<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [1 2 3 4 5 6 7 8] /LE [/A /B /C] /IRT 999 0 R >>");
    std::string out;
    annots_to_xfdf(f.doc, out);
    EXPECT_EQ(out,
              "<square page=\"0\" rect=\"50,20,100,200\" name=\"c1\" title=\"Ann\" subject=\"S&quot;\" date=\"D:2024\" "
              "creationdate=\"D:2023\" replyType=\"Group\" state=\"Accepted\" statemodel=\"Review\" icon=\"Note\" "
              "flags=\"print\" color=\"#000000\" interior-color=\"#808080\" opacity=\"0.5\" width=\"2\">"
              "<contents>a&amp;b&#13;c\nd</contents><defaultappearance>0 g</defaultappearance>"
              "<popup page=\"0\" rect=\"4,3,2,1\" open=\"yes\"/></square>\n"
              "<line page=\"1\" rect=\"0,0,10,10\" start=\"1,2\" end=\"3,4.25\" head=\"Square\" tail=\"None\" "
              "inreplyto=\"c1\"></line>\n"
              "<ink page=\"1\" rect=\"0,0,10,10\"><inklist><gesture>1,2;3,4</gesture><gesture></gesture></inklist></ink>\n"
              "<highlight page=\"1\" rect=\"0,0,10,10\" coords=\"1,2,3,4,5,6,7,8\"></highlight>\n");
}

TEST(XfdfExport, NamesAndTextsXmlForbidsStayWellFormed) {
    FormDoc f = sample_form();
    // The strings are UTF-16 in hex after the mark FEFF. The value holds a, U+FFFE, b and U+FFFF,
    // of which "ab" is left. The name holds U+00AA and U+00B2, which are legal in an attribute but
    // not in an element name.
    f.set(10, "<< /T <FEFF00AA00B2> /FT /Tx /Rect [0 0 100 20] /V <FEFF0061FFFE0062FFFF> >>");
    add_comment(f, 3, "<< /Subtype /Text /Rect [0 0 1 1] /NM <FEFFFFFE> /Contents <FEFF0001FFFF0041> >>");
    const std::string out = text_of(export_xfdf(f.doc, true, true, "x"));
    EXPECT_NE(out.find("<value>ab</value>"), std::string::npos) << out;
    EXPECT_TRUE(testing::well_formed(out)) << out;
    const std::string flat = text_of(export_values(f.doc, Format::Xml));
    // In the flat XML format the field name becomes the element name, so both characters turn into
    // underscores. Different names could end up alike that way, and the extra attribute keeps the
    // real one.
    EXPECT_NE(flat.find("<__ xfdf:original=\"\xC2\xAA\xC2\xB2\">ab</__>"), std::string::npos) << flat;
    EXPECT_TRUE(testing::well_formed(flat)) << flat;
}

TEST(XfdfExport, AnnotationListedTwiceIsWrittenPerPage) {
    FormDoc f = sample_form();
    const std::uint32_t n = add_comment(f, 3, "<< /Subtype /Text /Rect [0 0 1 1] /F 4 >>");
    // Puts the object already on page 3 into page 4's list as well. The page attribute has to come
    // from the list being walked, as the annotation itself is the same.
    f.set(4, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Annots [" + std::to_string(n) + " 0 R] >>");
    std::string out;
    annots_to_xfdf(f.doc, out);
    EXPECT_EQ(out, "<text page=\"0\" rect=\"0,0,1,1\" flags=\"print\"></text>\n"
                   "<text page=\"1\" rect=\"0,0,1,1\" flags=\"print\"></text>\n");
}

}  // namespace
}  // namespace qw::xfdf
