/*
 * Keeps one X image in our own memory, hands its pixels to the rasteriser through frame() and
 * copies the changed rows to the window in present(). The image lives on between frames of one
 * size, so rows that are not redrawn keep their pixels. Drawing must stay between frame() and
 * present(), because present() ends with a round trip that leaves the pixels free to change again.
 * The texture methods at the end check RGBA input and pass it to a store they only refer to.
 */
#include "toolkit/soft_window.hpp"

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>

#include "toolkit/glfw_x11.hpp"

namespace qw::ui {

namespace {

// At file scope because an Xlib error handler is a plain function with no user data. make() clears
// it just before attaching and reads it just after.
bool g_attach_failed = false;
int note_attach_failure(Display*, XErrorEvent*) {
    g_attach_failed = true;
    return 0;
}

}  // namespace

// Owns the image, its pixels and the GC, while the display and window are borrowed. Destroying one
// that is only half set up is fine, as each release is tested first.
struct SoftWindow::Image {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool shared = false;
    int width = 0, height = 0;

    ~Image() {
        if (image) {
            if (shared) {
                // The detach is only queued; the sync makes the server handle it before our own
                // mapping goes.
                XShmDetach(display, &shm);
                XSync(display, False);
            }
            XDestroyImage(image);  // frees a plain image's pixels too
            if (shared) shmdt(shm.shmaddr);
        }
        if (gc) XFreeGC(display, gc);
    }

    // A shared image of the size, or a plain one when the server cannot map our memory (a remote
    // display): null when neither can be made.
    bool make(int w, int h) {
        const int screen = DefaultScreen(display);
        Visual* visual = DefaultVisual(display, screen);
        const int depth = DefaultDepth(display, screen);
        if (XShmQueryExtension(display)) {
            image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &shm, w, h);
            if (image) {
                // Sized by bytes_per_line, as the server's visual and padding decide the row
                // length, not w alone.
                shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * h, IPC_CREAT | 0600);
                if (shm.shmid >= 0) {
                    shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
                    shm.readOnly = False;
                    if (shm.shmaddr != reinterpret_cast<char*>(-1)) {
                        // Errors from earlier requests go to the previous handler here, so they
                        // cannot pass for a failed attach.
                        XSync(display, False);
                        g_attach_failed = false;
                        auto* previous = XSetErrorHandler(note_attach_failure);
                        const bool attached = XShmAttach(display, &shm);
                        // XShmAttach only queues the request. A refusal arrives during this sync,
                        // so our handler must still be installed.
                        XSync(display, False);
                        XSetErrorHandler(previous);
                        // Marked for removal now: it goes when both sides have let go.
                        shmctl(shm.shmid, IPC_RMID, nullptr);
                        if (attached && !g_attach_failed) {
                            shared = true;
                            width = w;
                            height = h;
                            return true;
                        }
                        shmdt(shm.shmaddr);
                    } else {
                        shmctl(shm.shmid, IPC_RMID, nullptr);
                    }
                }
                // The address may be shmat's failure value or already unmapped, so the image must
                // not keep it. Nulling the pointer afterwards lets the plain path below start
                // afresh.
                image->data = nullptr;
                XDestroyImage(image);
                image = nullptr;
            }
        }
        const std::size_t row = static_cast<std::size_t>(w) * 4;
        char* pixels = static_cast<char*>(std::malloc(row * h));
        if (!pixels) return false;
        // Four bytes a pixel: a width of 100 gives rows of 400 bytes. On success the image owns
        // the malloc'd pixels; on failure they are still ours to free.
        image = XCreateImage(display, visual, depth, ZPixmap, 0, pixels, w, h, 32, static_cast<int>(row));
        if (!image) {
            std::free(pixels);
            return false;
        }
        width = w;
        height = h;
        return true;
    }
};

SoftWindow::SoftWindow(GLFWwindow* window) : window_(window) {}
SoftWindow::~SoftWindow() = default;

soft::Target SoftWindow::frame(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    if (!image_ || image_->width != width || image_->height != height) {
        // Released before the new one is made, so two images never coexist. If making it fails,
        // image_ stays null, present() does nothing and the next frame() tries again.
        image_.reset();
        auto image = std::make_unique<Image>();
        image->display = glfwGetX11Display();
        image->window = glfwGetX11Window(window_);
        image->gc = XCreateGC(image->display, image->window, 0, nullptr);
        if (!image->gc || !image->make(width, height)) return {};
        image_ = std::move(image);
    }
    XImage* image = image_->image;
    // The target's stride counts pixels, not bytes: 400 bytes per line become 100.
    return {reinterpret_cast<std::uint32_t*>(image->data), width, height,
            static_cast<std::size_t>(image->bytes_per_line) / 4};
}

void SoftWindow::present(std::span<const soft::Rows> rows) {
    // Leaves exposed_ set, so the full send is still owed once there is an image.
    if (!image_) return;
    Image& i = *image_;
    const soft::Rows all{0, i.height};
    if (exposed_) rows = {&all, 1};
    exposed_ = false;
    bool sent = false;
    for (const soft::Rows& r : rows) {
        // The end is clamped from first upwards, so a reversed range becomes empty. With height
        // 100, {90, 120} sends rows 90 to 99 and {50, 40} sends none.
        const int first = std::clamp(r.first, 0, i.height), end = std::clamp(r.end, first, i.height);
        if (first == end) continue;
        if (i.shared)
            XShmPutImage(i.display, i.window, i.gc, i.image, 0, first, 0, first, i.width, end - first, False);
        else
            XPutImage(i.display, i.window, i.gc, i.image, 0, first, 0, first, i.width, end - first);
        sent = true;
    }
    // The server reads shared pixels when it gets to the request: the next frame waits for it.
    if (sent) XSync(i.display, False);
}

std::uintptr_t SoftTextures::create(int width, int height, std::span<const std::uint8_t> rgba) {
    const std::uintptr_t id = store_.reserve();
    // Input that fill() turns down still yields an id, reserved but without pixels from here.
    fill(id, width, height, rgba);
    return id;
}

std::uintptr_t SoftTextures::adopt(int width, int height, std::vector<std::uint8_t>&& rgba) {
    const std::size_t bytes = width > 0 && height > 0 ? std::size_t(width) * std::size_t(height) * 4 : 0;
    // create() ends in the same size checks, so this input gets a reserved id and no pixels.
    if (bytes == 0 || rgba.size() < bytes) return create(width, height, rgba);
    // Cuts surplus bytes, so 20 bytes for a 2 × 2 texture become 16; the buffer is then moved, not
    // copied.
    rgba.resize(bytes);
    const std::uintptr_t id = store_.reserve();
    store_.fill(id, {width, height, false, std::move(rgba)});
    return id;
}

void SoftTextures::fill(std::uintptr_t texture, int width, int height, std::span<const std::uint8_t> rgba) {
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // The sign tests come before the size test, as the product above means nothing for a negative
    // side.
    if (width <= 0 || height <= 0 || rgba.size() < bytes) return;
    store_.fill(texture, {width, height, false, {rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(bytes)}});
}

}  // namespace qw::ui
