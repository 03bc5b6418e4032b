// The JSON forms in which tools describe a document: its protection, its bookmark trees and the
// structure report that doc_info shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quirewell/automation/contract.hpp"
#include "quirewell/automation/pretty_json.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/render/inspect.hpp"

namespace qw::automation {

// {"protected": false} without protection; otherwise "protected" true, "method", "pending",
// "printing" ("high", "low" or "none") and the six permission flags. Owner access (opened with the
// owner password, protection not pending) allows everything.
json permissions_json(const std::optional<engine::SecuritySummary>& security);
// permissions_json of the document's security summary.
json document_permissions(const engine::OpenDocument& document);

// {"title", "page" (1-based or null), "children"} per bookmark.
json outline_json(std::span<const render::OutlineItem> items);
// As outline_json, with each bookmark's "path" of 1-based positions (under `parent`) and "open".
json bookmark_tree(std::span<const render::OutlineItem> items, std::span<const std::int64_t> parent);

// The structure-report members of doc_info: "pdf_version", "file_size", the information entries,
// "tagged", "has_javascript", "xfa", "pages", "outline", "annotations", "fields", "links",
// "layers", "attachments", "fonts" and "warnings".
json report_json(const render::DocumentReport& report);
// The same members written as text, without the tree; the long lists are written when the
// members are (PrettyMembers::set_later), so `report` must live until then.
void write_report_members(const render::DocumentReport& report, PrettyMembers& members);

}  // namespace qw::automation
