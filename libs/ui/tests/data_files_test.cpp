// Image, form-data, comment and office-document files on a window-less application record with
// the real engine and a scripted file dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../../engine/tests/picture_fixture.hpp"
#include "fake_context.hpp"
#include "quirewell/test_support/files.hpp"
#include "core/app.hpp"
#include "core/data_files.hpp"
#include "core/tool_vocabulary.hpp"

namespace qw::ui {
namespace {

using testing_support::FakeContext;

// Needs an active tab: the optional is dereferenced without a check, so a test calls this only
// after a successful open.
DocView& tab(App& app) { return app.tabs.at(*app.active_tab); }
const engine::OpenDocument& doc(App& app) { return *app.session.find(tab(app).doc); }

// Reads the newest undo step, so at least one edit must have been applied to the active document.
// Comparing labels shows which operation ran last without inspecting the document itself.
std::string last_label(App& app) { return doc(app).edit_state()->undo.back().label; }

// Each test gets its own App wired to a scripted context. `pick` is the path the next file dialog
// answers with, an empty `pick` is a cancelled dialog, and `asked` records the title, suggested
// name and extensions of each dialog shown. The files themselves are real and live in a scratch
// folder.
struct DataFiles : ::testing::Test {
    void SetUp() override {
        folder = testing::scratch_folder("ui-data-files");
        app.context = &context;
    }
    void TearDown() override {
        // The context pointer is cleared before the members are destroyed, so nothing in App's
        // destruction can reach the fake through it.
        app.context = nullptr;
        std::filesystem::remove_all(folder);
    }
    void open(std::size_t pages, const std::string& name = "Report.pdf") {
        // ASSERT_TRUE inside a helper returns from the helper only. After a failed open the test
        // body goes on, so the first failure reported is the one to read.
        ASSERT_TRUE(app.open_bytes(name, testing::shared(engine::fixture::pages_pdf(pages))));
    }
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = (folder / name).string();
        testing::write_file(path, bytes);
        return path;
    }
    std::string jpeg(const std::string& name) {
        const auto bytes = engine::fixture::jpeg_header(20, 10);
        // Built from an iterator pair, which keeps zero bytes that a C-string constructor would
        // stop at.
        return file(name, std::string(bytes.begin(), bytes.end()));
    }
    // A form with text fields Name and City holding Ann and Oslo, and one note on page 1.
    void open_form() {
        open(1, "Form.pdf");
        // Page indexes in edits count from 0, so 0 is page 1. Each FillField looks its field up by
        // name and must therefore follow the AddField that creates that name.
        ASSERT_TRUE(app.apply_edit(engine::AddField{0, {100, 100, 300, 130}, {forms::NewField::Text{}}, "Name"}));
        ASSERT_TRUE(app.apply_edit(engine::FillField{"Name", forms::FieldValue{forms::FieldValue::Text{"Ann"}}}));
        ASSERT_TRUE(app.apply_edit(engine::AddField{0, {100, 200, 300, 230}, {forms::NewField::Text{}}, "City"}));
        ASSERT_TRUE(app.apply_edit(engine::FillField{"City", forms::FieldValue{forms::FieldValue::Text{"Oslo"}}}));
        annot::NewComment note;
        note.author = "Ann";
        note.contents = "Check this";
        note.kind = annot::StickyNote{annot::NoteIcon{}, {50, 50}};
        ASSERT_TRUE(app.apply_edit(engine::AddComment{note}));
    }

    std::filesystem::path folder;
    FakeContext context;
    App app;
};

TEST(DataFileNames, ExtensionsAndBaseNames) {
    // The extension is what follows the last dot of the last path component, with its case kept. A
    // dot that starts the name ("/a/.xfdf"), ends it ("/a/b.") or sits in a folder ("/a.b/c")
    // gives none, and "c.tar.gz" gives just "gz".
    const std::pair<std::string_view, std::string_view> extensions[] = {
        {"/a/out.TXT", "TXT"}, {"/a/out.data", "data"}, {"/a/.xfdf", ""}, {"/a/..", ""},
        {"/a.b/c", ""},        {"c.tar.gz", "gz"},      {"noext", ""},    {"/a/b.", ""}};
    for (const auto& [path, ext] : extensions) EXPECT_EQ(file_extension(path), ext) << path;
    // Repeated lower-case suffixes all go ("a.pdf.pdf" gives "a"), but after an upper-case one is
    // removed the stripping stops ("a.pdf.PDF" gives "a.pdf"). A name that is nothing but the
    // suffix becomes empty.
    const std::pair<std::string_view, std::string_view> bases[] = {
        {"a.pdf.pdf", "a"}, {"a.pdf.PDF", "a.pdf"}, {"a.PDF", "a"}, {"Minutes.pdf", "Minutes"}, {".pdf", ""}};
    for (const auto& [name, base] : bases) EXPECT_EQ(base_document_name(name), base) << name;
}

TEST_F(DataFiles, ImageLandsOnTheCurrentPageAndIsSelected) {
    open(4);
    // Two images already sit on page index 2, at item indexes 0 and 1, so the one added by the
    // command must land at index 2 there.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(app.apply_edit(engine::AddImageItem{2, "old.jpg", engine::fixture::shared(engine::fixture::jpeg_header(5, 5)), std::nullopt}));
    tab(app).go_to_page(2);
    // Closed beforehand so that finding it open afterwards proves the command opened it.
    app.shell.tools_pane_open = false;
    context.pick = jpeg("new.jpg");
    ASSERT_TRUE(app.run_command("edit.image"));
    ASSERT_EQ(context.asked.size(), 1u);
    EXPECT_EQ(context.asked[0].title, "Choose an image");
    EXPECT_EQ(context.asked[0].extensions,
              (std::vector<std::string>{"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"}));
    // The pair is page index, then item index within that page: the third image on page index 2.
    EXPECT_EQ(tab(app).selected_item, (std::pair<std::uint64_t, std::size_t>{2, 2}));
    EXPECT_EQ(app.shell.tools_page, ToolsPage{"edit"});
    EXPECT_TRUE(app.shell.tools_pane_open);
    // The projection counts items by their page: two old images plus the new one make 3, and none
    // strayed to another page.
    EXPECT_EQ(std::ranges::count(doc(app).items(), std::size_t{2}, &edit::ListedItem::page), 3);
    EXPECT_EQ(last_label(app), "Add image");

    // Replacing keeps the selection and adds one step.
    context.pick = jpeg("other.jpg");
    content_ui::replace_image(app, 2, 2);
    EXPECT_EQ(last_label(app), "Replace image");
    EXPECT_EQ(context.asked.back().title, "Replace image");
    EXPECT_EQ(tab(app).selected_item, (std::pair<std::uint64_t, std::size_t>{2, 2}));
}

TEST_F(DataFiles, CancelledOrVanishedImage) {
    open(1);
    // An empty pick is a cancelled dialog, which is no error and must leave no notice. A picked
    // path that cannot be read is an error and must name the path and the system's reason.
    context.pick.reset();
    ASSERT_TRUE(app.run_command("edit.image"));
    EXPECT_FALSE(app.notice.text);
    const std::string gone = (folder / "gone.png").string();
    context.pick = gone;
    ASSERT_TRUE(app.run_command("edit.image"));
    EXPECT_EQ(app.notice.text, fmt::format("Couldn't read {}: No such file or directory", gone));
    EXPECT_TRUE(doc(app).items().empty());
    EXPECT_FALSE(tab(app).selected_item);
}

TEST_F(DataFiles, RefusedImageSelectsNothing) {
    open(1);
    // The file reads without trouble, so the refusal comes from adding its bytes as an image. Just
    // the prefix is pinned, which leaves the engine free to word the reason.
    context.pick = file("bad.png", "not an image");
    ASSERT_TRUE(app.run_command("edit.image"));
    ASSERT_TRUE(app.notice.text);
    EXPECT_TRUE(app.notice.text->starts_with("Add image failed: ")) << *app.notice.text;
    EXPECT_FALSE(tab(app).selected_item);
}

TEST_F(DataFiles, ButtonImage) {
    open(1);
    ASSERT_TRUE(app.apply_edit(engine::AddField{0, {100, 100, 200, 150}, {forms::NewField::Button{""}}, "Logo"}));
    context.pick = jpeg("logo.jpg");
    // The step label carries the field's name, so the field has to exist under "Logo" before the
    // image is set.
    content_ui::set_button_image_from_file(app, "Logo");
    EXPECT_EQ(context.asked.back().title, "Select Icon");
    EXPECT_EQ(last_label(app), "Set the image of Logo");
}

TEST_F(DataFiles, MergedSpreadsheet) {
    // Builds a minimal XFDF with one field, Name. The inputs then differ in that single value,
    // which makes each one traceable in the merged output.
    const auto xfdf = [](std::string_view value) {
        return fmt::format(R"(<?xml version="1.0"?><xfdf xmlns="http://ns.adobe.com/xfdf/"><fields>)"
                           R"(<field name="Name"><value>{}</value></field></fields></xfdf>)",
                           value);
    };
    const auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    const std::vector<forms_ui::DataFile> three = {
        {"a.xfdf", bytes(xfdf("Ann"))}, {"b.xfdf", bytes(xfdf("Bo"))}, {"c.xfdf", bytes(xfdf("Cy"))}};
    const std::string out = (folder / "report.csv").string();
    // The inputs are already in memory here, so the one dialog shown is the save dialog and the
    // pick is the output path.
    context.pick = out;
    forms_ui::save_merged_spreadsheet(app, three);
    EXPECT_EQ(app.notice.text, "Merged 3 files into " + out);
    EXPECT_EQ(context.asked.back().title, "Save the spreadsheet");
    EXPECT_EQ(context.asked.back().file_name, "report.csv");
    const std::string csv = testing::read_file(out);
    // Finding the first and the last value shows that merging did not stop at either end of the
    // list.
    EXPECT_NE(csv.find("Ann"), std::string::npos);
    EXPECT_NE(csv.find("Cy"), std::string::npos);

    // A single input checks the singular wording, "1 file" instead of "1 files".
    forms_ui::save_merged_spreadsheet(app, std::span(three).first(1));
    EXPECT_EQ(app.notice.text, "Merged 1 file into " + out);

    // A cancelled save writes nothing and posts nothing.
    std::filesystem::remove(out);
    // The notice and the file left by the earlier merges are cleared first; otherwise their
    // absence below would prove nothing.
    app.notice = {};
    context.pick.reset();
    forms_ui::save_merged_spreadsheet(app, three);
    EXPECT_FALSE(app.notice.text);
    EXPECT_FALSE(std::filesystem::exists(out));

    // Through the command: one chosen file that is gone.
    context.pick = (folder / "gone.xfdf").string();
    ASSERT_TRUE(app.run_command("form.merge_data"));
    // Reading the input fails before any output is asked for, so the selection dialog is still the
    // last one recorded.
    EXPECT_EQ(app.notice.text, fmt::format("Couldn't read {}: No such file or directory", *context.pick));
    EXPECT_EQ(context.asked.back().title, "Select data files to merge");
}

TEST_F(DataFiles, FormDataFormatsFollowTheFileName) {
    open_form();
    // The upper-case extension must still select tab-separated text.
    const std::string txt = (folder / "out.TXT").string();
    context.pick = txt;
    ASSERT_TRUE(app.run_command("form.export_data"));
    EXPECT_EQ(app.notice.text, "Exported to " + txt);
    EXPECT_EQ(context.asked.back().title, "Export form data");
    EXPECT_EQ(context.asked.back().file_name, "Form.xfdf");
    const std::string text = testing::read_file(txt);
    EXPECT_NE(text.find('\t'), std::string::npos) << text;
    EXPECT_NE(text.find("Oslo"), std::string::npos) << text;
    // None of the form's values contains a comma, so one found here would have to be a separator,
    // meaning CSV was written instead of tabs.
    EXPECT_EQ(text.find(','), std::string::npos) << text;

    // An extension that names no known format falls back to XFDF.
    const std::string data = (folder / "out.data").string();
    context.pick = data;
    ASSERT_TRUE(app.run_command("form.export_data"));
    const std::string xml = testing::read_file(data);
    EXPECT_NE(xml.find("<xfdf"), std::string::npos);
    EXPECT_NE(xml.find("Ann"), std::string::npos);
    // The form also carries a note, so this shows that a form-data export leaves comments out.
    EXPECT_EQ(xml.find("<annots"), std::string::npos);
    // The well-formedness check runs where xmllint is installed and is skipped elsewhere.
    if (testing::have_tool("xmllint")) {
        EXPECT_EQ(testing::run_status(fmt::format("xmllint --noout '{}'", data)), 0);
    }
}

TEST_F(DataFiles, CommentsAlwaysTravelAsXfdfOrFdf) {
    open_form();
    const std::string csv = (folder / "notes.csv").string();
    context.pick = csv;
    ASSERT_TRUE(app.run_command("comment.export"));
    EXPECT_EQ(app.notice.text, "Exported to " + csv);
    EXPECT_EQ(context.asked.back().title, "Export comments");
    EXPECT_EQ(context.asked.back().extensions, (std::vector<std::string>{"xfdf", "fdf"}));
    // Spreadsheet and text extensions, and a name with none, all give XFDF here, although
    // "out.TXT" gave tabs for form data: comments are not written as a table.
    for (const char* name : {"notes.csv", "notes.TXT", "notes.xml", "notes.tsv", "notes.tab", "notes"}) {
        const std::string path = (folder / name).string();
        context.pick = path;
        ASSERT_TRUE(app.run_command("comment.export"));
        const std::string xml = testing::read_file(path);
        EXPECT_NE(xml.find("<xfdf"), std::string::npos) << name;
        EXPECT_NE(xml.find("Check this"), std::string::npos) << name;
    }

    const std::string fdf = (folder / "notes.fdf").string();
    context.pick = fdf;
    ASSERT_TRUE(app.run_command("comment.export"));
    EXPECT_TRUE(testing::read_file(fdf).starts_with("%FDF"));

    // Imported into a fresh copy, the comments come back in one step.
    App fresh;
    // Declared after `fresh` and so destroyed before it, which is why the pointer is cleared at
    // the end of the test.
    FakeContext other;
    fresh.context = &other;
    ASSERT_TRUE(fresh.open_bytes("Copy.pdf", testing::shared(engine::fixture::pages_pdf(1))));
    // The picked file is named .csv but holds XFDF, so the import has to succeed without the name
    // matching the content.
    other.pick = csv;
    ASSERT_TRUE(fresh.run_command("comment.import"));
    EXPECT_EQ(other.asked.back().title, "Import data");
    const engine::OpenDocument& copy = *fresh.session.find(fresh.tabs.at(0).doc);
    // Asserted before back() is read, and pins that the whole import is a single undo step.
    ASSERT_EQ(copy.edit_state()->undo.size(), 1u);
    EXPECT_EQ(copy.edit_state()->undo.back().label, "Import notes.csv");
    const auto comments = copy.report().annotations;
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0].contents, "Check this");
    fresh.context = nullptr;
}

TEST_F(DataFiles, OfficeDocument) {
    open(2, "Report.pdf");
    // A cancelled save still records its dialog, so the suggested name and the filter can be
    // checked without writing a file.
    context.pick.reset();
    ASSERT_TRUE(app.run_command("export.html"));
    EXPECT_EQ(context.asked.back().file_name, "Report.html");
    EXPECT_EQ(context.asked.back().extensions, std::vector<std::string>{"html"});
    EXPECT_FALSE(app.notice.text);

    const std::string docx = (folder / "Report.docx").string();
    context.pick = docx;
    ASSERT_TRUE(app.run_command("export.docx"));
    EXPECT_EQ(app.notice.text, "Exported to " + docx);
    // A .docx is a ZIP archive, and ZIP files with entries start with the bytes "PK".
    EXPECT_TRUE(testing::read_file(docx).starts_with("PK"));
    if (testing::have_tool("unzip")) {
        EXPECT_EQ(testing::run_status(fmt::format("unzip -tq '{}' >/dev/null", docx)), 0);
    }

    // The parent folder does not exist, so opening the output fails. The notice must name the
    // path; the system's reason after the colon is left unpinned.
    context.pick = (folder / "missing" / "Report.rtf").string();
    ASSERT_TRUE(app.run_command("export.rtf"));
    ASSERT_TRUE(app.notice.text);
    EXPECT_TRUE(app.notice.text->starts_with("Couldn't write " + *context.pick + ": ")) << *app.notice.text;
}

}  // namespace
}  // namespace qw::ui
