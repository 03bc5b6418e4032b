/*
 * Draws the modal prompts for unsaved changes and for a document's password, and picks the tab
 * that a pending close should ask about. Visibility follows the app's state: a prompt reopens its
 * popup whenever it is called and finds it closed, so the state has to change for it to go away.
 * The save prompt returns its answer to the caller, whereas the password prompt passes its own to
 * the app. Both share the same helpers for the frame, heading and button row.
 */
#include "dialogs/dialogs.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <utility>

#include <fmt/format.h>

#include "core/app.hpp"
#include "core/key_presses.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "dialogs/properties_dialog.hpp"
#include "widgets/icons.hpp"
#include "quirewell/ui/input.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::dialogs {

namespace {

constexpr theme::Colour kErrorRed{209, 59, 59, 255};
constexpr float kButtonGap = 24.0f;

// Escape, or a click outside the current window.
bool dismissed() {
    // Measures against the current window, so it must be called between the begin and end of the
    // prompt. The final `false` tests the whole window rectangle rather than the part inside the
    // current clip rectangle.
    if (key_pressed("Escape")) return true;
    if (!ImGui::IsMouseClicked(0)) return false;
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    return !ImGui::IsMouseHoveringRect(pos, {pos.x + size.x, pos.y + size.y}, false);
}

// Opens the modal `id` centred on the screen; true while it draws.
bool begin_prompt(const char* id, float width) {
    // Opening an already open popup again on each frame would restart it, hence the check.
    if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos({io.DisplaySize.x / 2, io.DisplaySize.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
    // Padding is added on both sides so that the content area is `width` wide, which `right_align`
    // counts on. A height of 0 lets the window fit its content.
    ImGui::SetNextWindowSize({width + 2 * ImGui::GetStyle().WindowPadding.x, 0});
    return widgets::begin_modal(id, nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
}

void heading(std::string_view icon, std::string_view text, float size) {
    const theme::Palette p = theme::palette();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    icons::icon_image(at.x, at.y, at.x + 22, at.y + 22, icon, p.accent, 22);
    ImGui::Dummy({22, 22});
    ImGui::SameLine(0, 10);
    if (ImFont* f = theme::font(theme::Family::SemiBold, size)) ImGui::PushFont(f);
    // Centres the text line against the icon, 22 high: a line of 16 moves down by 3. A taller line
    // isn't moved up.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (22 - ImGui::GetTextLineHeight()) / 2));
    ImGui::PushTextWrapPos(0.0f);  // a long name wraps inside the prompt rather than past its edge
    widgets::label(text);
    ImGui::PopTextWrapPos();
    // Repeats the lookup from the push, so a font is popped only if one was pushed.
    if (theme::font(theme::Family::SemiBold, size)) ImGui::PopFont();
}

// Places the cursor so that buttons of these widths, `gap_after` extra points after the first
// `split` of them, end at the right edge of a row `width` wide.
void right_align(float width, std::initializer_list<float> widths, float extra) {
    // With a width of 420, buttons of 100, 80 and 60, spacing of 8 and 24 extra, the total is 280
    // and the cursor moves right by 140.
    float total = extra;
    for (float w : widths) total += w;
    // The list must not be empty, as the unsigned size minus one would wrap to a huge number.
    total += ImGui::GetStyle().ItemSpacing.x * static_cast<float>(widths.size() - 1);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, width - total));
}

}  // namespace

std::string save_prompt_title(const std::string& name) {
    return fmt::format("Save changes to \u201C{}\u201D before closing?", name);
}

std::string password_prompt_text(const std::string& name) {
    return fmt::format("\u201C{}\u201D is protected. Enter a password to open it.", name);
}

// Returns the tab to ask about, or nothing when no question is left. For closing all tabs or the
// window it finds the first one with unsaved changes, so calling it again after each answer walks
// through the rest.
std::optional<std::size_t> save_prompt_tab(const App& app) {
    auto dirty = [&](std::size_t i) {
        const engine::OpenDocument* d = app.session.find(app.tabs[i].doc);
        return d && d->dirty();
    };
    switch (app.files.close_prompt) {
        case ClosePrompt::None: return std::nullopt;
        case ClosePrompt::Tab:
            // Matched by document id rather than by a stored index, which would go stale when tabs
            // move. Unsaved changes aren't checked in this case.
            for (std::size_t i = 0; i < app.tabs.size(); ++i)
                if (app.tabs[i].doc == app.files.close_prompt_doc && app.session.find(app.tabs[i].doc)) return i;
            return std::nullopt;
        case ClosePrompt::AllTabs:
        case ClosePrompt::Window:
            for (std::size_t i = 0; i < app.tabs.size(); ++i)
                if (dirty(i)) return i;
            return std::nullopt;
    }
    return std::nullopt;
}

// Answers 0 for Don't save, 1 for Save and 2 for Cancel. Nothing is returned while the user hasn't
// decided, or when the index or its document no longer exists.
std::optional<int> save_changes_prompt(const App& app, std::size_t tab) {
    const engine::OpenDocument* doc = tab < app.tabs.size() ? app.session.find(app.tabs[tab].doc) : nullptr;
    if (!doc) return std::nullopt;
    constexpr float kWidth = 420;
    std::optional<int> answer;
    if (!begin_prompt(kSavePromptId, kWidth)) return std::nullopt;
    heading("save", save_prompt_title(doc->name()), 16);
    ImGui::Dummy({0, 6});
    coloured_label(theme::palette().text_secondary, "Your changes will be lost if you don't save them.");
    ImGui::Dummy({0, 14});
    // The extra gap counted here is the one added after the first button below; the two must agree
    // for the row to end at the right edge.
    right_align(kWidth, {button_width("Don't save"), button_width("Cancel"), button_width("Save")}, kButtonGap);
    if (widgets::dialog_button("Don't save", false).clicked) answer = 0;
    ImGui::SameLine(0, ImGui::GetStyle().ItemSpacing.x + kButtonGap);
    if (widgets::dialog_button("Cancel", false).clicked) answer = 2;
    ImGui::SameLine();
    if (widgets::dialog_button("Save", true).clicked) answer = 1;
    // Escape or an outside click counts as Cancel, but a button clicked in the same frame takes
    // precedence.
    if (!answer && dismissed()) answer = 2;
    widgets::end_modal();
    return answer;
}

void password_prompt(App& app) {
    if (!app.files.password_prompt) return;
    constexpr float kWidth = 400;
    bool open = false, cancel = false;
    if (!begin_prompt(kPasswordPromptId, kWidth)) return;
    PasswordPrompt& prompt = *app.files.password_prompt;
    heading("lock", "Password required", 17);
    ImGui::Dummy({0, 6});
    widgets::label(password_prompt_text(prompt.name));
    ImGui::Dummy({0, 8});
    ImGui::SetNextItemWidth(kWidth);
    // Takes the focus back whenever the field isn't active, so typing goes to the password without
    // a click.
    if (ImGui::GetActiveID() != ImGui::GetID("##password")) ImGui::SetKeyboardFocusHere();
    widgets::password_field("##password", prompt.password, "Password");
    // Enter can end editing in the same frame, so a field that was just deactivated counts as well
    // as an active one.
    if ((ImGui::IsItemActive() || ImGui::IsItemDeactivated()) && (key_pressed("Enter") || key_pressed("KeypadEnter")))
        open = true;
    if (prompt.error) {
        ImGui::Dummy({0, 4});
        coloured_label(kErrorRed, *prompt.error);
    }
    ImGui::Dummy({0, 12});
    right_align(kWidth, {button_width("Cancel"), button_width("Open")}, 0);
    if (widgets::dialog_button("Cancel", false).clicked) cancel = true;
    ImGui::SameLine();
    if (widgets::dialog_button("Open", true).clicked) open = true;
    if (!open && !cancel && dismissed()) cancel = true;
    widgets::end_modal();
    // The answer is handed over after the modal has ended and `prompt` is no longer used, because
    // that reference points into app state the call may change. An empty value stands for Cancel,
    // and Open wins if both were set.
    if (open)
        app.finish_password_open(app.files.password_prompt->password);
    else if (cancel)
        app.finish_password_open(std::nullopt);
}

}  // namespace qw::ui::dialogs
