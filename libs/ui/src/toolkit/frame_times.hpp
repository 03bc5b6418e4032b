// The interface thread's CPU time per frame since the last reset: the program's own work in a
// frame (its logic, its screens, texture uploads and the toolkit's draw lists, and its pixels when
// it draws them itself), without a GL driver's drawing or the wait for the screen. Interface thread
// only.
#pragma once

#include <cstddef>

namespace qw::ui::frame_times {

struct Summary {
    std::size_t frames = 0;          // frames counted, openings included
    double p50_ms = 0, p95_ms = 0;   // of the frames that opened no document
    double worst_ms = 0;             // likewise
    std::size_t opening_frames = 0;  // frames in which a document was opened
    double worst_opening_ms = 0;
};

// The calling thread's CPU time in milliseconds.
double thread_cpu_ms();
// One frame's CPU time.
void record(double ms);
// The frame in progress opened a document: its time is counted apart.
void mark_opening();
Summary summary();
void reset();

}  // namespace qw::ui::frame_times
