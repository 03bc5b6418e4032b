// What the comment properties dialog opens with: a comment's look, author, subject, date and lock.
#pragma once

#include <cstdint>
#include <optional>

#include "quirewell/annot/edit.hpp"
#include "quirewell/engine/session.hpp"

namespace qw::engine {

// None when the document has no edit state or no such comment.
std::optional<annot::CommentDetails> comment_details(const OpenDocument& doc, std::uint64_t page, std::uint64_t index);

}  // namespace qw::engine
