// The methods that read and drive the application record: state, commands, settings, opening.
#include <cmath>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/commands.hpp"
#include "core/app.hpp"
#include "control/control.hpp"
#include "core/tool_vocabulary.hpp"
#include "canvas/canvas_forms.hpp"

namespace qw::ui::control {

namespace {

// Builds the JSON answers about the application record and carries out the requests that change
// it. state_snapshot takes the active tab's details from active_tab, while list_commands and
// run_command_request both ask active_doc, so a command is listed and run by the same rule. What
// can fail returns an Answer whose error side is a text for the caller. Page numbers leave here
// counted from 1, tab indexes from 0. A number that isn't finite becomes null, since JSON has no
// NaN or infinity.
Json real(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// An index past the end of the tabs counts as no active tab, and that test comes before
// active_view() is dereferenced. Nothing is a valid result: command_enabled then judges the
// command without a document.
std::optional<engine::DocId> active_doc(const App& app) {
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return std::nullopt;
    return app.active_view()->doc;
}

Json active_tab(const DocView& view) {
    Json errors = Json::array();
    for (const auto& [page, text] : view.page_errors()) errors.push_back(Json{{"error", text}, {"page", page + 1}});
    Json on_screen = Json::array();
    for (const PageOnScreen& r : view.pages_on_screen)
        on_screen.push_back(
            Json{{"page", r.page + 1}, {"rect", Json::array({real(r.rect.x0), real(r.rect.y0), real(r.rect.x1), real(r.rect.y1)})}});
    // The stored zoom is a factor: 0.333 is reported as 33. The finite test follows the
    // multiplication, so it covers the value that is rounded.
    const double zoom = static_cast<double>(view.zoom) * 100.0;
    return Json{
        {"comment_composer_open", view.tools.composer.has_value()},
        {"doc", view.doc},
        {"fit", std::string(to_string(view.fit))},
        {"find_open", view.find.has_value()},
        {"layout", std::string(to_string(view.layout))},
        {"organize", view.organize},
        {"page", view.current_page + 1},
        {"page_errors", std::move(errors)},
        {"pages_on_screen", std::move(on_screen)},
        {"selected_comment", view.selected_comment
                                 ? Json{{"index", view.selected_comment->index + 1}, {"page", view.selected_comment->page + 1}}
                                 : Json(nullptr)},
        {"zoom_percent", std::isfinite(zoom) ? Json(std::round(zoom)) : Json(nullptr)},
    };
}

}  // namespace

// InputPlugin::after_frame calls this while it holds the shared state, so time spent here also
// holds up the other users of that mutex. Without an active tab, its document or its fields the
// array is empty. A field with three widgets on visible pages gives three entries with the same
// name and value.
Json page_form_fields(const App& app) {
    Json out = Json::array();
    const DocView* tab = app.active_view();
    const engine::OpenDocument* doc = tab ? app.session.find(tab->doc) : nullptr;
    if (!doc) return out;
    const engine::SharedFields& fields = doc->fields();
    if (!fields) return out;
    for (const forms::FormField& field : *fields)
        for (const forms::Widget& widget : field.widgets) {
            if (!widget.page) continue;
            const auto shown = std::ranges::find(tab->pages_on_screen, *widget.page, &PageOnScreen::page);
            if (shown == tab->pages_on_screen.end()) continue;
            // The page's rectangle, size and rotation as it is shown turn the widget's place on
            // the page into window coordinates. A widget that gets no rectangle is left out.
            const canvas::PageScreenGeometry g{shown->rect.x0, shown->rect.y0, shown->rect.x1, shown->rect.y1,
                                               shown->size[0],  shown->size[1],  shown->rotation};
            const auto r = canvas::widget_screen_rect(g, doc->pages(), *widget.page, widget);
            if (!r) continue;
            Json e{{"name", field.name},
                   {"kind", std::string(forms::kind_name(field.kind))},
                   {"page", *widget.page + 1},
                   {"rect", Json::array({real(r->x0), real(r->y0), real(r->x1), real(r->y1)})}};
            // A password is never handed out, not even to assistive tools.
            if (field.kind != forms::FieldKind::Text || (field.flags & canvas::kPasswordFlag) == 0) {
                // Several values are joined by line feeds: "Red" and "Blue" become two lines of
                // one text. A password field keeps its entry but has no "value" key at all, which
                // sets it apart from an empty field.
                std::string value;
                for (const std::string& v : field.value) value += (value.empty() ? "" : "\n") + v;
                e["value"] = std::move(value);
            }
            out.push_back(std::move(e));
        }
    return out;
}

Json state_snapshot(const App& app) {
    Json documents = Json::array();
    for (std::size_t i = 0; i < app.tabs.size(); ++i) {
        const engine::OpenDocument* d = app.session.find(app.tabs[i].doc);
        // A tab whose document the session doesn't know is skipped, yet "tab" stays the index in
        // app.tabs. If the second of three tabs is skipped, the list holds 0 and 2.
        if (!d) continue;
        documents.push_back(Json{{"active", app.active_tab == i},
                                 {"dirty", d->dirty()},
                                 {"doc", d->id()},
                                 {"name", d->name()},
                                 {"pages", d->pages().size()},
                                 {"path", d->path() ? Json(*d->path()) : Json(nullptr)},
                                 {"tab", i}});
    }
    const DocView* active = app.active_view();
    return Json{
        {"active", active ? active_tab(*active) : Json(nullptr)},
        {"close_prompt", app.files.close_prompt != ClosePrompt::None},
        {"dialog", app.dialog ? Json(to_string(*app.dialog)) : Json(nullptr)},
        {"documents", std::move(documents)},
        {"home", !app.active_tab.has_value()},
        {"language", app.settings.language == Language::Japanese ? "ja" : "en"},
        {"left_panel", app.shell.tools_pane_open
                           ? Json(app.shell.tools_page.tool ? "Tool(" + cos::quoted(*app.shell.tools_page.tool) + ")" : "AllTools")
                           : Json(nullptr)},
        {"mode", std::string(to_string(app.shell.tool_tab))},
        {"notice", app.notice.text ? Json(*app.notice.text) : Json(nullptr)},
        {"palette_open", app.shell.palette_open},
        {"password_prompt", app.files.password_prompt.has_value()},
        {"quick_tool", commands::quick_tool(app.mode)},
        {"right_panel", app.shell.side_panel ? Json(std::string(to_string(*app.shell.side_panel))) : Json(nullptr)},
        {"theme", app.settings.theme == Theme::Dark ? "Dark" : "Light"},
    };
}

// "enabled" holds only for the moment of the call, so run_command_request tests it again before it
// runs anything.
Json list_commands(const App& app) {
    const std::optional<engine::DocId> doc = active_doc(app);
    Json commands = Json::array();
    for (const engine::CommandSpec& c : engine::COMMANDS)
        commands.push_back(Json{
            {"enabled", engine::command_enabled(c, app.session, doc)},
            {"id", std::string(c.id)},
            {"label", std::string(c.label)},
            {"menu", c.menu ? Json(std::string(*c.menu)) : Json(nullptr)},
            {"shortcut", c.shortcut ? Json(engine::shortcut_text(*c.shortcut, false)) : Json(nullptr)},
        });
    return Json{{"commands", std::move(commands)}};
}

Answer run_command_request(App& app, std::string_view id) {
    const engine::CommandSpec* c = engine::find_command(id);
    if (!c) return std::unexpected(fmt::format("unknown command {} (see ui.commands)", cos::quoted(id)));
    if (!engine::command_enabled(*c, app.session, active_doc(app)))
        return std::unexpected(fmt::format("{} is disabled right now", id));
    app.run_command(c->id);
    // This tells only that run_command was called. A dialog or notice that the command led to has
    // to be read from state_snapshot.
    return Json{{"ran", std::string(id)}};
}

// The answer repeats the name and value as they were given; it doesn't read the setting back.
Answer set_value(App& app, std::string_view name, std::string_view value) {
    if (auto error = app.apply_option(name, value)) return std::unexpected(*error);
    return Json{{"set", std::string(name)}, {"value", std::string(value)}};
}

// The outcome of open_path is read from what it leaves behind: one more tab, a new password prompt
// or a notice. Hence the tab count and the prompt's bytes are noted before the call.
Answer open_file(App& app, std::string_view path) {
    const std::size_t before = app.tabs.size();
    // A prompt left from an earlier open is not this open's answer.
    const cos::SharedBytes earlier = app.files.password_prompt ? app.files.password_prompt->bytes : nullptr;
    // A file that already has a tab adds none, so it must be answered here; the count below would
    // take it for a failure.
    if (app.show_open_tab(std::string(path))) return Json{{"open", std::string(path)}, {"password_prompt", false}};
    app.open_path(std::string(path));
    const bool asked = app.files.password_prompt && app.files.password_prompt->bytes != earlier;
    // A new password prompt counts as success, with "password_prompt" true to tell the caller that
    // the password is still awaited.
    if (app.tabs.size() > before || asked) return Json{{"open", std::string(path)}, {"password_prompt", asked}};
    if (app.notice.text) return std::unexpected(*app.notice.text);
    return std::unexpected(fmt::format("couldn't open {}", path));
}

}  // namespace qw::ui::control
