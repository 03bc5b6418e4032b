/*
 * Draws the contents of the about, shortcuts, recovery and preferences dialogs and carries out the
 * answer to the recovery one. The bodies and the footer run anew for each frame and report a
 * command, an answer or a wish to close through DialogOutcome. Preferences go further and write
 * changes straight into the app's settings and session. Recovery takes two steps: recovery_footer
 * records the answer, and run_recovery later applies it to the listed documents.
 */
#include "tools/app_dialogs.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "quirewell/engine/commands.hpp"
#include "dialogs/dialog_controls.hpp"
#include "shell/chrome.hpp"
#include "widgets/icons.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::dialogs {

namespace {

// A clock set before 1970 gives a negative count, which would become a huge number when made
// unsigned; it is returned as 0.
std::uint64_t unix_now() {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

}  // namespace

void about_body(App& app, DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    widgets::brand_mark(40);
    ImGui::SameLine(0, 12);
    ImGui::BeginGroup();
    // Nothing is pushed when the font is missing, so the same lookup guards the pop and keeps
    // ImGui's font stack balanced.
    if (ImFont* f = theme::font(theme::Family::SemiBold, 20)) ImGui::PushFont(f);
    widgets::label("Quirewell");
    if (theme::font(theme::Family::SemiBold, 20)) ImGui::PopFont();
    widgets::label("Version 0.2.1");
    ImGui::EndGroup();
    ImGui::Dummy({0, 6});
    widgets::label(
        "Quirewell is a clean-room, open-source PDF application written in C++, available under the MIT "
        "or the Apache 2.0 licence, at your choice.");
    coloured_label(p.text_secondary,
                   "MuPDF \u00B7 Dear ImGui \u00B7 Lucide icons (ISC) \u00B7 Inter, JetBrains Mono and Dancing Script "
                   "(SIL Open Font License)");
    ImGui::Dummy({0, 12});
    widgets::label("Part of");
    ImGui::SameLine(0, 8);
    {
        // The maker's logo: a ring and a bar, drawn light on dark in the dark theme.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Takes up the logo's space and names it in the widget tree; the shapes are then drawn at
        // `at`, which was read before this item moved the cursor.
        const widgets::Response r = widgets::clickable("##maker_logo", 64, 16, Node{.role = Role::Image, .label = "Ludmoria"});
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImU32 ink = theme::to_u32(p.dark ? theme::Colour{236, 236, 240, 255} : theme::Colour{30, 30, 36, 255});
        dl->AddCircle({at.x + 8, at.y + 8}, 6.5f, ink, 20, 2.0f);
        dl->AddRectFilled({at.x + 20, at.y + 5}, {at.x + 62, at.y + 11}, ink, 3.0f);
        (void)r;
    }
    ImGui::Dummy({0, 6});
    if (const auto id = widgets::link_buttons(chrome::community_link_buttons())) out.command = std::string(*id);
    (void)app;
}

void shortcuts_body(DialogOutcome& out) {
    const std::vector<ShortcutRow> rows = shortcut_rows();
    const float row_h = ImGui::GetTextLineHeight() + 6;
    // The list is as tall as its rows up to 460, after which the child window scrolls: at 20 a
    // row, 10 rows take 200, while 30 rows would need 600 and get 460.
    const float height = std::min(460.0f, row_h * static_cast<float>(rows.size()));
    ImGui::BeginChild("##shortcuts", {0, height}, false);
    if (ImGui::BeginTable("##shortcut_grid", 2)) {
        for (const ShortcutRow& row : rows) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (ImFont* f = theme::font(theme::Family::Monospace, 12.5f)) ImGui::PushFont(f);
            widgets::label(row.keys);
            if (theme::font(theme::Family::Monospace, 12.5f)) ImGui::PopFont();
            ImGui::TableNextColumn();
            widgets::label(row.description);
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
    (void)out;
}

void recovery_body(App& app, DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    recovery_heading(p.accent);
    ImGui::Dummy({0, 6});
    widgets::label("Quirewell didn't shut down normally. These documents had changes that were autosaved:");
    ImGui::Dummy({0, 8});
    // 18 pt between columns and 6 pt between rows: half on each side of a cell.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {9, 3});
    if (ImGui::BeginTable("##recovery_rows", 2)) {
        recovery_rows(app.recovery.recovery_list, unix_now(), p.text_secondary);
        ImGui::EndTable();
    }
    // Outside the if, because the padding was pushed whether or not the table opened.
    ImGui::PopStyleVar();
    ImGui::Dummy({0, 12});
}

void preferences_body(App& app, DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    // Looks up the language on each call, so text drawn after the combo box below follows a new
    // choice within the same frame.
    auto tr = [&](std::string_view text) { return std::string(translate(app.settings.language, text)); };
    title(tr("Preferences"));
    static constexpr const char* kLanguages[] = {"English", "\u65E5\u672C\u8A9E"};
    // The position in kLanguages is also the value of the Language enum, in both directions, so
    // the two must keep the same order. A stored value out of range is shown as the first entry.
    const auto current = static_cast<std::size_t>(app.settings.language);
    label_beside(tr("Interface language"));
    ImGui::SetNextItemWidth(220);
    if (widgets::begin_combo("##interface_language", kLanguages[current < 2 ? current : 0])) {
        for (std::size_t i = 0; i < 2; ++i)
            if (widgets::row(kLanguages[i], i == current)) app.settings.language = static_cast<Language>(i);
        widgets::end_combo();
    }
    ImGui::Dummy({0, 8});
    auto section = [](std::string_view text) {
        if (ImFont* f = theme::font(theme::Family::SemiBold, 13)) ImGui::PushFont(f);
        widgets::label(text);
        if (theme::font(theme::Family::SemiBold, 13)) ImGui::PopFont();
    };
    section(tr("Identity"));
    const std::string name_label = tr("Name on new comments");
    label_beside(name_label);
    ImGui::SetNextItemWidth(220);
    // Named in the widget tree only: the label is drawn beside it already.
    widgets::text_field("##author", app.settings.author, nullptr, name_label);
    // Runs each frame after the field, so a pasted name is shortened at once. The limit counts
    // code points, not bytes.
    app.settings.author = cut_code_points(std::move(app.settings.author), 200);
    ImGui::Dummy({0, 8});
    section("JavaScript");
    group_box(p, {}, [&] {
        // The session stores the opposite of what the box shows, so the value is inverted on
        // reading and again on writing.
        bool on = !app.session.javascript_off;
        if (widgets::check_box(tr("Enable Acrobat JavaScript").c_str(), on)) app.session.javascript_off = !on;
        coloured_label(p.text_muted, "Scripts run in a sandbox without file or network access. With JavaScript off, "
                                     "Acrobat's standard format, validate and calculate functions still work.");
    });
    ImGui::Dummy({0, 10});
    // The changes have already been made by now, so there is only a button to close and none to
    // cancel.
    if (horizontal_row("OK", {})) out.close = true;
}

// Lists the commands that have a shortcut, in the order of engine::COMMANDS, followed by a fixed
// list of further keys. Changing a shortcut in the command table updates its row here, but the
// fixed rows have to be edited by hand.
std::vector<ShortcutRow> shortcut_rows() {
    std::vector<ShortcutRow> rows;
    for (const engine::CommandSpec& c : engine::COMMANDS) {
        if (!c.shortcut) continue;
        // Works on a copy, from which any closing ellipsis is cut by its length in bytes, since it
        // takes more than one in UTF-8.
        std::string label(c.label);
        while (label.ends_with("\u2026")) label.resize(label.size() - std::string_view("\u2026").size());
        rows.push_back({engine::shortcut_text(*c.shortcut, false), std::move(label)});
    }
    static constexpr std::pair<std::string_view, std::string_view> kFixed[] = {
        {"F3 / Shift+F3", "Next / previous match"},
        {"Ctrl+C", "Copy selected text"},
        {"Double-click", "Select a word"},
        {"Esc", "Clear selection / close find"},
        {"Ctrl+1", "Actual size"},
        {"Ctrl+0", "Zoom to page level"},
        {"Ctrl+2", "Fit to width"},
        {"Ctrl+=", "Zoom in (also pinch or Ctrl+scroll)"},
        {"Ctrl+-", "Zoom out"},
        {"Ctrl+Shift+= / Ctrl+Shift+-", "Rotate view"},
        {"Home / End", "First / last page"},
        {"Ctrl+Left / Ctrl+Right", "Previous / next page"},
        {"Delete", "Delete selected pages (Organize)"},
        {"Ctrl+A", "Select all pages (Organize)"},
    };
    for (const auto& [keys, what] : kFixed) rows.push_back({std::string(keys), std::string(what)});
    return rows;
}

// Both times are in seconds, and divisions round down: an age of 59 gives "just now", 60 gives "1
// min ago", 3599 gives "59 min ago" and 7300 gives "2 h ago". There is no larger unit, so two days
// read "48 h ago".
std::string saved_ago(std::uint64_t saved_at, std::uint64_t now) {
    // A save time ahead of the clock counts as age 0; the unsigned subtraction would otherwise
    // wrap to an enormous age.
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
    // Reserves the icon's square, so that SameLine puts the heading beside it.
    ImGui::Dummy({22, 22});
    ImGui::SameLine(0, 10);
    in_font(theme::Family::SemiBold, 18, [] { widgets::label("Recover unsaved documents?"); });
}

// Must be called inside an open table of two columns, as recovery_body does; it adds one row for
// each entry, with the name on the left and the age on the right.
void recovery_rows(std::span<const recovery::RecoveryMeta> entries, std::uint64_t now, theme::Colour colour) {
    for (const recovery::RecoveryMeta& entry : entries) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        in_font(theme::Family::Medium, 13, [&] { widgets::label(entry.name); });
        ImGui::TableNextColumn();
        coloured_label(colour, recovery_detail(entry, now));
    }
}

}  // namespace qw::ui::dialogs

namespace qw::ui::dialogs {

void recovery_footer(App&, DialogOutcome& o) {
    static constexpr std::array<std::string_view, 1> kDiscard = {"Discard"};
    const std::optional<std::string> clicked = button_row("Recover", kDiscard);
    // The comma keeps both assignments under the if: "Recover" stores true and "Discard" stores
    // false, and either closes the dialog. Without a click the outcome is left alone.
    if (clicked) o.recovery = clicked == "Recover", o.close = true;
}

// The keys are copied out first, so the loop over recovery_list has ended before either call
// receives the app and could change that list.
void run_recovery(App& app, bool recover) {
    std::vector<std::string> keys;
    for (const recovery::RecoveryMeta& e : app.recovery.recovery_list) keys.push_back(e.key);
    if (recover)
        recovery::recover_all(app, keys);
    else
        recovery::discard_all(app, keys);
}

}  // namespace qw::ui::dialogs
