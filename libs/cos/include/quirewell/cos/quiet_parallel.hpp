// Reading ahead on a few threads, for results kept only when nothing went wrong.
#pragma once

#include <cstddef>
#include <functional>

namespace qw::cos {

// Calls work(i) for each i below `count` as run_parallel does, each call's reads quiet
// (QuietReads). True when every call returned true and no read failed; once one did not, the
// calls not yet made are skipped and the answer is false: the caller then does the work again in
// order, so that failures reach the document's warnings in that order.
bool run_parallel_quietly(std::size_t count, std::size_t threads, std::size_t batch,
                          const std::function<bool(std::size_t)>& work);

}  // namespace qw::cos
