// Storing a page's content after the interpreter rewrote it.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/interp.hpp"
#include "quirewell/redact/redact.hpp"

namespace qw::redact::detail {

// The names of the resource category the content uses.
std::set<cos::Bytes> used_names(std::span<const std::vector<std::uint8_t>> streams, cos::BytesView category);

// The page's /Resources resolved and copied (inherited ones included); empty when unusable.
cos::Dictionary page_resources(const cos::Document& document, const cos::Dictionary& page);

// Stores the rewritten streams as new Flate streams and the page with its /Contents array and a
// direct copy of its resources, naming the added XObjects and no longer naming what the content
// stopped drawing. Returns the decoded streams after the change, or none when nothing changed.
Result<std::optional<std::vector<std::vector<std::uint8_t>>>> store_rewritten_page(
    cos::Document& document, const pagetree::Page& page, const PageContents& contents, cos::Dictionary resources,
    const interp::Outcome& outcome, bool drop_added_marker);

}  // namespace qw::redact::detail
