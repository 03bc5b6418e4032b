/*
 * Gathers frame times in one static record and works out percentiles and worst cases on request.
 * mark_opening sets a flag that the next call to record consumes, sending that one time to the
 * opening list instead of the plain one. Nothing is locked, so these calls must come from one
 * thread.
 */
#include "toolkit/frame_times.hpp"

#include <time.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace qw::ui::frame_times {

namespace {

// At most this many frames are kept (about 18 minutes at 60 a second); older ones go first.
constexpr std::size_t kKept = 1 << 16;

struct Record {
    std::vector<float> plain, opening;
    std::size_t next = 0;  // where the next plain frame goes once `plain` is full
    bool opened = false;
};

Record& record_of() {
    static Record r;
    return r;
}

// Ten values give index 9, the largest, at q 0.95 and index 5 at 0.5. The vector is a copy because
// nth_element reorders it, and the ring's order must hold.
double percentile(std::vector<float> values, double q) {
    if (values.empty()) return 0;
    const auto at = std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

}  // namespace

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void record(double ms) {
    Record& r = record_of();
    const auto value = static_cast<float>(ms);
    if (std::exchange(r.opened, false)) {
        if (r.opening.size() < kKept) r.opening.push_back(value);
        return;
    }
    if (r.plain.size() < kKept) {
        r.plain.push_back(value);
        return;
    }
    // Once full, frame 65,537 overwrites slot 0, the oldest.
    r.plain[r.next] = value;
    r.next = (r.next + 1) % kKept;
}

void mark_opening() { record_of().opened = true; }

Summary summary() {
    const Record& r = record_of();
    Summary s;
    s.frames = r.plain.size() + r.opening.size();
    s.opening_frames = r.opening.size();
    s.p50_ms = percentile(r.plain, 0.5);
    s.p95_ms = percentile(r.plain, 0.95);
    if (!r.plain.empty()) s.worst_ms = *std::ranges::max_element(r.plain);
    if (!r.opening.empty()) s.worst_opening_ms = *std::ranges::max_element(r.opening);
    return s;
}

void reset() {
    Record& r = record_of();
    // A reset in mid-frame keeps the mark, so that frame still counts as an opening.
    const bool opened = r.opened;
    r = Record{};
    r.opened = opened;
}

}  // namespace qw::ui::frame_times
