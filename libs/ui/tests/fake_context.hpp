// A toolkit context that records what the application asks of the desktop.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quirewell/ui/host.hpp"
#include "widgets/registry.hpp"

namespace qw::ui::testing_support {

// Requests are noted in public fields that a test reads back, and queries are answered from fields
// the test sets beforehand. Overrides with an empty body accept the call and leave no trace of it.
class FakeContext final : public Context {
public:
    void request_repaint() override { ++repaints; }
    void request_repaint_after(double) override {}
    std::string clipboard_text() override { return clipboard; }
    std::optional<ClipboardImage> clipboard_image() override { return clipboard_picture; }
    void set_clipboard_text(const std::string&) override {}
    // Reports success for any string, so the caller goes on as if a browser had opened; repeated
    // urls are kept, in call order.
    bool launch_browser(const std::string& url) override {
        launched.push_back(url);
        return true;
    }
    std::optional<bool> prefers_dark() override { return dark; }
    void request_screenshot(std::uint64_t) override {}
    void request_close() override { ++closes; }
    void set_frame_hooks(FrameHooks*) override {}
    // The caller gets a reference to the member, so it must not outlive this context.
    Registry& registry() override { return tree; }
    // Answers with `pick` (none: cancelled) and keeps what was asked.
    std::optional<std::string> pick_file(const FileDialogOptions& options) override {
        asked.push_back(options);
        return pick;
    }
    // Answers with `picks` when set, else as pick_file does.
    std::optional<std::vector<std::string>> pick_files(const FileDialogOptions& options) override {
        // An empty vector in `picks` still counts as set and is returned as it is.
        if (!picks) return Context::pick_files(options);
        asked.push_back(options);
        return *picks;
    }
    void set_full_screen(bool on) override { full_screen = on; }
    void install_fonts() override { ++font_installs; }
    std::function<void()> waker() override {
        // An empty std::function throws when called, so with `wakes` off the caller has to test it
        // first.
        if (!wakes) return {};
        return [] {};
    }
    void hold_frame(double seconds) override { held_for = seconds; }
    // Stays 0 however many frames are drawn.
    std::uint64_t frame_number() const override { return 0; }

    std::vector<std::string> launched;
    std::optional<bool> dark;
    std::optional<std::string> pick;
    std::optional<std::vector<std::string>> picks;
    std::string clipboard;
    std::optional<ClipboardImage> clipboard_picture;
    std::vector<FileDialogOptions> asked;
    int repaints = 0, font_installs = 0, closes = 0;
    bool full_screen = false;
    bool wakes = false;   // hands out a waker
    double held_for = 0;  // the last hold_frame
    Registry tree;
};

}  // namespace qw::ui::testing_support
