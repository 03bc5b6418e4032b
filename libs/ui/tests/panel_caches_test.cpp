// The side panels' kept lists: the comments panel's listed view and the search panel's laid-out
// hits follow every change of what they were derived from.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/page_text.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"
#include "comments/comment_view.hpp"
#include "comments/comments_panel.hpp"
#include "window_frames.hpp"

namespace qw::ui {
namespace {

namespace cp = comments_panel;
using Texts = std::vector<std::string>;

// One page: notes by Bob and Ann, Cy's answer to Bob's, and a link, which is no comment.
std::string notes_pdf() {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>");
    b.add(5, "<< /Type /Annot /Subtype /Text /Rect [10 700 30 720] /NM (b) /T (Bob) /Contents (Bravo) >>");
    b.add(6, "<< /Type /Annot /Subtype /Text /Rect [10 600 30 620] /NM (a) /T (Ann) /Contents (Alpha) >>");
    b.add(7, "<< /Type /Annot /Subtype /Text /Rect [10 700 30 720] /NM (c) /IRT 5 0 R /T (Cy) /Contents (Reply) >>");
    b.add(8, "<< /Type /Annot /Subtype /Link /Rect [100 100 200 120] /A << /S /URI /URI (https://x.invalid/) >> >>");
    return b.build();
}

class CommentView : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app_.open_bytes("notes.pdf", std::nullopt, testing::shared(notes_pdf())));
    }
    DocView& tab() { return app_.tabs[*app_.active_tab]; }
    const cp::ListedView& view() { return cp::listed_view(*app_.session.find(tab().doc), tab()); }
    Texts contents() {
        Texts out;
        for (const cp::ListedRow& row : view().rows) out.push_back(row.comment->contents.value_or(""));
        return out;
    }
    Texts groups() {
        Texts out;
        for (const cp::ListedRow& row : view().rows)
            if (row.starts_group) out.push_back(row.group);
        return out;
    }
    App app_;
};

TEST_F(CommentView, FollowsEditsUndoAndTheTabsSearchFilterAndSort) {
    EXPECT_EQ(contents(), (Texts{"Bravo", "Alpha"}));
    EXPECT_EQ(view().list.size(), 3u);
    EXPECT_EQ(view().top_level_on(0), 2u);
    EXPECT_EQ(groups(), (Texts{""}));  // one page header
    const cp::ListedView* kept = &view();
    EXPECT_EQ(&view(), kept);  // nothing changed: not derived again

    auto note = cp::new_note("Charlie", app_.session.find(tab().doc)->pages(), 0, {"Dee", app_.comments.comment_styles});
    ASSERT_TRUE(note);
    ASSERT_TRUE(app_.apply_edit(std::move(*note)));
    EXPECT_EQ(contents(), (Texts{"Charlie", "Bravo", "Alpha"}));  // the report's order
    EXPECT_EQ(view().top_level_on(0), 3u);
    const cp::ListedRow& alpha = view().rows[2];
    ASSERT_TRUE(app_.apply_edit(engine::DeleteComment{alpha.comment->page, alpha.comment->index}));
    EXPECT_EQ(contents(), (Texts{"Charlie", "Bravo"}));
    ASSERT_TRUE(app_.run_command("edit.undo"));
    EXPECT_EQ(contents(), (Texts{"Charlie", "Bravo", "Alpha"}));

    tab().comments.sort = cp::SortKey::Author;
    EXPECT_EQ(contents(), (Texts{"Alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(groups(), (Texts{"Ann", "Bob", "Dee"}));
    tab().comments.filter.hidden_authors = {"Bob"};
    EXPECT_EQ(contents(), (Texts{"Alpha", "Charlie"}));
    tab().comment_search = "reply";  // Bob's note by its answer, still filtered out
    EXPECT_TRUE(contents().empty());
    tab().comments.filter.clear();
    EXPECT_EQ(contents(), (Texts{"Bravo"}));
    tab().comment_search = "  ";  // a blank query lists everything
    EXPECT_EQ(contents(), (Texts{"Alpha", "Bravo", "Charlie"}));
    tab().comment_search.reset();
    tab().comments.sort = cp::SortKey::Page;
    EXPECT_EQ(contents(), (Texts{"Charlie", "Bravo", "Alpha"}));
}

class SearchRows : public headless::WindowFrames {
protected:
    DocView& tab() { return app_.tabs[*app_.active_tab]; }
    static ImGuiWindow* body() {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).find("##side_panel_body") != std::string_view::npos) return w;
        return nullptr;
    }
    std::size_t selected_rows() const {
        return static_cast<std::size_t>(std::ranges::count_if(
            registry_.nodes(), [](const Node& n) { return n.role == Role::Row && n.selected == true; }));
    }
};

TEST_F(SearchRows, FollowTheHitsAndTheirTextAndOnlyRowsInViewAreDrawn) {
    open("two.pdf", testing::PdfBuilder::letter_pages(2).build());
    app_.run_command("edit.advanced_search");
    FindState& find = *tab().find;
    find.focus_request = false;
    tab().page_text[0] = testing::page_text_of("alpha beta");
    tab().page_text[1] = testing::page_text_of("beta two");
    find.query = "beta";
    frame();
    EXPECT_EQ(labels(Role::Row), (Texts{"\u2026alpha beta \u2026", "\u2026 beta two\u2026"}));
    // The same hits on a page whose text was read again.
    tab().page_text[1] = testing::page_text_of("beta six");
    frame();
    EXPECT_EQ(labels(Role::Row), (Texts{"\u2026alpha beta \u2026", "\u2026 beta six\u2026"}));
    tab().find->hits = {{0, 0, 5}};
    frame();
    EXPECT_EQ(labels(Role::Row), (Texts{"\u2026 alpha beta\u2026"}));

    // Many hits: the rows out of view are stepped over, and the list keeps its whole height.
    tab().find->hits.assign(600, FindHit{0, 6, 10});
    tab().find->current = 599;
    frame();
    frame();
    const std::size_t drawn = labels(Role::Row).size();
    EXPECT_GT(drawn, 5u);
    EXPECT_LT(drawn, 100u);
    EXPECT_EQ(selected_rows(), 0u);
    ImGuiWindow* w = body();
    ASSERT_TRUE(w);
    const float height = w->ContentSize.y;
    EXPECT_GT(height, 600 * 17.0f);
    ImGui::SetScrollY(w, w->ScrollMax.y);
    frame();
    frame();
    EXPECT_EQ(selected_rows(), 1u);  // the last row, the current hit
    EXPECT_LT(labels(Role::Row).size(), 100u);
    // Within a point: the toolkit rounds the fields above the list the other way once they lie
    // above the screen's top.
    EXPECT_NEAR(body()->ContentSize.y, height, 1.0f);
}

}  // namespace
}  // namespace qw::ui
