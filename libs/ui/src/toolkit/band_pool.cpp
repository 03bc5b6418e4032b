/*
 * Splits one job between the calling thread and helper threads that are kept between jobs. run()
 * sets the job and a new round number under the mutex and wakes the helpers; each serve() loop
 * takes its own part and counts pending_ down, and run() returns when that reaches zero. ensure()
 * must have started enough helpers first.
 */
#include "toolkit/band_pool.hpp"

#include <pthread.h>
#include <time.h>

#include <system_error>

namespace qw::ui::soft {

namespace {

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace

BandPool::~BandPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Clearing joins each helper, which ends only because stop_ is already set.
    threads_.clear();
}

int BandPool::ensure(int count) {
    while (int(threads_.size()) < count) {
        const int index = int(threads_.size());
        std::uint64_t round;
        {
            std::lock_guard lock(mutex_);
            round = round_;
        }
        try {
            threads_.emplace_back([this, index, round] {
                pthread_setname_np(pthread_self(), "qw-draw");
                serve(index, round);
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    return int(threads_.size());
}

double BandPool::run(int parts, const std::function<void(int)>& job) {
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        jobs_ = parts - 1;
        pending_ = parts - 1;
        cpu_ms_ = 0;
        ++round_;
    }
    wake_.notify_all();
    job(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return pending_ == 0; });
    job_ = nullptr;
    return cpu_ms_;
}

// `seen`: the round before the helper started, so it waits for the next one.
void BandPool::serve(int index, std::uint64_t seen) {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || round_ != seen; });
        if (stop_) return;
        seen = round_;
        // Helper 2 serves part 3, so with 3 parts (jobs_ is 2) it sits the round out and leaves
        // pending_ alone.
        if (index >= jobs_) continue;
        const std::function<void(int)>* job = job_;
        // Unlocked while drawing, so that the parts run side by side.
        lock.unlock();
        const double started = thread_cpu_ms();
        (*job)(index + 1);
        const double spent = thread_cpu_ms() - started;
        lock.lock();
        cpu_ms_ += spent;
        if (--pending_ == 0) done_.notify_one();
    }
}

}  // namespace qw::ui::soft
