// Hidden information: the nine categories, their inventory, the pass that finds and removes content
// nobody sees, removal by category and sanitising.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/redact.hpp"

namespace qw::redact {

enum class HiddenCategory : std::uint8_t {
    Metadata = 0,
    Attachments = 1,
    Comments = 2,
    FormFields = 3,
    HiddenText = 4,
    HiddenLayers = 5,
    Bookmarks = 6,
    LinksActionsScripts = 7,
    PrivateData = 8,
};
constexpr std::size_t kHiddenCategoryCount = 9;

// "metadata", "attachments", "comments", "form-fields", "hidden-text", "hidden-layers", "bookmarks",
// "links-actions-scripts", "private-data".
std::string_view category_key(HiddenCategory category);
// "Metadata", "File attachments", ... as reports show them.
std::string_view category_label(HiddenCategory category);
// The category of a key, compared exactly.
std::optional<HiddenCategory> category_from_key(std::string_view key);

struct HiddenItem {
    HiddenCategory category = HiddenCategory::Metadata;
    std::uint64_t count = 0;
    friend bool operator==(const HiddenItem&, const HiddenItem&) = default;
};

constexpr std::uint32_t kMaxOutlineDepth = 64;         // outline levels counted
constexpr std::uint64_t kMaxOutlineSiblings = 100'000;  // items counted on one outline level

// Nine lines, one per category in category order. Never fails and never changes the document.
std::vector<HiddenItem> hidden_inventory(const cos::Document& document);

// Counts (or with `remove`, removes) invisible text and the content of hidden layers on every page.
Result<std::uint64_t> hidden_content(cos::Document& document, bool hidden_text, bool hidden_layers, bool remove);

// The optional-content groups that are off in the default configuration.
std::vector<cos::ObjectId> hidden_layer_groups(const cos::Document& document);

// Removes the listed categories; the report holds each listed category's count before removal,
// zero counts left out. NoMarks when there is no catalog or nothing listed was found.
Result<std::vector<HiddenItem>> remove_hidden(cos::Document& document, std::span<const HiddenCategory> categories);
// Every category removed; a clean document gives an empty report. The next save is a full rewrite.
Result<std::vector<HiddenItem>> sanitize(cos::Document& document);

// ---- readers shared by the inventory and the removal ----

std::optional<std::pair<cos::ObjectId, cos::Dictionary>> catalog(const cos::Document& document);
std::optional<cos::Dictionary> entry_dictionary(const cos::Document& document, const cos::Dictionary& dict,
                                                cos::BytesView key);
std::vector<cos::ObjectId> collect_refs(std::span<const cos::Object> objects);
// Leaves of a name tree; each node counted once.
std::uint64_t name_tree_count(const cos::Document& document, const cos::Dictionary& node, std::uint32_t depth);
// Items of an outline tree; each item counted once.
std::uint64_t outline_count(const cos::Document& document, const cos::Object* first, std::uint32_t depth);
// Copies of the dictionaries of every page's annotations, page by page in /Annots order.
std::vector<cos::Dictionary> page_annotation_dictionaries(const cos::Document& document,
                                                          std::span<const pagetree::Page> pages);

}  // namespace qw::redact
