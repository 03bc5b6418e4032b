// The accessibility checker panel and options, Set Alternate Text, the Action Wizard and the
// JavaScript console and document scripts, on whole window frames and as plain functions.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "quirewell/engine/javascript.hpp"
#include "quirewell/forms/scripts.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "tools/a11y_checker.hpp"
#include "tools/action_wizard.hpp"
#include "tools/dialog_alt_text.hpp"
#include "canvas/canvas_actions.hpp"
#include "core/jobs.hpp"
#include "tools/js_ui.hpp"
#include "tools/dialog_a11y_options.hpp"
#include "tools/dialog_document_js.hpp"
#include "tools/dialog_js_console.hpp"
#include "app_fixture.hpp"
#include "window_frames.hpp"

namespace qw::ui {
namespace {

namespace fs = std::filesystem;
using a11y::RuleStatus;

// The bare minimum of a page tree: no Info title, no structure tree and no page content. The
// checker tests rely on that, since it makes the Title and Tagged PDF rules fail, and field
// detection has nothing to find on it.
std::string one_page() {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>");
    return b.build();
}

// One page whose three images are tagged figures 6, 10 and 11; the second has alternate text.
std::string three_figures() {
    testing::PdfBuilder b;
    // Each marked-content number here has to match the /K of one figure element below: 0 belongs
    // to object 6, 1 to object 10 and 2 to object 11.
    const std::string content =
        "/Figure << /MCID 0 >> BDC q 80 0 0 60 10 10 cm /Im Do Q EMC "
        "/Figure << /MCID 1 >> BDC q 80 0 0 60 110 10 cm /Im Do Q EMC "
        "/Figure << /MCID 2 >> BDC q 80 0 0 60 210 10 cm /Im Do Q EMC";
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 7 0 R /MarkInfo << /Marked true >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /StructParents 0 "
             "/Resources << /XObject << /Im 8 0 R >> >> >>");
    // The length is taken from the string itself, so the content can be edited without breaking
    // the stream.
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    // The order of /K is the reading order, and the alternate text tests count on it: 6 is the
    // first figure, 10 the second, 11 the third.
    b.add(5, "<< /Type /StructElem /S /Document /P 7 0 R /K [6 0 R 10 0 R 11 0 R] >>");
    b.add(6, "<< /Type /StructElem /S /Figure /P 5 0 R /Pg 3 0 R /K 0 >>");
    b.add(10, "<< /Type /StructElem /S /Figure /P 5 0 R /Pg 3 0 R /K 1 /Alt (A tree) >>");
    b.add(11, "<< /Type /StructElem /S /Figure /P 5 0 R /Pg 3 0 R /K 2 >>");
    b.add(7, "<< /Type /StructTreeRoot /K [5 0 R] /ParentTree 9 0 R >>");
    // One pixel at eight bits of a single gray component is one byte, which is what /Length
    // states; the line break before endstream is not counted.
    b.add(8, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
             "/Length 1 >>\nstream\n\x80\nendstream");
    // Key 0 is the page's /StructParents value, and a position in the inner array is a
    // marked-content number. Reordering this array without the /K values would make the tree
    // contradict itself.
    b.add(9, "<< /Nums [0 [6 0 R 10 0 R 11 0 R]] >>");
    return b.build();
}

TEST(CheckerTexts, CountsTitlesAndFixes) {
    EXPECT_EQ(a11y_ui::issues_text(0), "No issues found");
    EXPECT_EQ(a11y_ui::issues_text(1), "1 issue");
    EXPECT_EQ(a11y_ui::issues_text(2), "2 issues");
    // With a count of zero the suffix is left out altogether, rather than reading "(0 issues)".
    EXPECT_EQ(a11y_ui::category_title("Forms", 0), "Forms");
    EXPECT_EQ(a11y_ui::category_title("Forms", 1), "Forms (1 issue)");
    EXPECT_EQ(a11y_ui::category_title("Tables", 3), "Tables (3 issues)");
    struct Case {
        std::uint8_t rule;
        RuleStatus status;
        bool fix;
    };
    // A fix needs both a rule that has one and a failed status: rule 5 is fixable when failed but
    // not when passed, rule 6 has no fix even when failed, and rule 10 loses its fix when it is
    // left to a manual check.
    for (const Case& c : {Case{5, RuleStatus::Passed, false}, Case{6, RuleStatus::Failed, false},
                          Case{5, RuleStatus::Failed, true}, Case{4, RuleStatus::Failed, true},
                          Case{10, RuleStatus::Failed, true}, Case{10, RuleStatus::Manual, false}})
        EXPECT_EQ(a11y_ui::fix_enabled(c.rule, c.status), c.fix) << int(c.rule);
}

TEST(CheckerOptions, RangeClampAndCategorySelection) {
    struct Case {
        std::uint64_t first, last, pages, want_first, want_last;
    };
    // Pages count from 1. 4..9 of 3 pages becomes 3..3, 0..0 becomes 1..1, and a reversed 5..2
    // pulls the first page down to the last, giving 2..2. A document with no pages still yields
    // 1..1 instead of an empty range.
    for (const Case& c : {Case{4, 9, 3, 3, 3}, Case{0, 0, 5, 1, 1}, Case{5, 2, 10, 2, 2}, Case{2, 5, 0, 1, 1}}) {
        A11yOptions o;
        o.first_page = c.first, o.last_page = c.last;
        a11y_ui::clamp_range(o, c.pages);
        EXPECT_EQ(std::pair(o.first_page, o.last_page), std::pair(c.want_first, c.want_last)) << c.first << ".." << c.last;
    }
    // The default selection leaves out one of the 32 rules. Selecting category 0 below brings the
    // count to 32, so the missing rule belongs to that category.
    std::set<std::uint8_t> rules = a11y::default_checks().rules;
    ASSERT_EQ(rules.size(), 31u);
    a11y_ui::select_category(rules, 0, true);
    EXPECT_EQ(a11y_ui::checking_options_title(rules.size()), "Checking Options (32 of 32 in all categories)");
    // Clearing category 2 removes rules 17 and 18 and no others: 32 - 2 = 30.
    a11y_ui::select_category(rules, 2, false);
    EXPECT_EQ(rules.size(), 30u);
    EXPECT_FALSE(rules.contains(17) || rules.contains(18));
}

class CheckerFrames : public headless::WindowFrames {
protected:
    // Dereferences the report, so a check must have run before this is called.
    std::size_t failed() const {
        return static_cast<std::size_t>(std::ranges::count(*app_.tools.accessibility.report, RuleStatus::Failed, &a11y::RuleResult::status));
    }
    // The label of the newest undo step, or an empty string when the document has no edit state
    // yet or nothing to undo. A comparison with a real label therefore fails cleanly instead of
    // reading past an empty stack.
    std::string last_undo() const {
        const auto& state = testing_support::active(app_).edit_state();
        return state && !state->undo.empty() ? state->undo.back().label : std::string();
    }
};

TEST_F(CheckerFrames, CheckSkipAndFixFromThePanel) {
    open("plain.pdf", one_page());
    app_.shell.side_panel = SidePanel::Accessibility;
    click("Check for accessibility");  // the unchecked view's button opens the options
    ASSERT_TRUE(app_.dialog);
    EXPECT_EQ(app_.dialog->kind, Dialog::Kind::AccessibilityOptions);
    // A planted skip, there to show that Start Checking drops skips left from an earlier check.
    app_.tools.accessibility.skipped_rules = {2};
    click("Start Checking");
    EXPECT_FALSE(app_.dialog);
    ASSERT_TRUE(app_.tools.accessibility.report);
    EXPECT_TRUE(app_.tools.accessibility.skipped_rules.empty());  // the options dialog's check forgets them
    frame();
    const std::size_t before = failed();
    // Guards the before - 1 further down, which would wrap around if nothing had failed.
    ASSERT_GT(before, 0u);
    EXPECT_TRUE(node(a11y_ui::issues_text(before)));
    EXPECT_TRUE(node("Title - Failed"));
    EXPECT_TRUE(node("Color contrast - Skipped"));  // not selected by default

    right_click("Title - Failed");
    const Node* fix = node("Fix");
    ASSERT_TRUE(fix);
    EXPECT_FALSE(fix->disabled);
    click("Skip Rule");
    frame();
    EXPECT_TRUE(node("Title - Skipped"));
    // Skipping moves the one rule from failed to skipped and leaves the other results as they
    // were.
    EXPECT_EQ(failed(), before - 1);
    click("Check again");
    frame();
    EXPECT_TRUE(node("Title - Skipped"));  // kept until the options dialog starts a check

    // Without this the Title rule would stay skipped, and there would be no "Title - Failed" row
    // to right-click.
    app_.tools.accessibility.skipped_rules.clear();
    a11y_ui::run_check(app_);
    right_click("Title - Failed");
    click("Fix");
    // The fix is an ordinary edit that can be undone. It also opens the properties on the
    // Description tab, and the report shows the rule as passed without another check being started
    // here.
    EXPECT_EQ(last_undo(), "Set document title");
    ASSERT_TRUE(app_.dialog);
    EXPECT_EQ(*app_.dialog, Dialog::properties(PropertiesTab::Description));
    // The report is indexed by rule number; 5 is the Title rule, the same number the fix_enabled
    // cases use.
    EXPECT_EQ(app_.tools.accessibility.report->at(5).status, RuleStatus::Passed);
}

TEST_F(CheckerFrames, ExplainAndCollapse) {
    open("plain.pdf", one_page());
    app_.shell.side_panel = SidePanel::Accessibility;
    a11y_ui::run_check(app_);
    // Explain works as a toggle: the first use shows the rule's help text under the panel's rows,
    // the second hides it again. Rule 2 is Tagged PDF.
    right_click("Tagged PDF - Failed");
    click("Explain");
    EXPECT_TRUE(has_text(a11y::RULES[2].help));
    right_click("Tagged PDF - Failed");
    click("Explain");
    EXPECT_FALSE(has_text(a11y::RULES[2].help));
    EXPECT_TRUE(node("Title - Failed"));
    // The heading's text includes its issue count, so the count is worked out from the report to
    // find the right node. Rules 0 to 7 make up the Document category.
    click(a11y_ui::category_title("Document", std::ranges::count_if(*app_.tools.accessibility.report, [](const a11y::RuleResult& r) {
              return r.rule < 8 && r.status == RuleStatus::Failed;
          })));
    frame();
    // A collapsed category no longer registers nodes for its rules.
    EXPECT_FALSE(node("Title - Failed"));
}

TEST_F(CheckerFrames, EveryRuleClearedIsAllSkipped) {
    open("plain.pdf", one_page());
    app_.dialog = Dialog{Dialog::Kind::AccessibilityOptions};
    // Clear All acts on the category on display, so each of the seven has to be brought up in
    // turn.
    for (std::uint8_t category = 0; category < 7; ++category) {
        a11y_ui::a11y_options(app_).category = category;
        click("Clear All");
    }
    frame();
    EXPECT_TRUE(node("Checking Options (0 of 32 in all categories)"));
    click("Start Checking");
    frame();
    // Unselected rules still get an entry in the report, marked as skipped. With no failures among
    // the 32, the panel shows the same text as a check that found nothing wrong.
    EXPECT_EQ(std::ranges::count(*app_.tools.accessibility.report, RuleStatus::Skipped, &a11y::RuleResult::status), 32);
    EXPECT_TRUE(node("No issues found"));
}

TEST(AltText, EditsOfTheSave) {
    a11y_ui::AltTextState s;
    // The last member identifies the figure's object; the edits built from this state refer back
    // to it.
    for (std::uint32_t n : {6u, 10u, 11u}) s.figures.push_back(a11y::Figure{0, std::nullopt, std::nullopt, {n, 0}});
    s.figures[1].alt = "A tree";
    // Texts are compared after trimming, and an empty text equals a missing one. "  A tree "
    // against "A tree" is thus no change, and no edit is made.
    s.texts = {"", "  A tree ", ""};
    s.decorative = {false, false, false};
    EXPECT_FALSE(a11y_ui::alt_text_edit(s));  // white space only
    // One figure for each kind of change: the first is marked decorative and its text ignored, the
    // second has its text cleared, the third gains one.
    s.texts = {"  ", "", "Waves"};
    s.decorative = {true, false, false};
    const auto edit = a11y_ui::alt_text_edit(s);
    ASSERT_TRUE(edit);
    const auto& batch = std::get<engine::Batch>(edit->value);
    EXPECT_EQ(batch.label, "Set alternate text");
    // Edits follow the order of the figures, which is what the indexes below depend on.
    ASSERT_EQ(batch.edits.size(), 3u);
    EXPECT_EQ(std::get<engine::MarkDecorative>(batch.edits[0].value).object, 6u);
    EXPECT_EQ(std::get<engine::SetAltText>(batch.edits[1].value).text, "");  // cleared
    EXPECT_EQ(std::get<engine::SetAltText>(batch.edits[2].value).text, "Waves");
}

TEST(AltText, PreviewRectangleTurnsWithThePage) {
    // The rectangle is in page space with y pointing up; the result is in display space with y
    // pointing down. Unrotated on a page 100 high, y 20..60 becomes 100 - 60 = 40 to 100 - 20 =
    // 80.
    const std::array<float, 4> box{0, 0, 200, 100};
    const content::Rect r{10, 20, 30, 60};
    struct Case {
        std::uint16_t rotation;
        // The page size as displayed, so width and height are swapped at 90 and 270 degrees.
        std::array<float, 2> size;
        content::Rect rect;
        std::array<double, 4> want;
    };
    // At 90 degrees x and y trade places, giving 20, 10, 60, 30. At 180, x mirrors to 200 - 30 =
    // 170 and 200 - 10 = 190 while y stays 20..60. At 270 the result is 100 - 60 = 40 across and
    // 200 - 30 = 170 down. The last case has no area and is widened to one unit each way, so there
    // is still something to show.
    for (const Case& c : {Case{0, {200, 100}, r, {10, 40, 30, 80}}, Case{90, {100, 200}, r, {20, 10, 60, 30}},
                          Case{180, {200, 100}, r, {170, 20, 190, 60}}, Case{270, {100, 200}, r, {40, 170, 80, 190}},
                          Case{0, {200, 100}, {5, 5, 5, 5}, {5, 95, 6, 96}}}) {
        const std::array<double, 4> got = a11y_ui::displayed_rect(box, c.rotation, c.size, c.rect);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-9) << c.rotation << " " << i;
    }
    // 3600 at a scale of 0.1 comes to 360. The same target for 100000 would need 0.0036, so the
    // lower limit of 0.05 applies, and a tiny 1 by 1 page stops at the upper limit of 8.
    EXPECT_DOUBLE_EQ(a11y_ui::preview_scale(3600, 10), 0.1);
    EXPECT_DOUBLE_EQ(a11y_ui::preview_scale(100000, 10), 0.05);
    EXPECT_DOUBLE_EQ(a11y_ui::preview_scale(1, 1), 8);
}

TEST_F(CheckerFrames, AltTextDialogSavesOneStep) {
    open("plain.pdf", one_page());
    a11y_ui::open_alt_text_dialog(app_);
    frame();
    frame();
    EXPECT_TRUE(has_text("This document has no tagged figures."));
    click("Close");
    EXPECT_FALSE(app_.dialog);

    open("figures.pdf", three_figures());
    a11y_ui::open_alt_text_dialog(app_);
    // Opening the dialog fills its state at once, before a frame is drawn, including texts already
    // in the document.
    ASSERT_EQ(a11y_ui::alt_text_state(app_).figures.size(), 3u);
    EXPECT_EQ(a11y_ui::alt_text_state(app_).texts[1], "A tree");
    frame();
    frame();
    EXPECT_TRUE(has_text("Figure 1 of 3 on page 1"));
    EXPECT_TRUE(node("Previous figure")->disabled);
    // Set directly in the state, since the dialog edits one figure at a time. The Decorative click
    // that follows applies to the first figure, the one on display.
    a11y_ui::alt_text_state(app_).texts = {"Sun", "A tall tree", "Sea"};
    click("Decorative figure");
    frame();
    // The field is found by its value. It still holds "Sun" after the click: marking a figure
    // decorative disables its text without erasing it.
    const auto text_field = std::ranges::find(registry_.nodes(), std::optional<std::string>("Sun"), &Node::value);
    ASSERT_NE(text_field, registry_.nodes().end());
    EXPECT_TRUE(text_field->disabled);
    click("Next figure");
    click("Next figure");
    frame();
    EXPECT_TRUE(node("Next figure")->disabled);
    click("Save & Close");
    EXPECT_FALSE(app_.dialog);
    // Three figures changed, yet there is one undo step, because the save applies them as a single
    // batch.
    EXPECT_EQ(last_undo(), "Set alternate text");
    const std::vector<a11y::Figure> after = a11y::figures(testing_support::active(app_).edit_state()->document);
    ASSERT_EQ(after.size(), 2u);  // the decorative one left the tree
    EXPECT_EQ(after[0].alt, "A tall tree");
    EXPECT_EQ(after[1].alt, "Sea");
}

TEST_F(CheckerFrames, WizardNamesAndSelection) {
    app_.settings.saved_actions.push_back(SavedAction{"Mine", "", {*engine::ActionStep::from_key("set_title", "T")}, false});
    app_.settings.saved_actions.push_back(SavedAction{"Other", "", {*engine::ActionStep::from_key("sanitize", "")}, false});
    struct Case {
        std::optional<std::string> edited;
        std::string name;
        bool conflict;
    };
    // Names are trimmed and compared with case: " Mark as Confidential " collides with a built-in
    // action, while "mine" does not collide with "Mine". An action being edited may keep its own
    // name but not take that of another.
    for (const Case& c : {Case{std::nullopt, " Mark as Confidential ", true}, Case{std::nullopt, "Mine", true},
                          Case{"Mine", " Mine ", false}, Case{"Mine", "Other", true}, Case{std::nullopt, "mine", false}})
        EXPECT_EQ(actions_ui::name_conflicts(app_, actions_ui::ActionEditor{c.edited, SavedAction{c.name}}), c.conflict)
            << c.name;
    actions_ui::ActionEditor fresh{std::nullopt, SavedAction{"New"}};
    // The name is free here, so the missing step is what blocks saving.
    EXPECT_FALSE(actions_ui::can_save(app_, fresh));  // no step yet
    fresh.action.steps.push_back(engine::ActionStep::all()[0]);
    EXPECT_TRUE(actions_ui::can_save(app_, fresh));

    const std::vector<SavedAction> list = actions_ui::action_list(app_);
    // The two saved above plus five built-in actions. Index 2 is one of the built-in ones, as
    // neither saved action starts with a footer.
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(actions_ui::step_line(1, list[2].steps[0]), "1. Add footer: Page <<1>> of <<n>>");
    // An empty parameter drops the colon along with the value.
    EXPECT_EQ(actions_ui::step_line(2, *engine::ActionStep::from_key("add_header", "")), "2. Add header");

    // Editing in place keeps the position; a new action's trimmed name is stored and selected.
    app_.tools.actions.editor = actions_ui::ActionEditor{"Mine", app_.settings.saved_actions[0]};
    app_.tools.actions.editor->action.description = "changed";
    actions_ui::save_editor(app_);
    EXPECT_EQ(app_.settings.saved_actions[0].description, "changed");
    // Takes out "Other", so that deleting "Mine" through the dialog leaves no saved action behind.
    app_.settings.saved_actions.erase(app_.settings.saved_actions.begin() + 1);

    app_.run_command("actions.wizard");
    app_.tools.actions.selected = "Mine";
    click("Delete");
    frame();
    EXPECT_TRUE(app_.settings.saved_actions.empty());
    // Once the selected action is gone, the selection falls back to a built-in one, which offers
    // no Delete button.
    EXPECT_EQ(app_.tools.actions.selected, "Prepare for Distribution");
    EXPECT_FALSE(node("Delete"));

    click("New Action\u2026");
    frame();
    EXPECT_TRUE(node("New Action"));
    app_.tools.actions.editor->action.name = " Mark as Confidential ";
    frame();
    EXPECT_TRUE(has_text(actions_ui::kNameConflict));
    EXPECT_TRUE(node("Save")->disabled);
    app_.tools.actions.editor->action.name = " Stamp ";
    app_.tools.actions.add_kind = 8;  // "Add footer", listed after "Add header"
    click("Add Step");
    click("Add Step");
    // The same kind may be added twice; steps are a list, not a set.
    ASSERT_EQ(app_.tools.actions.editor->action.steps.size(), 2u);
    click("Save");
    ASSERT_EQ(app_.settings.saved_actions.size(), 1u);
    EXPECT_EQ(app_.settings.saved_actions[0].name, "Stamp");
    EXPECT_EQ(app_.settings.saved_actions[0].steps[1].kind, engine::ActionStep::Kind::AddFooter);
    EXPECT_EQ(app_.tools.actions.selected, "Stamp");

    // Leaves an editor open on purpose: the distribution command has to close it as well as change
    // the selection.
    app_.tools.actions.editor = actions_ui::ActionEditor{};
    app_.run_command("actions.distribution");
    EXPECT_FALSE(app_.tools.actions.editor);
    EXPECT_EQ(app_.tools.actions.selected, "Prepare for Distribution");
}

TEST_F(CheckerFrames, StartAsksForFilesThenTheFolder) {
    const fs::path dir = testing::scratch_folder("qw-action-start");
    engine::Session s;
    // A throwaway session makes b.pdf, a copy of the page that needs a password to open. It sits
    // between two plain files so the run has to carry on past a failure.
    const engine::DocId id = *s.open("b.pdf", std::nullopt, testing::shared(one_page()), std::nullopt);
    engine::ProtectRequest request;
    request.open_password = "open";
    ASSERT_TRUE(s.apply(id, engine::ProtectWithPassword{request}));
    const auto locked = s.save_rewritten(id);
    ASSERT_TRUE(locked);
    testing::write_file((dir / "a.pdf").string(), one_page());
    testing::write_file((dir / "b.pdf").string(), std::string(locked.value()->begin(), locked.value()->end()));
    testing::write_file((dir / "c.pdf").string(), one_page());
    fs::create_directory(dir / "out");

    app_.tools.actions.selected = "Add Page Numbers";
    // Answers for the fake desktop's prompts: picks for the question about files, pick for the one
    // about the folder.
    desktop_.picks = std::vector<std::string>{(dir / "a.pdf").string(), (dir / "b.pdf").string(), (dir / "c.pdf").string()};
    desktop_.pick = (dir / "out").string();
    actions_ui::start_action(app_);
    ASSERT_EQ(desktop_.asked.size(), 2u);
    EXPECT_EQ(desktop_.asked[0].title, "Files for Add Page Numbers");
    EXPECT_EQ(desktop_.asked[1].title, "Choose a folder for the results");
    ASSERT_TRUE(app_.jobs.action_run);
    // The refusal comes after the files are chosen and before the folder is asked for, so the
    // count of prompts goes from 2 to 3 and not to 4.
    actions_ui::start_action(app_);  // a second start: files asked, no folder
    EXPECT_EQ(desktop_.asked.size(), 3u);
    EXPECT_EQ(app_.notice.text, "An action is already running");
    // Polling from this thread is what lets the run finish and clear action_run. 600 rounds of 50
    // ms bound the wait at about 30 seconds, so a stuck run fails the test instead of hanging it.
    for (int i = 0; i < 600 && app_.jobs.action_run; ++i) {
        actions_ui::poll_action_run(app_);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // a.pdf and c.pdf are the two done; the failed file is named with its reason.
    EXPECT_EQ(app_.notice.text,
              "Add Page Numbers: 2 files done; failed: b.pdf: the document is protected by a password");
    EXPECT_TRUE(fs::exists(dir / "out" / "c.pdf"));
    fs::remove_all(dir);
}

TEST_F(CheckerFrames, ConsoleRunsAndLogs) {
    js_ui::run_console(app_);  // no document: nothing
    EXPECT_TRUE(js_ui::js_console(app_).output.empty());
    open("plain.pdf", one_page());
    struct Case {
        std::string script;
        std::vector<std::string> log;
        std::optional<std::string> notice;
    };
    // The echoed line is the trimmed script, and a blank script logs nothing at all. With two
    // alerts the later one replaces the earlier notice. Submitting a form and opening a file
    // address produce a notice in place of the action.
    const std::vector<Case> cases = {
        {"  1+1  ", {"> 1+1", "2"}, std::nullopt},
        {"   ", {}, std::nullopt},
        {"app.alert('one'); app.alert('two')", {"> app.alert('one'); app.alert('two')"}, "two"},
        {"this.submitForm('https://example.com/f')", {"> this.submitForm('https://example.com/f')"},
         js_ui::submit_notice("https://example.com/f")},
        {"app.launchURL('file:///etc/passwd')", {"> app.launchURL('file:///etc/passwd')"},
         "Didn't open file:///etc/passwd: only web and mail addresses (http, https, mailto) open"},
    };
    for (const Case& c : cases) {
        // Output and notice carry over between runs, so both are reset to judge each case alone.
        js_ui::js_console(app_).output.clear();
        app_.notice = {};
        js_ui::js_console(app_).input = c.script;
        js_ui::run_console(app_);
        // Must hold before the next line, which steps c.log.size() entries into the output. Just
        // that leading part is compared, so a script may log further lines after it.
        ASSERT_GE(js_ui::js_console(app_).output.size(), c.log.size()) << c.script;
        EXPECT_EQ(std::vector(js_ui::js_console(app_).output.begin(), js_ui::js_console(app_).output.begin() + c.log.size()), c.log) << c.script;
        EXPECT_EQ(app_.notice.text, c.notice) << c.script;
    }
    // None of the cases above may have reached the desktop, the file address included; the https
    // one below does.
    EXPECT_TRUE(desktop_.launched.empty());
    js_ui::js_console(app_).input = "app.launchURL('https://example.com/a')";
    js_ui::run_console(app_);
    EXPECT_EQ(desktop_.launched, std::vector<std::string>{"https://example.com/a"});

    app_.session.javascript_off = true;
    js_ui::js_console(app_).output.clear();
    js_ui::js_console(app_).input = "1";
    js_ui::run_console(app_);
    // With JavaScript off the script is still echoed, then answered with an error instead of the
    // value 1.
    EXPECT_EQ(js_ui::js_console(app_).output,
              (std::vector<std::string>{"> 1", fmt::format("Error: {}", engine::kJavaScriptOff)}));
}

TEST_F(CheckerFrames, DocumentScriptsSaveAndDelete) {
    open("plain.pdf", one_page());
    // A leftover name shows that the command starts with a fresh form.
    js_ui::document_script_form(app_).name = "stale";
    app_.run_command("tools.document_js");
    EXPECT_TRUE(js_ui::document_script_form(app_).name.empty());
    frame();
    frame();
    EXPECT_TRUE(has_text("This document has no document-level scripts."));
    js_ui::document_script_form(app_).name = " init ";
    js_ui::document_script_form(app_).source = "var x = 1;";
    click("Save");
    // Reads the scripts afresh on each call, as the saves and deletes in between change the
    // document.
    const auto scripts = [&] { return forms::document_scripts(testing_support::active(app_).edit_state()->document); };
    ASSERT_EQ(scripts().size(), 1u);
    EXPECT_EQ(scripts()[0].name, "init");
    EXPECT_EQ(last_undo(), "Edit document JavaScript");
    // Emptied so that the click on the list entry has a form to fill again.
    js_ui::document_script_form(app_).name.clear();
    click("init");
    EXPECT_EQ(js_ui::document_script_form(app_).source, "var x = 1;");
    click("Delete");
    EXPECT_TRUE(scripts().empty());
    // Deleting also empties the form, so a further Save can't bring the script back from leftover
    // text.
    EXPECT_TRUE(js_ui::document_script_form(app_).name.empty() && js_ui::document_script_form(app_).source.empty());

    js_ui::detect_form_fields(app_);
    EXPECT_EQ(app_.notice.text, "No form fields were detected");

    // Two drawn boxes on a flat form become two text fields.
    testing::PdfBuilder b;
    // Two stroked rectangles, each 200 wide, 42 and 22 high, set well apart so that they count as
    // separate fields.
    const std::string boxes = "100 200 200 42 re S 100 100 200 22 re S";
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R >>");
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", boxes.size(), boxes));
    open("form.pdf", b.build());
    js_ui::detect_form_fields(app_);
    EXPECT_EQ(app_.notice.text, "Detected 2 form fields");
    EXPECT_EQ(testing_support::active(app_).fields()->size(), 2u);
}

}  // namespace
}  // namespace qw::ui

namespace qw::ui {
namespace {

TEST_F(CheckerFrames, ButtonScriptsAndNamedPrintOpenThePrintDialog) {
    open("three.pdf", testing_support::pdf_of(3));
    DocView& tab = app_.tabs.at(*app_.active_tab);
    const auto press = [&](canvas::ButtonAction action) {
        // Drops the dialog of the previous press; otherwise the second Print check could pass on
        // the dialog left by the first.
        app_.dialog.reset();
        canvas::run_button_action(app_, tab, canvas::PendingButtonAction{"Go", std::move(action)});
    };
    press({canvas::ButtonAction::Kind::Named, {}, false, "Print"});
    ASSERT_TRUE(app_.dialog);
    EXPECT_EQ(app_.dialog->kind, Dialog::Kind::Print);
    // Printing from a script ends in the same dialog as the named action above; it does not print
    // directly.
    press({canvas::ButtonAction::Kind::JavaScript, {}, false, "this.print();", "Mouse Up"});
    ASSERT_TRUE(app_.dialog);
    EXPECT_EQ(app_.dialog->kind, Dialog::Kind::Print);
    // pageNum counts from 0 in PDF scripts, and so does current_page here: 2 is the last of the
    // three pages.
    press({canvas::ButtonAction::Kind::JavaScript, {}, false, "this.pageNum = 2; app.alert('moved')", "Mouse Up"});
    EXPECT_EQ(tab.current_page, 2u);
    EXPECT_EQ(app_.notice.text, "moved");
    // An uncaught error ends up as the last line of the console, not as a failure of the button
    // press.
    press({canvas::ButtonAction::Kind::JavaScript, {}, false, "throw new Error('bad')", "Mouse Up"});
    ASSERT_FALSE(js_ui::js_console(app_).output.empty());
    EXPECT_TRUE(js_ui::js_console(app_).output.back().starts_with("Error: ")) << js_ui::js_console(app_).output.back();
    app_.session.javascript_off = true;
    press({canvas::ButtonAction::Kind::JavaScript, {}, false, "1", "Mouse Up"});
    // The event name passed with the action leads the notice, which tells the reader which trigger
    // was refused.
    EXPECT_EQ(app_.notice.text, fmt::format("Mouse Up: {}", engine::kJavaScriptOff));
}

}  // namespace
}  // namespace qw::ui
