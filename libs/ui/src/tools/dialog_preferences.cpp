/*
 * Draws the preferences and applies each change at once, so there is no draft to confirm and OK
 * merely closes the dialog. The language and the author's name go straight into app.settings,
 * while the script switch goes into app.session. A new language takes hold in the middle of a
 * frame: texts below the list are already translated anew, and the title follows in the next
 * frame.
 */
#include "tools/dialog_preferences.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "shell/chrome.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::tools {

void preferences_body(App& app, dialogs::DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    // Reads the language at each call instead of capturing it once, and returns an owned string
    // whose c_str() the widgets can use.
    auto tr = [&](std::string_view text) { return std::string(translate(app.settings.language, text)); };
    dialogs::title(tr("Preferences"));
    // The order must match the values of Language, because the index is cast to and from that
    // type.
    static constexpr const char* kLanguages[] = {"English", "\u65E5\u672C\u8A9E"};
    const auto current = static_cast<std::size_t>(app.settings.language);
    dialogs::label_beside(tr("Interface language"));
    ImGui::SetNextItemWidth(220);
    // A language value outside the table shows "English" instead of reading past its end.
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
    dialogs::label_beside(name_label);
    ImGui::SetNextItemWidth(220);
    // Named in the widget tree only: the label is drawn beside it already.
    widgets::text_field("##author", app.settings.author, nullptr, name_label);
    // Runs after each drawing, so typed and pasted text are both limited. The limit counts code
    // points, not bytes, so a multi-byte character isn't split.
    app.settings.author = dialogs::cut_code_points(std::move(app.settings.author), 200);
    ImGui::Dummy({0, 8});
    section("JavaScript");
    dialogs::group_box(p, {}, [&] {
        // The session stores the switch negated, so it is turned round for the box and back again
        // on a click.
        bool on = !app.session.javascript_off;
        if (widgets::check_box(tr("Enable Acrobat JavaScript").c_str(), on)) app.session.javascript_off = !on;
        dialogs::coloured_label(p.text_muted, "Scripts run in a sandbox without file or network access. With JavaScript off, "
                                     "Acrobat's standard format, validate and calculate functions still work.");
    });
    ImGui::Dummy({0, 10});
    // There is a single button, so any returned name means OK.
    if (dialogs::horizontal_row("OK", {})) out.close = true;
}

}  // namespace qw::ui::tools
