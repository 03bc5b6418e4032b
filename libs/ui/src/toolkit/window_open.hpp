// The program's window and its OpenGL context.
#pragma once

#include "quirewell/ui/host.hpp"

struct GLFWwindow;

namespace qw::ui {

// Opens the window with an OpenGL 3.3 core context and makes it current. The context comes through
// EGL where it can: the driver then starts without GLX matching every frame-buffer configuration
// (about 35 ms less processor time under a software renderer); through GLX when EGL cannot give one.
// The frame buffer has no depth or stencil buffer: the toolkit uses neither. Null when neither API
// gives a window (the window system's error was reported to its callback).
GLFWwindow* open_window(const WindowOptions& options);

}  // namespace qw::ui
