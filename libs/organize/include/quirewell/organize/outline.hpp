// Bookmarks: the outline walk, its building blocks and the five edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quirewell/organize/organize.hpp"

namespace qw::organize {

constexpr std::size_t kMaxOutlineItems = 100'000;  // ids one outline walk visits at most

using BookmarkPath = std::vector<std::size_t>;
using VisitedIds = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;

struct OutlineError {
    enum class Kind { NoBookmark, MoveIntoItself, EmptyTitle, Organize, Pdf };

    Kind kind = Kind::NoBookmark;
    BookmarkPath path;  // NoBookmark
    Error organize;     // Organize
    cos::Error pdf;     // Pdf

    static OutlineError no_bookmark(BookmarkPath path) { return {Kind::NoBookmark, std::move(path)}; }
    static OutlineError move_into_itself() { return {Kind::MoveIntoItself}; }
    static OutlineError empty_title() { return {Kind::EmptyTitle}; }
    static OutlineError from(Error e) { return {Kind::Organize, {}, std::move(e)}; }
    static OutlineError from_pdf(cos::Error e) { return {Kind::Pdf, {}, {}, std::move(e)}; }

    friend bool operator==(const OutlineError&, const OutlineError&) = default;
};

std::string to_string(const OutlineError& error);

template <typename T>
using OutlineResult = std::expected<T, OutlineError>;

// ---- reading ----

// How far a reader of the outline goes; each reader keeps its own.
struct OutlineLimits {
    std::uint32_t depth = 0;     // items deeper than this (the first chain is at 0) are not read
    std::uint64_t siblings = 0;  // items one chain yields at most
};

struct OutlineNode {
    cos::Resolved item;  // the bookmark's dictionary
    std::vector<OutlineNode> children;
};

// The bookmark `first` names, its siblings through /Next and their children through /First, in
// chain order. A chain ends at an entry that is no dictionary or at a reference read before in
// the walk; items given directly are not tracked. Every reader of a document's bookmarks walks
// them through this.
std::vector<OutlineNode> read_outline_tree(const cos::Document& document, const cos::Object& first,
                                           OutlineLimits limits);

// ---- building blocks ----

std::optional<cos::ObjectId> outline_root(const cos::Document& document);

// The item's children in chain order; stops at a repeat or when `visited` holds kMaxOutlineItems.
std::vector<cos::ObjectId> outline_children(const cos::Document& document, std::uint32_t item, VisitedIds& visited);

struct FoundBookmark {
    cos::ObjectId item, parent;
};
OutlineResult<FoundBookmark> find_bookmark(const cos::Document& document, const BookmarkPath& path);

// The item at the path, or for the empty path the outline root (created when missing).
OutlineResult<cos::ObjectId> bookmark_parent(cos::Document& document, const BookmarkPath& path);

// Writes only when the value really changes; none removes the entry.
OutlineResult<void> set_outline_entry(cos::Document& document, cos::ObjectId id, cos::BytesView key,
                                      const std::optional<cos::Object>& value);

OutlineResult<void> relink_children(cos::Document& document, cos::ObjectId parent,
                                    const std::vector<cos::ObjectId>& children);

// Rewrites every Count from the open states; iterative, so deep outlines cannot exhaust the stack.
OutlineResult<void> recount_outline(cos::Document& document);
OutlineResult<std::int64_t> count_outline_items(cos::Document& document, cos::ObjectId item, bool is_root,
                                                VisitedIds& visited);

// [page /XYZ null null null]
OutlineResult<cos::Object> page_destination(const cos::Document& document, std::size_t page);

// ---- edits ----

OutlineResult<BookmarkPath> add_bookmark(cos::Document& document, const BookmarkPath& parent, std::size_t position,
                                         std::string_view title, std::size_t page);
OutlineResult<void> rename_bookmark(cos::Document& document, const BookmarkPath& path, std::string_view title);
OutlineResult<void> delete_bookmark(cos::Document& document, const BookmarkPath& path);
OutlineResult<BookmarkPath> move_bookmark(cos::Document& document, const BookmarkPath& path,
                                          const BookmarkPath& new_parent, std::size_t position);
OutlineResult<void> set_bookmark_destination(cos::Document& document, const BookmarkPath& path, std::size_t page);

}  // namespace qw::organize
