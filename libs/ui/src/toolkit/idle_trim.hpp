// Memory freed on any thread (page images, parsed pages, the renderer's buffers) stays with the
// allocator until given back: the window gives it back when it goes idle after drawing, at most
// once a second.
#pragma once

#include <malloc.h>

#include <algorithm>

namespace qw::ui {

class IdleTrim {
public:
    explicit IdleTrim(double now) : last_(now) {}
    void drew() { drew_ = true; }
    // Before the loop waits for events: trims when due, else shortens the wait to when it is.
    double idle(double now, double wait) {
        if (!drew_) return wait;
        if (now - last_ < kEvery) return std::min(wait, last_ + kEvery - now);
        malloc_trim(0);
        last_ = now;
        drew_ = false;
        return wait;
    }

private:
    static constexpr double kEvery = 1.0;
    double last_;
    bool drew_ = false;
};

}  // namespace qw::ui
