/*
 * Fetches the texts of the given pages from the session and passes an engine failure on as a tool
 * error, with no partial result.
 */
#include "page_text.hpp"

#include <utility>

#include "quirewell/automation/server.hpp"

namespace qw::automation {

Result<std::vector<SharedPageText>> extract_page_texts(Server& server, engine::DocId id,
                                                       std::span<const std::size_t> pages) {
    auto texts = server.session.page_texts(id, pages);
    if (!texts) return std::unexpected(ToolError::from_engine(texts.error()));
    return std::move(*texts);
}

}  // namespace qw::automation
