// The page range row and the output dialogs: their pure rules in tables, their bodies on headless
// frames under the dialog driver.
#include <gtest/gtest.h>
#include <imgui.h>

#include <fmt/format.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_context.hpp"
#include "headless.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "dialogs/dialog_kit.hpp"
#include "app/dialog_layer.hpp"
#include "dialogs/dialogs.hpp"
#include "core/jobs.hpp"
#include "dialogs/dialog_marks.hpp"
#include "dialogs/dialog_print.hpp"
#include "tools/dialog_export.hpp"
#include "tools/dialog_recognize.hpp"
#include "dialogs/page_range_row.hpp"
#include "widgets/registry.hpp"

namespace qw::ui {
namespace {

using engine::PageParity;

// Draws the page range row alone in a window, without a dialog around it, so a lookup by role (a
// slider, a combo box) can only meet nodes that belong to the row.
class RangeRow : public headless::Frames {
protected:
    // Runs one headless frame. The range is passed by reference and belongs to the test, so
    // whatever the row writes, on drawing or after a click, can be read from the caller's object
    // once the frame is over.
    void draw(PageRangeChoice& range, std::size_t pages) {
        headless::frame(registry_, [&] {
            widgets::begin_window("##range");
            dialogs::page_range_row(range, pages);
            widgets::end_window();
        });
    }
    const Node* node(std::string_view label) const { return headless::node(registry_, label); }
};

TEST_F(RangeRow, AFreshRangeCoversTheDocumentAndAllPagesDisablesTheNumbers) {
    PageRangeChoice range;
    draw(range, 10);
    // After one draw for a ten-page document the end of the range is 10, so the row itself adapts
    // a fresh choice to the page count it is given.
    EXPECT_EQ(range.to, 10u);
    ASSERT_TRUE(node("All pages"));
    EXPECT_EQ(node("All pages")->toggled, Toggled::True);
    EXPECT_EQ(node("Pages from")->toggled, Toggled::False);
    // A lambda rather than a stored list: the registry is read again at each call, so the check
    // after the click looks at the nodes of the latest frame and not at pointers from an earlier
    // one.
    const auto sliders = [&] {
        std::vector<const Node*> found;
        for (const Node& n : registry_.nodes())
            if (n.role == Role::Slider) found.push_back(&n);
        return found;
    };
    ASSERT_EQ(sliders().size(), 2u);
    EXPECT_TRUE(sliders()[0]->disabled);

    registry_.request_click(node("Pages from")->id);
    draw(range, 10);
    // The click is requested between frames and taken up during a draw. The second draw lets the
    // row show the changed choice, so that the disabled flags read below belong to "Pages from".
    draw(range, 10);
    EXPECT_FALSE(range.all_pages);
    EXPECT_FALSE(sliders()[1]->disabled);
    ASSERT_TRUE(node("Subset"));
    // The combo box is found by its role because the check needs its current value, not the
    // caption "Subset" looked up above.
    const Node* subset = nullptr;
    for (const Node& n : registry_.nodes())
        if (n.role == Role::ComboBox) subset = &n;
    ASSERT_TRUE(subset);
    EXPECT_EQ(subset->value, "All pages in range");
}

TEST_F(RangeRow, ARangeIsNeitherSwappedNorCutByTheRow) {
    // The fields are first page, last page, parity and the all-pages flag. A range from 7 to 3
    // stays as typed and simply selects nothing: to_pages gives an empty list and does not turn it
    // into 3 to 7.
    PageRangeChoice range{7, 3, PageParity::All, false};
    draw(range, 10);
    EXPECT_EQ(range.from, 7u);
    EXPECT_EQ(range.to, 3u);
    EXPECT_TRUE(range.to_pages(10).empty());
    PageRangeChoice longer{8, 12, PageParity::All, false};
    draw(longer, 10);
    EXPECT_EQ(longer.to, 12u);  // to_pages cuts it
    // Page numbers in the range count from one, page indices from zero: 8 to 12 in a ten-page
    // document leaves pages 8, 9 and 10, which are the indices 7, 8 and 9.
    EXPECT_EQ(longer.to_pages(10), (std::vector<std::size_t>{7, 8, 9}));
}

TEST(RangeRowLabels, Subsets) {
    EXPECT_EQ(dialogs::subset_label(PageParity::All), "All pages in range");
    EXPECT_EQ(dialogs::subset_label(PageParity::EvenNumbered), "Even pages only");
    EXPECT_EQ(dialogs::subset_label(PageParity::OddNumbered), "Odd pages only");
}

// The dialog driver over an application record, on headless frames.
class OutputFrames : public headless::Frames {
protected:
    // The base set-up goes first because GetIO needs a current ImGui context. The mouse button is
    // then set to released, so no test begins with a press held over.
    void SetUp() override {
        headless::Frames::SetUp();
        ImGui::GetIO().MouseDown[0] = false;
        app_.context = &desktop_;
    }
    // Opens a document of blank-named letter pages from memory. A failing ASSERT here returns from
    // this helper and not from the test that called it, so the lines after open() still run.
    void open(std::size_t pages, std::string name = "Report.pdf") {
        const std::string pdf = testing::PdfBuilder::letter_pages(pages).build();
        ASSERT_TRUE(app_.open_bytes(name, std::nullopt, testing::shared(pdf)));
    }
    // One frame of the whole dialog layer: run_outcome draws the dialog held in app_ and acts on
    // what the user chose in it, which is why a click on OK or Cancel can clear app_.dialog within
    // this call.
    void frame() { headless::frame(registry_, [&] { run_outcome(app_); }); }
    // Sets the dialog directly instead of going through a command, then draws twice, so that the
    // checks read a frame that follows the one in which the dialog first appeared.
    void show(Dialog dialog) {
        app_.dialog = dialog;
        frame();
        frame();
    }
    // Takes the first clickable node with this label, so a heading or plain text with the same
    // words is passed over. It draws one frame to deliver the click; a test that wants to see the
    // widgets redrawn from the new state calls frame() once more.
    void click(std::string_view label) {
        const Node* n = nullptr;
        for (const Node& each : registry_.nodes())
            if (each.label == label && each.clickable && !n) n = &each;
        ASSERT_TRUE(n) << label;
        registry_.request_click(n->id);
        frame();
    }
    const Node* node(std::string_view label) const { return headless::node(registry_, label); }
    // A missing OK button counts as disabled. A true result therefore does not prove that the
    // dialog was drawn, and the tests also look for a heading or another label of the dialog.
    bool ok_disabled() const {
        const Node* ok = node("OK");
        return !ok || ok->disabled;
    }

    App app_;
    // Stands in for the desktop: a test puts the answer to the next file or folder question in
    // pick, an empty pick means that the user cancelled, and the questions put to it collect in
    // asked.
    testing_support::FakeContext desktop_;
};

using marks_ui::MarksState;

TEST(MarksRules, HeadingsTokensAndMargins) {
    EXPECT_EQ(marks_ui::heading(MarksKind::HeaderFooter, false), "Add Header and Footer");
    EXPECT_EQ(marks_ui::heading(MarksKind::Background, true), "Update Background");
    EXPECT_EQ(marks_ui::applies_to(0), "Applies to 0 pages");
    EXPECT_EQ(marks_ui::applies_to(1), "Applies to 1 page");
    // There are 72 points to an inch, so half an inch is 36 points and ten inches are 720;
    // inches() goes the other way.
    EXPECT_EQ(marks_ui::points(0.5), 36);
    EXPECT_EQ(marks_ui::points(10), 720);
    EXPECT_EQ(marks_ui::inches(36), 0.5);
    // What a box shows is its stored text without the token brackets. Brackets around a single
    // space leave that space, and doubled brackets vanish as well, so "<<<<1>>>>" is shown as "1".
    EXPECT_EQ(marks_ui::shown_box_text("<<Page 1 of n>>"), "Page 1 of n");
    EXPECT_EQ(marks_ui::shown_box_text("<<1>>"), "1");
    EXPECT_EQ(marks_ui::shown_box_text("<< >>"), " ");
    EXPECT_EQ(marks_ui::shown_box_text("<<<<1>>>>"), "1");

    MarksState state;
    state.header_footer.texts[3] = "Left";
    state.focused_box = 3;
    // The token goes into the box that has the focus, behind the text already there: box 3 holds
    // "Left" and keeps it in front of the page token.
    marks_ui::insert_token(state, marks_ui::kNumberTokens[4]);
    EXPECT_EQ(state.header_footer.texts[3], "Left<<Page 1 of n>>");
}

// OK needs two things at once: something to draw for the chosen kind and source, and at least one
// page in the range. Each row of the table starts from a new MarksState, so rows cannot affect one
// another.
TEST(MarksRules, OkNeedsContentAndAPage) {
    struct Case {
        const char* what;
        MarksKind kind;
        // A plain function pointer, so the lambdas in the table cannot capture anything; all they
        // can change is the state handed to them.
        void (*change)(MarksState&);
        std::size_t pages;
        bool ok;
    };
    const Case cases[] = {
        {"six blank boxes", MarksKind::HeaderFooter, [](MarksState& s) { s.header_footer.texts.fill("  \t"); }, 3, false},
        {"one footer", MarksKind::HeaderFooter, [](MarksState& s) { s.header_footer.texts[4] = "x"; }, 3, true},
        {"even of one page", MarksKind::HeaderFooter,
         [](MarksState& s) {
             s.header_footer.texts[4] = "x";
             // Page 1 is the sole page and is odd, so the even subset is empty and OK stays
             // disabled although a footer has been typed.
             s.range.subset = engine::PageParity::EvenNumbered;
         },
         1, false},
        {"empty watermark", MarksKind::Watermark, [](MarksState&) {}, 3, false},
        {"watermark text", MarksKind::Watermark, [](MarksState& s) { s.watermark.text = " DRAFT "; }, 3, true},
        {"file without a file", MarksKind::Watermark,
         [](MarksState& s) {
             s.watermark.text = "DRAFT";
             // The source decides what counts as content. With File chosen and no file present,
             // the text "DRAFT" does not help.
             s.source = marks_ui::Source::File;
         },
         3, false},
        {"colour background", MarksKind::Background, [](MarksState&) {}, 3, true},
        {"file background without a file", MarksKind::Background,
         [](MarksState& s) { s.source = marks_ui::Source::File; }, 3, false},
        {"file background", MarksKind::Background,
         [](MarksState& s) {
             s.source = marks_ui::Source::File;
             s.file = marks_ui::ChosenPicture{"a.png", testing::shared("\x89PNG")};
         },
         3, true},
    };
    for (const Case& c : cases) {
        MarksState state;
        c.change(state);
        EXPECT_EQ(marks_ui::ok_enabled(state, c.kind, c.pages), c.ok) << c.what;
    }
}

TEST(MarksRules, WatermarkPreviewRules) {
    marks_ui::WatermarkSettings wm;
    // An empty text is previewed as a sample word. The sample is a hint and not content: an empty
    // watermark still keeps OK disabled, as the table above shows.
    EXPECT_EQ(marks_ui::shown_watermark_text(wm), "CONFIDENTIAL");
    wm.text = "  A  ";
    EXPECT_EQ(marks_ui::shown_watermark_text(wm), "A");
    // The fitted size is held between 6 and 80: a single letter in a 100 by 100 area would grow
    // past 80, and 200 letters would shrink below 6.
    EXPECT_EQ(marks_ui::watermark_preview_size(wm, 100, 100, 1), 80);  // clamped above
    wm.text = std::string(200, 'x');
    EXPECT_EQ(marks_ui::watermark_preview_size(wm, 100, 100, 1), 6);  // clamped below
    wm.fit_to_page = false;
    wm.font_size = 72;
    // With a fixed size the last argument scales the font: 72 at 0.25 gives 18. For size 6 the
    // product is 1.5, which is raised to 5, a lower floor than the 6 used for fitted text.
    EXPECT_DOUBLE_EQ(marks_ui::watermark_preview_size(wm, 100, 100, 0.25), 18);
    wm.font_size = 6;
    EXPECT_DOUBLE_EQ(marks_ui::watermark_preview_size(wm, 100, 100, 0.25), 5);

    // The result is the position among the angle choices: -45 is 0, 0 is 1 and 45 is 2. An angle
    // that is not exactly one of them, such as 44.9, gives no position instead of the nearest one.
    EXPECT_EQ(marks_ui::rotation_label(45), 2u);
    EXPECT_EQ(marks_ui::rotation_label(-45), 0u);
    EXPECT_EQ(marks_ui::rotation_label(0), 1u);
    EXPECT_FALSE(marks_ui::rotation_label(44.9));

    // Colour parts are multiplied by the opacity before rounding to bytes: 0.5 times 0.5 times 255
    // is 63.75, stored as 64, and the alpha of 127.5 becomes 128. At opacity 0 the colour parts
    // vanish too.
    EXPECT_EQ(marks_ui::premultiplied({1, 0.5, 0}, 0.5), (theme::Colour{128, 64, 0, 128}));
    EXPECT_EQ(marks_ui::premultiplied({0.6, 0.6, 0.6}, 0), (theme::Colour{0, 0, 0, 0}));
    EXPECT_EQ(marks_ui::premultiplied({0.6, 0.6, 0.6}, 1), (theme::Colour{153, 153, 153, 255}));

    // The leading bytes decide, not the name: "a.pdf" with the cut-off start "%PD" is not taken
    // for a PDF.
    EXPECT_TRUE(marks_ui::is_pdf({"a.pdf", testing::shared("%PDF-1.7")}));
    EXPECT_FALSE(marks_ui::is_pdf({"a.pdf", testing::shared("%PD")}));
    EXPECT_FALSE(marks_ui::is_pdf({"a.png", testing::shared("\x89PNG")}));
}

TEST(MarksRules, TheEditCarriesTheSettings) {
    MarksState state;
    state.watermark.text = "DRAFT";
    state.watermark.font_size = 40;
    state.replace = true;
    state.source = marks_ui::Source::File;
    state.file = marks_ui::ChosenPicture{"logo.pdf", testing::shared("%PDF-1.7")};
    state.file_page = 3;
    // The operation is kept in a named variable because std::get returns a reference into it; on a
    // temporary, wm would dangle after this statement. The same holds for sized_op and hf_op
    // below.
    const engine::EditOp fitted = marks_ui::marks_edit(state, MarksKind::Watermark, {1, 2});
    const auto& wm = std::get<engine::SetWatermark>(fitted.value);
    EXPECT_EQ(wm.pages, (engine::PageList{1, 2}));
    // The stored size 40 is ignored while the watermark is fitted to the page; size 0 in the edit
    // asks for fitting.
    EXPECT_EQ(wm.settings.font_size, 0);  // fitted
    EXPECT_TRUE(wm.update);
    ASSERT_TRUE(wm.picture);
    // The dialog counts the pages of the chosen file from one and the edit from zero, so page 3
    // becomes 2.
    EXPECT_EQ(wm.picture->page, 2u);
    EXPECT_EQ(wm.picture->bytes, state.file->bytes);  // shared, not copied

    state.watermark.fit_to_page = false;
    // The chosen file stays in the state, but with the source back on text the edit carries no
    // picture. With fitting off, the size of 40 now reaches the edit.
    state.source = marks_ui::Source::TextOrColour;
    const engine::EditOp sized_op = marks_ui::marks_edit(state, MarksKind::Watermark, {0});
    const auto& sized = std::get<engine::SetWatermark>(sized_op.value);
    EXPECT_EQ(sized.settings.font_size, 40);
    EXPECT_FALSE(sized.picture);

    // The four margins stand in the order top, bottom, left, right. Four different values are
    // used, so that two swapped sides would fail the comparison below.
    state.header_footer.margins = {36, 18, 72, 54};
    state.header_footer.start_number = 7;
    const engine::EditOp hf_op = marks_ui::marks_edit(state, MarksKind::HeaderFooter, {0});
    const auto& hf = std::get<engine::SetHeaderFooter>(hf_op.value);
    EXPECT_EQ((std::array{hf.settings.top_margin, hf.settings.bottom_margin, hf.settings.left_margin,
                          hf.settings.right_margin}),
              (std::array<double, 4>{36, 18, 72, 54}));
    EXPECT_EQ(hf.settings.first_page_number, 7u);
    EXPECT_EQ(hf.settings.font_size, 8);
}

// No box has been clicked before the date is inserted, so the token must go to the box focused
// from the start, which is box 1, the centre header.
TEST_F(OutputFrames, InsertDateRightAfterStartWritesTheCentreHeader) {
    open(3);
    show(Dialog::marks(MarksKind::HeaderFooter));
    ASSERT_TRUE(node("Add Header and Footer"));
    EXPECT_TRUE(ok_disabled());
    EXPECT_TRUE(node("Applies to 3 pages"));
    EXPECT_TRUE(node("Preview: page 1 of 3"));
    click("Insert Date");
    EXPECT_EQ(marks_ui::marks_settings(app_).header_footer.texts[1], "<<m/d/yyyy>>");
    // The click was handled while its frame was being drawn. Another frame is needed so that the
    // state of OK is read after the text had changed.
    frame();
    EXPECT_FALSE(ok_disabled());
    click("OK");
    EXPECT_FALSE(app_.dialog);
    EXPECT_TRUE(app_.session.find(app_.tabs[0].doc)->dirty());
    EXPECT_EQ(marks_ui::marks_settings(app_).header_footer.texts[1], "<<m/d/yyyy>>");  // kept for the next use
}

// Running the command a second time must find the token of the first run and not add another. No
// frame is drawn: the command writes the text and the focused box straight into the settings.
TEST_F(OutputFrames, BatesTwiceLeavesOneToken) {
    open(2);
    ASSERT_TRUE(app_.execute_command("edit.bates"));
    ASSERT_TRUE(app_.execute_command("edit.bates"));
    EXPECT_EQ(marks_ui::marks_settings(app_).header_footer.texts[5], "<<Bates Number#6#1##>>");
    EXPECT_EQ(marks_ui::marks_settings(app_).focused_box, 5);
}

TEST_F(OutputFrames, EvenPagesOfOnePageDisableOk) {
    open(1);
    // The settings belong to the application record and are filled in before the dialog opens, so
    // this also relies on opening leaving the texts and the range as they are.
    marks_ui::marks_settings(app_).header_footer.texts[4] = "Footer";
    marks_ui::marks_settings(app_).range.subset = engine::PageParity::EvenNumbered;
    show(Dialog::marks(MarksKind::HeaderFooter));
    EXPECT_TRUE(node("Applies to 0 pages"));
    EXPECT_TRUE(ok_disabled());
}

TEST_F(OutputFrames, UpdateBackgroundSaysSoAndAddKeepsTheColour) {
    open(2);
    marks_ui::marks_settings(app_).background.colour = {0.2, 0.4, 0.6};
    // The replace flag alone turns the same dialog from "Add" into "Update": it changes the
    // heading and brings in the note about the existing background. Cancel closes the dialog but
    // leaves the colour in the record.
    marks_ui::marks_settings(app_).replace = true;
    show(Dialog::marks(MarksKind::Background));
    EXPECT_TRUE(node("Update Background"));
    EXPECT_TRUE(node("Replaces the existing one on those pages."));
    EXPECT_FALSE(ok_disabled());
    click("Cancel");
    EXPECT_FALSE(app_.dialog);
    marks_ui::marks_settings(app_).replace = false;
    show(Dialog::marks(MarksKind::Background));
    EXPECT_TRUE(node("Add Background"));
    EXPECT_FALSE(node("Replaces the existing one on those pages."));
    EXPECT_EQ(marks_ui::marks_settings(app_).background.colour, (std::array<double, 3>{0.2, 0.4, 0.6}));
}

TEST_F(OutputFrames, WatermarkSizeTurnsTo72AndPageNumberOnlyForPdf) {
    open(2);
    show(Dialog::marks(MarksKind::Watermark));
    ASSERT_TRUE(node("Add Watermark"));
    EXPECT_EQ(marks_ui::marks_settings(app_).watermark.font_size, 72);
    EXPECT_TRUE(ok_disabled());  // the preview shows the hint text
    EXPECT_TRUE(node("45\u00B0")->selected.value_or(false));
    marks_ui::marks_settings(app_).source = marks_ui::Source::File;
    frame();
    EXPECT_TRUE(node("No file chosen"));
    // The bytes of this file do not start like a PDF, so there is no page to choose. The next file
    // does, and the "Page number" row appears.
    marks_ui::marks_settings(app_).file = marks_ui::ChosenPicture{"logo.png", testing::shared("\x89PNG\r\n")};
    frame();
    EXPECT_TRUE(node("logo.png"));
    EXPECT_FALSE(node("Page number"));
    marks_ui::marks_settings(app_).file = marks_ui::ChosenPicture{"logo.pdf", testing::shared("%PDF-1.7")};
    frame();
    EXPECT_TRUE(node("Page number"));
    // The watermark text is still empty here; with a file as the source, the chosen file is
    // content enough.
    EXPECT_FALSE(ok_disabled());
}

TEST_F(OutputFrames, AWatermarkOnTwoPagesAndItsUpdate) {
    // The result is checked with outside tools on the saved file, so the test is skipped where
    // either of them is not installed.
    if (!testing::have_tool("pdftotext") || !testing::have_tool("qpdf")) GTEST_SKIP() << "pdftotext or qpdf missing";
    const std::string pdf = testing::PdfBuilder::text_pages({"one", "two", "three", "four"}).build();
    ASSERT_TRUE(app_.open_bytes("Report.pdf", std::nullopt, testing::shared(pdf)));
    marks_ui::marks_settings(app_).watermark.text = "DRAFT";
    marks_ui::marks_settings(app_).watermark.opacity = 0.5;
    marks_ui::marks_settings(app_).range = {2, 3, PageParity::All, false};
    show(Dialog::marks(MarksKind::Watermark));
    EXPECT_TRUE(node("Applies to 2 pages"));
    click("OK");
    const std::filesystem::path dir = testing::scratch_folder("watermark");
    // Writes the document in full and has qpdf check its structure. EXPECT is used because an
    // ASSERT macro returns without a value and cannot stand in a lambda that returns the path.
    const auto save = [&](const std::string& name) {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(app_.session.save_as(app_.tabs[0].doc, path, engine::SaveMode::Full));
        EXPECT_EQ(testing::run_status(fmt::format("qpdf --check '{}' >/dev/null", path)), 0);
        return path;
    };
    // The turned text comes out a letter a line: compared without white space.
    const auto page_text = [](const std::string& path, int page) {
        // The page number is used as both first and last page, so the text comes from that page
        // alone; the final dash sends it to standard output.
        std::string text = testing::command_output(fmt::format("pdftotext -raw -f {0} -l {0} '{1}' -", page, path));
        // The cast matters: std::isspace is undefined for negative values, which a plain char can
        // hold for bytes above 127.
        std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
        return text;
    };
    const std::string drafted = save("draft.pdf");
    // Two truths are compared, so a watermark missing on pages 2 and 3 fails just as one that
    // strays onto pages 1 and 4.
    for (int page = 1; page <= 4; ++page)
        EXPECT_EQ(page_text(drafted, page).find("DRAFT") != std::string::npos, page == 2 || page == 3) << page;
    EXPECT_NE(testing::command_output(fmt::format("qpdf --json '{}'", drafted)).find("\"/ca\": 0.5"), std::string::npos);

    marks_ui::marks_settings(app_).watermark.text = "FINAL";
    // The range of 2 to 3 and the other settings remain from the first use. The update command
    // opens the same dialog in its replacing form, and two frames bring it up as in show().
    ASSERT_TRUE(app_.execute_command("edit.watermark.update"));
    frame();
    frame();
    EXPECT_TRUE(node("Update Watermark"));
    click("OK");
    const std::string finals = save("final.pdf");
    for (int page = 1; page <= 4; ++page) {
        const std::string text = page_text(finals, page);
        // The old text must be gone from all four pages, while the new one appears on pages 2 and
        // 3. If the update merely added a second watermark, "DRAFT" would still be found.
        EXPECT_EQ(text.find("DRAFT"), std::string::npos) << page;
        EXPECT_EQ(text.find("FINAL") != std::string::npos, page == 2 || page == 3) << page;
    }
}

TEST_F(OutputFrames, BrowseReadsTheFileOnceAndAnUnreadableOneLeavesNone) {
    open(1);
    const std::string folder = ::testing::TempDir();
    const std::string path = folder + "/mark.pdf";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("%PDF-1.7 body", f);
        // Closing flushes the buffered text to disk. Without it the dialog might read an empty
        // file when Browse is clicked.
        std::fclose(f);
    }
    marks_ui::marks_settings(app_).source = marks_ui::Source::File;
    desktop_.pick = path;
    show(Dialog::marks(MarksKind::Background));
    click("Browse\u2026");
    ASSERT_TRUE(marks_ui::marks_settings(app_).file);
    EXPECT_EQ(marks_ui::marks_settings(app_).file->name, "mark.pdf");
    // "%PDF-1.7 body" has 13 characters, and fputs writes no terminating zero, so the stored bytes
    // are exactly the content of the file.
    EXPECT_EQ(marks_ui::marks_settings(app_).file->bytes->size(), 13u);
    ASSERT_EQ(desktop_.asked.size(), 1u);
    EXPECT_EQ(desktop_.asked[0].filter_name, "PDF or image");
    // A path was picked but cannot be read: the file chosen before is dropped and not kept, unlike
    // the cancelled choice at the end of this test.
    desktop_.pick = folder + "/missing.pdf";
    frame();
    click("Browse\u2026");
    EXPECT_FALSE(marks_ui::marks_settings(app_).file);
    desktop_.pick.reset();
    marks_ui::marks_settings(app_).file = marks_ui::ChosenPicture{"kept.png", testing::shared("x")};
    frame();
    click("Browse\u2026");
    EXPECT_EQ(marks_ui::marks_settings(app_).file->name, "kept.png");  // a cancelled choice keeps the file
}

// Quality is set to 85 at the moment the format changes to JPEG from another one. Choosing JPEG
// again leaves the user's 60, and so does moving to PNG; coming back from PNG starts at 85 again.
TEST(ExportRules, JpegStartsAt85OnceAndKeepsItsQuality) {
    export_ui::ExportSettings s;
    s.quality = 40;
    export_ui::choose_format(s, engine::ImageFormat::Jpeg);
    EXPECT_EQ(s.quality, 85);
    s.quality = 60;
    export_ui::choose_format(s, engine::ImageFormat::Jpeg);  // chosen again
    EXPECT_EQ(s.quality, 60);
    export_ui::choose_format(s, engine::ImageFormat::Png);
    EXPECT_EQ(s.quality, 60);
    export_ui::choose_format(s, engine::ImageFormat::Jpeg);
    EXPECT_EQ(s.quality, 85);
    EXPECT_EQ(export_ui::export_title(ExportKind::AllImages), "Export All Images");
}

TEST_F(OutputFrames, ExportShowsTheQualityOnlyForJpegAndKeepsItAcrossOpenings) {
    open(3);
    show(Dialog::exporting(ExportKind::Image));
    ASSERT_TRUE(node("Export to Image"));
    EXPECT_FALSE(node("Quality"));
    EXPECT_TRUE(node("One PNG file per page, named after the document."));
    export_ui::choose_format(export_ui::export_settings(app_), engine::ImageFormat::Jpeg);
    export_ui::export_settings(app_).quality = 60;
    frame();
    EXPECT_TRUE(node("Quality"));
    click("Cancel");
    show(Dialog::exporting(ExportKind::Image));
    EXPECT_EQ(export_ui::export_settings(app_).quality, 60);
    EXPECT_TRUE(node("One JPEG file per page, named after the document."));
    // From 2 to 1 selects no pages, which disables the Export button in the same way that an empty
    // range disables OK in the marks dialogs.
    export_ui::export_settings(app_).range = {2, 1, engine::PageParity::All, false};
    frame();
    EXPECT_TRUE(node("Export")->disabled);
}

TEST_F(OutputFrames, ExportOfTwoPagesFromTheDialogWritesIntoTheChosenFolder) {
    open(3);
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "export_dialog";
    // Files left from an earlier run are removed first; otherwise the checks for the exported
    // pages could pass on old files.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    desktop_.pick = folder.string();
    export_ui::export_settings(app_).range = {2, 3, engine::PageParity::All, false};
    show(Dialog::exporting(ExportKind::Image));
    click("Export");
    EXPECT_FALSE(app_.dialog);
    ASSERT_EQ(desktop_.asked.size(), 1u);
    EXPECT_EQ(desktop_.asked[0].title, "Choose a folder for the exported files");
    // The export runs as a job after the dialog has closed, and poll_export collects its progress
    // here. The wait is bounded to 500 steps of 20 ms, about ten seconds, after which the notice
    // check fails instead of the test hanging.
    for (int i = 0; i < 500 && app_.jobs.export_job; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        jobs::poll_export(app_);
    }
    EXPECT_EQ(app_.notice.text, "Exported 2 images to " + folder.string());
    // File names carry page numbers counted from one, so the range 2 to 3 gives "_page_2" and
    // "_page_3".
    EXPECT_TRUE(std::filesystem::exists(folder / "Report_page_2.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Report_page_3.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Report_page_1.png"));
}

TEST_F(OutputFrames, ACancelledFolderStartsNoExport) {
    open(1);
    show(Dialog::exporting(ExportKind::Text));
    EXPECT_TRUE(node("Plain text in reading order; pages are separated by form feeds."));
    // No pick has been set, so the folder question comes back cancelled: neither a job nor a
    // notice may result.
    click("Export");
    EXPECT_FALSE(app_.jobs.export_job);
    EXPECT_FALSE(app_.notice.text);
}

using print_ui::PrintSettings;

// Odd and even count positions in the selection, not page numbers. For "2-6" the first, third and
// fifth entries are pages 2, 4 and 6, the indices 1, 3 and 5; even leaves pages 3 and 5. A lone
// current page is in first position, so it is odd, and even leaves nothing.
TEST(PrintRules, TheFrameConversionOnTwelvePages) {
    const std::vector<std::pair<double, double>> sizes(12, {612, 792});
    struct Case {
        const char* what;
        void (*change)(PrintSettings&);
        std::vector<std::size_t> pages;  // empty: the message
        const char* message;
    };
    const Case cases[] = {
        {"2-6 odd", [](PrintSettings& s) { s.pages = print_ui::PageChoice::Typed, s.range_text = "2-6", s.subset = print::PageSubset::Odd; }, {1, 3, 5}, ""},
        {"2-6 even", [](PrintSettings& s) { s.pages = print_ui::PageChoice::Typed, s.range_text = "2-6", s.subset = print::PageSubset::Even; }, {2, 4}, ""},
        {"1-3 reversed", [](PrintSettings& s) { s.pages = print_ui::PageChoice::Typed, s.range_text = "1-3", s.reverse = true; }, {2, 1, 0}, ""},
        {"current even", [](PrintSettings& s) { s.pages = print_ui::PageChoice::Current, s.current_page = 4, s.subset = print::PageSubset::Even; }, {}, "there are no pages to print"},
        {"current odd", [](PrintSettings& s) { s.pages = print_ui::PageChoice::Current, s.current_page = 4, s.subset = print::PageSubset::Odd; }, {4}, ""},
        {"zero", [](PrintSettings& s) { s.pages = print_ui::PageChoice::Typed, s.range_text = "0"; }, {}, "page 0 is out of range (1\u201312)"},
    };
    for (const Case& c : cases) {
        PrintSettings s;
        c.change(s);
        const print_ui::PrintPlan plan = print_ui::plan(s, sizes, {});
        if (c.pages.empty()) {
            // ASSERT guards the next line: error() may be asked for only when there is no value. A
            // refused plan must have no sheets either.
            ASSERT_FALSE(plan.options) << c.what;
            EXPECT_EQ(plan.options.error(), c.message) << c.what;
            EXPECT_TRUE(plan.sheets.empty()) << c.what;
        } else {
            ASSERT_TRUE(plan.options) << c.what;
            EXPECT_EQ(plan.options->pages, c.pages) << c.what;
            EXPECT_EQ(plan.sheets.size(), c.pages.size()) << c.what;
        }
    }
    PrintSettings poster;
    poster.layout = print_ui::LayoutTab::Poster;
    poster.tile_scale = 1000;
    poster.overlap = 0;
    const std::vector<std::pair<double, double>> large(1, {3000, 3000});
    const print_ui::PrintPlan refused = print_ui::plan(poster, large, {});
    // Too many sheets is not reported as an error: the options are valid and just the list of
    // sheets is empty, so an empty list does not by itself mean a bad range.
    EXPECT_TRUE(refused.options);
    EXPECT_TRUE(refused.sheets.empty());  // beyond 1,024 sheets
    // Twelve letter pages at 121 sheets each make 1,452, more than 1,024, and are still laid out.
    // The limit is thus not applied to the total over all pages.
    EXPECT_EQ(print_ui::plan(poster, sizes, {}).sheets.size(), 12u * 121);
    PrintSettings six;
    six.layout = print_ui::LayoutTab::Multiple;
    six.per_sheet = 6;
    const print_ui::PrintPlan sixes = print_ui::plan(six, std::span(sizes).first(6), {});
    ASSERT_EQ(sixes.sheets.size(), 1u);
    // Entries 4 and 5 of the matrix are the horizontal and vertical shift of a cell. They are
    // rounded so that tiny floating-point differences do not count as separate columns or rows,
    // and the sets reduce six cells to their distinct positions.
    std::set<long> xs, ys;
    for (const print::Placement& cell : sixes.sheets[0].placements) {
        xs.insert(std::lround(cell.matrix[4]));
        ys.insert(std::lround(cell.matrix[5]));
    }
    EXPECT_EQ(std::pair(xs.size(), ys.size()), (std::pair<std::size_t, std::size_t>{3, 2}));  // 3 columns, 2 rows
}

TEST(PrintRules, LabelsNamesAndTheSheetClamp) {
    EXPECT_EQ(print_ui::size_label(792, 612), "11.00 \u00D7 8.50 in");
    EXPECT_EQ(print_ui::size_label(612, 792), "8.50 \u00D7 11.00 in");
    EXPECT_EQ(print_ui::sheet_label(0, 0), "No sheets");
    // The index counts from zero and the label from one.
    EXPECT_EQ(print_ui::sheet_label(1, 3), "Sheet 2 of 3");
    // One ending ".pdf" is removed, in upper or lower case, before the suffix is added. A second
    // one further in belongs to the name and stays, and a name without the ending is used whole.
    EXPECT_EQ(print_ui::print_file_name("Report.PDF"), "Report (print).pdf");
    EXPECT_EQ(print_ui::print_file_name("Notes.PDF.pdf"), "Notes.PDF (print).pdf");
    EXPECT_EQ(print_ui::print_file_name("a.pdf.pdf"), "a.pdf (print).pdf");
    EXPECT_EQ(print_ui::print_file_name("Notes.pdf.PDF"), "Notes.pdf (print).pdf");
    EXPECT_EQ(print_ui::print_file_name("report"), "report (print).pdf");
    PrintSettings s;
    s.sheet = 4;
    // Sheet index 4 with two sheets moves to the last one, 1. With no sheets it becomes 0, since
    // an unsigned count minus one would wrap around.
    print_ui::clamp_sheet(s, 2);
    EXPECT_EQ(s.sheet, 1u);
    print_ui::clamp_sheet(s, 0);
    EXPECT_EQ(s.sheet, 0u);
    EXPECT_EQ(print_ui::primary_label(s), "Save as PDF");
    s.printer = "A";
    EXPECT_EQ(print_ui::primary_label(s), "Print");
}

TEST_F(OutputFrames, OpeningRefreshesThePrintersAndStartsFromAllPages) {
    open(3);
    app_.tabs[0].current_page = 2;
    // The record is filled with leftovers of an earlier use, to tell apart what opening resets
    // (page choice and sheet) from what it keeps (layout).
    print_ui::print_record(app_).pages = print_ui::PageChoice::Typed;
    print_ui::print_record(app_).sheet = 5;
    print_ui::print_record(app_).layout = print_ui::LayoutTab::Booklet;
    print_ui::open_print_dialog(app_, {{"A", false}, {"B", true}});
    EXPECT_EQ(print_ui::print_record(app_).printer, "B");
    EXPECT_EQ(print_ui::print_record(app_).current_page, 2u);
    EXPECT_EQ(print_ui::print_record(app_).sheet, 0u);
    // Each opening asks for all pages again; the other choices stay.
    EXPECT_EQ(print_ui::print_record(app_).pages, print_ui::PageChoice::All);
    EXPECT_EQ(print_ui::print_record(app_).layout, print_ui::LayoutTab::Booklet);
    EXPECT_EQ(app_.dialog, Dialog{Dialog::Kind::Print});
    // With no printer flagged, the first in the list is taken; with an empty list the record holds
    // no printer, which makes saving as PDF the main action.
    print_ui::open_print_dialog(app_, {{"A", false}, {"C", false}});
    EXPECT_EQ(print_ui::print_record(app_).printer, "A");
    print_ui::open_print_dialog(app_, {});
    EXPECT_FALSE(print_ui::print_record(app_).printer);
}

TEST_F(OutputFrames, PrintPreviewStepsThroughTheSheets) {
    open(6);
    print_ui::open_print_dialog(app_, {});
    print_ui::print_record(app_).layout = print_ui::LayoutTab::Multiple;
    print_ui::print_record(app_).per_sheet = 2;
    frame();
    frame();
    // Six pages at two a sheet make three sheets, each turned to 11 by 8.5 inches. On the first
    // sheet the back arrow is disabled, on the last the forward arrow.
    ASSERT_TRUE(node("Sheet 1 of 3"));
    EXPECT_TRUE(node("Save as PDF")) << "the printer combo";
    EXPECT_TRUE(node("\u2039")->disabled);
    EXPECT_FALSE(node("\u203A")->disabled);
    EXPECT_TRUE(node("11.00 \u00D7 8.50 in"));
    click("\u203A");
    click("\u203A");
    // click() draws just the frame that handles the click; this extra one shows the label and
    // arrows for the new sheet.
    frame();
    ASSERT_TRUE(node("Sheet 3 of 3"));
    EXPECT_FALSE(node("\u2039")->disabled);
    EXPECT_TRUE(node("\u203A")->disabled);
    // A smaller plan moves the preview to its last sheet.
    print_ui::print_record(app_).per_sheet = 4;
    // Six pages at four a sheet need two sheets, so the stored third sheet no longer exists and is
    // clamped to the second.
    frame();
    frame();
    EXPECT_TRUE(node("Sheet 2 of 2"));
    // A tab change goes back to the first sheet.
    click("Size");
    frame();
    // The Size layout puts one page on a sheet, hence six.
    EXPECT_TRUE(node("Sheet 1 of 6"));
}

TEST_F(OutputFrames, GrayscaleDimsThumbnailsButNotPlaceholders) {
    open(2);
    // A made-up texture id. It serves to pick out the draw commands of the thumbnail by
    // comparison.
    constexpr std::uintptr_t kThumbnail = 0x5151;
    app_.tabs[0].thumbnails[0] = Texture(kThumbnail, 10, 13);
    print_ui::open_print_dialog(app_, {});
    print_ui::print_record(app_).layout = print_ui::LayoutTab::Multiple;
    print_ui::print_record(app_).per_sheet = 2;  // page 1 with its thumbnail, page 2 without
    // The vertex colours drawn with the thumbnail's texture, and whether the placeholder was filled.
    const auto drawn = [] {
        std::set<ImU32> tints;
        bool placeholder = false;
        const ImDrawData* data = ImGui::GetDrawData();
        for (const ImDrawList* list : std::span(data->CmdLists, data->CmdListsCount))
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                    // The index buffer is read from the command's own offset, and its vertex
                    // offset is added to the index found there; leaving out either would look up
                    // the vertices of another command.
                    const ImU32 col = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset].col;
                    if (reinterpret_cast<std::uintptr_t>(cmd.TextureId) == kThumbnail) tints.insert(col);
                    if (col == IM_COL32(245, 245, 245, 255)) placeholder = true;
                }
            }
        return std::pair{tints, placeholder};
    };
    // Without grayscale the thumbnail is drawn with a white tint, which leaves its colours alone;
    // with it the tint is a light grey. The placeholder has to keep the same 245 grey in both
    // passes.
    for (const auto& [grey, tint] : {std::pair{false, IM_COL32_WHITE}, {true, IM_COL32(235, 235, 235, 255)}}) {
        print_ui::print_record(app_).grayscale = grey;
        frame();
        frame();
        const auto [tints, placeholder] = drawn();
        // The whole set is compared, so the check fails both when a second tint turns up and when
        // the thumbnail was not drawn at all.
        EXPECT_EQ(tints, std::set<ImU32>{tint}) << grey;
        EXPECT_TRUE(placeholder) << grey;
    }
    // The made-up texture is removed while the fixture is still fully alive.
    app_.tabs[0].thumbnails.clear();
}

TEST_F(OutputFrames, AnInvalidRangeShowsTheMessageAndNoSheets) {
    open(12);
    print_ui::open_print_dialog(app_, {});
    print_ui::print_record(app_).pages = print_ui::PageChoice::Typed;
    print_ui::print_record(app_).range_text = "0";
    frame();
    frame();
    EXPECT_TRUE(node("page 0 is out of range (1\u201312)"));
    EXPECT_TRUE(node("No sheets"));
    EXPECT_FALSE(node("8.50 \u00D7 11.00 in"));
    // Without a printer the combo box also reads "Save as PDF", so the button has to be singled
    // out by its role.
    const Node* primary = nullptr;
    for (const Node& n : registry_.nodes())
        if (n.label == "Save as PDF" && n.role == Role::Button) primary = &n;
    ASSERT_TRUE(primary);
    EXPECT_TRUE(primary->disabled);
    print_ui::print_record(app_).pages = print_ui::PageChoice::Current;
    // The current page is a selection of one and stands in first position, so the even subset is
    // empty and a different message replaces the one about page 0.
    print_ui::print_record(app_).subset = print::PageSubset::Even;
    frame();
    EXPECT_TRUE(node("there are no pages to print"));
    EXPECT_TRUE(node("No sheets"));
    print_ui::print_record(app_).subset = print::PageSubset::All;
    print_ui::print_record(app_).pages = print_ui::PageChoice::All;
    // With a valid range again and a printer named, the main button changes its label to "Print"
    // and is enabled.
    print_ui::print_record(app_).printer = "Office";
    frame();
    EXPECT_TRUE(node("Print"));
    EXPECT_FALSE(node("Print")->disabled);
}

TEST_F(OutputFrames, SaveAsPdfWritesThePrintReadyFile) {
    open(3, "report.pdf");
    print_ui::open_print_dialog(app_, {});
    print_ui::print_record(app_).pages = print_ui::PageChoice::Typed;
    print_ui::print_record(app_).range_text = "2-3";
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "report (print).pdf").string();
    // An older file at this path is removed, so the content read below must come from this run.
    std::filesystem::remove(path);
    desktop_.pick = path;
    frame();
    frame();
    const Node* primary = nullptr;
    for (const Node& n : registry_.nodes())
        if (n.label == "Save as PDF" && n.role == Role::Button) primary = &n;
    ASSERT_TRUE(primary);
    registry_.request_click(primary->id);
    frame();
    EXPECT_FALSE(app_.dialog);
    ASSERT_EQ(desktop_.asked.size(), 1u);
    EXPECT_EQ(desktop_.asked[0].file_name, "report (print).pdf");
    EXPECT_EQ(desktop_.asked[0].filter_name, "PDF");
    EXPECT_EQ(app_.notice.text, "Saved the print-ready PDF to " + path);
    const std::string printed = testing::read_file(path);
    EXPECT_TRUE(printed.starts_with("%PDF"));
    auto reopened = app_.open_bytes("printed.pdf", std::nullopt, testing::shared(printed));
    ASSERT_TRUE(reopened);
    // The written file is opened again as another tab, the last one; two pages show that just the
    // typed range 2-3 was written.
    EXPECT_EQ(app_.session.find(app_.tabs.back().doc)->pages().size(), 2u);
}

// The three calls work on the same settings. 8 to 12 is cut to 8 to 10 for ten pages, then to 5 to
// 5 for five, where both ends lie beyond the document. With no pages both ends become 1, never 0.
TEST(RecognitionRules, TheStoredRangeIsClampedToTheDocument) {
    ocr_ui::RecognitionSettings o;
    o.from_page = 8;
    o.to_page = 12;
    ocr_ui::clamp_range(o, 10);
    EXPECT_EQ(std::pair(o.from_page, o.to_page), (std::pair<std::uint64_t, std::uint64_t>{8, 10}));
    ocr_ui::clamp_range(o, 5);
    EXPECT_EQ(std::pair(o.from_page, o.to_page), (std::pair<std::uint64_t, std::uint64_t>{5, 5}));
    o.from_page = o.to_page = 0;
    ocr_ui::clamp_range(o, 0);
    EXPECT_EQ(std::pair(o.from_page, o.to_page), (std::pair<std::uint64_t, std::uint64_t>{1, 1}));
}

TEST_F(OutputFrames, MissingModelsDisableRecognizeTextAndSayWhy) {
    open(10);
    app_.tools.ocr_options.pages = ocr_ui::PageChoice::Current;
    // The body is drawn directly with the presence of the models as an argument, so the result
    // does not depend on what is installed on the machine. Each pass starts with a fresh outcome.
    for (const bool present : {false, true}) {
        dialogs::DialogOutcome out = dialogs::fresh_outcome(Dialog{Dialog::Kind::RecognizeText}, theme::palette());
        for (int i = 0; i < 2; ++i)
            headless::frame(registry_, [&] {
                // This applies to the next window begun, so it has to come before begin_window and
                // is repeated for each frame.
                ImGui::SetNextWindowSize({700, 600});
                widgets::begin_window("##ocr");
                ocr_ui::recognize_body(app_, out, present);
                widgets::end_window();
            });
        ASSERT_TRUE(node("Recognize Text"));
        ASSERT_TRUE(node("Recognize text"));
        EXPECT_EQ(node("Recognize text")->disabled, !present);
        bool said = false;
        for (const Node& n : registry_.nodes())
            if (n.label && n.label->find("QUIREWELL_MODELS") != std::string::npos) said = true;
        EXPECT_EQ(said, !present);
        EXPECT_TRUE(node("Current page")->toggled == Toggled::True);
        const Node* from = nullptr;
        for (const Node& n : registry_.nodes())
            if (n.role == Role::Slider && !from) from = &n;
        ASSERT_TRUE(from);
        EXPECT_TRUE(from->disabled);  // greyed while the range is not chosen
    }
}

TEST_F(OutputFrames, SummarizeKeepsTheSortAndOpensTheSummary) {
    open(2, "report.pdf");
    show(Dialog{Dialog::Kind::SummarizeComments});
    ASSERT_TRUE(node("Summarize Options"));
    EXPECT_TRUE(node("Comments only"));
    // The sort is changed while the dialog is open and then cancelled. It lives in the application
    // record and not in the dialog, so the next opening shows "Date".
    app_.comments.summary_sort = engine::SummarySort::Date;
    click("Cancel");
    EXPECT_FALSE(app_.dialog);
    show(Dialog{Dialog::Kind::SummarizeComments});
    const Node* sort = nullptr;
    for (const Node& n : registry_.nodes())
        if (n.role == Role::ComboBox) sort = &n;
    ASSERT_TRUE(sort);
    EXPECT_EQ(sort->value, "Date");
    click("Create PDF Comment Summary");
    EXPECT_FALSE(app_.dialog);
    // ASSERT, because the next line reads the second tab, which exists only if the summary was
    // opened as a document of its own.
    ASSERT_EQ(app_.tabs.size(), 2u);
    EXPECT_EQ(app_.session.find(app_.tabs[1].doc)->name(), "Summary of comments on report.pdf");
    EXPECT_EQ(app_.notice.text, "Created a comment summary");
}

}  // namespace
}  // namespace qw::ui
