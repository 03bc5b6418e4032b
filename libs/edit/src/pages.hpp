// Page records and text lines shared by the stamp operations.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::edit::detail {

// The first index at or beyond `count`, if any.
std::optional<std::uint64_t> first_missing(std::span<const std::uint64_t> indices, std::size_t count);

// The record of a page as the walker would list it now: the page's current dictionary with the
// inherited entries of `listed` (the record from an earlier walk) filled in where it lacks them.
// Only the page object changes between the steps of one edit, so no new walk is needed.
pagetree::Page refreshed(const cos::Document& document, const pagetree::Page& listed);

// Lines at LF; a CR before the LF is dropped, a final LF starts no empty line.
std::vector<std::string> split_lines(std::string_view text);

// The page object's dictionary copied out of a Dictionary or Stream; none for anything else.
std::optional<cos::Object> page_object(const cos::Document& document, cos::ObjectId id);

}  // namespace qw::edit::detail
