/*
 * Draws the shared parts of the dialogs with Dear ImGui and answers the key and mouse questions
 * that close or confirm them. The button rows lead to button_row, which sums the label widths from
 * button_width, moves the cursor so that the row ends at the right edge, and returns the clicked
 * label; thin wrappers turn that label into flags. Drawing and answer happen in the same call, so
 * nothing is kept here from one frame to the next.
 */
#include "dialogs/dialog_kit.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>

#include "quirewell/ui/input.hpp"
#include "dialogs/dialog_controls.hpp"
#include "widgets/icons.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::dialogs {

namespace {

constexpr float kButtonSpacing = 8.0f;

}  // namespace

bool button(std::string_view label, bool primary, bool same_line) {
    if (same_line) ImGui::SameLine(0, kButtonSpacing);
    return widgets::dialog_button(label, primary).clicked;
}

void right_align(std::initializer_list<std::string_view> labels) {
    float total = 0;
    for (std::string_view l : labels) total += button_width(l);
    total += kButtonSpacing * static_cast<float>(labels.size() - 1);
    const float avail = ImGui::GetContentRegionAvail().x;
    // Labels 60 and 80 wide make 60 + 80 + 8 = 148, so with 400 free the cursor moves 252 to the
    // right. A row wider than the space starts where the cursor stands.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, avail - total));
}

float button_width(std::string_view label) {
    constexpr float kSize = 12.5f, kPadding = 26.0f;
    ImFont* f = theme::font(theme::Family::Medium, kSize);
    if (!f) f = ImGui::GetFont();
    // The end pointer is passed because a string_view need not end in a null character.
    return f->CalcTextSizeA(kSize, FLT_MAX, 0, label.data(), label.data() + label.size()).x + kPadding;
}

// The result is a view into the argument and must not outlive its characters. For " ab " the first
// kept index is 1 and the last 2, which gives a length of 2; a text of blanks alone gives an empty
// view.
std::string_view trim_blank(std::string_view s) {
    constexpr std::string_view kBlank = " \t\r\n\f\v";
    const auto a = s.find_first_not_of(kBlank);
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(kBlank) - a + 1);
}

bool modal_close_requested(bool clicks) {
    ImGuiContext& g = *GImGui;
    // The open stack holds the pop-ups now open, the begin stack those being drawn at this point,
    // so a longer open stack means one above the current dialog.
    if (g.OpenPopupStack.Size > g.BeginPopupStack.Size) return false;  // a list or menu lies above
    if (const auto escape = key_code("Escape"); escape && ImGui::IsKeyPressed(*escape, false)) {
        // A key counts as newly pressed only while its duration is exactly 0, so a later test in
        // this frame no longer sees this Escape.
        ImGui::GetIO().KeysDownDuration[*escape] = 1.0f;  // consumed
        return true;
    }
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    // The press that opened the dialog (a double click on the page) is no click outside it.
    return clicks && !ImGui::IsWindowAppearing() && ImGui::IsMouseClicked(0) &&
           !ImGui::IsMouseHoveringRect(pos, {pos.x + size.x, pos.y + size.y}, false);
}

bool enter_confirms() {
    ImGuiContext& g = *GImGui;
    if (g.OpenPopupStack.Size > g.BeginPopupStack.Size || ImGui::IsAnyItemActive()) return false;
    const auto enter = key_code("Enter");
    return enter && ImGui::IsKeyPressed(*enter, false);
}

void close_footer(App&, DialogOutcome& out) {
    if (button_row("Close", {})) out.close = true;
}

DialogOutcome fresh_outcome(Dialog dialog, const theme::Palette& palette) {
    DialogOutcome out;
    out.dialog = dialog;
    out.next_dialog = dialog;
    out.palette = palette;
    return out;
}

void title(std::string_view text) {
    if (ImFont* f = theme::font(theme::Family::SemiBold, 18)) ImGui::PushFont(f);
    widgets::label(text);
    // The lookup has to answer as it did above, or PushFont and PopFont would no longer pair up.
    if (theme::font(theme::Family::SemiBold, 18)) ImGui::PopFont();
    ImGui::Dummy({0, 8});
}

void group_box(const theme::Palette& palette, std::string_view heading, const std::function<void()>& contents) {
    if (!heading.empty()) {
        if (ImFont* f = theme::font(theme::Family::SemiBold, 13)) ImGui::PushFont(f);
        widgets::label(heading);
        if (theme::font(theme::Family::SemiBold, 13)) ImGui::PopFont();
    }
    // The panel is painted behind its contents once their height is known.
    constexpr float kMargin = 10;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Channel 1 takes the contents and channel 0 the panel, and the merge puts 0 underneath. ImGui
    // does not nest splits on one draw list, so the contents must not open another group_box in
    // the same window.
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos({top.x + kMargin, top.y + kMargin});
    ImGui::BeginGroup();
    ImGui::PushItemWidth(width - 2 * kMargin);
    contents();
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y + kMargin;
    dl->ChannelsSetCurrent(0);
    dl->AddRectFilled(top, {top.x + width, bottom}, theme::to_u32(palette.raised), 6.0f);
    dl->ChannelsMerge();
    // The cursor returns to the left edge under the panel; the flat Dummy registers the full panel
    // width with the layout, and the second adds the gap below.
    ImGui::SetCursorScreenPos({top.x, bottom});
    ImGui::Dummy({width, 0});
    ImGui::Dummy({0, 8});
}

void ok_cancel_row(bool& ok, bool& cancel) {
    static constexpr std::array<std::string_view, 1> kCancel = {"Cancel"};
    const std::optional<std::string> clicked = button_row("OK", kCancel);
    if (clicked == "OK") ok = true;
    if (clicked == "Cancel") cancel = true;
}

void ok_close_row(bool& request, bool& close) {
    bool ok = false;
    ok_cancel_row(ok, close);
    // Either button closes, and only OK also sets the request.
    if (ok) request = close = true;
}

std::optional<std::string> button_row(std::string_view primary, std::span<const std::string_view> others,
                                      bool primary_enabled) {
    float total = button_width(primary);
    for (std::string_view l : others) total += kButtonSpacing + button_width(l);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - total));
    std::optional<std::string> clicked;
    // Walks backwards because drawing goes from left to right: others {A, B} come out as B, A,
    // primary. The test runs before the decrement, so the unsigned index ends cleanly at 0, and
    // the first button drawn starts the line.
    for (std::size_t i = others.size(); i-- > 0;)
        if (button(others[i], false, i + 1 != others.size())) clicked = std::string(others[i]);
    ImGui::BeginDisabled(!primary_enabled);
    if (button(primary, true, !others.empty()) && primary_enabled) clicked = std::string(primary);
    ImGui::EndDisabled();
    return clicked;
}

std::optional<std::string> horizontal_row(std::string_view primary, std::span<const std::string_view> others) {
    return button_row(primary, others);
}

Confirmed confirm_row(std::string_view label) {
    static constexpr std::array<std::string_view, 1> kCancel = {"Cancel"};
    const std::optional<std::string> clicked = button_row(label, kCancel);
    return {clicked == label, clicked == "Cancel"};
}

widgets::Response option_row(const theme::Palette& p, bool selected, std::string_view label) {
    // Read before the clickable moves the cursor; the circle and the label are then painted over
    // its 220 by 26 area, centred at half its height, 13.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const widgets::Response r =
        widgets::clickable(fmt::format("##option_{}", label), 220, 26,
                           Node{.role = Role::RadioButton,
                                .label = std::string(label),
                                .toggled = selected ? Toggled::True : Toggled::False,
                                .selected = selected});
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 c{at.x + 9, at.y + 13};
    if (selected) {
        dl->AddCircleFilled(c, 8, theme::to_u32(p.accent), 24);
        dl->AddCircleFilled(c, 3, IM_COL32_WHITE, 12);
    } else {
        dl->AddCircle(c, 7.5f, theme::to_u32(p.text_secondary), 24, 1.5f);
    }
    widgets::draw_text(at.x + 26, at.y + 13 - 7, label, theme::Family::Proportional, 14, p.text);
    return r;
}

std::string cut_code_points(std::string text, std::size_t max) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count++ == max) {
            text.resize(i);
            break;
        }
    }
    return text;
}

}  // namespace qw::ui::dialogs
