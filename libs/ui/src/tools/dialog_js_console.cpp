// The JavaScript Console dialog: the log of every script run, the input and Run, Clear and Close.
#include "tools/dialog_js_console.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>

#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "tools/js_ui.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::js_ui {

namespace {

using theme::Family;

// A script run may open another dialog (printing): it stays the open one after this frame.
void keep_opened_dialog(const App& app, dialogs::DialogOutcome& out) {
    if (app.dialog && !(*app.dialog == out.dialog)) out.next_dialog = *app.dialog;
}

}  // namespace

JsConsole& js_console(App& app) { return app.dialog_records.get<JsConsole>(); }

void console_body(App& app, dialogs::DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    JsConsole& c = js_console(app);
    dialogs::in_font(Family::SemiBold, 18, [] { widgets::label("JavaScript Console"); });
    ImGui::Dummy({0, 6});
    if (app.session.javascript_off) muted_note(p, "JavaScript is turned off (Preferences \u25B8 JavaScript).");
    const float line = line_height(Family::Monospace, 12.5f);
    const float content = c.output.empty() ? line : line * static_cast<float>(c.output.size());
    framed_list("##console_output", p, 220, content, [&] {
        if (c.output.empty()) {
            muted_note(p, "Output appears here.");
            return;
        }
        dialogs::in_font(Family::Monospace, 12.5f, [&] {
            for (const std::string& entry : c.output) widgets::label(entry);
        });
        if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1) ImGui::SetScrollHereY(1.0f);
    });
    ImGui::Dummy({0, 6});
    bool submit = false;
    dialogs::in_font(Family::Monospace, 12.5f, [&] {
        // The field lets go of the focus on Ctrl+Enter while it is drawn: ask whether it held it before.
        const bool held = ImGui::GetActiveID() == ImGui::GetID("##console_input");
        widgets::text_area("##console_input", c.input, ImGui::GetContentRegionAvail().x,
                           line * 4 + 2 * ImGui::GetStyle().FramePadding.y,
                           "JavaScript, e.g. getField(\"total\").value");
        const ImGuiIO& io = ImGui::GetIO();
        submit = held && (io.KeyCtrl || io.KeySuper) &&
                 ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
    });
    ImGui::Dummy({0, 8});
    static constexpr std::array<std::string_view, 2> kOthers = {"Close", "Clear"};
    const std::optional<std::string> clicked = dialogs::horizontal_row("Run", kOthers);
    if (clicked == "Run" || submit) run_console(app);
    if (clicked == "Clear") c.output.clear();
    if (clicked == "Close") out.close = true;
    keep_opened_dialog(app, out);
}

}  // namespace qw::ui::js_ui
