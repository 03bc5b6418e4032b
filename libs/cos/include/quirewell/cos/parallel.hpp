// Splitting one call's work over a few threads.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

namespace qw::cos {

// The processors this process may run on (its affinity mask), at least 1.
std::size_t available_processors();

// Threads worth starting for `count` items when each should get at least `per_thread`: 1 to 8,
// never more than the processors.
std::size_t threads_for(std::size_t count, std::size_t per_thread);

// Calls work(i) once for each i below `count`, on up to `threads` threads (the caller's included),
// each taking `batch` indices at a time. Returns when all are done; the first exception thrown
// stops the others from taking more and is thrown again here. When no thread can be started the
// caller does it all. A caller whose share is done takes, while it waits, the items of the calls
// that work(i) makes on the other threads, as a helper would.
void run_parallel(std::size_t count, std::size_t threads, std::size_t batch, const std::function<void(std::size_t)>& work);

// Starts up to `count` of the helpers run_parallel calls share (never more than it would), where
// a call will soon want them: started meanwhile, they are ready when it comes. Each one started
// here faults in `heap_ahead` bytes of its heap (at most 1 MB) before it waits, so that the call's
// first allocations on it do not fault page by page.
void start_helpers(std::size_t count, std::size_t heap_ahead = 0);

// Where no helper has been started yet, starts the first, which does `work` (which must not throw),
// then faults in `heap_ahead` bytes of its heap as start_helpers' do, before it takes any other;
// returns true, or false where one had been, or none could start.
bool start_first_helper_doing(std::function<void()> work, std::size_t heap_ahead = 0);

// Whether this thread is running an item of a run_parallel call: that call's threads are started,
// and its caller takes the items of calls made here once its own share is done.
bool in_parallel_call();

// A thread running `work`, started on another of this thread's processors than the one it runs on
// and then free to run on any of them: started plainly, a new thread may wait a scheduler tick
// or so (about 3 ms) behind its creator while another processor idles. Throws as std::thread's
// constructor does.
std::thread start_thread(std::function<void()> work);

// From now on, threads that call thread_heap_in_large_pages() ask the kernel for 2 MB pages for
// their heaps: for commands whose helper threads build tens of megabytes of objects each.
void use_large_pages_for_thread_heaps();
// Called first thing on a thread that reads or builds much: its heap in 2 MB pages when asked for
// above; otherwise, or where the allocator's heaps are not known, nothing.
void thread_heap_in_large_pages();

}  // namespace qw::cos
