// Helpers shared by the organize tool sources.
#pragma once

#include <cstddef>
#include <vector>

#include "quirewell/automation/contract.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/cos/try.hpp"
#include "quirewell/engine/session.hpp"

namespace qw::automation::organize_detail {

// Every page of the document, in order.
inline std::vector<std::size_t> all_pages(const engine::OpenDocument& document) {
    std::vector<std::size_t> pages(document.pages().size());
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
    return pages;
}

// The optional list "pages" as 0-based indices; every page when it is absent or null.
inline Result<std::vector<std::size_t>> pages_or_all(Server& server, const json& args,
                                                      const engine::OpenDocument& document) {
    if (find_arg(args, "pages")) return server.pages_arg(args);
    return all_pages(document);
}

}  // namespace qw::automation::organize_detail
