// Catalogue entries: links.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

namespace {

// The rectangle, destination and look that link_add and link_edit both take, after `own`.
json link_properties(std::initializer_list<std::pair<std::string_view, json>> own) {
    // `own` goes in first and the shared properties are merged over it. update replaces a key that
    // both hold, so a tool cannot give its own version of "rect" or "url" this way.
    json out = properties(own);
    out.update(properties({
        {"rect", rect()},
        {"url", text()},
        {"to_page", positive()},
        {"visible", flag()},
        {"color", text()},
        {"width", number()},
        {"highlight", schema(R"J({"type":"string","enum":["none","invert","outline","inset"]})J")}}));
    return out;
}

}  // namespace

// Each entry fills Tool by position, so the order of the values matters. The last two flags are
// true, false for the listing tool, false, true for the two that delete, and false, false for
// those that create or change links.
void add_links_tools(std::vector<Tool>& out, const Shared&) {
    out.push_back({"link_list", R"T(List links)T",
                   R"T(Every link: page, 1-based index (for link_edit/link_delete), rect (points from the top-left of the page), and where it goes (url or to_page).)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // The schema requires rect but no destination, since either url or to_page will do. link_add
    // itself refuses a call with neither or with both.
    out.push_back({"link_add", R"T(Add a link)T",
                   R"T(Add a link over rect on page that opens url or goes to to_page. Appearance: visible (rectangle), color, width 1-3, highlight none/invert/outline/inset. Undoable.)T",
                   "edit.link", object_schema(link_properties({
                {"doc", doc_property()},
                {"page", positive()}}), {"doc", "page", "rect"}),
                   false, false});
    // Only the arguments that locate the link are required; what is left out stays as it is in
    // link_edit.
    out.push_back({"link_edit", R"T(Edit a link)T",
                   R"T(Change a link's rect, destination (url or to_page) or appearance. Undoable.)T",
                   std::nullopt, object_schema(link_properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"index", positive()}}), {"doc", "page", "index"}),
                   false, false});
    // Page and index are both required because the link is looked up by the two together.
    out.push_back({"link_delete", R"T(Delete a link)T",
                   R"T(Delete one link (page, index from link_list). Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"index", positive()}}), {"doc", "page", "index"}),
                   false, true});
    // A document where no unlinked address is found gives an error, not an empty list.
    out.push_back({"links_from_urls", R"T(Create links from URLs)T",
                   R"T(Find web addresses (http://, https://, www.) in the text of every page and make them clickable links. Returns the URLs. Undoable.)T",
                   "edit.links_from_urls", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   false, false});
    // Succeeds on a document without links too, and then reports 0 removed.
    out.push_back({"links_remove", R"T(Remove all links)T",
                   R"T(Remove every link in the document. Undoable.)T",
                   "edit.remove_links", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   false, true});
}

}  // namespace qw::automation::tools::detail
