// What tests may replace in the worker pool: the clock, the job runner, thread start-up.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "quirewell/render/page.hpp"

namespace qw::render {

// Runs the jobs of one worker thread on that thread's own parsed document.
class PageRunner {
public:
    virtual ~PageRunner() = default;
    // Parses the document; false when it cannot be parsed.
    virtual bool open() = 0;
    // Drops the parsed document and its cache.
    virtual void close() = 0;
    virtual PageOutcome run(const PageJob& job, JobControl& control) = 0;
};

using RunnerFactory = std::function<std::unique_ptr<PageRunner>()>;

namespace detail {

struct PoolHooks {
    std::function<MonoTime()> clock;                  // monotonic clock; steady_clock when empty
    RunnerFactory runner;                             // MuPDF when empty
    std::function<bool(std::size_t index)> fail_spawn;  // true: act as if the thread could not start
    std::optional<std::chrono::nanoseconds> idle_release;  // kIdleWorkerRelease when empty
};

// Threads started by pools and not yet ended (for tests of shutdown).
std::size_t live_workers();

// The name handed to the system: Linux keeps at most 15 bytes.
std::string system_thread_name(const std::string& name);

}  // namespace detail
}  // namespace qw::render
