/*
 * Exports form values from an open document in each supported format, and merges several value
 * files into one comma-separated table. The export tests open a small generated PDF in a Session
 * and compare the result with the edited model, with the writers called directly, or with fixed
 * text. Replacing the session's loader before opening makes a document read-only, and export then
 * calls that loader again. The merge tests need no session: they pass named byte buffers, and some
 * swap the reader to count calls or to throw.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "quirewell/engine/document_access.hpp"
#include "quirewell/engine/form_data.hpp"
#include "session_fixture.hpp"

namespace qw::engine {
namespace {

using namespace testing;

// Text fields a (value 1) and b (value 2) on one page, and a square comment.
std::string form(const std::string& a = "1", const std::string& b = "2") {
    // The square is listed in the page's /Annots but not in the form's /Fields, so its /T (Ann) is
    // not a field name and no Ann column appears in the CSV results.
    PdfBuilder pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] >> >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R 7 0 R] >>");
    // The value is pasted between the parentheses of a PDF string, so callers must pass text
    // without backslashes or unbalanced parentheses.
    pdf.add(5, "<< /FT /Tx /T (a) /V (" + a + ") /Type /Annot /Subtype /Widget /Rect [10 10 90 30] /P 3 0 R >>");
    pdf.add(6, "<< /FT /Tx /T (b) /V (" + b + ") /Type /Annot /Subtype /Widget /Rect [10 40 90 60] /P 3 0 R >>");
    pdf.add(7, "<< /Type /Annot /Subtype /Square /Rect [100 100 150 150] /T (Ann) /NM (sq1) >>");
    return pdf.build();
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Names and values go in unescaped, so they must not contain characters such as & or <. An empty
// list still gives a well-formed file, one with no fields.
std::string xfdf(std::initializer_list<std::pair<std::string, std::string>> values) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><fields>";
    for (const auto& [name, value] : values)
        out += fmt::format("<field name=\"{}\"><value>{}</value></field>", name, value);
    return out + "</fields></xfdf>\n";
}

// Fails whatever it is given, so a session using it as loader opens the document read-only.
cos::Result<cos::Document> refuse_for_password(cos::SharedBytes, std::optional<std::string_view>) {
    return std::unexpected(cos::Error{cos::Error::Kind::PasswordRequired});
}

TEST(ExportFormData, EditedValuesOfAnUnsavedDocument) {
    Session s;
    auto id = s.open("form.pdf", std::nullopt, shared(form()), std::nullopt);
    ASSERT_TRUE(id);
    OpenDocument& doc = *s.find(*id);
    ASSERT_TRUE(doc.editable());
    cos::Document& model = DocumentAccess::edit_state(doc)->document;
    // The field is copied out, changed and put back under the same number, so the edit exists in
    // the model alone.
    cos::Object field = *model.get(5);
    field.dict()->set("V", cos::Object::string("edited value"));
    model.set_object(5, 0, std::move(field));

    auto exported = export_form_data(s, *id, xfdf::Format::Xfdf, true, true);
    ASSERT_TRUE(exported) << to_string(exported.error());
    const std::string text = text_of(*exported);
    EXPECT_NE(text.find("edited value"), std::string::npos) << text;
    // The opened bytes still lack the new value, which proves that the export took it from the
    // model.
    EXPECT_EQ(bytes_text(doc.bytes()).find("edited value"), std::string::npos);
    EXPECT_NE(text.find("form.pdf"), std::string::npos) << text;
    // Without xmllint this part is skipped and the test can still pass; with it, a zero status
    // means the output is well-formed XML.
    if (have_tool("xmllint")) {
        TempDir dir;
        write_file(dir.file("out.xfdf"), text);
        int status = 0;
        run_capture(fmt::format("xmllint --noout '{}' 2>&1", dir.file("out.xfdf")), &status);
        EXPECT_EQ(status, 0);
    }
}

TEST(ExportFormData, EachFormatIsTheFormDataWriters) {
    Session s;
    auto id = s.open("form.pdf", std::nullopt, shared(form()), std::nullopt);
    ASSERT_TRUE(id);
    const cos::Document& model = s.find(*id)->edit_state()->document;
    // The expected bytes come from the same model. export_values takes no flags, so the XML, CSV
    // and text rows also show that comments and fields have no say in those formats.
    const struct {
        xfdf::Format format;
        bool comments, fields;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {xfdf::Format::Xfdf, true, false, xfdf::export_xfdf(model, true, false, "form.pdf")},
        {xfdf::Format::Xfdf, false, true, xfdf::export_xfdf(model, false, true, "form.pdf")},
        {xfdf::Format::Fdf, true, true, xfdf::export_fdf(model, true, true, "form.pdf")},
        {xfdf::Format::Xml, true, true, xfdf::export_values(model, xfdf::Format::Xml)},
        {xfdf::Format::Csv, false, false, xfdf::export_values(model, xfdf::Format::Csv)},
        {xfdf::Format::Text, true, true, xfdf::export_values(model, xfdf::Format::Text)},
    };
    for (const auto& c : cases) {
        auto exported = export_form_data(s, *id, c.format, c.comments, c.fields);
        ASSERT_TRUE(exported);
        EXPECT_EQ(*exported, c.expected) << static_cast<int>(c.format.kind) << c.comments << c.fields;
    }
    // A literal result catches a mistake that the direct writer call above would share: names in
    // the first row, values in the second.
    EXPECT_EQ(text_of(*export_form_data(s, *id, xfdf::Format::Csv, false, false)), "a,b\n1,2\n");
}

TEST(ExportFormData, ReadOnlyDocumentIsParsedAgainThroughTheGuard) {
    const struct {
        Loader loader;
        std::string message;
    } cases[] = {
        {refuse_for_password, "the edited document could not be written: the document is protected by a password"},
        {[](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
             throw std::runtime_error("boom");
         },
         "the edited document could not be written: boom"},
    };
    for (const auto& c : cases) {
        Session s;
        // The hook has to be in place before open, which already uses it. Opening succeeds
        // although loading fails, but the document is not editable.
        s.hooks.loader = c.loader;
        auto id = s.open("form.pdf", std::nullopt, shared(form()), std::nullopt);
        ASSERT_TRUE(id);
        ASSERT_FALSE(s.find(*id)->editable());
        auto exported = export_form_data(s, *id, xfdf::Format::Xfdf, true, true);
        ASSERT_FALSE(exported);
        EXPECT_EQ(exported.error().kind, Error::Kind::WriteFailed);
        // A returned error and a thrown exception both end as WriteFailed with the same prefix;
        // only the reason after the colon differs.
        EXPECT_EQ(to_string(exported.error()), c.message);
    }
}

TEST(ExportFormData, ReadOnlyDocumentExportsItsBytes) {
    Session s;
    int calls = 0;
    s.hooks.loader = [&](cos::SharedBytes bytes, std::optional<std::string_view> password) -> cos::Result<cos::Document> {
        // The first call, made while opening, throws and leaves the document read-only. Export's
        // later call loads the original bytes, so x and y can be read.
        if (calls++ == 0) throw std::runtime_error("not for editing");
        return cos::Document::load(std::move(bytes), password);
    };
    auto id = s.open("form.pdf", std::nullopt, shared(form("x", "y")), std::nullopt);
    ASSERT_TRUE(id);
    ASSERT_FALSE(s.find(*id)->editable());
    auto exported = export_form_data(s, *id, xfdf::Format::Csv, true, true);
    ASSERT_TRUE(exported) << to_string(exported.error());
    EXPECT_EQ(text_of(*exported), "a,b\nx,y\n");
    // The session has opened one document, so the next id belongs to none.
    EXPECT_EQ(export_form_data(s, *id + 1, xfdf::Format::Csv, true, true).error().kind, Error::Kind::NoSuchDocument);
}

TEST(MergeFormData, RowsUnderTheUnionOfNames) {
    const std::vector<MergeInput> inputs = {
        {"one.xfdf", bytes_of(xfdf({{"a", "1"}, {"b", "2"}}))},
        {"empty.xfdf", bytes_of(xfdf({}))},
        {"two.xfdf", bytes_of(xfdf({{"b", "3"}, {"c", "4"}}))},
    };
    // Fields a, b and then b, c share one header. A file without a field leaves its cell empty, so
    // the first row ends in a comma and the last begins with one; empty.xfdf adds no row.
    EXPECT_EQ(merge_form_data(inputs), "a,b,c\n1,2,\n,3,4\n");
    // A PDF form is read too.
    const std::vector<MergeInput> with_pdf = {{"form.pdf", bytes_of(form("p", "q"))}, inputs[2]};
    EXPECT_EQ(merge_form_data(with_pdf), "a,b,c\np,q,\n,3,4\n");
}

TEST(MergeFormData, FirstBadInputStopsTheMerge) {
    // Two inputs are unreadable, so the message shows which of them ended the merge.
    const std::vector<MergeInput> inputs = {
        {"one.xfdf", bytes_of(xfdf({{"a", "1"}}))},
        {"notes.bin", bytes_of("\x01\x02 not form data")},
        {"three.bin", bytes_of("\x01\x02 not form data either")},
    };
    auto merged = merge_form_data(inputs);
    ASSERT_FALSE(merged);
    EXPECT_TRUE(merged.error().starts_with("notes.bin: ")) << merged.error();
    auto direct = xfdf::read_values(inputs[1].bytes);
    ASSERT_FALSE(direct);
    // The merge puts the file name before the reader's own message and leaves that message
    // unchanged.
    EXPECT_EQ(merged.error(), "notes.bin: " + xfdf::to_string(direct.error()));

    std::vector<std::string> read;
    // Wraps the real reader and records the bytes of each file it is handed.
    const ValuesReader counting = [&](std::span<const std::uint8_t> bytes) {
        read.emplace_back(bytes.begin(), bytes.end());
        return xfdf::read_values(bytes);
    };
    EXPECT_FALSE(merge_form_data(inputs, counting));
    // one.xfdf is read, notes.bin fails, and three.bin is never reached.
    EXPECT_EQ(read.size(), 2u);
}

TEST(MergeFormData, AParserThatThrowsBecomesTheFilesMessage) {
    const std::vector<MergeInput> inputs = {{"a.pdf", bytes_of("%PDF-1.7")}, {"b.pdf", bytes_of("%PDF-1.7")}};
    const ValuesReader throwing = [](std::span<const std::uint8_t>) -> xfdf::Result<std::vector<xfdf::FieldEntry>> {
        throw std::runtime_error("boom");
    };
    // The exception does not escape the merge: its text becomes the error, under the name of the
    // first file.
    EXPECT_EQ(merge_form_data(inputs, throwing).error(), "a.pdf: boom");
    // No inputs is a success, not an error: the header has no names, which leaves just its line
    // end.
    EXPECT_EQ(merge_form_data({}), "\n");
}

}  // namespace
}  // namespace qw::engine
