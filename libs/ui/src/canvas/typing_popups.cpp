// The editors drawn over the pages: the paragraph editor, the Fill & Sign text and the text box
// editor. Each commits at most one edit into the frame's pending edit.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/comment_defaults.hpp"
#include "quirewell/engine/session.hpp"
#include "core/app.hpp"
#include "core/key_presses.hpp"
#include "canvas/canvas_content.hpp"
#include "widgets/icons.hpp"
#include "widgets/sized_font.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::canvas {

// Screen pixels per page unit, taken from the widths: a page 600 wide shown over 900 pixels gives
// 1.5. The floor of 1 avoids dividing by zero for a page without a width.
float page_scale(const PageScreenGeometry& g) { return (g.max_x - g.min_x) / std::max(g.page_width, 1.0f); }

// Estimates 6 units a byte, with at least 8 bytes, scaled and kept between 60 and 600 pixels: 20
// bytes at scale 1.5 give 180, and 4 bytes at scale 1 give 48, raised to 60. It counts bytes, so
// characters of several bytes widen the field more.
float fill_text_width(std::size_t bytes, float scale) {
    return std::clamp(static_cast<float>(std::max<std::size_t>(bytes, 8)) * 10 * 0.6f * scale, 60.0f, 600.0f);
}

// The comment is built without a page, so the page is filled in here before it is wrapped as an
// edit. Returns nothing when no comment could be made.
std::optional<engine::EditOp> fill_text_mark(const engine::Session& session, std::uint64_t page,
                                             std::array<double, 2> anchor, std::string_view text,
                                             std::string_view author) {
    auto comment =
        engine::fill_sign_comment(session, engine::FillSignItem::Text, anchor[0], anchor[1], text, std::string(author));
    if (!comment) return std::nullopt;
    comment->page = page;
    return engine::AddComment{std::move(*comment)};
}

namespace {

// Empty when the page isn't among those on screen. The editors then return before drawing and keep
// their state, so the typed text is still there when the page comes back.
std::optional<PageScreenGeometry> geometry_of(const DocView& tab, std::uint64_t page) {
    for (const PageOnScreen& p : tab.pages_on_screen)
        if (p.page == page)
            return PageScreenGeometry{p.rect.x0, p.rect.y0, p.rect.x1, p.rect.y1, p.size[0], p.size[1], p.rotation};
    return std::nullopt;
}

// NaN becomes 0 first, because clamp would let it through and converting it to int is undefined.
// Values are cut, not rounded: 0.5 gives 127.
ImU32 opaque(const std::array<double, 3>& c) {
    const auto byte = [](double v) {
        return static_cast<int>(std::clamp(std::isnan(v) ? 0.0 : v * 255, 0.0, 255.0));
    };
    return IM_COL32(byte(c[0]), byte(c[1]), byte(c[2]), 255);
}

// The window sizes itself to the text area inside it and doesn't take the focus by appearing; the
// editors ask for the focus themselves.
constexpr ImGuiWindowFlags kFloating = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoFocusOnAppearing;

// A typing popup's borderless area at `at`, its text in `font`, `ink` on `field`; taking the
// focus when asked.
void begin_typing_area(const std::string& id, ImVec2 at, bool focus, const theme::SizedFont& font, ImVec4 ink,
                       ImVec4 field) {
    ImGui::SetNextWindowPos(at);
    if (focus) ImGui::SetNextWindowFocus();
    // These two variables and the window colour stay pushed until end_typing_area; the font and
    // the two colours pushed after the window opens end in end_typing_text. The pairs nest, so the
    // text must be ended before the area.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    widgets::begin_window(id.c_str(), nullptr, kFloating);
    theme::push_sized_font(font);
    ImGui::PushStyleColor(ImGuiCol_Text, ink);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, field);
    // Applies to the next widget submitted, so the caller's text field must come straight after
    // this function.
    if (focus) ImGui::SetKeyboardFocusHere();
}
// Ends the text's styles; end_typing_area ends the area.
void end_typing_text(const theme::SizedFont& font) {
    ImGui::PopStyleColor(2);
    theme::pop_sized_font(font);
}
void end_typing_area() {
    widgets::end_window();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

// Needs paragraph_edit to be set. The box, the width limit and the font size are worked out again
// each frame from the page's place on screen, so the editor follows scrolling and zooming.
void paragraph_editor(App& app, DocView& tab, std::optional<engine::EditOp>& pending, bool escape) {
    ParagraphEdit& e = *tab.content.paragraph_edit;
    const engine::OpenDocument* doc = app.session.find(tab.doc);
    const auto g = geometry_of(tab, e.page);
    if (!doc || !g) return;
    const auto shown = page_to_screen(*g, doc->pages(), e.page, e.pdf_rect);
    if (!shown) return;
    // Grown by 2 on every side, so the border lies just outside the paragraph.
    const ScreenRect box{shown->x0 - 2, shown->y0 - 2, shown->x1 + 2, shown->y1 + 2};
    e.screen = {box.x0, box.y0, box.x1, box.y1};
    e.max_width = paragraph_max_width(e.multi_line, box, tab.viewport.x1, g->max_x);
    e.display_size = paragraph_display_size(e.style.size, shown->x1 - shown->x0, e.pdf_rect[2] - e.pdf_rect[0]);
    // Courier is tested before bold, so bold Courier is shown in the monospace family, not the
    // semi-bold one.
    const theme::Family family = e.style.font == edit::ItemFont::Courier ? theme::Family::Monospace
                                 : e.style.bold                          ? theme::Family::SemiBold
                                                                         : theme::Family::Proportional;
    const theme::SizedFont font = theme::sized_font(family, e.display_size);

    // Measures each line for the widest and counts the lines. A trailing newline counts as one
    // more, empty line: "ab\n" has two, which leaves room for the caret. Without a font the widest
    // stays 0.
    float widest = 0;
    std::size_t lines = 1;
    for (std::size_t at = 0;;) {
        const std::size_t nl = e.text.find('\n', at);
        const std::string_view line = std::string_view(e.text).substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (font.font)
            widest = std::max(widest, font.font->CalcTextSizeA(e.display_size, FLT_MAX, 0, line.data(),
                                                               line.data() + line.size()).x);
        if (nl == std::string::npos) break;
        ++lines;
        at = nl + 1;
    }
    const float width = paragraph_editor_width(box.x1 - box.x0, e.max_width, widest);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const ScreenRect& canvas = tab.viewport;
    // Whether the pointer has left the canvas, as when the user reaches for a control beside it.
    // Losing the focus there doesn't commit, so the edit stays open. An invalid pointer position
    // counts as inside.
    const bool outside = ImGui::IsMousePosValid(&mouse) &&
                         (mouse.x < canvas.x0 || mouse.x > canvas.x1 || mouse.y < canvas.y0 || mouse.y > canvas.y1);

    ImGui::SetNextWindowPos({box.x0, box.y0});
    if (e.focus) ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {2, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.5f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, 0});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(1, 1, 1, 1));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(20 / 255.0f, 115 / 255.0f, 230 / 255.0f, 1));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    widgets::begin_window("##paragraph_editor", nullptr, kFloating);
    theme::push_sized_font(font);
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(opaque(e.style.color)));
    // A one-time request, cleared only after both the window and the text area have used it; left
    // set, it would grab the focus back every frame.
    if (e.focus) {
        ImGui::SetKeyboardFocusHere();
        e.focus = false;
    }
    // The line height is that of the font pushed above, so this must come before the font is
    // popped: 3 lines of 20 give 64.
    const float height = static_cast<float>(lines) * ImGui::GetTextLineHeight() + 4;
    widgets::text_area("##paragraph_text", e.text, width, height);
    // Refers to the last item submitted, so it must directly follow the text area.
    const bool deactivated = ImGui::IsItemDeactivated();
    const bool ctrl_enter = ImGui::GetIO().KeyCtrl && key_pressed(ImGuiKey_Enter);
    ImGui::PopStyleColor();
    theme::pop_sized_font(font);
    widgets::end_window();
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(4);

    // Escape is tested first because it also makes the text field lose its focus, which would
    // otherwise commit the text it is meant to discard.
    if (escape) {
        tab.content.paragraph_edit.reset();
    } else if (ctrl_enter || (deactivated && !outside)) {
        // The state is moved out and the optional cleared before the commit; from the reset on,
        // the reference `e` is no longer valid. If the commit gives no edit, `pending` keeps what
        // it held.
        const ParagraphEdit done = std::move(*tab.content.paragraph_edit);
        tab.content.paragraph_edit.reset();
        if (auto edit = commit_paragraph(done)) pending = std::move(*edit);
    }
}

// Needs fill_text to be set. Unlike the paragraph editor, it commits on any loss of focus,
// wherever the pointer is.
void fill_text_popup(App& app, DocView& tab, std::optional<engine::EditOp>& pending, bool escape) {
    FillTextEntry& entry = *tab.content.fill_text;
    const engine::OpenDocument* doc = app.session.find(tab.doc);
    const auto g = geometry_of(tab, entry.page);
    if (!doc || !g) return;
    // The anchor is a point, passed as a rectangle without size so that the same page-to-screen
    // mapping can be used.
    const float ax = static_cast<float>(entry.anchor[0]), ay = static_cast<float>(entry.anchor[1]);
    const auto at = page_to_screen(*g, doc->pages(), entry.page, {ax, ay, ax, ay});
    if (!at) return;
    const float scale = page_scale(*g);
    const theme::SizedFont font = theme::sized_font(theme::Family::Proportional, std::max(8.0f, 10 * scale));

    // The document's ID is part of the window name, so entries in different documents don't share
    // ImGui window state.
    begin_typing_area(fmt::format("fill-text##{}", tab.doc), {at->x0, at->y0}, entry.editing, font,
                      ImVec4(0, 0, 0, 1), theme::to_imgui({230, 230, 230, 230}));
    entry.editing = false;
    ImGui::SetNextItemWidth(fill_text_width(entry.text.size(), scale));
    widgets::text_field("##fill-text-edit", entry.text, "Type text");
    const bool deactivated = ImGui::IsItemDeactivated();
    end_typing_text(font);
    end_typing_area();

    if (escape) {
        tab.content.fill_text.reset();
    } else if (deactivated) {
        const FillTextEntry done = std::move(*tab.content.fill_text);
        tab.content.fill_text.reset();
        // Text of nothing but white space closes the entry without adding a comment.
        const std::string text = cos::trim_white_space(done.text);
        if (!text.empty())
            if (auto edit = fill_text_mark(app.session, done.page, done.anchor, text, app.settings.author))
                pending = std::move(*edit);
    }
}

// Needs text_box to be set. The text field and a small frame with the done and discard buttons
// share one window, and the field's loss of focus has to be weighed against clicks on those
// buttons.
void text_box_popup(App& app, DocView& tab, std::optional<engine::EditOp>& pending, bool escape) {
    TextBoxEditorState& box = *tab.content.text_box;
    const engine::OpenDocument* doc = app.session.find(tab.doc);
    const auto g = geometry_of(tab, box.page);
    if (!doc || !g) return;
    const ScreenRect r = item_screen_rect(*g, box.rect);
    const float scale = page_scale(*g);
    const theme::SizedFont font = theme::sized_font(theme::Family::Proportional,
                                                    std::max(8.0f, static_cast<float>(box.size) * scale));
    const theme::Palette p = theme::palette();

    begin_typing_area(fmt::format("added-text##{}", tab.doc), {r.x0, r.y0}, box.focus, font,
                      ImGui::ColorConvertU32ToFloat4(opaque(box.colour)), theme::to_imgui({235, 235, 235, 235}));
    box.focus = false;
    std::size_t lines = 1 + static_cast<std::size_t>(std::ranges::count(box.text, '\n'));
    const float width = std::max(60.0f, r.x1 - r.x0);
    const float height = static_cast<float>(lines) * ImGui::GetTextLineHeight() + ImGui::GetStyle().FramePadding.y * 2;
    widgets::text_area("##added_text_field", box.text, width, height);
    const bool deactivated = ImGui::IsItemDeactivated();
    // The hint is painted over the empty text area, offset by the frame padding so that it sits
    // where the first typed character will.
    if (box.text.empty()) {
        const ImVec2 at = ImGui::GetItemRectMin();
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        ImGui::GetWindowDrawList()->AddText({at.x + pad.x, at.y + pad.y}, theme::to_u32(p.text_muted), "Type text");
    }
    // Ended before the buttons, so that they aren't drawn in the text's scaled font and ink.
    end_typing_text(font);

    // The buttons' frame.
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {2, 2});
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {2, 2});
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::to_imgui(p.surface));
    ImGui::PushStyleColor(ImGuiCol_Border, theme::to_imgui(p.border));
    // 54 by 28: two buttons of 24 with a gap of 2, plus padding of 2 on each side.
    ImGui::BeginChild("##added_text_buttons", {24 * 2 + 2 + 4, 24 + 4}, true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysUseWindowPadding);
    const ImVec2 frame_min = ImGui::GetWindowPos();
    const ImVec2 frame_max{frame_min.x + ImGui::GetWindowWidth(), frame_min.y + ImGui::GetWindowHeight()};
    const bool done = widgets::icon_button("check", false, "Done adding text", 24).clicked;
    ImGui::SameLine(0, 2);
    const bool discard = widgets::icon_button("x", false, "Discard this text (Esc)", 24).clicked;
    ImGui::EndChild();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(4);
    end_typing_area();

    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // Pressing a button takes the focus from the text field before the click is complete. Without
    // this test that loss of focus would commit and close the editor, and the discard button could
    // never take effect.
    const bool on_buttons = mouse.x >= frame_min.x && mouse.x <= frame_max.x && mouse.y >= frame_min.y &&
                            mouse.y <= frame_max.y;
    if (escape || discard) {
        tab.content.text_box.reset();
        return;
    }
    if (!done && !(deactivated && !on_buttons)) return;
    // Reached by the done button or by losing the focus away from the buttons. After the reset
    // `box` is no longer valid, so the rest uses the moved copy.
    const TextBoxEditorState closed = std::move(*tab.content.text_box);
    tab.content.text_box.reset();
    FinishedTextBox finished = finish_text_box(closed, doc->items());
    if (finished.edit) pending = std::move(finished.edit);
    // Set even when there is no edit, so it replaces an earlier request. Only the done button then
    // ends the adding of text; clicking elsewhere leaves that mode on.
    tab.content.select_request = finished.select;
    if (done && app.mode.kind == Mode::Kind::AddText) tab.content.done_adding_text = true;
}

}  // namespace

// Escape is read once and passed to every open editor. They run in a fixed order and share one
// pending edit, so if two commit in the same frame the later one replaces the earlier.
void content_popups(App& app, DocView& tab, std::optional<engine::EditOp>& pending) {
    const bool escape = key_pressed(ImGuiKey_Escape);
    if (tab.content.paragraph_edit) paragraph_editor(app, tab, pending, escape);
    if (tab.content.fill_text) fill_text_popup(app, tab, pending, escape);
    if (tab.content.text_box) text_box_popup(app, tab, pending, escape);
}

}  // namespace qw::ui::canvas
