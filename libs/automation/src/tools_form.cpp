// Catalogue entries 25 to 42: forms, redaction, hidden information and printing.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// Appends eighteen tool descriptions for forms, stamps, redaction, hidden information and printing
// to the caller's vector; no document work happens here. An entry is filled by position: name,
// title, description, an optional dotted identifier, the argument schema and two flags, so
// swapping the flags still compiles. Several entries describe steps of one flow: field names from
// form_fields feed the form_* tools, redact_mark precedes redact_apply, and printers supplies
// names for doc_print. Rules that span several arguments live in the description text, as the
// schemas check arguments one at a time.
void add_form_tools(std::vector<Tool>& out, const Shared& shared) {
    // The R"T(...)T" literals let titles and descriptions hold quotes, brackets and line-free
    // prose unescaped. Such a literal ends at the first )T followed by a quote, so that sequence
    // must not occur inside the text.
    out.push_back({"form_fields", R"T(List form fields)T",
                   R"T(Every interactive form field: name, type (text, checkbox, radio, combo, list, button, signature), value, options, page and rect (top-left-origin points), read-only and required flags.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // The schema says just that values is an object; which JSON type suits which field is told in
    // the description alone. For example, {"Text1": "42", "Check Box1": true, "List Box1": ["a",
    // "b"]} sets a text field, ticks a box and selects two list items in one undo step.
    out.push_back({"form_fill", R"T(Fill in form fields)T",
                   R"T(Set several fields at once (one undo step). values maps field names (from form_fields) to: a string for text fields, combo boxes and radio groups (an option), true/false for check boxes, an array of strings for multi-select lists. Appearances are regenerated so every viewer shows the values.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"values", schema(R"J({"type":"object","description":"Field name → value."})J")}}), {"doc", "values"}),
                   false, false});
    // Resetting is not the same as blanking: a field whose default was set to "N/A" through
    // form_set_props returns to "N/A". Leaving out fields widens the call to the whole form, which
    // is why fields is absent from the required list.
    out.push_back({"form_reset", R"T(Clear form)T",
                   R"T(Reset fields to their default values: all of them, or only those listed. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"fields", texts()}}), {"doc"}),
                   false, true});
    // The type enum is wider than the list form_fields reports: date and image can be asked for
    // here but are not named there. Several properties matter for one type only, such as group and
    // export for radio, caption for button, and editable for combo, yet the schema accepts them
    // with any type. Two radio calls with the same group and exports "A" and "B" give one group
    // with two choices.
    out.push_back({"form_add_field", R"T(Prepare form: add a field)T",
                   R"T(Add a form field on a page. type: text, date, checkbox, radio, combo, list, button, image (a picture placeholder; fill it with form_set_image), signature. rect in points from the top-left of the displayed page [x0, y0, x1, y1]. name defaults to Acrobat's next free name (Text1, Check Box1, Group1, Dropdown1, List Box1, Button1, Image1, Signature1, Date1). Radio buttons join the radio group named by group (a new group otherwise) with the export value export. Returns the field's name. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"type", schema(R"J({"type":"string","enum":["text","date","checkbox","radio","combo","list","button","image","signature"]})J")},
                {"rect", rect()},
                {"name", text()},
                {"multiline", flag()},
                {"group", schema(R"J({"type":"string","description":"Radio group to join."})J")},
                {"export", schema(R"J({"type":"string","description":"Radio button export value (default Choice1)."})J")},
                {"options", schema(R"J({"type":"array","items":{"type":"string"},"description":"Combo box / list box items."})J")},
                {"editable", schema(R"J({"type":"boolean","description":"Combo box accepts typed text."})J")},
                {"multi_select", flag()},
                {"caption", schema(R"J({"type":"string","description":"Button label."})J")}}), {"doc", "page", "type", "rect"}),
                   false, false});
    // Two page numbers meet here: page is the target in the open document, file_page the source
    // page inside path. With page 3 and file_page 2, the second page of the picture file lands on
    // page 3. at is a centre point, not a corner, so [100, 200] puts the middle of the stamp 100
    // pt from the left and 200 pt from the top. This is the one entry in this function with a
    // dotted identifier instead of std::nullopt.
    out.push_back({"stamp_custom", R"T(Add a custom stamp)T",
                   R"T(Stamp a picture: a PDF page (file_page, default 1) or an image file, centred at at [x, y] (points from the top-left of the displayed page) at its natural size, at most 200 pt. name labels it (default: the file name). Undoable.)T",
                   "comment.stamp", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"path", text()},
                {"at", schema(R"J({"type":"array","items":{"type":"number"},"minItems":2,"maxItems":2})J")},
                {"file_page", positive()},
                {"name", text()},
                {"author", text()}}), {"doc", "page", "path", "at"}),
                   false, false});
    // Works on a field that already exists, so an image field is made with form_add_field first
    // and its returned name is passed as field. All three arguments are required, since neither
    // the field nor the picture has a default.
    out.push_back({"form_set_image", R"T(Set an image field's picture)T",
                   R"T(Show an image file (PNG, JPEG, TIFF, GIF or BMP) in an image field or button, scaled to fit and centred (what clicking an image field does). Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"field", text()},
                {"path", text()}}), {"doc", "field", "path"}),
                   false, false});
    // field finds the field by its present name and name gives it a new one, so later calls must
    // use the new name. Zero is a real setting for max_length and font_size, hence minimum 0. An
    // omitted property stays as it was, so "" for default (off, on a check box) differs from
    // leaving it out. format, validate and calculate declare no type because they take either an
    // object or the string "none". The backslashes before quotes in these literals are JSON
    // escapes that the raw string passes on; without them the JSON text would break. Notation
    // "Price * Qty" with 4 and 3 yields 12.
    out.push_back({"form_set_props", R"T(Field properties)T",
                   R"T(Change a field's properties (General and Options tabs): name (renames it), tooltip, read_only, required, multiline, max_length (0 = no limit), options (combo/list items), font_size (0 = auto), rect (position), format, validate, calculate (Acrobat's Format/Validate/Calculate tabs, run natively: values are checked, formatted and recalculated as in Acrobat). Options tab: align (left, center, right), default (the value Reset form restores; for check boxes and radio buttons their on state, "" for off), flags { scroll, rich_text, password, file_select, spell_check, comb (needs max_length), sort, editable, multi_select, commit_immediately }, check_style (check boxes and radio buttons: check, circle, cross, diamond, square, star). Only the given ones change. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"field", schema(R"J({"type":"string","description":"The field's current name."})J")},
                {"name", text()},
                {"tooltip", text()},
                {"read_only", flag()},
                {"required", flag()},
                {"multiline", flag()},
                {"max_length", schema(R"J({"type":"integer","minimum":0})J")},
                {"options", texts()},
                {"align", schema(R"J({"type":"string","enum":["left","center","right"]})J")},
                {"locked", schema(R"J({"type":"boolean","description":"Lock the field's properties (only unlocking is accepted while locked)."})J")},
                {"default", text()},
                {"check_style", schema(R"J({"type":"string","enum":["check","circle","cross","diamond","square","star"],"description":"Check boxes and radio buttons: the mark shown when on."})J")},
                {"flags", schema(R"J({"type":"object","additionalProperties":{"type":"boolean"}})J")},
                {"font_size", schema(R"J({"type":"number","minimum":0})J")},
                {"rect", schema(R"J({"type":"array","items":{"type":"number"},"minItems":4,"maxItems":4,"description":"Move/resize: points from the top-left of the displayed page."})J")},
                {"appearance", schema(R"J({"type":"object","description":"Appearance tab: border, fill, text_color (#RRGGBB, a name or \"none\"), width (1 thin, 2 medium, 3 thick), style (solid, dashed, beveled, inset, underline), font (helvetica, times, courier)."})J")},
                {"format", schema(R"J({"description":"Format tab: {\"type\": \"number\", \"decimals\": 2, \"currency\": \"$\", \"separator\": 0-4, \"negative\": 0-3}, {\"type\": \"percent\"}, {\"type\": \"date\"|\"time\", \"pattern\": \"mm/dd/yyyy\"}, {\"type\": \"zip\"|\"zip4\"|\"phone\"|\"ssn\"}, {\"type\": \"mask\", \"mask\": \"AA-9999\"}, or \"none\"."})J")},
                {"validate", schema(R"J({"description":"Validate tab: {\"min\": 0, \"max\": 100} (either may be left out) or \"none\"."})J")},
                {"calculate", schema(R"J({"description":"Calculate tab: {\"op\": \"sum\"|\"product\"|\"average\"|\"min\"|\"max\", \"fields\": [\"a\", \"b\"]}, {\"notation\": \"Price * Qty\"} (simplified field notation), or \"none\"."})J")}}), {"doc", "field"}),
                   false, false});
    // There are two ways to call this: order, optionally with pages, sets a rule for whole pages,
    // while field with move shifts a single field. Both are optional in the schema because they
    // are alternatives. If a page runs A, B, C, moving C earlier gives A, C, B; reaching the front
    // takes a second call.
    out.push_back({"form_tab_order", R"T(Set the tab order)T",
                   R"T(Set the tab order of pages (default all): row (top to bottom, left to right), column, structure, or annotations (unspecified). Or order tabs manually: `field` with `move` earlier|later moves that field one place on its page. Returns the resulting order of fields. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"order", schema(R"J({"type":"string","enum":["row","column","structure","annotations"]})J")},
                {"pages", page_list(R"T(to set (default: all))T")},
                {"field", text()},
                {"move", schema(R"J({"type":"string","enum":["earlier","later"]})J")}}), {"doc"}),
                   false, false});
    // There is no format argument, so the extension of path decides, and it also limits what can
    // be carried: comments need .xfdf or .fdf, as the other extensions hold form data. The first
    // flag is true although a file gets written, so it must not be read as a promise that the disk
    // is untouched.
    out.push_back({"doc_export_data", R"T(Export comments or form data)T",
                   R"T(Write comments and/or form data to path; the extension picks the format: .xfdf or .fdf (comments and/or fields), .xml, .csv or .txt (form data). what: all (default), comments, fields.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"path", text()},
                {"what", schema(R"J({"type":"string","enum":["all","comments","fields"]})J")}}), {"doc", "path"}),
                   true, false});
    // Unlike doc_export_data, the format is taken from the content and not the extension, so XFDF
    // text in a file named data.txt is still read as XFDF. Because comments are matched by name,
    // importing the same file twice replaces them instead of adding a second set.
    out.push_back({"doc_import_data", R"T(Import comments or form data)T",
                   R"T(Import comments and/or field values from an XFDF, FDF, XML, CSV or tab-delimited text file (detected from its content). Comments with the same name are replaced; values go through the form's formats and validation. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"path", text()}}), {"doc", "path"}),
                   false, false});
    // Here field is required, whereas form_reset treats a missing list as the whole form; a
    // deletion therefore has to name its target. One field can own several widgets, so deleting a
    // radio group of three buttons takes away all three.
    out.push_back({"form_delete_field", R"T(Delete a field)T",
                   R"T(Delete a form field and all its widgets. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"field", text()}}), {"doc", "field"}),
                   false, true});
    // First step of the redaction flow; the marks have no effect on content until redact_apply
    // runs. rect goes with the single page, while find, pattern and whole_pages go with the pages
    // list. As these are alternatives, the schema requires doc alone and the description carries
    // the choice. minLength 1 turns away an empty find text, which would give no meaningful match.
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
    // Second step, acting on marks that redact_mark left behind. With pages set, marks on other
    // pages stay pending and their content is still in the document. Undo works up to the save, so
    // the save is the point of no return.
    out.push_back({"redact_apply", R"T(Apply redactions)T",
                   R"T(Apply the redaction marks (all, or those on pages): text, images, vectors, comments and form fields under them are removed for good and boxes are drawn in their place. A verification pass fails the operation if anything readable remains. Undoable until saved; the saved file no longer contains the content.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(whose marks to apply (default: all))T")}}), {"doc"}),
                   false, true});
    // Drops the marks and leaves the content under them as it was. There is no pages argument, so
    // it cannot be narrowed the way redact_apply can.
    out.push_back({"redact_clear", R"T(Remove redaction marks)T",
                   R"T(Remove every redaction mark without applying it. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   false, true});
    // The reporting half of a pair with doc_remove_hidden: it counts and changes nothing. The nine
    // category names in its text match the enum of that tool, so a category added or renamed must
    // change in both places.
    out.push_back({"doc_hidden_info", R"T(Find hidden information)T",
                   R"T(What Remove Hidden Information would remove, by category (metadata, attachments, comments, form-fields, hidden-text, hidden-layers, bookmarks, links-actions-scripts, private-data) with counts.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // Leaving out categories is the broadest call, not an empty one: it removes all nine.
    // ["metadata"] leaves comments and bookmarks alone. Flattening turns form fields into plain
    // page content, so they can no longer be filled in afterwards.
    out.push_back({"doc_remove_hidden", R"T(Remove hidden information / Sanitize)T",
                   R"T(Remove the listed categories (see doc_hidden_info), or every category when none are listed (Sanitize Document). Form fields are flattened so their values stay visible. The next save rewrites the whole file. Undoable until saved.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"categories", schema(R"J({"type":"array","items":{"type":"string","enum":["metadata","attachments","comments","form-fields","hidden-text","hidden-layers","bookmarks","links-actions-scripts","private-data"]}})J")}}), {"doc"}),
                   false, true});
    // The one entry in this function that needs no document, hence the empty property object and
    // empty required list. A name it returns can be passed as printer to doc_print.
    out.push_back({"printers", R"T(List printers)T",
                   R"T(The printers the system's print spooler knows (CUPS on macOS and Linux), with the default marked.)T",
                   std::nullopt, object_schema(json::object(), {}),
                   true, false});
    // pages is free text and not a page list because it allows open ranges and labels: on ten
    // pages, "1-3, 6, 9-" selects 1, 2, 3, 6, 9 and 10. Many options apply to one layout only;
    // with multiple and per_sheet 4, ten pages fill three sides (4, 4 and 2). scale is a
    // percentage here, so half size is 50, while doc_watermark takes 0.5. path and printer are
    // alternative targets, and neither is in the required list.
    out.push_back({"doc_print", R"T(Print)T",
                   R"T(Print with Acrobat's Print dialog options, or save the print-ready PDF. pages: a range such as "1-3, 6, 9-" (page labels allowed; default all); subset odd/even; reverse. layout: fit (default), actual, shrink, custom (scale %), multiple (per_sheet 2/4/6/9/16, order, border, auto_rotate), booklet (booklet_subset both/front/back, binding left/right), poster (scale %, overlap pt, cut_marks). orientation auto/portrait/landscape; comments_forms document / document-and-markups (default) / document-and-stamps / form-fields-only; paper Letter/Legal/Tabloid/A3/A4/A5. Then path (save) or printer (a name or "default") with copies, collate, duplex off/long-edge/short-edge, grayscale.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"pages", text()},
                {"subset", schema(R"J({"type":"string","enum":["all","odd","even"]})J")},
                {"reverse", flag()},
                {"layout", schema(R"J({"type":"string","enum":["fit","actual","shrink","custom","multiple","booklet","poster"]})J")},
                {"scale", schema(R"J({"type":"number","exclusiveMinimum":0})J")},
                {"per_sheet", schema(R"J({"type":"integer","minimum":1,"maximum":256})J")},
                {"order", schema(R"J({"type":"string","enum":["horizontal","horizontal-reversed","vertical","vertical-reversed"]})J")},
                {"border", flag()},
                {"auto_rotate", flag()},
                {"booklet_subset", schema(R"J({"type":"string","enum":["both","front","back"]})J")},
                {"binding", schema(R"J({"type":"string","enum":["left","right"]})J")},
                {"overlap", schema(R"J({"type":"number","minimum":0})J")},
                {"cut_marks", flag()},
                {"orientation", schema(R"J({"type":"string","enum":["auto","portrait","landscape"]})J")},
                {"comments_forms", schema(R"J({"type":"string","enum":["document","document-and-markups","document-and-stamps","form-fields-only"]})J")},
                {"paper", text()},
                {"path", text()},
                {"printer", text()},
                {"copies", schema(R"J({"type":"integer","minimum":1,"maximum":999})J")},
                {"collate", flag()},
                {"duplex", schema(R"J({"type":"string","enum":["off","long-edge","short-edge"]})J")},
                {"grayscale", flag()}}), {"doc"}),
                   false, false});
}

}  // namespace qw::automation::tools::detail
