// Comments and form-field widgets drawn into page content from their appearances and removed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/edit/error.hpp"

namespace qw::edit {

constexpr std::uint32_t kMaxFieldDepth = 64;  // bounds cycles and very deep field trees

// The number of appearances drawn.
Result<std::uint64_t> flatten(cos::Document& document, std::span<const std::uint64_t> pages, bool comments, bool fields);

// Every element resolved must be a number; none otherwise.
std::optional<std::vector<double>> read_number_array(const cos::Document& document, const cos::Object* object);

using WidgetSet = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;
// Fields already pruned and whether each stays; a field still being pruned counts as staying, so
// a field listed again, or under itself, is pruned once.
using PrunedFields = std::unordered_map<cos::ObjectId, bool, cos::ObjectIdHash>;
// Whether the field stays once the removed widgets are gone from the tree below it.
bool prune_field(cos::Document& document, cos::ObjectId field, const WidgetSet& widgets, std::uint32_t depth,
                 PrunedFields& pruned);

}  // namespace qw::edit
