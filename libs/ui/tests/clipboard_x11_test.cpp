// The clipboard's PNG read from another X client's selection; needs a display (run under xvfb-run).
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "toolkit/clipboard_x11.hpp"

namespace qw::ui {
namespace {

// Owns CLIPBOARD on a connection of its own and answers "image/png" with `data`, in parts of
// `part` bytes through INCR when the data is longer.
class Owner {
public:
    // Everything up to starting the thread runs on the test's own thread, so the selection is
    // already claimed when the constructor returns. Without a display the object stays idle and
    // ready() is false.
    Owner(std::vector<std::uint8_t> data, std::size_t part) : data_(std::move(data)), part_(part) {
        // A request to a window the reader already removed must not end the test program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        // Waits until the server has handled the ownership request. A flush alone could let the
        // reader, on another connection, ask for the owner too early.
        XSync(display_, False);
        // From here until the join, display_ is used by the serving thread alone, so Xlib needs no
        // locking.
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: the flag ends the loop, the join waits for it, and only then may the
    // connection close. Destroying a joinable thread would terminate the program.
    ~Owner() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (display_) XCloseDisplay(display_);
    }
    bool ready() const { return display_ != nullptr; }
    unsigned long window() const { return window_; }

private:
    void serve() {
        const Atom png = XInternAtom(display_, "image/png", False);
        const Atom incr = XInternAtom(display_, "INCR", False);
        Window requestor = 0;
        Atom property = None;
        std::size_t sent = 0;
        bool incremental = false;
        while (!stop_) {
            // XPending also counts events Xlib has already read from the socket, which poll would
            // miss. The 20 ms limit on the wait lets the loop notice stop_ without any X traffic.
            if (!XPending(display_)) {
                pollfd fd{ConnectionNumber(display_), POLLIN, 0};
                ::poll(&fd, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = request.requestor;
                reply.selection = request.selection;
                reply.target = request.target;
                reply.time = request.time;
                // A reply with property None refuses the conversion, which is the answer to any
                // target but PNG.
                reply.property = None;
                if (request.target == png) {
                    reply.property = request.property;
                    if (data_.size() <= part_) {
                        XChangeProperty(display_, request.requestor, request.property, png, 8, PropModeReplace,
                                        data_.data(), static_cast<int>(data_.size()));
                    } else {
                        requestor = request.requestor;
                        property = request.property;
                        sent = 0;
                        incremental = true;
                        // Must come before the reply: the reader deletes the INCR property to ask
                        // for the first part, and that deletion would otherwise go unseen.
                        XSelectInput(display_, requestor, PropertyChangeMask);
                        // Xlib takes items of format 32 as longs, even where a long has 64 bits.
                        const long size = static_cast<long>(data_.size());
                        XChangeProperty(display_, requestor, property, incr, 32, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(&size), 1);
                    }
                }
                XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
                XFlush(display_);
            } else if (event.type == PropertyNotify && incremental && event.xproperty.window == requestor &&
                       event.xproperty.atom == property && event.xproperty.state == PropertyDelete) {
                // With 300,000 bytes and parts of 65,536 this sends four full parts, then 37,856
                // bytes, then an empty property. The empty one tells the reader that the transfer
                // is over.
                const std::size_t n = std::min(part_, data_.size() - sent);
                XChangeProperty(display_, requestor, property, png, 8, PropModeReplace, data_.data() + sent,
                                static_cast<int>(n));
                sent += n;
                if (n == 0) incremental = false;
                XFlush(display_);
            }
        }
    }

    std::vector<std::uint8_t> data_;
    std::size_t part_;
    Display* display_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = None;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class ClipboardX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        reader_ = XOpenDisplay(nullptr);
        if (!reader_) GTEST_SKIP() << "the X display does not answer";
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, when there may be no connection.
        if (reader_) XCloseDisplay(reader_);
    }
    Display* reader_ = nullptr;
};

TEST_F(ClipboardX11, ReadsThePngWholeOrInParts) {
    std::vector<std::uint8_t> data(300'000);
    // i * 7 alone repeats every 256 bytes, so parts of 65,536 bytes would look alike. i / 251
    // grows by 261 or 262 per part, so swapped or repeated parts fail the comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    // The first size fits in one property, the second forces the transfer in parts.
    for (const std::size_t part : {data.size(), std::size_t{65'536}}) {
        Owner owner(data, part);
        ASSERT_TRUE(owner.ready());
        EXPECT_EQ(clipboard::selection_owner(reader_), owner.window());
        const auto read = clipboard::read_png(reader_, 0);
        ASSERT_TRUE(read) << part;
        EXPECT_EQ(*read, data) << part;
        EXPECT_FALSE(clipboard::read_png(reader_, owner.window())) << "our own selection is not asked";
    }
}

}  // namespace
}  // namespace qw::ui
