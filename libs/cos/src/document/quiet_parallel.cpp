/*
 * Runs work on each index in parallel and returns false if a call returned false or its QuietReads
 * counted failures; items starting after that are skipped.
 */
#include "quirewell/cos/quiet_parallel.hpp"

#include <atomic>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parallel.hpp"

namespace qw::cos {

bool run_parallel_quietly(std::size_t count, std::size_t threads, std::size_t batch,
                          const std::function<bool(std::size_t)>& work) {
    std::atomic<bool> stopped{false};
    run_parallel(count, threads, batch, [&](std::size_t i) {
        // A stale read here merely costs extra work.
        if (stopped.load(std::memory_order_relaxed)) return;
        QuietReads quiet;
        if (!work(i) || quiet.failures() != 0) stopped = true;
    });
    return !stopped;
}

}  // namespace qw::cos
