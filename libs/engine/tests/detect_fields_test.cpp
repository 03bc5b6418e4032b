/*
 * Tests the search for places on a page that look like form fields, and the step that adds them as
 * real fields. Most tests draw ruled boxes on small pages, let find_form_field_candidates propose
 * a name and rectangle for each, and check that existing widgets and taken names are respected.
 * field_for turns a candidate into the edit that adds it, and detect_form_fields adds what the
 * search finds as one undo step. The search depends on the current state of the document, so
 * running it again after adding finds nothing.
 */
#include <gtest/gtest.h>

#include "quirewell/engine/detect_fields.hpp"
#include "quirewell/engine/session.hpp"
#include "session_fixture.hpp"
#include "text_pages.hpp"

namespace qw::engine {
namespace {

using namespace testing;

// Two boxes per page: one 42 points tall, one 22 (fields inside them are 40 and 20 tall).
const std::string kBoxes = "100 200 200 42 re S 100 100 200 22 re S";

// Keeps the order of the candidates, so comparing the result checks count, order and names at
// once.
std::vector<std::string> names_of(const std::vector<FieldCandidate>& candidates) {
    std::vector<std::string> names;
    for (const FieldCandidate& c : candidates) names.push_back(c.name);
    return names;
}

// Two pages of boxes with a text field "Text1" whose widget covers the tall box of page 1 only.
std::string boxes_with_field() {
    // Both pages share content stream 4 and so show the same boxes, but only the first lists
    // object 8 in its /Annots. Object 8 is field and widget in one; its rectangle, 110 to 200 by
    // 210 to 230, lies inside the tall box.
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R] >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R /Annots [8 0 R] >>");
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", kBoxes.size(), kBoxes));
    b.add(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R >>");
    b.add(8, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Text1) /Rect [110 210 200 230] /P 3 0 R >>");
    return b.build();
}

TEST(FieldFor, TallPlacesAreMultiLineAndBoxesCheckBoxes) {
    // The height decides: 140 - 100 = 40 is above 30 and gives a multi-line field, while 20 and
    // exactly 30 do not. A check box is chosen by its flag.
    const struct {
        Rect rect;
        bool check_box;
        int kind;  // index of forms::NewField's variant
        bool multiline;
    } cases[] = {
        {{100, 100, 300, 140}, false, 0, true},
        {{100, 100, 300, 120}, false, 0, false},
        {{100, 100, 300, 130}, false, 0, false},  // exactly 30 stays single-line
        {{100, 100, 110, 110}, true, 2, false},
    };
    for (const auto& c : cases) {
        const AddField add = field_for({3, "N", c.rect, c.check_box});
        EXPECT_EQ(add.page, 3u);
        EXPECT_EQ(add.rect, c.rect);
        EXPECT_EQ(add.name, "N");
        ASSERT_EQ(add.field.value.index(), static_cast<std::size_t>(c.kind));
        // Only text fields have a multi-line setting, so for the check box row that column is not
        // compared.
        if (const auto* text = std::get_if<forms::NewField::Text>(&add.field.value)) {
            EXPECT_EQ(text->multiline, c.multiline) << c.rect[3] - c.rect[1];
        }
    }
}

TEST(FindCandidates, NamesTakenOnEarlierPagesAreNotProposedAgain) {
    Session s;
    const DocId id = open_pdf(s, pages_pdf({kBoxes, kBoxes}, "", "0 0 400 400"), "form.pdf");
    // An empty page list means every page. The names count on across pages, yet a search of the
    // second page alone starts again at "Text1", as that name is still free.
    const auto all = find_form_field_candidates(s, id, {});
    EXPECT_EQ(names_of(all), (std::vector<std::string>{"Text1", "Text2", "Text3", "Text4"}));
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].page, 0u);
    EXPECT_EQ(all[2].page, 1u);
    EXPECT_FALSE(all[0].check_box);
    // The field keeps 1 point clear of the box at top and bottom: 42 - 2 = 40, and 22 - 2 = 20 for
    // the short one.
    EXPECT_EQ(all[0].rect[3] - all[0].rect[1], 40);
    EXPECT_EQ(all[1].rect[3] - all[1].rect[1], 20);
    // The second page alone, then past the end and repeated: only pages that exist, in the order given.
    EXPECT_EQ(names_of(find_form_field_candidates(s, id, {1})), (std::vector<std::string>{"Text1", "Text2"}));
    // Pages 7 and 2 do not exist and are passed over without an error. The two boxes of page 1
    // come first because it is listed before page 0.
    const auto listed = find_form_field_candidates(s, id, {7, 1, 2, 0});
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0].page, 1u);
    EXPECT_EQ(listed[2].page, 0u);
}

TEST(FindCandidates, ExistingWidgetsOccupyTheirOwnPageOnly) {
    Session s;
    const DocId id = open_pdf(s, boxes_with_field(), "form.pdf");
    const OpenDocument& doc = *s.find(id);
    ASSERT_EQ(doc.fields()->size(), 1u);
    EXPECT_EQ(widgets_on_page(*doc.fields(), 0), (std::vector<forms::PageRect>{{110, 210, 200, 230}}));
    EXPECT_TRUE(widgets_on_page(*doc.fields(), 1).empty());

    // Of the four boxes one is covered by the widget. The same box on the second page is still
    // free, which leaves three.
    const auto found = find_form_field_candidates(s, id, {});
    ASSERT_EQ(found.size(), 3u);
    // Page 1 keeps only the short box; the existing field's name is taken.
    EXPECT_EQ(found[0].page, 0u);
    EXPECT_EQ(found[0].rect[3] - found[0].rect[1], 20);
    EXPECT_EQ(found[1].page, 1u);
    EXPECT_EQ(found[2].page, 1u);
    // Field names are shared by the whole document, so "Text1" is ruled out on the second page
    // too.
    for (const FieldCandidate& c : found) EXPECT_NE(c.name, "Text1");
}

TEST(FindCandidates, UnknownReadOnlyAndPlainDocumentsHaveNone) {
    Session s;
    EXPECT_TRUE(find_form_field_candidates(s, 42, {}).empty());
    const DocId plain = open_pdf(s, pages_pdf({text_at(50, 100, "no lines here")}), "plain.pdf");
    EXPECT_TRUE(find_form_field_candidates(s, plain, {}).empty());
    // Finding nothing is a success with an empty list and must not leave an empty undo step.
    const auto added = detect_form_fields(s, plain, {});
    ASSERT_TRUE(added.has_value());
    EXPECT_TRUE(added->empty());
    EXPECT_TRUE(s.find(plain)->edit_state()->undo.empty());

    // This loader refuses every file, so the next document opens for viewing but cannot be edited.
    // It is set only now, after the plain document was opened with the normal loader.
    s.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        return std::unexpected(cos::Error::not_pdf());
    };
    const DocId read_only = open_pdf(s, pages_pdf({kBoxes}, "", "0 0 400 400"), "ro.pdf");
    ASSERT_FALSE(s.find(read_only)->editable());
    EXPECT_TRUE(find_form_field_candidates(s, read_only, {}).empty());
    // A read-only document also gives an empty list here, not an error, so the caller sees the
    // same result as for a page without boxes.
    EXPECT_TRUE(detect_form_fields(s, read_only, {}).value().empty());
}

TEST(DetectFormFields, AddsTheFieldsAsOneUndoStep) {
    Session s;
    const DocId id = open_pdf(s, pages_pdf({kBoxes, kBoxes}, "", "0 0 400 400"), "form.pdf");
    const auto added = detect_form_fields(s, id, {});
    ASSERT_TRUE(added.has_value()) << to_string(added.error());
    EXPECT_EQ(*added, (std::vector<std::string>{"Text1", "Text2", "Text3", "Text4"}));
    const OpenDocument& doc = *s.find(id);
    ASSERT_EQ(doc.edit_state()->undo.size(), 1u);
    EXPECT_EQ(doc.edit_state()->undo[0].label, "Detect form fields");
    ASSERT_EQ(doc.fields()->size(), 4u);
    // Bit 12 of the field flags marks multi-line text. The first field comes from the tall box, 40
    // points high, and has it; the second is 20 high and does not.
    EXPECT_TRUE(((*doc.fields())[0].flags & (1u << 12)) != 0);  // multi-line
    EXPECT_FALSE(((*doc.fields())[1].flags & (1u << 12)) != 0);
    // A second search sees the new fields: nothing is left to add.
    EXPECT_TRUE(find_form_field_candidates(s, id, {}).empty());

    if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    // An incremental save appends the new fields to the original bytes, and qpdf then checks the
    // combined file.
    const auto saved = s.save_incremental(id);
    ASSERT_TRUE(saved.has_value()) << to_string(saved.error());
    TempDir dir;
    write_file(dir.file("form.pdf"), bytes_text(*saved));
    int status = 0;
    run_capture(fmt::format("qpdf --check '{}' 2>&1", dir.file("form.pdf")), &status);
    EXPECT_EQ(status, 0);
    const std::string json = run_capture(fmt::format("qpdf --json --json-key=acroform '{}'", dir.file("form.pdf")));
    // The quotation marks are part of the search, so that "Text1" cannot be satisfied by a longer
    // name beginning the same way.
    for (const char* name : {"\"Text1\"", "\"Text2\"", "\"Text3\"", "\"Text4\""})
        EXPECT_NE(json.find(name), std::string::npos) << name << json;
}

}  // namespace
}  // namespace qw::engine
