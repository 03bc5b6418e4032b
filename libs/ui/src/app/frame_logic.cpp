// The per-frame logic: fonts and theme, dropped files, the remote-control channel, the window's
// close, autosave, key presses and the tabs' background work; and the record's making.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "canvas/canvas.hpp"
#include "control/control.hpp"
#include "core/app.hpp"
#include "core/jobs.hpp"
#include "core/recovery.hpp"
#include "core/release_check.hpp"
#include "widgets/focus_ring.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"
#include "core/key_presses.hpp"
#include "comments/comment_tool_style.hpp"

namespace qw::ui {

namespace {

constexpr double kFontsAtLatest = 2.0;  // seconds from the start until every font size is laid out
// What a document's object caches keep once its open has settled: the rest is in the file.
constexpr std::size_t kSettledCaches = std::size_t{4} << 20;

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

}  // namespace

App::~App() = default;
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;

App::App() {
    comments::DefaultAuthor defaults = comments::default_author();
    settings.author = std::move(defaults.author);
    comments.comment_styles = std::move(defaults.styles);
    dispatcher = [](App& app, std::string_view id) { return app.execute_command(id); };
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
    if (DocView* tab = active_view(); tab && shown_modal() == Modal::None && !shell.palette_open) {
        canvas::handle_zoom_keys(*tab, keys, context, tab->organize);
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
            if (const engine::OpenDocument* doc = session.find(tabs[i].doc)) canvas::take_render_results(tabs[i], context, *doc);

    run_pending_request();

    jobs::poll_export(*this);
    ocr_ui::poll_recognition(*this);
    actions_ui::poll_action_run(*this);
    for (DocView& tab : tabs)
        if (const engine::OpenDocument* doc = session.find(tab.doc)) tab.poll_page_work(frame.context, *doc);
}

}  // namespace qw::ui
