// What dialogs keep between frames follows the document: the Document JavaScripts list and the
// page boxes; and the organise grid's drop target found near the pointer is the one a search of
// every cell finds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "quirewell/test_support/pdf_builder.hpp"
#include "canvas/canvas_tools.hpp"
#include "dialogs/dialog_page_boxes.hpp"
#include "tools/dialog_document_js.hpp"
#include "app_fixture.hpp"
#include "window_frames.hpp"

namespace qw::ui {
namespace {

class DialogCacheFrames : public headless::WindowFrames {
protected:
    void settle() {
        frame();
        frame();
    }
    bool no_scripts() const { return has_text("This document has no document-level scripts."); }
};

TEST_F(DialogCacheFrames, DocumentScriptsListFollowsSavesUndoAndTheActiveDocument) {
    open("a.pdf", testing_support::pdf_of(1));
    open("b.pdf", testing_support::pdf_of(2));
    ASSERT_EQ(app_.tabs.size(), 2u);
    app_.active_tab = 0;
    app_.run_command("tools.document_js");
    settle();
    EXPECT_TRUE(no_scripts());

    js_ui::document_script_form(app_).name = "init";
    js_ui::document_script_form(app_).source = "var x = 1;";
    click("Save");
    settle();
    EXPECT_TRUE(node("init"));
    EXPECT_FALSE(no_scripts());

    // The other document has none; back on the first, the script is listed again.
    app_.active_tab = 1;
    settle();
    EXPECT_TRUE(no_scripts());
    EXPECT_FALSE(node("init"));
    app_.active_tab = 0;
    settle();
    EXPECT_TRUE(node("init"));

    js_ui::document_script_form(app_).name = "init";
    click("Delete");
    settle();
    EXPECT_TRUE(no_scripts());

    // A change made elsewhere (undoing the delete) shows without reopening the dialog.
    ASSERT_TRUE(app_.session.undo(app_.tabs[0].doc));
    settle();
    EXPECT_TRUE(node("init"));
    EXPECT_EQ(app_.dialog, Dialog{Dialog::Kind::DocumentJs});
}

TEST_F(DialogCacheFrames, PageBoxMarginsComeFromTheDocumentAsItIsNow) {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [36 36 576 756] >>");
    open("cropped.pdf", b.build());
    app_.run_command("page.boxes");
    settle();
    EXPECT_EQ(pageboxes::page_boxes_settings(app_).margins, (std::array<double, 4>{36, 36, 36, 36}));

    // Cropped from elsewhere while the dialog is open; the margins are read again when the box is.
    ASSERT_TRUE(app_.apply_edit(engine::SetPageBoxes{{0}, organize::BoxKind::CropBox,
                                                     organize::BoxChange::margins(10, 20, 30, 40)}));
    pageboxes::page_boxes_settings(app_).loaded_box.reset();
    settle();
    EXPECT_EQ(pageboxes::page_boxes_settings(app_).margins, (std::array<double, 4>{10, 20, 30, 40}));
    EXPECT_EQ(app_.dialog, Dialog{Dialog::Kind::PageBoxes});
}

TEST(OrganiseGridDrop, NearCellsGiveTheDropOfEveryCell) {
    struct Grid {
        canvas::GridLayout layout;
        std::uint64_t pages;
    };
    const Grid grids[] = {
        {{5, 3, 25.5f}, 12},  // a short last row
        {{5, 2, 25.5f}, 10},  // full rows
        {{1, 4, -45}, 4},     // one column
        {{7, 1, 3}, 1},       // one page
        {{3, 334, 10}, 1000},
    };
    const canvas::ScreenPoint origin{12.25f, 80.5f};
    constexpr float kStep = canvas::kCellHeight + 4;
    for (const Grid& g : grids) {
        std::vector<canvas::ThumbnailSlot> all;
        for (std::uint64_t i = 0; i < g.pages; ++i) all.push_back(canvas::grid_slot(g.layout, origin, kStep, i));
        const float right = origin[0] + g.layout.margin + float(g.layout.columns) * canvas::kCellWidth;
        const float bottom = origin[1] + float(g.layout.rows) * kStep;
        std::vector<float> xs, ys;
        // Every cell edge and centre line, a hair either side, and far outside.
        for (std::uint64_t j = 0; j <= g.layout.columns; ++j) {
            const float x = origin[0] + g.layout.margin + float(j) * canvas::kCellWidth;
            for (const float at : {x, x + canvas::kCellWidth / 2})
                for (const float d : {-0.01f, 0.0f, 0.01f}) xs.push_back(at + d);
        }
        for (std::uint64_t r = 0; r <= std::min<std::uint64_t>(g.layout.rows, 4); ++r) {
            const float y = origin[1] + float(r) * kStep;
            for (const float at : {y, y + canvas::kCellHeight, y + canvas::kCellHeight + 2, y + kStep / 2})
                for (const float d : {-0.01f, 0.0f, 0.01f}) ys.push_back(at + d);
        }
        for (const float y : {bottom - 1, bottom + 0.5f, bottom + 3000}) ys.push_back(y);
        for (const float far : {-5000.0f, 5000.0f}) {
            xs.push_back(right + far);
            ys.push_back(origin[1] + far);
        }
        for (const float x : xs)
            for (const float y : ys)
                ASSERT_EQ(canvas::grid_drop_index(g.layout, origin, kStep, g.pages, {x, y}),
                          canvas::drop_index(all, {x, y}))
                    << g.pages << " pages at " << x << "," << y;
        EXPECT_EQ(canvas::grid_drop_index(g.layout, origin, kStep, g.pages, {NAN, NAN}),
                  canvas::drop_index(all, {NAN, NAN}));
    }
    EXPECT_FALSE(canvas::grid_drop_index({5, 0, 0}, origin, kStep, 0, {0, 0}));
}

}  // namespace
}  // namespace qw::ui
