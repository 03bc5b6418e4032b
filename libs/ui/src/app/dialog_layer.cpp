#include "app/dialog_layer.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>

#include "dialogs/dialog_kit.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {

bool document_bound(Dialog::Kind kind) { return dialogs::descriptor(kind).document; }

float host_width(Dialog::Kind kind) { return dialogs::descriptor(kind).width; }

float dialog_width(Dialog::Kind kind) {
    const dialogs::DialogDescriptor& d = dialogs::descriptor(kind);
    return std::max(d.width, d.body_width);
}

bool closes(const dialogs::DialogOutcome& outcome, bool layer_close) {
    return layer_close || outcome.close || outcome.open_revision ||
           (outcome.command && outcome.command->starts_with("protect."));
}

void dialog_host(App& app, dialogs::DialogOutcome& out) {
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_Border, theme::to_imgui(out.palette.border));
    const dialogs::DialogDescriptor& d = dialogs::descriptor(out.dialog.kind);
    // Its document or its record went: the dialog goes on this frame without a word, requesting nothing.
    if ((d.document && !app.active_document()) || (d.record_present && !d.record_present(app))) {
        out.close = true;
    } else {
        if (!d.title.empty()) dialogs::title(d.title);
        d.body(app, out);
        if (d.footer && !out.close) d.footer(app, out);  // a body closes itself without its document
    }
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
}

// Draws the layer and the host; true when the backdrop was clicked or Escape closes it.
bool dialog_layer(App& app, dialogs::DialogOutcome& out) {
    const ImGuiIO& io = ImGui::GetIO();
    const float width = dialog_width(out.dialog.kind);
    const float pad = ImGui::GetStyle().WindowPadding.x;
    if (!ImGui::IsPopupOpen(dialogs::kDialogLayerId)) ImGui::OpenPopup(dialogs::kDialogLayerId);
    // Centred when first laid out, then held at that top while tabs, steps and messages change
    // its height; a new kind finds its own place.
    std::optional<DialogAnchor>& anchor = app.page_dialogs.anchor;
    if (anchor && anchor->kind != out.dialog.kind) anchor.reset();
    if (anchor)
        ImGui::SetNextWindowPos({io.DisplaySize.x / 2, anchor->top}, ImGuiCond_Always, {0.5f, 0.0f});
    else
        ImGui::SetNextWindowPos({io.DisplaySize.x / 2, io.DisplaySize.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
    // No taller than the program's window: a longer body scrolls, with its scroll bar beside it. No
    // wider either: the widest (Print) fills the smallest window.
    const float widest = io.DisplaySize.x;
    ImGui::SetNextWindowSizeConstraints(
        {std::min(width + 2 * pad, widest), 0},
        {std::min(width + 2 * pad + ImGui::GetStyle().ScrollbarSize, widest), io.DisplaySize.y});
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, ImVec4(0, 0, 0, 100.0f / 255.0f));
    const bool shown = widgets::begin_modal(dialogs::kDialogLayerId, nullptr,
                                            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                                ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::PopStyleColor();
    if (!shown) return false;
    const bool placed = anchor.has_value();
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float height = window->Size.y;
    // Grown past the window's bottom: raised just enough to show whole, and held there.
    if (const float over = window->Pos.y + height - io.DisplaySize.y; over > 0 && window->Pos.y > 0) {
        const float top = std::max(0.0f, window->Pos.y - over);
        ImGui::SetWindowPos({window->Pos.x, top});
        if (anchor) anchor->top = top;
    }
    if (!anchor && !ImGui::IsWindowAppearing() && height > 0)
        anchor = DialogAnchor{out.dialog.kind, window->Pos.y, height};
    // A new place or height is drawn again without waiting for input.
    if (!placed || anchor->height != height) {
        if (anchor) anchor->height = height;
        if (app.context) app.context->request_repaint();
    }
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    dialog_host(app, out);
    ImGui::PopTextWrapPos();
    const bool layer_close = dialogs::modal_close_requested(placed);
    widgets::end_modal();
    return layer_close;
}

}  // namespace qw::ui
