// The engine boundary of operations that return a Result.
#pragma once

#include <new>
#include <utility>

#include "quirewell/engine/error.hpp"

namespace qw::engine {

// The operation with an exception that escapes a lower layer turned into its text (Crashed), or
// into the out-of-memory error (Limit).
template <typename T, typename F>
Result<T> at_boundary(F&& f) {
    try {
        return std::forward<F>(f)();
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::out_of_memory());
    } catch (...) {
        Error error = Error::other(current_exception_text());
        error.given_cause = Cause::Crashed;
        return std::unexpected(std::move(error));
    }
}

}  // namespace qw::engine
