// The text of pages, searches over it, and the lines, paragraphs and images a page lists.
#pragma once

#include "quirewell/automation/server.hpp"

namespace qw::automation {

constexpr std::int64_t kDefaultFindLimit = 500;
// A longer query is refused: every page's search normalises it again, so its length multiplies.
constexpr std::size_t kMaxQueryBytes = 65536;

Result<json> text_extract(Server& server, const json& args);
Result<json> text_find(Server& server, const json& args);
Result<json> text_lines(Server& server, const json& args);
Result<json> text_paragraphs(Server& server, const json& args);
Result<json> page_images(Server& server, const json& args);

}  // namespace qw::automation
