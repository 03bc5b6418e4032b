// Finding equal copies of shareable objects (fonts, images, colour spaces...) and keeping one.
#pragma once

#include <cstddef>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/object.hpp"
#include "quirewell/crypt/primitives.hpp"

namespace qw::organize {

constexpr int kMaxMergePasses = 16;  // later passes only catch objects made equal by earlier ones

// Replaced object -> the earlier object that replaced it.
using MergeMap = std::unordered_map<cos::ObjectId, cos::ObjectId, cos::ObjectIdHash>;
using IdSet = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;

// Replaces listed objects by equal earlier ones (any object of the document with `include_all`),
// re-points the listed objects and deletes the replaced ones. Returns how many were replaced.
// `mapped`: files the streams' data lies in, whose pages leave resident memory after each stretch
// of candidates is hashed or compared (they are read again from the system's file cache).
std::size_t merge_identical_objects(cos::Document& document, const std::vector<cos::ObjectId>& ids,
                                    bool include_all, std::span<const cos::SharedBytes> mapped = {});

// Structural equality: entry order matters, hex and literal strings differ, 0 equals -0.
bool objects_equal(const cos::Object& a, const cos::Object& b);

// Equality for merging: entry order and the hex flag do not matter, 0 and -0 differ, references
// compare by the ends of their chains in the map.
bool same_content(const cos::Object& a, const cos::Object& b, const MergeMap& map);

// Feeds a form of the object into the hasher that is equal for objects of the same content.
void content_hash(const cos::Object& object, const MergeMap& map, crypt::SipHasher& hasher);

// The id at the end of the chain of replacements starting at `id`.
cos::ObjectId chain_end(cos::ObjectId id, const MergeMap& map);

// Whether a reference to a replaced object appears in the object (not following references).
bool references_any(const cos::Object& object, const MergeMap& map);

// Adds the ids of objects used as page resources (the /Resources reference and the entries of
// its category dictionaries) found in the object.
void collect_resource_refs(const cos::Document& document, const cos::Object& object, IdSet& ids);

// A copy with every reference replaced by the end of its chain.
cos::Object rewrite_references(const cos::Object& object, const MergeMap& map);

}  // namespace qw::organize
