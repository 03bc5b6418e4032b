// GLFW's native X11 access, declared here: GLFW's own header also wants every X extension's headers.
#pragma once

#include <X11/Xlib.h>

struct GLFWwindow;

extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);
