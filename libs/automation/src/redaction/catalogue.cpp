// Catalogue entries: redaction and hidden information.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// Appends the five entries in a fixed order to the caller's list and leaves what is already there
// alone. The Shared argument is unnamed because these entries need nothing from it. In the closing
// pair of booleans, doc_hidden_info, which changes nothing, has true then false, while the four
// that edit have false first.
void add_redaction_tools(std::vector<Tool>& out, const Shared&) {
    // Only doc is listed as required, so the schema alone accepts a call with no rect, find,
    // pattern or whole_pages, or with several of them. The rule that exactly one is given is kept
    // by redact_mark, which counts them. The pattern names here must stay names that
    // kind_from_name knows, or a listed choice would be refused as unknown.
    out.push_back({"redact_mark", R"T(Mark for redaction)T",
                   R"T(Mark content for redaction (nothing is removed until redact_apply). One of: rect [x0, y0, x1, y1] (points from the top-left of the displayed page) with page; find (text, every match); pattern (phone, email, credit-card, ssn, date: every match, Acrobat's Search & Redact patterns); whole_pages: true. find, pattern and whole_pages work on pages (default all). overlay: text shown on the box once applied; fill: box colour (default black). Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"rect", schema(R"J({"type":"array","items":{"type":"number"},"minItems":4,"maxItems":4,"description":"[x0, y0, x1, y1] in points from the top-left corner of the displayed page, y growing downward."})J")},
                {"find", schema(R"J({"type":"string","minLength":1})J")},
                {"pattern", schema(R"J({"type":"string","enum":["phone","email","credit-card","ssn","date"]})J")},
                {"whole_pages", flag()},
                {"pages", page_list(R"T(to search or mark (default: all))T")},
                {"overlay", text()},
                {"fill", schema(R"J({"type":"string","description":"#RRGGBB or a colour name."})J")},
                {"author", text()}}), {"doc"}),
                   false, false});
    // Leaving pages out is not the same as an empty list: redact_apply then hands the engine no
    // page list at all, which stands for every mark.
    out.push_back({"redact_apply", R"T(Apply redactions)T",
                   R"T(Apply the redaction marks (all, or those on pages): text, images, vectors, comments and form fields under them are removed for good and boxes are drawn in their place. A verification pass fails the operation if anything readable remains. Undoable until saved; the saved file no longer contains the content.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(whose marks to apply (default: all))T")}}), {"doc"}),
                   false, true});
    out.push_back({"redact_clear", R"T(Remove redaction marks)T",
                   R"T(Remove every redaction mark without applying it. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   false, true});
    // The category names in this text are the same keys that doc_remove_hidden lists in its enum,
    // so a caller can pass a reported category straight back.
    out.push_back({"doc_hidden_info", R"T(Find hidden information)T",
                   R"T(What Remove Hidden Information would remove, by category (metadata, attachments, comments, form-fields, hidden-text, hidden-layers, bookmarks, links-actions-scripts, private-data) with counts.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // A new category has to be added to this enum, to the text of doc_hidden_info and to the keys
    // that category_from_key knows. Leaving categories out selects the full sanitize, while an
    // empty list passes this schema but is turned down by category_list.
    out.push_back({"doc_remove_hidden", R"T(Remove hidden information / Sanitize)T",
                   R"T(Remove the listed categories (see doc_hidden_info), or every category when none are listed (Sanitize Document). Form fields are flattened so their values stay visible. The next save rewrites the whole file. Undoable until saved.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"categories", schema(R"J({"type":"array","items":{"type":"string","enum":["metadata","attachments","comments","form-fields","hidden-text","hidden-layers","bookmarks","links-actions-scripts","private-data"]}})J")}}), {"doc"}),
                   false, true});
}

}  // namespace qw::automation::tools::detail
