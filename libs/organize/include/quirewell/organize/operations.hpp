// Page operations: rotate, move, duplicate, insert blank, delete (with clean-up) and replace.
// Each validates its selection before it changes anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quirewell/organize/organize.hpp"

namespace qw::organize {

using Selection = std::vector<std::size_t>;

// Turns each selected page by the angle truncated to a multiple of 90 (a page listed twice turns twice).
Result<void> rotate_pages(cos::Document& document, const Selection& pages, std::int64_t angle);

// The selected pages, in page order, go to `target` counted among the other pages.
Result<void> move_pages(cos::Document& document, const Selection& pages, std::size_t target);

// Copies of the selected pages, in page order, after the last selected page. `removed_signatures`,
// when given, gets the names of the signature fields copied unsigned.
Result<void> duplicate_pages(cos::Document& document, const Selection& pages,
                             std::vector<std::string>* removed_signatures = nullptr);

// A page with an empty resource dictionary and no content; the size must be finite.
Result<cos::ObjectId> insert_blank_page(cos::Document& document, std::size_t position, double width, double height);

// Removes the pages, detaches their widgets' fields and the destinations that led to them.
Result<void> delete_pages(cos::Document& document, const Selection& pages);

// The selected pages keep their objects and other entries but take the source pages' content,
// resources, boxes and rotation.
Result<void> replace_pages(cos::Document& document, const Selection& pages, const cos::Document& source,
                           const Selection& source_pages);

// Removes the fields of the pages' widgets from the form, and parents left without kids.
Result<void> detach_widget_fields(cos::Document& document, const std::vector<cos::ObjectId>& removed);

// Removes bookmark and link destinations (and GoTo actions) that lead to removed pages, and an
// opening view that does.
Result<void> fix_destinations(cos::Document& document, const std::vector<cos::ObjectId>& removed,
                              const std::vector<PageEntry>& remaining);

// Takes the removed pages out of the structure tree and the article threads.
Result<void> drop_page_references(cos::Document& document, const std::vector<cos::ObjectId>& removed);

}  // namespace qw::organize
