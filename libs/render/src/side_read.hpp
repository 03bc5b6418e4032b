// Work on a helper thread whose reads stay quiet, for the report's sections read meanwhile.
#pragma once

#include <optional>
#include <system_error>
#include <thread>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/quiet_parallel.hpp"

namespace qw::render::detail {

// Work done on a helper thread meanwhile, with its reads quiet (cos::QuietReads): the result is
// kept only when the work read nothing that failed and threw nothing, so that the caller reads
// again, in its own order, whatever would have added to the document's warnings. Without a thread
// there is no result either. `here`: done on the caller's thread, now, with its reads as quiet.
// Later: done by run(), where the caller runs several at once on the shared helpers.
template <class T>
class SideRead {
public:
    template <class Work>
    explicit SideRead(Work work, bool here = false) {
        if (here) {
            result_ = quietly(work);
            return;
        }
        try {
            thread_ = cos::start_thread([this, work = std::move(work)]() mutable {
                cos::thread_heap_in_large_pages();
                result_ = quietly(work);
            });
        } catch (const std::system_error&) {
        }
    }
    // No work yet: run() does it, on whichever thread the caller hands it to.
    struct Later {};
    explicit SideRead(Later) {}
    // The work, now, on this thread, with its reads as quiet.
    template <class Work>
    void run(Work work) {
        result_ = quietly(work);
    }
    SideRead(const SideRead&) = delete;
    SideRead& operator=(const SideRead&) = delete;
    ~SideRead() {
        if (thread_.joinable()) thread_.join();
    }
    // Waits for the work; its result, or none.
    std::optional<T> take() {
        if (thread_.joinable()) thread_.join();
        return std::move(result_);
    }

private:
    template <class Work>
    static std::optional<T> quietly(Work& work) {
        try {
            cos::QuietReads quiet;
            T value = work();
            if (quiet.failures() == 0) return value;
        } catch (...) {
        }
        return std::nullopt;
    }

    std::optional<T> result_;
    std::thread thread_;
};

}  // namespace qw::render::detail
