// The JavaScript console, the Document JavaScripts dialog, what a script run asks the desktop to
// do, form-field actions and form field detection.
#include "tools/js_ui.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <functional>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "quirewell/engine/detect_fields.hpp"
#include "quirewell/engine/javascript.hpp"
#include "quirewell/forms/scripts.hpp"
#include "core/app.hpp"
#include "core/revision_cache.hpp"
#include "canvas/canvas_actions.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::js_ui {

namespace {

using theme::Family;

DocView* tab_showing(App& app, engine::DocId doc) {
    const auto it = std::ranges::find(app.tabs, doc, &DocView::doc);
    return it == app.tabs.end() ? nullptr : &*it;
}

void reload_view(App& app, engine::DocId doc) {
    DocView* tab = tab_showing(app, doc);
    const engine::OpenDocument* d = app.session.find(doc);
    if (tab && d) tab->reload_layout(d->pages());
}

void muted(const theme::Palette& p, std::string_view text) {
    dialogs::in_font(Family::Proportional, 12, [&] { dialogs::coloured_text(p.text_muted, text); });
}

// A framed, lightly filled box of the full width holding a scroll area at most `max_height` high.
void framed_list(const char* id, const theme::Palette& p, float max_height, float content_height,
                 const std::function<void()>& contents) {
    constexpr float kMargin = 8;
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kMargin, kMargin});
    ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::to_imgui(p.canvas));
    const float height = std::min(max_height, content_height) + 2 * kMargin;
    ImGui::BeginChild(id, {0, height}, true, ImGuiWindowFlags_AlwaysUseWindowPadding);
    contents();
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

float line_height(Family family, float size) {
    ImFont* f = theme::font(family, size);
    return (f ? f->FontSize : ImGui::GetTextLineHeight()) + ImGui::GetStyle().ItemSpacing.y;
}

// A script run may open another dialog (printing): it stays the open one after this frame.
void keep_opened_dialog(const App& app, dialogs::DialogOutcome& out) {
    if (app.dialog && !(*app.dialog == out.dialog)) out.next_dialog = *app.dialog;
}

std::optional<engine::DocId> active_doc_id(const App& app) {
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return std::nullopt;
    const engine::DocId id = app.active_view()->doc;
    if (!app.session.find(id)) return std::nullopt;
    return id;
}

}  // namespace

std::string submit_notice(std::string_view url) {
    return fmt::format("The form asks to be submitted to {}; Quirewell doesn't send form data. Save the document to "
                       "keep your entries.",
                       url);
}

void apply_js_outcome(App& app, engine::DocId doc, const js::RunOutput& out, std::optional<std::string_view> error) {
    if (out.alerts.empty() && out.console_lines.empty() && out.effects.empty() && !error) return;
    for (const std::string& line : out.console_lines) app.tools.console_output.push_back(line);
    if (error) app.tools.console_output.push_back(fmt::format("Error: {}", *error));
    for (const js::Effect& effect : out.effects)
        std::visit(
            [&](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, js::effect::Print>) {
                    app.run_command("print.dialog");
                } else if constexpr (std::is_same_v<T, js::effect::GoToPage>) {
                    if (DocView* tab = tab_showing(app, doc)) App::go_to_page(*tab, e.page);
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

void show_script_output(App& app, engine::DocId doc) {
    engine::ScriptOutput taken = app.session.take_script_output(doc);
    if (taken.alerts.empty() && taken.console.empty() && taken.effects.empty() && taken.errors.empty()) return;
    js::RunOutput out;
    out.alerts = std::move(taken.alerts);
    out.console_lines = std::move(taken.console);
    out.effects = std::move(taken.effects);
    // Every error but the last goes to the console as a line of its own.
    std::optional<std::string> last;
    if (!taken.errors.empty()) {
        last = std::move(taken.errors.back());
        taken.errors.pop_back();
        for (const std::string& e : taken.errors) out.console_lines.push_back(fmt::format("Error: {}", e));
    }
    apply_js_outcome(app, doc, out, last ? std::optional<std::string_view>(*last) : std::nullopt);
}

void run_console(App& app) {
    const std::optional<engine::DocId> doc = active_doc_id(app);
    if (!doc) return;
    const std::string script(dialogs::trim_blank(app.tools.console_input));
    if (script.empty()) return;
    app.tools.console_output.push_back(fmt::format("> {}", script));
    auto ran = engine::run_javascript(app.session, *doc, script, std::nullopt);
    if (!ran) {
        app.tools.console_output.push_back(fmt::format("Error: {}", engine::to_string(ran.error())));
        return;
    }
    reload_view(app, *doc);
    apply_js_outcome(app, *doc, *ran, std::nullopt);
    if (ran->error)
        app.tools.console_output.push_back(fmt::format("Error: {}", *ran->error));
    else if (ran->result)
        app.tools.console_output.push_back(*ran->result);
}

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
    auto added = engine::detect_form_fields(app.session, *doc, {});
    if (!added) return app.post(engine::to_string(added.error()));
    if (added->empty()) return app.post("No form fields were detected");
    reload_view(app, *doc);
    app.post(fmt::format("Detected {} form field{}", added->size(), added->size() == 1 ? "" : "s"));
}

namespace {

// The Document JavaScripts list the dialog last read.
struct DocumentScripts {
    RevisionCache<std::vector<forms::DocumentScript>> scripts;
};

}  // namespace

void open_document_scripts(App& app) {
    app.tools.script_name.clear();
    app.tools.script_source.clear();
    app.dialog_records.get<DocumentScripts>().scripts.forget();
    app.dialog = Dialog{Dialog::Kind::DocumentJs};
}

void console_body(App& app, dialogs::DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    dialogs::in_font(Family::SemiBold, 18, [] { widgets::label("JavaScript Console"); });
    ImGui::Dummy({0, 6});
    if (app.session.javascript_off) muted(p, "JavaScript is turned off (Preferences \u25B8 JavaScript).");
    const float line = line_height(Family::Monospace, 12.5f);
    const float content = app.tools.console_output.empty() ? line : line * static_cast<float>(app.tools.console_output.size());
    framed_list("##console_output", p, 220, content, [&] {
        if (app.tools.console_output.empty()) {
            muted(p, "Output appears here.");
            return;
        }
        dialogs::in_font(Family::Monospace, 12.5f, [&] {
            for (const std::string& entry : app.tools.console_output) widgets::label(entry);
        });
        if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1) ImGui::SetScrollHereY(1.0f);
    });
    ImGui::Dummy({0, 6});
    bool submit = false;
    dialogs::in_font(Family::Monospace, 12.5f, [&] {
        // The field lets go of the focus on Ctrl+Enter while it is drawn: ask whether it held it before.
        const bool held = ImGui::GetActiveID() == ImGui::GetID("##console_input");
        widgets::text_area("##console_input", app.tools.console_input, ImGui::GetContentRegionAvail().x,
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
    if (clicked == "Clear") app.tools.console_output.clear();
    if (clicked == "Close") out.close = true;
    keep_opened_dialog(app, out);
}

void document_scripts_body(App& app, dialogs::DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    dialogs::in_font(Family::SemiBold, 18, [] { widgets::label("Document JavaScripts"); });
    ImGui::Dummy({0, 6});
    // Read again only when the document changes (its own Save and Delete among the changes).
    const std::vector<forms::DocumentScript>& scripts =
        app.dialog_records.get<DocumentScripts>().scripts.get(app.active_document(), [](const engine::OpenDocument& d) {
            return d.edit_state() ? forms::document_scripts(d.edit_state()->document)
                                  : std::vector<forms::DocumentScript>{};
        });

    widgets::label("Script Name:");
    ImGui::SameLine(0, 8);
    ImGui::SetNextItemWidth(240);
    widgets::text_field("##script_name", app.tools.script_name);
    ImGui::Dummy({0, 4});
    const float line = line_height(Family::Proportional, 13);
    framed_list("##document_scripts", p, 120, line * static_cast<float>(std::max<std::size_t>(scripts.size(), 1)),
                [&] {
                    if (scripts.empty()) {
                        muted(p, "This document has no document-level scripts.");
                        return;
                    }
                    for (std::size_t i = 0; i < scripts.size(); ++i) {
                        ImGui::PushID(static_cast<int>(i));
                        if (widgets::row(scripts[i].name.c_str(), scripts[i].name == app.tools.script_name)) {
                            app.tools.script_name = scripts[i].name;
                            app.tools.script_source = scripts[i].source;
                        }
                        ImGui::PopID();
                    }
                });
    ImGui::Dummy({0, 6});
    dialogs::in_font(Family::Monospace, 12.5f, [&] {
        const float code_line = line_height(Family::Monospace, 12.5f);
        widgets::text_area("##script_source", app.tools.script_source, ImGui::GetContentRegionAvail().x,
                           code_line * 8 + 2 * ImGui::GetStyle().FramePadding.y);
    });
    ImGui::Dummy({0, 8});
    static constexpr std::array<std::string_view, 2> kOthers = {"Close", "Delete"};
    const std::optional<std::string> clicked = dialogs::horizontal_row("Save", kOthers);
    const std::string name(dialogs::trim_blank(app.tools.script_name));
    if (clicked == "Save" && !name.empty()) app.apply_edit(engine::SetDocumentScript{name, app.tools.script_source});
    if (clicked == "Delete" && std::ranges::any_of(scripts, [&](const auto& s) { return s.name == name; }) &&
        app.apply_edit(engine::SetDocumentScript{name, std::nullopt})) {
        app.tools.script_name.clear();
        app.tools.script_source.clear();
    }
    if (clicked == "Close") out.close = true;
}

}  // namespace qw::ui::js_ui
