#include "core/app.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/commands.hpp"
#include "control/control.hpp"
#include "core/jobs.hpp"
#include "core/property_edits.hpp"
#include "core/settings.hpp"
#include "widgets/focus_ring.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {

namespace {

constexpr double kFontsAtLatest = 2.0;  // seconds from the start until every font size is laid out
// What a document's object caches keep once its open has settled: the rest is in the file.
constexpr std::size_t kSettledCaches = std::size_t{4} << 20;

template <std::size_t N>
std::string_view name_at(const std::array<std::string_view, N>& names, std::size_t i) {
    return i < N ? names[i] : std::string_view("Unknown");
}

// An environment value that is set, valid text and not blank.
std::optional<std::string> acceptable(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    const std::string_view text(v);
    if (cos::utf8_lossy(text) != text || cos::trim_white_space(text).empty()) return std::nullopt;
    return std::string(text);
}

CommentToolStyle style(CommentTool tool, double r, double g, double b, double width) {
    return {tool, std::nullopt, {r, g, b}, 1.0, width};
}

// The plain keys that move through or press widgets are theirs while one of them holds the
// keyboard: the page does not scroll under a tool bar button's Space.
bool widget_keys(int key, const Modifiers& m) {
    if (m.ctrl || m.command || m.alt || m.mac_cmd || !widgets::keyboard_on_widget()) return false;
    static const std::array<int, 12> keys = [] {
        std::array<int, 12> out{};
        std::size_t i = 0;
        for (std::string_view name : {"Space", "Enter", "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "PageUp",
                                      "PageDown", "Home", "End", "Delete", "Backspace"})
            out[i++] = key_code(name).value_or(-1);
        return out;
    }();
    return std::ranges::find(keys, key) != keys.end();
}

// The toolkit's key presses of this frame; one taken is gone for the rest of the frame.
class ToolkitKeys final : public KeyPresses {
public:
    bool take(int key, const Modifiers& m) override {
        if (key < 0 || key >= 512 || taken_.contains(key) || !ImGui::IsKeyPressed(key, false)) return false;
        if (widget_keys(key, m)) return false;
        const ImGuiIO& io = ImGui::GetIO();
        if (io.KeyCtrl != (m.ctrl || m.command) || io.KeyShift != m.shift || io.KeyAlt != m.alt || io.KeySuper != m.mac_cmd)
            return false;
        taken_.insert(key);
        return true;
    }
    bool pending(int key) override {
        return key >= 0 && key < 512 && !taken_.contains(key) && ImGui::IsKeyPressed(key, false) &&
               !widget_keys(key, {});
    }
    bool text_focus() override { return ImGui::GetIO().WantTextInput; }

private:
    std::set<int> taken_;
};

std::size_t modifier_count(const engine::Shortcut& s) { return int(s.command) + int(s.shift) + int(s.ctrl); }

}  // namespace

Modal shown_modal(const App& app) {
    if (app.files.password_prompt) return Modal::Password;
    if (app.files.close_prompt != ClosePrompt::None) return Modal::SaveChanges;
    if (app.updates.updates_open) return Modal::Updates;
    if (app.dialog) return Modal::Dialog;
    return Modal::None;
}

KeyboardActions keyboard_step(const App& app, KeyPresses& keys) {
    KeyboardActions out;
    const Modal modal = shown_modal(app);
    if (modal == Modal::Password) {
        // The prompt's field has the keys; nothing behind it answers them.
    } else if (modal != Modal::SaveChanges) {
        std::vector<const engine::CommandSpec*> listed;
        for (const engine::CommandSpec& c : engine::COMMANDS)
            if (c.shortcut) listed.push_back(&c);
        std::stable_sort(listed.begin(), listed.end(), [](const engine::CommandSpec* a, const engine::CommandSpec* b) {
            return modifier_count(*a->shortcut) > modifier_count(*b->shortcut);
        });
        const bool typing = keys.text_focus();
        for (const engine::CommandSpec* c : listed) {
            if (typing && !c->global_shortcut) continue;
            const auto code = key_code(c->shortcut->key);
            if (!code) continue;
            const Modifiers m{.ctrl = c->shortcut->ctrl, .shift = c->shortcut->shift, .command = c->shortcut->command};
            if (keys.take(*code, m)) out.commands.push_back(c->id);
        }
    } else {
        const int d = *key_code("D"), n = *key_code("N");
        if (keys.take(*key_code("Enter"), {}))
            out.close_answer = 1;
        else if (keys.take(*key_code("Escape"), {}))
            out.close_answer = 2;
        else if (keys.take(d, {.ctrl = true, .command = true}) || keys.take(d, {.alt = true}) || keys.take(n, {.alt = true}))
            out.close_answer = 0;
    }
    if (app.shell.full_screen && keys.pending(*key_code("Escape"))) out.leave_full_screen = true;
    return out;
}

std::string_view to_string(ToolTab tab) {
    static constexpr std::array<std::string_view, 5> kNames = {"AllTools", "Read", "Edit", "Convert", "Sign"};
    return name_at(kNames, static_cast<std::size_t>(tab));
}

std::string_view to_string(SidePanel panel) {
    static constexpr std::array<std::string_view, 10> kNames = {"Comments", "Bookmarks",    "Pages",         "Fields",
                                                                "Layers",   "Attachments",  "Signatures",
                                                                "Accessibility", "Search", "Compare"};
    return name_at(kNames, static_cast<std::size_t>(panel));
}

std::string to_string(const ToolsPage& page) { return page.tool ? "Tool(" + *page.tool + ")" : "AllTools"; }

std::string_view to_string(CommentTool tool) {
    static constexpr std::array<std::string_view, kCommentTools> kNames = {
        "note",   "freetext", "highlight", "underline", "strikeout", "squiggly", "ink",     "line",   "arrow", "square",
        "circle", "polygon",  "polyline",  "cloud",     "callout",   "caret",    "replace", "attach", "eraser"};
    return name_at(kNames, static_cast<std::size_t>(tool));
}

DefaultAuthor default_author() {
    DefaultAuthor out;
    out.author = acceptable("USER").or_else([] { return acceptable("USERNAME"); }).or_else([] {
        return acceptable("LOGNAME");
    }).value_or("Guest");
    using T = CommentTool;
    constexpr double kRed[3] = {0.89, 0.13, 0.13};
    out.styles = {
        style(T::Eraser, 0.0, 0.4, 0.87, 2),     style(T::Replace, 0.89, 0.13, 0.13, 1),
        style(T::Attach, 0.0, 0.47, 0.84, 1),    style(T::Polygon, kRed[0], kRed[1], kRed[2], 2),
        style(T::Polyline, kRed[0], kRed[1], kRed[2], 2), style(T::Cloud, kRed[0], kRed[1], kRed[2], 2),
        style(T::Callout, 0.0, 0.0, 0.0, 1),     style(T::Caret, 0.0, 0.47, 0.84, 1),
        style(T::Note, 1.0, 0.82, 0.0, 1),       style(T::Freetext, 0.0, 0.0, 0.0, 0),
        style(T::Highlight, 1.0, 0.94, 0.0, 1),  style(T::Underline, 0.0, 0.47, 0.84, 1),
        style(T::Strikeout, 0.89, 0.13, 0.13, 1), style(T::Squiggly, 0.18, 0.62, 0.36, 1),
        style(T::Ink, 0.0, 0.4, 0.87, 2),        style(T::Line, kRed[0], kRed[1], kRed[2], 2),
        style(T::Arrow, kRed[0], kRed[1], kRed[2], 2), style(T::Square, kRed[0], kRed[1], kRed[2], 2),
        style(T::Circle, kRed[0], kRed[1], kRed[2], 2),
    };
    return out;
}

App::~App() = default;
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;

App::App() {
    DefaultAuthor defaults = default_author();
    settings.author = std::move(defaults.author);
    comments.comment_styles = std::move(defaults.styles);
    tools.a11y_options.checks = a11y::default_checks();
    dispatcher = [](App& app, std::string_view id) { return app.execute_command(id); };
}

void App::load_recovery() {
    if (auto folder = recovery::folder()) recovery::load(*this, *folder);
}


bool App::has_unsaved_changes() const {
    return std::any_of(tabs.begin(), tabs.end(), [&](const DocView& t) {
        const engine::OpenDocument* d = session.find(t.doc);
        return d && d->dirty();
    });
}

void App::open_url(std::string_view url) {
    if (!context) return;
    const auto colon = url.find(':');
    std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        std::fprintf(stderr, "quirewell: not opening %.*s: only http, https and mailto addresses open\n",
                     static_cast<int>(url.size()), url.data());
        return;
    }
    if (!context->launch_browser(std::string(url)))
        std::fprintf(stderr, "quirewell: couldn't start xdg-open for %.*s\n", static_cast<int>(url.size()), url.data());
}

void App::nested_frame_logic(Frame& frame) {
    if (!control) return;
    std::unique_ptr<control::ControlState> kept = std::move(control);
    control::service(*kept, *this, frame, control::Flow::Suspended);
    control = std::move(kept);
}

void App::frame_logic(Frame& frame) {
    context = &frame.context;
    if (!shell.fonts_installed) {
        frame.context.install_fonts();
        theme::apply(settings.theme == Theme::Dark);
        shell.fonts_installed = true;
    } else {
        shell.interface_ready = true;
        // The sizes the start left out are laid out once the first page is on screen.
        const DocView* view = active_view();
        const bool settled =
            !view || !view->textures.empty() || !view->page_error_texts.empty() || frame.time > kFontsAtLatest;
        if (theme::fonts_incomplete() && settled) {
            frame.context.install_fonts();
            frame.context.request_repaint();
        }
        // Once the shown page is drawn, what each document's open read is let go of.
        if (settled)
            for (DocView& tab : tabs)
                if (!std::exchange(tab.caches_bounded, true))
                    if (engine::OpenDocument* doc = session.find(tab.doc)) doc->bound_caches(kSettledCaches);
    }
    if (shell.pending_theme) {
        settings.theme = *std::exchange(shell.pending_theme, std::nullopt);
        theme::apply(settings.theme == Theme::Dark);
    }
    if (shell.follow_system_theme) {
        if (const auto dark = frame.context.prefers_dark(); dark && *dark != (settings.theme == Theme::Dark)) {
            settings.theme = *dark ? Theme::Dark : Theme::Light;
            theme::apply(*dark);
        }
    }

    // Dropped files: paths open as files, anything else from its contents.
    for (const std::string& dropped : std::exchange(frame.dropped_files, {})) {
        const std::string text = cos::utf8_lossy(dropped);
        if (text.starts_with('/')) {
            open_path(text);
            continue;
        }
        const std::filesystem::path path(dropped);
        const std::string name = path.has_filename() ? cos::utf8_lossy(path.filename().string()) : "dropped.pdf";
        auto bytes = read_whole_file(dropped);
        if (!bytes) {
            post(fmt::format("Couldn't read {}: {}", name, bytes.error()));
            continue;
        }
        if (auto opened = open_bytes(name, std::nullopt, cos::make_shared_bytes(std::move(*bytes))); !opened)
            post(fmt::format("Couldn't open {}: {}", name, opened.error()));
    }

    // Served in place: a command that opens the file dialog serves the channel from its nested
    // frames through the same state.
    if (control) control::service(*control, *this, frame, control::Flow::Normal);

    if (frame.close_requested) {
        if (!files.quit_confirmed && has_unsaved_changes()) {
            frame.cancel_close = true;
            files.close_prompt = ClosePrompt::Window;
        }
        if (!frame.cancel_close) recovery::clear_if_clean(*this);
    }

    recovery::autosave_step(*this, frame.time);
    updates::collect(*this);

    widgets::close_list_on_escape();
    ToolkitKeys keys;
    const KeyboardActions actions = keyboard_step(*this, keys);
    for (std::string_view id : actions.commands) run_command(id);
    if (actions.close_answer) close_tab_request(*actions.close_answer);
    if (actions.leave_full_screen) shell.full_screen = false;
    context->set_full_screen(shell.full_screen);
    if (DocView* tab = active_view(); tab && shown_modal(*this) == Modal::None && !shell.palette_open) {
        tab->handle_zoom_keys(keys, context, tab->organize);
        // The tool bar's "Select (V)" and "Hand (H)".
        if (!keys.text_focus() && keys.take(*key_code("V"), {})) mode = Mode{};
        if (!keys.text_focus() && keys.take(*key_code("H"), {})) mode = Mode{Mode::Kind::Hand, 0, 0};
    }
    // A tab not shown keeps no page images; its workers keep only its text work.
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (active_tab != i && tabs[i].drop_images())
            if (const engine::OpenDocument* doc = session.find(tabs[i].doc))
                doc->render_handle().submit(tabs[i].submitted_requests);
    // A tab that never asked for renders has no workers to ask; starting them is the canvas's.
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (active_tab == i || !tabs[i].submitted_requests.empty())
            if (const engine::OpenDocument* doc = session.find(tabs[i].doc)) tabs[i].take_render_results(context, *doc);

    run_pending_request();

    dialogs::poll_export(*this);
    ocr_ui::poll_recognition(*this);
    actions_ui::poll_action_run(*this);
    for (DocView& tab : tabs)
        if (const engine::OpenDocument* doc = session.find(tab.doc)) tab.poll_page_work(frame.context, *doc);
}

DocView* App::active_view() { return active_tab && *active_tab < tabs.size() ? &tabs[*active_tab] : nullptr; }
const DocView* App::active_view() const {
    return active_tab && *active_tab < tabs.size() ? &tabs[*active_tab] : nullptr;
}
const engine::OpenDocument* App::active_document() const {
    const DocView* tab = active_view();
    return tab ? session.find(tab->doc) : nullptr;
}

std::string Settings::serialize(const App& app) { return serialize_settings(app.settings, app.session); }
void Settings::restore(App& app, std::string_view text) { restore_settings(app.settings, app.session, text); }

void App::save(Storage& storage) { storage.set_string(kSettingsKey, Settings::serialize(*this)); }

}  // namespace qw::ui
