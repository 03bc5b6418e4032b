// Catalogue entries: page text, paragraphs and the images of a page.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// Adds the entries that text_tools.cpp answers. Their order here doesn't set the order shown,
// because tool_table sorts by kCatalogueOrder; a new tool needs its name there too.
void add_text_tools(std::vector<Tool>& out, const Shared&) {
    // Has no command, so find_command can't return it; only its name leads to it. Leaving out
    // "pages" selects the whole document.
    out.push_back({"text_extract", R"T(Extract text)T",
                   R"T(Extract the text of some or all pages, in reading order.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to extract (default: all))T")}}), {"doc"}),
                   true, false});
    // The default of 500 is written into the description by hand and has to follow
    // kDefaultFindLimit.
    out.push_back({"text_find", R"T(Find text)T",
                   R"T(Find a phrase (case-insensitive, whitespace-normalised) and return each match with its page and line rectangles in points (origin top-left).)T",
                   "edit.find", object_schema(properties({
                {"doc", doc_property()},
                {"query", schema(R"J({"type":"string","minLength":1})J")},
                {"limit", schema(R"J({"type":"integer","minimum":1,"description":"Maximum matches (default 500)."})J")}}), {"doc", "query"}),
                   true, false});
    // This command name is shared with page_images and text_paragraphs. find_command returns the
    // first match in catalogue order, and text_lines comes before those two there.
    out.push_back({"text_lines", R"T(List text lines)T",
                   R"T(The lines of existing text on a page (Edit a PDF ▸ Edit text): number, text, box (top-left-origin points), font and size. Use the number with text_edit.)T",
                   "edit.edit_text", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()}}), {"doc", "page"}),
                   true, false});
    out.push_back({"page_images", R"T(List page images)T",
                   R"T(The images a page draws (Edit a PDF): number, box (top-left-origin points), pixel size and resource name.)T",
                   "edit.edit_text", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()}}), {"doc", "page"}),
                   true, false});
    // Two numberings meet here: the paragraph's own number, and line numbers that count from 1 as
    // text_lines does.
    out.push_back({"text_paragraphs", R"T(List paragraphs)T",
                   R"T(The paragraphs on a page (lines grouped by font, size, alignment and spacing): number, text, its line numbers, box (top-left-origin points), font and size. Use the number with text_edit's paragraph.)T",
                   "edit.edit_text", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()}}), {"doc", "page"}),
                   true, false});
}

}  // namespace qw::automation::tools::detail
