// The shell's bars and screens: their rules as tables, and their widgets on headless frames.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fake_context.hpp"
#include "headless.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "quirewell/ui/input.hpp"
#include "widgets/registry.hpp"
#include "shell/shell.hpp"
#include "widgets/theme.hpp"
#include "shell/tool_hub.hpp"
#include "widgets/widgets.hpp"
#include "app/frame_layout.hpp"
#include "core/files.hpp"

namespace qw::ui {
namespace {

// `pages` empty pages; with `comment`, a note on the first; `catalog_extra` goes into the catalog.
std::string pdf_of(std::size_t pages, bool comment = false, std::string_view catalog_extra = {}) {
    testing::PdfBuilder b;
    std::string kids;
    // Object numbers are fixed so that they can't collide: 1 is the catalog, 2 the page tree, 5
    // the note, and the pages count up from 10. `kids` gathers the page references for the tree,
    // which is therefore added after the loop.
    for (std::size_t i = 0; i < pages; ++i) {
        const auto n = static_cast<std::uint32_t>(10 + i);
        kids += fmt::format("{} 0 R ", n);
        b.add(n, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]{} >>",
                             comment && i == 0 ? " /Annots [5 0 R]" : ""));
    }
    if (comment) b.add(5, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Hi) >>");
    b.add(1, fmt::format("<< /Type /Catalog /Pages 2 0 R {}>>", catalog_extra));
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
    return b.build();
}

// `piece` may be a character of several bytes; it is repeated whole, so the result stays valid
// UTF-8.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// The limit counts characters, not bytes: 28 three-byte characters stay whole. From 29 on, the
// first 27 and an ellipsis remain, which is 28 again.
TEST(ShellRules, TabLabelCutsAfterTwentyEightCharacters) {
    struct Case {
        std::string title, label;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {repeat("a", 28), repeat("a", 28)},
        {repeat("a", 29), repeat("a", 27) + "\u2026"},
        {repeat("\u65E5", 28), repeat("\u65E5", 28)},
        {repeat("\u00E9", 29), repeat("\u00E9", 27) + "\u2026"},
        {repeat("\U0001F600", 30), repeat("\U0001F600", 27) + "\u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(tab_label(c.title), c.label) << c.title;
    EXPECT_EQ(tab_name("a.pdf", false), "a.pdf");
    EXPECT_EQ(tab_name("a.pdf", true), "a.pdf (edited)");
}

TEST(ShellRules, StartScreenTexts) {
    // 1,048,576 bytes are 1024 times 1024 and read as 1.0 MB, while 1,023 are still given in
    // bytes.
    EXPECT_EQ(recent_file_detail({"a.pdf", "/a.pdf", 1, 1'048'576}), "1 pages  \u00B7  1.0 MB");
    EXPECT_EQ(recent_file_detail({"a.pdf", "/a.pdf", 12, 1'023}), "12 pages  \u00B7  1023 bytes");
    ASSERT_TRUE(find_hub_tool("comment"));
    EXPECT_EQ(tool_card_description(*find_hub_tool("comment")), "Sticky note \u00B7 Highlight text \u00B7 Underline");
    ASSERT_TRUE(find_hub_tool("combine"));
    EXPECT_EQ(tool_card_description(*find_hub_tool("combine")), "Add files to combine");
    EXPECT_FALSE(community_address().empty());
}

// Runs the command of every link record and compares what the fake context was asked to launch, in
// order, with the records' addresses. The community address has to come first.
TEST(ShellRules, CommunityCommandOpensTheConfiguredAddress) {
    testing_support::FakeContext context;
    App app;
    app.context = &context;
    for (const LinkRecord& link : link_records()) EXPECT_TRUE(app.run_command(link.command)) << link.command;
    std::vector<std::string> addresses;
    for (const LinkRecord& link : link_records()) addresses.emplace_back(link.address);
    EXPECT_EQ(context.launched, addresses);
    EXPECT_EQ(addresses.front(), community_address());
    // The App holds a plain pointer to a context on this stack, so it lets go of it before the
    // test ends.
    app.context = nullptr;
}

// A step goes to the next fixed level above or below, even from between levels or outside them:
// 0.09 goes up to 0.1 and 40 comes down to 32. An empty `to` means there is no level that way, and
// then neither the zoom nor the fit may change.
TEST(ShellRules, ZoomSteps) {
    struct Case {
        float from;
        bool up;
        std::optional<float> to;
    };
    const std::vector<Case> cases = {
        {1.0f, true, 1.25f},  {1.005f, true, 1.25f}, {0.75f, true, 1.0f},  {1.0f, false, 0.75f},
        {0.75f, false, 0.66f}, {32.0f, true, {}},     {0.1f, false, {}},    {0.09f, true, 0.1f},
        {0.09f, false, {}},   {40.0f, false, 32.0f},
    };
    for (const Case& c : cases) {
        DocView tab;
        tab.zoom = c.from;
        // Starts fitted to the width so that a real step can be seen to clear the fit.
        tab.fit = Fit::Width;
        tab.step_zoom(c.up);
        EXPECT_FLOAT_EQ(tab.zoom, c.to.value_or(c.from)) << c.from << (c.up ? " in" : " out");
        EXPECT_EQ(tab.fit, c.to ? Fit::None : Fit::Width) << c.from;
    }
    // Setting a zoom directly has wider bounds than stepping: 100 is held to 64 and 0.01 to 0.08.
    // Values that are negative, infinite or not a number are ignored, so the old 1.5 stays.
    const std::vector<std::pair<float, float>> set = {{100.0f, 64.0f},
                                                      {0.01f, 0.08f},
                                                      {std::nanf(""), 1.5f},
                                                      {std::numeric_limits<float>::infinity(), 1.5f},
                                                      {-2.0f, 1.5f}};
    for (auto [to, stored] : set) {
        DocView tab;
        tab.zoom = 1.5f;
        tab.set_zoom(to, {0, 0});
        EXPECT_FLOAT_EQ(tab.zoom, stored) << to;
    }
}

// Pages count from 0. Side by side, the pairs are 0-1, 2-3, 4-5, and a step lands on the first
// page of a pair: from 3, next is 4 and previous is 0. With a cover, page 0 stands alone and the
// pairs are 1-2, 3-4, so from 4 the steps go to 5 and 1. Previous stops at 0.
TEST(ShellRules, NextAndPreviousPage) {
    struct Case {
        PageLayout layout;
        bool cover;
        std::uint64_t page, next, previous;
    };
    const std::vector<Case> cases = {
        {PageLayout::Continuous, false, 0, 1, 0}, {PageLayout::Single, false, 4, 5, 3},
        {PageLayout::TwoUp, false, 0, 2, 0},      {PageLayout::TwoUp, false, 3, 4, 0},
        {PageLayout::TwoUp, false, 5, 6, 2},      {PageLayout::TwoUp, true, 0, 1, 0},
        {PageLayout::TwoUp, true, 1, 3, 0},       {PageLayout::TwoUp, true, 2, 3, 0},
        {PageLayout::TwoUp, true, 3, 5, 1},       {PageLayout::TwoUp, true, 4, 5, 1},
    };
    for (const Case& c : cases) {
        DocView tab;
        tab.layout = c.layout;
        tab.cover_page = c.cover;
        tab.current_page = c.page;
        EXPECT_EQ(tab.step_target(true), c.next) << c.page << " cover " << c.cover;
        EXPECT_EQ(tab.step_target(false), c.previous) << c.page << " cover " << c.cover;
    }
}

// A label wins over a number: "3" is the label of index 6, but without labels it means the third
// page, index 2. "10" is no label, so it counts as a number and gives index 9. Case and
// surrounding blanks, the no-break space included, don't matter. Empty text must not match the
// empty labels at the end.
TEST(ShellRules, PageTextMatchesLabelsBeforeNumbers) {
    const std::vector<std::string> labels = {"i", "ii", "iii", "iv", "1", "2", "3", "4", "", ""};
    struct Case {
        std::string text;
        bool with_labels;
        std::optional<std::uint64_t> page;
    };
    const std::vector<Case> cases = {
        {"iv", true, 3},    {"IV", true, 3},    {" \u00A0iv\t", true, 3}, {"3", true, 6},  {"3", false, 2},
        {"+2", false, 1},   {"10", true, 9},    {"11", true, {}},         {"0", true, {}}, {"-2", true, {}},
        {"+", true, {}},    {"", true, {}},     {"v", true, {}},          {"2x", false, {}},
        {"99999999999999999999999", false, {}},
    };
    for (const Case& c : cases) {
        // Starts on index 5 with "6" in the box. A refused text must leave both as they were; an
        // accepted one sets the box to the page's number, not its label.
        DocView tab;
        tab.page_count = 10;
        tab.current_page = 5;
        tab.page_number_text = "6";
        const bool moved =
            tab.go_to_page_text(c.text, c.with_labels ? std::span(labels) : std::span<const std::string>());
        EXPECT_EQ(moved, c.page.has_value()) << c.text;
        EXPECT_EQ(tab.current_page, c.page.value_or(5)) << c.text;
        EXPECT_EQ(tab.page_number_text, std::to_string(c.page.value_or(5) + 1)) << c.text;
    }
    // A label of a page past the end does not fall back to the number.
    DocView short_tab;
    // The label "1" belongs to index 2, which a document of two pages doesn't have. The jump
    // fails, although page number 1 exists.
    short_tab.page_count = 2;
    const std::vector<std::string> late = {"a", "b", "1"};
    EXPECT_FALSE(short_tab.go_to_page_text("1", late));
}

// A jump puts the page it leaves on the back list, and going back moves the current page to the
// forward list. Going back also asks for a scroll to the page, and moving past the end of the
// history returns false.
TEST(ShellRules, ViewHistory) {
    DocView tab;
    tab.page_count = 20;
    tab.current_page = 4;
    tab.go_to_page(9);
    EXPECT_TRUE(tab.navigate_history(false));
    EXPECT_EQ(tab.current_page, 4u);
    EXPECT_EQ(tab.forward_history, std::vector<std::uint64_t>{9});
    EXPECT_EQ(tab.scroll_request, (ScrollRequest{4, 0.0f}));
    EXPECT_TRUE(tab.navigate_history(true));
    EXPECT_EQ(tab.current_page, 9u);
    EXPECT_EQ(tab.page_number_text, "10");
    EXPECT_FALSE(tab.navigate_history(true));

    DocView many;
    many.page_count = 300;
    // 250 jumps leave pages 0 to 249 behind. The history keeps the latest 200, so the oldest one
    // left is 50.
    for (std::uint64_t i = 1; i <= 250; ++i) many.go_to_page(i);
    ASSERT_EQ(many.back_history.size(), 200u);
    EXPECT_EQ(many.back_history.front(), 50u);
    EXPECT_EQ(many.back_history.back(), 249u);

    // A destination past a shrunken document goes to its last page.
    DocView shrunk;
    shrunk.page_count = 3;
    // Index 7 lies past three pages, so going back lands on the last one, index 2.
    shrunk.back_history = {7};
    EXPECT_TRUE(shrunk.navigate_history(false));
    EXPECT_EQ(shrunk.current_page, 2u);
}

// ---- on headless frames ----

class Shell : public headless::Frames {
protected:

    // One frame drawing `body` in a window of this size at the top left.
    void frame(const std::function<void()>& body, ImVec2 size = {1000, 700},
               std::optional<std::string_view> key = std::nullopt) {
        // The position and size are set before the window begins, in every frame, so the layout
        // depends only on `size`. A `key` counts as pressed for this frame alone.
        headless::frame(
            registry_,
            [&] {
                ImGui::SetNextWindowPos({0, 0});
                ImGui::SetNextWindowSize(size);
                widgets::begin_window("Shell", nullptr, ImGuiWindowFlags_NoDecoration);
                body();
                widgets::end_window();
            },
            key);
    }
    // Draws `body`, clicks the widget labelled `label` and draws again, so the click happens.
    void click(std::string_view label, const std::function<void()>& body, ImVec2 size = {1000, 700}) {
        // The first frame is needed because a widget can be clicked only once the registry knows
        // it. An ASSERT that fails here leaves this helper, not the test that called it.
        // Afterwards the registry holds the frame in which the click landed, so a test that looks
        // for a changed label or selection draws once more.
        frame(body, size);
        const Node* n = node(label);
        ASSERT_TRUE(n) << label;
        registry_.request_click(n->id);
        frame(body, size);
    }

    // Looks in the last frame drawn and gives null when no widget has the label. Use the pointer
    // before drawing again.
    const Node* node(std::string_view label) const { return headless::node(registry_, label); }
    // Lists the buttons in the order the registry holds them, which the tests below read as top to
    // bottom.
    std::vector<std::string> button_labels() const {
        std::vector<std::string> out;
        for (const Node& n : registry_.nodes())
            if (n.role == Role::Button && n.label) out.push_back(*n.label);
        return out;
    }
    // Opens from memory, without a path. Each call has to add a document, or the test fails here.
    void open(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(app_.open_bytes(name, std::nullopt, testing::shared(bytes)));
    }

    App app_;
};

TEST_F(Shell, ShortcutSignsHaveGlyphs) {
    for (theme::Family family : {theme::Family::Proportional, theme::Family::Medium})
        for (ImWchar c : {ImWchar(0x2318), ImWchar(0x21E7), ImWchar(0x2212), ImWchar(0x2026)}) {
            ImFont* f = theme::font(family, 13);
            ASSERT_TRUE(f);
            // The usual lookup would hand back a substitute glyph and hide a gap in the font; this
            // one gives null.
            EXPECT_TRUE(f->FindGlyphNoFallback(c)) << std::hex << c;
        }
}

TEST_F(Shell, HubListCollapsedAndExpanded) {
    auto draw = [&] { panels::hub_list(app_); };
    // Rows that fall outside the display might not be registered, so it is made tall enough for
    // the long list. The old size is put back at the end.
    ImGui::GetIO().DisplaySize = {1440, 1400};  // room for all 23 rows
    frame(draw);
    std::vector<std::string> rows = button_labels();
    ASSERT_EQ(rows.size(), 15u);  // the tools and "View more"
    EXPECT_EQ(rows[13], "Use a certificate");
    EXPECT_EQ(rows.back(), "View more");
    click("View more", draw, {1000, 1200});
    frame(draw, {1000, 1200});
    rows = button_labels();
    // 23 tools and "View less" make 24 rows, against 14 tools and "View more" while collapsed.
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[22], "AI assistant");
    EXPECT_EQ(rows.back(), "View less");
    click("Edit a PDF", draw);
    EXPECT_EQ(app_.shell.tools_page.tool, "edit");
    ImGui::GetIO().DisplaySize = {1440, 920};
}

TEST_F(Shell, ToolPageGivesTheClickedItemsCommand) {
    const HubTool* tool = find_hub_tool("export");
    ASSERT_TRUE(tool);
    // Every draw overwrites this, so after a click it holds the answer of the second frame, where
    // the click landed.
    std::optional<std::string_view> chosen;
    auto draw = [&] { chosen = panels::tool_page_groups(*tool); };
    click("Spreadsheet (.xlsx)", draw);
    EXPECT_EQ(chosen, std::optional<std::string_view>("export.xlsx"));
    // An item that isn't available yet still gives its command when clicked; its description tells
    // when it is planned.
    EXPECT_EQ(node("Spreadsheet (.xlsx)")->description, "Planned for milestone M10");
}

TEST_F(Shell, StartScreenRecentFileAlreadyOpenActivatesItsTab) {
    // The leading colons reach GoogleTest's namespace; plain `testing` is the project's own
    // helpers here.
    const std::string path = ::testing::TempDir() + "shell_recent.pdf";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        const std::string bytes = pdf_of(1);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    app_.open_path(path);
    open("other.pdf", pdf_of(2));
    ASSERT_EQ(app_.tabs.size(), 2u);
    // Leaves both tabs open but none active, so that the click has something to activate.
    app_.active_tab.reset();
    app_.settings.recent = {{"shell_recent.pdf", path, 1, 2048}};
    auto draw = [&] { panels::start_screen(app_); };
    frame(draw, {1100, 1400});
    EXPECT_TRUE(node("Add comments"));
    EXPECT_TRUE(node("Open file"));
    click("shell_recent.pdf", draw, {1100, 1400});
    // The file is recognised by its path: its first tab becomes active and no third one is opened.
    EXPECT_EQ(app_.active_tab, 0u);
    EXPECT_EQ(app_.tabs.size(), 2u);
    click("Prepare a form", draw, {1100, 1400});
    EXPECT_EQ(app_.shell.tools_page.tool, "form");
    EXPECT_TRUE(app_.shell.tools_pane_open);

    // With no recent files, the heading stays and a hint takes the list's place.
    app_.settings.recent.clear();
    frame(draw, {1100, 1400});
    EXPECT_TRUE(node("Recent"));
    EXPECT_TRUE(node("Files you open in Quirewell appear here. Drop a PDF anywhere to open it."));
}

TEST_F(Shell, CrampedTabsKeepTheStartOfTheirTitles) {
    frame([] {});
    // Thirteen tabs in a 1440-point window leave each about 85 points; sixteen about 67.
    const std::string title = "Quarterly report 2026.pdf";
    struct Case {
        float cap;
        bool cramped;
        std::size_t kept;  // at least this many of the title's first characters show
    };
    // With room for 400 points all 25 characters show. At 85 at least "Quar" must remain and at 72
    // at least "Qua", and the face may never be wider than its cap.
    for (const Case& c : {Case{400, false, title.size()}, Case{85, true, 4}, Case{72, true, 3}}) {
        const TabFace face = tab_face(title, c.cap);
        EXPECT_EQ(face.cramped, c.cramped) << c.cap;
        EXPECT_LE(face.width, c.cap) << c.cap;
        EXPECT_EQ(face.label.substr(0, c.kept), title.substr(0, c.kept)) << c.cap << " " << face.label;
    }
}

TEST_F(Shell, TitleBarTabsAndTheirCloseButtons) {
    auto draw = [&] { chrome::title_bar(app_); };
    frame(draw, {1440, 38});
    // Without an active tab, Home is the selected one.
    EXPECT_EQ(node("Home")->selected, true);

    open("clean.pdf", pdf_of(1));
    // A converted document opens with unsaved changes, which gives the test one edited tab next to
    // a clean one.
    ASSERT_TRUE(files::open_converted(app_, "Changed", testing::shared(pdf_of(1))));
    ASSERT_EQ(app_.tabs.size(), 2u);
    app_.active_tab = 0;
    frame(draw, {1440, 38});
    // The title is asked from the session, since the tab's label adds " (edited)" while its close
    // button uses the bare title.
    const std::string dirty_title = app_.session.find(app_.tabs[1].doc)->display_title();
    const Node* dirty = node(dirty_title + " (edited)");
    ASSERT_TRUE(dirty);
    EXPECT_EQ(dirty->selected, false);
    EXPECT_EQ(node("clean.pdf")->selected, true);
    EXPECT_EQ(node("Home")->selected, false);

    // The dirty tab's close button asks, and neither closes nor activates it.
    click("Close " + dirty_title, draw, {1440, 38});
    // The prompt also records which document it is about, as that isn't the active one.
    EXPECT_EQ(app_.files.close_prompt, ClosePrompt::Tab);
    EXPECT_EQ(app_.files.close_prompt_doc, app_.tabs[1].doc);
    EXPECT_EQ(app_.tabs.size(), 2u);
    EXPECT_EQ(app_.active_tab, 0u);

    // Dismisses the prompt by hand, so that the check after closing the clean tab can tell that no
    // new one was raised.
    app_.files.close_prompt = ClosePrompt::None;
    click(dirty_title + " (edited)", draw, {1440, 38});
    EXPECT_EQ(app_.active_tab, 1u);
    click("Close clean.pdf", draw, {1440, 38});
    EXPECT_EQ(app_.tabs.size(), 1u);
    EXPECT_EQ(app_.files.close_prompt, ClosePrompt::None);

    click("Keyboard shortcuts", draw, {1440, 38});
    EXPECT_EQ(app_.dialog, Dialog{Dialog::Kind::Shortcuts});
    // The button is named after the theme it switches to, so after the click it reads "Light
    // theme". The palette has to follow the setting at once.
    click("Dark gray theme", draw, {1440, 38});
    EXPECT_EQ(app_.settings.theme, Theme::Dark);
    EXPECT_TRUE(theme::palette().dark);
    frame(draw, {1440, 38});
    EXPECT_TRUE(node("Light theme"));
}

TEST_F(Shell, ManyTabsStayLeftOfTheOpenButton) {
    auto draw = [&] { chrome::title_bar(app_); };
    const auto title = [](std::size_t i) { return fmt::format("Report {:02}.pdf", i); };
    // Counts across both rounds: the second adds 24 tabs to the 16 already open.
    std::size_t opened = 0;
    for (const std::size_t count : {16u, 40u}) {
        while (opened < count) open(title(++opened), pdf_of(1));
        app_.active_tab = count - 1;
        frame(draw, {1440, 38});
        const Node* button = node("Open");
        // A node can be registered without a rectangle, so both are checked before the positions
        // are compared.
        ASSERT_TRUE(button && button->rect);
        ASSERT_TRUE(node("Discord") && node("Discord")->rect);
        EXPECT_LE(button->rect->x1, node("Discord")->rect->x0);
        std::size_t shown = 0;
        // Tabs without a rectangle aren't counted as shown. Those that have one must end before
        // the Open button begins.
        for (std::size_t i = 1; i <= count; ++i)
            if (const Node* tab = node(title(i)); tab && tab->rect) {
                ++shown;
                EXPECT_LE(tab->rect->x1, button->rect->x0) << count << " tabs, tab " << i;
            }
        // All show while they fit at their narrowest; past that, the active one still does.
        if (count == 16) { EXPECT_EQ(shown, count); }
        // The last tab is the active one, and it has to show even with 40 open.
        ASSERT_TRUE(node(title(count)) && node(title(count))->rect) << count;
        EXPECT_EQ(node(title(count))->selected, true);
    }
}

TEST_F(Shell, TopBar) {
    auto draw = [&] { chrome::top_bar(app_); };
    // Without a document the quick actions are dimmed and do nothing.
    click("Document properties (Ctrl+D)", draw, {1440, 48});
    EXPECT_TRUE(node("Document properties (Ctrl+D)")->disabled);
    EXPECT_TRUE(node("Print (Ctrl+P)")->disabled);
    EXPECT_FALSE(app_.dialog);
    EXPECT_FALSE(node("Find tools and commands")->disabled);

    // An empty `page` means that the mode opens no tool's page. "Read" comes twice to show that
    // clicking the current mode again changes nothing.
    struct Case {
        std::string tab;
        ToolTab mode;
        std::optional<std::string> page;
    };
    const std::vector<Case> cases = {
        {"Edit", ToolTab::Edit, "edit"},     {"Convert", ToolTab::Convert, "export"},
        {"Read", ToolTab::Read, {}},         {"Read", ToolTab::Read, {}},
        {"E-Sign", ToolTab::Sign, "fill_sign"}, {"All tools", ToolTab::AllTools, {}},
    };
    for (const Case& c : cases) {
        // Closed before each click, so that the check below proves that the click opened the pane.
        app_.shell.tools_pane_open = false;
        click(c.tab, draw, {1440, 48});
        frame(draw, {1440, 48});
        EXPECT_EQ(app_.shell.tool_tab, c.mode) << c.tab;
        EXPECT_EQ(app_.shell.tools_page.tool, c.page) << c.tab;
        EXPECT_TRUE(app_.shell.tools_pane_open) << c.tab;
        EXPECT_EQ(node(c.tab)->selected, true) << c.tab;
    }
    app_.shell.tool_tab = ToolTab::Read;
    // In Read mode the layout leaves out the tools pane, although tools_pane_open is still true
    // from the last row.
    EXPECT_FALSE(layout_regions(app_, 1440, 920, 330).tools_pane);

    click("Find tools and commands", draw, {1440, 48});
    EXPECT_TRUE(app_.shell.palette_open);

    open("a.pdf", pdf_of(1));
    click("Document properties (Ctrl+D)", draw, {1440, 48});
    EXPECT_EQ(app_.dialog, Dialog::properties(PropertiesTab::Description));

    // The menu button has a Japanese label, while "Convert" has to show unchanged.
    app_.settings.language = Language::Japanese;
    frame(draw, {1440, 48});
    EXPECT_TRUE(node("\u30E1\u30CB\u30E5\u30FC"));
    EXPECT_TRUE(node("Convert"));
}

TEST_F(Shell, ViewMenuEntries) {
    auto draw = [&] { chrome::view_menu(app_, theme::palette().text_muted); };
    frame(draw);
    // Entries that act on a document are absent without one, while the palette and the theme stay.
    EXPECT_FALSE(node("Zoom"));
    EXPECT_TRUE(node("Find tools and commands\u2026"));
    EXPECT_TRUE(node("Display theme"));

    open("a.pdf", pdf_of(6));
    // A reference into the list of tabs, good as long as no tab is opened or closed.
    DocView& tab = app_.tabs[0];
    frame(draw);
    EXPECT_TRUE(node("Zoom"));
    EXPECT_TRUE(node("Previous view")->disabled);
    EXPECT_TRUE(node("Next view")->disabled);
    EXPECT_TRUE(node("Show cover page in two-page view")->disabled);

    // Set explicitly, since the steps are counted from here: 1.0 up to 1.25 and back.
    tab.zoom = 1.0f;
    click("Zoom in", draw);
    EXPECT_FLOAT_EQ(tab.zoom, 1.25f);
    EXPECT_EQ(tab.fit, Fit::None);
    click("Zoom out", draw);
    EXPECT_FLOAT_EQ(tab.zoom, 1.0f);
    for (int i = 0; i < 4; ++i) {
        click("Rotate view clockwise", draw);
        // Four turns give 90, 180, 270 and 0 again. One turn back from 0 then gives 270, not a
        // negative angle.
        EXPECT_EQ(tab.rotation, (i + 1) % 4 * 90);
    }
    click("Rotate view counterclockwise", draw);
    EXPECT_EQ(tab.rotation, 270);
    click("Fit to height", draw);
    EXPECT_EQ(tab.fit, Fit::Height);

    // The jump from 0 to 3 creates the history that enables "Previous view"; going back enables
    // "Next view" in the same frame.
    tab.go_to_page(3);
    frame(draw);
    EXPECT_FALSE(node("Previous view")->disabled);
    click("Previous view", draw);
    EXPECT_EQ(tab.current_page, 0u);
    EXPECT_FALSE(node("Next view")->disabled);

    click("Two-page view", draw);
    EXPECT_EQ(tab.layout, PageLayout::TwoUp);
    // The cover page matters only with pages side by side, so the entry is enabled along with that
    // layout.
    EXPECT_FALSE(node("Show cover page in two-page view")->disabled);

    app_.settings.language = Language::Japanese;
    frame(draw);
    EXPECT_TRUE(node("\u5B9F\u969B\u306E\u30B5\u30A4\u30BA"));
    EXPECT_TRUE(node("Zoom"));
    EXPECT_TRUE(node("Fit to height"));
}

// Following the system leaves the stored theme alone, while choosing a theme by hand ends the
// following.
TEST_F(Shell, ThemeAndSidePanelMenus) {
    app_.settings.theme = Theme::Dark;
    auto draw = [&] { chrome::theme_menu(app_); };
    click("Use system setting", draw);
    EXPECT_TRUE(app_.shell.follow_system_theme);
    EXPECT_EQ(app_.settings.theme, Theme::Dark);
    click("Light gray", draw);
    EXPECT_FALSE(app_.shell.follow_system_theme);
    EXPECT_EQ(app_.settings.theme, Theme::Light);

    // The menu works on the value it is handed and writes the choice back into it.
    std::optional<SidePanel> shown = SidePanel::Search;
    auto panels = [&] { chrome::side_panel_menu(shown); };
    frame(panels);
    EXPECT_EQ(node("Search")->selected, true);
    click("Accessibility Checker", panels);
    EXPECT_EQ(shown, SidePanel::Accessibility);
}

TEST_F(Shell, RailButtonsAndViewControls) {
    open("a.pdf", pdf_of(5, true));
    DocView& tab = app_.tabs[0];
    auto draw = [&] { chrome::nav_rail(app_, tab); };
    // The comment's dot is recognised by its colour alone, so nothing else in the rail may use the
    // accent while no panel is open.
    const std::uint32_t dot = theme::to_u32(theme::palette().accent);
    app_.shell.side_panel.reset();
    frame(draw, {48, 860});
    EXPECT_TRUE(headless::drawn_with(dot));  // the comment's dot
    EXPECT_FALSE(node("Accessibility Checker"));
    click("Comments", draw, {48, 860});
    EXPECT_EQ(app_.shell.side_panel, SidePanel::Comments);
    frame(draw, {48, 860});
    EXPECT_EQ(node("Comments")->selected, true);
    // With the comments panel open the dot has gone; a second click on the button closes the
    // panel.
    EXPECT_FALSE(headless::drawn_with(dot));
    click("Comments", draw, {48, 860});
    EXPECT_FALSE(app_.shell.side_panel);

    app_.shell.side_panel = SidePanel::Search;
    frame(draw, {48, 860});
    // Search has no button of its own in the rail, so none may look selected.
    for (const Node& n : registry_.nodes()) EXPECT_NE(n.selected, std::optional(true)) << n.label.value_or("");

    // From 0.75 the steps go up to 1.0, back to 0.75 and down to 0.66.
    tab.zoom = 0.75f;
    click("Zoom in (Ctrl+=)", draw, {48, 860});
    EXPECT_FLOAT_EQ(tab.zoom, 1.0f);
    click("Zoom out (Ctrl+-)", draw, {48, 860});
    EXPECT_FLOAT_EQ(tab.zoom, 0.75f);
    click("Zoom out (Ctrl+-)", draw, {48, 860});
    EXPECT_FLOAT_EQ(tab.zoom, 0.66f);
    EXPECT_TRUE(node("66%") == nullptr);  // the percentage is painted, not a widget

    tab.fit = Fit::Width;
    click("Toggle fit page / fit width", draw, {48, 860});
    EXPECT_EQ(tab.fit, Fit::Page);
    click("Next page", draw, {48, 860});
    EXPECT_EQ(tab.current_page, 1u);
    click("Previous page", draw, {48, 860});
    EXPECT_EQ(tab.current_page, 0u);
    click("Rotate view clockwise (Ctrl+Shift+Keypad +)", draw, {48, 860});
    EXPECT_EQ(tab.rotation, 90);

    // The checker's button shows on the tab whose document the report is of, not on the others.
    app_.tools.accessibility.report = a11y::Report{};
    // Any id but the tab's own will do: the report then belongs to another document.
    app_.tools.accessibility.results_doc = tab.doc + 1;
    frame(draw, {48, 860});
    EXPECT_FALSE(node("Accessibility Checker"));
    app_.tools.accessibility.results_doc = tab.doc;
    frame(draw, {48, 860});
    EXPECT_TRUE(node("Accessibility Checker"));
}

TEST_F(Shell, RailPageFieldTakesANumberOrPutsTheCurrentPageBack) {
    open("a.pdf", pdf_of(5));
    DocView& tab = app_.tabs[0];
    auto draw = [&] { chrome::nav_rail(app_, tab); };
    struct Case {
        std::string typed;
        std::uint64_t page;
        std::string field;
    };
    // The rows follow on from each other. "4" goes to index 3; "nine" and "0" are refused, so page
    // and box stay at 3 and "4". "2" goes to index 1, and "77" is past the five pages, so index 1
    // stays.
    const std::vector<Case> cases = {{"4", 3, "4"}, {"nine", 3, "4"}, {"0", 3, "4"}, {"2", 1, "2"}, {"77", 1, "2"}};
    ImGui::GetIO().KeyMap[ImGuiKey_Enter] = *key_code("Enter");  // as the window's backend maps it
    for (const Case& c : cases) {
        frame(draw, {48, 860});
        const Node* field = nullptr;
        // The field is found by its role, since its id is needed for the click, and again for each
        // row.
        for (const Node& n : registry_.nodes())
            if (n.role == Role::TextInput) field = &n;
        ASSERT_TRUE(field);
        // Emptied before the click, because the field works on its own copy once it has the
        // keyboard; the typed text would otherwise join the old number.
        tab.page_number_text.clear();
        registry_.request_click(field->id);
        frame(draw, {48, 860});  // asks for the keyboard
        frame(draw, {48, 860});  // has it
        // Characters are queued and taken up by the next frame. Enter gets a frame of its own
        // after that, so it confirms the whole text.
        ImGui::GetIO().AddInputCharactersUTF8(c.typed.c_str());
        frame(draw, {48, 860});
        frame(draw, {48, 860}, "Enter");
        EXPECT_EQ(tab.current_page, c.page) << c.typed;
        EXPECT_EQ(tab.page_number_text, c.field) << c.typed;
        frame(draw, {48, 860});
    }
}

TEST_F(Shell, RailPageFieldGoesByLabelAndShowsThePageNumber) {
    // Pages i, ii, iii, 1, 2: a label typed goes to its page, and the box shows that page's number,
    // after any jump.
    open("a.pdf", pdf_of(5, false, "/PageLabels << /Nums [0 << /S /r >> 3 << /S /D >>] >> "));
    DocView& tab = app_.tabs[0];
    auto draw = [&] { chrome::nav_rail(app_, tab); };
    struct Case {
        std::string typed;
        std::uint64_t page;
        std::string field;
    };
    // "2" is the label of the fifth page, so it goes to index 4 and the box shows "5". "III"
    // matches without regard to case. "4" is no label here and counts as a number, index 3. "nine"
    // and "0" leave the page before them in place.
    const std::vector<Case> cases = {
        {"2", 4, "5"}, {"III", 2, "3"}, {"nine", 2, "3"}, {"4", 3, "4"}, {"0", 3, "4"}};
    ImGui::GetIO().KeyMap[ImGuiKey_Enter] = *key_code("Enter");
    frame(draw, {48, 860});
    EXPECT_EQ(tab.page_number_text, "1");
    for (const Case& c : cases) {
        frame(draw, {48, 860});
        const Node* field = nullptr;
        for (const Node& n : registry_.nodes())
            if (n.role == Role::TextInput) field = &n;
        ASSERT_TRUE(field);
        tab.page_number_text.clear();
        registry_.request_click(field->id);
        frame(draw, {48, 860});
        frame(draw, {48, 860});
        ImGui::GetIO().AddInputCharactersUTF8(c.typed.c_str());
        frame(draw, {48, 860});
        frame(draw, {48, 860}, "Enter");
        EXPECT_EQ(tab.current_page, c.page) << c.typed;
        // One more frame lets the box show the page it ended on before its text is compared.
        frame(draw, {48, 860});
        EXPECT_EQ(tab.page_number_text, c.field) << c.typed;
    }
    tab.go_to_page(1);  // a jump from elsewhere: a bookmark, a link
    frame(draw, {48, 860});
    EXPECT_EQ(tab.page_number_text, "2");
}

TEST_F(Shell, PaletteWindow) {
    auto draw = [&] { chrome::command_palette(app_); };
    app_.shell.palette_open = true;
    frame(draw);  // a window that sizes itself draws nothing in its first frame
    frame(draw);
    std::vector<std::string> rows = button_labels();
    // With an empty query the palette lists 12 rows.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(std::vector(rows.begin(), rows.begin() + 3),
              (std::vector<std::string>{"Open\u2026", "New blank PDF", "Create PDF from file\u2026"}));

    // The field keeps its own copy while it has the keyboard: let it go before the query is set.
    ImGui::ClearActiveID();
    app_.shell.palette_query = "zzzqqq";
    frame(draw);
    EXPECT_TRUE(node("No matching tools"));
    EXPECT_TRUE(button_labels().empty());

    // A click chooses a dimmed row too: a planned item opens its tool's page and says why.
    ImGui::ClearActiveID();
    app_.shell.palette_query = "spreadsheet";
    // The click closes the palette and also clears the query, so it opens fresh the next time.
    click("Spreadsheet (.xlsx)", draw);
    EXPECT_FALSE(app_.shell.palette_open);
    EXPECT_TRUE(app_.shell.palette_query.empty());
    EXPECT_EQ(app_.shell.tools_page.tool, "export");
    EXPECT_EQ(app_.notice.text, "`export.xlsx` ships in milestone M10");

    // Enter takes the first row, dimmed or not; with no rows it does nothing.
    app_.notice = {};
    // The page and the notice are reset so that what Enter does can be told from what the click
    // did.
    app_.shell.tools_page = {};
    app_.shell.palette_open = true;
    // The search has to ignore the capitals and the space at the end.
    app_.shell.palette_query = "SPREADSHEET ";
    frame(draw);
    ASSERT_EQ(button_labels().front(), "Spreadsheet (.xlsx)");
    EXPECT_TRUE(node("Spreadsheet (.xlsx)")->disabled);
    frame(draw, {1000, 700}, "Enter");
    EXPECT_FALSE(app_.shell.palette_open);
    EXPECT_EQ(app_.shell.tools_page.tool, "export");
    EXPECT_EQ(app_.notice.text, "`export.xlsx` ships in milestone M10");

    // A frame without the field also makes Dear ImGui release the keyboard from it, so the query
    // set below isn't replaced by the field's old copy.
    frame([] {});  // the closed palette draws nothing
    app_.shell.palette_open = true;
    app_.shell.palette_query = "zzzqqq";
    frame(draw);
    frame(draw, {1000, 700}, "Enter");
    // With no row to run, Enter leaves the palette open and the query as typed.
    EXPECT_TRUE(app_.shell.palette_open);
    EXPECT_EQ(app_.shell.palette_query, "zzzqqq");
}

}  // namespace
}  // namespace qw::ui
