// The dialogs' outcome runs on a window-less application with the real engine and a scripted
// folder dialog: combining, splitting, extracting, rotating, summaries, revisions, redaction
// marks, comparison, the accessibility check and protection.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fake_context.hpp"
#include "quirewell/engine/files.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "core/files.hpp"
#include "comments/dialog_comment_props.hpp"
#include "comments/dialog_summary.hpp"
#include "dialogs/dialog_protect.hpp"
#include "dialogs/dialog_redact_apply.hpp"
#include "dialogs/dialog_redact_pages.hpp"
#include "dialogs/dialog_redact_props.hpp"
#include "dialogs/dialog_redact_search.hpp"
#include "dialogs/dialog_rotate.hpp"
#include "dialogs/dialog_extract.hpp"
#include "dialogs/dialog_number_pages.hpp"
#include "dialogs/dialog_page_boxes.hpp"
#include "dialogs/dialog_page_span.hpp"
#include "dialogs/dialog_replace.hpp"
#include "dialogs/dialog_split.hpp"
#include "shell/compare_panel.hpp"
#include "tools/dialog_combine.hpp"
#include "tools/dialog_compare.hpp"
#include "dialogs/properties_dialog.hpp"
#include "tools/a11y_checker.hpp"
#include "tools/dialog_a11y_options.hpp"

namespace qw::ui {
namespace {

namespace fs = std::filesystem;
using testing_support::FakeContext;

// A test document: pages of Helvetica lines (20 points apart from the top of a 612 x 792 page,
// or the width given), top-level bookmarks (title, page), an optional note on page 1 and an
// optional filled square whose colour tells two renderings apart.
struct Doc {
    std::vector<std::vector<std::string>> pages;
    // The page is counted from 0 and must exist in `pages`, because `build` turns it straight into
    // an object number: page 2 becomes the destination "14 0 R". Titles go unescaped into a PDF
    // string, so a backslash or an unbalanced bracket would damage the file.
    std::vector<std::pair<std::string, std::size_t>> bookmarks;
    // A list shorter than `pages` is allowed: the pages beyond its end are 612 wide.
    std::vector<int> widths;  // empty: 612 each
    bool note = false;
    std::string square;  // e.g. "1 0 0"
};

// Objects are numbered by a fixed plan: 1 catalog, 2 page tree, 3 font, 4 outline root, 10 + 2i
// for page i with its content stream right after it, and 100 + k for bookmark k. Page index 45
// would land on 100, so a document with bookmarks must stay at 45 pages or fewer.
std::string build(const Doc& d) {
    testing::PdfBuilder b;
    std::string kids;
    for (std::size_t i = 0; i < d.pages.size(); ++i) {
        const auto page = static_cast<std::uint32_t>(10 + 2 * i);
        kids += fmt::format("{} 0 R ", page);
        std::string content;
        // Line l has its baseline at 720 - 20 * l: 720, 700, 680. The sum is unsigned, so it
        // reaches 0 at l = 36 and would wrap to a huge number at the next line.
        for (std::size_t l = 0; l < d.pages[i].size(); ++l)
            content += fmt::format("BT /F1 12 Tf 72 {} Td ({}) Tj ET\n", 720 - 20 * l, d.pages[i][l]);
        // The square is drawn from 300 to 400 both ways, well below the first lines of text, so it
        // changes the picture without changing any words.
        if (!d.square.empty()) content += fmt::format("{} rg 300 300 100 100 re f\n", d.square);
        const int width = i < d.widths.size() ? d.widths[i] : 612;
        b.add(page, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} 792] /Resources << /Font << /F1 3 0 R "
                                ">> >> /Contents {} 0 R{} >>",
                                width, page + 1,
                                i == 0 && d.note ? " /Annots [<< /Type /Annot /Subtype /Text /Rect [100 100 120 120] "
                                                   "/Contents (Check this) /T (Ann) >>]"
                                                 : ""));
        // /Length is the exact byte count of the content. Each drawing line ends in a newline, and
        // a page without lines or square has a stream of length 0.
        b.add(page + 1, fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content));
    }
    std::string outlines;
    if (!d.bookmarks.empty()) {
        const std::size_t n = d.bookmarks.size();
        for (std::size_t k = 0; k < n; ++k) {
            // Bookmarks form a linked list of siblings. With three of them the objects are 100 to
            // 102: 100 has no /Prev, 102 has no /Next, and 101 names both neighbours.
            const auto self = static_cast<std::uint32_t>(100 + k);
            b.add(self, fmt::format("<< /Title ({}) /Parent 4 0 R /Dest [{} 0 R /Fit]{}{} >>", d.bookmarks[k].first,
                                    10 + 2 * d.bookmarks[k].second, k > 0 ? fmt::format(" /Prev {} 0 R", self - 1) : "",
                                    k + 1 < n ? fmt::format(" /Next {} 0 R", self + 1) : ""));
        }
        // The last bookmark is 100 + (n - 1), written as 99 + n. This only holds for n of at least
        // 1, which the enclosing condition guarantees.
        b.add(4, fmt::format("<< /Type /Outlines /First 100 0 R /Last {} 0 R /Count {} >>", 99 + n, n));
        outlines = " /Outlines 4 0 R";
    }
    b.add(1, fmt::format("<< /Type /Catalog /Pages 2 0 R{} >>", outlines));
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, d.pages.size()));
    b.add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    return b.build();
}

// n pages reading "Page 1" … "Page n".
std::string numbered(std::size_t n) {
    Doc d;
    for (std::size_t i = 0; i < n; ++i) d.pages.push_back({fmt::format("Page {}", i + 1)});
    return build(d);
}

// Everything an outcome needs: an application wired to a scripted context, and a scratch folder of
// its own. `fake` is declared before `app`, so it is built first and destroyed last, and the
// pointer in `app.context` stays valid for the application's whole life.
struct Fixture {
    FakeContext fake;
    App app;
    FakeContext* context = &fake;
    fs::path dir = testing::scratch_folder("qw-ui-outcomes");

    Fixture() {
        app.context = context;
        // The clock is fixed at midnight UTC so that the date in a written report can be compared
        // with a constant.
        app.session.hooks.clock = [] { return std::int64_t{1772841600}; };  // 2026-03-07
    }
    ~Fixture() {
        // The overload taking an error code does not throw when the folder can't be removed. A
        // destructor that threw here would end the whole test program.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // A copy's `context` and `app.context` would still point at the `fake` of the fixture it was
    // copied from.
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    void open(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(app.open_bytes(name, std::nullopt, testing::shared(bytes)));
    }
    // The folder dialog answers with `dir`.
    void answer_folder() { context->pick = dir.string(); }
    // Looks the document up at each call, so after a run that opens a tab it refers to the new
    // document. It needs an active tab whose document is still in the session; both are
    // dereferenced unchecked.
    const engine::OpenDocument& active() const { return *app.session.find(app.tabs.at(*app.active_tab).doc); }
    DocView& tab() { return app.tabs.at(*app.active_tab); }
    // No notice and an empty notice both read as "". A test that must tell them apart looks at
    // `app.notice.text` itself.
    std::string notice() const { return app.notice.text.value_or(""); }
    // Directory order is unspecified, hence the sort. Expected lists must be in byte order:
    // "Report (" comes before "Report -", and "Intro (2).pdf" before "Intro.pdf", because a space
    // sorts before a dot.
    std::vector<std::string> written() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::ranges::sort(names);
        return names;
    }
    // Writes the active document to `name` in the folder and returns the path.
    std::string save_active(const std::string& name) {
        auto bytes = app.session.save_incremental(active().id());
        EXPECT_TRUE(bytes);
        const std::string path = (dir / name).string();
        testing::write_file(path, std::string(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size()));
        return path;
    }
    // This performs an undo and then returns the notice it posted, so it changes the document.
    // Anything to be checked in the edited state must be read before the call, and a second call
    // undoes a further step.
    std::string undo_label() {
        app.undo_or_redo(true);
        return notice();
    }
};

// The -1 for a failed run can't equal a real page count, so a file that qpdf refuses fails the
// comparison.
int page_count_of(const std::string& path) {
    int status = 0;
    const std::string out = testing::command_output(fmt::format("qpdf --show-npages '{}'", path), &status);
    return status == 0 ? std::stoi(out) : -1;
}

// ---- combining ----

TEST(Outcomes, CombineNamesRangesAndResultTab) {
    Fixture f;
    // An entry holds the name, the page range, the bytes and the page count. An empty range and
    // one of blanks both take the whole file, so the result has 1 + 2 + 1 = 4 pages.
    f.app.files.combine_files = {{"a.pdf", "", testing::shared(numbered(1)), 1},
                           {"b.PDF", "   ", testing::shared(numbered(2)), 2},
                           {"c.Pdf", "1", testing::shared(numbered(3)), 3}};
    combine_ui::run_combine(f.app);
    EXPECT_TRUE(f.app.files.combine_files.empty());
    ASSERT_EQ(f.app.tabs.size(), 1u);
    EXPECT_EQ(f.active().name(), "Combined.pdf");
    EXPECT_TRUE(f.active().dirty());
    EXPECT_EQ(f.notice(), "Combined 3 files");
    EXPECT_EQ(f.active().pages().size(), 4u);  // 1, both of b (blank range), page 1 of c
    std::vector<std::string> titles;
    for (const render::OutlineItem& item : f.active().report().outline) titles.push_back(item.title);
    // Each source becomes one bookmark. The ending is dropped for ".pdf" and ".PDF", but the mixed
    // spelling ".Pdf" is kept as part of the title.
    EXPECT_EQ(titles, (std::vector<std::string>{"a", "b", "c.Pdf"}));
}

TEST(Outcomes, CombineFailureKeepsTheListEmpty) {
    Fixture f;
    // One unreadable entry stops the whole combination: the valid first file does not end up in a
    // tab by itself, and the list is emptied just as after a success.
    f.app.files.combine_files = {{"a.pdf", "", testing::shared(numbered(1)), 1}, {"x.pdf", "", testing::shared("junk"), 0}};
    combine_ui::run_combine(f.app);
    EXPECT_TRUE(f.app.files.combine_files.empty());
    EXPECT_TRUE(f.app.tabs.empty());
    EXPECT_TRUE(f.notice().starts_with("Couldn't combine files: ")) << f.notice();
    // The earlier failure is cleared first; otherwise its text would still be there and hide that
    // the second run posts nothing.
    f.app.notice = {};
    combine_ui::run_combine(f.app);  // an empty list ends the run
    EXPECT_FALSE(f.app.notice.text);
}

// ---- splitting ----

TEST(Outcomes, SplitFileNames) {
    // A part is a first and a last page, counted from 1 and both included. Names depend on the
    // ranges and bookmarks alone, so the bytes can be null here.
    auto part = [](std::uint64_t a, std::uint64_t b) { return engine::SplitPart{a, b, nullptr}; };
    struct Case {
        std::string_view what;
        std::vector<engine::SplitPart> parts;
        // A point's page is counted from 0, a part's from 1: point 2 names the part that begins at
        // page 3. A part without a point at its first page is named by its page range.
        std::vector<engine::BookmarkSplitPoint> points;
        std::vector<std::string> names;
    };
    // Characters such as / : ? and the long dash each become one underscore, so "Q1/Q2", "Q1?Q2"
    // and "Q1_Q2" all clean to "Q1_Q2". Repeats are counted after cleaning, which gives the plain
    // name, then " (2)" and " (3)"; without the number one file would overwrite another.
    const std::vector<Case> cases = {
        {"page forms", {part(1, 4), part(5, 8), part(9, 10)}, {},
         {"Report (pages 1-4).pdf", "Report (pages 5-8).pdf", "Report (pages 9-10).pdf"}},
        {"a last part of one page", {part(1, 9), part(10, 10)}, {}, {"Report (pages 1-9).pdf", "Report (page 10).pdf"}},
        {"a cleaned title; the part before it by its pages", {part(1, 2), part(3, 5)}, {{2, "Q1/Q2: results?"}},
         {"Report (pages 1-2).pdf", "Report - Q1_Q2_ results_.pdf"}},
        {"titles that clean to one name", {part(1, 2), part(3, 4), part(5, 5)}, {{0, "Q1/Q2"}, {2, "Q1?Q2"}, {4, "Q1_Q2"}},
         {"Report - Q1_Q2.pdf", "Report - Q1_Q2 (2).pdf", "Report - Q1_Q2 (3).pdf"}},
        {"a repeated title", {part(1, 2), part(3, 4)}, {{0, "Intro"}, {2, "Intro"}},
         {"Report - Intro.pdf", "Report - Intro (2).pdf"}},
        {"letters of any script stay", {part(1, 1)}, {{0, "Übersicht – 東京"}}, {"Report - Übersicht _ 東京.pdf"}},
    };
    for (const Case& c : cases) EXPECT_EQ(dialogs::split_file_names("Report", c.parts, c.points), c.names) << c.what;
}

TEST(Outcomes, SplitEveryFourPagesWritesCheckedFiles) {
    Fixture f;
    f.open("Report.pdf", numbered(10));
    f.answer_folder();
    EXPECT_EQ(dialogs::run_split(f.app, {SplitChoice::Every{4}}), 3u);
    ASSERT_EQ(f.written(), (std::vector<std::string>{"Report (pages 1-4).pdf", "Report (pages 5-8).pdf",
                                                     "Report (pages 9-10).pdf"}));
    // `asked` records the requests made to the scripted dialog, the latest at the back.
    EXPECT_EQ(f.context->asked.back().mode, FileDialogOptions::Mode::Folder);
    EXPECT_EQ(f.context->asked.back().title, "Choose a folder for the split files");
    EXPECT_EQ(f.notice(), fmt::format("Wrote 3 files to {}", f.dir.string()));
    // Names and notice are already checked at this point, so without qpdf the test still passes on
    // those and leaves out just the checks of the file contents.
    if (!testing::have_tool("qpdf")) return;
    // The counts pair up with the sorted names by position, which works because here byte order is
    // also page order.
    const std::vector<int> counts = {4, 4, 2};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string path = (f.dir / f.written()[i]).string();
        EXPECT_EQ(testing::run_status(fmt::format("qpdf --check '{}'", path)), 0) << path;
        EXPECT_EQ(page_count_of(path), counts[i]) << path;
    }
}

TEST(Outcomes, SplitAtBookmarksAndCancelled) {
    Fixture f;
    Doc d;
    for (int i = 0; i < 6; ++i) d.pages.push_back({fmt::format("Page {}", i + 1)});
    // Pages are counted from 0, so the cuts fall before pages 3, 4 and 6. That makes the parts
    // 1-2, 3, 4-5 and 6: four files, the first named by its pages because no bookmark opens it.
    // The two "Intro" parts need the number to stay apart.
    d.bookmarks = {{"Q1/Q2: results?", 2}, {"Intro", 3}, {"Intro", 5}};
    f.open("Report.pdf", build(d));
    // No folder has been given to the scripted dialog yet, so this run ends as a cancelled one.
    // The same call after `answer_folder` shows that cancelling left nothing behind that blocks a
    // second try.
    EXPECT_EQ(dialogs::run_split(f.app, {SplitChoice::AtBookmarks{}}), 0u);  // cancelled: nothing written
    EXPECT_TRUE(f.written().empty());
    f.answer_folder();
    EXPECT_EQ(dialogs::run_split(f.app, {SplitChoice::AtBookmarks{}}), 4u);
    EXPECT_EQ(f.written(), (std::vector<std::string>{"Report (pages 1-2).pdf", "Report - Intro (2).pdf",
                                                     "Report - Intro.pdf", "Report - Q1_Q2_ results_.pdf"}));
}

TEST(Outcomes, SplitWithoutBookmarksIsOnePartAndFailuresPost) {
    Fixture f;
    f.open("Memo.PDF", numbered(3));
    f.answer_folder();
    EXPECT_EQ(dialogs::run_split(f.app, {SplitChoice::AtBookmarks{}}), 1u);
    EXPECT_EQ(f.written(), std::vector<std::string>{"Memo (pages 1-3).pdf"});
    // No page fits into one byte. The limit is exceeded rather than the page refused, since a part
    // can't hold less than one page.
    EXPECT_EQ(dialogs::run_split(f.app, {SplitChoice::MaxSize{1}}), 3u);  // each page a part alone
    EXPECT_EQ(dialogs::run_split(f.app, {SplitChoice::Before{{1}}}), 2u);
    // Without an active tab there is no document to split, and the run returns 0 even though the
    // folder dialog would answer.
    f.app.active_tab.reset();
    EXPECT_EQ(dialogs::run_split(f.app, {SplitChoice::Every{1}}), 0u);
}

TEST(Outcomes, WritingIntoTheFolderKeepsOneComponentAndReportsFailures) {
    Fixture f;
    f.answer_folder();
    // Just the last component of a name is used, so "../escape.pdf" is written as "escape.pdf"
    // inside the chosen folder. The check on the parent folder below proves that nothing went one
    // level up.
    const std::vector<files::NamedOutput> outputs = {{"../escape.pdf", testing::shared("x")}, {"ok.pdf", testing::shared("y")}};
    EXPECT_EQ(files::save_bytes_with_dialog(f.app, outputs, "T"), 2u);
    EXPECT_EQ(f.written(), (std::vector<std::string>{"escape.pdf", "ok.pdf"}));
    EXPECT_FALSE(fs::exists(f.dir.parent_path() / "escape.pdf"));
    // The chosen folder does not exist and is not created, so no file is written and the count is
    // 0, with the failure posted as a notice.
    f.context->pick = (f.dir / "missing" / "deeper").string();
    EXPECT_EQ(files::save_bytes_with_dialog(f.app, outputs, "T"), 0u);
    EXPECT_TRUE(f.notice().starts_with("Couldn't write ")) << f.notice();
    f.answer_folder();
    // An empty list is no error: the run completes and reports 0 files, unlike the cancelled
    // dialog, which writes no notice in the split runs above.
    EXPECT_EQ(files::save_bytes_with_dialog(f.app, {}, "T"), 0u);
    EXPECT_EQ(f.notice(), fmt::format("Wrote 0 files to {}", f.dir.string()));
}

// ---- extracting ----

TEST(Outcomes, ExtractIntoOneNewTabInPageOrder) {
    Fixture f;
    f.open("Report.pdf", numbered(6));
    // The selection is an ordered set counted from 0, so 4 and 1 mean pages 5 and 2 and are
    // extracted as 2, then 5, whatever order they were chosen in.
    f.tab().selected_pages = {4, 1};
    dialogs::run_extract(f.app);
    ASSERT_EQ(f.app.tabs.size(), 2u);
    EXPECT_EQ(*f.app.active_tab, 1u);
    EXPECT_EQ(f.active().name(), "Report (extract).pdf");
    EXPECT_TRUE(f.active().dirty());
    EXPECT_EQ(f.notice(), "Extracted 2 page(s)");
    if (!testing::have_tool("pdftotext")) return;
    const std::string path = f.save_active("extract.pdf");
    const std::string text = testing::command_output(fmt::format("pdftotext '{}' -", path));
    // Comparing the positions of the two texts checks the order of the pages, which a page count
    // would miss. Both must be found first, because `npos` is the largest value and would make the
    // comparison meaningless.
    const auto two = text.find("Page 2"), five = text.find("Page 5");
    ASSERT_NE(two, std::string::npos);
    ASSERT_NE(five, std::string::npos);
    EXPECT_LT(two, five);
}

TEST(Outcomes, ExtractSeparateFilesAndDeleteAfterAsOneStep) {
    Fixture f;
    f.open("Report.pdf", numbered(6));
    f.tab().selected_pages = {1, 4};
    // The first flag asks for separate files, the second for deleting the pages afterwards.
    // Together they make the cancelled dialog below a real test: deletion must wait until the
    // files are written.
    dialogs::extract_settings(f.app) = {true, true};
    dialogs::run_extract(f.app);  // the folder dialog is cancelled: nothing written, nothing deleted
    EXPECT_EQ(f.active().pages().size(), 6u);
    EXPECT_FALSE(f.active().dirty());
    f.answer_folder();
    dialogs::run_extract(f.app);
    EXPECT_EQ(f.written(), (std::vector<std::string>{"Report (page 2).pdf", "Report (page 5).pdf"}));
    EXPECT_EQ(f.context->asked.back().title, "Choose a folder for the extracted pages");
    EXPECT_EQ(f.active().pages().size(), 4u);
    // One undo brings both pages back, from 4 to 6, so the deletion is a single step and not one
    // per page.
    EXPECT_EQ(f.undo_label(), "Undid Delete pages");
    EXPECT_EQ(f.active().pages().size(), 6u);
}

TEST(Outcomes, ExtractDeletesFromTheSourceOnlyOnceTheExtractOpened) {
    Fixture f;
    f.open("Report.pdf", numbered(4));
    // This test sets a current page and no selection, and the run takes one page: the source goes
    // from 4 pages to 3.
    f.tab().current_page = 2;
    dialogs::extract_settings(f.app) = {false, true};
    dialogs::run_extract(f.app);
    ASSERT_EQ(f.app.tabs.size(), 2u);
    // Compare this with the plain extract above, which leaves the new tab active. When pages are
    // deleted the run must return to the source, or the deletion would hit the extract.
    EXPECT_EQ(*f.app.active_tab, 0u);  // back on the source, one page fewer
    EXPECT_EQ(f.active().pages().size(), 3u);

    // An extract that cannot be opened leaves the pages where they are.
    f.app.session.hooks.inspector = [](const cos::SharedBytes&, const std::optional<std::string>&, const cos::Document*)
        -> std::expected<render::DocumentReport, render::OpenError> {
        // The hook is installed after the first extract and makes each later open fail. The
        // extract itself can still be built, so the failure falls between making it and deleting
        // the pages, which is the moment under test.
        return std::unexpected(render::OpenError{render::OpenError::Kind::Other, "broken"});
    };
    dialogs::run_extract(f.app);
    EXPECT_EQ(f.app.tabs.size(), 2u);
    EXPECT_TRUE(f.notice().starts_with("Couldn't open the result: ")) << f.notice();
    EXPECT_EQ(f.active().pages().size(), 3u);
}

// ---- rotating ----

TEST(Outcomes, RotateChoices) {
    struct Case {
        std::string_view what;
        // In order: the angle, which pages (0 all, 1 the selection, 2 the range), the first and
        // last page of the range, then the odd or even filter and the orientation filter. The
        // filters go by page number from 1, so "odd pages of 1 to 4" turns pages 1 and 3, at
        // indexes 0 and 2.
        dialogs::RotateSettings settings;
        std::vector<int> rotations;  // after the run; empty: no edit
        std::string notice;
    };
    using P = engine::PageParity;
    using O = engine::PageOrientation;
    const std::vector<Case> cases = {
        {"range 5 to 3", {90, 2, 5, 3}, {}, "No pages match those choices"},
        {"odd pages of 1 to 4", {270, 2, 1, 4, P::OddNumbered}, {270, 0, 270, 0, 0}, ""},
        {"even pages of 1 to 4", {90, 2, 1, 4, P::EvenNumbered}, {0, 90, 0, 90, 0}, ""},
        {"a range past the end", {180, 2, 4, 99}, {0, 0, 0, 180, 180}, ""},
        {"portrait pages: the square one too", {90, 0, 1, 1, P::All, O::Portrait}, {90, 90, 0, 90, 90}, ""},
        {"landscape pages", {90, 0, 1, 1, P::All, O::Landscape}, {0, 0, 90, 0, 0}, ""},
        {"the selection", {90, 1}, {0, 90, 0, 0, 90}, ""},
    };
    Doc d;
    for (int i = 0; i < 5; ++i) d.pages.push_back({"x"});
    // All pages are 792 high. At 792 wide page 2 is square and counts as portrait, so the portrait
    // case leaves out page 3 alone, and the landscape case turns just that one.
    d.widths = {612, 792, 900, 612, 612};  // page 2 square, page 3 landscape
    for (const Case& c : cases) {
        Fixture f;
        f.open("a.pdf", build(d));
        // The selection is set for all cases, which also shows that the range and "all" choices
        // ignore it.
        f.tab().selected_pages = {1, 4};
        dialogs::rotate_settings(f.app) = c.settings;
        dialogs::run_rotate_pages(f.app);
        // The rotations are collected before `undo_label`, since that call turns the pages back.
        std::vector<int> after;
        for (const render::PageInfo& p : f.active().pages()) after.push_back(p.rotation);
        // A choice that matches no page makes no edit. The loop moves on here because there would
        // be nothing to undo.
        if (c.rotations.empty()) {
            EXPECT_FALSE(f.active().dirty()) << c.what;
            EXPECT_EQ(f.notice(), c.notice) << c.what;
            continue;
        }
        EXPECT_EQ(after, c.rotations) << c.what;
        EXPECT_TRUE(f.undo_label().starts_with("Undid Rotate page")) << c.what;
        for (const render::PageInfo& p : f.active().pages()) EXPECT_EQ(p.rotation, 0) << c.what;  // one edit
    }
}

TEST(Outcomes, RotatedPagesSaveTheirRotation) {
    if (!testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    Fixture f;
    f.open("a.pdf", numbered(4));
    dialogs::rotate_settings(f.app) = {270, 2, 1, 4, engine::PageParity::OddNumbered};
    dialogs::run_rotate_pages(f.app);
    const std::string path = f.save_active("rotated.pdf");
    const auto json = nlohmann::json::parse(testing::command_output(fmt::format("qpdf --json '{}'", path)));
    std::vector<int> rotations;
    // The page list gives each page's reference, such as "10 0 R", and the object itself is stored
    // under "obj:10 0 R". Going through the page list keeps page order, which the object table
    // does not promise.
    for (const auto& page : json.at("pages")) {
        const auto& object = json.at("qpdf").at(1).at("obj:" + page.at("object").get<std::string>()).at("value");
        // /Rotate is optional in a page and means 0 when absent, so an untouched page without the
        // key is read as 0.
        rotations.push_back(object.contains("/Rotate") ? object.at("/Rotate").get<int>() : 0);
    }
    EXPECT_EQ(rotations, (std::vector<int>{270, 0, 270, 0}));
}

// ---- summaries, revisions, page boxes ----

TEST(Outcomes, SummaryStems) {
    // Just the last ending goes, and it need not be a PDF's: "a.b.pdf" keeps "a.b". A leading dot
    // does not start an ending, so ".hidden" stays whole, and a trailing slash falls back to the
    // folder's name.
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"minutes.final.pdf", "minutes.final"}, {".hidden", ".hidden"}, {"notes", "notes"},
        {"dir/a.b.pdf", "a.b"},                 {"..", ".."},           {"", ""},
        {"dir/", "dir"},                        {"/", ""},
    };
    for (const auto& [name, stem] : cases) EXPECT_EQ(comments::summary_stem(name), stem) << name;
}

TEST(Outcomes, CommentSummaryOpensAsANewTab) {
    Fixture f;
    // The last member adds the note on page 1, which gives the summary a comment to report.
    Doc d{{{"Hello"}}, {}, {}, true};
    f.open("minutes.final.pdf", build(d));
    comments::run_comment_summary(f.app);
    ASSERT_EQ(f.app.tabs.size(), 2u);
    EXPECT_EQ(f.active().name(), "Summary of comments on minutes.final.pdf");
    EXPECT_EQ(f.notice(), "Created a comment summary");
    f.open(".hidden", build(d));
    comments::run_comment_summary(f.app);
    // The tab's name is the stem with ".pdf" added again, so a name that never had the ending
    // gains one.
    EXPECT_EQ(f.active().name(), "Summary of comments on .hidden.pdf");
}

TEST(Outcomes, RevisionOpensAsACleanActiveTab) {
    Fixture f;
    const std::string first = (f.dir / "r.pdf").string();
    // The file goes through the disk because revisions come from saving: the original is the
    // first, and saving the rotation adds the second. Opening revision 1 must therefore show
    // rotation 0 even though the source now has 90.
    testing::write_file(first, numbered(2));
    f.app.open_path(first);
    dialogs::rotate_settings(f.app) = {90, 0};
    dialogs::run_rotate_pages(f.app);
    ASSERT_TRUE(f.app.save_tab(0, false));
    dialogs::open_revision(f.app, 1);
    ASSERT_EQ(f.app.tabs.size(), 2u);
    EXPECT_EQ(*f.app.active_tab, 1u);
    EXPECT_FALSE(f.active().dirty());
    EXPECT_EQ(f.active().pages().at(0).rotation, 0);
    f.app.notice = {};
    // The opened revision has become the active tab, so the source must be made active again
    // before a revision is asked of it. A number that does not exist posts a message and adds no
    // tab.
    f.app.active_tab = 0;
    dialogs::open_revision(f.app, 9);
    EXPECT_TRUE(f.notice().starts_with("Couldn't open revision 9: ")) << f.notice();
    EXPECT_EQ(f.app.tabs.size(), 2u);
}

// Ranges are typed from 1 and the result counts from 0, clamped to the document: 2 to 3 gives {1,
// 2}, 0 to 2 starts at the first page, and 4 to 9 of five pages gives {3, 4}. A range the wrong
// way round is empty. A current page past the end becomes the last one, and with no pages at all
// it is 0.
TEST(Outcomes, PageBoxPages) {
    using K = pageboxes::PageChoice::Kind;
    struct Case {
        pageboxes::PageChoice choice;
        std::uint64_t current, count;
        std::vector<std::uint64_t> pages;
    };
    const std::vector<Case> cases = {
        {{K::All}, 0, 3, {0, 1, 2}},      {{K::Current}, 1, 3, {1}},       {{K::Current}, 7, 3, {2}},
        {{K::Current}, 4, 0, {0}},        {{K::Range, 2, 3}, 0, 5, {1, 2}}, {{K::Range, 0, 2}, 0, 5, {0, 1}},
        {{K::Range, 4, 9}, 0, 5, {3, 4}}, {{K::Range, 5, 3}, 0, 5, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(dialogs::page_box_pages(c.choice, c.current, c.count), c.pages);
}

// ---- redaction marks ----

TEST(Outcomes, MarkPages) {
    struct Case {
        std::string_view what;
        // The state holds the first page, the last page and whether to take the current page
        // instead. "2 to 4 of 3" is cut to pages 2 and 3, hence two marks. Unlike the page boxes
        // above, a current page past the end is not moved back but marks nothing.
        redact_ui::RedactPagesState state;
        std::size_t marks;
        std::string label;
    };
    const std::vector<Case> cases = {
        {"pages 2 to 4 of 3", {2, 4, false}, 2, "Undid Mark pages for redaction"},
        {"the current page", {1, 1, true}, 1, "Undid Add redaction mark"},
        {"5 to 3", {5, 3, false}, 0, ""},
        {"a current page past the last", {1, 1, true}, 0, ""},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.open("a.pdf", numbered(3));
        // The case's wording picks the current page: a text ending in "last" gets index 7, beyond
        // the three pages, and the others get index 1. Rewording that case would quietly change
        // what it tests.
        f.tab().current_page = c.what.ends_with("last") ? 7 : 1;
        redact_ui::redact_pages_settings(f.app) = c.state;
        redact_ui::mark_pages(f.app);
        EXPECT_EQ(f.active().redaction_mark_count(), c.marks) << c.what;
        if (c.marks == 0) {
            EXPECT_FALSE(f.active().dirty()) << c.what;
            continue;
        }
        EXPECT_EQ(f.undo_label(), c.label) << c.what;
    }
}

TEST(Outcomes, MarkMatches) {
    struct Case {
        std::string_view what;
        redact_ui::RedactSearchState state;
        std::size_t marks;
    };
    // "invoice" is found three times in the first line and once inside "invoices", which makes 4.
    // "due on" runs from the end of one line to the start of the next and still counts once. A
    // query of blanks marks nothing instead of each gap between words, and a pattern number that
    // is not known marks nothing either.
    const std::vector<Case> cases = {
        {"any case, inside words", {std::nullopt, "invoice"}, 4},
        {"one match", {std::nullopt, "Total"}, 1},
        {"over two lines", {std::nullopt, "due on"}, 1},
        {"a blank query", {std::nullopt, " \t"}, 0},
        {"nothing found", {std::nullopt, "zebra"}, 0},
        {"e-mail addresses", {std::nullopt, "", true, 1}, 1},
        {"an unknown pattern", {std::nullopt, "", true, 9}, 0},
    };
    // A blank page between the two with text.
    Doc d{{{"invoice Invoice INVOICE", "invoices Total due", "on request"}, {}, {"write to ann@example.com"}}};
    for (const Case& c : cases) {
        Fixture f;
        f.open("a.pdf", build(d));
        redact_ui::redact_search_settings(f.app) = c.state;
        // The returned count and the document's own count must agree, so a match over several
        // lines can't be counted once per line in one place and once per match in the other.
        EXPECT_EQ(redact_ui::mark_matches(f.app), c.marks) << c.what;
        EXPECT_EQ(f.active().redaction_mark_count(), c.marks) << c.what;
        if (c.marks > 0) {
            EXPECT_EQ(f.undo_label(), "Undid Mark for redaction") << c.what;
        } else {
            EXPECT_FALSE(f.active().dirty()) << c.what;
        }
    }
}

TEST(Outcomes, AMatchOverTwoLinesIsOneMarkWithTwoQuads) {
    Fixture f;
    f.open("a.pdf", build(Doc{{{"payment due", "on request"}}}));
    redact_ui::redact_search_settings(f.app).query = "due on";
    ASSERT_EQ(redact_ui::mark_matches(f.app), 1u);
    const auto& annotations = f.active().report().annotations;
    // One match stays one annotation even when it is broken over lines; the line break shows up as
    // a second quad inside it. The size is asserted first because the next lines index the list.
    ASSERT_EQ(annotations.size(), 1u);
    EXPECT_EQ(annotations[0].subtype, "Redact");
    EXPECT_EQ(annotations[0].quad_points.size(), 2u);
}

// The words of page 1 with their boxes in page space (y up), from pdftotext -bbox.
std::map<std::string, std::array<double, 4>> word_boxes(const std::string& path) {
    const std::string html = testing::command_output(fmt::format("pdftotext -bbox '{}' -", path));
    std::map<std::string, std::array<double, 4>> out;
    const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        // pdftotext measures y downwards from the top, the PDF upwards from the bottom, so the
        // values are subtracted from the page height of 792 and trade places: yMin 60 and yMax 72
        // become 732 and 720. The map has one entry per word, so a repeated word keeps the box of
        // its last occurrence.
        out[m[5].str()] = {std::stod(m[1]), 792 - std::stod(m[4]), std::stod(m[3]), 792 - std::stod(m[2])};
    }
    return out;
}

TEST(Outcomes, SavedMarksEncloseTheWordsAndCarryOverlayTextOnlyWhenAsked) {
    if (!testing::have_tool("qpdf") || !testing::have_tool("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext missing";
    for (const bool overlay : {false, true}) {
        Fixture f;
        f.open("a.pdf", build(Doc{{{"pay invoice now", "second invoice"}}}));
        redact_ui::redact_search_settings(f.app).query = "invoice";
        // The overlay text is set in both rounds and just the switch differs. The round without it
        // thus proves that text typed earlier is not written to the file.
        redact_ui::redaction_look(f.app).overlay_text = "HIDDEN";
        redact_ui::redaction_look(f.app).use_overlay = overlay;
        ASSERT_EQ(redact_ui::mark_matches(f.app), 2u);
        const std::string path = f.save_active(overlay ? "overlay.pdf" : "plain.pdf");
        const auto boxes = word_boxes(path);
        ASSERT_TRUE(boxes.contains("invoice"));
        const auto json = nlohmann::json::parse(testing::command_output(fmt::format("qpdf --json '{}'", path)));
        std::vector<std::array<double, 4>> quads;  // each quad's bounds
        int with_overlay = 0;
        for (const auto& [key, object] : json.at("qpdf").at(1).items()) {
            // The walk covers the whole object table, where some entries, such as streams, have no
            // dictionary under "value".
            if (!object.contains("value") || !object.at("value").is_object()) continue;
            const auto& v = object.at("value");
            if (v.value("/Subtype", "") != "/Redact") continue;
            if (v.contains("/OverlayText")) ++with_overlay;
            const auto& q = v.at("/QuadPoints");
            // A quad is eight numbers, four corners as x and y, and a mark may hold several in a
            // row. Taking the smallest and largest of each gives the bounds without relying on the
            // order in which the corners were written.
            for (std::size_t i = 0; i + 8 <= q.size(); i += 8) {
                std::array<double, 4> b{1e9, 1e9, -1e9, -1e9};
                for (std::size_t k = 0; k < 8; k += 2) {
                    b[0] = std::min(b[0], q[i + k].get<double>());
                    b[1] = std::min(b[1], q[i + k + 1].get<double>());
                    b[2] = std::max(b[2], q[i + k].get<double>());
                    b[3] = std::max(b[3], q[i + k + 1].get<double>());
                }
                quads.push_back(b);
            }
        }
        EXPECT_EQ(with_overlay, overlay ? 2 : 0);
        ASSERT_EQ(quads.size(), 2u);
        // The first line's word lies inside one of the quads, a point of slack for rounding.
        const auto& w = boxes.at("invoice");
        // Any quad may match, since the object table need not list the marks in reading order. The
        // slack applies to each side: for a word starting at x = 72, a quad may begin as late as
        // 73.
        EXPECT_TRUE(std::ranges::any_of(quads, [&](const std::array<double, 4>& b) {
            return b[0] <= w[0] + 1 && b[1] <= w[1] + 1 && b[2] >= w[2] - 1 && b[3] >= w[3] - 1;
        })) << fmt::format("word {} {} {} {}", w[0], w[1], w[2], w[3]);
    }
}

TEST(Outcomes, RedactionMarkEdit) {
    redact_ui::RedactionAppearance look;
    look.overlay_text = "X";
    look.font = 2;
    // The corners run upper left, upper right, lower left, lower right, for a square of 10 points.
    const annot::Quad quad{0, 10, 10, 10, 0, 0, 10, 0};
    for (const bool use : {false, true}) {
        look.use_overlay = use;
        const engine::AddComment edit = commands::add_comment_op(look, 3, {quad}, "Ann");
        const annot::NewComment& c = edit.comment;
        EXPECT_EQ(c.page, 3u);
        EXPECT_EQ(c.author, "Ann");
        EXPECT_EQ(c.color, (annot::Rgb{0.89, 0.13, 0.13}));
        EXPECT_EQ(c.fill, (annot::Rgb{0, 0, 0}));
        EXPECT_EQ(c.width, 1.0);
        EXPECT_TRUE(c.contents.empty());
        const auto& mark = std::get<annot::RedactionMark>(c.kind.data);
        EXPECT_EQ(mark.quads, std::vector<annot::Quad>{quad});
        // Switching the overlay off empties just its text. Font, colour and alignment are carried
        // either way, so the expectations after this one hold in both rounds; font number 2 is the
        // one named `Cour`.
        EXPECT_EQ(mark.overlay_text, use ? "X" : "");
        EXPECT_EQ(mark.font, annot::OverlayFont::Cour);
        EXPECT_EQ(mark.overlay_color, (annot::Rgb{1, 0, 0}));
        EXPECT_EQ(mark.alignment, 1);
    }
}

// ---- comparison ----

TEST(Outcomes, ComparisonHighlights) {
    using K = compare::DiffKind;
    // Fills in just the newer side, because highlights are drawn on the newer document. A deletion
    // has no place there and so comes with no rectangles.
    auto run = [](K kind, std::uint64_t page, std::vector<compare::Rect> rects) {
        compare::DiffRun r;
        r.kind = kind;
        r.new_side.page = page;
        r.new_side.rects = std::move(rects);
        return r;
    };
    compare::TextDiff text;
    text.changes = {run(K::Inserted, 0, {{10, 10, 20, 20}}), run(K::Deleted, 0, {}),
                    run(K::Replaced, 1, {{0, 0, 5, 5}, {0, 10, 5, 15}})};
    const std::vector<engine::PixelDifference> pixels = {
        {0, {20, 20, 30, 30}},  // touches the inserted words' corner: dropped
        {1, {20, 20, 30, 30}},  // the same rectangle on another page: kept
        {1, {21, 21, 31, 31}},  // overlaps the one before it: kept too
        {1, {1, 1, 2, 2}},      // inside a replaced line: dropped
    };
    const std::vector<Highlight> h = compare_ui::comparison_highlights(text, pixels);
    // Text highlights come first, one per rectangle, so the replacement over two lines gives two.
    // The pixel differences follow in their own colour, unless they touch a text highlight on the
    // same page; touching at one corner is enough. Pixel differences are not compared with each
    // other.
    const std::vector<Highlight> expected = {
        {{10, 10, 20, 20}, 0, {51, 191, 76, 255}}, {{0, 0, 5, 5}, 1, {51, 114, 242, 255}},
        {{0, 10, 5, 15}, 1, {51, 114, 242, 255}},  {{20, 20, 30, 30}, 1, {240, 140, 26, 255}},
        {{21, 21, 31, 31}, 1, {240, 140, 26, 255}},
    };
    EXPECT_EQ(h, expected);
}

TEST(Outcomes, CompareNoticesPanelAndHighlights) {
    struct Case {
        std::string_view what;
        Doc older, newer;
        std::string notice;
        bool only_orange;
    };
    const std::vector<Case> cases = {
        {"a changed picture", {{{"same words here"}}, {}, {}, false, "1 0 0"}, {{{"same words here"}}, {}, {}, false, "0 0 1"},
         "The text is the same", true},
        {"one difference", {{{"one two three"}}}, {{{"one two four"}}}, "1 difference found", false},
        {"three differences", {{{"a b c d e f g"}}}, {{{"a X c Y e Z g"}}}, "3 differences found", false},
        {"a deleted word counts without a highlight", {{{"alpha beta gamma"}}}, {{{"alpha gamma"}}}, "1 difference found",
         false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.open("old.pdf", build(c.older));
        f.open("new.pdf", build(c.newer));
        // The older side is named explicitly, while the newer one is the active tab, here the file
        // opened last. The result records both, which the checks below compare.
        f.app.tools.compare.older = f.app.tabs[0].doc;
        compare_ui::run_compare(f.app);
        EXPECT_EQ(f.notice(), c.notice) << c.what;
        EXPECT_EQ(f.app.shell.side_panel, SidePanel::Compare) << c.what;
        ASSERT_TRUE(f.app.tools.compare.result) << c.what;
        EXPECT_EQ(f.app.tools.compare.result->older, f.app.tabs[0].doc);
        EXPECT_EQ(f.app.tools.compare.result->newer, f.app.tabs[1].doc);
        const auto& h = f.tab().comparison_highlights;
        // The emptiness test matters: `all_of` is true for an empty list, so a run without
        // highlights would otherwise pass as all orange.
        const bool orange = !h.empty() && std::ranges::all_of(h, [](const Highlight& x) {
            return x.colour == std::array<std::uint8_t, 4>{240, 140, 26, 255};
        });
        if (c.only_orange) {
            EXPECT_TRUE(orange) << c.what;
        }
        if (c.what.starts_with("a deleted")) {
            EXPECT_TRUE(std::ranges::none_of(h, [](const Highlight& x) { return x.colour[0] == 229; })) << c.what;
        }
    }
}

TEST(Outcomes, CompareAgainReplacesThisTabsHighlightsAndAClosedOlderOnlyPosts) {
    Fixture f;
    f.open("old.pdf", build(Doc{{{"one two three"}}}));
    f.open("other.pdf", build(Doc{{{"x"}}}));
    f.open("new.pdf", build(Doc{{{"one two four"}}}));
    // A highlight on a tab that takes no part in the comparison. It must still be there after two
    // runs.
    f.app.tabs[1].comparison_highlights = {{{1, 1, 2, 2}, 0, {1, 2, 3, 4}}};
    f.app.tools.compare.older = f.app.tabs[0].doc;
    compare_ui::run_compare(f.app);
    const std::vector<Highlight> first = f.tab().comparison_highlights;
    ASSERT_FALSE(first.empty());
    compare_ui::run_compare(f.app);
    // Equal lists show that a second run replaces the highlights; appending them would double the
    // list.
    EXPECT_EQ(f.tab().comparison_highlights, first);
    EXPECT_EQ(f.app.tabs[1].comparison_highlights.size(), 1u);

    f.app.close_tab(0);
    // Closing the first tab moves the others down, so the new file is now at index 1. The older
    // document is still set but no longer open, and the run posts a message without touching the
    // highlights or opening the panel.
    f.app.active_tab = 1;
    f.app.shell.side_panel.reset();
    compare_ui::run_compare(f.app);
    EXPECT_EQ(f.notice(), "no such document");
    EXPECT_EQ(f.tab().comparison_highlights, first);
    EXPECT_FALSE(f.app.shell.side_panel);

    f.app.tools.compare.older.reset();
    f.app.notice = {};
    compare_ui::run_compare(f.app);  // no partner: nothing
    EXPECT_FALSE(f.app.notice.text);
}

// ---- accessibility ----

TEST(Outcomes, CheckedPages) {
    struct Case {
        std::uint64_t first, last;
        std::vector<std::size_t> pages;
    };
    // Typed pages start at 1, the result at 0: 2 to 4 gives {1, 2, 3}. A last page before the
    // first is raised to it, so 4 to 2 checks page 4 alone. 0 to 3 begins at the first page, and 0
    // to 0 gives an empty list.
    const std::vector<Case> cases = {{2, 4, {1, 2, 3}}, {4, 2, {3}}, {0, 0, {}}, {0, 3, {0, 1, 2}}, {1, 1, {0}}};
    for (const Case& c : cases) {
        A11yOptions options;
        options.all_pages = false;
        options.first_page = c.first;
        options.last_page = c.last;
        EXPECT_EQ(a11y_ui::checked_pages(options), c.pages) << c.first << " " << c.last;
    }
    // No list at all means the whole document and is different from an empty list, which names no
    // page.
    EXPECT_EQ(a11y_ui::checked_pages(A11yOptions{}), std::nullopt);
}

TEST(Outcomes, AccessibilityCheckNotices) {
    const std::uint8_t tagged = *a11y::rule_from_id("tagged-pdf");
    struct Case {
        std::string_view what;
        std::set<std::uint8_t> rules, skipped;
        std::string notice;
    };
    // The file is untagged, so the one chosen rule is bound to fail. Skipping wins over choosing:
    // with the rule in both sets nothing is reported as a problem.
    const std::vector<Case> cases = {
        {"no rule fails", {}, {}, "The checker found no problems in this document."},
        {"one failed rule", {tagged}, {},
         "The checker found 1 problem which may prevent the document from being fully accessible."},
        {"a skipped failing rule", {tagged}, {tagged}, "The checker found no problems in this document."},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.open("a.pdf", numbered(1));
        a11y_ui::a11y_options(f.app).checks.rules = c.rules;
        f.app.tools.accessibility.skipped_rules = c.skipped;
        a11y_ui::run_check(f.app);
        EXPECT_EQ(f.notice(), c.notice) << c.what;
        EXPECT_EQ(f.app.shell.side_panel, SidePanel::Accessibility) << c.what;
        ASSERT_TRUE(f.app.tools.accessibility.report) << c.what;
        EXPECT_EQ(f.app.tools.accessibility.results_doc, f.tab().doc);
        // The rule's number is also its position in the report. The assertion checks that, so the
        // following lines can't examine another rule by mistake.
        const a11y::RuleResult& result = f.app.tools.accessibility.report->at(tagged);
        ASSERT_EQ(result.rule, tagged);
        if (!c.skipped.empty()) {
            EXPECT_EQ(result.status, a11y::RuleStatus::Skipped) << c.what;
            EXPECT_TRUE(result.findings.empty()) << c.what;
        }
    }
}

TEST(Outcomes, TwoFailedRulesAreProblems) {
    Fixture f;
    f.open("a.pdf", numbered(1));
    a11y_ui::run_check(f.app);  // the default rules: an untagged file fails several
    std::size_t failed = 0;
    // Each comparison adds 0 or 1. The expected number is counted from the report and not written
    // down, so the test keeps working when the default rules change, as long as at least two fail
    // and the plural is used.
    for (const a11y::RuleResult& r : *f.app.tools.accessibility.report) failed += r.status == a11y::RuleStatus::Failed;
    ASSERT_GE(failed, 2u);
    EXPECT_EQ(f.notice(), fmt::format("The checker found {} problems which may prevent the document from being fully "
                                      "accessible.",
                                      failed));
}

TEST(Outcomes, ReportOfAnUncheckedDocumentChecksOnceAndWritesOneFile) {
    // One ending is removed, in either case of letters, so "a.pdf.pdf" keeps its inner ".pdf".
    const std::vector<std::pair<std::string, std::string>> cases = {{"Scan.PDF", "Scan Accessibility Report.html"},
                                                                     {"a.pdf.pdf", "a.pdf Accessibility Report.html"},
                                                                     {"notes.txt.pdf", "notes.txt Accessibility Report.html"}};
    for (const auto& [name, file] : cases) {
        Fixture f;
        f.open(name, numbered(1));
        f.answer_folder();
        // Saving a report without earlier results runs the check first, and the check would write
        // a report of its own under this flag. The single dialog request below proves that it does
        // not, and the flag must be back to true afterwards.
        a11y_ui::a11y_options(f.app).create_report = true;
        a11y_ui::save_report(f.app);
        EXPECT_TRUE(a11y_ui::a11y_options(f.app).create_report);
        EXPECT_EQ(f.context->asked.size(), 1u) << name;
        EXPECT_EQ(f.context->asked.at(0).title, "Save the accessibility report");
        ASSERT_EQ(f.written(), std::vector<std::string>{file}) << name;
        const std::string page = testing::read_file((f.dir / file).string());
        // The date comes from the fixture's fixed clock, so the page can be compared with a
        // constant.
        EXPECT_NE(page.find("2026-03-07"), std::string::npos);
        EXPECT_TRUE(f.app.tools.accessibility.report);
    }
}

TEST(Outcomes, CheckWithTheReportFlagWritesTheReport) {
    Fixture f;
    f.open("a.pdf", numbered(1));
    f.answer_folder();
    a11y_ui::a11y_options(f.app).create_report = true;
    a11y_ui::run_check(f.app);
    EXPECT_EQ(f.written(), std::vector<std::string>{"a Accessibility Report.html"});
}

// ---- protection ----

TEST(Outcomes, ProtectEdit) {
    dialogs::ProtectState state;
    state.password = "secret";
    // The confirmation differs on purpose: building the request does not compare the two fields,
    // so a caller has to do that before applying it.
    state.confirm = "other";
    state.changes = 3;
    engine::ProtectRequest r = dialogs::protect_edit(state).request;
    EXPECT_EQ(r.open_password, "secret");
    EXPECT_EQ(r.permissions_password, std::nullopt);
    EXPECT_FALSE(r.allow_copy);
    EXPECT_TRUE(r.allow_accessibility);
    EXPECT_TRUE(r.encrypt_metadata);
    EXPECT_EQ(r.printing, 2);
    EXPECT_EQ(r.method, 3);
    EXPECT_EQ(r.changes, 3);
    // The same typed password moves from one field to the other: for viewing it is needed to open
    // the file, otherwise it guards the permissions. The other field must be absent, not an empty
    // string.
    state.for_viewing = false;
    r = dialogs::protect_edit(state).request;
    EXPECT_EQ(r.open_password, std::nullopt);
    EXPECT_EQ(r.permissions_password, "secret");
}

TEST(Outcomes, APasswordThatGuardsChangesOpensWithout) {
    if (!testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    Fixture f;
    f.open("a.pdf", numbered(1));
    dialogs::ProtectState state;
    state.password = "owner-only";
    state.for_viewing = false;
    ASSERT_TRUE(f.app.apply_edit(dialogs::protect_edit(state)));
    const std::string path = f.save_active("protected.pdf");
    // 3: encrypted, and no password is needed to open it.
    EXPECT_EQ(testing::run_status(fmt::format("qpdf --requires-password '{}'", path)), 3);
    // Called without a password, so success also shows that the encryption details can be read by
    // someone who has none.
    EXPECT_EQ(testing::run_status(fmt::format("qpdf --show-encryption '{}'", path)), 0);
}

TEST(Outcomes, CommandsPrepareTheirDialogsRecords) {
    Fixture f;
    f.open("a.pdf", numbered(3));
    f.tab().current_page = 1;
    // Stale values are planted first, so the expectations below can hold only if the command fills
    // in the record: from page 2, the current page counted from 1, to page 3, the last one.
    redact_ui::redact_pages_settings(f.app) = {9, 9, false};
    EXPECT_TRUE(f.app.run_command("redact.pages"));
    EXPECT_EQ((std::tuple{redact_ui::redact_pages_settings(f.app).from, redact_ui::redact_pages_settings(f.app).to, redact_ui::redact_pages_settings(f.app).current_page}),
              (std::tuple{std::uint64_t{2}, std::uint64_t{3}, true}));
    EXPECT_EQ(f.app.dialog, Dialog{Dialog::Kind::RedactPages});
    // A password typed earlier must not be waiting when the dialog is opened again, and the choice
    // between viewing and changes returns to viewing.
    dialogs::protect_settings(f.app).password = "typed";
    dialogs::protect_settings(f.app).for_viewing = false;
    EXPECT_TRUE(f.app.run_command("protect.password"));
    EXPECT_TRUE(dialogs::protect_settings(f.app).password.empty());
    EXPECT_TRUE(dialogs::protect_settings(f.app).for_viewing);
    EXPECT_EQ(f.app.dialog, Dialog{Dialog::Kind::Protect});
    // With pages selected, the dialog starts on the selection, which is choice 1 as in the rotate
    // cases above, and its range still ends at the last page.
    f.tab().selected_pages = {0, 2};
    EXPECT_TRUE(f.app.run_command("page.rotate_dialog"));
    EXPECT_EQ((std::pair{dialogs::rotate_settings(f.app).pages, dialogs::rotate_settings(f.app).to}), (std::pair{std::uint8_t{1}, std::uint64_t{3}}));
}

// ---- choosing a file to insert ----

TEST(Outcomes, InsertPagesFromAChosenFile) {
    Fixture f;
    files::choose_file_to_insert(f.app);
    EXPECT_EQ(f.notice(), "Open a document first");
    files::choose_replacement_file(f.app);
    EXPECT_EQ(f.notice(), "Open a document first");
    f.open("a.pdf", numbered(3));
    const std::string two = (f.dir / "two.pdf").string();
    testing::write_file(two, numbered(2));
    // The scripted answer stays in place, so the same file is inserted twice: directly, from 3
    // pages to 5, and then through the request left on the tab, from 5 to 7.
    f.context->pick = two;
    files::choose_file_to_insert(f.app);
    EXPECT_EQ(f.context->asked.back().extensions, std::vector<std::string>{"pdf"});
    EXPECT_EQ(f.active().pages().size(), 5u);
    f.tab().page_action = 2;  // a panel asking to insert from a file
    // The tab just holds a request number. The insertion happens when the application works
    // through pending requests, so without this call the count would stay at 5.
    f.app.run_pending_request();
    EXPECT_EQ(f.active().pages().size(), 7u);
    f.context->pick = (f.dir / "missing.pdf").string();
    files::choose_file_to_insert(f.app);
    EXPECT_TRUE(f.notice().starts_with("Couldn't read ")) << f.notice();
    EXPECT_EQ(f.active().pages().size(), 7u);
}

}  // namespace
}  // namespace qw::ui
