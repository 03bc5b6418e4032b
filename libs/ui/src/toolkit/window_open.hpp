// The program's window and how its frames are drawn.
#pragma once

#include "quirewell/ui/host.hpp"

struct GLFWwindow;

namespace qw::ui {

enum class Drawing {
    OpenGl,    // the toolkit's OpenGL 3 renderer
    Software,  // the toolkit's triangles rasterised here and shown as an X image
};

// How frames are drawn on the display GLFW opened (after glfwInit). OpenGL where the X server offers
// direct rendering (DRI3 or DRI2); otherwise any OpenGL is a software driver, which costs more memory
// than the rest of the program and is no faster than drawing here, so software, provided the
// display's default visual is 24-bit TrueColor. LIBGL_ALWAYS_SOFTWARE counts as no direct rendering.
// QUIREWELL_DRAWING=opengl or =software chooses either outright.
Drawing choose_drawing();
// The choice itself: QUIREWELL_DRAWING and LIBGL_ALWAYS_SOFTWARE as set (null when not), whether the
// default visual fits the software path, and whether the server renders directly.
Drawing pick_drawing(const char* asked, const char* forced_software_gl, bool software_fits, bool direct_rendering);

// How the program's window draws its frames, "opengl" or "software"; null until it is open. Any thread.
const char* drawing_path();
void set_drawing_path(Drawing drawing);

// Opens the window; for OpenGl with an OpenGL 3.3 core context made current. The context comes
// through EGL where it can: the driver then starts without GLX matching every frame-buffer
// configuration (about 35 ms less processor time under a software renderer); through GLX when EGL
// cannot give one. The frame buffer has no depth or stencil buffer: the toolkit uses neither. For
// Software the window has no context. Null when no window could be opened (the window system's
// error was reported to its callback).
GLFWwindow* open_window(const WindowOptions& options, Drawing drawing);

}  // namespace qw::ui
