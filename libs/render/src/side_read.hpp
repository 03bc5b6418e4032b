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
template <class T>
class SideRead {
public:
    template <class Work>
    explicit SideRead(Work work, bool here = false) {
        if (here) {
            try {
                cos::QuietReads quiet;
                T value = work();
                if (quiet.failures() == 0) result_ = std::move(value);
            } catch (...) {
            }
            return;
        }
        try {
            thread_ = std::thread([this, work = std::move(work)]() mutable {
                cos::thread_heap_in_large_pages();
                try {
                    cos::QuietReads quiet;
                    T value = work();
                    if (quiet.failures() == 0) result_ = std::move(value);
                } catch (...) {
                }
            });
        } catch (const std::system_error&) {
        }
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
    std::optional<T> result_;
    std::thread thread_;
};

}  // namespace qw::render::detail
