// Early return of a failed std::expected from the enclosing function, which returns one too.
// QW_TRY(name, expr) declares `name` as the value; QW_TRY_VOID(expr) only checks.
#pragma once

#include <expected>
#include <utility>

#define QW_TRY(var, expr)                                     \
    auto var##_result = (expr);                               \
    if (!var##_result) return std::unexpected(var##_result.error()); \
    auto var = std::move(*var##_result)

#define QW_TRY_VOID(expr)                                               \
    do {                                                                \
        auto qw_try_result_ = (expr);                                   \
        if (!qw_try_result_) return std::unexpected(qw_try_result_.error()); \
    } while (0)
