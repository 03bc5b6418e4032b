/*
 * Covers reading and writing of scripts and actions, on fields and on the document as a whole.
 * Setters take a text to store or an empty optional to delete, and the tests follow an edit by
 * reading back both the raw entries and the listing functions. Several tests run a sequence of
 * edits on one document, so the order of the steps matters. Pages made by form_pages are numbered
 * from 100, which is how a page index maps to an object.
 */
#include <gtest/gtest.h>

#include "form_fixture.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/forms/scripts.hpp"

namespace qw::forms {
namespace {

using testing::entry_text;
using testing::FormDoc;
using testing::form_pages;
using testing::pdf_text;

// Gives "ok" or the message, so that a failed setter shows its reason in the test output.
template <typename T>
std::string error_of(const Result<T>& r) {
    return r ? "ok" : to_string(r.error());
}

// Wraps a text as the optional the setters take; std::nullopt in its place means delete.
std::optional<std::string> script(std::string s) { return s; }

// A JavaScript action's /JS text from a reference written as PDF text.
std::string js_of(const cos::Document& doc, const cos::Object& ref) {
    // The handle stays in a local while the text is read out of its dictionary. The reference and
    // /JS are not checked first, so ref has to point to an action with a string in /JS.
    const cos::ObjectRef action = doc.get(ref.as_reference()->number);
    return cos::decode_text_string(action->dict()->get("JS")->as_string()->bytes);
}

TEST(FieldActions, TriggersInOrder) {
    // /A is the mouse-up action and wins over /U in /AA. The entries are out of order on purpose,
    // since the result has to follow the fixed order of triggers.
    FormDoc f = form_pages({{10, "<< /T (a) /FT /Btn /Ff 65536 /Rect [0 0 9 9] /A << /S /JavaScript /JS (up) >> "
                                 "/AA << /Bl << /S /Named /N /Print >> /Fo << /S /URI /URI (u) >> "
                                 "/U << /S /JavaScript /JS (ignored) >> /D << /S /GoTo /D [101 0 R /Fit] >> "
                                 "/E << /S /GoTo /D (named) >> /X << /S /Launch >> >> >>"},
                            {11, "<< /T (b) /FT /Tx /Rect [0 0 9 9] /AA << /U << /S /Hide /T (a) >> >> >>"},
                            {12, "<< /T (none) /FT /Tx >>"}},
                           "[10 0 R 11 0 R 12 0 R]", {"10 0 R 11 0 R", ""});
    auto a = field_actions(f.doc, "a");
    ASSERT_TRUE(a);
    // 101 is the second page, so its index is 1. The /E action goes to a named destination, which
    // resolves to no page, and is left out.
    const std::vector<TriggerAction> want{{Trigger::MouseUp, {FieldAction::JavaScript{"up"}}},
                                          {Trigger::MouseDown, {FieldAction::GoTo{1}}},
                                          {Trigger::MouseExit, {FieldAction::Other{"Launch"}}},
                                          {Trigger::OnFocus, {FieldAction::Uri{"u"}}},
                                          {Trigger::OnBlur, {FieldAction::Named{"Print"}}}};
    EXPECT_EQ(*a, want);
    auto b = field_actions(f.doc, "b");
    ASSERT_TRUE(b);
    ASSERT_EQ(b->size(), 1u);
    // /U is used here because there is no /A. Without /H the action hides, hence true.
    EXPECT_EQ((*b)[0].second, (FieldAction{FieldAction::HideShow{{"a"}, true}}));
    // The fallback holds one element, so an error would give size 1 and could not pass for a field
    // without actions.
    EXPECT_EQ(field_actions(f.doc, "none").value_or(std::vector<TriggerAction>{{}}).size(), 0u);
    EXPECT_EQ(error_of(field_actions(f.doc, "zz")), "there is no field named \"zz\"");
    EXPECT_EQ(trigger_label(Trigger::OnBlur), "On Blur");
}

TEST(FieldScripts, EventsAndCalculationOrder) {
    // /CO lists 10 twice and also 10 1 R, which differs in generation alone.
    FormDoc f = form_pages({{10, "<< /T (a) /FT /Tx /Rect [0 0 9 9] >>"},
                            {11, "<< /T (b) /FT /Tx /Kids [12 0 R 13 0 R] >>"},
                            {12, "<< /Parent 11 0 R /Rect [0 0 9 9] /A << /S /Named /N /Print >> /AA << /U 40 0 R >> >>"},
                            {13, "<< /Parent 11 0 R /Rect [0 0 9 9] >>"}},
                           "[10 0 R 11 0 R]", {"10 0 R 12 0 R 13 0 R"}, "/CO [10 0 R 11 0 R 10 0 R 10 1 R]");
    // Event names are matched by case, so the capital K is unknown. With an unknown field as well,
    // the field is reported first.
    EXPECT_EQ(error_of(set_field_script(f.doc, "a", "Keystroke", script("x"))),
              "unknown field event \"Keystroke\" (keystroke, format, validate, calculate, mouse_up)");
    EXPECT_EQ(error_of(set_field_script(f.doc, "nope", "Keystroke", script("x"))), "there is no field named \"nope\"");

    ASSERT_EQ(error_of(set_field_script(f.doc, "a", "format", script("AFNumber_Format(2, 0, 0, 0, \"\", true);"))), "ok");
    // This is a copy, so the edits that follow do not change it.
    const cos::Object aa = *f.doc.get(10)->dict()->get("AA");
    ASSERT_EQ(aa.as_dictionary()->size(), 1u);
    EXPECT_EQ(js_of(f.doc, *aa.as_dictionary()->get("F")), "AFNumber_Format(2, 0, 0, 0, \"\", true);");
    // The script is stored as text and recognised again as a native format when the fields are
    // collected.
    EXPECT_TRUE(find_field(collect_fields(f.doc), "a")->scripts.format);

    // calculate: once, at the end of /CO; 10 1 R is another object and stays
    ASSERT_EQ(error_of(set_field_script(f.doc, "a", "calculate", script("event.value = 1;"))), "ok");
    const std::uint32_t form = f.doc.get(2)->dict()->get("AcroForm")->as_reference()->number;
    EXPECT_EQ(entry_text(f.doc, form, "CO"), "[11 0 R 10 1 R 10 0 R]");
    // Writing the script again must not add a second entry to /CO.
    ASSERT_EQ(error_of(set_field_script(f.doc, "a", "calculate", script("event.value = 2;"))), "ok");
    EXPECT_EQ(entry_text(f.doc, form, "CO"), "[11 0 R 10 1 R 10 0 R]");
    ASSERT_EQ(error_of(set_field_script(f.doc, "a", "calculate", std::nullopt)), "ok");
    EXPECT_EQ(entry_text(f.doc, form, "CO"), "[11 0 R 10 1 R]");

    // removing the last script removes /AA
    ASSERT_EQ(error_of(set_field_script(f.doc, "a", "format", std::nullopt)), "ok");
    EXPECT_EQ(entry_text(f.doc, 10, "AA"), "<none>");

    // mouse_up: one action object per widget, /AA /U untouched
    ASSERT_EQ(error_of(set_field_script(f.doc, "b", "mouse_up", script("go()"))), "ok");
    const cos::Object a12 = *f.doc.get(12)->dict()->get("A");
    const cos::Object a13 = *f.doc.get(13)->dict()->get("A");
    // The widgets must not share an action, or an edit of one would show on the other.
    EXPECT_NE(*a12.as_reference(), *a13.as_reference());
    EXPECT_EQ(js_of(f.doc, a12), "go()");
    EXPECT_EQ(js_of(f.doc, a13), "go()");
    EXPECT_EQ(entry_text(f.doc, 12, "AA"), "<</U 40 0 R>>");
    ASSERT_EQ(error_of(set_field_script(f.doc, "b", "mouse_up", std::nullopt)), "ok");
    EXPECT_EQ(entry_text(f.doc, 12, "A"), "<none>");
    EXPECT_TRUE(testing::passes_qpdf(f.doc));
}

TEST(DocumentScripts, AddReplaceDelete) {
    FormDoc f = form_pages({}, "[]", {""});
    // The scripts go in out of order and c is written twice, so the checks below show that names
    // are sorted and that the same name replaces.
    ASSERT_EQ(error_of(set_document_script(f.doc, "b", script("var b = 1;"))), "ok");
    ASSERT_EQ(error_of(set_document_script(f.doc, "a", script("var a = 'é';"))), "ok");
    ASSERT_EQ(error_of(set_document_script(f.doc, "c", script("var c = 3;"))), "ok");
    ASSERT_EQ(error_of(set_document_script(f.doc, "c", script("var c = 4;"))), "ok");
    const std::string names = entry_text(f.doc, 2, "Names");
    EXPECT_TRUE(names.starts_with("<</JavaScript <</Names [(a) ")) << names;
    EXPECT_LT(names.find("(a)"), names.find("(b)"));
    EXPECT_EQ(document_scripts(f.doc),
              (std::vector<DocumentScript>{{"a", "var a = 'é';"}, {"b", "var b = 1;"}, {"c", "var c = 4;"}}));

    // An outside reader confirms the result where pdfinfo is installed; elsewhere this part is
    // skipped.
    if (testing::tool_output({"pdfinfo", "-v"}, 99)) {
        testing::SavedPdf saved;
        ASSERT_TRUE(testing::save_to(f.doc, saved, "qw_forms_js"));
        auto listed = testing::tool_output({"pdfinfo", "-js", saved.path.string()});
        ASSERT_TRUE(listed);
        // The text for a stops before the é, so the check doesn't depend on how pdfinfo prints
        // that character.
        for (const char* s : {"var a = ", "var b = 1;", "var c = 4;"}) EXPECT_NE(listed->find(s), std::string::npos) << s;
        EXPECT_EQ(listed->find("var c = 3;"), std::string::npos);
    }
    EXPECT_TRUE(testing::passes_qpdf(f.doc));

    ASSERT_EQ(error_of(set_document_script(f.doc, "b", std::nullopt)), "ok");
    EXPECT_EQ(document_scripts(f.doc), (std::vector<DocumentScript>{{"a", "var a = 'é';"}, {"c", "var c = 4;"}}));

    // deleting from a document without /Names still writes an empty tree
    FormDoc empty = form_pages({}, "[]", {""});
    ASSERT_EQ(error_of(set_document_script(empty.doc, "x", std::nullopt)), "ok");
    EXPECT_EQ(entry_text(empty.doc, 2, "Names"), "<</JavaScript <</Names []>>>>");
}

TEST(DocumentScripts, TreesWithKids) {
    // 21 has a name without a value and an (a) whose /JS is a dictionary, not text. 22 has a
    // number where a name belongs and leads back to 20.
    FormDoc f = form_pages({{20, "<< /Kids [21 0 R 22 0 R] /Names [(z) << /S /JavaScript /JS (root) >>] >>"},
                            {21, "<< /Names [(b) 30 0 R (a) << /S /JavaScript /JS 31 0 R >> (odd)] /Limits [(a) (b)] >>"},
                            {22, "<< /Kids [20 0 R] /Names [(a) << /S /JavaScript /JS (first) >> 7 (x)] >>"},
                            {30, "<< /S /JavaScript /JS (bee) >>"},
                            {31, "<< /Length 0 >>"}},
                           "[]", {""});
    f.set(2, "<< /Type /Catalog /Pages 1 0 R /Names << /JavaScript 20 0 R /Dests 5 0 R >> >>");
    const auto scripts = document_scripts(f.doc);
    // the cycle through 22 is walked until the node budget runs out, so names repeat
    ASSERT_GE(scripts.size(), 4u);
    // 22 comes after 21 in /Kids, yet its a is first, because the list is sorted by name.
    EXPECT_EQ(scripts[0], (DocumentScript{"a", "first"}));
    // Reading copes with such a tree, but writing refuses it, and the catalog entry stays as it
    // was, /Dests included.
    EXPECT_EQ(error_of(set_document_script(f.doc, "q", script("1"))),
              "the document's JavaScript name tree has kids; edit it with a full editor");
    EXPECT_EQ(entry_text(f.doc, 2, "Names"), "<</JavaScript 20 0 R/Dests 5 0 R>>");

    FormDoc no_root;
    no_root.doc.set_trailer_entry("Root", cos::Object(cos::Array{}));
    EXPECT_EQ(error_of(set_document_script(no_root.doc, "q", script("1"))), "the document has no form fields");
    EXPECT_TRUE(document_scripts(no_root.doc).empty());
}

TEST(DocumentScripts, SelfListingKidsStayWithinBudget) {
    // one node whose /Kids lists itself a million times
    FormDoc f = form_pages({}, "[]", {""});
    cos::Array kids(1'000'000, cos::Object(cos::ObjectId{20, 0}));
    cos::Dictionary node{{"Kids", cos::Object(std::move(kids))},
                         {"Names", testing::parse("[(s) << /S /JavaScript /JS (x) >>]")}};
    f.doc.set_object(20, 0, cos::Object(std::move(node)));
    f.set(2, "<< /Type /Catalog /Pages 1 0 R /Names << /JavaScript 20 0 R >> >>");
    // Each visit to the node yields one script, so the number of scripts is the number of nodes
    // visited, and it stops exactly at the budget.
    EXPECT_EQ(document_scripts(f.doc).size(), kMaxNameTreeNodes);
}

TEST(FieldActionsWrite, ReplaceTheSet) {
    FormDoc f = form_pages({{10, "<< /T (b) /FT /Btn /Ff 65536 /Kids [11 0 R 12 0 R] >>"},
                            {11, "<< /Parent 10 0 R /Rect [0 0 9 9] /A << /S /Launch /F (x) >> "
                                 "/AA << /U 40 0 R /D 40 0 R /Fo 40 0 R /K 41 0 R >> >>"},
                            {12, "<< /Parent 10 0 R /Rect [0 0 9 9] >>"},
                            {40, "<< /S /JavaScript /JS (old) >>"}},
                           "[10 0 R]", {"11 0 R 12 0 R", "", ""});
    // Page indexes count from zero: with three pages, 3 is one too many and the message calls it
    // page 4.
    EXPECT_EQ(error_of(set_field_actions(f.doc, "b", std::vector<TriggerAction>{{Trigger::MouseDown, {FieldAction::GoTo{3}}}})),
              "the document has no page 4");
    // Other stands for an action that can't be rebuilt, so it means keep what is there. Of two
    // actions for one trigger the first is used.
    const std::vector<TriggerAction> actions{
        {Trigger::MouseUp, {FieldAction::Other{"Launch"}}},
        {Trigger::OnFocus, {FieldAction::JavaScript{"focus()"}}},
        {Trigger::OnFocus, {FieldAction::JavaScript{"ignored"}}},
        {Trigger::MouseDown, {FieldAction::GoTo{2}}},
        {Trigger::MouseEnter, {FieldAction::ResetForm{}}},
        {Trigger::MouseExit, {FieldAction::HideShow{{}, false}}},
        {Trigger::OnBlur, {FieldAction::Submit{"https://example.org/x"}}},
    };
    ASSERT_EQ(error_of(set_field_actions(f.doc, "b", actions)), "ok");
    EXPECT_EQ(entry_text(f.doc, 11, "A"), "<</S /Launch/F (x)>>");
    const cos::Dictionary aa = *f.doc.get(11)->dict()->get("AA")->as_dictionary();
    EXPECT_EQ(pdf_text(*aa.get("U")), "40 0 R");  // /A was kept, so its /U stays too
    EXPECT_EQ(pdf_text(*aa.get("K")), "41 0 R");
    auto text_of_ref = [&](std::string_view key) { return pdf_text(*f.doc.get(aa.get(key)->as_reference()->number)); };
    // Index 2 is the third page, object 102.
    EXPECT_EQ(text_of_ref("D"), "<</Type /Action/S /GoTo/D [102 0 R /Fit]>>");
    EXPECT_EQ(text_of_ref("E"), "<</Type /Action/S /ResetForm>>");
    EXPECT_EQ(text_of_ref("X"), "<</Type /Action/S /Hide/T []/H false>>");
    EXPECT_EQ(text_of_ref("Fo"), "<</Type /Action/S /JavaScript/JS (focus\\(\\))>>");
    EXPECT_EQ(text_of_ref("Bl"), "<</Type /Action/S /SubmitForm/F <</FS /URL/F (https://example.org/x)>>/Flags 4>>");
    // the second widget has its own objects
    const cos::Dictionary aa12 = *f.doc.get(12)->dict()->get("AA")->as_dictionary();
    EXPECT_NE(*aa12.get("Fo")->as_reference(), *aa.get("Fo")->as_reference());
    // This widget had no /A to keep, so Other leaves it without one.
    EXPECT_EQ(entry_text(f.doc, 12, "A"), "<none>");

    auto listed = field_actions(f.doc, "b");
    ASSERT_TRUE(listed);
    // Seven actions went in and the second OnFocus was dropped, which leaves six.
    ASSERT_EQ(listed->size(), 6u);
    // MouseDown comes second in trigger order, and the description counts pages from one, so index
    // 2 reads as page 3.
    EXPECT_EQ((*listed)[1].second.describe(), "Go to a page view: page 3");
    EXPECT_TRUE(testing::passes_qpdf(f.doc));

    // an empty list clears every trigger; only the non-trigger /K stays
    ASSERT_EQ(error_of(set_field_actions(f.doc, "b", {})), "ok");
    EXPECT_EQ(entry_text(f.doc, 11, "A"), "<none>");
    EXPECT_EQ(entry_text(f.doc, 11, "AA"), "<</K 41 0 R>>");
    EXPECT_EQ(entry_text(f.doc, 12, "AA"), "<none>");
}

}  // namespace
}  // namespace qw::forms
