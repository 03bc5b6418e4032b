// Helpers shared by the organize tool sources.
#pragma once

#include <cstddef>
#include <vector>

#include "quirewell/automation/contract.hpp"
#include "quirewell/engine/session.hpp"

// Evaluates a Result, returning its error from the enclosing tool.
#define QW_TRY(var, expr)            \
    auto var = (expr);               \
    if (!var) return std::unexpected(std::move(var.error()))

namespace qw::automation::organize_detail {

// Every page of the document, in order.
inline std::vector<std::size_t> all_pages(const engine::OpenDocument& document) {
    std::vector<std::size_t> pages(document.report.pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
    return pages;
}

}  // namespace qw::automation::organize_detail
