/*
 * Turns the page and document numbers in tool arguments into checked values. Callers count pages
 * from 1 and the code from 0, so the conversions happen here, after the range check, and error
 * messages go back to counting from 1. Single pages, insert positions and lists each have their
 * own reader, since their limits differ.
 */
#include "quirewell/automation/pages.hpp"

namespace qw::automation {

namespace {

ToolError out_of_range(std::int64_t page, std::size_t page_count) {
    return ToolError::invalid(fmt::format("page {} is out of range: the document has {} pages", page, page_count));
}

// Testing for at least 1 first keeps a negative value from becoming a huge unsigned one in the
// cast. With `last` 0 nothing is accepted.
bool in_pages(std::int64_t value, std::size_t last) {
    return value >= 1 && static_cast<std::uint64_t>(value) <= last;
}

}  // namespace

Result<std::int64_t> doc_arg(const json& args) {
    auto id = arg_int(args, "doc");
    if (!id) return id;
    if (*id < 1) return std::unexpected(ToolError::invalid("doc must be positive"));
    return *id;
}

ToolError no_such_document(std::int64_t id) {
    return ToolError::failed(fmt::format("no open document with id {} (see doc_list)", id));
}

Result<std::size_t> page_index(const json& args, std::size_t page_count) {
    auto page = arg_int(args, "page");
    if (!page) return std::unexpected(std::move(page.error()));
    if (!in_pages(*page, page_count)) return std::unexpected(out_of_range(*page, page_count));
    return static_cast<std::size_t>(*page - 1);
}

Result<std::size_t> position_index(const json& args, std::string_view name, std::size_t page_count) {
    auto position = arg_int(args, name);
    if (!position) return std::unexpected(std::move(position.error()));
    // A position may also lie just after the last page: with 3 pages, 1 to 4 are valid, and 4
    // gives index 3, the end.
    const std::uint64_t last = static_cast<std::uint64_t>(page_count) + 1;
    if (!in_pages(*position, last))
        return std::unexpected(ToolError::invalid(
            fmt::format("{} must be between 1 and {} (the document has {} pages)", name, last, page_count)));
    return static_cast<std::size_t>(*position - 1);
}

// Checks only the lower bound, as it has no page count; page_list_indices adds the upper one.
// Order and duplicates are kept.
Result<std::vector<std::size_t>> page_indices(std::span<const std::int64_t> pages) {
    std::vector<std::size_t> out;
    out.reserve(pages.size());
    for (std::int64_t page : pages) {
        if (page < 1) return std::unexpected(ToolError::invalid(fmt::format("page numbers start at 1 (got {})", page)));
        out.push_back(static_cast<std::size_t>(page - 1));
    }
    return out;
}

Result<std::vector<std::size_t>> page_list_indices(const json& args, std::size_t page_count) {
    auto pages = opt_int_list(args, "pages");
    if (!pages) return std::unexpected(std::move(pages.error()));
    if (!*pages) return std::unexpected(ToolError::invalid("missing argument pages"));
    auto indices = page_indices(**pages);
    if (!indices) return indices;
    if (indices->empty()) return std::unexpected(ToolError::invalid("pages must list at least one page"));
    for (std::size_t index : *indices)
        if (index >= page_count) return std::unexpected(out_of_range(static_cast<std::int64_t>(index) + 1, page_count));
    return indices;
}

}  // namespace qw::automation
