// The Signature dialog: a signature or initials typed in the script font or drawn on a pad, kept
// for the Fill & Sign tools.
#include "sign/dialog_signature.hpp"

#include "dialogs/dialog_controls.hpp"
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/engine/select.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/icons.hpp"
#include "core/tool_vocabulary.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::sign_ui {

namespace {

// Edits one shared pad record frame by frame, either as typed text shown through a cached preview
// texture or as strokes drawn with the mouse, until it is applied or cancelled. Applying turns the
// pad into a settings value, for the initials or the signature, empties the pad and switches to
// the matching fill tool. Stroke points are fractions of the pad's width on both axes, measured
// from the bottom left with y upwards, while the preview image has its rows running downwards.
// Typed text reaches the screen as outline polygons, filled into a coverage image and uploaded as
// a texture.
constexpr float kPointStep = 0.002f;

// The white sheet both the pad and the preview are drawn on.
void sheet(ImDrawList* dl, const widgets::Response& r, const theme::Palette& p) {
    dl->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, IM_COL32_WHITE, 6);
    dl->AddRect({r.x0, r.y0}, {r.x1, r.y1}, theme::to_u32(p.border), 6, 0, 1);
}

void drawing_pad(SignaturePad& pad, const theme::Palette& p) {
    const widgets::Response r = widgets::clickable("##signature_pad", kPadWidth, kPadHeight,
                                                   Node{.role = Role::Image, .label = "Signature pad"});
    ImDrawList* dl = ImGui::GetWindowDrawList();
    sheet(dl, r, p);
    dl->AddLine({r.x0 + 24, r.y1 - 34}, {r.x1 - 24, r.y1 - 34}, theme::to_u32(p.divider), 1);
    // Asks about the pad's clickable above, so no other item may be submitted in between. Each
    // press opens a new stroke, and this must come before points are added or the first would join
    // the previous stroke.
    if (ImGui::IsItemActivated()) pad.strokes.emplace_back();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    if (r.held && ImGui::IsMousePosValid(&mouse) && !pad.strokes.empty()) {
        // Dragging beyond the pad keeps drawing along its edge, so stored points stay within the
        // sheet.
        const float x = std::clamp(mouse.x, r.x0, r.x1), y = std::clamp(mouse.y, r.y0, r.y1);
        // Both axes are divided by the width so that the shape keeps its proportions; a point half
        // a pad width above the bottom edge has y = 0.5.
        add_pad_point(pad, {(x - r.x0) / kPadWidth, (r.y1 - y) / kPadWidth});
    }
    for (const Stroke& stroke : pad.strokes) {
        // Starts at the second point, so a stroke with a single point shows nothing.
        for (std::size_t i = 1; i < stroke.size(); ++i)
            dl->AddLine({r.x0 + stroke[i - 1][0] * kPadWidth, r.y1 - stroke[i - 1][1] * kPadWidth},
                        {r.x0 + stroke[i][0] * kPadWidth, r.y1 - stroke[i][1] * kPadWidth}, IM_COL32_BLACK, 2);
    }
}

// Made again only when the text differs from the one the texture shows.
void refresh_preview(TypedPreview& preview, const std::string& text) {
    if (preview.text == text) return;
    // The handle is set to 0 as it is released, so if no new texture follows, the preview is left
    // without one and not with a dead handle.
    icons::release_texture(std::exchange(preview.texture, 0));
    std::vector<std::uint8_t> coverage = typed_preview_image(text);
    if (!coverage.empty()) {
        std::vector<std::uint8_t> rgba(coverage.size() * 4, 0);
        for (std::size_t i = 0; i < coverage.size(); ++i) rgba[i * 4 + 3] = coverage[i];  // black, premultiplied
        preview.texture = icons::make_texture(kPreviewWidth, kPreviewHeight, rgba);
    }
    // Stored even when no image came out, so a text without a shape is not tried again on every
    // frame.
    preview.text = text;
}

void preview_box(const TypedPreview& preview, const theme::Palette& p) {
    const widgets::Response r = widgets::clickable("##typed_preview", kPadWidth, kPadHeight,
                                                   Node{.role = Role::Image, .label = "Signature preview"});
    ImDrawList* dl = ImGui::GetWindowDrawList();
    sheet(dl, r, p);
    if (preview.texture)
        dl->AddImage(reinterpret_cast<ImTextureID>(preview.texture), {r.x0 + 4, r.y0 + 4}, {r.x1 - 4, r.y1 - 4});
}

}  // namespace

bool has_content(const SignaturePad& pad) {
    // Strokes need two points to be visible, so a mere tap does not count. Only the current mode
    // is looked at: typed text does not make an empty drawing applicable.
    if (pad.drawn) return std::ranges::any_of(pad.strokes, [](const Stroke& s) { return s.size() >= 2; });
    return !dialogs::trim_blank(pad.typed).empty();
}

void add_pad_point(SignaturePad& pad, Point point) {
    if (pad.strokes.empty()) return;
    Stroke& last = pad.strokes.back();
    // Drops jitter by the sum of both distances: a move of (0.001, 0.0005) is 0.0015 and ignored,
    // (0.002, 0.001) is 0.003 and kept. The comparison is with the last point kept, so slow
    // movement adds up until it passes the step.
    if (!last.empty() && std::abs(point[0] - last.back()[0]) + std::abs(point[1] - last.back()[1]) <= kPointStep) return;
    last.push_back(point);
}

std::vector<std::uint8_t> typed_preview_image(std::string_view text) {
    const auto shape = engine::typed_signature_strokes(0, 0, text, 1);
    if (!shape) return {};
    // The shape's points run from 0 to 1 across its rectangle; the rectangle keeps the text's aspect.
    const double aspect = (shape->rect[2] - shape->rect[0]) / std::max(shape->rect[3] - shape->rect[1], 1e-9);
    // Fits the text into 874 by 270 at its own aspect: aspect 2 gives 540 by 270, while aspect 4
    // would need 1080 and is held to 874 by 218.5. The tiny floors prevent a division by zero for
    // a flat shape.
    const double w = std::min(874.0, 270.0 * aspect), h = w / std::max(aspect, 1e-9);
    // `bottom` is the image row for y = 0; subtracting from it below turns the shape's upward y
    // into downward rows.
    const double left = (kPreviewWidth - w) / 2, bottom = kPreviewHeight / 2.0 + h / 2;
    std::vector<Polygon> polygons;
    for (const auto& stroke : shape->strokes) {
        auto& polygon = polygons.emplace_back();
        for (const annot::Point& q : stroke) polygon.push_back({left + q.x * w, bottom - q.y * h});
    }
    return fill_polygons(polygons, kPreviewWidth, kPreviewHeight);
}

std::vector<std::uint8_t> fill_polygons(std::span<const Polygon> polygons, int width, int height) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    std::vector<std::pair<double, int>> crossings;  // x, and +1 or -1 by the edge's direction
    for (int row = 0; row < height; ++row) {
        // Each row is sampled once, through the middle of its pixels.
        const double line = row + 0.5;
        crossings.clear();
        for (const Polygon& polygon : polygons)
            for (std::size_t i = 0; i < polygon.size(); ++i) {
                const auto& a = polygon[i];
                // The modulo joins the last point to the first, so polygons need not repeat their
                // starting point.
                const auto& b = polygon[(i + 1) % polygon.size()];
                // An edge counts only when exactly one end lies at or above the line. That skips
                // horizontal edges, which would divide by zero below, and counts a corner shared
                // by two edges that pass through the line once instead of twice.
                if ((a[1] <= line) == (b[1] <= line)) continue;
                crossings.emplace_back(a[0] + (line - a[1]) * (b[0] - a[0]) / (b[1] - a[1]), a[1] <= line ? 1 : -1);
            }
        std::ranges::sort(crossings);
        // Non-zero winding: where the letters of joined script overlap, the ink stays whole.
        int winding = 0;
        // Each step covers the span up to the next crossing. With +1 at 2, +1 at 4, -1 at 6 and -1
        // at 8 the winding is 1, 2, 1, so 2 to 8 is filled without a gap.
        for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].second;
            if (winding == 0) continue;
            // Both ends are held to the image, so shapes reaching past its sides cannot write
            // outside the row.
            const long from = std::max(0L, std::lround(crossings[i].first));
            const long to = std::min(static_cast<long>(width), std::lround(crossings[i + 1].first));
            for (long x = from; x < to; ++x)
                image[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = 255;
        }
    }
    return image;
}

void signature_mode_switch(bool& drawn) {
    // Only the flag changes; the typed text and the strokes both stay, so switching back finds
    // them again.
    if (widgets::dialog_button("Type", !drawn).clicked) drawn = false;
    ImGui::SameLine(0, 6);
    if (widgets::dialog_button("Draw", drawn).clicked) drawn = true;
}

void apply_cancel_buttons(const SignaturePad& pad, bool& apply, bool& cancel) {
    constexpr float kSpacing = 8;
    const float total = dialogs::button_width("Cancel") + kSpacing + dialogs::button_width("Apply");
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - total));
    if (widgets::dialog_button("Cancel", false).clicked) cancel = true;
    ImGui::SameLine(0, kSpacing);
    // Greys out Apply while the current mode has nothing to keep, so an empty signature is not
    // stored.
    ImGui::BeginDisabled(!has_content(pad));
    if (widgets::dialog_button("Apply", true).clicked) apply = true;
    ImGui::EndDisabled();
}

void signature_pad_buttons(SignaturePad& pad, bool& apply, bool& cancel) {
    if (widgets::dialog_button("Clear", false).clicked) {
        // Clears both modes at once but leaves the mode and the initials flag. It runs before
        // Apply is drawn, so that button is disabled in the same frame.
        pad.strokes.clear();
        pad.typed.clear();
    }
    ImGui::SameLine(0, 8);
    apply_cancel_buttons(pad, apply, cancel);
}

SignaturePad& signature_pad(App& app) { return app.dialog_records.get<SignaturePad>(); }
TypedPreview& typed_preview(App& app) { return app.dialog_records.get<TypedPreview>(); }

void open_signature_pad(App& app, bool initials) {
    // The pad is replaced as a whole on opening, so what a cancelled dialog left in the record
    // does not come back.
    signature_pad(app) = commands::clean_text(initials, app.settings.author);
    app.dialog = Dialog{Dialog::Kind::Signature};
}

void signature_pad_dialog(App& app, dialogs::DialogOutcome& out) {
    SignaturePad& pad = signature_pad(app);
    const theme::Palette& p = out.palette;
    const std::string_view word = pad.initials ? "initials" : "signature";
    dialogs::title(fmt::format("Create {}", word));
    signature_mode_switch(pad.drawn);
    ImGui::Dummy({0, 6});
    if (pad.drawn) {
        dialogs::coloured_label(p.text_secondary, fmt::format("Draw your {} below.", word));
        drawing_pad(pad, p);
    } else {
        dialogs::coloured_label(p.text_secondary, fmt::format("Type your {}.", word));
        ImGui::SetNextItemWidth(kPadWidth);
        widgets::text_field("##typed_signature", pad.typed, pad.initials ? "Initials" : "Your name");
        // Follows the text field so that the preview shows this frame's typing.
        refresh_preview(typed_preview(app), pad.typed);
        preview_box(typed_preview(app), p);
    }
    const auto [apply, cancel] = button_row(pad);
    if (cancel) out.close = true;
    if (!apply) return;
    // The value and the initials flag are both taken before the pad is reset below, which would
    // wipe them.
    const SignatureKind value = sign_ui::choice_text(pad);
    const bool initials = pad.initials;
    (initials ? app.settings.initials : app.settings.signature) = value;
    pad = SignaturePad{};
    app.mode = Mode{Mode::Kind::FillSign, commands::fill_tool(initials ? "sign.fill.initials" : "sign.fill.signature").value_or(0), 0};
    app.notice = {};
    out.close = true;
}

std::pair<bool, bool> button_row(SignaturePad& pad) {
    ImGui::Dummy({0, 10});
    bool apply = false, cancel = false;
    signature_pad_buttons(pad, apply, cancel);
    return {apply, cancel};
}

}  // namespace qw::ui::sign_ui
