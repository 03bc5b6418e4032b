// The Set Alternate Text dialog: its opener, body, figure preview and the one-step save.
#include "tools/dialog_alt_text.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/icons.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::a11y_ui {

namespace {

using theme::Family;

// The area a preview is centred in; the width is also that of the text field below it.
constexpr float kPreviewWidth = 380, kPreviewHeight = 220;

// Renders the figure's rectangle of its page; none when it has no place or the page can't be drawn.
std::optional<AltPreview> make_preview(const engine::OpenDocument& doc, std::size_t index, const a11y::Figure& f) {
    if (!f.page || !f.bbox || *f.page >= doc.pages().size()) return std::nullopt;
    const render::PageInfo& page = doc.pages()[*f.page];
    // The figure's rectangle is in PDF coordinates, with y upwards, while the render region counts
    // from the top left of the page as displayed.
    const std::array<double, 4> r = displayed_rect(page.box, page.rotation, page.size, *f.bbox);
    const double scale = preview_scale(r[2] - r[0], r[3] - r[1]);
    render::PageJob job;
    job.page_index = *f.page;
    job.kind = render::JobKind::Render;
    job.scale = static_cast<float>(scale);
    job.region_flag = 1;
    // The origin is rounded down and limited to 0, since a negative value can't be converted to
    // unsigned; the size is rounded up to at least 1 pixel. A rectangle from 10, 20 to 110, 70
    // gets scale 3.6, so the region starts at 36, 72 and is 360 by 180.
    job.region_x = static_cast<std::uint32_t>(std::max(0.0, std::floor(r[0] * scale)));
    job.region_y = static_cast<std::uint32_t>(std::max(0.0, std::floor(r[1] * scale)));
    job.region_width = static_cast<std::uint32_t>(std::max(1.0, std::ceil((r[2] - r[0]) * scale)));
    job.region_height = static_cast<std::uint32_t>(std::max(1.0, std::ceil((r[3] - r[1]) * scale)));
    render::TextDocument handle = doc.default_render_handle();
    render::PageTextResult rendered = handle.page_text(job);
    // The texture is built from this width and height, so the buffer must hold exactly four bytes
    // per pixel. The product is taken in size_t.
    if (rendered.error || rendered.pixels.size() != std::size_t(rendered.width) * rendered.height * 4) return std::nullopt;
    const std::uintptr_t id =
        icons::make_texture(static_cast<int>(rendered.width), static_cast<int>(rendered.height), rendered.pixels);
    if (!id) return std::nullopt;
    // The figure's index is kept with the texture so that the dialog can tell when the preview
    // belongs to another figure.
    return AltPreview{index, Texture(id, static_cast<int>(rendered.width), static_cast<int>(rendered.height))};
}

void preview_box(const theme::Palette& p, const AltTextState& s) {
    constexpr float kMargin = 8;
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kMargin, kMargin});
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::to_imgui(p.canvas));
    ImGui::BeginChild("##alt_preview", {kPreviewWidth + 2 * kMargin, kPreviewHeight + 2 * kMargin}, true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysUseWindowPadding);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // A preview counts only if it was made for the current figure, so the picture of the one
    // before is never shown under a new caption.
    const bool shown = s.preview && s.preview->figure == s.current && s.preview->texture.id();
    if (!shown) {
        constexpr std::string_view kNone = "No preview";
        const float w = widgets::text_width(kNone, Family::Proportional, 13);
        widgets::draw_text(at.x + (kPreviewWidth - w) / 2, at.y + kPreviewHeight / 2 - 8, kNone, Family::Proportional,
                           13, p.text_muted);
    } else {
        const Texture& t = s.preview->texture;
        // Fits the picture while keeping its shape, enlarging it at most twice. A 100 by 50
        // texture could grow 3.8 times but stops at 200 by 100; a 760 by 220 one is halved to 380
        // by 110.
        const float k = std::min({kPreviewWidth / float(t.width()), kPreviewHeight / float(t.height()), 2.0f});
        const float w = float(t.width()) * k, h = float(t.height()) * k;
        const float x = at.x + (kPreviewWidth - w) / 2, y = at.y + (kPreviewHeight - h) / 2;
        ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(t.id()), {x, y}, {x + w, y + h});
    }
    // Drawing through the draw list doesn't move the layout cursor, so this claims the space.
    ImGui::Dummy({kPreviewWidth, kPreviewHeight});
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

}  // namespace

// Turns a rectangle in PDF space into one on the displayed page, from its top left; `size` is that
// of the turned page. With box 0, 0, 200, 100, rotation 90 and size 100 by 200, the rectangle 20,
// 10, 60, 30 has u 0.1 to 0.3 and v 0.7 to 0.9, which turn into 0.1 to 0.3 both ways, giving 10,
// 20, 30, 60.
std::array<double, 4> displayed_rect(const std::array<float, 4>& box, std::uint16_t rotation,
                                     const std::array<float, 2>& size, const content::Rect& rect) {
    // The lower limit keeps an empty page box from dividing by zero.
    const double bw = std::max(0.001, double(box[2]) - box[0]), bh = std::max(0.001, double(box[3]) - box[1]);
    // Fractions of the unturned page from its top-left.
    const double u0 = (rect.x0 - box[0]) / bw, u1 = (rect.x1 - box[0]) / bw;
    // PDF y runs upwards, so the upper edge y1 gives the smaller fraction v0.
    const double v0 = 1 - (rect.y1 - box[1]) / bh, v1 = 1 - (rect.y0 - box[1]) / bh;
    double a0 = u0, a1 = u1, b0 = v0, b1 = v1;
    // Each turn is clockwise: at 90 the distance from the bottom becomes the distance from the
    // left. Other angles are treated as unturned.
    switch (rotation % 360) {
        case 90: a0 = 1 - v1, a1 = 1 - v0, b0 = u0, b1 = u1; break;
        case 180: a0 = 1 - u1, a1 = 1 - u0, b0 = 1 - v1, b1 = 1 - v0; break;
        case 270: a0 = v0, a1 = v1, b0 = 1 - u1, b1 = 1 - u0; break;
        default: break;
    }
    // Taking the minimum and maximum also accepts a rectangle whose corners are given in swapped
    // order.
    double x0 = std::min(a0, a1) * size[0], x1 = std::max(a0, a1) * size[0];
    double y0 = std::min(b0, b1) * size[1], y1 = std::max(b0, b1) * size[1];
    // Keeps at least one unit each way, so a flat rectangle still has an area to render.
    x1 = std::max(x1, x0 + 1);
    y1 = std::max(y1, y0 + 1);
    return {x0, y0, x1, y1};
}

// Picks the scale at which the tighter side fits 360 by 220. A 720 by 220 figure gets 0.5; a 10 by
// 10 one would get 22 but is held to 8. Sides below 1 count as 1, which avoids a division by zero.
double preview_scale(double width, double height) {
    return std::clamp(std::min(360 / std::max(width, 1.0), 220 / std::max(height, 1.0)), 0.05, 8.0);
}

// Both indexes count from 0 and are shown from 1: current 1 of 5 on page index 6 reads "Figure 2
// of 5 on page 7".
std::string figure_caption(const AltTextState& s) {
    std::string out = fmt::format("Figure {} of {}", s.current + 1, s.figures.size());
    if (s.current < s.figures.size() && s.figures[s.current].page)
        out += fmt::format(" on page {}", *s.figures[s.current].page + 1);
    return out;
}

// Collects the changes into one batch, or none when nothing changed, so that saving an untouched
// dialog makes no edit. A decorative mark wins over typed text.
std::optional<engine::EditOp> alt_text_edit(const AltTextState& s) {
    engine::Batch batch{"Set alternate text", {}};
    for (std::size_t i = 0; i < s.figures.size(); ++i) {
        const std::uint32_t object = s.figures[i].id.number;
        if (i < s.decorative.size() && s.decorative[i]) {
            batch.edits.emplace_back(engine::MarkDecorative{object});
            continue;
        }
        const std::string typed = i < s.texts.size() ? s.texts[i] : std::string();
        // A named copy, because `before` is a view into it and would dangle on a temporary.
        const std::string alt = s.figures[i].alt.value_or("");
        const std::string_view before = dialogs::trim_blank(alt);
        // Blanks at the ends don't count as a change: " Chart " over "Chart" makes no edit. When
        // the text does differ it is stored as typed, and clearing it stores an empty text.
        if (dialogs::trim_blank(typed) != before) batch.edits.emplace_back(engine::SetAltText{object, typed});
    }
    if (batch.edits.empty()) return std::nullopt;
    return engine::EditOp{std::move(batch)};
}

AltTextState& alt_text_state(App& app) { return app.dialog_records.get<AltTextState>(); }

void save_alt_text(App& app) {
    // Takes the state and leaves an empty record in one step, so a second call finds no figures
    // and makes no edit.
    const AltTextState state = std::exchange(alt_text_state(app), AltTextState{});
    if (auto edit = alt_text_edit(state)) app.apply_edit(std::move(*edit));
}

// Typing and ticking change only the record. The document changes later, when the caller acts on
// `alt_text` and save_alt_text builds the edit.
void alt_text_dialog(App& app, dialogs::DialogOutcome& out) {
    AltTextState& s = alt_text_state(app);
    const theme::Palette& p = out.palette;
    if (s.figures.empty()) {
        dialogs::coloured_text(p.text_secondary, "This document has no tagged figures.");
        if (dialogs::horizontal_row("Close", {})) out.close = true;
        return;
    }
    const std::size_t n = s.figures.size();
    // Brings the index and both parallel lists in line with the figures before anything below
    // indexes them.
    s.current = std::min(s.current, n - 1);
    s.texts.resize(n);
    s.decorative.resize(n);
    // Looked up by id each frame, as the document may have been closed while the dialog is open;
    // then no new preview is made.
    const engine::OpenDocument* doc = s.doc ? app.session.find(*s.doc) : nullptr;
    if (doc && (!s.preview || s.preview->figure != s.current)) {
        s.preview.reset();
        s.preview = make_preview(*doc, s.current, s.figures[s.current]);
    }
    dialogs::coloured_text(p.text_secondary, figure_caption(s));
    ImGui::Dummy({0, 6});
    preview_box(p, s);
    ImGui::Dummy({0, 8});
    bool decorative = s.decorative[s.current];
    ImGui::BeginDisabled(decorative);
    widgets::label("Alternate text");
    // One field per figure: a field still being edited must not carry its text to the next figure.
    ImGui::PushID(static_cast<int>(s.current));
    widgets::text_area("##alt_text", s.texts[s.current], kPreviewWidth, ImGui::GetTextLineHeight() * 3 + 8,
                       "Describe the figure");
    ImGui::PopID();
    ImGui::EndDisabled();
    // The tick is read after the text field has been drawn, so the field is disabled or enabled
    // from the next frame. Text already typed is kept while the mark is on.
    if (widgets::check_box("Decorative figure", decorative)) s.decorative[s.current] = decorative;
    ImGui::Dummy({0, 10});
    ImGui::BeginDisabled(s.current == 0);
    // The caption, preview and text above were drawn for the old index; the next frame redraws
    // them for the new one.
    if (widgets::icon_button("chevron-left", false, "Previous figure", 28).clicked && s.current > 0) --s.current;
    ImGui::EndDisabled();
    ImGui::SameLine(0, 4);
    ImGui::BeginDisabled(s.current + 1 >= n);
    if (widgets::icon_button("chevron-right", false, "Next figure", 28).clicked && s.current + 1 < n) ++s.current;
    ImGui::EndDisabled();
    ImGui::SameLine();
    const dialogs::Confirmed c = dialogs::confirm_row("Save & Close");
    if (c.confirmed) out.alt_text = true;
    if (c.confirmed || c.cancelled) out.close = true;
}

void open_alt_text_dialog(App& app) {
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return;
    const DocView* tab = app.active_view();
    const engine::OpenDocument* doc = app.session.find(tab->doc);
    if (!doc) return;
    AltTextState state;
    state.doc = tab->doc;
    // Without an edit state the list stays empty, and the dialog says that there are no tagged
    // figures.
    if (doc->edit_state()) state.figures = a11y::figures(doc->edit_state()->document);
    // Fills one text per figure in the same order, starting from the existing alternate text,
    // since alt_text_edit pairs them by index.
    for (const a11y::Figure& f : state.figures) state.texts.push_back(f.alt.value_or(""));
    state.decorative.assign(state.figures.size(), false);
    // Replaces the whole record, including the old preview: that is matched by figure index alone
    // and could otherwise pass for a figure of another document.
    alt_text_state(app) = std::move(state);
    app.dialog = Dialog{Dialog::Kind::AltText};
}

}  // namespace qw::ui::a11y_ui
