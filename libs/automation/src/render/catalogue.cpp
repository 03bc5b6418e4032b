// Catalogue entries: page pictures and the command list.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// Both entries close with true then false, as page_render and command_list read the document
// without editing it.
void add_render_tools(std::vector<Tool>& out, const Shared&) {
    // The dpi limits are checked again in page_render against kMaxRenderDpi, so a new maximum has
    // to be set in both places.
    out.push_back({"page_render", R"T(Render a page)T",
                   R"T(Render one page to a PNG image (default 96 dpi, at most 600).)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"dpi", schema(R"J({"type":"number","minimum":1,"maximum":600})J")}}), {"doc", "page"}),
                   true, false});
    // The required list is empty because command_list also works with no document.
    out.push_back({"command_list", R"T(List commands)T",
                   R"T(Every registered Quirewell command with its menu, shortcut, whether it is enabled now, and the tool that automates it.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {}),
                   true, false});
}

}  // namespace qw::automation::tools::detail
