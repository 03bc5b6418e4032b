// Opening and closing documents, the initial view, the window title, the notice and the menus.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "app/frame_layout.hpp"
#include "app/panel_router.hpp"
#include "core/app.hpp"
#include "core/early_open.hpp"
#include "shell/chrome.hpp"
#include "app/frame_layout.hpp"

namespace qw::ui {
namespace {

using testing::PdfBuilder;

// Stands in for a real image file: it goes through file_kind under a name without an extension,
// and through open_bytes, where it has to convert to a document of one page.
const std::vector<std::uint8_t> kPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00,
    0x0C, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xC9,
    0xFE, 0x92, 0xEF, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Copies the characters with no terminating zero, so a case built from it has exactly the length
// of its text. The boundary cases around byte 1024 depend on that.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A document of `pages` pages; `catalog` is added to the catalog dictionary.
std::string pdf(std::size_t pages, std::string_view catalog = "") {
    // Pages get consecutive object numbers starting at 10: the InitialView cases point at 12 0 R
    // for page index 2 and at 14 0 R for page index 4. A change to the builder's numbering would
    // break those destinations.
    PdfBuilder b = PdfBuilder::letter_pages(pages);
    // Object 1 is the catalog and has to keep its reference to 2 0 R, the page tree, whatever
    // entries the caller adds. With an empty `catalog` the dictionary just ends after /Pages.
    b.add(1, fmt::format("<< /Type /Catalog /Pages 2 0 R {} >>", catalog));
    return b.build();
}

// GoogleTest makes a new fixture for each test, so tabs, recent files and notices start from a
// fresh App and nothing carries over between tests.
class Documents : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testing::scratch_folder("qw-ui-documents"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Returns the full path as a string, the same form that open_path takes and that the tests
    // later compare with the document's path and the recent entries.
    std::string file(const std::string& name, const std::string& data) {
        const std::string path = (dir_ / name).string();
        testing::write_file(path, data);
        return path;
    }
    // Needs an active tab: value() throws when there is none. The document is looked up again on
    // each call, so after a tab is opened or closed this gives the newly active one, and a
    // reference kept from before should not be reused.
    const engine::OpenDocument& active() {
        return *app.session.find(app.tabs.at(app.active_tab.value()).doc);
    }

    std::filesystem::path dir_;
    App app;
};

TEST(FileKind, ByContentThenName) {
    // The five characters of "%PDF-" must end within the first 1024 bytes. After 1019 junk bytes
    // they end at byte 1024 and are found (1019 + 5); after 1020 they end at 1025 and are missed,
    // which leaves the decision to the name.
    const std::string junk1019(1019, 'x'), junk1020(1020, 'x');
    std::vector<std::uint8_t> bmp(18, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        FileKind kind;
    };
    // Copies the 18-byte base and changes byte 14 alone, so the BMP cases differ in nothing else.
    // With 40 or 124 there the bytes count as an image; with 64 they don't, and the name decides:
    // Text for "b.txt", Pdf for "b".
    auto bmp_with = [&](std::uint8_t header) {
        auto b = bmp;
        b[14] = header;
        return b;
    };
    // Content is judged before the name: a PDF signature near the start wins even for "a.txt".
    // Without known content, a last extension of .txt or .text in any mix of case gives Text, so
    // "notes.txt.bak" is not text. What is left, empty input included, is Pdf, so that the PDF
    // loader gets to report what is wrong.
    const std::vector<Case> cases = {
        {"a.txt", bytes_of(junk1019 + "%PDF-1.7"), FileKind::Pdf},
        {"a.txt", bytes_of(junk1020 + "%PDF-1.7"), FileKind::Text},
        {"a.bin", bytes_of(junk1020 + "%PDF-1.7"), FileKind::Pdf},  // still handed to the loader
        {"scan", kPng, FileKind::Image},
        {"j", {0xFF, 0xD8}, FileKind::Image},
        {"t", {0x49, 0x49, 0x2A, 0x00}, FileKind::Image},
        {"t", {0x4D, 0x4D, 0x00, 0x2A}, FileKind::Image},
        {"g", bytes_of("GIF89a"), FileKind::Image},
        {"j2", {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20}, FileKind::Image},
        {"j2c", {0xFF, 0x4F, 0xFF, 0x51}, FileKind::Image},
        {"b", bmp_with(40), FileKind::Image},
        {"b", bmp_with(124), FileKind::Image},
        {"b.txt", bmp_with(64), FileKind::Text},
        {"b", bmp_with(64), FileKind::Pdf},
        {"Notes.TXT", bytes_of("hello"), FileKind::Text},
        {"notes.Text", bytes_of("hello"), FileKind::Text},
        {"notes.txt.bak", bytes_of("hello"), FileKind::Pdf},
        {"empty", {}, FileKind::Pdf},
    };
    // Several cases share a name such as "a.txt" or "b", so the failure message adds the byte
    // count to help tell them apart.
    for (const Case& c : cases) EXPECT_EQ(file_kind(c.name, c.bytes), c.kind) << c.name << " " << c.bytes.size();
}

TEST(FileNames, DisplayAndProposedNames) {
    // The last path component is shown when there is a usable one. A path that ends in ".." or is
    // just the root has none, so the whole path is shown rather than an empty or misleading name.
    EXPECT_EQ(display_name("/a/b/Report.pdf"), "Report.pdf");
    EXPECT_EQ(display_name("/a/b/.."), "/a/b/..");
    EXPECT_EQ(display_name("/"), "/");
    // The byte FF can't occur in UTF-8, so it is replaced by U+FFFD, the three bytes expected
    // here. The result can then be drawn as text, but it no longer names the file on disk.
    EXPECT_EQ(display_name("/a/\xFF.pdf"), "\xEF\xBF\xBD.pdf");
    struct Case {
        std::string given, proposed;
    };
    // Folders are stripped, so "../../etc/passwd" proposes plain "passwd" and can't lead out of
    // the chosen folder. Names with nothing usable at the end ("a/", ".", "..", empty) give the
    // fallback "file". The zero byte is dropped; the explicit length 11 is needed because a string
    // built from the bare literal would stop after "in".
    for (const Case& c : {Case{"report.pdf", "report.pdf"}, Case{"../../etc/passwd", "passwd"}, Case{"a/", "file"},
                          Case{"", "file"}, Case{".", "file"}, Case{"..", "file"}, Case{"x/..", "file"},
                          Case{std::string("in\0side.txt", 11), "inside.txt"}})
        EXPECT_EQ(proposed_file_name(c.given, "file"), c.proposed) << c.given;
}

TEST_F(Documents, OpeningTable) {
    // Text: converted, dirty, named after the stem and titled by it.
    ASSERT_TRUE(app.open_bytes("Notes.TXT", std::nullopt, testing::shared("one\ntwo\n")));
    // The old extension is replaced, not kept: the result is a new PDF, and the text file it came
    // from is not the place to save it.
    EXPECT_EQ(active().name(), "Notes.pdf");
    EXPECT_TRUE(active().dirty());
    // No path is set, so saving can't overwrite the source and has to ask for a target first.
    EXPECT_FALSE(active().path());
    EXPECT_EQ(active().report().title, "Notes");
    // The conversion counts as a change that autosave has not written yet. With equal counters the
    // new document would look as if it had already been kept.
    EXPECT_GT(active().change_counter(), active().autosaved_counter());
    ASSERT_TRUE(app.open_bytes("archive.tar.txt", std::nullopt, testing::shared("x")));
    // Just the last extension goes, so "archive.tar" stays whole in both the file name and the
    // title.
    EXPECT_EQ(active().name(), "archive.tar.pdf");
    EXPECT_EQ(active().report().title, "archive.tar");
    // An image without an extension.
    ASSERT_TRUE(app.open_bytes("scan", std::nullopt, cos::make_shared_bytes(std::vector<std::uint8_t>(kPng))));
    // With no extension to replace, ".pdf" is simply added to the name.
    EXPECT_EQ(active().name(), "scan.pdf");
    EXPECT_EQ(active().pages().size(), 1u);
    // Three conversions gave three tabs, and the newest became active at index 2.
    EXPECT_EQ(app.tabs.size(), 3u);
    EXPECT_EQ(app.active_tab, 2u);
    EXPECT_TRUE(app.settings.recent.empty());  // converted documents are not remembered

    // Junk before the header: within the first 1024 bytes it opens.
    ASSERT_TRUE(app.open_bytes("late.pdf", std::nullopt, testing::shared(std::string(1019, ' ') + pdf(1))));

    // Failures leave tabs and recent files alone.
    const std::size_t tabs = app.tabs.size();
    // This file is not written first, so the read itself fails. The notice gives the file name
    // without its folder, followed by the system's error text.
    app.open_path((dir_ / "x.pdf").string());
    EXPECT_EQ(app.notice.text, "Couldn't read x.pdf: No such file or directory");
    {
        // Over 2 GiB: refused by its size, without reading it (the file is sparse).
        const std::string big = file("big.pdf", pdf(1));
        // Growing the file sets its length without writing data. 2684354560 bytes are 2.5 GiB,
        // above the limit of 2147483647, the largest signed 32-bit value.
        std::filesystem::resize_file(big, 2684354560u);
        app.open_path(big);
        EXPECT_EQ(app.notice.text, "Couldn't open big.pdf: the file is too large to open: 2684354560 bytes, the most is "
                                   "2147483647 (2 GiB)");
    }
    // Neither content nor extension makes this text, so it goes to the PDF loader and fails there.
    // The check stops at the prefix because the rest is the loader's own detail.
    app.open_path(file("y.pdf", "just some words"));
    ASSERT_TRUE(app.notice.text);
    EXPECT_TRUE(app.notice.text->starts_with("Couldn't open y.pdf: the file is not a readable PDF: ")) << *app.notice.text;
    std::vector<std::uint8_t> bmp(64, 0);
    // The same BMP variant that file_kind doesn't accept as an image. "picture" has no text
    // extension either, so the bytes end up at the PDF loader.
    bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 64;
    const auto bmp_open = app.open_bytes("picture", std::nullopt, cos::make_shared_bytes(std::move(bmp)));
    ASSERT_FALSE(bmp_open);
    // open_bytes returns the bare reason. The "Couldn't open y.pdf: " in front of it above is
    // added on the open_path side, so a caller of open_bytes has to name the file itself.
    EXPECT_TRUE(bmp_open.error().starts_with("the file is not a readable PDF: ")) << bmp_open.error();
    EXPECT_EQ(app.tabs.size(), tabs);
    // Still empty although late.pdf opened: it came from bytes without a path, and the opens by
    // path in this test failed.
    EXPECT_TRUE(app.settings.recent.empty());
}

TEST_F(Documents, FilesReadEarlyOpenAsTheOrdinaryOpenDoes) {
    const std::string a = file("a.pdf", pdf(2)), words = file("y.pdf", "just some words");
    const std::string notes = file("notes.txt", "a line"), missing = (dir_ / "x.pdf").string();
    // `a` is listed twice on purpose, and the list mixes in a missing file, a broken PDF and a
    // text file to show which of them take() hands out.
    EarlyOpens early({a, missing, words, notes, a});
    // An empty answer means the caller must go through open_path, which then reports the missing
    // file in its usual way.
    EXPECT_FALSE(early.take(missing)) << "left to the ordinary open";
    EXPECT_FALSE(early.take(notes)) << "not a PDF";
    // The file exists and is a sound PDF; it is refused because its path was not among those given
    // at construction.
    EXPECT_FALSE(early.take(file("later.pdf", pdf(1)))) << "not given";
    // Two takes succeed because the path was given twice, and each yields a document that can be
    // moved out on its own. A third take of the same path, below, finds nothing left.
    for (int copy = 0; copy < 2; ++copy) {
        auto ready = early.take(a);
        ASSERT_TRUE(ready) << copy;
        ASSERT_TRUE(ready->document);
        // The second pass finds the file already open and shows its tab, as open_path does, so the
        // second prepared document does not become a tab.
        app.open_prepared(std::move(*ready));
    }
    EXPECT_FALSE(early.take(a)) << "each given file is taken once";
    ASSERT_EQ(app.tabs.size(), 1u) << "a file given twice shows one tab";
    EXPECT_EQ(active().pages().size(), 2u);
    EXPECT_EQ(active().path(), a);
    ASSERT_EQ(app.settings.recent.size(), 1u);
    // A recent entry holds name, path, page count and size in bytes. The size is compared with a
    // second build of the same PDF, which relies on the builder giving the same length each time.
    EXPECT_EQ(app.settings.recent[0], (RecentFile{"a.pdf", a, 2, pdf(2).size()}));
    EXPECT_FALSE(app.notice.text);

    auto unreadable = early.take(words);
    // A PDF that fails to load is still handed out, unlike a missing one: the failure travels
    // inside the prepared result, and open_prepared turns it into the same notice that open_path
    // gives.
    ASSERT_TRUE(unreadable);
    app.open_prepared(std::move(*unreadable));
    ASSERT_TRUE(app.notice.text);
    EXPECT_TRUE(app.notice.text->starts_with("Couldn't open y.pdf: the file is not a readable PDF: ")) << *app.notice.text;
    EXPECT_EQ(app.tabs.size(), 1u);
}

TEST_F(Documents, RecentFilesAndTabs) {
    const std::string a = file("a.pdf", pdf(2));
    app.open_path(a);
    app.open_path(file("b.pdf", pdf(1)));
    // A file open already shows its tab: two tabs of one file would overwrite each other's edits.
    for (const std::string& same : {a, (dir_ / "." / "a.pdf").string()}) {
        // Moves to b.pdf first; otherwise the check for tab 0 would pass even if opening the same
        // file did nothing. The second spelling contains "/./", so comparing paths as plain
        // strings would not find the match.
        app.active_tab = 1;
        app.open_path(same);
        EXPECT_EQ(app.tabs.size(), 2u);
        EXPECT_EQ(app.active_tab, 0u);
    }
    app.close_tab(1);
    ASSERT_EQ(app.settings.recent.size(), 2u);
    // Newest comes first. Showing a.pdf's open tab again did not move its entry, so b.pdf is still
    // in front; closing b.pdf's tab did not drop its entry either.
    app.settings.recent.erase(app.settings.recent.begin());  // b.pdf
    ASSERT_EQ(app.settings.recent.size(), 1u);
    EXPECT_EQ(app.settings.recent[0], (RecentFile{"a.pdf", a, 2, pdf(2).size()}));
    EXPECT_FALSE(active().dirty());
    // One entry is left from before, so twelve more make 13, one over the limit. With f11.pdf in
    // front and f0.pdf at the back the list holds 12, and the entry dropped is the oldest.
    for (int i = 0; i < 12; ++i) app.open_path(file(fmt::format("f{}.pdf", i), pdf(1)));
    ASSERT_EQ(app.settings.recent.size(), kMaxRecentFiles);
    EXPECT_EQ(app.settings.recent.front().name, "f11.pdf");
    EXPECT_EQ(app.settings.recent.back().name, "f0.pdf");  // a.pdf, the oldest, is gone
    EXPECT_FALSE(app.notice.text);
}

TEST_F(Documents, ClosingTabs) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(app.open_bytes(fmt::format("{}.pdf", i), std::nullopt, testing::shared(pdf(1))));
    // Keeps the document's id, since tab indexes shift as tabs close and index 1 soon means
    // another document.
    const engine::DocId second = app.tabs[1].doc;
    app.close_tab(9);  // past the end: nothing
    EXPECT_EQ(app.tabs.size(), 4u);
    app.close_tab(3);  // the active last tab: the new last becomes active
    EXPECT_EQ(app.active_tab, 2u);
    app.close_tab(1);  // left of the active one: the index stays
    // Tabs 0, 1 and 2 become two tabs, and the active index goes from 2 to 1 so that it still
    // points at 2.pdf. Keeping 2 would point past the end.
    EXPECT_EQ(app.active_tab, 1u);
    EXPECT_EQ(app.session.find(active().id())->name(), "2.pdf");
    // Closing a tab also removes its document from the session, so an id kept from before finds
    // nothing.
    EXPECT_FALSE(app.session.find(second));
    EXPECT_EQ(app.session.documents().size(), 2u);
    // After the first close the remaining tab moves down to index 0, so the same call empties the
    // list. The active tab then has no value at all, rather than 0.
    app.close_tab(0);
    app.close_tab(0);
    EXPECT_FALSE(app.active_tab);
    EXPECT_TRUE(app.session.documents().empty());
}

TEST_F(Documents, PasswordPrompt) {
    if (!testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const std::string plain = file("plain.pdf", pdf(2));
    const std::string locked = (dir_ / "locked.pdf").string();
    // In qpdf's argument order the user password is "secret" and the owner password is "owner".
    // The paths are quoted because the command goes through a shell.
    ASSERT_EQ(testing::run_status(fmt::format("qpdf --encrypt secret owner 256 -- '{}' '{}'", plain, locked)), 0);

    app.open_path(locked);
    // A locked file leaves no tab behind, just a prompt that waits for finish_password_open. The
    // prompt has no error until a password has been tried.
    ASSERT_TRUE(app.files.password_prompt);
    EXPECT_EQ(app.files.password_prompt->name, "locked.pdf");
    EXPECT_FALSE(app.files.password_prompt->error);
    EXPECT_TRUE(app.tabs.empty());

    app.finish_password_open("wrong");
    ASSERT_TRUE(app.files.password_prompt);
    EXPECT_EQ(app.files.password_prompt->error, "Incorrect password. Try again.");
    // A wrong attempt keeps the prompt open but clears the typed password, so the next attempt
    // starts from an empty field.
    EXPECT_TRUE(app.files.password_prompt->password.empty());
    EXPECT_TRUE(app.tabs.empty());

    app.finish_password_open(std::nullopt);  // cancelled: nothing opens, nothing is said
    EXPECT_FALSE(app.files.password_prompt);
    EXPECT_TRUE(app.tabs.empty());
    EXPECT_FALSE(app.notice.text);

    app.open_path(locked);
    app.finish_password_open("secret");
    EXPECT_FALSE(app.files.password_prompt);
    ASSERT_EQ(app.tabs.size(), 1u);
    EXPECT_EQ(active().pages().size(), 2u);
    // The recent entry holds the locked file's path once the right password has opened it.
    EXPECT_EQ(app.settings.recent.at(0).path, locked);
    app.finish_password_open("secret");  // no prompt: nothing
    EXPECT_EQ(app.tabs.size(), 1u);
}

TEST_F(Documents, InitialView) {
    if (!testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    // One row is a catalog entry, the side panel before opening, and the view expected after. An
    // empty panel means that no side panel is shown, and `page` counts from 0.
    struct Case {
        std::string catalog;
        std::optional<SidePanel> panel_before, panel_after;
        PageLayout layout;
        bool cover;
        Fit fit;
        float zoom;
        std::uint64_t page;
    };
    // /UseNone keeps the panel the user had instead of closing it. A zoom given in /XYZ, even 1,
    // turns fitting off (Fit::None), while a null zoom keeps the default Fit::Width. /FitV fits
    // the height, and /FitBH falls back to the whole page. In the last row the bare page number 5,
    // in a file of five pages, leaves the view on the first page.
    const std::vector<Case> cases = {
        {"/PageMode /UseOutlines", SidePanel::Comments, SidePanel::Bookmarks, PageLayout::Continuous, false, Fit::Width, 1, 0},
        {"/PageMode /UseThumbs", std::nullopt, SidePanel::Pages, PageLayout::Continuous, false, Fit::Width, 1, 0},
        {"/PageMode /UseNone", SidePanel::Layers, SidePanel::Layers, PageLayout::Continuous, false, Fit::Width, 1, 0},
        {"/PageLayout /TwoPageRight", std::nullopt, std::nullopt, PageLayout::TwoUp, true, Fit::Width, 1, 0},
        {"/PageLayout /TwoColumnLeft", std::nullopt, std::nullopt, PageLayout::TwoUp, false, Fit::Width, 1, 0},
        {"/PageLayout /SinglePage", std::nullopt, std::nullopt, PageLayout::Single, false, Fit::Width, 1, 0},
        {"/OpenAction [10 0 R /XYZ null null 1.5]", std::nullopt, std::nullopt, PageLayout::Continuous, false, Fit::None, 1.5f, 0},
        {"/OpenAction [10 0 R /XYZ null null 1]", std::nullopt, std::nullopt, PageLayout::Continuous, false, Fit::None, 1, 0},
        {"/OpenAction [10 0 R /XYZ null null null]", std::nullopt, std::nullopt, PageLayout::Continuous, false, Fit::Width, 1, 0},
        {"/OpenAction [10 0 R /FitV 0]", std::nullopt, std::nullopt, PageLayout::Continuous, false, Fit::Height, 1, 0},
        {"/OpenAction [10 0 R /FitBH 0]", std::nullopt, std::nullopt, PageLayout::Continuous, false, Fit::Page, 1, 0},
        {"/OpenAction [12 0 R /Fit]", std::nullopt, std::nullopt, PageLayout::Continuous, false, Fit::Page, 1, 2},
        {"/OpenAction << /S /GoTo /D [14 0 R /FitH 0] >>", std::nullopt, std::nullopt, PageLayout::Continuous, false, Fit::Width, 1, 4},
        {"/OpenAction [5 /XYZ null null null]", std::nullopt, std::nullopt, PageLayout::Continuous, false, Fit::Width, 1, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new App for each row, so the panel and the view can't be left over from the row
        // before.
        App fresh;
        fresh.shell.side_panel = c.panel_before;
        // Written by hand, then rewritten by an independent tool, so the fixture is a sound file.
        const std::string raw = file(fmt::format("raw{}.pdf", n), pdf(5, c.catalog));
        // `n` goes up here, after the raw file has used it, so raw3.pdf and view3.pdf belong to
        // the same case.
        const std::string path = (dir_ / fmt::format("view{}.pdf", n++)).string();
        ASSERT_EQ(testing::run_status(fmt::format("qpdf '{}' '{}'", raw, path)), 0) << c.catalog;
        fresh.open_path(path);
        ASSERT_EQ(fresh.tabs.size(), 1u) << c.catalog << " " << fresh.notice.text.value_or("");
        const DocView& v = fresh.tabs[0];
        EXPECT_EQ(fresh.shell.side_panel, c.panel_after) << c.catalog;
        EXPECT_EQ(v.layout, c.layout) << c.catalog;
        EXPECT_EQ(v.cover_page, c.cover) << c.catalog;
        EXPECT_EQ(v.fit, c.fit) << c.catalog;
        EXPECT_FLOAT_EQ(v.zoom, c.zoom) << c.catalog;
        EXPECT_EQ(v.current_page, c.page) << c.catalog;
    }
}

TEST(Frame, SidePanelGivesWayToThePageInANarrowWindow) {
    App app;
    ASSERT_TRUE(app.open_bytes("Report.pdf", std::nullopt, testing::shared(pdf(1))));
    app.shell.side_panel = SidePanel::Pages;
    // `wanted` is the side panel width asked for; `panel` and `central` are the widths it and the
    // page area really get, and `widest` is the upper limit for the panel at that window width.
    struct Case {
        float window, wanted;
        bool tools_pane;
        float panel, central, widest;
    };
    // The rail takes 48 and the tools pane 272. At 1440 that leaves 1120, so a panel of 330 leaves
    // 790. The panel is held to 520 and otherwise gives way to keep 320 for the page: at 900 there
    // are 580 left, so 260. It does not go below 260, so at 820 the page gets 500 - 260 = 240.
    // Without the tools pane, 900 - 48 - 330 = 522.
    for (const Case& c : std::vector<Case>{{1440, 330, true, 330, 790, 520},
                                           {1440, 900, true, 520, 600, 520},
                                           {900, 330, true, 260, 320, 260},  // the panel at its minimum
                                           {820, 520, true, 260, 240, 260},  // the smallest window
                                           {900, 330, false, 330, 522, 520}}) {
        app.shell.tools_pane_open = c.tools_pane;
        const Regions r = layout_regions(app, c.window, 700, c.wanted);
        ASSERT_TRUE(r.side_panel);
        EXPECT_EQ(r.side_panel->x1 - r.side_panel->x0, c.panel) << c.window << " " << c.wanted;
        EXPECT_EQ(r.central.x1 - r.central.x0, c.central) << c.window << " " << c.wanted;
        // The limit does not depend on the width asked for: rows with the same window and tools
        // pane share it, whether 330 or 900 was wanted.
        EXPECT_EQ(r.side_panel_max, c.widest);
    }
}

TEST(Frame, TitleRegionsNoticeAndPanelRequests) {
    App app;
    EXPECT_EQ(window_title(app), "Quirewell");
    ASSERT_TRUE(app.open_bytes("Report.pdf", std::nullopt, testing::shared(pdf(1))));
    EXPECT_EQ(window_title(app), "Report.pdf — Quirewell");

    // Read hides the side panel and the tools pane without changing the choices.
    app.shell.side_panel = SidePanel::Pages;
    Regions r = layout_regions(app, 1440, 920, 330);
    // From left to right: tools pane, page, side panel, rail. They share their edges at 272, 1062
    // and 1392 and start below the bars at 86, so a width changed in one place moves its
    // neighbours.
    ASSERT_TRUE(r.side_panel && r.nav_rail && r.tools_pane);
    EXPECT_EQ(*r.nav_rail, (ScreenRect{1392, 86, 1440, 920}));
    EXPECT_EQ(*r.side_panel, (ScreenRect{1062, 86, 1392, 920}));
    EXPECT_EQ(r.central, (ScreenRect{272, 86, 1062, 920}));
    app.shell.tool_tab = ToolTab::Read;
    // The wanted width of 900 has no effect because no side panel is laid out in Read. The page
    // area takes over the room of both panes, from 0 to 1392, and the rail stays.
    r = layout_regions(app, 1440, 920, 900);
    EXPECT_FALSE(r.side_panel || r.tools_pane);
    EXPECT_EQ(r.central, (ScreenRect{0, 86, 1392, 920}));
    app.shell.full_screen = true;
    r = layout_regions(app, 1440, 920, 330);
    EXPECT_TRUE(r.full_screen && !r.title_bar);
    // Without a document, full screen does not take effect, and the rail and side panel are left
    // out although a panel is chosen. The tools pane stays.
    App empty;
    empty.shell.side_panel = SidePanel::Comments;
    empty.shell.full_screen = true;
    r = layout_regions(empty, 1440, 920, 330);
    EXPECT_FALSE(r.full_screen || r.nav_rail || r.side_panel);
    ASSERT_TRUE(r.tools_pane);

    // The notice's 3.5 seconds start when it is first shown; a new text starts them again.
    app.notice = {"hello", 0.0};
    EXPECT_TRUE(tick_notice(app.notice, 10.0));
    // Exactly 3.5 seconds after the first tick the notice is still shown; it has to be past that
    // to go.
    EXPECT_TRUE(tick_notice(app.notice, 13.5));
    // A start time of 0.0 means not shown yet, so the next tick at 13.6 sets it. At 17.0 that is
    // 3.4 seconds, still shown; at 17.2 it is 3.6, and the tick clears the text itself.
    app.notice = {"again", 0.0};
    EXPECT_TRUE(tick_notice(app.notice, 13.6));
    EXPECT_TRUE(tick_notice(app.notice, 17.0));
    EXPECT_FALSE(tick_notice(app.notice, 17.2));
    EXPECT_FALSE(app.notice.text);

    // Fixing rule 4 opens the properties without asking the engine, even without a document.
    App bare;
    PanelRequests fix;
    fix.accessibility = AccessibilityRequest{AccessibilityRequest::Kind::Fix, 4, 0};
    run_panel_requests(bare, fix);
    ASSERT_TRUE(bare.dialog);
    EXPECT_EQ(to_string(*bare.dialog), "Properties(Advanced)");

    EXPECT_EQ(added_comments_text(1), "Added 1 comment");
    EXPECT_EQ(added_comments_text(2), "Added 2 comments");
    // One alone takes the singular, so 0 reads "comments".
    EXPECT_EQ(added_comments_text(0), "Added 0 comments");

    // A layer switch that changes nothing leaves the page images alone; a page request jumps.
    PanelRequests page;
    // Asks for page index 7 in a document of one page. The view stays on page 0, yet the rectangle
    // to flash is still stored on the tab.
    page.page = {{7, std::array<float, 4>{1, 2, 3, 4}}};
    run_panel_requests(app, page);
    EXPECT_EQ(app.tabs[0].current_page, 0u);  // one page only
    ASSERT_TRUE(app.tabs[0].flash);
    EXPECT_EQ(app.tabs[0].flash->rect, (std::array<float, 4>{1, 2, 3, 4}));
}

TEST(Frame, MarkingDifferencesCountsTheCommentsAdded) {
    struct Case {
        std::string older, newer, notice;
    };
    // The first pair differs in one word. In the second, two words changed with an equal "beta"
    // between them, so they count as two differences and not as one run.
    for (const Case& c : {Case{"alpha beta gamma", "alpha beta delta", "Added 1 comment"},
                          Case{"alpha beta gamma", "omega beta delta", "Added 2 comments"}}) {
        App app;
        ASSERT_TRUE(app.open_bytes("old.txt", std::nullopt, testing::shared(c.older)));
        ASSERT_TRUE(app.open_bytes("new.txt", std::nullopt, testing::shared(c.newer)));
        // Nothing but the two document ids, older first, is filled in. The counts still come out
        // different for the two cases, so marking works from the documents themselves and not from
        // a list stored here.
        app.tools.compare.result = Comparison{app.tabs[0].doc, app.tabs[1].doc, {}, std::nullopt, {}, {}};
        // Planted so that a reload can be noticed: it would still be there if marking left the
        // view as it was.
        app.tabs[1].page_error_texts[0] = "stale";
        PanelRequests mark;
        mark.comparison = ComparisonRequest{ComparisonRequest::Kind::Mark, 0};
        run_panel_requests(app, mark);
        EXPECT_EQ(app.notice.text, c.notice);
        EXPECT_TRUE(app.tabs[1].page_errors().empty());  // the view was reloaded
        // The comments are added to the newer document, and the number in the notice has to match
        // what its report lists.
        EXPECT_EQ(app.session.find(app.tabs[1].doc)->report().annotations.size(), c.notice == "Added 1 comment" ? 1u : 2u);
    }
}

TEST(Menus, EnablingLabelsAndJapanese) {
    App app;
    // Builds the entries again on each call, because labels and enabled states depend on the app's
    // documents and language at that moment.
    auto enabled = [&](std::string_view menu) {
        std::vector<std::string> out;
        for (const chrome::MenuEntry& e : chrome::menu_entries(app, menu))
            if (e.enabled) out.push_back(e.label);
        return out;
    };
    EXPECT_EQ(enabled("File"), (std::vector<std::string>{"Open…", "New blank PDF", "Create PDF from file…",
                                                         "Create PDF from images…", "Create PDF from clipboard",
                                                         "Combine files…"}));
    EXPECT_TRUE(enabled("Edit").empty());
    EXPECT_TRUE(enabled("Pages").empty());
    // Comparing with the full count shows that no Help entry needs a document, without tying the
    // test to the entries' names.
    EXPECT_EQ(enabled("Help").size(), chrome::menu_entries(app, "Help").size());

    ASSERT_TRUE(app.open_bytes("a.pdf", std::nullopt, testing::shared(pdf(2))));
    EXPECT_EQ(chrome::menu_entries(app, "Edit").at(0).label, "Undo");
    app.settings.language = Language::Japanese;
    EXPECT_EQ(chrome::menu_entries(app, "Edit").at(0).label, "取り消し");
    // Gives the undo entry a step to name: page 0 turned by 90 degrees.
    ASSERT_TRUE(app.session.apply(app.tabs[0].doc, engine::RotatePages{{0}, 90}));
    const chrome::MenuEntry undo = chrome::menu_entries(app, "Edit").at(0);
    // The plain "Undo" has a Japanese text, but the label with the step's name has none and falls
    // back to English as a whole, not half translated.
    EXPECT_EQ(undo.label, "Undo Rotate page");
    EXPECT_TRUE(undo.enabled);
    app.settings.language = Language::English;
    EXPECT_EQ(chrome::menu_entries(app, "Edit").at(0).label, "Undo Rotate page");

    app.settings.language = Language::Japanese;
    bool found = false;
    // Entries are matched by id because their labels change with the language. The shortcut is not
    // translated, and an entry without a Japanese text, such as the image export, keeps its
    // English label.
    for (const chrome::MenuEntry& e : chrome::menu_entries(app, "File"))
        if (e.id == "file.save_as") {
            found = true;
            EXPECT_EQ(e.label, "別名で保存…");
            EXPECT_EQ(e.shortcut, "Ctrl+Shift+S");
        } else if (e.id == "export.image") {
            EXPECT_EQ(e.label, "Export to image…");
        }
    // Without this the test would pass silently if the id file.save_as disappeared from the menu.
    EXPECT_TRUE(found);
    EXPECT_EQ(translate(Language::Japanese, "Preferences"), "環境設定");
    // The lookup is exact, including case. A text with no entry comes back unchanged, so an
    // untranslated label is still readable.
    EXPECT_EQ(translate(Language::Japanese, "preferences"), "preferences");
    EXPECT_EQ(translate(Language::English, "Menu"), "Menu");
}

}  // namespace
}  // namespace qw::ui
