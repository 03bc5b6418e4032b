// The side panel: its flags and counts as tables, and the panel on whole headless window frames.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fake_context.hpp"
#include "side_panel_documents.hpp"
#include "headless.hpp"
#include "window_frames.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "shell/annotation_bar.hpp"
#include "core/app.hpp"
#include "shell/format_pane.hpp"
#include "widgets/registry.hpp"
#include "shell/shell.hpp"
#include "shell/side_panel.hpp"
#include "widgets/submenus.hpp"
#include "core/tool_vocabulary.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {
namespace {

using panels::DocumentRights;
namespace perm = engine::permission;

// Each row pairs a set of rights with the two answers expected for it. The rows fix these rules:
// the first flag off denies both; the second flag on withdraws page changes but leaves comments
// editable; absent permissions restrict nothing.
TEST(SidePanelRules, PermissionFlags) {
    struct Case {
        DocumentRights rights;
        bool comments, pages;
    };
    // Wraps raw permission bits as present permissions, which differ from nullopt: enc(0) denies
    // both actions, while enc(0, true) allows both because owner access outranks the missing bits.
    const auto enc = [](std::uint32_t p, bool owner = false) { return std::optional(engine::Permissions{p, owner}); };
    const std::vector<Case> cases = {
        {{false, false, std::nullopt}, false, false},
        {{true, false, std::nullopt}, true, true},
        {{true, true, std::nullopt}, true, false},
        {{true, false, enc(0)}, false, false},
        {{true, false, enc(0, true)}, true, true},
        {{true, false, enc(perm::kAnnotate)}, true, false},
        {{true, false, enc(perm::kModify)}, false, true},
        {{true, false, enc(perm::kAssemble)}, false, true},
        {{true, false, enc(perm::kPrint | perm::kCopy | perm::kFillIn)}, false, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Comments need kAnnotate, and kModify or kAssemble does not stand in for it. The streamed
        // index names the failing row, since the table holds no labels.
        EXPECT_EQ(panels::comments_editable(cases[i].rights), cases[i].comments) << i;
        // Either kModify or kAssemble is enough for page changes, while kAnnotate alone is not.
        EXPECT_EQ(panels::page_changes_allowed(cases[i].rights), cases[i].pages) << i;
    }
}

// Two independent routes lead to form editing: the open tools pane on the "form" page, or the
// FormField mode even with the pane closed. Preview switches off both, which is why each route has
// a row with preview on.
TEST(SidePanelRules, FormEditing) {
    struct Case {
        bool pane_open;
        std::optional<std::string> tool;
        Mode::Kind mode;
        bool preview, editing;
    };
    const std::vector<Case> cases = {
        {true, "form", Mode::Kind::Select, false, true},
        {true, "form", Mode::Kind::Select, true, false},
        {false, "form", Mode::Kind::Select, false, false},
        {true, "edit", Mode::Kind::Select, false, false},
        {false, std::nullopt, Mode::Kind::FormField, false, true},
        {false, std::nullopt, Mode::Kind::FormField, true, false},
        {true, std::nullopt, Mode::Kind::Comment, false, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(panels::form_editing(c.pane_open, ToolsPage{c.tool}, Mode{c.mode, 0, 0}, c.preview), c.editing) << i;
    }
}

// Builds a two-page PDF, optionally with one bookmark titled "One" that points at the first page.
std::string outline_pdf(bool outline) {
    testing::PdfBuilder b;
    b.add(1, fmt::format("<< /Type /Catalog /Pages 2 0 R{} >>", outline ? " /Outlines 7 0 R" : ""));
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    // Objects 7 and 8 are added under the same flag that puts /Outlines 7 0 R in the catalog, so
    // the reference and its target must change together.
    if (outline) {
        b.add(7, "<< /Type /Outlines /First 8 0 R /Last 8 0 R /Count 1 >>");
        b.add(8, "<< /Title (One) /Parent 7 0 R /Dest [3 0 R /Fit] >>");
    }
    return b.build();
}

// Adds readers over the nodes that the registry holds from the frames drawn so far, so a test must
// draw before it calls them.
class SidePanelFrames : public headless::WindowFrames {
protected:
    // Returns labels in registry order, which lets tests compare menu order as well as content. An
    // unset selected state does not equal true, so selected_only drops such rows along with the
    // unselected ones.
    std::vector<std::string> menu_rows(bool selected_only = false) const {
        std::vector<std::string> out;
        for (const Node& n : registry_.nodes())
            if (n.role == Role::MenuItem && n.label && (!selected_only || n.selected == true)) out.push_back(*n.label);
        return out;
    }
    // A combo box without a value still adds an empty string, so positions in the result keep
    // matching the boxes drawn.
    std::vector<std::string> combo_values() const {
        std::vector<std::string> out;
        for (const Node& n : registry_.nodes())
            if (n.role == Role::ComboBox) out.push_back(n.value.value_or(""));
        return out;
    }
};

// The "Close" node serves as the sign that the panel is drawn. The choice in shell.side_panel is
// set before a document exists and must survive the Read tab, so the panel returns without being
// chosen again.
TEST_F(SidePanelFrames, AbsentInReadOrWithoutADocumentWhileTheChoiceStays) {
    app_.shell.side_panel = SidePanel::Pages;
    frame();
    EXPECT_FALSE(node("Close"));
    open("a.pdf", outline_pdf(false));
    frame();
    EXPECT_TRUE(node("Close"));
    EXPECT_TRUE(has_text("Pages"));
    // The count matches the two pages that outline_pdf builds.
    EXPECT_TRUE(has_text("2"));
    app_.shell.tool_tab = ToolTab::Read;
    frame();
    EXPECT_FALSE(node("Close"));
    EXPECT_EQ(app_.shell.side_panel, SidePanel::Pages);
    app_.shell.tool_tab = ToolTab::Edit;
    frame();
    EXPECT_TRUE(node("Close"));
}

TEST_F(SidePanelFrames, SignaturesBadgeCountsSignedEntriesAndCommentsSkipReplies) {
    open("s.pdf", testing_fixtures::signed_pdf());
    // The result of find is dereferenced directly, so the lines below depend on the document
    // having opened in the first tab.
    const engine::OpenDocument& doc = *app_.session.find(app_.tabs[0].doc);
    EXPECT_EQ(panels::side_panel_count(SidePanel::Signatures, doc, std::nullopt), 1u);
    EXPECT_EQ(panels::side_panel_count(SidePanel::Comments, doc, std::nullopt), 1u);
    EXPECT_EQ(panels::side_panel_count(SidePanel::Fields, doc, std::nullopt), 3u);
    // Bookmarks give no count at all, which is different from a count of zero.
    EXPECT_EQ(panels::side_panel_count(SidePanel::Bookmarks, doc, std::nullopt), std::nullopt);

    Comparison other;
    // An id other than this document's marks the comparison as belonging to another document, so
    // its four differences must not be counted here. Once newer equals doc.id(), the same data
    // gives 4.
    other.newer = doc.id() + 1;
    other.differences.resize(4);
    EXPECT_EQ(panels::side_panel_count(SidePanel::Compare, doc, other), std::nullopt);
    other.newer = doc.id();
    EXPECT_EQ(panels::side_panel_count(SidePanel::Compare, doc, other), 4u);
}

// The panel choice is made once and carries over to the second document, so only the outline
// decides whether the options button and the empty notice appear.
TEST_F(SidePanelFrames, BookmarkToolsFollowOutlineAndRights) {
    open("plain.pdf", outline_pdf(false));
    app_.shell.side_panel = SidePanel::Bookmarks;
    frame();
    EXPECT_FALSE(node("Bookmark options"));
    EXPECT_TRUE(node("New bookmark (Ctrl+B)"));
    EXPECT_TRUE(has_text("This document has no bookmarks."));

    open("outline.pdf", outline_pdf(true));
    frame();
    EXPECT_TRUE(node("Bookmark options"));
    EXPECT_FALSE(has_text("This document has no bookmarks."));
}

TEST_F(SidePanelFrames, BookmarkOptionsStoreTheirDepths) {
    struct Case {
        const char* entry;
        std::uint64_t depth;
    };
    // The stored number is how many levels to open: the largest 64-bit value covers any depth, 1
    // opens the top level and 0 closes everything.
    for (const Case& c : {Case{"Expand all bookmarks", std::numeric_limits<std::uint64_t>::max()},
                          Case{"Expand top-level bookmarks", 1}, Case{"Collapse all bookmarks", 0}}) {
        // Starting at 7, which matches none of the expected depths, means an entry that stores
        // nothing fails the test.
        std::optional<std::uint64_t> expand = 7;
        auto draw = [&] {
            ImGui::SetNextWindowPos({0, 0});
            widgets::begin_window("Menu", nullptr, ImGuiWindowFlags_NoDecoration);
            panels::bookmark_options_menu(expand);
            widgets::end_window();
        };
        // The first frame registers the entries so that an id can be looked up. The click request
        // is then acted on while the second frame draws the same menu, so both frames are needed.
        headless::frame(registry_, draw);
        const Node* n = node(c.entry);
        ASSERT_TRUE(n) << c.entry;
        registry_.request_click(n->id);
        headless::frame(registry_, draw);
        EXPECT_EQ(expand, c.depth) << c.entry;
    }
}

TEST_F(SidePanelFrames, CloseTakesEffectNextFrameAndReopeningKeepsTheWidth) {
    open("a.pdf", outline_pdf(false));
    app_.shell.side_panel = SidePanel::Layers;
    frame();
    // ImGui knows a window by name only after it has been begun once, so the frame above must come
    // before this lookup and the pointer use that follows.
    ImGuiWindow* w = ImGui::FindWindowByName("right_panel");
    // Both sizes are set because ImGui derives Size from SizeFull when the window begins; a change
    // to Size alone would be overwritten in the next frame.
    w->Size.x = w->SizeFull.x = 400;
    frame();
    EXPECT_FLOAT_EQ(ImGui::FindWindowByName("right_panel")->Size.x, 400);
    click("Close");
    EXPECT_FALSE(app_.shell.side_panel);
    frame();
    EXPECT_FALSE(node("Close"));
    app_.shell.side_panel = SidePanel::Layers;
    frame();
    EXPECT_TRUE(node("Close"));
    // The width set before closing must still apply, so closing and reopening may not fall back to
    // a default width.
    EXPECT_FLOAT_EQ(ImGui::FindWindowByName("right_panel")->Size.x, 400);
}

TEST_F(SidePanelFrames, CommentSearchToolTogglesTheSearchText) {
    open("a.pdf", outline_pdf(false));
    app_.shell.side_panel = SidePanel::Comments;
    click("Search comments");
    // An empty string means the search is open with nothing typed, while an unset optional means
    // it is closed. The two must not be treated alike.
    EXPECT_EQ(app_.tabs[0].comment_search, std::optional<std::string>(""));
    // The body's search field took the focus in the same frame.
    EXPECT_FALSE(app_.tabs[0].focus_comment_search);
    frame();
    EXPECT_EQ(node("Search comments")->selected, true);
    // Cleared beforehand so that a true value after the click can only come from that click.
    app_.tabs[0].focus_comment_search = false;
    click("Search comments");
    EXPECT_FALSE(app_.tabs[0].comment_search);
    EXPECT_TRUE(app_.tabs[0].focus_comment_search);
}


// Zero gives an empty text, not "0 marks", and only one takes the singular.
TEST(ToolsPaneRules, RedactionMarksText) {
    EXPECT_EQ(panels::redaction_marks_text(0), "");
    EXPECT_EQ(panels::redaction_marks_text(1), "1 mark");
    EXPECT_EQ(panels::redaction_marks_text(3), "3 marks");
}

TEST_F(SidePanelFrames, ToolsPaneUnknownToolReturnsToTheHubList) {
    app_.shell.tools_page = ToolsPage{"no-such-tool"};
    frame();
    // The unknown id is dropped while the first frame is drawn; the hub list is then checked on
    // the next frame.
    EXPECT_EQ(app_.shell.tools_page, ToolsPage{});
    frame();
    EXPECT_TRUE(has_text("All tools"));
    EXPECT_TRUE(node("Close panel"));
    EXPECT_FALSE(node("Back to all tools"));
    click("Close panel");
    EXPECT_FALSE(app_.shell.tools_pane_open);
}

TEST_F(SidePanelFrames, ToolsPagePlannedNoticeAndBack) {
    // A tool whose items the program has is no longer planned.
    app_.shell.tools_page = ToolsPage{"edit"};
    frame();
    EXPECT_TRUE(has_text("Edit a PDF"));
    EXPECT_FALSE(has_text("Coming in milestone M7. Items marked Ready work today."));
    app_.shell.tools_page = ToolsPage{"measure"};
    frame();
    EXPECT_TRUE(has_text("Measure objects"));
    EXPECT_TRUE(has_text("Coming in milestone M12. Items marked Ready work today."));
    click("Back to all tools");
    EXPECT_EQ(app_.shell.tools_page, ToolsPage{});
    // Going back clears the chosen tool and also leaves the tab on AllTools, so page and tab
    // agree.
    EXPECT_EQ(app_.shell.tool_tab, ToolTab::AllTools);
}

TEST_F(SidePanelFrames, FormPreviewSwitch) {
    app_.shell.tools_page = ToolsPage{"form"};
    app_.mode = Mode{Mode::Kind::FormField, 0, 0};
    click("Preview");
    EXPECT_TRUE(app_.forms.form_preview);
    // Entering preview also resets the FormField mode to the default one, so no field tool stays
    // active while the form is being tried out.
    EXPECT_EQ(app_.mode, Mode{});
    click("Edit fields");
    EXPECT_FALSE(app_.forms.form_preview);
}

TEST_F(SidePanelFrames, RedactionButtonsFollowTheMarks) {
    std::vector<std::string> ran;
    // Replaces the command runner with a recorder that reports success. Nothing is really redacted
    // or cleared, and the test sees just the ids that the buttons send. The list is captured by
    // reference and is declared first so that it outlives the calls.
    app_.dispatcher = [&](App&, std::string_view id) {
        ran.emplace_back(id);
        return true;
    };
    app_.shell.tools_page = ToolsPage{"redact"};
    open("a.pdf", outline_pdf(false));
    frame();
    ASSERT_TRUE(node("Redact all"));
    // With no marks the buttons stay visible but disabled, and the count text is left out.
    EXPECT_TRUE(node("Redact all")->disabled);
    EXPECT_TRUE(node("Clear all")->disabled);
    EXPECT_FALSE(has_text("0 marks"));

    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R] >>");
    // The loop numbers the annotations 5, 6 and 7, which must match the /Annots array of the page
    // above.
    for (int i = 0; i < 3; ++i) b.add(5 + i, "<< /Type /Annot /Subtype /Redact /Rect [10 10 30 30] >>");
    open("r.pdf", b.build());
    frame();
    EXPECT_TRUE(has_text("3 marks"));
    ASSERT_TRUE(node("Redact all"));
    EXPECT_FALSE(node("Redact all")->disabled);
    click("Clear all");
    // Comparing the whole list proves that one click sends exactly one command.
    EXPECT_EQ(ran, std::vector<std::string>{"redact.clear"});
}

// A first click on a group activates the tool it shows, and a click on the already selected group
// opens its menu. A tool picked there takes over the button.
TEST_F(SidePanelFrames, ToolBarGroupsRememberTheirLastTool) {
    open("a.pdf", outline_pdf(false));
    frame();
    frame();  // the bar floats over the central area laid out by the first frame
    for (const char* label : {"Select (V)", "Hand (H)", "Add a sticky note", "Highlight", "Draw", "Fill & Sign"})
        EXPECT_TRUE(node(label)) << label;
    EXPECT_EQ(node("Select (V)")->selected, true);

    click("Draw");
    EXPECT_EQ(commands::quick_tool(app_.mode), "ink");
    click("Draw");  // selected: opens its menu
    frame();
    EXPECT_EQ((std::vector<std::string>{"Draw", "Line", "Arrow", "Rectangle", "Oval", "Connected lines", "Polygon",
                                        "Cloud", "Eraser"}),
              menu_rows());
    click("Cloud");
    EXPECT_EQ(commands::quick_tool(app_.mode), "cloud");
    click("Select (V)");
    // Leaving the group resets the mode, yet the button must go on showing "Cloud" and no longer
    // "Draw", so the last tool is remembered apart from the mode.
    EXPECT_EQ(app_.mode, Mode{});
    frame();
    EXPECT_TRUE(node("Cloud"));
    EXPECT_FALSE(node("Draw"));
}

TEST_F(SidePanelFrames, FillAndSignStartsWithTextThenOpensItsMenu) {
    open("a.pdf", outline_pdf(false));
    // Starts from another tool, so the first click has to switch to text and not open the menu.
    app_.mode = Mode{Mode::Kind::Hand, 0, 0};
    click("Fill & Sign", true);
    EXPECT_EQ(commands::quick_tool(app_.mode), "fill-text");
    click("Fill & Sign", true);
    frame();
    const std::vector<std::string> rows = menu_rows();
    // Asserted, not merely expected, because the lines below index into the rows.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], "Add text");
    EXPECT_EQ(rows[1], "Cross");
    EXPECT_EQ(rows[2], "Checkmark");
    EXPECT_EQ(menu_rows(true), std::vector<std::string>{"Add text"});
}

TEST_F(SidePanelFrames, RightClickOpensAGroupMenuWithoutSwitching) {
    open("a.pdf", outline_pdf(false));
    right_click("Highlight");
    EXPECT_EQ(app_.mode, Mode{});
    frame();
    EXPECT_EQ(menu_rows().size(), 6u);
    // No row is selected because the right click left the default mode in place, and that mode is
    // not one of this group's tools.
    EXPECT_TRUE(menu_rows(true).empty());
}

TEST_F(SidePanelFrames, ToolBarSelectionFollowsTheMode) {
    open("a.pdf", outline_pdf(false));
    click("Highlight");
    click("Highlight");
    frame();
    EXPECT_EQ(menu_rows(true), std::vector<std::string>{"Highlight"});
    EXPECT_EQ(node("Highlight")->selected, true);

    // Crop belongs to none of the bar's groups, so no button may stay lit. The check accepts both
    // an unset and a false selected state.
    app_.mode = Mode{Mode::Kind::Crop, 0, 0};
    frame();
    for (const char* label : {"Select (V)", "Hand (H)", "Add a sticky note", "Highlight", "Draw", "Fill & Sign"})
        EXPECT_NE(last_node(label)->selected, std::optional(true)) << label;
}

// One frame of `body` in a plain window.
void menu_frame(Registry& registry, const std::function<void()>& body) {
    headless::frame(registry, [&] {
        // Position and size apply to the next window begun, so they must be set before
        // begin_window.
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 400});
        widgets::begin_window("Menu", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        widgets::end_window();
    });
}

TEST_F(SidePanelFrames, StatusEntriesStoreTheirStatesReplacingTheSlot) {
    struct Case {
        const char* entry;
        annot::ReviewState state;
    };
    std::vector<std::string> order;
    for (const auto& e : comments::STATUS_ENTRIES) order.emplace_back(e.first);
    EXPECT_EQ(order, (std::vector<std::string>{"None", "Accepted", "Cancelled", "Completed", "Rejected"}));
    for (const Case& c : {Case{"None", annot::ReviewState::None}, Case{"Accepted", annot::ReviewState::Accepted},
                          Case{"Cancelled", annot::ReviewState::Cancelled},
                          Case{"Completed", annot::ReviewState::Completed},
                          Case{"Rejected", annot::ReviewState::Rejected}}) {
        // The slot begins with a different edit, so a filled slot alone proves nothing; the get_if
        // below succeeds only if the click replaced DeleteComment with SetReviewState.
        std::optional<engine::EditOp> slot = engine::EditOp(engine::DeleteComment{});
        auto draw = [&] { comments::card_status_menu(slot, 2, 5, "Ann"); };
        menu_frame(registry_, draw);
        registry_.request_click(node(c.entry)->id);
        menu_frame(registry_, draw);
        ASSERT_TRUE(slot) << c.entry;
        const auto* edit = std::get_if<engine::SetReviewState>(&slot->value);
        ASSERT_TRUE(edit) << c.entry;
        EXPECT_EQ(edit->state, c.state);
        EXPECT_EQ(static_cast<int>(edit->state), static_cast<int>(c.state));
        EXPECT_EQ(edit->page, 2u);
        EXPECT_EQ(edit->index, 5u);
        EXPECT_EQ(edit->author, "Ann");
    }
}

// The colour passed in is the swatch's own, so the click changes nothing visible. It must still
// fill the slot, meaning the menu does not filter out equal values.
TEST_F(SidePanelFrames, PickingTheCurrentColourStillStoresAnEdit) {
    const widgets::Swatch& s = widgets::SWATCHES[1];
    const std::array<double, 3> current{s.r, s.g, s.b};
    std::optional<engine::EditOp> slot;
    auto draw = [&] { comments::colour_submenu_button(current, slot, 0, 1); };
    menu_frame(registry_, draw);
    registry_.request_click(node(s.name)->id);
    menu_frame(registry_, draw);
    ASSERT_TRUE(slot);
    const auto* edit = std::get_if<engine::SetCommentStyle>(&slot->value);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->style.colour, current);
    // Opacity and width stay unset, so the edit carries the colour alone.
    EXPECT_FALSE(edit->style.opacity);
    EXPECT_FALSE(edit->style.width);
}

TEST_F(SidePanelFrames, DeleteStampStoresItsIndex) {
    // Empty until the entry is clicked, after which it holds the index passed to the menu.
    std::optional<std::size_t> slot;
    auto draw = [&] { stamps_ui::delete_stamp_menu(slot, 3); };
    menu_frame(registry_, draw);
    registry_.request_click(node("Delete stamp")->id);
    menu_frame(registry_, draw);
    EXPECT_EQ(slot, 3u);
}

TEST(FormatPaneRules, Labels) {
    // Whole sizes show no decimals, while 10.5 keeps its half. Line spacing instead has two fixed
    // decimals, and 0 shows the plain caption in place of a number.
    EXPECT_EQ(panels::font_size_label(12), "12 pt");
    EXPECT_EQ(panels::font_size_label(10.5), "10.5 pt");
    EXPECT_EQ(panels::font_size_label(13), "13 pt");
    EXPECT_EQ(panels::line_spacing_label(0), "Line spacing");
    EXPECT_EQ(panels::line_spacing_label(1.0), "1.00\u00D7");
    EXPECT_EQ(panels::line_spacing_label(1.5), "1.50\u00D7");
}

TEST_F(SidePanelFrames, FormatPaneGivesARecordOnlyForAChange) {
    edit::TextItem style;
    style.size = 13;
    // Collects one result per drawn frame, so back() is always the outcome of the latest one.
    std::vector<std::optional<edit::TextItem>> results;
    auto draw = [&] { results.push_back(panels::format_text_pane(theme::palette().text_muted, style)); };
    menu_frame(registry_, draw);
    // Without a click the pane returns nothing, so a caller can tell an idle frame from a change.
    EXPECT_FALSE(results.back());
    EXPECT_EQ(combo_values(), (std::vector<std::string>{"Helvetica", "13 pt"}));

    // "B" in two frames: two records, each against the unchanged input.
    for (int i = 0; i < 2; ++i) {
        registry_.request_click(node("B")->id);
        menu_frame(registry_, draw);
        ASSERT_TRUE(results.back()) << i;
        // The pane returns a changed copy and leaves style alone, so the second click turns bold
        // on again. Had the first click altered the input, the second would give false.
        EXPECT_TRUE(results.back()->bold);
        EXPECT_EQ(results.back()->size, 13);
    }
}

TEST_F(SidePanelFrames, SpacingDragsStayInTheirRanges) {
    // Character spacing and scale start just under their upper limits of 50 and 400, so a small
    // upward drift while drawing would show. The line spacing of 0 makes the combo box read "Line
    // spacing".
    panels::ParagraphSpacing spacing{false, 0, 49.95, 399.5};
    auto draw = [&] { panels::paragraph_spacing_rows(spacing); };
    menu_frame(registry_, draw);
    EXPECT_EQ(combo_values(), std::vector<std::string>{"Line spacing"});
    registry_.request_click(node("Underline")->id);
    menu_frame(registry_, draw);
    EXPECT_TRUE(spacing.underline);
    EXPECT_LE(spacing.char_spacing, 50);
    EXPECT_LE(spacing.scale, 400);
}

// The "B" button stands for the format pane. With no text being edited, its change goes to
// shell.new_text_style, and it shows only while the AddText mode is active.
TEST_F(SidePanelFrames, EditPageShowsTheFormatPaneOnlyForTheAddTextTool) {
    app_.shell.tools_page = ToolsPage{"edit"};
    frame();
    EXPECT_FALSE(node("B"));
    app_.mode = Mode{Mode::Kind::AddText, 0, 0};
    click("B");
    EXPECT_TRUE(app_.shell.new_text_style.bold);
}

}  // namespace
}  // namespace qw::ui
