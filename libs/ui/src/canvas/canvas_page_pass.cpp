// The page pass: each visible page drawn with its border, then the tool sections run over it.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "canvas/canvas_draw.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/render/pool.hpp"
#include "core/app.hpp"
#include "canvas/canvas.hpp"
#include "canvas/canvas_actions.hpp"
#include "canvas/canvas_comments.hpp"
#include "canvas/canvas_form_prep.hpp"
#include "canvas/canvas_forms.hpp"
#include "canvas/canvas_content.hpp"
#include "canvas/canvas_composer.hpp"
#include "canvas/canvas_geometry.hpp"
#include "canvas/canvas_marks.hpp"
#include "canvas/canvas_shapes.hpp"
#include "canvas/canvas_text.hpp"
#include "forms/field_props.hpp"
#include "canvas/canvas_tools.hpp"
#include "widgets/icons.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"
namespace qw::ui::canvas {

namespace {

// Lets code written against Painter draw into an ImGui draw list. It only holds a reference, so
// the sections build one on the spot for the current window and drop it when they return.
class DrawListPainter final : public Painter {
public:
    explicit DrawListPainter(ImDrawList& draw) : draw_(draw) {}
    void fill_rect(const ScreenRect& r, Rgba c, float rounding) override {
        draw_.AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, draw_colour(c), rounding);
    }
    void outline_rect(const ScreenRect& r, Rgba c, float thickness) override {
        // Moves the path in by half the thickness so that the stroke stays inside the rectangle
        // instead of straddling its edge. Callers that want it outside grow the rectangle first,
        // as page_marks does for the flash.
        const float h = thickness / 2;
        draw_.AddRect({r.x0 + h, r.y0 + h}, {r.x1 - h, r.y1 - h}, draw_colour(c), 0, 0, thickness);
    }

    void line(ScreenPoint a, ScreenPoint b, Rgba c, float thickness) override {
        draw_.AddLine({a[0], a[1]}, {b[0], b[1]}, draw_colour(c), thickness);
    }

private:
    ImDrawList& draw_;
};

// What a tool section sees of one page.
struct PageToolContext {
    const FrameContext& frame;
    std::uint64_t page;
    PageScreenGeometry geometry;
    // One result serves all pages and sections of the pass, so a later section that sets `edit`
    // replaces what an earlier one put there.
    PassResult& result;
    bool pointer_taken = false;  // a comment tool used the pointer on this page
};

// Lets comment_section handle the input, turns its outcome into an engine edit or an opened
// composer, then draws the outlines and handles. When an earlier section has taken the pointer,
// the outlines are left out as well.
void comment_selection_section(PageToolContext& t) {
    const FrameContext& f = t.frame;
    if (!f.doc || t.pointer_taken) return;
    const comments::PageComments context{t.geometry, f.pages, t.page, f.doc->report().annotations,
                                         f.doc->render_options().comments_hidden};
    const CommentInput input{f.input, f.secondary_clicked, f.select_mode, f.comments_allowed,
                             f.doc->change_counter()};
    const CommentOutcome out = comment_section(*f.tab, context, input);
    if (out.cursor && f.context) f.context->set_cursor(*out.cursor);
    if (out.move_by)
        t.result.edit = engine::MoveComment{out.target.page, out.target.index, (*out.move_by)[0], (*out.move_by)[1]};
    if (out.resize_to) {
        const auto& r = *out.resize_to;
        t.result.edit = engine::ResizeComment{out.target.page, out.target.index, {r[0], r[1], r[2], r[3]}};
    }
    // A comment drag on this page claims the pointer, so that sections further down the table can
    // tell it is in use.
    if (f.tab->tools.comment_drag && f.tab->tools.comment_drag->comment.page == t.page) t.pointer_taken = true;
    if (out.compose) {
        // open_composer has to come first, because the next two statements write into the composer
        // it opens.
        open_composer(*f.tab, ComposerKind::EditComment, t.page, {out.compose->rect[0], out.compose->rect[3]},
                      {double(out.compose->index), 0});
        f.tab->tools.composer->text = out.compose->contents.value_or("");
        f.tab->tools.composer->change_counter = f.doc->change_counter();
    }

    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const auto col = [](Rgba c) { return draw_colour(c); };
    // Computed after comment_section has run, so a change it makes to the tab's selection shows in
    // the same frame.
    const CommentOutlines outlines =
        comment_outlines(*f.tab, context, f.input.pointer, f.select_mode, f.comments_allowed);
    for (const ScreenRect& r : outlines.hover)
        draw.AddRect({r.x0 - 0.5f, r.y0 - 0.5f}, {r.x1 + 0.5f, r.y1 + 0.5f}, col(kHoverOutline), 2, 0, 1);
    for (const ScreenRect& r : outlines.selected) draw.AddRect({r.x0, r.y0}, {r.x1, r.y1}, col(kSelectionBlue), 0, 0, 1);
    for (const ScreenPoint& h : outlines.handles) {
        draw.AddCircleFilled({h[0], h[1]}, 4.5f, IM_COL32(255, 255, 255, 255), 16);
        draw.AddCircle({h[0], h[1]}, 4.5f, col(kSelectionBlue), 16, 1);
    }
}

// The one-drag comment tools: ink, lines, arrows, rectangles, ovals and the eraser.
void drawing_section(PageToolContext& t) {
    const FrameContext& f = t.frame;
    if (!f.doc || !f.app || f.app->mode.kind != Mode::Kind::Comment || !f.comments_allowed) return;
    // `mode.sub` is read as a CommentTool only once the check above has established the comment
    // mode; form preparation reads the same member as a field kind.
    const auto tool = static_cast<CommentTool>(f.app->mode.sub);
    DocView& tab = *f.tab;
    const comments::PageComments context{t.geometry, f.pages, t.page, f.doc->report().annotations,
                                         f.doc->render_options().comments_hidden};
    // Taken before the tools run, so that a path begun in this very frame can be told from one
    // already under way; only a new path clears the selected comment.
    const bool had_path = tab.tools.draw_drag.has_value();
    // The false turns off key repeat, so holding Enter counts as one press.
    const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
    DrawOutcome out = draw_section(tab.tools.draw_drag, context, f.input, tool);
    // Both helpers work on the same draw_drag. The click-built shapes get their turn only when the
    // drag tools neither finished a path nor asked for a cursor.
    if (!out.finished && !out.cursor) out = click_shape_section(tab.tools.draw_drag, context, f.input, enter, tool);
    if (out.cursor && f.context) f.context->set_cursor(*out.cursor);
    if (!had_path && tab.tools.draw_drag) tab.selected_comment.reset();
    if (tab.tools.draw_drag && tab.tools.draw_drag->page == t.page) {
        t.pointer_taken = true;
        DrawListPainter painter(*ImGui::GetWindowDrawList());
        const auto style = std::ranges::find(f.app->comments.comment_styles, tool, &CommentToolStyle::tool);
        // A tool without a stored style previews with this colour and a width of 1. The conversion
        // below clamps to 0..1 and rounds, so 0.82 becomes 209.
        const Rgb c = style != f.app->comments.comment_styles.end() ? style->colour : Rgb{1.0, 0.82, 0.0};
        const auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
        const Rgba colour{byte(c.r), byte(c.g), byte(c.b), 255};
        draw_preview(*tab.tools.draw_drag, context, painter, colour,
                     style != f.app->comments.comment_styles.end() ? style->width : 1.0, f.input.pointer);
    }
    if (!out.finished) return;
    t.pointer_taken = true;
    // The finished path carries its own tool, and that one, not the current mode, decides what is
    // made of it.
    const auto drawn = static_cast<CommentTool>(out.finished->tool);
    if (drawn == CommentTool::Eraser) {
        const double tolerance = eraser_tolerance(t.geometry.max_x - t.geometry.min_x, t.geometry.page_width);
        std::vector<annot::Point> path;
        for (const PdfPoint& p : out.finished->points) path.push_back({p[0], p[1]});
        // One eraser stroke can touch several inks. Each gets its own EraseInk with the same path,
        // and the batch hands them on as a single edit.
        engine::Batch erase{"Erase", {}};
        for (std::uint64_t index : erased_inks(context, out.finished->points, tolerance))
            erase.edits.push_back(engine::EraseInk{t.page, index, path, tolerance});
        if (erase.edits.empty()) t.result.edit.reset();
        else t.result.edit = std::move(erase);
    } else if (auto shape = shape_from_drag(drawn, out.finished->points)) {
        // Reached only when shape_from_drag makes a shape of the points; otherwise the finished
        // path adds no comment.
        t.result.edit = engine::AddComment{comment_from_shape(*f.app, drawn, std::move(*shape), t.page, {})};
    }
}

// Note, text box, caret, attach and callout.
void clicked_comments_section(PageToolContext& t) {
    const FrameContext& f = t.frame;
    if (!f.doc || !f.app || f.app->mode.kind != Mode::Kind::Comment || !f.comments_allowed) return;
    const comments::PageComments context{t.geometry, f.pages, t.page, f.doc->report().annotations,
                                         f.doc->render_options().comments_hidden};
    // Unlike the drag tools, this section puts no edit into the result: only the cursor and the
    // pointer claim are read from the outcome.
    const PlacedOutcome out =
        placed_comment_section(*f.tab, context, f.input, static_cast<CommentTool>(f.app->mode.sub));
    if (out.cursor && f.context) f.context->set_cursor(*out.cursor);
    if (out.pointer_taken) t.pointer_taken = true;
}

// Serves both the zoom and the snapshot marquee. It needs the app for its mode but no open
// document, and it leaves pointer_taken as it was.
void marquee_tool_section(PageToolContext& t) {
    const FrameContext& f = t.frame;
    if (!f.app || (f.app->mode.kind != Mode::Kind::MarqueeZoom && f.app->mode.kind != Mode::Kind::Snapshot)) return;
    DrawListPainter painter(*ImGui::GetWindowDrawList());
    if (const auto cursor = marquee_section(*f.tab, t.page, t.geometry, f.input, painter); cursor && f.context)
        f.context->set_cursor(*cursor);
}

// The marks over the page and the comments' hover text.
void marks_section(PageToolContext& t) {
    const FrameContext& f = t.frame;
    if (!f.doc) return;
    const comments::PageComments context{t.geometry, f.pages, t.page, f.doc->report().annotations,
                                         f.doc->render_options().comments_hidden};
    // The widgets matter with highlights on, or for the hover outline under the pointer.
    const bool fields_shown = f.tab->highlight_fields || (f.input.pointer && on_page(t.geometry, *f.input.pointer));
    // Looks fields up only when a mark could show: highlights are on or the pointer is over this
    // page, and the report lists fields. The marks are copies and do not point into the document's
    // fields.
    const std::vector<FieldMark> fields = fields_shown && !f.doc->report().fields.empty()
                                              ? field_marks(f.doc->report().fields, *f.doc->fields(), t.page)
                                              : std::vector<FieldMark>{};
    // PageMarks holds spans, so `fields` above has to stay alive until page_marks returns. The
    // last value is true only while no comment, drawing or area drag is under way, which holds
    // tooltips back during drags.
    PageMarks marks{f.tab->comparison_highlights, fields, f.tab->highlight_fields,
                    !f.tab->tools.comment_drag && !f.tab->tools.draw_drag && !f.tab->tools.area_drag};
    if (!f.preparing) marks.editing = editing_widget(*f.tab, f.fields, t.page);
    DrawListPainter painter(*ImGui::GetWindowDrawList());
    // The tooltip is shared by the whole pass, and page_marks fills it only while it is empty, so
    // the first page with a hit keeps it.
    page_marks(*f.tab, context, marks, f.input.pointer, f.now, painter, t.result.tooltip, t.result.repaint);
}

void text_section(PageToolContext& t) {
    const FrameContext& f = t.frame;
    if (!f.text.select && !f.text.area) return;
    DrawListPainter painter(*ImGui::GetWindowDrawList());
    // Text selection gives way to link targets.
    const bool on_link = f.doc && over_link_target(*f.doc, f.tab->links.target_pages, t.geometry, f.pages, t.page, f.input.pointer);
    PageTextContext page{*f.tab, t.page, t.geometry, f.pages, on_link, t.pointer_taken};
    const bool replace = f.app && f.app->mode.kind == Mode::Kind::Comment && f.comments_allowed &&
                         static_cast<CommentTool>(f.app->mode.sub) == CommentTool::Replace;
    // A copy, since the frame's tool is shared by all pages. The replace tool turns markup on so
    // that the finished selection comes back as quadrilaterals.
    TextTool tool = f.text;
    if (replace) tool.markup = true;
    // Saved before page_text_section runs, because that call works on the tab and may change its
    // selection; the replace branch needs the earlier one to read the text.
    const std::optional<TextSelection> before = f.tab->text_selection;
    TextOutcome out = page_text_section(page, f.input, tool, painter);
    if (replace && out.markup && !out.markup->quads.empty()) {
        // The replaced text goes to the composer, by the last quadrilateral's top-right corner.
        DocView& tab = *f.tab;
        // selected_text takes no argument and reads the tab, so the earlier selection is swapped
        // in for that one call and the current one is put back right after.
        const std::optional<TextSelection> now = std::exchange(tab.text_selection, before);
        tab.tools.replace_selection = ReplaceSelection{out.markup->page, out.markup->quads, tab.selected_text().value_or("")};
        tab.text_selection = now;
        // Even positions are x and odd ones y. Taking the largest of each finds the corner
        // whatever order the points come in: (10,20) (50,20) (10,8) (50,8) gives (50,20).
        const auto& q = out.markup->quads.back();
        open_composer(tab, ComposerKind::ReplacementText, out.markup->page,
                      {std::max({q[0], q[2], q[4], q[6]}), std::max({q[1], q[3], q[5], q[7]})});
        // Cleared so that the lines below do not also pass the selection on as ordinary markup.
        out.markup.reset();
    }
    if (out.cursor && f.context) f.context->set_cursor(*out.cursor);
    if (out.markup) t.result.markup = std::move(out.markup);
    if (out.redact) t.result.redact = std::move(out.redact);
}
// A page tool of canvas_page_tools.cpp on this page.
template <void (*Run)(ToolPage&)>
void page_tool(PageToolContext& t) {
    // The tool is a template argument, so each page_tool<...> is a plain function of the type the
    // section table stores.
    const FrameContext& f = t.frame;
    if (!f.doc || !f.app) return;
    DrawListPainter painter(*ImGui::GetWindowDrawList());
    ToolPage page{*f.app,     *f.tab,  *f.doc,  t.page, t.geometry, f.pages, f.input, f.comments_allowed,
                  f.page_changes, f.contents_permitted, f.now, painter, {}, t.pointer_taken};
    Run(page);
    if (page.cursor && f.context) f.context->set_cursor(*page.cursor);
    // The page starts with the current claim and its final value is taken over, so a tool both
    // sees earlier claims and can add its own.
    t.pointer_taken = page.pointer_taken;
}

// Runs while fields are being laid out; form_filling_section returns in that state, so at most one
// of the two handles a page. Input is dealt with first and the overlay is drawn from the state
// that leaves.
void form_preparation_section(PageToolContext& t) {
    const FrameContext& f = t.frame;
    if (!f.preparing || !f.doc || !f.app) return;
    DocView& tab = *f.tab;
    PrepInput in{f.input, f.secondary_clicked, f.extend, f.modify_allowed, std::nullopt};
    // `add_kind` stays empty outside the add-field mode, which tells form_prep_section that no new
    // field is being placed.
    if (f.app->mode.kind == Mode::Kind::FormField) in.add_kind = f.app->mode.sub;
    PrepOutcome out = form_prep_section(tab, f.fields, t.geometry, f.pages, t.page, in);
    if (out.cursor && f.context) f.context->set_cursor(*out.cursor);
    if (out.edit) t.result.edit = std::move(out.edit);
    // Only a request: form_requests picks the flag up after the pass and opens the properties
    // there.
    if (out.open_properties) tab.open_field_properties = true;
    if (out.select_new) t.result.new_field_page = t.page;
    if (out.pointer_taken) t.pointer_taken = true;

    const PrepOverlay overlay = prep_overlay(tab, f.fields, t.geometry, f.pages, t.page, f.input.pointer);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    DrawListPainter painter(draw);
    const auto col = [](Rgba c) { return IM_COL32(c[0], c[1], c[2], c[3]); };
    ImFont* font = theme::font(theme::Family::Medium, overlay.label_size);
    if (!font) font = ImGui::GetFont();
    for (const PrepBox& box : overlay.boxes) {
        painter.fill_rect(box.rect, kFieldFill, 0);
        if (box.style == PrepBox::Style::Selected) painter.outline_rect(box.rect, kFieldBlue, 2);
        else painter.outline_rect(box.rect, box.style == PrepBox::Style::Primary ? kFieldBlue : kFieldGrey, 1);
        const ImVec2 size = font->CalcTextSizeA(overlay.label_size, FLT_MAX, 0, box.name.data(), box.name.data() + box.name.size());
        const float cx = (box.rect.x0 + box.rect.x1) / 2, cy = (box.rect.y0 + box.rect.y1) / 2;
        // The name sits on a plate with 3 units of padding at each side and 1 above and below,
        // centred on the box. For text of 40 by 12 on a box centred at (100, 50), the plate starts
        // at (77, 43) and the text at (80, 44).
        const ImVec2 a{cx - (size.x + 6) / 2, cy - (size.y + 2) / 2};
        draw.AddRectFilled(a, {a.x + size.x + 6, a.y + size.y + 2},
                           box.style == PrepBox::Style::Primary ? col(kFieldBlue) : IM_COL32(0, 0, 0, 255), 1);
        draw.AddText(font, overlay.label_size, {a.x + 3, a.y + 1}, IM_COL32(255, 255, 255, 255), box.name.data(),
                     box.name.data() + box.name.size());
    }
    // Drawn after the loop so that the frame, 2 units outside the box, and the four corner handles
    // lie above every box and label.
    if (overlay.primary) {
        const ScreenRect& r = *overlay.primary;
        draw.AddRect({r.x0 - 2, r.y0 - 2}, {r.x1 + 2, r.y1 + 2}, col(kFieldBlue), 0, 0, 2);
        for (const ImVec2 c : {ImVec2{r.x0, r.y0}, ImVec2{r.x1, r.y0}, ImVec2{r.x0, r.y1}, ImVec2{r.x1, r.y1}}) {
            draw.AddCircleFilled(c, 3.5f, IM_COL32(255, 255, 255, 255), 12);
            draw.AddCircle(c, 3.5f, col(kFieldBlue), 12, 1.5f);
        }
    }
    if (overlay.creating) {
        painter.fill_rect(*overlay.creating, kFieldFill, 0);
        painter.outline_rect(*overlay.creating, kFieldBlue, 1);
    }
}

void form_filling_section(PageToolContext& t) {
    const FrameContext& f = t.frame;
    // Filling needs the select mode and at least one field, and gives way entirely to form
    // preparation.
    if (f.preparing || !f.select_mode || !f.doc || f.fields.empty()) return;
    FillOutcome out = form_fill_section(*f.tab, f.fields, t.geometry, f.pages, t.page, f.input, f.filling_allowed);
    if (out.cursor && f.context) f.context->set_cursor(*out.cursor);
    if (out.edit) t.result.edit = std::move(out.edit);
    if (out.notice) t.result.notice = std::move(out.notice);
    // Comment selection comes next in the table and returns on a taken pointer, so a click used by
    // a field does not also select a comment beneath it.
    if (out.consumed) t.pointer_taken = true;
}

// The content-editing sections: paragraphs and images in the edit-text mode, and added items.
void run_content_section(PageToolContext& t, SectionOutcome (*run)(App&, DocView&, const PageSectionInput&, Painter&)) {
    const FrameContext& f = t.frame;
    if (!f.doc || !f.app) return;
    DrawListPainter painter(*ImGui::GetWindowDrawList());
    const PageSectionInput input{*f.doc, t.geometry, f.pages, t.page, f.input, f.secondary_clicked};
    // The two content tools share one signature, so this function holds the common set-up and
    // outcome handling, and the wrappers below give the table functions of the right type.
    SectionOutcome out = run(*f.app, *f.tab, input, painter);
    if (out.cursor && f.context) f.context->set_cursor(*out.cursor);
    if (out.edit) t.result.edit = std::move(out.edit);
    if (out.pointer_taken) t.pointer_taken = true;
}
void edit_text_section(PageToolContext& t) { run_content_section(t, edit_text_page); }
void added_items_section(PageToolContext& t) { run_content_section(t, added_items_page); }

// The tool sections run for each page after its border, in this order; each decides by the mode
// and the pointer whether it acts. The hand tool acts on the whole surface before the walk; each
// other section is filled in with its tool.
struct ToolSection {
    std::string_view tool;
    void (*run)(PageToolContext&) = nullptr;
};
// Order matters, because sections share pointer_taken and the result: an earlier one can claim the
// pointer before a later one looks at it, and a later one's edit replaces an earlier one's. If the
// array is longer than its list, the spare entries have a null `run`, which the page walk skips.
constexpr std::array<ToolSection, 15> kToolSections{{
    {"stamp", page_tool<stamp_section>},
    {"custom stamp", page_tool<custom_stamp_section>},
    {"marquee zoom and snapshot", marquee_tool_section},
    {"sign or certify", page_tool<signature_field_section>},
    {"fill and sign", page_tool<fill_sign_section>},
    {"crop", page_tool<crop_section>},
    {"form preparation", form_preparation_section},
    {"form filling", form_filling_section},
    {"comment selection", comment_selection_section},
    {"text selection and markup", text_section},
    {"edit text", edit_text_section},
    {"added items", added_items_section},
    {"placed comments", drawing_section},
    {"clicked comments", clicked_comments_section},
    {"links", page_tool<links_section>},
}};

// The comparisons are strict, so rectangles that merely touch do not intersect: one ending at x =
// 100 and one starting there give false.
bool intersects(const ScreenRect& a, const ScreenRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

std::uint32_t scaled_alpha(theme::Colour c, float f) {
    // Scales all four channels, not just alpha, rounding to nearest and capping at 255: 200 at 0.8
    // gives 160.
    auto ch = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255.0f, v * f + 0.5f)); };
    return theme::to_u32({ch(c.r), ch(c.g), ch(c.b), ch(c.a)});
}

}  // namespace

// Splits the text at line feeds and centres each line on `cx`. A `wrap` of 0 means no wrapping,
// and the theme's font falls back to ImGui's current one.
void centred_text(ImDrawList* draw, std::string_view text, float size, float cx, float top, float wrap,
                  theme::Colour colour, bool centre_vertically) {
    ImFont* font = theme::font(theme::Family::Proportional, size);
    if (!font) font = ImGui::GetFont();
    std::vector<std::string_view> lines;
    // Adds a line before testing for the end, so empty text gives one empty line and a trailing
    // line feed adds one more.
    for (std::size_t at = 0;;) {
        const std::size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    float y = top;
    // Counts only the lines split at line feeds, not rows made by wrapping, so vertical centring
    // suits a `wrap` of 0. Two lines at size 12 start 12 above `top`.
    if (centre_vertically) y -= size * lines.size() / 2;
    for (std::string_view line : lines) {
        const ImVec2 s = font->CalcTextSizeA(size, FLT_MAX, wrap, line.data(), line.data() + line.size());
        draw->AddText(font, size, {cx - s.x / 2, y}, theme::to_u32(colour), line.data(), line.data() + line.size(), wrap);
        // The measured height includes wrapped rows, so the next line starts below all of them.
        y += s.y;
    }
}

namespace {

// The primary button's pointer on the page surface just drawn; `pressed` is the surface's click.
PageInput surface_input(DocView& tab, bool pressed) {
    const ImGuiIO& io = ImGui::GetIO();
    PageInput in;
    const bool active = ImGui::IsItemActive();
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    // During a drag the pointer is reported even off the surface, so a drag that leaves it keeps
    // going.
    if ((hovered || active || tab.tools.surface_dragging) && ImGui::IsMousePosValid()) in.pointer = {io.MousePos.x, io.MousePos.y};
    if (active || tab.tools.surface_dragging) in.press_origin = {io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
    // A press that has not moved past the toolkit's threshold is still a click.
    const bool dragging = active && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    // surface_dragging still holds last frame's state here. The first dragging frame sets
    // drag_started, the following ones only `dragging`, and the first frame after the drag sets
    // drag_stopped.
    in.drag_started = dragging && !tab.tools.surface_dragging;
    in.dragging = dragging;
    in.drag_stopped = tab.tools.surface_dragging && !dragging;
    in.primary_down = io.MouseDown[ImGuiMouseButton_Left];
    in.double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    // The release of a double click's second press is no click of its own.
    in.clicked = pressed && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && !tab.tools.surface_dragging &&
                 !in.double_clicked && !tab.tools.surface_double_press;
    // Set by the second press and cleared only once the button is up. As this comes after
    // `clicked` is worked out, the frame of that release is still covered.
    if (in.double_clicked) tab.tools.surface_double_press = true;
    else if (!io.MouseDown[ImGuiMouseButton_Left]) tab.tools.surface_double_press = false;
    // Stored last, because the lines above need the previous frame's value.
    tab.tools.surface_dragging = dragging;
    return in;
}

}  // namespace

// After the pass: selects a field just added (and ends the add-field tool) and opens the field
// properties; the arrangement entries are the page context menu's.
void form_requests(App& app, DocView& tab, bool added) {
    const engine::OpenDocument* doc = app.session.find(tab.doc);
    if (!doc) return;
    const engine::SharedFields fields = doc->fields();
    // The list is a view; the local `fields` keeps the shared data alive while `list` and `group`
    // are in use.
    const std::span<const forms::FormField> list = fields ? std::span<const forms::FormField>(*fields)
                                                          : std::span<const forms::FormField>{};
    if (added && tab.new_field_count) {
        // A list longer than the count noted before the edit means a new field was appended, so
        // its first widget is selected. With an unchanged count, the widget is taken to have
        // joined the selected field, and that field's last one is chosen: index 2 of 3.
        if (list.size() > *tab.new_field_count && !list.back().widgets.empty()) {
            tab.selected_field = FieldRef{list.back().name, 0};
        } else if (tab.selected_field) {
            if (const forms::FormField* group = find_field(list, tab.selected_field->name); group && !group->widgets.empty())
                tab.selected_field = FieldRef{group->name, group->widgets.size() - 1};
        }
        tab.selected_fields.clear();
        tab.new_field_count.reset();
        app.mode = Mode{};
    }
    // The exchange clears the request even when no field is selected, so it cannot fire later.
    // Coming after the selection above, it opens the properties of a field just added.
    if (std::exchange(tab.open_field_properties, false) && tab.selected_field) {
        const FieldRef field = *tab.selected_field;
        forms_ui::open_field_properties(app, field.name, field.widget);
    }
}

// Reads input once for the whole surface, then walks the pages near the view: sheet, image or
// message, border, tool sections, marks. It stores the input in the frame for the sections,
// refreshes the tab's page lists, and returns the edits, render requests and tooltip gathered on
// the way.
PassResult draw_page_pass(FrameContext& f, ImVec2 origin_area, const ScreenRect& view) {
    PassResult out;
    DocView& tab = *f.tab;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 origin{origin_area.x, origin_area.y - f.layout->column_offset};

    // One interaction surface for every tool.
    ImGui::SetCursorScreenPos(origin_area);
    // ImGui does not accept an invisible button of zero size, so an empty layout still gets 1 by
    // 1.
    const bool pressed =
        ImGui::InvisibleButton("##page_surface", {std::max(f.layout->width, 1.0f), std::max(f.layout->height, 1.0f)},
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    f.input = surface_input(tab, pressed);
    f.secondary_clicked = ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    if (f.hand) {
        // The threshold of 0 makes panning begin at once instead of after the usual drag distance.
        // Subtracting the mouse movement from the scroll makes the pages follow the pointer.
        if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0)) {
            const ImVec2 d = ImGui::GetIO().MouseDelta;
            ImGui::SetScrollX(ImGui::GetScrollX() - d.x);
            ImGui::SetScrollY(ImGui::GetScrollY() - d.y);
            if (f.context) f.context->set_cursor(Cursor::Grabbing);
        } else if (ImGui::IsItemHovered() && f.context) {
            f.context->set_cursor(Cursor::Grab);
        }
    }

    // Pages up to 400 units outside the view are drawn and have their images requested too, so
    // they can be ready before scrolling reaches them. Only pages that meet the view itself are
    // listed as visible.
    const ScreenRect band{view.x0 - 400, view.y0 - 400, view.x1 + 400, view.y1 + 400};
    tab.visible_pages.clear();
    tab.pages_on_screen.clear();
    std::uint64_t candidate = tab.current_page;
    // Starts below zero so that a page showing nothing at 0 can still become the candidate; nearby
    // pages outside the view have negative heights.
    float best = -1.0f;
    const theme::Colour white{255, 255, 255, 255};
    for (std::uint64_t page : f.layout->order) {
        if (page >= f.layout->rects.size() || page >= f.pages.size()) continue;
        const ScreenRect& lr = f.layout->rects[page];
        const ScreenRect r{lr.x0 + origin.x, lr.y0 + origin.y, lr.x1 + origin.x, lr.y1 + origin.y};
        if (!intersects(r, band)) continue;
        // Keeps a page with a zero dimension from causing divisions by zero further on.
        const std::array<float, 2> size{std::max(f.pages[page].size[0], 1.0f), std::max(f.pages[page].size[1], 1.0f)};
        const bool visible = intersects(r, view);
        if (visible) {
            out.visible.push_back(page);
            tab.visible_pages.push_back({page, r});
            tab.pages_on_screen.push_back({page, r, size, tab.rotation});
        }
        // The page with the tallest part in view becomes current, and a tie keeps the earlier one.
        // In a view from 0 to 800, a page from -500 to 300 shows 300 and one from 320 to 1120
        // shows 480, so the second wins.
        const float shown = std::min(r.y1, view.y1) - std::max(r.y0, view.y0);
        const bool better = shown > best;
        if (better) candidate = page;

        const PageScreenGeometry g{r.x0, r.y0, r.x1, r.y1, size[0], size[1], tab.rotation};
        theme::draw_shadow_under_sheet(draw, r.x0, r.y0 + 3, r.x1, r.y1 + 3, theme::Shadow{f.shadow.a, 0, 0, 14, 0},
                                       {r.x0, r.y0, r.x1, r.y1});
        // A page's image is opaque (drawn on white) and covers its sheet: the sheet is painted only without
        // one, which saves the software renderer a page of pixels each frame.
        const auto err = tab.page_error_texts.find(page);
        const auto image = tab.textures.find(page);
        if (err != tab.page_error_texts.end() || image == tab.textures.end() || !image->second.texture.id())
            draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, theme::to_u32(white));
        const ImVec2 centre{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
        // A page with an error shows its message and queues no render request while the error
        // entry remains.
        if (err != tab.page_error_texts.end()) {
            draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, theme::to_u32({251, 244, 244, 255}));
            icons::icon_image(centre.x - 14, centre.y - 26 - 14, centre.x + 14, centre.y - 26 + 14, "triangle-alert",
                              {200, 58, 58, 255}, 26);
            centred_text(draw, page_error_text(err->second), 12.5f, centre.x, centre.y,
                         std::max(r.x1 - r.x0 - 40, 80.0f), {106, 42, 42, 255}, false);
        } else {
            const ImageChoice choice = image_choice(size, f.scale, f.key);
            if (image != tab.textures.end()) {
                const Texture& t = image->second.texture;
                draw_whole_page_image(g, *draw, reinterpret_cast<void*>(t.id()), t.width(), t.height(),
                                      f.context ? f.context->pixels_per_point() : 1.0f);
                // An image made for another key is still drawn, fitted to the page, while its
                // replacement is requested, so zooming does not blank the page.
                if (image->second.key != choice.key) out.requests.push_back({page, choice.key, choice.scale, 0});
            } else {
                out.requests.push_back({page, choice.key, choice.scale, 0});
                // try_emplace stores the time only on the first wait and returns the stored one
                // afterwards, so the text is given the full time waited.
                const double since = tab.render_waits.try_emplace(page, f.now).first->second;
                centred_text(draw, waiting_text(f.now - since), 12, centre.x, centre.y, 0, f.status, true);
            }
            // Here the whole-page image is only a base: sharper tiles go over it, and only for the
            // part in view, so a page merely near the view asks for none.
            if (choice.large && visible) {
                // The visible part as fractions of the upright page.
                const ScreenRect c{std::max(r.x0, view.x0), std::max(r.y0, view.y0), std::min(r.x1, view.x1),
                                   std::min(r.y1, view.y1)};
                const float w = std::max(r.x1 - r.x0, 0.001f), h = std::max(r.y1 - r.y0, 0.001f);
                const auto a = rotate_inverse(tab.rotation, (c.x0 - r.x0) / w, (c.y0 - r.y0) / h);
                const auto b = rotate_inverse(tab.rotation, (c.x1 - r.x0) / w, (c.y1 - r.y0) / h);
                // Rotation can swap which corner has the smaller coordinate, so the bounds are
                // sorted again after turning both corners back.
                const std::array<float, 4> fr{float(std::min(a[0], b[0])), float(std::min(a[1], b[1])),
                                              float(std::max(a[0], b[0])), float(std::max(a[1], b[1]))};
                // The page's full pixel size at this scale, by which tile positions are turned
                // into fractions: a tile at 512, 512 wide, on a page of 2048 covers 0.25 to 0.5.
                const float full_w = std::round(size[0] * f.scale), full_h = std::round(size[1] * f.scale);
                for (const Tile& tile : visible_tiles(size, f.scale, fr)) {
                    const auto it = tab.tiles.find({page, tile.column, tile.row});
                    // A tile kept from another key is not drawn; it is requested again, and the
                    // whole-page image shows through meanwhile.
                    if (it != tab.tiles.end() && it->second.key == f.key)
                        draw_page_image(g, *draw, reinterpret_cast<void*>(it->second.texture.id()), tile.x / full_w,
                                        tile.y / full_h, (tile.x + tile.width) / full_w,
                                        (tile.y + tile.height) / full_h);
                    else
                        out.requests.push_back({page, f.key, f.scale, 1, tile.x, tile.y, tile.width, tile.height});
                }
            }
        }
        draw->AddRect({r.x0 - 0.25f, r.y0 - 0.25f}, {r.x1 + 0.25f, r.y1 + 0.25f}, scaled_alpha(f.border, 0.8f), 0, 0,
                      0.5f);
        // A fresh context for each page, so a pointer claim does not carry over to the next page,
        // while `out` collects from all of them.
        PageToolContext tools{f, page, g, out};
        for (const ToolSection& section : kToolSections)
            if (section.run) section.run(tools);
        // Runs after the sections, so the marks lie on top and see any drag or editor change made
        // in this frame.
        marks_section(tools);
        if (better) best = shown;
    }
    // In the single-page layout the current page is not derived from scrolling, so it is left
    // alone.
    if (tab.layout != PageLayout::Single) {
        tab.current_page = candidate;
        // The number shown counts from 1, so page index 4 reads "5". It is not overwritten while a
        // text input has the keyboard, or typing a page number would be undone each frame.
        if (!ImGui::GetIO().WantTextInput) tab.page_number_text = std::to_string(candidate + 1);
    }
    return out;
}

}  // namespace qw::ui::canvas
