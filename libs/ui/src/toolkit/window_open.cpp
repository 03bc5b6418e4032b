/*
 * Chooses between OpenGL and software drawing and creates a GLFW window to match. choose_drawing
 * gathers the facts from the X display and the environment, and pick_drawing turns them into a
 * choice from its arguments alone. The caller passes that choice to open_window, which sets the
 * hints before it creates the window. The name of the path in use is kept apart, in one atomic
 * pointer that open_window doesn't set itself.
 */
#include "toolkit/window_open.hpp"

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "toolkit/glfw_x11.hpp"

namespace qw::ui {

namespace {

bool has_extension(Display* display, const char* name) {
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(display, name, &opcode, &event, &error);
}

// A default visual the software path writes as it is: 32-bit pixels of 0x00RRGGBB.
bool visual_takes_xrgb(Display* display) {
    const int screen = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    // The masks and byte order together fix how a pixel lies in memory: blue in the lowest byte,
    // then green, then red.
    if (!visual || visual->c_class != TrueColor || (depth != 24 && depth != 32) || visual->red_mask != 0xff0000 ||
        visual->green_mask != 0xff00 || visual->blue_mask != 0xff || ImageByteOrder(display) != LSBFirst)
        return false;
    // Depth alone doesn't give the size of a pixel: a server may pack depth 24 into three bytes,
    // so the pixmap format listed for this depth must also say 32 bits.
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool four_bytes = false;
    for (int i = 0; i < count; ++i) four_bytes |= formats[i].depth == depth && formats[i].bits_per_pixel == 32;
    if (formats) XFree(formats);
    return four_bytes;
}

}  // namespace

Drawing pick_drawing(const char* asked, const char* forced_software_gl, bool software_fits, bool direct_rendering) {
    // Any other value, or "software" on a display that doesn't fit it, falls through to the
    // automatic choice as if nothing had been asked.
    if (asked) {
        if (std::string_view(asked) == "opengl") return Drawing::OpenGl;
        if (std::string_view(asked) == "software" && software_fits) return Drawing::Software;
    }
    if (!software_fits) return Drawing::OpenGl;
    const std::string_view forced = forced_software_gl ? forced_software_gl : "";
    // "1" or "true" forces software OpenGL; unset, empty, "0" and "false" don't.
    const bool software_gl = !forced.empty() && forced != "0" && forced != "false";
    return !software_gl && direct_rendering ? Drawing::OpenGl : Drawing::Software;
}

// Without an X display both facts are false, and pick_drawing then ends on OpenGL whatever was
// asked.
Drawing choose_drawing() {
    Display* display = glfwGetX11Display();
    const bool software_fits = display && visual_takes_xrgb(display);
    const bool direct = display && (has_extension(display, "DRI3") || has_extension(display, "DRI2"));
    return pick_drawing(std::getenv("QUIREWELL_DRAWING"), std::getenv("LIBGL_ALWAYS_SOFTWARE"), software_fits, direct);
}

namespace {
// Holds only string literals, which live as long as the program, so a reader on another thread
// needs neither a lock nor a copy.
std::atomic<const char*> g_drawing_path{nullptr};
}  // namespace

const char* drawing_path() { return g_drawing_path.load(); }

void set_drawing_path(Drawing drawing) { g_drawing_path.store(drawing == Drawing::Software ? "software" : "opengl"); }

GLFWwindow* open_window(const WindowOptions& options, Drawing drawing) {
    // GLFW keeps hints from one window to the next, so they are reset before new ones are set.
    glfwDefaultWindowHints();
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());
    if (drawing == Drawing::Software) {
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        return glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    // The toolkit draws with neither: a software driver would keep a buffer of each, window-sized.
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    GLFWwindow* window = nullptr;
    // Only the context API changes between the two tries; the other hints stay in force for the
    // second.
    for (const int api : {GLFW_EGL_CONTEXT_API, GLFW_NATIVE_CONTEXT_API}) {
        glfwWindowHint(GLFW_CONTEXT_CREATION_API, api);
        window = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
        if (window) break;
    }
    if (window) glfwMakeContextCurrent(window);
    return window;
}

}  // namespace qw::ui
