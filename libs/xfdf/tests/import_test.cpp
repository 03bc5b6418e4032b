/*
 * Feeds complete form-data files to import as bytes and checks the summary, the error text and the
 * field values left in the document. An import changes the document it is given, so the Import
 * tests start from a new sample_form, adjust single objects with set where a case needs it, and
 * read the result back with field_value or entry_text. One test carries exported comments and
 * values into a second, fresh form. The Merge tests go the other way: they check value lists drawn
 * from bytes and written as CSV, with no form to fill.
 */
#include <gtest/gtest.h>

#include "quirewell/forms/fill.hpp"
#include "xfdf_fixture.hpp"

namespace qw::xfdf {
namespace {

using testing::add_comment;
using testing::annots_of;
using testing::bytes_of;
using testing::field_value;
using testing::FormDoc;
using testing::sample_form;
using testing::text_of;

// Passes no file name or extension along, so the format has to be told from the bytes alone. The
// span from bytes_of only points into text, which therefore has to outlive the call.
Result<ImportSummary> import_text(FormDoc& f, std::string_view text) { return import(f.doc, bytes_of(text)); }

// Folds success into the same string type as the errors, so a table can hold both in one column
// and a failed ASSERT prints the reason.
std::string error_text(const Result<ImportSummary>& r) { return r ? "ok" : to_string(r.error()); }

TEST(Import, RecognisesTheContent) {
    struct Case {
        std::string_view text;
        std::string_view outcome;  // "ok" or the error text
    };
    // A header line without a data row isn't taken for form data, whereas a complete table whose
    // names fit no field is recognised and then matches nothing. So "name,agree\n" gives the
    // unknown-format text and "other,fields\n1,2\n" the no-match text. A byte order mark and white
    // space may come before the root element.
    const Case cases[] = {
        {"\xEF\xBB\xBF \n\t<xfdf><annots><text page=\"0\" rect=\"0,0,1,1\"/></annots></xfdf>", "ok"},
        {"<!DOCTYPE xfdf><xfdf/>", "the file can't be read: document type declarations are not accepted"},
        {"<fields><name>x</name></fields>", "ok"},
        {"<xfdf><fields>", "the file can't be read: Start-end tags mismatch"},
        {"name\tid\nx\ty\n", "ok"},
        {"name,agree\nx,Yes\n", "ok"},
        {"other,fields\n1,2\n", "nothing in the file matches this document"},
        {"name,agree\n", "this file isn't XFDF, FDF, XML or text form data"},
        {"", "this file isn't XFDF, FDF, XML or text form data"},
        {"<xfdf/>", "nothing in the file matches this document"},
    };
    for (const Case& c : cases) {
        FormDoc f = sample_form();
        const std::string got = error_text(import_text(f, c.text));
        // The prefix is 24 characters long, so comparing 30 checks six characters of the detail as
        // well, "docume" or "Start-". Whatever the reader's message says after that may differ
        // without failing the test.
        if (c.outcome.starts_with("the file can't be read: "))
            EXPECT_TRUE(got.starts_with(c.outcome.substr(0, 30))) << c.text << " -> " << got;
        else
            EXPECT_EQ(got, c.outcome) << c.text;
    }
}

// One record covers a box switched on, a box switched off by name, a box given an empty cell, a
// push button, a multi-select list and a name the form doesn't have.
TEST(Import, ValuesByKind) {
    FormDoc f = sample_form();
    auto r = import_text(f, "agree,b2,b3,go,colours,unknown\nYes,Off,,x,\"Red, Blue\",1\n");
    ASSERT_TRUE(r) << error_text(r);
    // The four are agree, b2, b3 and colours. Clearing counts as filling: b2 gets Off, b3 gets an
    // empty cell, and both started as Yes.
    EXPECT_EQ(r->filled, 4u);
    // A push button takes no value; a name without a field is reported, not dropped.
    EXPECT_EQ(r->not_filled, std::vector<std::string>{"go"});
    // A refused name shows up twice, bare in not_filled and here with its reason, so the two lists
    // have to agree.
    EXPECT_EQ(r->refused, (std::vector<Refusal>{{"go", "\"go\" is a PushButton field and takes no value"}}));
    EXPECT_EQ(r->unmatched, std::vector<std::string>{"unknown"});
    EXPECT_EQ(field_value(f.doc, "agree"), "Yes");
    EXPECT_EQ(field_value(f.doc, "b2"), "");
    EXPECT_EQ(field_value(f.doc, "b3"), "");
    // field_value joins selected options with "|", so this shows that the single cell "Red, Blue"
    // was split at the comma into two options.
    EXPECT_EQ(field_value(f.doc, "colours"), "Red|Blue");
}

TEST(Import, ChoiceTextThatIsAnOptionStaysWhole) {
    FormDoc f = sample_form();
    // Redefines object 14 so that one option contains the separator itself. The whole cell has to
    // be tried against the options before it is split; otherwise the result would be "Red|Blue",
    // since both parts are options too.
    f.set(14, "<< /T (colours) /FT /Ch /Ff 2097152 /Opt [(Red, Blue) (Red) (Blue)] /Rect [0 0 1 1] >>");
    ASSERT_TRUE(import_text(f, "colours\n\"Red, Blue\"\n"));
    EXPECT_EQ(field_value(f.doc, "colours"), "Red, Blue");
}

TEST(Import, RadioOffClearsTheChoice) {
    FormDoc f = sample_form();
    // Object 16 is the push button in the sample form and is already listed in /Fields, so
    // redefining it as a radio group needs no change to the catalog. Its two kids have different
    // on-states, A and B.
    f.set(16, "<< /T (r) /FT /Btn /Ff 32768 /V /A /Kids [20 0 R 21 0 R] >>");
    f.set(20, "<< /Parent 16 0 R /Rect [0 0 9 9] /AS /A /AP << /N << /A 30 0 R /Off 30 0 R >> >> >>");
    f.set(21, "<< /Parent 16 0 R /Rect [0 10 9 19] /AS /Off /AP << /N << /B 30 0 R /Off 30 0 R >> >> >>");
    ASSERT_EQ(field_value(f.doc, "r"), "A");
    // Moves the choice from one kid to the other first, so the Off that follows has to clear a
    // choice made by an import and not just the one the form came with.
    ASSERT_TRUE(import_text(f, "r\nB\n"));
    EXPECT_EQ(field_value(f.doc, "r"), "B");
    ASSERT_TRUE(import_text(f, "r\nOff\n"));
    EXPECT_EQ(field_value(f.doc, "r"), "");
}

TEST(Import, ReadOnlyFieldsAreFilledAndKeepTheirFlags) {
    FormDoc f = sample_form();
    f.set(17, "<< /T (nested) /Ff 1 /Kids [18 0 R 19 0 R] >>");  // inherited
    // The column id appears twice. Both cells are applied from left to right, so the summary
    // counts three fills for two fields and the later value, C-3, is the one that stays.
    auto r = import_text(f, "id,nested.a,id\nB-2,z,C-3\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->filled, 3u);
    EXPECT_EQ(field_value(f.doc, "id"), "C-3");
    EXPECT_EQ(testing::entry_text(f.doc, 15, "Ff"), "1");
    EXPECT_EQ(field_value(f.doc, "nested.a"), "z");
    // Object 18 is defined without /Ff and is read-only only through its parent, object 17. The
    // flag has to read as 1 here after the value was written.
    EXPECT_EQ(testing::entry_text(f.doc, 18, "Ff"), "1");
    forms::NoScripts none;
    // A direct fill of the same field is still refused. Passing over the read-only flag is thus
    // something the import does, and the field stays locked for other callers.
    EXPECT_FALSE(forms::fill_field(f.doc, "id", forms::FieldValue{forms::FieldValue::Text{"x"}}, none));
}

// "too long" has eight characters against a limit of two. The name did match a field, so the
// import succeeds with nothing filled instead of ending in the no-match error.
TEST(Import, RefusedValuesAreListed) {
    FormDoc f = sample_form();
    f.set(10, "<< /T (name) /FT /Tx /MaxLen 2 /Rect [0 0 100 20] >>");
    auto r = import_text(f, "name\ntoo long\n");
    ASSERT_TRUE(r) << error_text(r);
    EXPECT_EQ(r->filled, 0u);
    EXPECT_EQ(r->not_filled, std::vector<std::string>{"name"});
    EXPECT_EQ(r->refused, (std::vector<Refusal>{{"name", "\"name\" takes at most 2 characters"}}));
}

// One unknown name and one refused value: the rest is imported and both are reported. Fields
// sharing a full name all take the value, and a value is all of its text.
TEST(Import, XfdfReportsWhatItCouldNotImport) {
    FormDoc f = sample_form();
    f.set(10, "<< /T (name) /FT /Tx /MaxLen 2 /Rect [0 0 100 20] >>");
    f.set(20, "<< /T (Text Box 1) /FT /Tx /Rect [0 300 100 320] >>");
    f.set(21, "<< /T (Text Box 1) /FT /Tx /Rect [0 330 100 350] >>");
    // Fields 20 and 21 belong to the form only once /Fields lists them. The new list also leaves
    // out 12 to 17, so the form now holds name, agree and the two text boxes.
    f.set(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm << /Fields [10 0 R 11 0 R 20 0 R 21 0 R] /DA (/Helv 0 Tf 0 g) >> >>");
    auto r = import_text(f, "<xfdf><fields>"
                            "<field name=\"name\"><value>too long</value></field>"
                            "<field name=\"nobody\"><value>x</value></field>"
                            "<field name=\"Text Box 1\"><value>one <!-- c --><![CDATA[& two]]></value></field>"
                            "<field name=\"agree\"><value>Yes</value></field>"
                            "</fields></xfdf>");
    ASSERT_TRUE(r) << error_text(r);
    // Counts names, not fields: "Text Box 1" is one although it writes two objects, and agree is
    // the other.
    EXPECT_EQ(r->filled, 2u);
    EXPECT_EQ(r->unmatched, std::vector<std::string>{"nobody"});
    EXPECT_EQ(r->refused, (std::vector<Refusal>{{"name", "\"name\" takes at most 2 characters"}}));
    // Read by object number because field_value stops at the first field with a matching name. The
    // XML comment drops out and the CDATA text is joined on: "one " and "& two" give "one & two".
    EXPECT_EQ(testing::entry_text(f.doc, 20, "V"), "(one & two)");
    EXPECT_EQ(testing::entry_text(f.doc, 21, "V"), "(one & two)");
    EXPECT_EQ(field_value(f.doc, "agree"), "Yes");
}

TEST(Import, ExportsRestoreCommentsAndValues) {
    for (bool fdf : {false, true}) {
        FormDoc f = sample_form();
        const std::uint32_t parent = add_comment(f, 3, "<< /Subtype /Text /Rect [0 0 9 9] /NM (p) /F 4 /Contents (hi) >>");
        const std::uint32_t popup = f.doc.add_object(testing::parse("<< /Subtype /Popup /Rect [0 0 5 5] >>")).number;
        // The reply sits on page 4 and its parent on page 3, so the link has to survive across
        // pages. The pop-up is reached through /Popup alone and isn't in the page's /Annots.
        add_comment(f, 4, "<< /Subtype /Square /Rect [0 0 9 9] /NM (r) /F 4 /C [1 0 0] /IRT " + std::to_string(parent) +
                              " 0 R /Popup " + std::to_string(popup) + " 0 R >>");
        ASSERT_TRUE(import_text(f, "name,agree\nfilled,Yes\n"));
        const std::vector<std::uint8_t> exported =
            fdf ? export_fdf(f.doc, true, true, "a.pdf") : export_xfdf(f.doc, true, true, "a.pdf");
        // Snapshot of the comments as XFDF text, which gives the second document something to
        // compare with that doesn't depend on object numbers.
        const std::string comments_before = [&] { std::string s; annots_to_xfdf(f.doc, s); return s; }();

        // An untouched form, so the values and comments found in it afterwards can have come from
        // the exported bytes alone.
        FormDoc clean = sample_form();
        auto r = import(clean.doc, exported);
        ASSERT_TRUE(r) << error_text(r);
        // The text note and the square; the pop-up isn't counted as a comment.
        EXPECT_EQ(r->comments, 2u);
        EXPECT_EQ(field_value(clean.doc, "name"), "filled");
        EXPECT_EQ(field_value(clean.doc, "agree"), "Yes");
        std::string comments_after;
        annots_to_xfdf(clean.doc, comments_after);
        if (fdf) {
            // FDF carries no pop-ups and no reply links
            EXPECT_NE(comments_after.find("<square page=\"1\" rect=\"0,0,9,9\" name=\"r\" flags=\"print\" color=\"#FF0000\"></square>"),
                      std::string::npos) << comments_after;
        } else {
            EXPECT_EQ(comments_after, comments_before);
        }
        // importing the same file again adds nothing new
        ASSERT_TRUE(import(clean.doc, exported));
        // Page 4 starts without annotations. From FDF it gets the square alone, from XFDF the
        // square and its pop-up. The second import replaces by the names p and r, so these counts
        // don't double.
        EXPECT_EQ(annots_of(clean.doc, 4).size(), fdf ? 1u : 2u);
    }
}

TEST(Import, FdfValuesAreApplied) {
    FormDoc f = sample_form();
    // The kid's name is joined to its parent's with a dot, giving nested.a, and a check box takes
    // its value as a PDF name. The file has no cross-reference table, so object 1 has to be found
    // without one.
    auto r = import_text(f, "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [<< /T (nested) /Kids [<< /T (a) /V (deep) >>] >> "
                            "<< /T (agree) /V /Yes >>] >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
    ASSERT_TRUE(r) << error_text(r);
    EXPECT_EQ(r->filled, 2u);
    EXPECT_EQ(field_value(f.doc, "nested.a"), "deep");
}

TEST(Merge, ToCsv) {
    using Sources = std::vector<std::vector<FieldEntry>>;
    // The header is the union of the names in the order they are first met, here a, b, c. Each
    // source becomes one row, with an empty cell for a name it lacks.
    EXPECT_EQ(to_csv(Sources{{{"a", {"1"}}, {"b", {"2"}}}, {{"b", {"3"}}, {"c", {"4"}}}}), "a,b,c\n1,2,\n,3,4\n");
    EXPECT_EQ(to_csv(Sources{}), "\n");
    // When a source repeats a name, the first entry wins and "z" is dropped. Several values are
    // joined with a comma and a space, which forces quotes, and so does a lone carriage return.
    // The empty source still gives a row of empty cells.
    EXPECT_EQ(to_csv(Sources{{{"a", {"x", "y"}}, {"a", {"z"}}, {"b", {"1\r2"}}}, {}}), "a,b\n\"x, y\",\"1\r2\"\n,\n");
}

TEST(Merge, ReadValuesByContent) {
    FormDoc f = sample_form();
    auto saved = f.doc.save(cos::WriteOptions{});
    ASSERT_TRUE(saved);
    const std::vector<std::uint8_t> pdf = saved->joined();
    auto values = read_values(pdf);
    ASSERT_TRUE(values);
    EXPECT_NE(std::ranges::find(*values, FieldEntry{"agree", {"Off"}}), values->end());
    EXPECT_NE(std::ranges::find(*values, FieldEntry{"nested.b", {"2"}}), values->end());
    // Push buttons hold no value, so they are left out of the list altogether.
    EXPECT_EQ(std::ranges::find_if(*values, [](const FieldEntry& e) { return e.name == "go"; }), values->end());

    // Bytes in front of the PDF header are tolerated up to a limit: 500 still give the same
    // values, while 1024 make the content unknown.
    std::vector<std::uint8_t> shifted(500, 'x');
    shifted.insert(shifted.end(), pdf.begin(), pdf.end());
    auto at500 = read_values(shifted);
    ASSERT_TRUE(at500) << to_string(at500.error());
    EXPECT_EQ(*at500, *values);
    std::vector<std::uint8_t> late(1024, 'x');
    late.insert(late.end(), pdf.begin(), pdf.end());
    EXPECT_EQ(read_values(late).error(), Error::unknown_format());

    // CSV and plain XML are turned away here although import accepts both.
    EXPECT_EQ(read_values(bytes_of("a,b\n1,2\n")).error(), Error::unknown_format());
    EXPECT_EQ(read_values(bytes_of("<fields><a>1</a></fields>")).error(), Error::unknown_format());
    // The header alone is enough to choose the PDF reader, so the failure is a read error and not
    // an unknown format.
    EXPECT_EQ(read_values(bytes_of("%PDF")).error().kind, Error::Kind::Read);
    // An XFDF file without fields is a valid empty list. The same text given to import ends in the
    // no-match error.
    EXPECT_EQ(read_values(bytes_of("<xfdf/>")), std::vector<FieldEntry>{});
    EXPECT_EQ(read_values(bytes_of("\xEF\xBB\xBF <xfdf><fields><field name=\"a\"><value>1</value></field></fields></xfdf>")),
              (std::vector<FieldEntry>{{"a", {"1"}}}));
    EXPECT_EQ(read_values(export_fdf(f.doc, false, true, "x")).value().size(), values->size());
}

}  // namespace
}  // namespace qw::xfdf
