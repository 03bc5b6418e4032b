// The checks behind the document and page arguments that need only the document's page count; the
// server looks the document up and passes its count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quirewell/automation/contract.hpp"

namespace qw::automation {

// "doc" as a positive id: "doc must be positive" below 1.
Result<std::int64_t> doc_arg(const json& args);
// Failed "no open document with id {id} (see doc_list)".
ToolError no_such_document(std::int64_t id);

// "page" as a 0-based index: "page {n} is out of range: the document has {count} pages".
Result<std::size_t> page_index(const json& args, std::size_t page_count);
// An insertion position named by `name` ("at", "to"), 1 to count + 1, as a 0-based index:
// "{name} must be between 1 and {count + 1} (the document has {count} pages)".
Result<std::size_t> position_index(const json& args, std::string_view name, std::size_t page_count);
// 1-based page numbers to 0-based indices, order and repeats kept: "page numbers start at 1 (got {n})".
Result<std::vector<std::size_t>> page_indices(std::span<const std::int64_t> pages);
// The required list "pages": "missing argument pages", then page_indices, then
// "pages must list at least one page" and the range check of page_index for the first page beyond.
Result<std::vector<std::size_t>> page_list_indices(const json& args, std::size_t page_count);

}  // namespace qw::automation
