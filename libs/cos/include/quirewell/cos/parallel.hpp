// Splitting one call's work over a few threads.
#pragma once

#include <cstddef>
#include <functional>

namespace qw::cos {

// The processors this process may run on (its affinity, not every processor of the machine); 0
// when unknown.
std::size_t available_processors();

// Threads worth starting for `count` items when each should get at least `per_thread`: 1 to 8,
// never more than the processors.
std::size_t threads_for(std::size_t count, std::size_t per_thread);

// Calls work(i) once for each i below `count`, on up to `threads` threads (the caller's included),
// each taking `batch` indices at a time. Returns when all are done; the first exception thrown
// stops the others from taking more and is thrown again here. When no thread can be started the
// caller does it all.
void run_parallel(std::size_t count, std::size_t threads, std::size_t batch, const std::function<void(std::size_t)>& work);

}  // namespace qw::cos
