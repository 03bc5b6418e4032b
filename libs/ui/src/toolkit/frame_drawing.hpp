// How the toolkit's frames reach the window: its OpenGL 3 renderer, or our rasteriser and an X image.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "quirewell/ui/host.hpp"
#include "toolkit/window_open.hpp"
#include "widgets/icons.hpp"

struct GLFWwindow;
struct ImDrawData;

namespace qw::ui {

class FrameDrawing {
public:
    static std::unique_ptr<FrameDrawing> make(GLFWwindow* window, Drawing drawing);
    virtual ~FrameDrawing() = default;

    // The toolkit's platform backend for the current context (its callbacks installed or not) and
    // the renderer's, whose own font texture never goes up; and their end.
    virtual void start_backends(bool install_callbacks) = 0;
    virtual void end_backends() = 0;
    virtual void new_frame() = 0;
    // The atlas's coverage (one byte a pixel, read as white with that alpha) as the texture the
    // atlas names, replacing the last one.
    virtual void set_font_coverage(std::vector<std::uint8_t> coverage, int width, int height) = 0;
    virtual void drop_font_texture() = 0;
    // Draws `data` at the window's size, reads it back once for each tag, and shows it.
    virtual void show(const ImDrawData& data, const std::vector<std::uint64_t>& screenshot_tags,
                      std::vector<Screenshot>& screenshots) = 0;
    // Whether frames are drawn on this thread, not by a driver.
    virtual bool draws_here() const = 0;
    // "opengl" or "software".
    virtual const char* path() const = 0;
    // Processor time other threads of ours spent drawing the last frame shown, in milliseconds.
    virtual double helper_cpu_ms() const { return 0; }
    // Whether the last frame shown put the same pixels on screen as the one before it (known only
    // where frames are drawn here).
    virtual bool showed_same() const { return false; }
    // The window lost what it showed: the next frame is sent whole.
    virtual void exposed() {}
    // Where icons and pages become textures.
    virtual icons::TextureSink& textures() = 0;
};

}  // namespace qw::ui
