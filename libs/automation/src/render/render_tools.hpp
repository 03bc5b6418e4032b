// Read-only tools: one page as a PNG image, and the desktop commands with their state and tool.
#pragma once

#include <string_view>

#include "quirewell/automation/server.hpp"

namespace qw::automation {

constexpr double kMaxRenderDpi = 600;
constexpr double kDefaultRenderDpi = 96;
constexpr int kRenderPngLevel = 1;  // zlib's fastest: a page image is looked at once

// One page at "dpi" (1 to 600, default 96) as a PNG; the parsed file is reused while the document's
// bytes stay the same object.
Result<ToolResult> page_render(Server& server, std::string_view name, const json& args);

// {"commands": [...]}: every desktop command in table order with its label, menu, shortcut, whether
// it could run now for the optional "doc", and the first tool that automates it.
Result<json> command_list(Server& server, const json& args);

}  // namespace qw::automation
