// Data behind one mutex that a holder failing while holding it poisons.
#pragma once

#include <mutex>
#include <optional>
#include <type_traits>

namespace qw::ui {

// From the first exception that leaves a holder's function on, the data yields nothing.
template <typename T>
class Guarded {
public:
    using Data = T;

    Guarded() = default;
    explicit Guarded(T data) : data_(std::move(data)) {}

    template <typename F>
    using Result = std::conditional_t<std::is_void_v<std::invoke_result_t<F, Data&>>, bool, std::invoke_result_t<F, Data&>>;

    // Runs `f` on the data under the lock; none when poisoned. An exception leaving `f` poisons.
    template <typename F>
    std::optional<Result<F>> with(F&& f) {
        std::lock_guard lock(mutex_);
        if (poisoned_) return std::nullopt;
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F, Data&>>) {
                f(data_);
                return true;
            } else {
                return f(data_);
            }
        } catch (...) {
            poisoned_ = true;
            throw;
        }
    }
    bool poisoned() {
        std::lock_guard lock(mutex_);
        return poisoned_;
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    Data data_;
};

}  // namespace qw::ui
