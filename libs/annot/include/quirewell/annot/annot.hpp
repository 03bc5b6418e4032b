// Comments: page and comment lookup, flags and listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quirewell/annot/dict.hpp"
#include "quirewell/annot/error.hpp"
#include "quirewell/annot/model.hpp"
#include "quirewell/cos/document.hpp"

namespace qw::annot {

constexpr std::int64_t kLockedFlag = 128;

// The page object ids in page order; "the document has no page tree" without a usable /Root /Pages.
Result<std::vector<cos::ObjectId>> page_object_ids(const cos::Document& document);

// The page entry listing its annotations.
inline constexpr std::string_view kAnnotsKey = "Annots";

// A page's /Annots array, its references followed, for every reader of a page's annotations;
// Null when the page has none. The page dictionary is to outlive the view.
cos::Resolved page_annots(const cos::Document& document, const cos::Dictionary& page);

// The items of the page's /Annots array; empty when it has none.
std::vector<cos::Object> page_annotations(const cos::Document& document, std::uint32_t page);

struct PageEntries {
    cos::ObjectId page;
    std::vector<cos::Object> items;  // the page's /Annots items
};
// The page's annotation list, once (page index, /Annots position) is known to address an entry.
Result<PageEntries> page_entries(const cos::Document& document, std::size_t page, std::size_t index);

struct Location {
    cos::ObjectId page;
    cos::ObjectId annotation;
    friend bool operator==(const Location&, const Location&) = default;
};

// The annotation at (page index, /Annots position). A direct annotation dictionary is first stored as
// an object of its own and referenced from the same position, so it can be edited.
Result<Location> locate_comment(cos::Document& document, std::size_t page, std::size_t index);

// /F as an integer (a real truncated with saturation); 0 when missing or not a number.
std::int64_t annotation_flags(const cos::Document& document, std::uint32_t annotation);

// Every markup annotation, page by page and top to bottom. Never fails and never changes the document.
std::vector<Comment> list_comments(const cos::Document& document);
// As list_comments, over these page objects (by number) as the pages in order.
std::vector<Comment> list_comments(const cos::Document& document, std::span<const std::uint32_t> pages);
// As many as list_comments lists, without reading them.
std::size_t count_comments(const cos::Document& document);

// One entry of a page's /Annots as the comment list and the counts take it: the comment it is
// (an annotation with a /Subtype name other than a link, pop-up or widget), and whether it is a link.
struct ReadAnnotation {
    std::optional<Comment> comment;
    bool link = false;
};
ReadAnnotation read_annotation(const cos::Document& document, const cos::Dictionary& annotation, std::size_t page,
                               std::size_t index);
// Whether read_annotation reads more of the annotation than its /Subtype: it is a comment.
bool is_comment(const cos::Dictionary& annotation);
// In list_comments's order: page by page, top edge down (floats in total order), equal tops as they came.
void sort_comments(std::vector<Comment>& comments);

// What the pages' /Annots hold: every entry that is a dictionary, links, widgets and pop-ups too,
// and the links among them.
struct AnnotationCounts {
    std::uint64_t annotations = 0;
    std::uint64_t links = 0;
    friend bool operator==(const AnnotationCounts&, const AnnotationCounts&) = default;
};
AnnotationCounts count_annotations(const cos::Document& document);

}  // namespace qw::annot
