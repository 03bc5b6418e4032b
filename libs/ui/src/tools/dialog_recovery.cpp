/*
 * Lists the autosaved documents of an interrupted run and carries out the user's choice to recover
 * or discard them. recovery_body reads app.recovery.recovery_list and the clock again each time it
 * is drawn, so the ages advance while the dialog stays open. recovery_footer changes only the
 * outcome record, and run_recovery does the work afterwards. The choice covers the whole list, so
 * run_recovery needs that list still filled when it is called.
 */
#include "tools/dialog_recovery.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "dialogs/dialog_controls.hpp"
#include "widgets/icons.hpp"
#include "widgets/widgets.hpp"
#include "core/recovery.hpp"

namespace qw::ui::tools {

namespace {

// Whole seconds since the Unix epoch. A clock set before 1970 counts as 0, because a negative
// count cast to unsigned would become a huge time.
std::uint64_t unix_now() {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

}  // namespace

void recovery_body(App& app, dialogs::DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    recovery_heading(p.accent);
    ImGui::Dummy({0, 6});
    widgets::label("Quirewell didn't shut down normally. These documents had changes that were autosaved:");
    ImGui::Dummy({0, 8});
    // 18 pt between columns and 6 pt between rows: half on each side of a cell.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {9, 3});
    // EndTable belongs only to a table that began, while the padding pushed above is popped either
    // way.
    if (ImGui::BeginTable("##recovery_rows", 2)) {
        recovery_rows(app.recovery.recovery_list, unix_now(), p.text_secondary);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::Dummy({0, 12});
}

std::string saved_ago(std::uint64_t saved_at, std::uint64_t now) {
    // A save time ahead of the clock counts as age 0, since the unsigned subtraction would wrap.
    // Divisions round down: 3,599 s gives "59 min ago" and 7,199 s gives "1 h ago".
    const std::uint64_t age = saved_at > now ? 0 : now - saved_at;
    if (age < 60) return "just now";
    if (age < 3600) return fmt::format("{} min ago", age / 60);
    return fmt::format("{} h ago", age / 3600);
}

std::string recovery_detail(const recovery::RecoveryMeta& entry, std::uint64_t now) {
    std::string text = saved_ago(entry.saved_at, now);
    if (entry.encrypted) text += " \u00B7 password-protected";
    return text;
}

void recovery_heading(theme::Colour icon_colour) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    icons::icon_image(at.x, at.y, at.x + 22, at.y + 22, "clock-3", icon_colour, 22);
    // The icon is placed by screen coordinates, so this reserves its 22 by 22 space for SameLine
    // to continue from.
    ImGui::Dummy({22, 22});
    ImGui::SameLine(0, 10);
    dialogs::in_font(theme::Family::SemiBold, 18, [] { widgets::label("Recover unsaved documents?"); });
}

void recovery_rows(std::span<const recovery::RecoveryMeta> entries, std::uint64_t now, theme::Colour colour) {
    for (const recovery::RecoveryMeta& entry : entries) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        dialogs::in_font(theme::Family::Medium, 13, [&] { widgets::label(entry.name); });
        ImGui::TableNextColumn();
        dialogs::coloured_label(colour, recovery_detail(entry, now));
    }
}

}  // namespace qw::ui::tools

namespace qw::ui::tools {

void recovery_footer(App&, dialogs::DialogOutcome& o) {
    static constexpr std::array<std::string_view, 1> kDiscard = {"Discard"};
    const std::optional<std::string> clicked = dialogs::button_row("Recover", kDiscard);
    // Both buttons close the dialog; without a click neither field is touched.
    if (clicked) o.recovery = clicked == "Recover", o.close = true;
}

void run_recovery(App& app, bool recover) {
    // The keys are copied first, so the call below works on a list separate from recovery_list.
    std::vector<std::string> keys;
    for (const recovery::RecoveryMeta& e : app.recovery.recovery_list) keys.push_back(e.key);
    if (recover)
        recovery::recover_all(app, keys);
    else
        recovery::discard_all(app, keys);
}

}  // namespace qw::ui::tools
