// Starting the worker threads of one call.
#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace qw::engine {

// Starts up to `count` threads running `work`, stopping at the first that cannot be started; the
// caller sees how many started in `threads`.
template <class Work>
void start_threads(std::vector<std::jthread>& threads, std::size_t count, const Work& work) {
    threads.reserve(threads.size() + count);
    for (std::size_t w = 0; w < count; ++w) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
}

}  // namespace qw::engine
