// Document JavaScript on the desktop: the console's run, what a script run asks the desktop to do,
// form-field actions and form field detection, and the look the two script dialogs share.
#include "tools/js_ui.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <functional>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "quirewell/engine/detect_fields.hpp"
#include "quirewell/engine/javascript.hpp"
#include "core/app.hpp"
#include "canvas/canvas_actions.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "tools/dialog_js_console.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::js_ui {

namespace {

using theme::Family;

// The first tab showing `doc`, or null. The pointer goes into app.tabs, so don't keep it across a
// change to the tabs.
DocView* tab_showing(App& app, engine::DocId doc) {
    const auto it = std::ranges::find(app.tabs, doc, &DocView::doc);
    return it == app.tabs.end() ? nullptr : &*it;
}

// Gives the tab the document's current pages after a script or detection may have changed them.
// Without a tab or an open document it does nothing.
void reload_view(App& app, engine::DocId doc) {
    DocView* tab = tab_showing(app, doc);
    const engine::OpenDocument* d = app.session.find(doc);
    if (tab && d) tab->reload_layout(d->pages());
}

// The index is checked before active_view() is used, and the id is returned only if the session
// still has the document, so callers can pass it straight to the engine.
std::optional<engine::DocId> active_doc_id(const App& app) {
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return std::nullopt;
    const engine::DocId id = app.active_view()->doc;
    if (!app.session.find(id)) return std::nullopt;
    return id;
}

}  // namespace

// A framed, lightly filled box of the full width holding a scroll area at most `max_height` high.
void framed_list(const char* id, const theme::Palette& p, float max_height, float content_height,
                 const std::function<void()>& contents) {
    constexpr float kMargin = 8;
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kMargin, kMargin});
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::to_imgui(p.canvas));
    // The limit applies to the content, and the margins come on top: with a limit of 200, content
    // of 50 gives a box of 66 and content of 500 one of 216.
    const float height = std::min(max_height, content_height) + 2 * kMargin;
    ImGui::BeginChild(id, {0, height}, true, ImGuiWindowFlags_AlwaysUseWindowPadding);
    contents();
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

float line_height(Family family, float size) {
    ImFont* f = theme::font(family, size);
    // Falls back to the current font's line height when the requested font isn't available.
    return (f ? f->FontSize : ImGui::GetTextLineHeight()) + ImGui::GetStyle().ItemSpacing.y;
}

void muted_note(const theme::Palette& p, std::string_view text) { dialogs::sized_text(p.text_muted, 12, text); }

std::string submit_notice(std::string_view url) {
    return fmt::format("The form asks to be submitted to {}; Quirewell doesn't send form data. Save the document to "
                       "keep your entries.",
                       url);
}

// Console lines come first, then the error, the effects in their order and finally the last alert.
// An outcome with nothing in it returns before the console is touched. Effect kinds without a
// branch below are ignored.
void apply_js_outcome(App& app, engine::DocId doc, const js::RunOutput& out, std::optional<std::string_view> error) {
    if (out.alerts.empty() && out.console_lines.empty() && out.effects.empty() && !error) return;
    for (const std::string& line : out.console_lines) js_console(app).output.push_back(line);
    if (error) js_console(app).output.push_back(fmt::format("Error: {}", *error));
    for (const js::Effect& effect : out.effects)
        std::visit(
            [&](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, js::effect::Print>) {
                    app.run_command("print.dialog");
                } else if constexpr (std::is_same_v<T, js::effect::GoToPage>) {
                    // The document may have no tab, in which case the jump is dropped.
                    if (DocView* tab = tab_showing(app, doc)) tab->go_to_page(e.page);
                } else if constexpr (std::is_same_v<T, js::effect::LaunchUrl>) {
                    // The address is the document's: only the host's web and mail addresses open.
                    canvas::open_address(app, e.url);
                } else if constexpr (std::is_same_v<T, js::effect::SubmitForm>) {
                    app.post(submit_notice(e.url));
                }
            },
            effect);
    if (!out.alerts.empty()) app.post(out.alerts.back());
}

// Takes the collected output out of the session and recasts it as a RunOutput, so that
// apply_js_outcome handles it like a direct run.
void show_script_output(App& app, engine::DocId doc) {
    engine::ScriptOutput taken = app.session.take_script_output(doc);
    if (taken.alerts.empty() && taken.console.empty() && taken.effects.empty() && taken.errors.empty()) return;
    js::RunOutput out;
    out.alerts = std::move(taken.alerts);
    out.console_lines = std::move(taken.console);
    out.effects = std::move(taken.effects);
    // Every error but the last goes to the console as a line of its own.
    std::optional<std::string> last;
    // The outcome has room for one error only. With errors A, B and C, A and B become console
    // lines and C is passed separately; apply_js_outcome writes it after those lines, so the order
    // holds.
    if (!taken.errors.empty()) {
        last = std::move(taken.errors.back());
        taken.errors.pop_back();
        for (const std::string& e : taken.errors) out.console_lines.push_back(fmt::format("Error: {}", e));
    }
    // The view points into `last`, which outlives the call.
    apply_js_outcome(app, doc, out, last ? std::optional<std::string_view>(*last) : std::nullopt);
}

void run_console(App& app) {
    const std::optional<engine::DocId> doc = active_doc_id(app);
    if (!doc) return;
    JsConsole& c = js_console(app);
    const std::string script(dialogs::trim_blank(c.input));
    if (script.empty()) return;
    // The script is echoed before it runs, so its output and errors appear beneath it.
    c.output.push_back(fmt::format("> {}", script));
    auto ran = engine::run_javascript(app.session, *doc, script, std::nullopt);
    // This is the engine failing to run the script at all; an error raised by the script itself
    // comes back in ran->error further down.
    if (!ran) {
        c.output.push_back(fmt::format("Error: {}", engine::to_string(ran.error())));
        return;
    }
    // Done before the effects, so a page jump meets the new layout, and also after a script error,
    // since the script may have changed pages before it stopped.
    reload_view(app, *doc);
    // No error is passed here because it is logged just below; passing it too would log it twice.
    // A result is logged only when there was no error.
    apply_js_outcome(app, *doc, *ran, std::nullopt);
    if (ran->error)
        c.output.push_back(fmt::format("Error: {}", *ran->error));
    else if (ran->result)
        c.output.push_back(*ran->result);
}

// Unlike the console, this hands the engine the field's name and echoes neither script nor result.
// An engine failure is posted as a message, while a script error goes to the console through
// apply_js_outcome.
void run_field_action(App& app, engine::DocId doc, std::string_view event, std::string_view field,
                      std::string_view script) {
    auto ran = engine::run_javascript(app.session, doc, script, field);
    if (!ran) {
        app.post(fmt::format("{}: {}", event, engine::to_string(ran.error())));
        return;
    }
    reload_view(app, doc);
    apply_js_outcome(app, doc, *ran,
                     ran->error ? std::optional<std::string_view>(*ran->error) : std::nullopt);
}

void detect_form_fields(App& app) {
    const std::optional<engine::DocId> doc = active_doc_id(app);
    if (!doc) return;
    // The empty last argument leaves the search unrestricted, so it covers every page.
    auto added = engine::detect_form_fields(app.session, *doc, {});
    if (!added) return app.post(engine::to_string(added.error()));
    if (added->empty()) return app.post("No form fields were detected");
    // Reached only when fields were added; failures and empty finds leave the view as it is.
    reload_view(app, *doc);
    app.post(fmt::format("Detected {} form field{}", added->size(), added->size() == 1 ? "" : "s"));
}

}  // namespace qw::ui::js_ui
