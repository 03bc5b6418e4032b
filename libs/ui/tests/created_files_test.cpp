// New documents, chosen files, outputs written into a folder, the reduced copy and links from
// web addresses, on the real engine with a fake desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app_fixture.hpp"
#include "toolkit/clipboard_x11.hpp"
#include "quirewell/create/extract.hpp"
#include "quirewell/engine/reduce.hpp"
#include "core/export_start.hpp"
#include "tools/dialog_optimize.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "core/files.hpp"
#include "dialogs/dialog_replace.hpp"

namespace qw::ui {
namespace {

using testing_support::active;
using testing_support::AppInFolder;
using testing_support::expect_valid;
using testing_support::pdf_of;
using testing_support::pdf_of_widths;
using testing_support::widths;

// A width × height PNG of one colour.
std::string png_of(std::uint32_t width, std::uint32_t height) {
    // The cast widens the product to size_t before multiplying, so it isn't computed in 32 bits.
    // Three bytes go to each pixel: a 4 × 3 image takes 36 bytes, all of them 200.
    const std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3, 200);
    auto png = create::extract::encode_png(width, height, rgb, std::nullopt);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void. On failure the test is marked failed and the caller gets an empty string.
    EXPECT_TRUE(png);
    return png ? std::string(png->begin(), png->end()) : std::string();
}

using Created = AppInFolder;

TEST_F(Created, ABlankDocumentIsOneUnsavedLetterPage) {
    ASSERT_TRUE(app.run_command("create.blank"));
    ASSERT_EQ(app.tabs.size(), 1u);
    const engine::OpenDocument& doc = active(app);
    EXPECT_EQ(doc.name(), "Untitled.pdf");
    ASSERT_EQ(doc.pages().size(), 1u);
    // Page sizes are in points, 72 to the inch: 8.5 × 72 = 612 and 11 × 72 = 792.
    EXPECT_FLOAT_EQ(doc.pages()[0].size[0], 612);
    EXPECT_FLOAT_EQ(doc.pages()[0].size[1], 792);
    EXPECT_TRUE(doc.dirty());
    // The argument is the tab's index. Because the document is dirty, the request must stop at a
    // prompt instead of discarding the page.
    app.request_close_tab(0);
    EXPECT_EQ(app.files.close_prompt, ClosePrompt::Tab) << "closing asks whether to save";
}

// Covers both outcomes of opening generated bytes. On success the caller's message becomes the
// notice and the document counts as unsaved; on failure the error takes the place of that message,
// and neither a tab nor a session record may remain.
TEST_F(Created, OpeningAResult) {
    files::open_result(app, "Combined.pdf", testing::shared(pdf_of(2)), "Combined 2 files");
    EXPECT_EQ(app.notice.text, "Combined 2 files");
    ASSERT_EQ(app.tabs.size(), 1u);
    EXPECT_EQ(active(app).name(), "Combined.pdf");
    EXPECT_TRUE(active(app).dirty());

    files::open_result(app, "Broken.pdf", testing::shared("no PDF"), "never shown");
    // The text is optional, so it has to be present before the next line dereferences it.
    ASSERT_TRUE(app.notice.text);
    EXPECT_TRUE(app.notice.text->starts_with("Couldn't open the result: ")) << *app.notice.text;
    EXPECT_EQ(app.tabs.size(), 1u);
    EXPECT_EQ(app.session.documents().size(), 1u) << "a failed open leaves no record";
}

TEST_F(Created, FromTheClipboard) {
    // Two pixels in one row, four RGBA bytes each. The second has alpha 128, so the image path is
    // also given a pixel that is not opaque.
    const ClipboardImage red{2, 1, {255, 0, 0, 255, 255, 0, 0, 128}};
    struct Case {
        std::string_view what;
        std::string text;
        std::optional<ClipboardImage> image;
        std::optional<std::string_view> notice;  // none: a Clipboard.pdf tab opens
    };
    // The blank cases include U+3000 and U+00A0, which take several bytes in UTF-8 and would pass
    // a test for ASCII white space alone. A 2 × 2 image needs 16 bytes, so 12 is short. A width of
    // 2^32 is one more than 32 bits can hold and would become 0 if narrowed; that case has no
    // pixels either, so its message shows that the size limit is reported ahead of the missing
    // data.
    const std::vector<Case> cases = {
        {"nothing", "", std::nullopt, "The clipboard has no image or text"},
        {"white space", " \t\n  ", std::nullopt, "The clipboard has no image or text"},
        {"wide spaces", "\u3000\u00a0", std::nullopt, "The clipboard has no image or text"},
        {"one letter in blanks", "  x  ", std::nullopt, std::nullopt},
        {"an image before text", "text", red, std::nullopt},
        {"a 0 × 0 image", "", ClipboardImage{0, 0, {}},
         "Couldn't create a PDF: the clipboard image is empty or malformed"},
        {"pixels short of the size", "", ClipboardImage{2, 2, std::vector<std::uint8_t>(12, 0)},
         "Couldn't create a PDF: the clipboard image is empty or malformed"},
        {"wider than 32 bits", "", ClipboardImage{std::uint64_t{1} << 32, 1, {}},
         "Couldn't create a PDF: the clipboard image is too large"},
    };
    for (const Case& c : cases) {
        // A new App for each case keeps tabs and notices from leaking into the next one. The
        // desktop context is shared by the whole test, so both clipboard fields are overwritten on
        // every pass, including with an empty image.
        App fresh;
        fresh.context = &context;
        context.clipboard = c.text;
        context.clipboard_picture = c.image;
        // The command returns true even when nothing can be created; the failure is reported
        // through the notice alone.
        EXPECT_TRUE(fresh.run_command("create.clipboard")) << c.what;
        if (c.notice) {
            EXPECT_EQ(fresh.notice.text, *c.notice) << c.what;
            EXPECT_TRUE(fresh.tabs.empty()) << c.what;
            EXPECT_TRUE(fresh.session.documents().empty()) << c.what;
            continue;
        }
        EXPECT_FALSE(fresh.notice.text) << c.what;
        // Fatal, since active() below needs an open tab. A failure here ends the test, so later
        // cases don't run.
        ASSERT_EQ(fresh.tabs.size(), 1u) << c.what;
        EXPECT_EQ(active(fresh).name(), "Clipboard.pdf");
        EXPECT_TRUE(active(fresh).dirty());
        EXPECT_EQ(active(fresh).pages().size(), 1u);
    }
}

// One image names the document after its own file and several share a fixed name. The choice is
// all or nothing: one unreadable file means no document at all.
TEST_F(Created, FromImages) {
    const std::string a = file("a.b.png", png_of(4, 3));
    const std::string b = file("b.png", png_of(3, 4));
    context.picks = std::vector<std::string>{a};
    ASSERT_TRUE(app.run_command("create.images"));
    ASSERT_EQ(context.asked.size(), 1u);
    EXPECT_EQ(context.asked[0].title, "Choose images");
    EXPECT_EQ(context.asked[0].filter_name, "Images");
    EXPECT_TRUE(context.asked[0].several);
    EXPECT_EQ(context.asked[0].extensions.size(), 10u);
    ASSERT_EQ(app.tabs.size(), 1u);
    // Only the last extension is replaced, so "a.b.png" gives "a.b.pdf" and not "a.pdf".
    EXPECT_EQ(active(app).name(), "a.b.pdf");

    context.picks = std::vector<std::string>{a, b};
    app.run_command("create.images");
    ASSERT_EQ(app.tabs.size(), 2u);
    EXPECT_EQ(active(app).name(), "Images.pdf");
    EXPECT_EQ(active(app).pages().size(), 2u);
    EXPECT_TRUE(active(app).dirty());

    const std::string missing = (dir_ / "missing.png").string();
    // The first file is readable and the second doesn't exist, so a document made from just the
    // good one would show up as a third tab.
    context.picks = std::vector<std::string>{a, missing};
    app.run_command("create.images");
    EXPECT_EQ(app.notice.text, fmt::format("Couldn't read {}: No such file or directory", missing));
    EXPECT_EQ(app.tabs.size(), 2u) << "nothing is created";

    // This file can be read but not decoded, which gives a different message from a failed read.
    context.picks = std::vector<std::string>{file("c.png", "not an image")};
    app.run_command("create.images");
    ASSERT_TRUE(app.notice.text);
    EXPECT_TRUE(app.notice.text->starts_with("Couldn't create a PDF: ")) << *app.notice.text;
    EXPECT_EQ(app.tabs.size(), 2u);

    context.picks.reset();  // cancelled
    // The notice from the failed attempt is still set and would hide whether cancelling adds one
    // of its own.
    app.notice = {};
    app.run_command("create.images");
    EXPECT_FALSE(app.notice.text);
    // An empty list passed directly, without the dialog, must not open an empty document.
    files::pdf_from_images(app, {});
    EXPECT_EQ(app.tabs.size(), 2u);
}

// Unlike creating from images, a bad file here is skipped and reported while the others are kept
// in the order chosen. The notice gives the bare file name, not the path.
TEST_F(Created, CombineChoiceKeepsTheReadableFiles) {
    context.picks = std::vector<std::string>{file("a.pdf", pdf_of(2)), file("b.pdf", "not a PDF at all"),
                                             file("c.pdf", pdf_of(3))};
    ASSERT_TRUE(app.run_command("page.combine"));
    ASSERT_EQ(context.asked.size(), 1u);
    EXPECT_TRUE(context.asked[0].several);
    EXPECT_EQ(context.asked[0].filter_name, "PDF");
    ASSERT_TRUE(app.notice.text);
    EXPECT_TRUE(app.notice.text->starts_with("Couldn't add b.pdf: ")) << *app.notice.text;
    ASSERT_EQ(app.files.combine_files.size(), 2u);
    EXPECT_EQ(app.files.combine_files[0].name, "a.pdf");
    EXPECT_EQ(app.files.combine_files[0].page_count, 2u);
    EXPECT_EQ(app.files.combine_files[1].name, "c.pdf");
    EXPECT_EQ(app.files.combine_files[1].page_count, 3u);
    EXPECT_TRUE(app.files.combine_files[1].pages.empty());
    EXPECT_EQ(app.dialog, Dialog{Dialog::Kind::Combine});

    // Every file failing still opens the dialog.
    App other;
    // The chosen bytes are handed over directly, so no file dialog is needed. Three bytes can't be
    // a PDF, which leaves the list empty.
    other.finish_file_choice(FilePurpose::Combine, {ChosenFile{"x.pdf", {1, 2, 3}}});
    EXPECT_TRUE(other.files.combine_files.empty());
    EXPECT_EQ(other.dialog, Dialog{Dialog::Kind::Combine});
}

TEST_F(Created, InsertingAndReplacingPagesFromAFile) {
    ASSERT_TRUE(app.open_bytes("doc.pdf", testing::shared(pdf_of(10))));
    // Page indices count from zero. New pages go after the last selected one: with 2 and 7
    // selected, they land at 8 and 9, and the ten pages become twelve. The widths 300 and 301 tell
    // them apart from the 612 wide originals and from each other.
    app.tabs[0].selected_pages = {2, 7};
    context.pick = file("insert.pdf", pdf_of_widths({300, 301}));
    ASSERT_TRUE(app.run_command("page.insert"));
    EXPECT_FALSE(context.asked.at(0).several);
    std::vector<float> expected(12, 612);
    expected[8] = 300;
    expected[9] = 301;
    EXPECT_EQ(widths(app), expected);

    // Indices 1 and 3 become the one-based range 2 to 4. The range runs from the first to the last
    // selected page, so the unselected page between them is covered too.
    app.tabs[0].selected_pages = {1, 3};
    context.pick = file("source.pdf", pdf_of(4));
    ASSERT_TRUE(app.run_command("page.replace"));
    ASSERT_TRUE(dialogs::replace_source(app));
    EXPECT_EQ(dialogs::replace_source(app)->name, "source.pdf");
    EXPECT_EQ(dialogs::replace_source(app)->page_count, 4u);
    EXPECT_EQ(dialogs::replace_source(app)->from, 2u);
    EXPECT_EQ(dialogs::replace_source(app)->to, 4u);
    EXPECT_EQ(dialogs::replace_source(app)->first_source_page, 1u);
    EXPECT_EQ(app.dialog, Dialog{Dialog::Kind::ReplacePages});

    // Clears what the successful choice left behind; otherwise the checks below couldn't show that
    // a bad source sets neither the source nor the dialog.
    dialogs::replace_source(app).reset();
    app.dialog.reset();
    app.tabs[0].selected_pages.clear();
    app.tabs[0].current_page = 5;
    dialogs::prepare_replace_pages(app, "bad.pdf", testing::shared("no PDF"));
    ASSERT_TRUE(app.notice.text);
    EXPECT_TRUE(app.notice.text->starts_with("Couldn't use bad.pdf: ")) << *app.notice.text;
    EXPECT_FALSE(dialogs::replace_source(app));
    EXPECT_FALSE(app.dialog);
}

// The name is cut to its last component before it is joined to the folder, so neither ".." nor an
// absolute path can lead elsewhere. Names with no usable last component ("", ".", ".." and "dir/")
// take the fallback. The case with a NUL passes its length, 7, because a plain literal would end
// at the NUL; the byte is dropped, giving "xy.pdf".
TEST(OutputPath, KeepsOneNameInsideTheFolder) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a.pdf", "/out/a.pdf"},       {"../../etc/passwd", "/out/passwd"}, {"/abs/b.pdf", "/out/b.pdf"},
        {"", "/out/Untitled.pdf"},     {".", "/out/Untitled.pdf"},          {"..", "/out/Untitled.pdf"},
        {"dir/", "/out/Untitled.pdf"}, {std::string_view("x\0y.pdf", 7), "/out/xy.pdf"},
    };
    for (auto [name, path] : cases) EXPECT_EQ(files::output_path("/out", name, "Untitled.pdf"), path) << name;
    // A folder that already ends in a slash doesn't get a second one.
    EXPECT_EQ(files::output_path("/out/", "a.pdf", "u"), "/out/a.pdf");
}

TEST_F(Created, OutputsIntoAFolder) {
    const std::filesystem::path out = dir_ / "out";
    std::filesystem::create_directory(out);
    // One plain name, one that climbs out of the folder and one that is only "..". The contents
    // differ in length and text, so each file can be matched to its output.
    const std::vector<files::NamedOutput> three = {
        {"part1.pdf", testing::shared("1")}, {"../part2.pdf", testing::shared("22")}, {"..", testing::shared("333")}};
    context.pick = out.string();
    EXPECT_EQ(files::save_bytes_with_dialog(app, three, "Choose a folder"), 3u);
    EXPECT_EQ(context.asked.at(0).mode, FileDialogOptions::Mode::Folder);
    EXPECT_EQ(context.asked.at(0).title, "Choose a folder");
    EXPECT_EQ(app.notice.text, fmt::format("Wrote 3 files to {}", out.string()));
    EXPECT_EQ(testing::read_file((out / "part1.pdf").string()), "1");
    EXPECT_EQ(testing::read_file((out / "part2.pdf").string()), "22");
    EXPECT_EQ(testing::read_file((out / "Untitled.pdf").string()), "333");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "part2.pdf")) << "nothing is written outside the folder";

    // part1.pdf already exists from the call above, and writing it again still counts. One file
    // takes the singular in the notice, while zero takes the plural.
    EXPECT_EQ(files::save_bytes_with_dialog(app, std::span(three).first(1), "Save"), 1u);
    EXPECT_EQ(app.notice.text, fmt::format("Wrote 1 file to {}", out.string()));
    EXPECT_EQ(files::save_bytes_with_dialog(app, {}, "Save"), 0u);
    EXPECT_EQ(app.notice.text, fmt::format("Wrote 0 files to {}", out.string()));

    // A missing folder is not created. The error names the first output, and the count returned is
    // 0.
    context.pick = (dir_ / "no such folder").string();
    EXPECT_EQ(files::save_bytes_with_dialog(app, three, "Save"), 0u);
    ASSERT_TRUE(app.notice.text);
    EXPECT_TRUE(app.notice.text->starts_with(fmt::format("Couldn't write {}/part1.pdf: ", *context.pick)))
        << *app.notice.text;

    // Cancelling also returns 0, as do an empty list and a failed write; only the absent notice
    // tells it apart.
    context.pick.reset();
    app.notice = {};
    EXPECT_EQ(files::save_bytes_with_dialog(app, three, "Save"), 0u);
    EXPECT_FALSE(app.notice.text);
}

// Units step by 1024: 2,400,000 / 1,048,576 is 2.3 MB and 600,000 / 1024 is 585.9 KB, with 1 −
// 600,000 / 2,400,000 giving 75%. A zero original size must not be divided by and reads as 100%. A
// copy that grew from 1000 to 1100 bytes shows a negative percentage.
TEST(ReducedCopy, SavingText) {
    EXPECT_EQ(files::reduced_copy_text("/x/a (reduced).pdf", 2'400'000, 600'000, ""),
              "Saved /x/a (reduced).pdf: 2.3 MB → 585.9 KB (75% smaller)");
    EXPECT_EQ(files::reduced_copy_text("p", 0, 0, " note"), "Saved p: 0 bytes → 0 bytes (100% smaller) note");
    EXPECT_EQ(files::reduced_copy_text("p", 1000, 1100, ""), "Saved p: 1000 bytes → 1.1 KB (-10% smaller)");
}

TEST_F(Created, ReducingTheFileSize) {
    app.open_path(file("Report.v2.pdf", pdf_of(3)));
    ASSERT_EQ(app.tabs.size(), 1u);
    const std::uint64_t before = active(app).bytes()->size();

    // No path has been picked yet, so the save dialog counts as cancelled, though the command
    // still returns true.
    ASSERT_TRUE(app.run_command("optimize.reduce"));  // cancelled
    ASSERT_EQ(context.asked.size(), 1u);
    EXPECT_EQ(context.asked[0].mode, FileDialogOptions::Mode::Save);
    EXPECT_EQ(context.asked[0].file_name, "Report.v2 (reduced).pdf");
    EXPECT_EQ(context.asked[0].extensions, std::vector<std::string>{"pdf"});
    EXPECT_FALSE(app.notice.text);
    // The one entry is the source document itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "nothing is written";

    const std::string target = (dir_ / "small.pdf").string();
    context.pick = target;
    app.run_command("optimize.reduce");
    ASSERT_TRUE(std::filesystem::exists(target));
    // The expected text is built from the size of the file on disk, so the notice has to report
    // what was really written.
    EXPECT_EQ(app.notice.text, files::reduced_copy_text(target, before, std::filesystem::file_size(target), ""));
    expect_valid(target);
    EXPECT_FALSE(active(app).dirty()) << "the open document is not changed";

    // The reduction's result is passed in as a value, which lets a failure be tested without a
    // document that can't be reduced.
    files::save_reduced_copy(app, app.tabs[0].doc, "smaller", std::unexpected(engine::Error::message("no luck")));
    ASSERT_TRUE(app.notice.text);
    EXPECT_TRUE(app.notice.text->starts_with("Couldn't optimize the file: ")) << *app.notice.text;

    // The parent folder doesn't exist, so the write fails after a path was chosen. The word passed
    // in becomes the suffix in the suggested name.
    context.pick = (dir_ / "no such folder" / "x.pdf").string();
    files::save_reduced_copy(app, app.tabs[0].doc, "smaller", ReducedCopy{testing::shared("%PDF"), ""});
    ASSERT_TRUE(app.notice.text);
    EXPECT_TRUE(app.notice.text->starts_with(fmt::format("Couldn't write {}: ", *context.pick))) << *app.notice.text;
    EXPECT_EQ(context.asked.back().file_name, "Report.v2 (smaller).pdf");

    // A document named by a whole path offers its last component only.
    ASSERT_TRUE(files::open_converted(app, "../up/Notes", testing::shared(pdf_of(1))));
    // The picked path still points into the missing folder, so only the name offered by the dialog
    // is checked here.
    files::save_reduced_copy(app, app.tabs.back().doc, "reduced", ReducedCopy{testing::shared("%PDF"), ""});
    EXPECT_EQ(context.asked.back().file_name, "Notes (reduced).pdf");
}

TEST_F(Created, OptimizeSavesTheCopyUnderItsOwnSuffix) {
    app.open_path(file("Report.pdf", pdf_of(2)));
    ASSERT_EQ(app.tabs.size(), 1u);
    const std::string target = (dir_ / "opt.pdf").string();
    context.pick = target;
    tools::run_optimize(app, {});
    EXPECT_EQ(context.asked.back().file_name, "Report (optimized).pdf");
    ASSERT_TRUE(std::filesystem::exists(target));
    ASSERT_TRUE(app.notice.text);
    EXPECT_TRUE(app.notice.text->starts_with(fmt::format("Saved {}: ", target))) << *app.notice.text;
    // Any note is appended after the closing bracket of the size text, so ending in "smaller)"
    // means the note was empty.
    EXPECT_TRUE(app.notice.text->ends_with("smaller)")) << "nothing reduced: no summary";
    expect_valid(target);
}

TEST_F(Created, LinksFromWebAddresses) {
    ASSERT_TRUE(app.open_bytes("plain.pdf", testing::shared(pdf_of(1))));
    ASSERT_TRUE(app.run_command("edit.links_from_urls"));
    EXPECT_EQ(app.notice.text, "No unlinked web addresses were found in the text");

    // The newly opened document becomes the active one, so the command now works on this page and
    // not on the plain one.
    ASSERT_TRUE(app.open_bytes("web.pdf", testing::shared(pdf_of_widths({612}, "Visit https://example.com/start now"))));
    ASSERT_TRUE(app.run_command("edit.links_from_urls"));
    EXPECT_EQ(app.notice.text, "Created 1 link");
    const std::vector<annot::Link>& links = active(app).links();
    ASSERT_EQ(links.size(), 1u);
    // The address stops at the space, leaving "now" out of the target.
    EXPECT_EQ(links[0].target.text, "https://example.com/start");
    EXPECT_EQ(links[0].appearance, engine::default_link_style());
    // A second run on the same page finds the address already linked, so repeating the command
    // doesn't stack links on it.
    EXPECT_TRUE(app.run_command("edit.links_from_urls"));
    EXPECT_EQ(app.notice.text, "No unlinked web addresses were found in the text") << "linked addresses are left";
}

// The encoder takes colour and alpha as separate arrays, and decoding interleaves them as RGBA.
// The second pixel has alpha 7 and must keep 40, 50, 60; premultiplied colour would come back as
// about 1, 1, 2.
TEST(ClipboardPng, DecodesToStraightRgba) {
    const std::vector<std::uint8_t> rgb = {10, 20, 30, 40, 50, 60};
    const std::vector<std::uint8_t> alpha = {255, 7};
    auto png = create::extract::encode_png(2, 1, rgb, std::span<const std::uint8_t>(alpha));
    ASSERT_TRUE(png);
    const auto image = clipboard::decode_png(*png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 1u);
    EXPECT_EQ(image->rgba, (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 7}));

    EXPECT_FALSE(clipboard::decode_png({}));
    // Half of a valid PNG still begins with a correct signature. It must give no image at all, not
    // one with only some rows filled.
    std::vector<std::uint8_t> cut(png->begin(), png->begin() + static_cast<std::ptrdiff_t>(png->size() / 2));
    EXPECT_FALSE(clipboard::decode_png(cut));
    EXPECT_FALSE(clipboard::read_png(nullptr, 0)) << "no display, no image";
    // Zero is X11's None, the value for a selection that nobody owns.
    EXPECT_EQ(clipboard::selection_owner(nullptr), 0u);
}

}  // namespace
}  // namespace qw::ui
