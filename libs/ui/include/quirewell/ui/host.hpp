// The toolkit host: the window, its loop and the services the interface asks of the desktop.
// The only module that touches GLFW and OpenGL.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/ui/file_dialog.hpp"
#include "quirewell/ui/input.hpp"
#include "quirewell/ui/storage.hpp"

namespace qw::ui {

class Context;
class Registry;
struct Frame;

struct Screenshot {
    std::uint64_t tag = 0;
    std::uint32_t width = 0, height = 0;  // physical pixels
    std::vector<std::uint8_t> rgba;       // premultiplied, top row first
};

// An image on the clipboard: 8-bit RGBA, straight alpha, top row first.
struct ClipboardImage {
    std::uint64_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// Called around every frame the host draws, the file dialog's nested frames included.
class FrameHooks {
public:
    virtual ~FrameHooks() = default;
    // Before the frame: the input to lay over the window system's in this frame, if any.
    virtual std::optional<InputBatch> before_frame(Context& context) = 0;
    // After the frame: the registry as the frame left it.
    virtual void after_frame(const Registry& registry) = 0;
    // In place of the application's per-frame logic while the file dialog's nested loop runs.
    virtual void nested_frame(Frame& frame) = 0;
};

// What the interface may ask of the host, from the interface thread unless a method says otherwise.
// Pointer shapes beyond the toolkit's own.
enum class Cursor : std::uint8_t {
    Default, Hand, Crosshair, Text, Move, NotAllowed, Grab, Grabbing, ResizeDiagonal, ResizeAntiDiagonal, ResizeHorizontal,
    ResizeVertical,
};

class Context {
public:
    virtual ~Context() = default;
    // Wakes the loop for another frame; any thread.
    virtual void request_repaint() = 0;
    // Another frame after `seconds`; any thread.
    virtual void request_repaint_after(double seconds) = 0;
    // What another thread calls to wake the loop, safe to keep past the context's end (it then
    // does nothing); empty for a context without a loop of its own.
    virtual std::function<void()> waker() { return {}; }
    // This frame need not be shown: what it lacks wakes the loop within `seconds` (asked each frame;
    // the caller asks for the frame after the hold too).
    virtual void hold_frame(double seconds) { (void)seconds; }
    virtual std::string clipboard_text() = 0;
    virtual void set_clipboard_text(const std::string& text) = 0;
    // The clipboard's image; none when it holds none or it cannot be read.
    virtual std::optional<ClipboardImage> clipboard_image() { return std::nullopt; }
    // Puts a PNG image on the clipboard; the clipboard's error text when it can't.
    virtual std::optional<std::string> set_clipboard_image(std::span<const std::uint8_t> png) {
        (void)png;
        return "this desktop has no image clipboard";
    }
    // Runs xdg-open with the address as its one argument; false when it could not be started.
    virtual bool launch_browser(const std::string& url) = 0;
    // The desktop's colour preference: true dark, false light, none when it says nothing.
    virtual std::optional<bool> prefers_dark() = 0;
    // The next frame's pixels, handed back through Frame::screenshots tagged with `tag`.
    virtual void request_screenshot(std::uint64_t tag) = 0;
    // Asks the window to close, as its close button would.
    virtual void request_close() = 0;
    // The window's title; a context without a window ignores it.
    virtual void set_window_title(const std::string& title) { (void)title; }
    // Called every frame with whether a drag of the title bar lasts: while it does, the window
    // follows the pointer. A context without a window ignores it.
    virtual void drag_window(bool dragging) { (void)dragging; }
    // Maximises the window, or restores it when it is maximised.
    virtual void toggle_maximised() {}
    // Puts the window over its monitor's whole screen, or back to where it was; called every frame
    // with the wanted state. A context without a window ignores it.
    virtual void set_full_screen(bool on) { (void)on; }
    // The hooks of the remote channel; none to remove them.
    virtual void set_frame_hooks(FrameHooks* hooks) = 0;
    virtual Registry& registry() = 0;
    // Asks for a file and waits for the answer: none when cancelled. Without a desktop portal the
    // program's own dialog runs in a nested loop that draws only itself.
    virtual std::optional<std::string> pick_file(const FileDialogOptions& options) = 0;
    // Like pick_file, several files when `options.several` allows it; none when cancelled.
    virtual std::optional<std::vector<std::string>> pick_files(const FileDialogOptions& options) {
        auto one = pick_file(options);
        if (!one) return std::nullopt;
        return std::vector<std::string>{std::move(*one)};
    }
    // Builds the interface fonts into the toolkit before the next frame.
    virtual void install_fonts() = 0;
    virtual std::uint64_t frame_number() const = 0;
    // Device pixels per point of the window's display.
    virtual float pixels_per_point() const { return 1.0f; }
    // The pointer shape for this frame, over the toolkit's own choice.
    virtual void set_cursor(Cursor cursor) { (void)cursor; }
    // The loop's clock now, in the seconds of Frame::time; none for a context without one. A frame's
    // own time is read before it runs, so a nested dialog leaves it behind.
    virtual std::optional<double> now() const { return std::nullopt; }
};

// One frame, as the host hands it to the application.
struct Frame {
    Context& context;
    double time = 0;  // seconds since the loop started
    std::uint64_t number = 0;
    std::vector<std::string> dropped_files;
    std::vector<Screenshot> screenshots;
    bool close_requested = false;
    bool cancel_close = false;  // set by the application to keep the window open
};

// The application object the host drives.
class AppInterface {
public:
    virtual ~AppInterface() = default;
    virtual void frame_logic(Frame& frame) = 0;
    virtual void frame_ui(Frame& frame) = 0;
    // Stores the settings; called every 30 seconds and at exit.
    virtual void save(Storage& storage) = 0;
};

struct CreationContext {
    Context& context;
    Storage* storage = nullptr;  // none when no storage folder was found
};

struct WindowOptions {
    std::string app_name = "Quirewell";
    std::string title = "Quirewell";
    std::string app_id = "org.quirewell.Quirewell";
    int width = 1440, height = 920;
    int min_width = 820, min_height = 520;
    // RGBA pixels of the window icon; empty for none.
    std::vector<std::uint8_t> icon_rgba;
    int icon_width = 0, icon_height = 0;
    // The storage file; empty for none.
    std::string storage_path;
    // The start lays out the fonts of a document's window first (else the start screen's).
    bool document_at_start = false;
    // Whether the interface starts in Japanese, from the stored settings (none when there is no
    // storage): the start lays out the Japanese labels only then. English when not given.
    std::function<bool(const Storage*)> starts_in_japanese;
};

using AppCreator = std::function<std::unique_ptr<AppInterface>(CreationContext&)>;

// Opens the window and runs its loop until it closes. The error text when it cannot run (no
// display, no OpenGL 3.3 context).
std::expected<void, std::string> run_native(const WindowOptions& options, AppCreator creator);

// SIGINT and SIGTERM ask the window to close (from run_native on). Call before any thread starts.
void route_stop_signals();

}  // namespace qw::ui
