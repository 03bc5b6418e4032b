#include "toolkit/clipboard_x11.hpp"

#include <poll.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "toolkit/glfw_x11.hpp"

namespace qw::ui::clipboard {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWait = std::chrono::seconds(1);  // a frame waits no longer for each part of an answer
constexpr std::size_t kMaxPngBytes = 256u << 20;  // no clipboard picture is larger as a PNG

// Waits for an event of `type` on `window` until `deadline`; false when none came.
bool wait_for(Display* display, Window window, int type, XEvent& event, Clock::time_point deadline) {
    for (;;) {
        if (XCheckTypedWindowEvent(display, window, type, &event)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 50)));
    }
}

struct Property {
    Atom type = None;
    int format = 0;
    std::vector<std::uint8_t> bytes;  // 8-bit data only
};

// Reads and deletes the property; none when it cannot be read.
std::optional<Property> take_property(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &items,
                           &after, &data) != Success)
        return std::nullopt;
    Property out{type, format, {}};
    if (data && format == 8) out.bytes.assign(data, data + items);
    if (data) XFree(data);
    return out;
}

// The answer to a conversion request on `window`, following an incremental transfer.
std::optional<std::vector<std::uint8_t>> receive(Display* display, Window window, Atom property) {
    XEvent event;
    if (!wait_for(display, window, SelectionNotify, event, Clock::now() + kWait)) return std::nullopt;
    if (event.xselection.property == None) return std::nullopt;
    auto first = take_property(display, window, property);
    if (!first) return std::nullopt;
    const Atom incremental = XInternAtom(display, "INCR", False);
    if (first->type != incremental) {
        if (first->format != 8) return std::nullopt;
        return std::move(first->bytes);
    }
    // Deleting the property asked for the first part; each part arrives as a new value and an
    // empty one ends the transfer.
    std::vector<std::uint8_t> whole;
    for (;;) {
        // Events from before our deletion (the INCR value itself) are stale: a part counts only
        // once our delete has been seen.
        const auto deadline = Clock::now() + kWait;
        for (bool deleted = false;;) {
            if (!wait_for(display, window, PropertyNotify, event, deadline)) return std::nullopt;
            if (event.xproperty.atom != property) continue;
            if (event.xproperty.state == PropertyDelete)
                deleted = true;
            else if (deleted)
                break;
        }
        auto part = take_property(display, window, property);
        if (!part || (part->format != 8 && !part->bytes.empty())) return std::nullopt;
        if (part->bytes.empty()) return whole;
        if (whole.size() + part->bytes.size() > kMaxPngBytes) return std::nullopt;
        whole.insert(whole.end(), part->bytes.begin(), part->bytes.end());
    }
}

}  // namespace

void* glfw_display() { return glfwGetX11Display(); }

unsigned long selection_owner(void* display) {
    if (!display) return 0;
    auto* d = static_cast<Display*>(display);
    return XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False));
}

std::optional<std::vector<std::uint8_t>> read_png(void* display, unsigned long own_owner) {
    if (!display) return std::nullopt;
    auto* d = static_cast<Display*>(display);
    const Window owner = XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False));
    if (owner == None || owner == own_owner) return std::nullopt;
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, window, PropertyChangeMask);
    const Atom property = XInternAtom(d, "QUIREWELL_CLIPBOARD", False);
    XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "image/png", False), property, window,
                      CurrentTime);
    XFlush(d);
    auto png = receive(d, window, property);
    XDestroyWindow(d, window);
    XFlush(d);
    if (png && png->empty()) return std::nullopt;
    return png;
}

std::optional<ClipboardImage> decode_png(std::span<const std::uint8_t> png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    const std::uint64_t size = std::uint64_t(image.width) * image.height * 4;
    if (size == 0 || size > kMaxImageBytes) {
        png_image_free(&image);
        return std::nullopt;
    }
    ClipboardImage out{image.width, image.height, std::vector<std::uint8_t>(size)};
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

}  // namespace qw::ui::clipboard
