// Storing a page's content after the interpreter rewrote it.
#pragma once

#include <set>
#include <span>
#include <vector>

#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/interp.hpp"
#include "quirewell/redact/redact.hpp"

namespace qw::redact::detail {

// A dictionary, or a stream's dictionary; null for anything else.
inline const cos::Dictionary* dict_of(const cos::Object& object) {
    if (const auto* d = object.as_dictionary()) return d;
    if (const auto* s = object.as_stream()) return &s->dict;
    return nullptr;
}

// The XObject names the content draws with Do.
std::set<cos::Bytes> drawn_names(std::span<const std::vector<std::uint8_t>> streams);

// The property-list names that BDC and DP operations use.
std::set<cos::Bytes> property_names(std::span<const std::vector<std::uint8_t>> streams);

// The page's /Resources resolved and copied (inherited ones included); empty when unusable.
cos::Dictionary page_resources(const cos::Document& document, const cos::Dictionary& page);

// Stores the rewritten streams as new Flate streams and the page with its /Contents array and a
// direct copy of its resources, naming the added XObjects and no longer naming what the content
// stopped drawing. Returns the decoded streams after the change, or none when nothing changed.
Result<std::optional<std::vector<std::vector<std::uint8_t>>>> store_rewritten_page(
    cos::Document& document, const pagetree::Page& page, const PageContents& contents, cos::Dictionary resources,
    const interp::Outcome& outcome, bool drop_added_marker);

}  // namespace qw::redact::detail
