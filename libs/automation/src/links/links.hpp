// The link tools: listing, adding, editing and deleting links, removing them all, and linking the
// web addresses written in the page text. Rectangles are in points on the displayed page.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "quirewell/annot/links.hpp"
#include "quirewell/automation/contract.hpp"

namespace qw::automation {
struct Server;
}

namespace qw::automation::links {

Result<json> link_list(Server& server, const json& args);
Result<json> link_add(Server& server, const json& args);
Result<json> link_edit(Server& server, const json& args);
Result<json> link_delete(Server& server, const json& args);
Result<json> links_remove(Server& server, const json& args);
Result<json> links_from_urls(Server& server, const json& args);

// A link as its page and /Annots position (both 0-based) and its current look.
struct LinkRef {
    std::size_t page = 0;
    std::size_t index = 0;
    annot::LinkAppearance style;
};

// "page" and "index" (1-based): "page {} has no link {} (see link_list)".
Result<LinkRef> link_ref(Server& server, const json& args);
// "rect" as a loose list of exactly four numbers ("rect must be 4 numbers"), in PDF space.
Result<std::optional<std::array<double, 4>>> read_link_rect(Server& server, const json& args, std::size_t page);
// "url" or "to_page" (1-based), not both.
Result<std::optional<annot::LinkTarget>> read_link_target(Server& server, const json& args);
// visible, color, width (clamped to 1 to 3) and highlight applied over `start`.
Result<annot::LinkAppearance> read_link_style(const json& args, annot::LinkAppearance start);

}  // namespace qw::automation::links
