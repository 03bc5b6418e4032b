/*
 * Carries a comment's text from an open composer to the edit it commits. open_composer, called by
 * placed_comment_section for a click or a callout drag, puts a state into the tab; draw_composer
 * lets the widgets change that state in place, frame by frame, until finish_composer discards it
 * or takes it out for composer_edit. The document is not changed here: the edit is returned to the
 * caller. Anchor and target are kept in the page's PDF space, so the window follows the page as it
 * is scrolled or zoomed.
 */
#include "canvas/canvas_composer.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/fonts/metrics.hpp"
#include "canvas/canvas_shapes.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::canvas {

namespace {

struct KindText {
    std::string_view title, hint;
};
// Indexed by the numeric value of ComposerKind, so the rows keep the order of its enumerators and
// a new kind needs its row here.
constexpr std::array<KindText, 6> kKindTexts{{
    {"Sticky note", "Add a comment"},
    {"Text box", "Type text"},
    {"Callout", "Type text"},
    {"Inserted text", "Text to insert"},
    {"Replacement text", "Replacement text"},
    {"Edit comment", "Add a comment"},
}};

// Compares with ASCII characters only, so it does not depend on the locale and takes negative char
// values, which std::isspace does not; a UTF-8 no-break space counts as text.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The style set for the tool; without one, the colour given here and the defaults of MarkupLook.
// The fill stays unset when the style has no interior colour.
annot::MarkupLook look(const App& app, CommentTool tool) {
    annot::MarkupLook out;
    out.color = {1.0, 0.82, 0.0};
    const auto style = std::ranges::find(app.comments.comment_styles, tool, &CommentToolStyle::tool);
    if (style == app.comments.comment_styles.end()) return out;
    if (style->interior) out.fill = annot::Rgb{style->interior->r, style->interior->g, style->interior->b};
    out.color = {style->colour.r, style->colour.g, style->colour.b};
    out.opacity = style->opacity;
    out.width = style->width;
    return out;
}

annot::RectCorners corners(const std::array<double, 4>& r) { return {{r[0], r[1]}, {r[2], r[3]}}; }

}  // namespace

std::string_view composer_title(ComposerKind kind) { return kKindTexts[static_cast<std::size_t>(kind)].title; }
std::string_view composer_hint(ComposerKind kind) { return kKindTexts[static_cast<std::size_t>(kind)].hint; }

// The widest line plus 8, held between 40 and 300, gives the width; the wrapped lines give the
// height. PDF y grows upwards, so the box hangs below y: one line at size 12 takes 14.4 + 6 =
// 20.4, and y = 700 gives a box from 679.6 to 700.
std::array<double, 4> text_box_rect(double x, double y, std::string_view text, double size) {
    double width = 0;
    bool any = false;
    // With <= an empty text still runs once, as does the empty line after a final line break; end
    // + 1 passes the size after the last line and ends the loop.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        width = std::max(width, fonts::helvetica_width(text.substr(at, end - at), size));
        any = true;
        at = end + 1;
    }
    width = any ? width + 8 : 8;
    width = std::clamp(width, 40.0, 300.0);
    // Wrapped 4 narrower than the box, and counted as at least one line so that the box keeps a
    // height.
    const std::size_t lines = std::max<std::size_t>(fonts::wrap_text(text, size, width - 4).size(), 1);
    return {x, y - (size * double(lines) * 1.2 + 4 + 2), x + width, y};
}

// The leader meets the side of the box that faces the tip, or its middle when the tip is above or
// below it; the knee lies halfway there, at the box's mid-height. Box 100, 200, 200, 240 with the
// tip at (20, 300) attaches at x = 100 and gives (60, 220).
std::array<double, 2> callout_knee(const std::array<double, 4>& box, std::array<double, 2> tip) {
    double attach = (box[0] + box[2]) / 2;
    if (box[0] > tip[0]) attach = box[0];
    else if (tip[0] > box[2]) attach = box[2];
    return {(tip[0] + attach) / 2, (box[1] + box[3]) / 2};
}

// all_of holds for an empty text too, so that counts as blank.
bool post_enabled(const CommentComposerState& state) {
    return state.kind == ComposerKind::EditComment || !std::ranges::all_of(state.text, blank);
}

std::string trim_end(std::string_view text) {
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Passes no text and no change counter: for an existing comment both have to be set in the state
// afterwards, or finish_composer compares the wrong counter.
void open_composer(DocView& tab, ComposerKind kind, std::uint64_t page, std::array<double, 2> anchor,
                   std::array<double, 2> target) {
    tab.tools.composer = CommentComposerState{kind, target, {}, page, anchor, true};
}

std::optional<engine::EditOp> composer_edit(const App& app, const CommentComposerState& state,
                                            std::optional<ReplaceSelection> replace) {
    std::string text = trim_end(state.text);
    const auto [x, y] = state.anchor;
    // Moves the text out, so it may run once per call. Boxes measured from the text are arguments
    // or locals, worked out before this body runs.
    const auto add = [&](CommentTool tool, annot::CommentKind kind) -> engine::EditOp {
        return engine::AddComment{comment_from_shape(app, tool, std::move(kind), state.page, std::move(text))};
    };
    switch (state.kind) {
        case ComposerKind::StickyNote: return add(CommentTool::Note, {annot::StickyNote{{}, {x, y}}});
        case ComposerKind::TextBox:
            return add(CommentTool::Freetext, {annot::TextBox{12, corners(text_box_rect(x, y, text, 12))}});
        // The box is measured at size 10, the same size the callout is given; the two must change
        // together.
        case ComposerKind::Callout: {
            const auto box = text_box_rect(x, y, text, 10);
            const auto knee = callout_knee(box, state.target);
            return add(CommentTool::Callout, {annot::Callout{10, {knee[0], knee[1]},
                                                             {state.target[0], state.target[1]}, corners(box)}});
        }
        case ComposerKind::InsertedText:
            // An 8 by 8 box with the point in the middle of its top edge: (100, 500) gives 96, 492
            // to 104, 500.
            return add(CommentTool::Caret, {annot::InsertedText{{{x - 4, y - 8}, {x + 4, y}}}});
        // Page, quadrilaterals and replaced words come from the captured selection; the state
        // supplies just the new text.
        case ComposerKind::ReplacementText: {
            if (!replace || replace->quads.empty()) return std::nullopt;
            engine::TextReplacement r;
            r.quads = std::move(replace->quads);
            r.selected = std::move(replace->text);
            r.text = std::move(text);
            r.author = app.settings.author;
            r.strike_out = look(app, CommentTool::Replace);
            r.caret = look(app, CommentTool::Caret);
            return engine::ReplaceText{replace->page, std::move(r)};
        }
        case ComposerKind::EditComment:
            // For this kind target[0] is no coordinate but the comment's number, held in a double,
            // which is exact for integers up to 2^53.
            return engine::EditComment{state.page, static_cast<std::uint64_t>(state.target[0]), std::move(text)};
    }
    return std::nullopt;
}

std::optional<engine::EditOp> finish_composer(const App& app, DocView& tab, bool post, bool cancel,
                                              std::uint64_t change_counter) {
    if (!tab.tools.composer) return std::nullopt;
    // Tested before Post, so when both arrive in one frame the text is discarded.
    if (cancel) {
        tab.tools.composer.reset();
        return std::nullopt;
    }
    if (!post || !post_enabled(*tab.tools.composer)) return std::nullopt;
    // Moved out before the reset, which destroys the state held in the tab.
    const CommentComposerState state = std::move(*tab.tools.composer);
    tab.tools.composer.reset();
    // The composer is closed by now, so a stale edit also ends it.
    if (state.kind == ComposerKind::EditComment && state.change_counter != change_counter) return std::nullopt;
    std::optional<ReplaceSelection> replace;
    // Taken out of the tab so that one selection serves one replacement; the other kinds leave it
    // in place.
    if (state.kind == ComposerKind::ReplacementText) replace = std::exchange(tab.tools.replace_selection, std::nullopt);
    std::optional<engine::EditOp> edit = composer_edit(app, state, std::move(replace));
    if (edit && state.kind != ComposerKind::EditComment) tab.tools.composer_origin = true;
    return edit;
}

std::optional<engine::EditOp> draw_composer(App& app, DocView& tab) {
    if (!tab.tools.composer) return std::nullopt;
    CommentComposerState& state = *tab.tools.composer;
    const auto on_screen = std::ranges::find(tab.pages_on_screen, state.page, &PageOnScreen::page);
    // With its page off the screen the composer stays open, undrawn, and reads no keys until the
    // page returns.
    if (on_screen == tab.pages_on_screen.end()) return std::nullopt;
    const PageScreenGeometry g{on_screen->rect.x0, on_screen->rect.y0, on_screen->rect.x1, on_screen->rect.y1,
                               on_screen->size[0], on_screen->size[1], on_screen->rotation};
    // The anchor is in the page's own space: mapping it needs the document's pages.
    const engine::OpenDocument* open = app.session.find(tab.doc);
    const comments::PageComments context{g, open ? std::span<const render::PageInfo>(open->pages())
                                                 : std::span<const render::PageInfo>(),
                                         state.page, {}, false};
    const ScreenPoint at = comments::annotation_point_in_rotated_page(context, state.anchor[0], state.anchor[1]);

    const theme::Palette p = theme::palette();
    const std::string id = "comment-composer##" + std::to_string(tab.doc);
    // Beside the point, kept inside the window (its size as last drawn).
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // An auto-sized window has no known size before its first frame, so 284 by 160 stands in.
    ImVec2 size{kComposerWidth + 24, 160};
    if (const ImGuiWindow* shown = ImGui::FindWindowByName(id.c_str())) size = shown->Size;
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow,
    // when the window is larger than the display.
    const float x = std::clamp(at[0] + kComposerGap, 0.0f, std::max(0.0f, display.x - size.x));
    const float y = std::clamp(at[1], 0.0f, std::max(0.0f, display.y - size.y));
    ImGui::SetNextWindowPos({x, y}, ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {12, 12});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::to_imgui(p.raised));
    ImGui::PushStyleColor(ImGuiCol_Border, theme::to_imgui(p.border));
    widgets::begin_window(id.c_str(), nullptr,
                          ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                              ImGuiWindowFlags_NoSavedSettings);
    // Begin has read these values, so popping them here keeps them from the widgets inside. The
    // counts must match the pushes above.
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    widgets::draw_text(top.x, top.y, app.settings.author, theme::Family::SemiBold, 13, p.text);
    const float author_width = widgets::text_width(app.settings.author, theme::Family::SemiBold, 13);
    widgets::draw_text(top.x + author_width + 6, top.y + 1.5f, composer_title(state.kind), theme::Family::Proportional,
                       11.5f, p.text_secondary);
    ImGui::Dummy({kComposerWidth, 16});
    // ImGui adds its item spacing between the two items, so it is subtracted to make the gap 6 in
    // all.
    ImGui::Dummy({kComposerWidth, 6 - ImGui::GetStyle().ItemSpacing.y});
    // The focus goes to the next widget, so this must stand directly before the text area;
    // clearing the request keeps later frames from taking the focus back.
    if (state.focus_request) {
        ImGui::SetKeyboardFocusHere();
        state.focus_request = false;
    }
    const float rows = ImGui::GetTextLineHeight() * 3 + ImGui::GetStyle().FramePadding.y * 2;
    widgets::text_area("##composer_text", state.text, kComposerWidth, rows, std::string(composer_hint(state.kind)).c_str());
    const ImGuiIO& io = ImGui::GetIO();
    // False turns key repeat off, so a held key counts once. Enter alone does not post; Ctrl is
    // needed.
    const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
    const bool key_post = enter && io.KeyCtrl;
    bool cancel = widgets::take_escape();  // the composer's, not the tool's
    bool post = false;
    ImGui::Dummy({kComposerWidth, 8 - ImGui::GetStyle().ItemSpacing.y});
    // Read after the text area, so this frame's typing counts.
    const bool enabled = post_enabled(state);
    const float post_w = widgets::text_width("Post", theme::Family::Medium, 14) + 26;
    const float cancel_w = widgets::text_width("Cancel", theme::Family::Medium, 14) + 26;
    const ImVec2 row = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos({row.x + kComposerWidth - post_w - cancel_w - 8, row.y});
    if (widgets::dialog_button("Cancel", false).clicked) cancel = true;
    ImGui::SameLine(0, 8);
    ImGui::BeginDisabled(!enabled);
    if (widgets::dialog_button("Post", true).clicked) post = true;
    ImGui::EndDisabled();
    // BeginDisabled holds back the button but not the shortcut, hence the second test.
    if (key_post && enabled) post = true;
    widgets::end_window();
    // finish_composer may destroy what `state` refers to, so it comes last, after the window has
    // ended.
    const engine::OpenDocument* doc = app.session.find(tab.doc);
    return finish_composer(app, tab, post, cancel, doc ? doc->change_counter() : 0);
}

PlacedOutcome placed_comment_section(DocView& tab, const comments::PageComments& c, const PageInput& in,
                                     CommentTool tool) {
    PlacedOutcome out;
    const PageScreenGeometry& g = c.geometry;
    const bool click_tool = tool == CommentTool::Note || tool == CommentTool::Freetext || tool == CommentTool::Caret ||
                            tool == CommentTool::Attach;
    if (!click_tool && tool != CommentTool::Callout) return out;
    if (in.pointer && on_page(g, *in.pointer)) out.cursor = tool == CommentTool::Caret ? Cursor::Text : Cursor::Crosshair;
    if (click_tool) {
        if (!in.clicked || !in.pointer || !on_page(g, *in.pointer)) return out;
        const PdfPoint at = comments::screen_to_page(c, (*in.pointer)[0], (*in.pointer)[1]);
        tab.selected_comment.reset();
        out.pointer_taken = true;
        switch (tool) {
            case CommentTool::Note: open_composer(tab, ComposerKind::StickyNote, c.page, at); break;
            case CommentTool::Freetext: open_composer(tab, ComposerKind::TextBox, c.page, at); break;
            case CommentTool::Caret: open_composer(tab, ComposerKind::InsertedText, c.page, at); break;
            default: tab.tools.attach_request = PagePoint{c.page, at}; break;
        }
        return out;
    }
    // The callout: a drag from its tip to where its box goes.
    auto& path = tab.tools.draw_drag;
    // The tip is where the button went down, not where the pointer is once the movement counts as
    // a drag.
    if (in.drag_started && in.press_origin && on_page(g, *in.press_origin)) {
        path = DrawDrag{c.page, static_cast<std::uint8_t>(tool),
                        {comments::screen_to_page(c, (*in.press_origin)[0], (*in.press_origin)[1])}};
        tab.selected_comment.reset();
    }
    // draw_drag is one slot for the whole tab, so page and tool must both match before this call
    // touches it.
    const bool own = path && path->page == c.page && path->tool == static_cast<std::uint8_t>(tool);
    if (own && in.pointer) {
        // Held to the page, so a drag that leaves it puts the box at the edge.
        const float x = std::clamp((*in.pointer)[0], g.min_x, g.max_x);
        const float y = std::clamp((*in.pointer)[1], g.min_y, g.max_y);
        // Keeps the tip and replaces the last frame's end point, so the path never exceeds two
        // points.
        path->points.resize(1);
        path->points.push_back(comments::screen_to_page(c, x, y));
        out.pointer_taken = true;
    }
    // Follows the update above, so the release position counts.
    if (own && in.drag_stopped) {
        const DrawDrag done = std::move(*path);
        path.reset();
        out.pointer_taken = true;
        // Just the tip is there if no pointer position was seen during the drag.
        if (done.points.size() == 2) {
            const PdfPoint tip = done.points[0], box = done.points[1];
            // Measured in PDF points, so the zoom has no say: from (100, 100) to (105, 106) is
            // about 7.8, and nothing opens.
            if (std::hypot(box[0] - tip[0], box[1] - tip[1]) >= kMinCallout)
                open_composer(tab, ComposerKind::Callout, c.page, box, tip);
        }
    }
    return out;
}

}  // namespace qw::ui::canvas
