// The toolkit host: the window, its input and its frames.
#include "quirewell/ui/host.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_internal.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <functional>
#include <thread>
#include <utility>

#include "toolkit/clipboard_x11.hpp"
#include "toolkit/frame_drawing.hpp"
#include "toolkit/frame_times.hpp"
#include "toolkit/idle_trim.hpp"
#include "toolkit/window_open.hpp"
#include "toolkit/xclip.hpp"
#include "toolkit/portal.hpp"
#include "toolkit/wheel_settling.hpp"
#include "widgets/focus_ring.hpp"
#include "widgets/icons.hpp"
#include "quirewell/ui/input.hpp"
#include "widgets/registry.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

extern char** environ;

namespace qw::ui {

namespace {

constexpr double kSaveInterval = 30.0;  // seconds between saves of the settings
constexpr int kFramesAfterEvent = 3;     // the toolkit settles hover and layout within a few frames
constexpr std::string_view kToolkitMemoryKey = "imgui";
constexpr std::size_t kRecentFolders = 6;  // places the own file dialog offers besides home

std::atomic<bool> g_stop{false};
std::atomic<bool> g_glfw_ready{false};

std::mutex g_error_mutex;
std::string g_last_error;

void on_glfw_error(int, const char* description) {
    std::lock_guard lock(g_error_mutex);
    g_last_error = description ? description : "unknown window-system error";
}
std::string last_error(std::string_view fallback) {
    std::lock_guard lock(g_error_mutex);
    return g_last_error.empty() ? std::string(fallback) : g_last_error;
}

class Host final : public Context {
public:
    Host(GLFWwindow* window, Drawing drawing) : window_(window), drawing_(FrameDrawing::make(window, drawing)) {}
    ~Host() override {
        std::lock_guard lock(portal_watch_->mutex);
        portal_watch_->host = nullptr;
    }

    void request_repaint() override {
        repaint_.store(true);
        glfwPostEmptyEvent();
    }
    std::function<void()> waker() override {
        return [watch = portal_watch_] {
            std::lock_guard lock(watch->mutex);
            if (watch->host) watch->host->request_repaint();
        };
    }
    void hold_frame(double seconds) override { hold_until_ = glfwGetTime() + std::max(0.0, seconds); }
    void request_repaint_after(double seconds) override {
        std::lock_guard lock(mutex_);
        const double at = glfwGetTime() + std::max(0.0, seconds);
        if (!delayed_ || at < *delayed_) delayed_ = at;
        glfwPostEmptyEvent();
    }
    std::string clipboard_text() override {
        const char* text = glfwGetClipboardString(window_);
        return text ? text : "";
    }
    void set_clipboard_text(const std::string& text) override {
        glfwSetClipboardString(window_, text.c_str());
        own_selection_ = clipboard::selection_owner(clipboard::glfw_display());
    }
    std::optional<ClipboardImage> clipboard_image() override {
        // GLFW reads only text: the PNG comes from the selection through the display GLFW opened.
        auto png = clipboard::read_png(clipboard::glfw_display(), own_selection_);
        if (!png) return std::nullopt;
        return clipboard::decode_png(*png);
    }
    std::optional<std::string> set_clipboard_image(std::span<const std::uint8_t> png) override {
        return serve_png_clipboard(png);
    }
    bool launch_browser(const std::string& url) override {
        // An argument vector, never a shell; the child gets the signals this process routes.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, stops;
        sigemptyset(&none);
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &stops);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::string program = "xdg-open";
        char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
        pid_t pid = 0;
        const int failed = posix_spawnp(&pid, "xdg-open", nullptr, &attr, argv, environ);
        posix_spawnattr_destroy(&attr);
        if (failed) return false;
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
        return true;
    }
    std::optional<bool> prefers_dark() override {
        // Followed on a thread of its own from the first question on; -1: nothing said.
        if (!watching_dark_) {
            watching_dark_ = true;
            portal::watch_prefers_dark([watch = portal_watch_](std::optional<bool> dark) {
                std::lock_guard lock(watch->mutex);
                if (!watch->host) return;
                watch->host->portal_dark_.store(dark ? int(*dark) : -1);
                watch->host->request_repaint();
            });
        }
        const int dark = portal_dark_.load();
        if (dark < 0) return std::nullopt;
        return dark == 1;
    }
    void request_screenshot(std::uint64_t tag) override {
        screenshot_tags_.push_back(tag);
        request_repaint();
    }
    void request_close() override {
        glfwSetWindowShouldClose(window_, GLFW_TRUE);
        glfwPostEmptyEvent();
    }
    void set_window_title(const std::string& title) override { glfwSetWindowTitle(window_, title.c_str()); }
    void drag_window(bool dragging) override {
        // The pointer in screen coordinates: the window's position plus the pointer within it.
        auto pointer = [this] {
            int wx = 0, wy = 0;
            double cx = 0, cy = 0;
            glfwGetWindowPos(window_, &wx, &wy);
            glfwGetCursorPos(window_, &cx, &cy);
            return std::array<double, 4>{wx + cx, wy + cy, double(wx), double(wy)};
        };
        if (!dragging) {
            drag_start_.reset();
            return;
        }
        const auto now = pointer();
        if (!drag_start_) {
            drag_start_ = now;
            return;
        }
        const auto& s = *drag_start_;
        const int x = static_cast<int>(std::lround(s[2] + now[0] - s[0]));
        const int y = static_cast<int>(std::lround(s[3] + now[1] - s[1]));
        if (x != static_cast<int>(now[2]) || y != static_cast<int>(now[3])) glfwSetWindowPos(window_, x, y);
    }
    void toggle_maximised() override {
        if (glfwGetWindowAttrib(window_, GLFW_MAXIMIZED))
            glfwRestoreWindow(window_);
        else
            glfwMaximizeWindow(window_);
    }
    void set_full_screen(bool on) override {
        if (on == windowed_.has_value()) return;
        if (on) {
            GLFWmonitor* monitor = glfwGetPrimaryMonitor();
            const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
            if (!mode) return;
            std::array<int, 4> placed{};
            glfwGetWindowPos(window_, &placed[0], &placed[1]);
            glfwGetWindowSize(window_, &placed[2], &placed[3]);
            windowed_ = placed;
            glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
        } else {
            const std::array<int, 4> placed = *std::exchange(windowed_, std::nullopt);
            glfwSetWindowMonitor(window_, nullptr, placed[0], placed[1], placed[2], placed[3], GLFW_DONT_CARE);
        }
    }
    void set_frame_hooks(FrameHooks* hooks) override { hooks_ = hooks; }
    Registry& registry() override { return registry_; }
    // The first request finds the fonts laid out already when they were built before the window.
    void install_fonts() override {
        if (!std::exchange(fonts_prebuilt_, false)) fonts_requested_ = true;
    }
    std::optional<std::string> pick_file(const FileDialogOptions& options) override;
    std::optional<std::vector<std::string>> pick_files(const FileDialogOptions& options) override;
    // The program's own dialog in a nested loop; none when cancelled.
    std::optional<std::vector<std::string>> own_dialog(const FileDialogOptions& options);
    std::uint64_t frame_number() const override { return frame_; }
    float pixels_per_point() const override {
        float x = 1, y = 1;
        glfwGetWindowContentScale(window_, &x, &y);
        return std::isfinite(x) && x > 0 ? x : 1.0f;
    }
    void set_cursor(Cursor cursor) override { cursor_ = cursor; }
    std::optional<double> now() const override { return glfwGetTime(); }

    // The frame's pointer shape, over the toolkit backend's.
    void apply_cursor() {
        if (!cursor_) return;
        const auto i = static_cast<std::size_t>(*std::exchange(cursor_, std::nullopt));
        if (i >= cursors_.size()) return;
        if (!cursors_[i]) cursors_[i] = make_cursor(static_cast<Cursor>(i));
        glfwSetCursor(window_, cursors_[i]);
    }
    // GLFW 3.3 has arrow, hand, crosshair, text and the edge resizes; the others are drawn here.
    static GLFWcursor* make_cursor(Cursor cursor) {
        switch (cursor) {
            case Cursor::Default: return nullptr;
            case Cursor::Hand: return glfwCreateStandardCursor(GLFW_HAND_CURSOR);
            case Cursor::Crosshair: return glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
            case Cursor::Text: return glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
            case Cursor::ResizeHorizontal: return glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
            case Cursor::ResizeVertical: return glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
            default: break;
        }
        constexpr int n = 17;
        std::vector<std::uint8_t> px(n * n * 4, 0);
        auto set = [&](int x, int y, bool black) {
            if (x < 0 || y < 0 || x >= n || y >= n) return;
            std::uint8_t* p = &px[(y * n + x) * 4];
            if (!black && p[3] == 255 && p[0] == 0) return;  // outlines stay
            const std::uint8_t v = black ? 0 : 255;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        };
        auto dot = [&](double x, double y, double r, bool black) {
            for (int yy = 0; yy < n; ++yy)
                for (int xx = 0; xx < n; ++xx)
                    if ((xx - x) * (xx - x) + (yy - y) * (yy - y) <= r * r) set(xx, yy, black);
        };
        auto line = [&](double x0, double y0, double x1, double y1, double r, bool black) {
            for (int k = 0; k <= 32; ++k) dot(x0 + (x1 - x0) * k / 32, y0 + (y1 - y0) * k / 32, r, black);
        };
        switch (cursor) {
            case Cursor::ResizeDiagonal:
                line(2, 2, 14, 14, 1.6, true), line(2, 2, 14, 14, 0.6, false);
                line(2, 2, 7, 2, 1.2, true), line(2, 2, 2, 7, 1.2, true), line(14, 14, 9, 14, 1.2, true),
                    line(14, 14, 14, 9, 1.2, true);
                break;
            case Cursor::ResizeAntiDiagonal:
                line(14, 2, 2, 14, 1.6, true), line(14, 2, 2, 14, 0.6, false);
                line(14, 2, 9, 2, 1.2, true), line(14, 2, 14, 7, 1.2, true), line(2, 14, 7, 14, 1.2, true),
                    line(2, 14, 2, 9, 1.2, true);
                break;
            case Cursor::Move:
                line(8, 1, 8, 15, 1.6, true), line(1, 8, 15, 8, 1.6, true);
                line(8, 2, 8, 14, 0.6, false), line(2, 8, 14, 8, 0.6, false);
                break;
            case Cursor::NotAllowed:
                dot(8, 8, 7.5, true), dot(8, 8, 6, false), dot(8, 8, 4.5, true);
                dot(8, 8, 3.5, false), line(4, 12, 12, 4, 1.2, true);
                for (int y = 0; y < n; ++y)  // the inner disc back to clear
                    for (int x = 0; x < n; ++x) {
                        std::uint8_t* p = &px[(y * n + x) * 4];
                        if ((x - 8) * (x - 8) + (y - 8) * (y - 8) < 12 && p[0] == 255) p[3] = 0;
                    }
                break;
            case Cursor::Grab:
                dot(8, 9, 6.5, true), dot(8, 9, 5.2, false);
                for (int f = 0; f < 4; ++f) line(4 + f * 3, 2, 4 + f * 3, 8, 1.4, true), line(4 + f * 3, 3, 4 + f * 3, 8, 0.5, false);
                break;
            default:  // grabbing: the closed hand
                dot(8, 9, 6, true), dot(8, 9, 4.8, false);
                break;
        }
        GLFWimage image{n, n, px.data()};
        return glfwCreateCursor(&image, n / 2, n / 2);
    }

    // Takes a waiting repaint: a requested one, or a delayed one that is due. The time to wait
    // for the next delayed one otherwise.
    bool take_repaint(double now, double* wait) {
        bool due = repaint_.exchange(false);
        std::lock_guard lock(mutex_);
        if (delayed_ && *delayed_ <= now) {
            delayed_.reset();
            due = true;
        }
        if (delayed_) *wait = std::min(*wait, *delayed_ - now);
        return due;
    }

    GLFWwindow* window_;
    std::unique_ptr<FrameDrawing> drawing_;
    unsigned long own_selection_ = 0;  // the clipboard owner window when GLFW holds our text
    std::atomic<bool> repaint_{true};
    // The portal's watcher outlives the host: it reaches the host only while this is set.
    struct PortalWatch {
        std::mutex mutex;
        Host* host = nullptr;
    };
    std::shared_ptr<PortalWatch> portal_watch_ = [this] {
        auto watch = std::make_shared<PortalWatch>();
        watch->host = this;
        return watch;
    }();
    std::atomic<int> portal_dark_{-1};
    bool watching_dark_ = false;
    std::mutex mutex_;
    std::optional<double> delayed_;
    std::vector<std::uint64_t> screenshot_tags_;
    std::vector<Screenshot> screenshots_;
    std::vector<std::string> dropped_;
    FrameHooks* hooks_ = nullptr;
    InputOverlay overlay_;
    RealInput real_input_;
    std::optional<std::array<float, 2>> event_pointer_;  // the pointer of the window system's last motion event
    Registry registry_;
    bool fonts_requested_ = false;
    bool fonts_prebuilt_ = false;
    bool held_back_ = false;  // the last frame was not shown: it met text or sizes the atlas lacked
    double hold_until_ = 0;   // the last frame was not shown: what it lacked comes by then
    std::uint64_t frame_ = 0;
    int frames_to_draw_ = kFramesAfterEvent;
    WheelSettling settling_;
    std::optional<bool> uploaded_dark_;
    std::optional<std::array<double, 4>> drag_start_;  // pointer x, y and window x, y at the drag's start
    std::optional<std::array<int, 4>> windowed_;  // position and size before full screen
    std::optional<Cursor> cursor_;
    std::array<GLFWcursor*, 11> cursors_{};
    std::vector<std::string> recent_folders_;  // of the own file dialog's choices, newest first
};

Host* host_of(GLFWwindow* window) { return static_cast<Host*>(glfwGetWindowUserPointer(window)); }
// The toolkit's own text copies go through the host, which then knows the clipboard is ours.
void set_toolkit_clipboard(void* window, const char* text) {
    if (Host* h = host_of(static_cast<GLFWwindow*>(window))) h->set_clipboard_text(text ? text : "");
}
void mark_event(GLFWwindow* window) {
    if (Host* h = host_of(window)) {
        h->frames_to_draw_ = kFramesAfterEvent;
        h->settling_.event();
    }
}
void mark_wheel(GLFWwindow* window) {
    if (Host* h = host_of(window)) {
        h->settling_.wheel(h->frames_to_draw_ > 0);
        h->frames_to_draw_ = kFramesAfterEvent;
    }
}
// A real pointer move or button: the pointer the channel injected last no longer holds.
void mark_pointer_event(GLFWwindow* window) {
    mark_event(window);
    if (Host* h = host_of(window)) h->overlay_.real_pointer();
}

// Rebuilds the atlas when asked (or when new glyphs were met), and re-maps its coverage when
// the variant changed; then hands the texture to the renderer. The atlas keeps only its coverage
// (one byte a pixel) and goes up as one channel that reads as white with that coverage: a quarter
// of the memory of the toolkit's own four-channel copy, which is never made.
void refresh_fonts(Host& host) {
    ImGuiIO& io = ImGui::GetIO();
    const bool dark = theme::palette().dark;
    const bool rebuild = host.fonts_requested_ || theme::atlas_needs_rebuild();
    if (!rebuild && host.uploaded_dark_ == dark) return;
    if (rebuild) {
        // Laid out in parts at once, as at the start: the builders share no context.
        ImGuiContext* context = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(nullptr);
        theme::install_fonts(*io.Fonts);
        ImGui::SetCurrentContext(context);
        host.fonts_requested_ = false;
        io.FontDefault = theme::font(theme::Family::Proportional, 13);
    }
    unsigned char* alpha = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&alpha, &w, &h);
    host.uploaded_dark_ = dark;
    host.drawing_->set_font_coverage(
        theme::gamma_coverage({alpha, static_cast<std::size_t>(w) * static_cast<std::size_t>(h)}, dark), w, h);
}

// While a menu, list or dialog is open the keyboard moves through its controls: Tab and Shift+Tab
// (outside text fields) and the arrows go to the next and previous control, Space presses it (Enter
// stays the dialogs' default button), Escape closes the innermost menu or list. Outside them the
// main window's focus ring moves it (`main`; the nested file dialog keeps the toolkit's own Tab).
// Returns how many popups were open.
int keyboard_in_popups(ImGuiIO& io, bool main) {
    ImGuiContext& g = *GImGui;
    const int popups = g.OpenPopupStack.Size;
    if (main) widgets::focus_before_frame(io, popups);
    if (popups == 0) {
        if (!main) io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
        return 0;
    }
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Escape in a submenu closes its whole menu: the submenu alone would open again at once under
    // a pointer resting on its row.
    const int escape = io.KeyMap[ImGuiKey_Escape];
    const auto is_submenu = [&](int level) {
        const ImGuiWindow* w = g.OpenPopupStack[level].Window;
        return w && (w->Flags & ImGuiWindowFlags_ChildMenu);
    };
    if (escape >= 0 && io.KeysDown[escape] && io.KeysDownDuration[escape] < 0 && is_submenu(popups - 1)) {
        int level = popups - 1;
        while (level > 0 && is_submenu(level - 1)) --level;
        if (level > 0) {
            const ImGuiWindow* root = g.OpenPopupStack[level - 1].Window;
            if (root && !(root->Flags & ImGuiWindowFlags_Modal)) --level;
        }
        ImGui::ClosePopupToLevel(level, true);
        io.KeysDown[escape] = false;  // spent: nothing beneath sees it
        return popups;
    }
    const int tab = io.KeyMap[ImGuiKey_Tab];
    auto newly_down = [&](int key) { return key >= 0 && io.KeysDown[key] && io.KeysDownDuration[key] < 0; };
    if (!io.WantTextInput && newly_down(tab) && !io.KeyCtrl && !io.KeyAlt) {
        io.NavInputs[io.KeyShift ? ImGuiNavInput_KeyUp_ : ImGuiNavInput_KeyDown_] = 1.0f;
        io.KeysDown[tab] = false;  // not the toolkit's own jump to the next text field
    }
    return popups;
}

bool measuring_window() {
    for (const ImGuiWindow* w : GImGui->Windows)
        if (w->Active && w->Hidden && w->HiddenFramesCannotSkipItems > 0 && !(w->Flags & ImGuiWindowFlags_ChildWindow))
            return true;
    return false;
}

// An Escape that closed a menu or list is spent: nothing beneath it sees the press.
void spend_escape_of_closed_popup(ImGuiIO& io, int popups_before) {
    const int escape = io.KeyMap[ImGuiKey_Escape];
    if (escape >= 0 && GImGui->OpenPopupStack.Size < popups_before && ImGui::IsKeyPressed(escape, false))
        io.KeysDownDuration[escape] = 1.0f;
}

// Draws one frame of the current context with `body`, then shows it. When `may_hold_back` (the main
// window's frames, which also move its focus ring), a frame whose texts met glyphs or sizes the atlas
// lacks is not shown (the next, drawn after the rebuild, is: at most one in a row), nor one that
// asked to be held (Context::hold_frame).
void draw_frame(Host& host, const std::function<void()>& body, bool may_hold_back = false) {
    const double started = frame_times::thread_cpu_ms();
    host.hold_until_ = 0;
    host.drawing_->new_frame();
    ImGuiIO& io = ImGui::GetIO();
    if (host.real_input_.apply(io)) {
        host.frames_to_draw_ = std::max(host.frames_to_draw_, 1);
        host.settling_.event();
    }
    if (host.hooks_)
        if (auto batch = host.hooks_->before_frame(host)) {
            host.overlay_.take(*batch, io);
            host.frames_to_draw_ = kFramesAfterEvent;
            host.settling_.event();
        }
    host.overlay_.lay_over(io);
    const int popups = keyboard_in_popups(io, may_hold_back);
    ImGui::NewFrame();
    if (may_hold_back) widgets::focus_after_new_frame();
    spend_escape_of_closed_popup(io, popups);
    host.registry_.begin_frame();
    body();
    // A hover short of the tooltip delay gets a frame once it has lasted it.
    if (GImGui->HoveredId && GImGui->HoveredIdTimer < widgets::kTooltipDelay)
        host.request_repaint_after(widgets::kTooltipDelay - GImGui->HoveredIdTimer + 0.02);
    // The toolkit hides a new auto-sized window (a tooltip, a popup) in its first frame while it
    // measures it: the next frame shows it, and nothing else may come to ask for that one.
    if (measuring_window()) host.request_repaint();
    host.registry_.set_missing_glyphs(theme::take_missing_glyphs());
    host.apply_cursor();
    host.registry_.end_frame();
    ImGui::Render();
    const double built = frame_times::thread_cpu_ms() - started;
    // Frames drawn here count their drawing too: it is the program's own work.
    const bool draws_here = host.drawing_->draws_here();
    if (!draws_here) frame_times::record(built);
    const bool hold_back = may_hold_back && !host.held_back_ && theme::atlas_lacks_text();
    host.held_back_ = hold_back;
    if (hold_back) {
        host.hold_until_ = 0;  // the frame after the rebuild is drawn at once: its widgets reach the hooks
        host.frames_to_draw_ = std::max(host.frames_to_draw_, 1);
        if (draws_here) frame_times::record(built);
        return;
    }
    if (host.hooks_) host.hooks_->after_frame(host.registry_);
    if (may_hold_back && host.hold_until_ > glfwGetTime() && host.screenshot_tags_.empty()) {
        if (draws_here) frame_times::record(built);
        return;
    }
    icons::finish_icons();  // drawn beside this frame
    const double drawing = frame_times::thread_cpu_ms();
    host.drawing_->show(*ImGui::GetDrawData(), std::exchange(host.screenshot_tags_, {}), host.screenshots_);
    if (draws_here)
        frame_times::record(built + frame_times::thread_cpu_ms() - drawing + host.drawing_->helper_cpu_ms());
    if (may_hold_back) {
        // A wheel's frame that showed nothing new and left hover, focus and popups as they were
        // has settled: the frames still owed to the click would draw it again (a third of the
        // processor time spent scrolling). Asked-for repaints still come.
        if (host.settling_.settled(host.drawing_->showed_same(), *GImGui)) host.frames_to_draw_ = 0;
    }
}

void save_all(AppInterface& app, Storage* storage, bool* reported) {
    if (!storage) return;
    app.save(*storage);
    std::size_t size = 0;
    const char* memory = ImGui::SaveIniSettingsToMemory(&size);
    storage->set_string(kToolkitMemoryKey, std::string(memory, size));
    auto flushed = storage->flush();
    if (!flushed && !*reported) {
        std::fprintf(stderr, "quirewell: couldn't save the settings to %s: %s\n", storage->path().c_str(),
                     flushed.error().c_str());
        *reported = true;
    } else if (flushed) {
        *reported = false;
    }
}

}  // namespace

std::optional<std::string> Host::pick_file(const FileDialogOptions& options) {
    FileDialogOptions one = options;
    one.several = false;
    auto chosen = pick_files(one);
    if (!chosen || chosen->empty()) return std::nullopt;
    return std::move(chosen->front());
}

std::optional<std::vector<std::string>> Host::pick_files(const FileDialogOptions& options) {
    // The desktop's own chooser when a portal answers; the call waits for it.
    const portal::Choice chosen =
        portal::pick_file(options, [this] { return g_stop.load() || glfwWindowShouldClose(window_); });
    if (chosen.answered) {
        request_repaint();
        if (chosen.paths.empty()) return std::nullopt;
        return chosen.paths;
    }
    return own_dialog(options);
}

std::optional<std::vector<std::string>> Host::own_dialog(const FileDialogOptions& options) {
    // The caller is inside a frame of the main context: the dialog gets a context of its own that
    // shares the font atlas, and the main one resumes untouched afterwards. The backend's input
    // callbacks feed whichever context is current.
    ImGuiContext* outer = ImGui::GetCurrentContext();
    const ImTextureID outer_font_texture = outer->IO.Fonts->TexID;
    ImGuiContext* inner = ImGui::CreateContext(outer->IO.Fonts);
    ImGui::SetCurrentContext(inner);
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetStyle() = outer->Style;
    ImGui::GetIO().FontDefault = outer->IO.FontDefault;
    drawing_->start_backends(false);
    // The pointer already over the window: no enter event tells the dialog's backend so.
    if (glfwGetWindowAttrib(window_, GLFW_HOVERED)) ImGui_ImplGlfw_CursorEnterCallback(window_, 1);
    ImGui::GetIO().SetClipboardTextFn = set_toolkit_clipboard;
    // The shared atlas's texture serves this context too.
    ImGui::GetIO().Fonts->SetTexID(outer_font_texture);

    FileDialogState state(options, recent_folders_);
    std::optional<std::vector<std::string>> result;
    frames_to_draw_ = kFramesAfterEvent;
    std::optional<std::array<double, 2>> real_pointer;
    for (bool done = false; !done;) {
        // Our own event marks do not run while the dialog's context is current: every wake draws.
        double wait = 0.5;
        take_repaint(glfwGetTime(), &wait);
        if (frames_to_draw_ > 0 || !screenshot_tags_.empty())
            glfwPollEvents();
        else
            glfwWaitEventsTimeout(std::max(0.001, wait));
        if (g_stop.load() || glfwWindowShouldClose(window_)) break;  // the main loop sees the close
        // The toolkit's callbacks feed the dialog's context and skip ours: real pointer input is
        // seen by its change.
        std::array<double, 2> pointer{};
        glfwGetCursorPos(window_, &pointer[0], &pointer[1]);
        bool pressed = false;
        for (int b = GLFW_MOUSE_BUTTON_1; b <= GLFW_MOUSE_BUTTON_3; ++b) pressed |= glfwGetMouseButton(window_, b) == GLFW_PRESS;
        if (pressed || (real_pointer && *real_pointer != pointer)) overlay_.real_pointer();
        real_pointer = pointer;
        frames_to_draw_ = std::max(0, frames_to_draw_ - 1);
        ++frame_;
        Frame frame{*this, glfwGetTime(), frame_, {}, std::exchange(screenshots_, {}), false, false};
        draw_frame(*this, [&] {
            // Only the remote channel is served meanwhile; dropped files wait for the main loop.
            if (hooks_) hooks_->nested_frame(frame);
            std::string chosen;
            switch (draw_file_dialog(state, chosen)) {
                case FileDialogOutcome::Chosen:
                    result = state.marked.empty() ? std::vector<std::string>{chosen} : state.marked;
                    done = true;
                    break;
                case FileDialogOutcome::Cancelled: done = true; break;
                case FileDialogOutcome::Open: break;
            }
        });
        if (!screenshots_.empty()) frames_to_draw_ = std::max(frames_to_draw_, 1);
    }

    if (result && !result->empty()) {
        // The places of the next dialog: this choice's folder first.
        const std::string folder = folder_of_choice(options, result->front());
        std::erase(recent_folders_, folder);
        recent_folders_.insert(recent_folders_.begin(), folder);
        if (recent_folders_.size() > kRecentFolders) recent_folders_.resize(kRecentFolders);
    }
    drawing_->end_backends();
    ImGui::DestroyContext(inner);
    ImGui::SetCurrentContext(outer);
    outer->IO.Fonts->SetTexID(outer_font_texture);
    // Keys pressed while the dialog ran must not look held to the main context: Ctrl of Ctrl+O
    // was let go while the dialog's context had the keyboard.
    for (bool& down : outer->IO.KeysDown) down = false;
    outer->IO.KeyCtrl = outer->IO.KeyShift = outer->IO.KeyAlt = outer->IO.KeySuper = false;
    request_repaint();
    return result;
}

void route_stop_signals() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread([stops] {
        for (;;) {
            int signal = 0;
            if (sigwait(&stops, &signal) != 0) continue;
            g_stop.store(true);
            if (g_glfw_ready.load()) glfwPostEmptyEvent();
        }
    }).detach();
}

std::expected<void, std::string> run_native(const WindowOptions& options, AppCreator creator) {
    // The interface's fonts (in the script the settings say) are laid out while the window system
    // starts. No toolkit context exists until they are, so the builder shares nothing with this thread.
    auto storage = options.storage_path.empty() ? std::nullopt : std::optional(Storage::open(options.storage_path));
    const bool japanese = options.starts_in_japanese && options.starts_in_japanese(storage ? &*storage : nullptr);
    auto atlas = std::make_unique<ImFontAtlas>();
    std::jthread fonts([&atlas, &options, japanese] {
        theme::install_start_fonts(*atlas, options.document_at_start, japanese);
        unsigned char* alpha = nullptr;
        int w = 0, h = 0;
        atlas->GetTexDataAsAlpha8(&alpha, &w, &h);
    });
    glfwSetErrorCallback(on_glfw_error);
    if (!glfwInit()) return std::unexpected(last_error("the window system could not be started"));
    const Drawing drawing = choose_drawing();
    GLFWwindow* window = open_window(options, drawing);
    if (!window) {
        const std::string reason = last_error("the window could not be opened");
        glfwTerminate();
        return std::unexpected(reason);
    }
    g_glfw_ready.store(true);
    set_drawing_path(drawing);
    glfwSetWindowSizeLimits(window, options.min_width, options.min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
    if (!options.icon_rgba.empty()) {
        GLFWimage icon{options.icon_width, options.icon_height, const_cast<unsigned char*>(options.icon_rgba.data())};
        glfwSetWindowIcon(window, 1, &icon);
    }
    if (drawing == Drawing::OpenGl) glfwSwapInterval(1);

    auto host = std::make_unique<Host>(window, drawing);
    glfwSetWindowUserPointer(window, host.get());
    // Ours first: the toolkit's backend calls them after its own.
    glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) {
        if (Host* h = host_of(w)) h->event_pointer_ = {static_cast<float>(x), static_cast<float>(y)};
        mark_pointer_event(w);
    });
    glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int, int, int) { mark_pointer_event(w); });
    glfwSetScrollCallback(window, [](GLFWwindow* w, double, double) { mark_wheel(w); });
    glfwSetCharCallback(window, [](GLFWwindow* w, unsigned) { mark_event(w); });
    glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { mark_event(w); });
    glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int) {
        if (Host* h = host_of(w)) h->event_pointer_.reset();  // a press before any motion reads the pointer
        mark_event(w);
    });
    glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int, int) { mark_event(w); });
    glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) {
        if (Host* h = host_of(w)) h->drawing_->exposed();
        mark_event(w);
    });
    glfwSetDropCallback(window, [](GLFWwindow* w, int count, const char** paths) {
        if (Host* h = host_of(w)) {
            for (int i = 0; i < count; ++i) h->dropped_.emplace_back(paths[i]);
            h->frames_to_draw_ = kFramesAfterEvent;
            h->settling_.event();
        }
    });

    IMGUI_CHECKVERSION();
    fonts.join();
    ImGui::CreateContext(atlas.get());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the toolkit's memory lives in the storage file
    io.FontDefault = theme::font(theme::Family::Proportional, 13);
    host->fonts_prebuilt_ = true;

    if (storage)
        if (auto memory = storage->get_string(kToolkitMemoryKey))
            ImGui::LoadIniSettingsFromMemory(memory->data(), memory->size());

    host->drawing_->start_backends(true);  // refresh_fonts makes the atlas's texture
    // Keys and buttons reach the toolkit through the real-input queue, one change of each a frame.
    glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int, int action, int) {
        if (action == GLFW_REPEAT) return;
        mark_event(w);
        if (Host* h = host_of(w)) {
            h->overlay_.real_key();
            h->real_input_.key(key, action == GLFW_PRESS);
        }
    });
    glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int mods) {
        if (Host* h = host_of(w)) {
            if (!h->event_pointer_) {
                double x = 0, y = 0;
                glfwGetCursorPos(w, &x, &y);
                h->event_pointer_ = {static_cast<float>(x), static_cast<float>(y)};
            }
            h->real_input_.button(button, action == GLFW_PRESS, h->event_pointer_);
        }
        ImGui_ImplGlfw_MouseButtonCallback(w, button, action, mods);
    });
    io.SetClipboardTextFn = set_toolkit_clipboard;
    icons::set_texture_sink(&host->drawing_->textures());
    icons::draw_icons_beside(true);
    set_registry(&host->registry_);

    CreationContext creation{*host, storage ? &*storage : nullptr};
    std::unique_ptr<AppInterface> app = creator(creation);

    bool save_failure_reported = false;
    double last_save = glfwGetTime();
    IdleTrim trim(last_save);
    for (;;) {
        double now = glfwGetTime();
        double wait = std::max(0.0, last_save + kSaveInterval - now);
        const bool repaint = host->take_repaint(now, &wait);
        if (repaint) host->frames_to_draw_ = std::max(host->frames_to_draw_, 1);
        if ((host->frames_to_draw_ > 0 || !host->screenshot_tags_.empty()) && host->hold_until_ <= now)
            glfwPollEvents();
        else  // a held frame's wait ends with the wake of what it lacked, or when the hold does
            glfwWaitEventsTimeout(std::max(0.001, trim.idle(now, host->hold_until_ > now ? std::min(wait, host->hold_until_ - now) : wait)));
        if (g_stop.exchange(false)) glfwSetWindowShouldClose(window, GLFW_TRUE);

        now = glfwGetTime();
        if (now - last_save >= kSaveInterval) {
            save_all(*app, storage ? &*storage : nullptr, &save_failure_reported);
            last_save = now;
        }
        const bool close = glfwWindowShouldClose(window);
        double ignored = 0;
        if (host->take_repaint(now, &ignored)) host->frames_to_draw_ = std::max(host->frames_to_draw_, 1);
        if (!close && host->frames_to_draw_ <= 0 && host->screenshot_tags_.empty()) continue;
        host->frames_to_draw_ = std::max(0, host->frames_to_draw_ - 1);
        trim.drew();

        refresh_fonts(*host);
        Frame frame{*host, now, ++host->frame_, std::exchange(host->dropped_, {}),
                    std::exchange(host->screenshots_, {}), close, false};
        draw_frame(
            *host,
            [&] {
                app->frame_logic(frame);
                app->frame_ui(frame);
            },
            true);
        if (!host->screenshots_.empty()) host->frames_to_draw_ = std::max(host->frames_to_draw_, 1);

        if (close && !frame.cancel_close) break;
        if (close) glfwSetWindowShouldClose(window, GLFW_FALSE);
    }
    save_all(*app, storage ? &*storage : nullptr, &save_failure_reported);
    host->hooks_ = nullptr;
    app.reset();

    set_registry(nullptr);
    icons::draw_icons_beside(false);
    icons::set_texture_sink(nullptr);
    host->drawing_->end_backends();
    ImGui::DestroyContext();
    host->drawing_.reset();
    g_glfw_ready.store(false);
    glfwDestroyWindow(window);
    glfwTerminate();
    return {};
}

}  // namespace qw::ui
