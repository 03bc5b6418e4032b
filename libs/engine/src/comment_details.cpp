/*
 * Looks up one comment's details by page and index in the edit state's model; without an edit
 * state there are none to give.
 */
#include "quirewell/engine/comment_details.hpp"

#include "quirewell/engine/document_access.hpp"

namespace qw::engine {

std::optional<annot::CommentDetails> comment_details(const OpenDocument& doc, std::uint64_t page, std::uint64_t index) {
    // Only read here.
    const std::optional<EditState>& state = DocumentAccess::edit_state(const_cast<OpenDocument&>(doc));
    if (!state) return std::nullopt;
    return annot::comment_details(state->document, page, index);
}

}  // namespace qw::engine
