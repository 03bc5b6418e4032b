// DOCX, RTF and HTML documents from analysed pages. Each writer is deterministic: the same pages
// and title give the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/export/layout.hpp"

namespace qw::export_ {

std::vector<std::uint8_t> write_docx(std::span<const Page> pages, std::string_view title);
std::string docx_run(std::string_view text, bool bold, bool italic, double size);
std::string docx_table(const Table& table);

std::string write_rtf(std::span<const Page> pages);
std::string escape_rtf(std::string_view text);

std::string write_html(std::span<const Page> pages, std::string_view title);

}  // namespace qw::export_
