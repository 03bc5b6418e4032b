// Early return of a failed result inside the library.
#pragma once

#define QW_TRY(var, expr)                                     \
    auto var##_result = (expr);                               \
    if (!var##_result) return std::unexpected(var##_result.error()); \
    auto var = std::move(*var##_result)
