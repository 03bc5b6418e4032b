// The Pages, Layers, Fields and Attachments panels: their rules as tables and the bodies on whole
// headless window frames.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "headless.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "app/panel_router.hpp"
#include "core/app.hpp"
#include "canvas/canvas.hpp"
#include "shell/document_panels.hpp"
#include "widgets/registry.hpp"
#include "window_frames.hpp"
#include "app/frame_layout.hpp"

namespace qw::ui {
namespace {

// Marks a field without a tab key. As the largest value it sorts behind any real index.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Sets just the two members that grouping and ordering need; kind, tooltip and the rest keep their
// defaults.
render::FormFieldRow field(std::string name, std::optional<std::uint64_t> page) {
    render::FormFieldRow f;
    f.name = std::move(name);
    f.page = page;
    return f;
}

TEST(DocumentPanelRules, ThumbnailSizes) {
    render::PageInfo letter, flat;
    letter.size = {612, 792};
    flat.size = {0, 300};
    // The width is the panel width less 40, capped at 150: 190 gives exactly 150, 560 is capped,
    // and 150 gives 110.
    EXPECT_FLOAT_EQ(panels::thumbnail_width(190), 150);
    EXPECT_FLOAT_EQ(panels::thumbnail_width(560), 150);
    EXPECT_FLOAT_EQ(panels::thumbnail_width(150), 110);
    // A cell is 16 larger than its sheet in both directions. The sheet keeps the page's
    // proportions: 150 * 792 / 612 is about 194.1, so the cell is about 210.1 high.
    EXPECT_EQ(panels::thumbnail_cell(150, letter), (std::array<float, 2>{166, 150 * 792.0f / 612 + 16}));
    // A page of width 0 gets its height against a width of 1.
    EXPECT_EQ(panels::thumbnail_cell(150, flat), (std::array<float, 2>{166, 150 * 300.0f + 16}));
}

TEST(DocumentPanelRules, RowsInView) {
    // Holds one more entry than there are rows: row i reaches from tops[i] to tops[i + 1], and the
    // last entry is the bottom of the list.
    const std::vector<float> tops = {0, 100, 200, 300, 400};  // four rows
    struct Case {
        float y0, y1;
        std::pair<std::size_t, std::size_t> rows;
    };
    // The result is a half-open pair of row indices. A view from 99 to 101 touches rows 0 and 1
    // and gives {0, 2}; one from 100 to 200 gives row 1 alone, because merely meeting a
    // neighbour's edge does not count. Views above or below the list give an empty range at that
    // end.
    for (const Case& c : {Case{0, 50, {0, 1}}, Case{99, 101, {0, 2}}, Case{100, 200, {1, 2}}, Case{150, 1000, {1, 4}},
                          Case{-50, -10, {0, 0}}, Case{400, 500, {4, 4}}}) {
        EXPECT_EQ(panels::rows_in_view(tops, c.y0, c.y1), c.rows) << c.y0 << ".." << c.y1;
    }
    // A single top is a list with no rows.
    EXPECT_EQ(panels::rows_in_view(std::vector<float>{0}, 0, 100), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(DocumentPanelRules, FieldOrderAndTabKeys) {
    // Report order: b (page 1), a (page 0), u (unplaced), x (page 0, unknown to the model),
    // c (page 0, same key as a), u2 (unplaced), n (page 0, model field without positioned widgets).
    const std::vector<render::FormFieldRow> rows = {field("b", 1), field("a", 0), field("u", std::nullopt), field("x", 0),
                                                    field("c", 0), field("u2", std::nullopt), field("n", 0)};
    // The model is in a different order from the report and lacks x and u2, so keys have to be
    // found by name and not by position.
    std::vector<forms::FormField> model(5);
    const char* names[] = {"a", "b", "c", "n", "u"};
    for (std::size_t i = 0; i < model.size(); ++i) model[i].name = names[i];
    auto widget = [](std::optional<std::size_t> tab) {
        forms::Widget w;
        w.tab_index = tab;
        return w;
    };
    model[0].widgets = {widget(7), widget(3)};  // a: smallest of its widgets
    model[1].widgets = {widget(0)};
    model[2].widgets = {widget(3)};
    model[3].widgets = {widget(std::nullopt)};
    const std::vector<std::size_t> keys = panels::field_tab_keys(rows, model);
    // The keys run parallel to the rows. Row a takes min(7, 3) = 3, the same as c; u has no
    // widgets, n has one without a tab index, and x and u2 have no model field, so these four get
    // no key.
    EXPECT_EQ(keys, (std::vector<std::size_t>{0, 3, kNone, kNone, 3, kNone, kNone}));
    // Unplaced in report order, then page 0 by key (a before c: report order), unknown last, then page 1.
    EXPECT_EQ(panels::field_order(rows, keys), (std::vector<std::size_t>{2, 5, 1, 4, 3, 6, 0}));
}

TEST(DocumentPanelRules, FieldValuesAndHoverTexts) {
    EXPECT_EQ(panels::field_value_text(""), "");
    EXPECT_EQ(panels::field_value_text("123456789012345678"), "123456789012345678");
    // The limit is 18 characters including the ellipsis: a value of 19 keeps its first 17 and gets
    // the ellipsis as the 18th.
    EXPECT_EQ(panels::field_value_text("1234567890123456789"), "12345678901234567\u2026");
    // Characters, not bytes: 18 two-byte letters stay whole, 19 are cut.
    std::string wide;
    // This letter takes two bytes in UTF-8, so 18 of them are 36 bytes. A byte-based limit would
    // cut the text, possibly in the middle of a letter.
    for (int i = 0; i < 18; ++i) wide += "\u00e9";
    EXPECT_EQ(panels::field_value_text(wide), wide);
    std::string cut;
    for (int i = 0; i < 17; ++i) cut += "\u00e9";
    EXPECT_EQ(panels::field_value_text(wide + "\u00e9"), cut + "\u2026");

    render::FormFieldRow f = field("Name", 0);
    f.kind = render::FieldKind::Text;
    EXPECT_EQ(panels::field_hover_text(f), "Text field");
    f.tooltip = "Your name";
    f.has_actions = true;
    // The tooltip is appended to the kind on the first line; the note on actions takes a line of
    // its own.
    EXPECT_EQ(panels::field_hover_text(f), "Text field \u2014 Your name\nHas JavaScript actions (run in M6)");
    struct Kind {
        render::FieldKind kind;
        std::string_view icon, word;
    };
    using K = render::FieldKind;
    for (const Kind& k : {Kind{K::CheckBox, "check-circle-2", "CheckBox"}, Kind{K::RadioButton, "circle", "Radio"},
                          Kind{K::PushButton, "square", "PushButton"}, Kind{K::ComboBox, "chevron-down", "Combo"},
                          Kind{K::ListBox, "list", "List"}, Kind{K::Signature, "signature", "Signature"},
                          Kind{K::Other, "square", "Unknown"}}) {
        EXPECT_EQ(panels::field_kind_icon(k.kind), k.icon);
        EXPECT_EQ(render::field_kind_name(k.kind), k.word);
    }
}

TEST(DocumentPanelRules, AttachmentEntriesAndDetails) {
    struct Opens {
        std::string_view name;
        bool opens;
    };
    // The ending decides, in any letter case. A .pdf in the middle does not count, nor does the
    // bare word without a dot.
    for (const Opens& c : {Opens{"report.pdf", true}, Opens{"REPORT.PDF", true}, Opens{"a.Pdf", true},
                           Opens{"notes.pdf.txt", false}, Opens{"README", false}, Opens{"pdf", false}, Opens{"", false}}) {
        EXPECT_EQ(panels::attachment_opens(c.name), c.opens) << c.name;
    }
    std::vector<render::PageInfo> pages(2);
    pages[1].label = "ii";
    render::AttachmentInfo a;
    // With no size, no description and no page there is nothing to report. A known size of 0 is
    // different and reads "0 bytes".
    EXPECT_EQ(panels::attachment_details(a, pages), "");
    struct Size {
        std::uint64_t bytes;
        std::string_view text;
    };
    // Units change at 1024, so 1023 is still given in bytes; 1572864 is 1.5 * 1024 * 1024.
    for (const Size& s : {Size{0, "0 bytes"}, Size{1023, "1023 bytes"}, Size{1024, "1.0 KB"}, Size{1572864, "1.5 MB"}}) {
        a.size = s.bytes;
        EXPECT_EQ(panels::attachment_details(a, pages), s.text);
    }
    a.description = "Data";
    // Page index 1 has the label "ii", and the label is what the text shows.
    a.source = render::AttachmentSource::annotation_file(1, 0);
    EXPECT_EQ(panels::attachment_details(a, pages), "1.5 MB  \u00b7  on page ii  \u00b7  Data");
    a.size.reset();
    a.description.reset();
    // The list has two pages, so index 2 is one past the end and shows as a question mark instead
    // of being looked up. The separator stays in front even though no size precedes it.
    a.source.page = 2;
    EXPECT_EQ(panels::attachment_details(a, pages), "  \u00b7  on page ?");
}

// ---- documents for the frames ----

std::string pages_pdf(std::size_t count) { return testing::PdfBuilder::letter_pages(count).build(); }

std::string layers_pdf() {
    testing::PdfBuilder b;
    // Object 6, Grid, is listed under /OFF and starts hidden; Notes is not listed there and starts
    // visible. The layer tests rely on this difference.
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [6 0 R] >> >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.add(5, "<< /Type /OCG /Name (Notes) >>");
    b.add(6, "<< /Type /OCG /Name (Grid) >>");
    return b.build();
}

// Text fields A and B on page 1 in that tab order, and U without a widget on a page.
std::string fields_pdf() {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R] >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R] >>");
    b.add(5, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (A) /V (first) /Rect [10 700 200 720] /P 3 0 R >>");
    b.add(6, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (B) /Rect [10 600 200 620] /P 3 0 R >>");
    // U has no rectangle and no page, and the page's /Annots does not list it, which makes it the
    // unplaced field.
    b.add(7, "<< /FT /Tx /T (U) >>");
    return b.build();
}

// Two embedded files: a two-page PDF named in capitals and a text file.
std::string attachments_pdf() {
    const std::string inner = pages_pdf(2);
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(inner.PDF) 5 0 R (notes.pdf.txt) 7 0 R] "
             ">> >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.add(5, "<< /Type /Filespec /F (inner.PDF) /UF (inner.PDF) /EF << /F 6 0 R >> >>");
    // The inner PDF is embedded uncompressed, so /Length has to be its exact byte count; the same
    // number serves as the size given in /Params.
    b.add(6, fmt::format("<< /Type /EmbeddedFile /Length {} /Params << /Size {} >> >>\nstream\n{}\nendstream", inner.size(),
                         inner.size(), inner));
    b.add(7, "<< /Type /Filespec /F (notes.pdf.txt) /UF (notes.pdf.txt) /Desc (Read me) /EF << /F 8 0 R >> >>");
    b.add(8, "<< /Type /EmbeddedFile /Length 2 /Params << /Size 2 >> >>\nstream\nhi\nendstream");
    return b.build();
}

// Runs the panels in whole window frames and looks at two results: the nodes registered while
// drawing, and the state of the app behind them.
class DocumentPanelFrames : public headless::WindowFrames {
protected:
    // The labels of the clickable rows, in drawing order, that are one of `names`.
    std::vector<std::string> rows(const std::vector<std::string>& names) const {
        std::vector<std::string> out;
        for (const Node& n : registry_.nodes())
            if (n.clickable && n.label && std::ranges::find(names, *n.label) != names.end()) out.push_back(*n.label);
        return out;
    }
    // Looks up the active tab on each call, so after an open both helpers refer to the newly
    // active document. There must be an active tab.
    DocView& view() { return app_.tabs.at(*app_.active_tab); }
    const engine::OpenDocument& doc() { return *app_.session.find(view().doc); }
};

TEST_F(DocumentPanelFrames, PagesDrawOnlyTheRowsInViewAndAClickMakesThePageCurrent) {
    open("many.pdf", pages_pdf(5000));
    app_.shell.side_panel = SidePanel::Pages;
    frame();
    frame();
    EXPECT_TRUE(has_text("5000"));
    ASSERT_TRUE(node("Page 1"));
    EXPECT_EQ(node("Page 1")->selected, true);
    // The cell is the 150 wide sheet plus 16 of margin.
    EXPECT_EQ(node("Page 2")->selected, false);
    // 150-pt wide letter cells, also at the narrowest panel.
    EXPECT_NEAR(node("Page 1")->rect->x1 - node("Page 1")->rect->x0, 166, 0.01);
    ImGuiWindow* panel = ImGui::FindWindowByName("right_panel");
    // ImGui derives Size from SizeFull when a window begins, so setting Size alone would not last
    // into the next frame.
    panel->Size.x = panel->SizeFull.x = kSidePanelMinWidth;
    frame();
    frame();
    EXPECT_NEAR(ImGui::FindWindowByName("right_panel")->Size.x, kSidePanelMinWidth, 0.01);
    EXPECT_NEAR(node("Page 1")->rect->x1 - node("Page 1")->rect->x0, 166, 0.01);
    EXPECT_FALSE(node("Page 100"));
    ASSERT_TRUE(view().thumbnail_range);
    // The range is half open. Its end depends on how many rows fit the window, so the test asks
    // for a plausible few and not for an exact count.
    const auto [first, last] = *view().thumbnail_range;
    EXPECT_EQ(first, 0u);
    EXPECT_GT(last, 3u);
    EXPECT_LT(last, 20u);
    // Only those pages are asked for.
    for (const render::PageJob& job : view().submitted_requests)
        if (job.request & canvas::kThumbnailKey) {
            // Jobs without the thumbnail bit are passed over, since the canvas may ask for page
            // images outside this range.
            EXPECT_LT(job.page_index, last);
        }

    click("Page 2");
    EXPECT_EQ(view().current_page, 1u);
    // The click changes the tab at once, but the nodes describe the frame already drawn; the new
    // selection appears in them after another frame.
    frame();
    EXPECT_EQ(node("Page 2")->selected, true);

    // Scrolled to the end, the last rows are drawn and the range follows.
    ImGui::SetScrollY(ImGui::FindWindowByName("right_panel")->DC.ChildWindows[0], 1e9f);
    frame();
    frame();
    EXPECT_TRUE(node("Page 5000"));
    EXPECT_FALSE(node("Page 1"));
    EXPECT_EQ(view().thumbnail_range->second, 5000u);

    // Once the panel is closed the canvas goes back to the pages round the current one.
    app_.shell.side_panel.reset();
    frame();
    EXPECT_FALSE(view().thumbnail_range);
}

TEST_F(DocumentPanelFrames, ThumbnailCellsPaintTheSheetTheImageAndTheBorder) {
    const theme::Palette p = theme::palette();
    render::PageInfo page;
    page.label = "iv";
    page.size = {612, 792};
    // This tab has no document behind it. Page count and current page are set by hand, with page 3
    // current, so draw(0) and draw(3) show the two states of a cell.
    DocView tab;
    tab.page_count = 4;
    tab.current_page = 3;
    PanelRequests requests;
    auto draw = [&](std::uint64_t index) {
        headless::frame(registry_, [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({300, 400});
            widgets::begin_window("Cells", nullptr, ImGuiWindowFlags_NoDecoration);
            panels::page_thumbnail(150, page, index, tab, p, requests);
            widgets::end_window();
        });
    };
    // Not cached, not current: a white sheet in the border colour, no image.
    draw(0);
    EXPECT_TRUE(headless::drawn_with(theme::to_u32(theme::Colour{0xFF, 0xFF, 0xFF, 0xFF})));
    EXPECT_TRUE(headless::drawn_with(theme::to_u32(p.border)));
    EXPECT_FALSE(headless::drawn_with(theme::to_u32(p.selection)));
    ASSERT_TRUE(node("Page iv"));
    EXPECT_EQ(node("Page iv")->selected, false);
    EXPECT_TRUE(registry_.nodes().end() != std::ranges::find_if(registry_.nodes(), [](const Node& n) {
                    return n.role == Role::Label && n.label == "iv";
                }));
    // Current and cached: the selection fill, the accent border and the image on top.
    tab.thumbnails[3] = Texture(0x51, 1, 1);
    draw(3);
    EXPECT_TRUE(headless::drawn_with(theme::to_u32(p.selection)));
    EXPECT_TRUE(headless::drawn_with(theme::to_u32(p.accent)));
    bool image = false;
    for (const ImDrawList* list : std::span(ImGui::GetDrawData()->CmdLists, ImGui::GetDrawData()->CmdListsCount))
        for (const ImDrawCmd& cmd : list->CmdBuffer) image = image || cmd.TextureId == reinterpret_cast<ImTextureID>(0x51);
    EXPECT_TRUE(image);
    EXPECT_EQ(node("Page iv")->selected, true);
}

TEST(DocumentPanelThumbnails, TrimKeepsTheReportedRange) {
    const std::vector<render::PageInfo> pages(5000);
    DocView tab(1, pages);
    // Together with the ten pages of the range this makes 310 entries. The textures are empty
    // because trimming is judged by the page indices that remain.
    for (std::uint64_t p = 0; p < 300; ++p) tab.thumbnails[p] = Texture();
    tab.thumbnail_range = std::pair<std::uint64_t, std::uint64_t>{3000, 3010};
    for (std::uint64_t p = 3000; p < 3010; ++p) tab.thumbnails[p] = Texture();
    canvas::trim_thumbnails(tab);
    EXPECT_EQ(tab.thumbnails.size(), canvas::kMaxThumbnails);
    for (std::uint64_t p = 3000; p < 3010; ++p) EXPECT_TRUE(tab.thumbnails.contains(p)) << p;
    // Page 0 is the current page of a new tab, yet it is dropped: with a range reported, closeness
    // to the current page no longer protects a thumbnail.
    EXPECT_FALSE(tab.thumbnails.contains(0));
}

TEST_F(DocumentPanelFrames, LayersFlipAndASameStateRequestKeepsTheCaches) {
    open("plain.pdf", pages_pdf(1));
    app_.shell.side_panel = SidePanel::Layers;
    frame();
    EXPECT_TRUE(has_text("This document has no layers."));

    open("layers.pdf", layers_pdf());
    frame();
    ASSERT_TRUE(node("Notes"));
    // The description names what a click will do, while the toggled state says how the layer is
    // now, so a visible layer offers to hide.
    EXPECT_EQ(node("Notes")->description, "Hide layer");
    EXPECT_EQ(node("Grid")->description, "Show layer");
    EXPECT_EQ(node("Notes")->toggled, Toggled::True);
    click("Notes");
    // The report changes during the click; the node's texts follow once a new frame has been
    // drawn.
    EXPECT_FALSE(doc().report().layers[0].visible);
    frame();
    EXPECT_EQ(node("Notes")->description, "Show layer");
    EXPECT_EQ(node("Notes")->toggled, Toggled::False);
    click("Notes");
    EXPECT_TRUE(doc().report().layers[0].visible);

    // Asking for the state a layer has changes nothing and leaves the page images fresh.
    view().textures[0] = RenderedTexture{Texture(), 77};
    PanelRequests same;
    // The request holds a layer index and the wanted visibility. Layer 1 is Grid, which is already
    // hidden, so false asks for no change and true is a real flip.
    same.layer = {1, false};
    run_panel_requests(app_, same);
    EXPECT_EQ(view().textures.at(0).key, 77u);
    PanelRequests flip;
    flip.layer = {1, true};
    run_panel_requests(app_, flip);
    EXPECT_NE(view().textures.at(0).key, 77u);
}

TEST_F(DocumentPanelFrames, FieldsGroupsArrowsAndTabOrderEdit) {
    open("form.pdf", fields_pdf());
    app_.shell.side_panel = SidePanel::Fields;
    frame();
    frame();
    EXPECT_TRUE(has_text("Unplaced"));
    EXPECT_TRUE(has_text("Page 1"));
    EXPECT_EQ(rows({"A", "B", "U"}), (std::vector<std::string>{"U", "A", "B"}));
    EXPECT_EQ(node("A")->description, "Text field");
    EXPECT_FALSE(has_text("Tab order: move a field with its arrows."));
    EXPECT_FALSE(node("Later in tab order: A"));

    // The order is derived once per change of the document.
    const std::vector<std::size_t>* order = &view().field_rows->second;
    // The cached pair holds the change counter it was derived for and the order itself. An idle
    // frame must leave both in place.
    const std::uint64_t counter = view().field_rows->first;
    frame();
    EXPECT_EQ(&view().field_rows->second, order);
    EXPECT_EQ(view().field_rows->first, counter);

    // The hint and the arrows belong to the form field mode; before the switch neither is drawn.
    app_.mode = Mode{Mode::Kind::FormField, 0, 0};
    frame();
    frame();
    EXPECT_TRUE(has_text("Tab order: move a field with its arrows."));
    EXPECT_TRUE(node("Earlier in tab order: A"));
    EXPECT_TRUE(node("Later in tab order: B"));
    // U is on no page and so has no place in a tab order to move within.
    EXPECT_FALSE(node("Later in tab order: U"));
    click("Later in tab order: A");
    frame();
    EXPECT_EQ(rows({"A", "B", "U"}), (std::vector<std::string>{"U", "B", "A"}));
    ASSERT_TRUE(doc().edit_state());
    // The move is a document edit, and one click must leave exactly one undo step.
    ASSERT_EQ(doc().edit_state()->undo.size(), 1u);
    EXPECT_EQ(doc().edit_state()->undo.back().label, "Set tab order");

    // A row click shows the field's page and flashes its rectangle.
    click("B");
    ASSERT_TRUE(view().flash);
    // These are the numbers of B's /Rect in the file, in page coordinates and not in screen
    // pixels.
    EXPECT_EQ(view().flash->rect, (std::array<float, 4>{10, 600, 200, 620}));
}

TEST_F(DocumentPanelFrames, AttachmentsOfferOpeningOnlyForPdfNamesAndOpenANewTab) {
    open("plain.pdf", pages_pdf(1));
    app_.shell.side_panel = SidePanel::Attachments;
    frame();
    EXPECT_TRUE(has_text("This document has no attachments."));

    open("carrier.pdf", attachments_pdf());
    frame();
    frame();
    EXPECT_TRUE(has_text("inner.PDF"));
    EXPECT_TRUE(has_text("notes.pdf.txt"));
    EXPECT_TRUE(has_text("2 bytes  \u00b7  Read me"));
    std::size_t saves = 0, opens = 0;
    // Both rows use the same labels, so looking up one node by label would not tell how many there
    // are. The comparisons add 0 or 1 per node.
    for (const Node& n : registry_.nodes()) {
        saves += n.label == "Save attachment\u2026";
        opens += n.label == "Open in a new tab";
    }
    EXPECT_EQ(saves, 2u);
    // notes.pdf.txt can be saved but not opened, as its name does not end in .pdf.
    EXPECT_EQ(opens, 1u);
    const std::size_t tabs = app_.tabs.size();
    click("Open in a new tab");
    // Stops the test if no tab was added, because doc() would then still refer to the carrier.
    ASSERT_EQ(app_.tabs.size(), tabs + 1);
    // The carrier has one page and the embedded PDF two, so the count shows which of them the new
    // tab holds.
    EXPECT_EQ(doc().pages().size(), 2u);
    EXPECT_EQ(doc().display_title(), "inner.PDF");
}

}  // namespace
}  // namespace qw::ui
