// Helper threads for the parts of one frame's drawing, started once and kept.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qw::ui::soft {

class BandPool {
public:
    BandPool() = default;
    ~BandPool();
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    // Helpers up to `count`, as many as the system gives; how many there are. Not during run().
    int ensure(int count);
    // Runs part 0 on the calling thread and parts 1 .. parts − 1 on helpers (parts − 1 at most the
    // helpers there are), returning once all are done with the processor time, in milliseconds, the
    // helpers spent on them.
    double run(int parts, const std::function<void(int)>& job);

private:
    void serve(int index, std::uint64_t seen);

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int)>* job_ = nullptr;
    std::uint64_t round_ = 0;
    int jobs_ = 0, pending_ = 0;
    double cpu_ms_ = 0;
    bool stop_ = false;
    std::vector<std::jthread> threads_;
};

}  // namespace qw::ui::soft
