// Catalogue entries: form fields, their values, properties, actions and scripts, and form data files.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// Appends the entries that describe the form tools to callers: a name, a title, a description, an
// optional dotted identifier, an argument schema and two flags. It holds data only; argument
// checks and edits happen in handlers such as form_add_field and form_set_actions, so a changed
// key, default or enum value has to be changed there as well. The names listed after the
// properties are the arguments a call must give. The first flag is true for form_fields,
// doc_export_data and form_actions, the second for form_reset and form_delete_field, and both are
// false elsewhere.
void add_forms_tools(std::vector<Tool>& out, const Shared&) {
    // The starting point for the other entries: the names it lists are the keys of `values` in
    // form_fill and what `field` means elsewhere. Its rectangles use the top-left origin, the same
    // as the `rect` that form_add_field takes.
    out.push_back({"form_fields", R"T(List form fields)T",
                   R"T(Every interactive form field: name, type (text, checkbox, radio, combo, list, button, signature), value, options, page and rect (top-left-origin points), read-only and required flags.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // The schema says only that `values` is an object, because the right type depends on the
    // field: a string for a text field, true or false for a check box, an array for a multi-select
    // list. A mismatch therefore passes the schema.
    out.push_back({"form_fill", R"T(Fill in form fields)T",
                   R"T(Set several fields at once (one undo step). values maps field names (from form_fields) to: a string for text fields, combo boxes and radio groups (an option), true/false for check boxes, an array of strings for multi-select lists. Appearances are regenerated so every viewer shows the values.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"values", schema(R"J({"type":"object","description":"Field name → value."})J")}}), {"doc", "values"}),
                   false, false});
    // `fields` is left out of the required names since its absence has a meaning: every field is
    // reset, not none.
    out.push_back({"form_reset", R"T(Clear form)T",
                   R"T(Reset fields to their default values: all of them, or only those listed. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"fields", texts()}}), {"doc"}),
                   false, true});
    // The nine type names are the ones field_spec branches on, so a new type needs both places.
    // Only doc, page, type and rect are required; the rest matter for some types: multiline for
    // text, group and export for radio, options for combo and list, editable for combo,
    // multi_select for list, caption for button. The schema can't express that pairing, and
    // field_spec ignores keys that don't fit. The default Choice1 is written here as text and
    // again in field_spec as the fallback.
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
    // `field` finds the field and `name` renames it, so later calls must use the new name. All but
    // doc and field are optional, as an omitted property is left alone. format, validate and
    // calculate declare no type because each takes an object or the string "none". The names
    // allowed in `flags` appear only in the description; the schema accepts any key with a boolean
    // value. Raw strings leave \" as it stands, so in these schemas it is a JSON escape and must
    // keep its backslash.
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
    // Two ways of use share one schema: `order`, with `pages` if not all are meant, or `field`
    // together with `move`. As only doc is required, the schema accepts half a pair, such as
    // `move` without `field`; the description alone explains the pairing.
    out.push_back({"form_tab_order", R"T(Set the tab order)T",
                   R"T(Set the tab order of pages (default all): row (top to bottom, left to right), column, structure, or annotations (unspecified). Or order tabs manually: `field` with `move` earlier|later moves that field one place on its page. Returns the resulting order of fields. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"order", schema(R"J({"type":"string","enum":["row","column","structure","annotations"]})J")},
                {"pages", page_list(R"T(to set (default: all))T")},
                {"field", text()},
                {"move", schema(R"J({"type":"string","enum":["earlier","later"]})J")}}), {"doc"}),
                   false, false});
    // There is no format argument because the extension of `path` decides. `what` narrows the
    // content, but only .xfdf and .fdf can hold comments; .xml, .csv and .txt carry form data.
    out.push_back({"doc_export_data", R"T(Export comments or form data)T",
                   R"T(Write comments and/or form data to path; the extension picks the format: .xfdf or .fdf (comments and/or fields), .xml, .csv or .txt (form data). what: all (default), comments, fields.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"path", text()},
                {"what", schema(R"J({"type":"string","enum":["all","comments","fields"]})J")}}), {"doc", "path"}),
                   true, false});
    // Unlike the export, the format comes from the file's content, so the extension of `path`
    // doesn't matter. Importing is not purely additive: a comment whose name already exists is
    // replaced.
    out.push_back({"doc_import_data", R"T(Import comments or form data)T",
                   R"T(Import comments and/or field values from an XFDF, FDF, XML, CSV or tab-delimited text file (detected from its content). Comments with the same name are replaced; values go through the form's formats and validation. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"path", text()}}), {"doc", "path"}),
                   false, false});
    // Takes the whole field with every widget it has, so a field shown on several pages goes from
    // all of them. It shares the second flag with form_reset, the other entry here that discards
    // what a field holds.
    out.push_back({"form_delete_field", R"T(Delete a field)T",
                   R"T(Delete a form field and all its widgets. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"field", text()}}), {"doc", "field"}),
                   false, true});
    // The one entry without `doc`: it works on files, with `paths` as input and `path` as the CSV
    // to write. minItems rejects an empty list. Three files with the fields Name and City between
    // them give three rows and two field columns.
    out.push_back({"form_merge_data", R"T(Merge data files into spreadsheet)T",
                   R"T(Collect the field values of form data files (FDF, XFDF) or filled-in PDF forms into one CSV file at path: a column per field name, a row per file. Returns the row and column counts.)T",
                   "form.merge_data", object_schema(properties({
                {"paths", schema(R"J({"type":"array","items":{"type":"string"},"minItems":1})J")},
                {"path", text()}}), {"paths", "path"}),
                   false, false});
    // `script` is not required because leaving it out is the request to remove the script;
    // form_set_script passes that on as nullopt. The enum is where the event names are fixed: the
    // handler forwards the string to the engine without comparing it to a list of its own.
    out.push_back({"form_set_script", R"T(Set a field's JavaScript)T",
                   R"T(Field Properties ▸ Run custom script: set field's JavaScript for event keystroke, format, validate or calculate (the field's actions; calculated fields join the calculation order) or mouse_up (a button's action). Omit script to remove it. The scripts use Acrobat's object model (event.value, event.rc, getField, util.printf, …) and run when the field changes. Undoable.)T",
                   "form.prepare", object_schema(properties({
                {"doc", doc_property()},
                {"field", text()},
                {"event", schema(R"J({"type":"string","enum":["keystroke","format","validate","calculate","mouse_up"]})J")},
                {"script", text()}}), {"doc", "field", "event"}),
                   false, false});
    // `add` defaults to true, so a caller who only wants proposals must send false. The rectangles
    // have a bottom-left origin, unlike those of form_fields, and need flipping before they are
    // given to form_add_field: on an unrotated page 792 points high with its origin at 0, y from
    // 700 to 720 becomes 72 to 92.
    out.push_back({"form_detect_fields", R"T(Detect form fields)T",
                   R"T(Prepare a form ▸ automatic field detection: find the blanks a printed form asks to be filled (underscore runs, lines, empty boxes, small squares for check boxes) and name each field from its label. With add (default true) the fields are created as one undoable step; otherwise they are only proposed. Returns page (1-based), kind, name and rect (points, origin bottom-left).)T",
                   "form.detect", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to look at (default: all))T")},
                {"add", flag()}}), {"doc"}),
                   false, false});
    // The reply uses the keys that form_set_actions accepts, with pages counted from 1, so its
    // items can be edited and sent back. The exception is an action reported under `other`, which
    // action_of does not recognise and which makes that call fail.
    out.push_back({"form_actions", R"T(Field actions)T",
                   R"T(Field Properties ▸ Actions: the field's action for each trigger (mouse_up, mouse_down, mouse_enter, mouse_exit, on_focus, on_blur).)T",
                   "form.prepare", object_schema(properties({
                {"doc", doc_property()},
                {"field", text()}}), {"doc", "field"}),
                   true, false});
    // The list replaces what the field had, so changing one trigger means sending the others
    // along, as form_actions returns them. The trigger enum repeats kTriggers and must stay equal
    // to it. An item's schema requires only `trigger`; that an action is present is checked by
    // action_of, which takes the first key that applies if several are given: with both `url` and
    // `page`, the url wins.
    out.push_back({"form_set_actions", R"T(Set field actions)T",
                   R"T(Field Properties ▸ Actions: replace the field's actions. Each item: trigger (mouse_up, mouse_down, mouse_enter, mouse_exit, on_focus, on_blur) and one of javascript (source), url, reset (field names; [] for all), menu (Print, NextPage, PrevPage, FirstPage, LastPage), page (1-based), show / hide (field names), submit (URL). Triggers not listed lose their action. Undoable.)T",
                   "form.prepare", object_schema(properties({
                {"doc", doc_property()},
                {"field", text()},
                {"actions", schema(R"J({"type":"array","items":{"type":"object","properties":{"trigger":{"type":"string","enum":["mouse_up","mouse_down","mouse_enter","mouse_exit","on_focus","on_blur"]},"javascript":{"type":"string"},"url":{"type":"string"},"reset":{"type":"array","items":{"type":"string"}},"menu":{"type":"string"},"page":{"type":"integer","minimum":1},"show":{"type":"array","items":{"type":"string"}},"hide":{"type":"array","items":{"type":"string"}},"submit":{"type":"string"}},"required":["trigger"]}})J")}}), {"doc", "field", "actions"}),
                   false, false});
}

}  // namespace qw::automation::tools::detail
