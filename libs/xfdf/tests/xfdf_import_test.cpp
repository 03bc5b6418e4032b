/*
 * Reads XFDF text into a form and checks the annotation dictionaries, page lists, links and field
 * values it leaves behind. The helper xfdf wraps fragments into a file, and import_comments
 * compares page 3 before and after to find what was added. Several tests import the same content
 * in two ways and demand equal documents, object by object. That works only because object numbers
 * have to be given out in the same order whatever work is done in parallel, so a change to the
 * order of insertion shows up here.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "xfdf_fixture.hpp"

namespace qw::xfdf {
namespace {

using testing::annots_of;
using testing::bytes_of;
using testing::entry_text;
using testing::FormDoc;
using testing::sample_form;

// The annots section is written even when empty, while fields appears only when given. Passing ""
// for annots thus makes a file with values alone.
std::string xfdf(std::string_view annots, std::string_view fields = "") {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\">\n<annots>\n";
    out += annots;
    out += "</annots>\n";
    if (!fields.empty()) out += "<fields>" + std::string(fields) + "</fields>\n";
    return out + "</xfdf>\n";
}

// The comment references added to page 3 by one import of `annots`.
std::vector<std::uint32_t> import_comments(FormDoc& f, std::string_view annots) {
    // Page 3 already lists the form's widgets, so its references are noted first and left out of
    // the result. Comments that land on page 4 aren't seen by this helper.
    const std::vector<std::uint32_t> before = annots_of(f.doc, 3);
    const auto result = read_xfdf(f.doc, xfdf(annots));
    // ASSERT can't be used in a function that returns a value, so a failed import is reported here
    // and the code goes on.
    EXPECT_TRUE(result.has_value()) << (result ? "" : to_string(result.error()));
    std::vector<std::uint32_t> added;
    // Keeps the order of the page's list, which lets callers pick comments by position.
    for (std::uint32_t n : annots_of(f.doc, 3))
        if (std::ranges::find(before, n) == before.end()) added.push_back(n);
    return added;
}

// A comment needs a known element name, a page index that exists and a rectangle of four numbers;
// otherwise it is left out without failing the file. Pages count from zero, so 2 is past the end
// of this two-page form. A plus sign is accepted in the index but a leading space isn't.
TEST(XfdfImport, AttributesBecomeKeys) {
    struct Case {
        std::string_view element;
        std::string_view key;
        std::string_view value;  // "<none>" for no key, "<skipped>" for no comment
    };
    // The flag names add up: Print is 4 and NoZoom is 8, so the mixed list gives 12 and the
    // unknown word is ignored. A missing flags attribute means 4, but an empty one means 0.
    // Opacity is clamped to the range 0 to 1 and width to at least 0. Half a line, with start but
    // no end, gives no /L, while a lone head is completed with /None. Element names of comments
    // ignore case, but the child element popup must be in lower case.
    const Case cases[] = {
        {"<square page=\"0\" rect=\"10 20,30;40\"/>", "Rect", "[10 20 30 40]"},
        {"<square page=\"0\" rect=\"10,20,30\"/>", "Rect", "<skipped>"},
        {"<square page=\"+0\" rect=\"0,0,1,1\"/>", "Subtype", "/Square"},
        {"<square page=\" 0\" rect=\"0,0,1,1\"/>", "Subtype", "<skipped>"},
        {"<square page=\"-1\" rect=\"0,0,1,1\"/>", "Subtype", "<skipped>"},
        {"<square page=\"2\" rect=\"0,0,1,1\"/>", "Subtype", "<skipped>"},
        {"<square rect=\"0,0,1,1\"/>", "Subtype", "<skipped>"},
        {"<link page=\"0\" rect=\"0,0,1,1\"/>", "Subtype", "<skipped>"},
        {"<TEXT page=\"0\" rect=\"0,0,1,1\"/>", "Subtype", "/Text"},
        {"<square page=\"0\" rect=\"0,0,1,1\" flags=\"Print , NOZOOM,bogus\"/>", "F", "12"},
        {"<square page=\"0\" rect=\"0,0,1,1\" flags=\"\"/>", "F", "0"},
        {"<square page=\"0\" rect=\"0,0,1,1\"/>", "F", "4"},
        {"<square page=\"0\" rect=\"0,0,1,1\" replyType=\"GROUP\"/>", "RT", "/Group"},
        {"<square page=\"0\" rect=\"0,0,1,1\" replyType=\"reply\"/>", "RT", "/R"},
        {"<square page=\"0\" rect=\"0,0,1,1\" opacity=\"0.5\"/>", "CA", "0.5"},
        {"<square page=\"0\" rect=\"0,0,1,1\" opacity=\"2\"/>", "CA", "1"},
        {"<square page=\"0\" rect=\"0,0,1,1\" opacity=\"-1\"/>", "CA", "0"},
        {"<square page=\"0\" rect=\"0,0,1,1\" opacity=\" 0.5\"/>", "CA", "<none>"},
        {"<square page=\"0\" rect=\"0,0,1,1\" width=\"-3\"/>", "BS", "<</W 0/S /S>>"},
        {"<square page=\"0\" rect=\"0,0,1,1\" color=\"  ##ff8000 \"/>", "C", "[1 0.5019607843137255 0]"},
        {"<square page=\"0\" rect=\"0,0,1,1\" color=\"#ff80\"/>", "C", "<none>"},
        {"<square page=\"0\" rect=\"0,0,1,1\" coords=\"\"/>", "QuadPoints", "[]"},
        {"<line page=\"0\" rect=\"0,0,1,1\" start=\"1,2\" end=\"3,4\"/>", "L", "[1 2 3 4]"},
        {"<line page=\"0\" rect=\"0,0,1,1\" start=\"1,2\"/>", "L", "<none>"},
        {"<line page=\"0\" rect=\"0,0,1,1\" head=\"OpenArrow\"/>", "LE", "[/OpenArrow /None]"},
        {"<text page=\"0\" rect=\"0,0,1,1\" icon=\"Key\" name=\"n&#233;\"/>", "NM", "<FEFF006E00E9>"},
        {"<text page=\"0\" rect=\"0,0,1,1\"><contents>a<b/>c</contents></text>", "Contents", "(a)"},
        {"<text page=\"0\" rect=\"0,0,1,1\"><contents><!-- x -->a</contents></text>", "Contents", "()"},
        {"<text page=\"0\" rect=\"0,0,1,1\"><contents>1&#13;&#10;2\n3</contents></text>", "Contents", "(1\\r2\\r3)"},
        {"<text page=\"0\" rect=\"0,0,1,1\"><contents>x</contents><contents>y</contents></text>", "Contents", "(y)"},
        {"<ink page=\"0\" rect=\"0,0,1,1\"><inklist><gesture>1,2;3,4</gesture><x/><gesture>5</gesture></inklist></ink>",
         "InkList", "[[1 2 3 4] [5]]"},
        {"<text page=\"0\" rect=\"0,0,1,1\"><Popup rect=\"0,0,1,1\"/></text>", "Popup", "<none>"},
        {"<text page=\"0\" rect=\"0,0,1,1\"><popup rect=\"0,0,1\"/></text>", "Popup", "<none>"},
    };
    // A new form for each row, so page 3 and the object numbers aren't affected by earlier rows.
    for (const Case& c : cases) {
        FormDoc f = sample_form();
        const std::vector<std::uint32_t> added = import_comments(f, c.element);
        // import_comments has already checked that the file as a whole was read without error, so
        // an empty list means the one comment was passed over.
        if (c.value == "<skipped>") {
            EXPECT_TRUE(added.empty()) << c.element;
            continue;
        }
        ASSERT_EQ(added.size(), 1u) << c.element;
        // Compares the stored form, not the XML text. Text outside ASCII becomes UTF-16 after
        // FEFF, so n and é give 006E00E9. Line breaks turn into carriage returns, with CR LF
        // counting as one. The contents are the text up to the first child node, which is why a
        // leading XML comment leaves them empty.
        EXPECT_EQ(entry_text(f.doc, added[0], c.key), c.value) << c.element;
    }
}

TEST(XfdfImport, NumbersAreReals) {
    FormDoc f = sample_form();
    const auto added = import_comments(f, "<square page=\"0\" rect=\"1,2,3,4\"/>");
    ASSERT_EQ(added.size(), 1u);
    // The type has to be checked on the objects themselves: whole numbers print without a decimal
    // point, so "[1 2 3 4]" would look the same for integers.
    for (const cos::Object& n : *f.doc.get(added[0])->dict()->get("Rect")->as_array()) EXPECT_TRUE(n.is_real());
}

TEST(XfdfImport, KeyOrderFollowsTheSteps) {
    FormDoc f = sample_form();
    // The attributes are given roughly in reverse, with page last. The keys still have to come out
    // in the reader's own order, so files that differ just in attribute order give the same
    // dictionary.
    const auto added = import_comments(
        f, "<circle color=\"#000000\" flags=\"print\" title=\"t\" name=\"n\" rect=\"0,0,1,1\" page=\"0\">"
           "<contents>c</contents></circle>");
    ASSERT_EQ(added.size(), 1u);
    std::vector<std::string> keys;
    for (const cos::DictEntry& e : f.doc.get(added[0])->dict()->entries()) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "P", "Rect", "NM", "T", "F", "C", "Contents", "AP"}));
    // The page index 0 has become a reference to the page object, number 3.
    EXPECT_EQ(entry_text(f.doc, added[0], "P"), "3 0 R");
}

TEST(XfdfImport, PopupAndRepliesAreLinked) {
    FormDoc f = sample_form();
    // Stands on page 4 and is there before the import, so a reply on page 3 has to look beyond
    // both its own page and its own file.
    const std::uint32_t old = testing::add_comment(f, 4, "<< /Subtype /Text /Rect [0 0 1 1] /NM (old) >>");
    const auto added = import_comments(
        f,
        "<text page=\"0\" rect=\"0,0,1,1\" inreplyto=\"p\" name=\"r1\"/>\n"  // before its parent
        "<text page=\"0\" rect=\"0,0,1,1\" name=\"p\"/>\n"
        "<text page=\"0\" rect=\"0,0,1,1\" name=\"p\"><popup page=\"9\" rect=\"1,2,3,4\" open=\"yes\"/></text>\n"
        "<text page=\"0\" rect=\"0,0,1,1\" inreplyto=\"old\"/>\n"
        "<text page=\"0\" rect=\"0,0,1,1\" inreplyto=\"nowhere\"/>\n");
    // the second "p" replaced the first on the page; the pop-up is listed after its parent
    ASSERT_EQ(added.size(), 5u);
    // The five are r1, the surviving p, its pop-up and the two unnamed replies. The pop-up asked
    // for page 9, which doesn't exist, and is still placed beside its parent.
    const std::uint32_t r1 = added[0], p = added[1], popup = added[2];
    // r1 comes before both comments named p and has to point at the second. The links can
    // therefore be made only once the replacements are settled.
    EXPECT_EQ(entry_text(f.doc, r1, "IRT"), std::to_string(p) + " 0 R");
    EXPECT_EQ(entry_text(f.doc, p, "Popup"), std::to_string(popup) + " 0 R");
    EXPECT_EQ(entry_text(f.doc, popup, "Parent"), std::to_string(p) + " 0 R");
    EXPECT_EQ(entry_text(f.doc, popup, "Open"), "true");
    EXPECT_EQ(entry_text(f.doc, popup, "Rect"), "[1 2 3 4]");
    EXPECT_EQ(entry_text(f.doc, added[3], "IRT"), std::to_string(old) + " 0 R");
    // An unknown parent costs the link, not the comment.
    EXPECT_EQ(entry_text(f.doc, added[4], "IRT"), "<none>");
}

TEST(XfdfImport, RepeatedImportReplacesNamedCommentsAndTheirPopups) {
    FormDoc f = sample_form();
    const std::string file = xfdf(
        "<text page=\"0\" rect=\"0,0,1,1\" name=\"a\"><popup rect=\"0,0,5,5\"/></text>\n"
        "<square page=\"0\" rect=\"0,0,1,1\"/>\n");
    const std::size_t start = annots_of(f.doc, 3).size();
    ASSERT_TRUE(read_xfdf(f.doc, file));
    // The same text again. The named comment has to be recognised by its name, while the square
    // has none and can't be matched with its first copy.
    ASSERT_TRUE(read_xfdf(f.doc, file));
    const std::vector<std::uint32_t> list = annots_of(f.doc, 3);
    // one named comment with one pop-up, and the unnamed square twice
    ASSERT_EQ(list.size(), start + 4);
    // The four new entries are the named text, its pop-up and two squares. Counting by content
    // shows that the pair isn't made up of two texts or two pop-ups.
    int named = 0, popups = 0;
    for (std::uint32_t n : list) {
        if (entry_text(f.doc, n, "NM") == "(a)") ++named;
        if (entry_text(f.doc, n, "Subtype") == "/Popup") {
            ++popups;
            const std::string parent = entry_text(f.doc, n, "Parent");
            // The entry reads like "31 0 R", and stoul stops at the first space, which leaves the
            // object number.
            EXPECT_EQ(entry_text(f.doc, std::stoul(parent), "NM"), "(a)");
            // Checks that the remaining pop-up belongs to the comment now on the page and not to
            // the one it replaced.
            EXPECT_NE(std::ranges::find(list, std::stoul(parent)), list.end());
        }
    }
    EXPECT_EQ(named, 1);
    EXPECT_EQ(popups, 1);
}

TEST(XfdfImport, CommentReplacedInTheSameFileTakesItsPopupAlong) {
    FormDoc f = sample_form();
    const std::size_t start = annots_of(f.doc, 3).size();
    // Three comments with one name: the second replaces the first and the third replaces the
    // second. A pop-up left behind by either step would make the list longer than start + 1.
    const auto added = import_comments(
        f,
        "<text page=\"0\" rect=\"0,0,1,1\" name=\"a\"><popup rect=\"0,0,5,5\"/></text>\n"
        "<text page=\"0\" rect=\"0,0,1,1\" name=\"a\"><popup rect=\"0,0,6,6\"/></text>\n"
        "<text page=\"0\" rect=\"0,0,1,1\" name=\"a\"/>\n");
    // only the last "a" stays, with neither pop-up
    const std::vector<std::uint32_t> list = annots_of(f.doc, 3);
    ASSERT_EQ(list.size(), start + 1);
    EXPECT_EQ(list.back(), added.back());
    // The last comment came without a pop-up and must not take over the one from the comment it
    // replaced.
    EXPECT_EQ(entry_text(f.doc, list.back(), "Popup"), "<none>");
}

TEST(XfdfImport, SaysWhenMoreThanCommentsChanged) {
    // a file attachment added or replaced, or a widget replaced, changes more than the comment list
    const std::pair<std::string_view, bool> cases[] = {
        {"<square page=\"0\" rect=\"0,0,1,1\"/>", false},
        {"<square page=\"0\" rect=\"0,0,1,1\" name=\"s\"/>", false},
        {"<fileattachment page=\"0\" rect=\"0,0,1,1\"/>", true},
        {"<square page=\"0\" rect=\"0,0,1,1\" name=\"w\"/>", true},
        {"<square page=\"0\" rect=\"0,0,1,1\" name=\"f\"/>", true},
    };
    for (const auto& [annots, beyond] : cases) {
        FormDoc f = sample_form();
        // Page 3 now lists a widget, a square and a file attachment, named w, s and f. A comment
        // in a row with one of those names replaces that object, whatever kind it is.
        f.set(3, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Annots [20 0 R 21 0 R 22 0 R] >>");
        f.set(20, "<< /Subtype /Widget /NM (w) /Rect [0 0 1 1] >>");
        f.set(21, "<< /Subtype /Square /NM (s) /Rect [0 0 1 1] >>");
        f.set(22, "<< /Subtype /FileAttachment /NM (f) /Rect [0 0 1 1] >>");
        const auto result = read_xfdf(f.doc, xfdf(annots));
        ASSERT_TRUE(result) << annots;
        // Adding and replacing count alike as one comment, so this number alone can't tell a
        // caller that form fields or attachments were touched.
        EXPECT_EQ(result->comments, 1u) << annots;
        // The flag depends on what was removed as well as on what was added: the row named f
        // brings in a plain square and is true because a file attachment had to go.
        EXPECT_EQ(result->beyond_comments, beyond) << annots;
    }
}

TEST(XfdfImport, ManyCommentsGiveWhatTheyGiveOneByOne) {
    // enough comments to be drawn on several threads, against the same comments imported one a file
    const std::string_view kinds[] = {
        "<square page=\"0\" rect=\"{0},10,{1},60\" color=\"#FF0000\" width=\"2\" name=\"s{0}\">"
        "<popup rect=\"300,300,500,400\"/></square>",
        "<circle page=\"1\" rect=\"10,{0},60,{1}\" interior-color=\"#00FF00\" opacity=\"0.5\"/>",
        "<line page=\"0\" rect=\"0,0,200,200\" start=\"{0},5\" end=\"150,{1}\" head=\"OpenArrow\" color=\"#0000FF\"/>",
        "<ink page=\"1\" rect=\"0,0,200,200\" color=\"#000000\"><inklist><gesture>{0},1;5,{1};9,9</gesture></inklist></ink>",
        "<text page=\"0\" rect=\"{0},0,{1},20\" icon=\"Comment\"><contents>note {0}</contents></text>",
        "<highlight page=\"1\" rect=\"0,0,99,20\" color=\"#FFFF00\" coords=\"{0},20,{1},20,{0},0,{1},0\"/>",
        "<freetext page=\"0\" rect=\"{0},0,{1},50\"><contents>free {0}</contents>"
        "<defaultappearance>0 0 1 rg /Helv 12 Tf</defaultappearance></freetext>",
        "<polygon page=\"1\" rect=\"0,0,100,100\" vertices=\"{0},0,50,{1},100,0\"/>",
    };
    std::vector<std::string> comments;
    // The eight kinds take turns and the numbers start over after 97. Squares come at 0, 8 and so
    // on up to 792, so the last three, at 776, 784 and 792, are again named s0, s8 and s16. The
    // run thereby also covers comments that replace earlier ones.
    for (std::size_t i = 0; i < 800; ++i)
        comments.push_back(fmt::format(fmt::runtime(kinds[i % std::size(kinds)]), i % 97, i % 97 + 40));
    FormDoc together = sample_form(), alone = sample_form();
    std::string all;
    for (const std::string& c : comments) all += c + "\n";
    const auto result = read_xfdf(together.doc, xfdf(all));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->comments, comments.size());
    // One file for each comment, in the same order, gives the sequential result that the joint
    // import has to match.
    for (const std::string& c : comments) ASSERT_TRUE(read_xfdf(alone.doc, xfdf(c)));
    // Checked before the loop, which runs up to the first document's count alone: with equal
    // counts it covers both.
    ASSERT_EQ(together.doc.next_number(), alone.doc.next_number());
    std::size_t drawn = 0;
    for (std::uint32_t n = 1; n < together.doc.next_number(); ++n) {
        ASSERT_TRUE(*together.doc.get(n) == *alone.doc.get(n)) << n << ": " << together.text(n);
        // The sample form has no streams, so the ones found are appearances drawn for the
        // comments.
        if (together.doc.get(n)->is_stream()) ++drawn;
    }
    // More than 600 for 800 comments. Without this, two documents in which nothing was drawn would
    // compare equal and pass.
    EXPECT_GT(drawn, comments.size() * 3 / 4);
}

// The sample form with a widget named "w" and a square named "s" listed before it on page 3.
FormDoc named_widget_form() {
    FormDoc f = sample_form();
    // Object 40 comes ahead of the widgets, so a comment that replaces s changes the list in front
    // of them, while one that replaces w takes away the widget of a field that is about to be
    // filled.
    f.set(3, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Annots [40 0 R 10 0 R 18 0 R 19 0 R] >>");
    f.set(10, "<< /T (name) /FT /Tx /Rect [0 0 100 20] /P 3 0 R /NM (w) >>");
    f.set(40, "<< /Subtype /Square /NM (s) /Rect [0 0 1 1] >>");
    return f;
}

TEST(XfdfImport, ValuesWithCommentsGiveWhatTheyGiveAfterThem) {
    // the form is read while comments are drawn: the same as reading it after them, also when a
    // comment replaces a widget or one listed before the widgets
    const std::string_view cases[] = {
        "<square page=\"0\" rect=\"0,0,1,1\"/>",
        "<square page=\"0\" rect=\"0,0,1,1\" name=\"w\"/>",
        "<square page=\"0\" rect=\"0,0,1,1\" name=\"s\"/>",
    };
    // Both names exist in the form. One is a field whose widget can be replaced, the other a child
    // found through its parent.
    const std::string_view fields = "<field name=\"name\"><value>Ann</value></field>"
                                    "<field name=\"nested\"><field name=\"a\"><value>x</value></field></field>";
    for (const std::string_view annots : cases) {
        // Two forms built alike, so equal object numbers stand for the same objects in both.
        FormDoc together = named_widget_form(), after = named_widget_form();
        ASSERT_TRUE(read_xfdf(together.doc, xfdf(annots, fields))) << annots;
        ASSERT_TRUE(read_xfdf(after.doc, xfdf(annots)));
        // The second step meets a page whose comments are already in place. This is the order that
        // the single import has to reproduce, even if it starts reading the form earlier.
        ASSERT_TRUE(read_xfdf(after.doc, xfdf("", fields)));
        ASSERT_EQ(together.doc.next_number(), after.doc.next_number()) << annots;
        for (std::uint32_t n = 1; n < together.doc.next_number(); ++n)
            ASSERT_TRUE(*together.doc.get(n) == *after.doc.get(n)) << annots << " " << n << ": " << together.text(n);
    }
}

TEST(XfdfImport, ValuesWithManyCommentsGiveWhatTheyGiveAfterThem) {
    // comments enough to be added while others are still drawn and the form is read, last of
    // them one that replaces a widget or one listed before the widgets
    const std::string_view lasts[] = {"", "<square page=\"0\" rect=\"0,0,1,1\" name=\"w\"/>",
                                      "<square page=\"0\" rect=\"0,0,1,1\" name=\"s\"/>"};
    std::string many;
    // The names m0 to m699 are all different, so none of these comments replaces another. They
    // alternate between the two pages, and each brings a pop-up.
    for (std::size_t i = 0; i < 700; ++i)
        many += fmt::format("<square page=\"{}\" rect=\"{},0,{},9\" name=\"m{}\"><popup rect=\"0,0,9,9\"/></square>\n",
                            i % 2, i % 50, i % 50 + 9, i);
    const std::string_view fields = "<field name=\"name\"><value>Ann</value></field>"
                                    "<field name=\"nested\"><field name=\"a\"><value>x</value></field></field>";
    for (const std::string_view last : lasts) {
        const std::string annots = many + std::string(last);
        FormDoc together = named_widget_form(), after = named_widget_form();
        const auto result = read_xfdf(together.doc, xfdf(annots, fields));
        ASSERT_TRUE(result) << last;
        // Pop-ups aren't counted, so 700 stays 700, plus one when there is a last comment.
        EXPECT_EQ(result->comments, 700u + (last.empty() ? 0 : 1)) << last;
        ASSERT_TRUE(read_xfdf(after.doc, xfdf(annots)));
        ASSERT_TRUE(read_xfdf(after.doc, xfdf("", fields)));
        // Equal counts first, as the loop below goes by one document's numbers. A comment or
        // pop-up created in another order would then show up as a difference at its number.
        ASSERT_EQ(together.doc.next_number(), after.doc.next_number()) << last;
        for (std::uint32_t n = 1; n < together.doc.next_number(); ++n)
            ASSERT_TRUE(*together.doc.get(n) == *after.doc.get(n)) << last << " " << n << ": " << together.text(n);
    }
}

TEST(XfdfImport, AddCommentToPage) {
    FormDoc f = sample_form();
    // The page refers to its list instead of holding it, and such a list could be shared. The
    // comment therefore has to go into a copy on the page, not into object 40.
    f.set(40, "[10 0 R 41 0 R]");
    f.set(41, "<< /Subtype /Text /NM /same >>");
    f.set(4, "<< /Type /Page /Parent 1 0 R /Annots 40 0 R /MediaBox [0 0 612 792] >>");
    // The new comment carries the string (same), while object 41 carries the name /same. They read
    // alike but differ in type, which is what keeps 41 on the page.
    auto id = add_comment_to_page(f.doc, 4, 0, testing::parse("<< /Subtype /Text /Rect [0 0 9 9] /NM (same) >>").as_dictionary()[0]);
    ASSERT_TRUE(id);
    // a Name /NM is never replaced; the array is now direct and the old object is unchanged
    EXPECT_EQ(f.text(4), "<</Type /Page/Parent 1 0 R/Annots [10 0 R 41 0 R " + std::to_string(id->number) +
                             " 0 R]/MediaBox [0 0 612 792]>>");
    EXPECT_EQ(f.text(40), "[10 0 R 41 0 R]");
    EXPECT_FALSE(entry_text(f.doc, id->number, "AP").empty());
    // Something that isn't a dictionary in the place of a page has to give an error that names the
    // object.
    f.set(5, "[1 2]");
    auto bad = add_comment_to_page(f.doc, 5, 0, cos::Dictionary{});
    ASSERT_FALSE(bad);
    EXPECT_EQ(cos::to_string(bad.error()), "object 5 0 R is not a dictionary");
}

TEST(XfdfImport, ReaderOutcomes) {
    FormDoc f = sample_form();
    // Plain XML form data is known to import but not to this reader, which takes an xfdf root
    // alone.
    EXPECT_EQ(read_xfdf(f.doc, "<fields><a>1</a></fields>").error(), Error::unknown_format());
    EXPECT_EQ(read_xfdf(f.doc, "<xfdf><annots>").error().kind, Error::Kind::Read);
    EXPECT_EQ(read_xfdf(f.doc, "<!DOCTYPE xfdf [<!ENTITY e \"x\">]><xfdf/>").error().kind, Error::Kind::Read);
    // any namespace; annots only as a direct child, and only the first
    auto r = read_xfdf(f.doc, "<x:xfdf xmlns:x=\"urn:other\"><g><annots><text page=\"0\" rect=\"0,0,1,1\"/></annots></g>"
                              "<x:annots><text page=\"0\" rect=\"0,0,1,1\"/></x:annots>"
                              "<annots><text page=\"0\" rect=\"0,0,1,1\"/></annots></x:xfdf>");
    // Three annots elements hold one comment each. The first sits inside g, the second is the
    // first direct child, and the third comes too late, so exactly one comment is read.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->comments, 1u);
}

TEST(XfdfImport, FieldTree) {
    FormDoc f = sample_form();
    // A field without a name is skipped together with what is inside it, so nested.b never gets
    // "lost" and keeps its 2. Several value elements in one field make a list of values.
    auto r = read_xfdf(f.doc, xfdf("", "<field name=\"nested\"><field name=\"a\"><value>x</value></field>"
                                       "<field><field name=\"b\"><value>lost</value></field></field></field>"
                                       "<field name=\"colours\"><value>Red</value><value>Blue</value></field>"
                                       "<field name=\"unknown\"><value>1</value></field>"));
    ASSERT_TRUE(r);
    // nested.a and colours. The unknown name adds nothing to the count and doesn't make the import
    // fail.
    EXPECT_EQ(r->filled, 2u);
    EXPECT_EQ(testing::field_value(f.doc, "nested.a"), "x");
    EXPECT_EQ(testing::field_value(f.doc, "nested.b"), "2");
    EXPECT_EQ(testing::field_value(f.doc, "colours"), "Red|Blue");
}

TEST(XfdfImport, DeepFieldNestingNeedsNoStack) {
    std::string fields;
    // One call frame for each of 200,000 levels would overflow an ordinary stack, so a reader that
    // calls itself for nested fields would crash here instead of failing a check.
    constexpr int kDepth = 200'000;
    for (int i = 0; i < kDepth; ++i) fields += "<field name=\"a\">";
    fields += "<value>v</value>";
    for (int i = 0; i < kDepth; ++i) fields += "</field>";
    auto values = read_values(testing::bytes_of("<xfdf><fields>" + fields + "</fields></xfdf>"));
    ASSERT_TRUE(values);
    // Just the innermost field has a value; the levels around it give no entries of their own.
    ASSERT_EQ(values->size(), 1u);
    // 200,000 letters with 199,999 dots between them make 399,999 characters.
    EXPECT_EQ(values->front().name.size(), 2u * kDepth - 1);
}

}  // namespace
}  // namespace qw::xfdf
