// Destinations of links and bookmarks, and flattening of name trees.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "quirewell/cos/document.hpp"

namespace qw::optimize {

constexpr std::size_t kMaxNameTreeDepth = 64;  // name-tree nodes deeper than this are not read

struct NameTreeEntry {
    cos::Bytes key;
    cos::Object value;  // as stored, possibly a Reference
};

struct NameTreeEntries {
    std::vector<NameTreeEntry> entries;
    bool truncated = false;  // nodes below kMaxNameTreeDepth were left unread
};

using PageSet = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;
using NameSet = std::unordered_set<cos::Bytes>;

// The catalog's /Names /Dests value as stored.
std::optional<cos::Object> named_destinations_tree(const cos::Document& document, const cos::Dictionary& catalog);

// Breadth first, each referenced node once.
NameTreeEntries name_tree_entries(const cos::Document& document, const cos::Object& root);

// The /Dest of a link or outline item, else the /D of its /GoTo action.
std::optional<cos::Object> link_destination(const cos::Document& document, const cos::Dictionary& dict);

bool destination_is_valid(const cos::Object& destination, const PageSet& pages, std::uint64_t page_count,
                          const NameSet& names);

cos::Object resolve_owned(const cos::Document& document, const cos::Object& value);

}  // namespace qw::optimize
