#include "quirewell/cos/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qw::cos {

namespace {
constexpr std::size_t kMaxThreads = 8;
}

std::size_t threads_for(std::size_t count, std::size_t per_thread) {
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp(count / std::max<std::size_t>(per_thread, 1), std::size_t{1}, std::min(processors, kMaxThreads));
}

void run_parallel(std::size_t count, std::size_t threads, std::size_t batch, const std::function<void(std::size_t)>& work) {
    batch = std::max<std::size_t>(batch, 1);
    std::atomic<std::size_t> next{0};
    std::mutex failure_lock;
    std::exception_ptr failure;
    auto run = [&] {
        try {
            for (std::size_t first; (first = next.fetch_add(batch)) < count;)
                for (std::size_t i = first; i < std::min(first + batch, count); ++i) work(i);
        } catch (...) {
            const std::lock_guard hold(failure_lock);
            if (!failure) failure = std::current_exception();
            next = count;
        }
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(threads);
        for (std::size_t t = 1; t < threads && t * batch < count; ++t) {
            try {
                helpers.emplace_back(run);
            } catch (const std::system_error&) {
                break;  // the threads that started, and this one, do the rest
            }
        }
        run();
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace qw::cos
