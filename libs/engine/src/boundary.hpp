// The engine boundary of operations that return a Result.
#pragma once

#include <utility>

#include "quirewell/engine/error.hpp"

namespace qw::engine {

// The operation with an exception that escapes a lower layer turned into its text.
template <typename T, typename F>
Result<T> at_boundary(F&& f) {
    auto outcome = guarded(std::forward<F>(f));
    if (!outcome) return std::unexpected(Error::other(std::move(outcome.error())));
    return std::move(*outcome);
}

}  // namespace qw::engine
