// The command dispatcher, edits, undo, saving, the page clipboard and the close requests, on
// documents opened through the application.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app_fixture.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "canvas/zoom_snap.hpp"
#include "dialogs/dialog_number_pages.hpp"
#include "core/files.hpp"

namespace qw::ui {
namespace {

using testing_support::active;
using testing_support::AppInFolder;
using testing_support::expect_valid;
using testing_support::FakeContext;
using testing_support::pdf_of;
using testing_support::pdf_of_widths;
using testing_support::widths;

// Opens from bytes without a path. The assertion leaves just this helper when it fails, so the
// calling test goes on and may then fail for lack of a tab.
void open(App& app, const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(app.open_bytes(name, std::nullopt, testing::shared(bytes)));
}

// The active document's page rotations in degrees, in page order, so one comparison shows both
// which pages turned and that the others did not.
std::vector<int> rotations(const App& app) {
    std::vector<int> out;
    for (const render::PageInfo& p : active(app).pages()) out.push_back(p.rotation);
    return out;
}

TEST(Dispatcher, Commands) {
    constexpr std::string_view kBefore = "before";
    // `ran` is what run_command returns: whether the command was accepted, not whether it worked.
    // Deleting every page returns true and reports the failure in the notice, while an unknown id
    // returns false and says nothing.
    struct Case {
        std::string_view what;
        std::function<void(App&)> setup;
        std::string_view id;
        bool ran;
        std::string_view notice;  // kBefore: left as it was
        std::function<void(const App&)> check = nullptr;
    };
    const auto none = [](App&) {};
    const auto six = [](App& app) { open(app, "a.pdf", pdf_of(6)); };
    // Ids are matched exactly, so a trailing space makes one unknown. A known command that can't
    // start returns false, and its notice gives the reason.
    const std::vector<Case> cases = {
        {"unknown id", six, "no.such", false, kBefore},
        {"trailing space", six, "page.rotate ", false, kBefore},
        {"undo without a document", none, "edit.undo", false, "Nothing to undo"},
        {"undo with nothing to undo", six, "edit.undo", false, "Nothing to undo"},
        {"redo with nothing to redo", six, "edit.redo", false, "Nothing to redo"},
        {"page command without a document", none, "page.rotate", false, "Open a document first"},
        {"page command on a read-only document",
         [](App& app) {
             // With this loader failing, the document still opens and shows its pages, but changes
             // to it are refused. That gives a read-only document without needing an encrypted
             // file.
             app.session.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
                 return std::unexpected(cos::Error{cos::Error::Kind::WrongPassword});
             };
             open(app, "a.pdf", pdf_of(2));
         },
         "page.delete", false, "The document's security settings don't allow this change"},
        {"removing security that is not there", six, "protect.remove", false, "This document isn't password-protected"},
        {"rotating the selected pages",
         [](App& app) {
             open(app, "a.pdf", pdf_of(6));
             // Page indexes count from 0, so entries 3 and 5 of the rotations become 90.
             app.tabs[0].selected_pages = {3, 5};
         },
         "page.rotate", true, kBefore,
         [](const App& app) { EXPECT_EQ(rotations(app), (std::vector<int>{0, 0, 0, 90, 0, 90})); }},
        {"rotating the current page",
         [](App& app) {
             open(app, "a.pdf", pdf_of(3));
             // Nothing is selected here, so the command falls back to the current page. Turning it
             // counter-clockwise from 0 gives 270, as rotations are kept between 0 and 270 and not
             // negative.
             app.tabs[0].current_page = 2;
         },
         "page.rotate_ccw", true, kBefore,
         [](const App& app) { EXPECT_EQ(rotations(app), (std::vector<int>{0, 0, 270})); }},
        {"numbering the selected pages",
         [](App& app) {
             open(app, "a.pdf", pdf_of(10));
             app.tabs[0].selected_pages = {2, 5, 9};
         },
         "page.number", true, kBefore,
         [](const App& app) {
             EXPECT_EQ(app.dialog, Dialog{Dialog::Kind::NumberPages});
             // The dialog starts with the range that spans the selection, counted from 1: indexes
             // 2, 5 and 9 give 3 to 10. The gaps between them are covered too.
             EXPECT_EQ(dialogs::number_pages_settings(app).from, 3u);
             EXPECT_EQ(dialogs::number_pages_settings(app).to, 10u);
         }},
        {"a blank page after a page 0 wide", [](App& app) { open(app, "a.pdf", pdf_of_widths({0, 300})); },
         "page.insert_blank", true, kBefore,
         [](const App& app) {
             ASSERT_EQ(active(app).pages().size(), 3u);
             // The blank page takes its width from the page before it, here 0, raised to 1 so that
             // the new page has a size. It goes in at index 1 and becomes the selection.
             EXPECT_EQ(active(app).pages()[1].size[0], 1.0f);
             EXPECT_EQ(app.tabs[0].selected_pages, (std::set<std::uint64_t>{1}));
         }},
        {"read mode twice",
         [](App& app) {
             open(app, "a.pdf", pdf_of(1));
             app.shell.tool_tab = ToolTab::Edit;
             // The first run, from the Edit tab, enters Read. The second, made by the loop below,
             // leaves it for AllTools; it does not go back to Edit.
             app.run_command("view.read_mode");
             EXPECT_EQ(app.shell.tool_tab, ToolTab::Read);
         },
         "view.read_mode", true, kBefore, [](const App& app) { EXPECT_EQ(app.shell.tool_tab, ToolTab::AllTools); }},
        {"deleting every page",
         [](App& app) {
             open(app, "a.pdf", pdf_of(6));
             // A document can't lose its last page, so the engine refuses the whole deletion and
             // all six pages remain.
             app.tabs[0].selected_pages = {0, 1, 2, 3, 4, 5};
         },
         "page.delete", true, "Delete pages failed: ",
         [](const App& app) { EXPECT_EQ(active(app).pages().size(), 6u); }},
        {"a branch that throws",
         [](App& app) { app.dispatcher = [](App&, std::string_view) -> bool { throw std::runtime_error("boom"); }; },
         "file.save", true, "That didn't work: an internal error stopped it (boom). Your documents are unchanged."},
        {"a branch that throws something else",
         [](App& app) { app.dispatcher = [](App&, std::string_view) -> bool { throw 7; }; }, "help.about", true,
         "That didn't work: an internal error stopped it (unknown error). Your documents are unchanged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        App app;
        c.setup(app);
        // Set after setup, so a notice raised while opening documents is overwritten, and a case
        // that expects kBefore shows that the command itself said nothing.
        app.notice = {std::string(kBefore), 0.0};
        EXPECT_EQ(app.run_command(c.id), c.ran);
        ASSERT_TRUE(app.notice.text);
        // Compares the start alone, because a failure notice such as "Delete pages failed: " goes
        // on with the engine's own words.
        EXPECT_TRUE(app.notice.text->starts_with(c.notice)) << *app.notice.text;
        if (c.check) c.check(app);
    }
}

// Adds files on disk to the application tests. The app, the scratch folder and the context that
// stands in for dialogs and the window come from AppInFolder.
class Editing : public AppInFolder {
protected:
    // Opens a file of `pages` pages; with `changed`, its first page is rotated.
    std::string open_file(const std::string& name, std::size_t pages, bool changed) {
        const std::string path = file(name, pdf_of(pages));
        app.open_path(path);
        // Rotating the page is what makes the document dirty. Without `changed` it stays as
        // loaded, and closing it needs no question.
        EXPECT_TRUE(changed ? app.run_command("page.rotate") : true);
        return path;
    }
    // Document names in tab order, which shows both what is still open and that the rest kept
    // their places.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const DocView& t : app.tabs) out.push_back(app.session.find(t.doc)->name());
        return out;
    }
};

TEST_F(Editing, SaveAppendsToTheFileAndCleansUp) {
    const std::string path = open_file("a.pdf", 3, true);
    // Must be read before the save: afterwards the file at this path holds the new bytes, and
    // there would be nothing to compare with.
    const std::string before = testing::read_file(path);
    ASSERT_TRUE(app.run_command("file.save"));
    EXPECT_EQ(app.notice.text, "Saved a.pdf");
    EXPECT_FALSE(active(app).dirty());
    EXPECT_GT(testing::read_file(path).size(), before.size());
    const std::string old = (dir_ / "old").string();
    testing::write_file(old, before);
    // cmp with -n looks at the first before.size() bytes and returns 0 when they are equal.
    // Together with the larger size this shows that the change was added at the end and the
    // earlier bytes were left alone.
    EXPECT_EQ(testing::run_status(fmt::format("cmp -n {} '{}' '{}'", before.size(), old, path)), 0)
        << "the old file is a prefix of the new";
    // The comparison copy lies in the same folder, so it has to go before the entries are counted.
    // What remains must be a.pdf alone.
    std::filesystem::remove(old);
    expect_valid(path);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "no temporary file is left";
}

TEST_F(Editing, AFailedSaveKeepsTheDocumentChanged) {
    const std::string path = open_file("a.pdf", 2, true);
    std::filesystem::remove(path);
    // A folder in place of the file makes the write fail without relying on permissions, which
    // would not stop a test run as root.
    std::filesystem::create_directory(path);  // the target is now a folder
    EXPECT_TRUE(app.run_command("file.save"));
    ASSERT_TRUE(app.notice.text);
    // The notice gives the full path here, unlike "Saved a.pdf" after a success.
    EXPECT_TRUE(app.notice.text->starts_with(fmt::format("Couldn't save {}: ", path))) << *app.notice.text;
    // The document must stay dirty after a failed save, or closing it would drop the change
    // without asking.
    EXPECT_TRUE(active(app).dirty());
}

TEST_F(Editing, SaveAsProposesAPdfName) {
    // An existing .pdf ending is kept in whatever case it is written; another extension stays and
    // .pdf is added after it, so "a.pdf.txt" becomes "a.pdf.txt.pdf". Folders are dropped, and a
    // name with nothing usable gives "Untitled.pdf".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Report", "Report.pdf"}, {"scan.PDF", "scan.PDF"}, {"/home/a/Report", "Report.pdf"},
        {"", "Untitled.pdf"},     {"..", "Untitled.pdf"},   {"a.pdf.txt", "a.pdf.txt.pdf"},
    };
    for (auto [name, proposed] : cases) EXPECT_EQ(proposed_pdf_name(name), proposed) << name;

    ASSERT_TRUE(files::open_converted(app, "Report", testing::shared(pdf_of(1))));
    // A converted document has no path, so even a plain save asks for one. No pick is set yet,
    // which acts as a cancelled dialog: the save returns false and no notice appears.
    EXPECT_FALSE(app.save_tab(0, false)) << "cancelled";
    ASSERT_EQ(context.asked.size(), 1u);
    EXPECT_EQ(context.asked[0].file_name, "Report.pdf");
    EXPECT_FALSE(app.notice.text);
    // From here on the dialog answers with this path. After the save the document belongs to it,
    // so a later plain save has a place to write to.
    context.pick = (dir_ / "Report.pdf").string();
    EXPECT_TRUE(app.run_command("file.save_as"));
    EXPECT_EQ(app.notice.text, "Saved Report.pdf");
    EXPECT_EQ(active(app).path(), context.pick);
    EXPECT_FALSE(active(app).dirty());
    expect_valid(*context.pick);
}

TEST_F(Editing, UndoRedoAndRevert) {
    open_file("a.pdf", 2, true);
    // Undoes the rotation made by open_file. The notice names the step, and the redo afterwards
    // turns the first page back to 90.
    EXPECT_TRUE(app.run_command("edit.undo"));
    EXPECT_EQ(app.notice.text, "Undid Rotate page");
    EXPECT_EQ(rotations(app), (std::vector<int>{0, 0}));
    EXPECT_TRUE(app.run_command("edit.redo"));
    EXPECT_EQ(app.notice.text, "Redid Rotate page");
    EXPECT_EQ(rotations(app), (std::vector<int>{90, 0}));
    // Drops the redone rotation by going back to the saved file, and the document counts as
    // unchanged again.
    app.revert_active();
    EXPECT_EQ(app.notice.text, "Reverted to the last saved version");
    EXPECT_EQ(rotations(app), (std::vector<int>{0, 0}));
    EXPECT_FALSE(active(app).dirty());
}

TEST_F(Editing, CloseAllClosesTheUnchangedAndAsksAboutEachChanged) {
    open_file("a.pdf", 1, false);
    open_file("b.pdf", 1, true);
    open_file("c.pdf", 1, false);
    open_file("d.pdf", 1, true);
    // a.pdf and c.pdf close at once because nothing would be lost. The prompt that stays up is
    // then about b.pdf, the first changed one.
    EXPECT_TRUE(app.run_command("file.close_all"));
    EXPECT_EQ(names(), (std::vector<std::string>{"b.pdf", "d.pdf"}));
    EXPECT_EQ(app.files.close_prompt, ClosePrompt::AllTabs);
    // The number is the answer to the prompt: 0 closes without saving, 1 saves and closes, 2
    // cancels. Cancelling ends the whole run, so d.pdf is not asked about either.
    app.close_tab_request(2);
    EXPECT_EQ(names(), (std::vector<std::string>{"b.pdf", "d.pdf"}));
    EXPECT_EQ(app.files.close_prompt, ClosePrompt::None);

    app.run_command("file.close_all");
    // Discards b.pdf and moves on to d.pdf. The kind AllTabs has to survive the first answer, as
    // it is what makes the run continue.
    app.close_tab_request(0);
    EXPECT_EQ(names(), (std::vector<std::string>{"d.pdf"}));
    EXPECT_EQ(app.files.close_prompt, ClosePrompt::AllTabs) << "asks again for the next";
    app.close_tab_request(0);
    EXPECT_TRUE(app.tabs.empty());
    EXPECT_EQ(app.files.close_prompt, ClosePrompt::None);
    // Closing the last tab this way must not close the window; that belongs to
    // ClosePrompt::Window.
    EXPECT_EQ(context.closes, 0);
}

TEST_F(Editing, ClosingTheWindowSavesAndQuits) {
    const std::string path = open_file("a.pdf", 2, true);
    app.files.close_prompt = ClosePrompt::Window;  // as the window's close button sets it
    // Answers "save". As the last changed document is then dealt with, the quit is confirmed and
    // the window is asked to close exactly once.
    app.close_tab_request(1);
    EXPECT_TRUE(app.tabs.empty());
    EXPECT_TRUE(app.files.quit_confirmed);
    EXPECT_EQ(context.closes, 1);
    expect_valid(path);
    // The rotation has to be in the file and not just in memory, since the application is about to
    // end.
    EXPECT_NE(testing::read_file(path).find("/Rotate 90"), std::string::npos);
}

TEST_F(Editing, TheAnswerActsOnTheDocumentThePromptNamed) {
    open_file("a.pdf", 1, true);
    open_file("b.pdf", 1, true);
    EXPECT_TRUE(app.run_command("file.close"));  // b, the active tab
    EXPECT_EQ(app.files.close_prompt, ClosePrompt::Tab);
    // b.pdf moves from index 1 to 0 while its prompt is open. An answer applied to the old index
    // would miss it.
    app.close_tab(0);  // a closes before the answer
    app.close_tab_request(0);
    EXPECT_TRUE(app.tabs.empty());

    open_file("c.pdf", 1, true);
    open_file("d.pdf", 1, true);
    app.active_tab = 0;
    app.run_command("file.close");  // c
    // Opening e.pdf makes it the active tab while the prompt is about c.pdf. The answer must still
    // close c.pdf, not whichever tab is active by then.
    app.open_path(file("e.pdf", pdf_of(1)));
    app.close_tab_request(0);
    EXPECT_EQ(names(), (std::vector<std::string>{"d.pdf", "e.pdf"}));
}

TEST_F(Editing, PageClipboard) {
    // Every page has its own width, so after the paste the widths tell which pages arrived and in
    // what order.
    open(app, "source.pdf", pdf_of_widths({100, 110, 120, 130, 140}));
    EXPECT_TRUE(app.run_command("page.paste"));
    EXPECT_EQ(app.notice.text, "Copy or cut pages first");

    app.tabs[0].selected_pages = {0, 1, 2, 3, 4};
    // Refused before anything is copied: the clipboard stays empty, so a paste after this would
    // not bring in pages that were never cut.
    app.run_command("page.cut");
    EXPECT_EQ(app.notice.text, "A document needs at least one page: copy instead");
    EXPECT_FALSE(app.files.page_clipboard);

    // The selection is a set, so the pages are copied in document order, 1 and then 3, whatever
    // order they are written in. Their widths are 110 and 130.
    app.tabs[0].selected_pages = {3, 1};
    app.run_command("page.copy");
    EXPECT_EQ(app.notice.text, "Copied 2 pages");
    app.close_tab(0);  // the clipboard outlives its source

    open(app, "target.pdf", pdf_of(6));
    // Pages are pasted after the current one. With index 4 current they land at 5 and 6, ahead of
    // the old last page, and become the selection. The other pages are 612 wide, the width of a
    // letter page.
    app.tabs[0].current_page = 4;
    EXPECT_TRUE(app.run_command("page.paste"));
    EXPECT_EQ(widths(app), (std::vector<float>{612, 612, 612, 612, 612, 110, 130, 612}));
    EXPECT_EQ(app.tabs[0].selected_pages, (std::set<std::uint64_t>{5, 6}));

    // Index 7 is the last of the eight pages, so cutting it leaves seven.
    app.tabs[0].selected_pages = {7};
    app.run_command("page.cut");
    EXPECT_EQ(app.notice.text, "Cut 1 page");
    EXPECT_EQ(active(app).pages().size(), 7u);
}

TEST_F(Editing, PagesCopiedFromAnEncryptedFilePaste) {
    if (!testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const std::string plain = file("plain.pdf", pdf_of_widths({200, 210}));
    const std::string locked = (dir_ / "locked.pdf").string();
    ASSERT_EQ(testing::run_status(fmt::format("qpdf --encrypt user owner 256 -- '{}' '{}'", plain, locked)), 0);
    // The password is passed along, so the file opens straight away and no prompt is involved.
    ASSERT_TRUE(app.open_document("locked.pdf", locked, testing::shared(testing::read_file(locked)), "user"));
    app.tabs[0].current_page = 1;
    app.run_command("page.copy");
    EXPECT_EQ(app.notice.text, "Copied 1 page");
    open(app, "target.pdf", pdf_of(1));
    // The copied page has to be readable in a document that is not encrypted. Width 210 shows that
    // it is the current page, index 1, and not the first one, which is 200 wide.
    EXPECT_TRUE(app.run_command("page.paste"));
    EXPECT_EQ(widths(app), (std::vector<float>{612, 210}));
}

TEST_F(Editing, OnlyTheOwnerChangesSecurity) {
    if (!testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const std::string plain = file("plain.pdf", pdf_of(1));
    const std::string locked = (dir_ / "locked.pdf").string();
    // The user password opens the file without the right to change or print it; "owner" is the
    // password that lifts those limits.
    ASSERT_EQ(testing::run_status(fmt::format(
                  "qpdf --encrypt user owner 256 --modify=none --print=none -- '{}' '{}'", plain, locked)),
              0);
    const std::string owner = "Only the document's owner can change its security (open it with the permissions password)";
    for (const char* id : {"protect.password", "protect.remove"}) {
        ASSERT_TRUE(app.open_document("locked.pdf", locked, testing::shared(testing::read_file(locked)), "user"));
        // Knowing the password that opens the file is not enough to change its protection. Both
        // commands refuse, and the notice says which password is needed.
        EXPECT_FALSE(app.run_command(id));
        EXPECT_EQ(app.notice.text, owner) << id;
    }
    ASSERT_TRUE(app.open_document("locked.pdf", locked, testing::shared(testing::read_file(locked)), "owner"));
    EXPECT_TRUE(app.run_command("protect.remove"));
    // The command just records the wish; the protection goes when the document is saved.
    EXPECT_EQ(app.notice.text, "Security will be removed when you save");
}

TEST(FitVisible, ContentPixels) {
    // A pixel counts as content when it is dark enough and opaque enough: a channel below 240 and
    // an alpha above 16. So 239 with alpha 17 counts, 240 in the three colours does not, and black
    // with alpha 16 does not.
    const std::pair<std::array<std::uint8_t, 4>, bool> cases[] = {
        {{239, 250, 250, 17}, true}, {{240, 240, 240, 255}, false}, {{0, 0, 0, 16}, false}, {{0, 0, 0, 17}, true}};
    for (const auto& [pixel, content] : cases) {
        std::vector<std::uint8_t> image(3 * 2 * 4, 255);  // 3 × 2, white
        // Writes to column 1 of row 1, at byte (1 * 3 + 1) * 4 = 16. The expected box is that one
        // pixel in fractions of the image: 1/3 to 2/3 across and 1/2 to 1 down.
        std::copy(pixel.begin(), pixel.end(), image.begin() + (1 * 3 + 1) * 4);
        const auto box = zoom_snap::content_box(image, 3, 2);
        EXPECT_EQ(box.has_value(), content) << int(pixel[0]) << " " << int(pixel[3]);
        if (box) {
            EXPECT_EQ(*box, (std::array<double, 4>{1.0 / 3, 0.5, 2.0 / 3, 1.0}));
        }
    }
    EXPECT_FALSE(zoom_snap::content_box({}, 0, 0));
    // A 3 × 2 image needs 24 bytes. With 8 there is no box, rather than a read past the end of the
    // buffer.
    EXPECT_FALSE(zoom_snap::content_box(std::vector<std::uint8_t>(8, 0), 3, 2)) << "too few pixels";
}

TEST(FitVisible, TheContentFillsTheViewWidth) {
    struct Case {
        std::uint16_t rotation;
        float reach;  // of the annotation tool bar
        float zoom;   // from 1.5
    };
    // The box covers the middle third across and a quarter down; turned by 90 it spans a quarter.
    // Beside a tool bar reaching 54 points in, it fills the 546 points right of it.
    for (const Case c : {Case{0, 0, 4.5f}, Case{90, 0, 6.0f}, Case{0, 54, 4.095f}}) {
        DocView tab;
        tab.zoom = 1.5f;
        tab.rotation = c.rotation;
        tab.annotation_bar_reach = c.reach;
        // The page is 600 wide at zoom 1.5, with 16 on both sides of it in the viewport of 632.
        // The box, a third across, is 200 wide, so filling 600 takes three times the zoom: 4.5.
        // Turned by 90 it spans a quarter, 150, which gives 6.0. With the tool bar, 546 / 200 *
        // 1.5 = 4.095.
        tab.visible_pages = {{0, ScreenRect{16, 0, 616, 800}}};
        tab.viewport = {0, 0, 632, 700};
        zoom_snap::fit_to_box(tab, {1.0 / 3, 0.25, 2.0 / 3, 0.5});
        EXPECT_FLOAT_EQ(tab.zoom, c.zoom) << c.rotation << " " << c.reach;
        EXPECT_EQ(tab.fit, Fit::None);
        ASSERT_TRUE(tab.anchor_request);
        // The box starts just right of the tool bar, at the margin of 16 plus its reach, so the
        // bar does not cover the content.
        EXPECT_EQ(tab.anchor_request->offset_x, 16 + c.reach);
        EXPECT_EQ(tab.anchor_request->offset_y, 28);
    }
    // Page 3 is current but not in visible_pages, so there is no rectangle to work out a zoom
    // from, and the view falls back to fitting the width.
    DocView elsewhere;
    elsewhere.fit = Fit::Page;
    elsewhere.current_page = 3;
    zoom_snap::fit_to_box(elsewhere, {0, 0, 1, 1});
    EXPECT_EQ(elsewhere.fit, Fit::Width) << "the page is not laid out";
}

TEST(FitVisible, ABlankPageFitsTheWidthQuietly) {
    App app;
    open(app, "blank.pdf", pdf_of(1));
    // Starts from a fit other than the expected one, so the check below can't pass merely because
    // nothing happened. A blank page has no content box, and that is treated as a normal case,
    // with no notice.
    app.tabs[0].fit = Fit::Page;
    EXPECT_TRUE(app.run_command("view.fit_visible"));
    EXPECT_EQ(app.tabs[0].fit, Fit::Width);
    EXPECT_FALSE(app.notice.text);
}

}  // namespace
}  // namespace qw::ui
