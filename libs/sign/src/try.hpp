// Early return of a failed result inside the library.
#pragma once

// Both macros evaluate the expression once and hand its error to the caller as std::unexpected;
// QW_TRY declares var in the surrounding scope, so it cannot be an unbraced branch.
#define QW_TRY(var, expr)                                     \
    auto var##_result = (expr);                               \
    if (!var##_result) return std::unexpected(var##_result.error()); \
    auto var = std::move(*var##_result)

#define QW_TRY_VOID(expr)                                               \
    do {                                                                \
        auto qw_try_result_ = (expr);                                   \
        if (!qw_try_result_) return std::unexpected(qw_try_result_.error()); \
    } while (0)
