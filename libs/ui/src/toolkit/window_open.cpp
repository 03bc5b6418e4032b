#include "toolkit/window_open.hpp"

#include <GLFW/glfw3.h>

namespace qw::ui {

GLFWwindow* open_window(const WindowOptions& options) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    // The toolkit draws with neither: a software driver would keep a buffer of each, window-sized.
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());
    GLFWwindow* window = nullptr;
    for (const int api : {GLFW_EGL_CONTEXT_API, GLFW_NATIVE_CONTEXT_API}) {
        glfwWindowHint(GLFW_CONTEXT_CREATION_API, api);
        window = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
        if (window) break;
    }
    if (window) glfwMakeContextCurrent(window);
    return window;
}

}  // namespace qw::ui
