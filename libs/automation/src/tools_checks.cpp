// Catalogue entries 79 to 106: accessibility, scripts, conversion, PDF/A, actions, comparison, field actions, text recognition and fill & sign.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// Appends a run of tool definitions to the caller's vector, in catalogue order; nothing is
// executed here. An entry is pure data: a name, a title, a description, an optional dotted feature
// id, a JSON schema for the arguments with its required names, and two closing flags. Entries work
// together through what callers pass between them, such as figure numbers, step ids and document
// numbers, so a wording change in one can affect another. Defaults and cross-argument rules sit
// mostly in the descriptions, because the schemas state just types, ranges and required names.
// Inserting an entry shifts the position of those after it.
void add_checks_tools(std::vector<Tool>& out, const Shared& shared) {
    // With only doc required, a bare call runs the default rule set; rules, categories and pages
    // each narrow it, while all widens it to colour contrast. The seven enum values repeat the
    // seven categories in the description, so a new category has to be added in both places and
    // the counts there adjusted.
    out.push_back({"accessibility_check", R"T(Check for accessibility)T",
                   R"T(Run the Accessibility Checker's full check (32 rules in 7 categories: document, page_content, forms, alternate_text, tables, lists, headings). Each rule is passed, failed (with findings and pages), manual (needs a person) or skipped. Colour contrast is off unless all is true; rules (ids such as tagged-pdf, figures-alt-text) or categories narrow the check; pages limit the page rules.)T",
                   "a11y.check", object_schema(properties({
                {"doc", doc_property()},
                {"rules", texts()},
                {"categories", schema(R"J({"type":"array","items":{"type":"string","enum":["document","page_content","forms","alternate_text","tables","lists","headings"]}})J")},
                {"all", schema(R"J({"type":"boolean","description":"Include rules that are off by default (colour contrast)."})J")},
                {"pages", page_list(R"T(for the page rules (default: all))T")}}), {"doc"}),
                   true, false});
    // Unlike accessibility_check, path is required here, since the HTML goes to a file as well as
    // the results coming back. The option names match that entry, so an option added to one
    // belongs in the other for "the same options" to stay true.
    out.push_back({"accessibility_report", R"T(Accessibility report)T",
                   R"T(Run the full check and write the accessibility report (HTML) to path; returns the results too. Takes the same options as accessibility_check.)T",
                   "a11y.report", object_schema(properties({
                {"doc", doc_property()},
                {"path", text()},
                {"rules", texts()},
                {"categories", texts()},
                {"all", flag()},
                {"pages", page_list(R"T(for the page rules (default: all))T")}}), {"doc", "path"}),
                   true, false});
    // The enum holds just the rules that have an automatic fix, so it is much shorter than what
    // the checker can report. value stays out of the required list because its need depends on the
    // rule: tab-order has no use for it and title has a default, while primary-language takes a
    // tag such as en-US.
    out.push_back({"accessibility_fix", R"T(Fix an accessibility problem)T",
                   R"T(Apply the checker's automatic fix for a rule: primary-language (value: the language, e.g. en-US), title (value: the title; default the current title or file name; also shows it in the title bar) or tab-order (every page tabs in structure order). Returns the rule's new status. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"rule", schema(R"J({"type":"string","enum":["primary-language","title","tab-order"]})J")},
                {"value", text()}}), {"doc", "rule"}),
                   false, false});
    // The figure numbers returned here are the handles that accessibility_set_alt takes. They
    // follow document order among tagged figures, so they hold only while that set stays the same.
    out.push_back({"accessibility_figures", R"T(List figures)T",
                   R"T(The tagged figures (Figure elements, through the role map) in document order: figure number, page, alternate text and where the figure is drawn (top-left-origin points).)T",
                   "a11y.alt_text", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // Omitting alt is meaningful: a call with just doc and figure clears the text. Marking a
    // figure decorative takes it out of the tags, so numbers behind it can move: of four figures,
    // making number 2 decorative leaves three, and the old number 3 becomes 2. Returning the
    // figures gives the caller the fresh numbering.
    out.push_back({"accessibility_set_alt", R"T(Set alternate text)T",
                   R"T(Set a figure's alternate text (alt; empty or omitted clears it), or mark it decorative (decorative: true: its content becomes an artifact and the figure leaves the tags). figure is a number from accessibility_figures. Returns the figures. Undoable.)T",
                   "a11y.alt_text", object_schema(properties({
                {"doc", doc_property()},
                {"figure", positive()},
                {"alt", text()},
                {"decorative", flag()}}), {"doc", "figure"}),
                   false, false});
    // There is no doc argument because the inputs are files on disk, not open documents. Mind the
    // two similar names: paths are the inputs, at least one, and path is the CSV to write. Three
    // files that use the field names Name and City between them give three rows and two columns of
    // values.
    out.push_back({"form_merge_data", R"T(Merge data files into spreadsheet)T",
                   R"T(Collect the field values of form data files (FDF, XFDF) or filled-in PDF forms into one CSV file at path: a column per field name, a row per file. Returns the row and column counts.)T",
                   "form.merge_data", object_schema(properties({
                {"paths", schema(R"J({"type":"array","items":{"type":"string"},"minItems":1})J")},
                {"path", text()}}), {"paths", "path"}),
                   false, false});
    // The optional field changes the context, not the script: without it the code runs as in the
    // console, with it as that button's Mouse Up event. The entry isn't flagged as a lookup, even
    // for a script that only reads, because a script may change or reset fields. Print, page, URL
    // and submit come back as requests for the caller to see.
    out.push_back({"js_run", R"T(Run JavaScript)T",
                   R"T(Run Acrobat JavaScript in the document, as the JavaScript console does (or as push button `field`'s Mouse Up script when field is given). The form object model is available: this/getField, event, app, util, console, display, color, and the document-level scripts. Field changes and resetForm are applied as one undoable step; returns the script's alerts, console output, requests (print, page, url, submit) and error.)T",
                   "tools.js_console", object_schema(properties({
                {"doc", doc_property()},
                {"script", text()},
                {"field", schema(R"J({"type":"string","description":"Run as this button's Mouse Up event."})J")}}), {"doc", "script"}),
                   false, false});
    // Returns the source as well as the name, which a caller needs before editing:
    // js_set_document_script replaces a script whole, so a small change means sending the full
    // text back.
    out.push_back({"js_document_scripts", R"T(Document JavaScripts)T",
                   R"T(List the document-level JavaScripts (name and source), which define functions field scripts use.)T",
                   "tools.document_js", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // One entry covers add, replace and delete. An existing name is replaced, a new one is added,
    // and leaving script out deletes, which is why script must not join the required list. The
    // name needs at least one character because it is the key that selects the script.
    out.push_back({"js_set_document_script", R"T(Edit a document JavaScript)T",
                   R"T(Add or replace the document-level JavaScript `name` with `script`, or delete it (script omitted). Undoable.)T",
                   "tools.document_js", object_schema(properties({
                {"doc", doc_property()},
                {"name", schema(R"J({"type":"string","minLength":1})J")},
                {"script", text()}}), {"doc", "name"}),
                   false, false});
    // Four of the events belong to a field's own value handling; mouse_up is a button's action and
    // is also a trigger in form_set_actions, so both entries can change it. event is required
    // while script is not, as a call without script is how one event's script is removed.
    out.push_back({"form_set_script", R"T(Set a field's JavaScript)T",
                   R"T(Field Properties ▸ Run custom script: set field's JavaScript for event keystroke, format, validate or calculate (the field's actions; calculated fields join the calculation order) or mouse_up (a button's action). Omit script to remove it. The scripts use Acrobat's object model (event.value, event.rc, getField, util.printf, …) and run when the field changes. Undoable.)T",
                   "form.prepare", object_schema(properties({
                {"doc", doc_property()},
                {"field", text()},
                {"event", schema(R"J({"type":"string","enum":["keystroke","format","validate","calculate","mouse_up"]})J")},
                {"script", text()}}), {"doc", "field", "event"}),
                   false, false});
    // The format has no argument of its own: the extension of path decides, so report.docx gives
    // Word and report.rtf gives RTF. The feature id names docx but stands for all three formats. A
    // new format needs its extension named in the description, or callers can't discover it.
    out.push_back({"doc_export_office", R"T(Export to Word, HTML or RTF)T",
                   R"T(Export a PDF ▸ Word (.docx), HTML (.html, one file with images inline) or RTF (.rtf), chosen by path's extension: paragraphs in reading order, headings from larger text, bold and italic, images where they fall, a page break between pages.)T",
                   "export.docx", object_schema(properties({
                {"doc", doc_property()},
                {"path", text()}}), {"doc", "path"}),
                   false, false});
    // Only reports, and marks which breaches pdfa_convert can repair, so it suits a run before and
    // after conversion. Without level the rules are those of 2b; a document meant for 3b has to be
    // checked with level given.
    out.push_back({"pdfa_verify", R"T(Verify PDF/A)T",
                   R"T(Standards ▸ Verify PDF/A compliance: the PDF/A-2b or 3b rules the document breaks (ISO 19005 clause, message, page, whether Save as PDF/A can fix it), plus what it declares.)T",
                   "standards.pdfa", object_schema(properties({
                {"doc", doc_property()},
                {"level", schema(R"J({"type":"string","enum":["2b","3b"],"description":"Default 2b."})J")}}), {"doc"}),
                   true, false});
    // Works on the open document and takes no path, so the result reaches disk only when the
    // document is saved afterwards. Success doesn't imply compliance: the returned remainder can
    // hold things that conversion can't supply, such as fonts that aren't embedded.
    out.push_back({"pdfa_convert", R"T(Save as PDF/A)T",
                   R"T(Standards ▸ Save as PDF/A: fix what can be fixed for PDF/A-2b or 3b (XMP identification and metadata, an sRGB output intent, forbidden actions and JavaScript, annotation print flags, image interpolation, encryption). Returns what was fixed and what remains (e.g. fonts that aren't embedded). Undoable; save the document to keep it.)T",
                   "standards.pdfa", object_schema(properties({
                {"doc", doc_property()},
                {"level", schema(R"J({"type":"string","enum":["2b","3b"]})J")}}), {"doc"}),
                   false, false});
    // An empty property object and an empty required list make this a call without arguments. Its
    // two lists feed action_run: action names go to action, and step ids go to the step key of an
    // item in steps.
    out.push_back({"action_list", R"T(List actions)T",
                   R"T(Action Wizard: the built-in actions (name, description, steps) and every step an action can use (id, label, whether it takes a text argument).)T",
                   "actions.wizard", object_schema(json::object(), {}),
                   true, false});
    // Callers give either action or steps, but the schema requires neither, as its required list
    // can't express a choice. Within steps only step is required, because not every step takes a
    // text argument. The output place is a folder, not a path, since one call can yield many files
    // and each keeps its input's name. Errors are returned per file.
    out.push_back({"action_run", R"T(Run an action)T",
                   R"T(Action Wizard: run a built-in action (action: its name) or a list of steps ([{step, arg}], ids from action_list) on each PDF in paths, writing the results into folder under the same names. Returns each file's step log or error.)T",
                   "actions.wizard", object_schema(properties({
                {"action", text()},
                {"steps", schema(R"J({"type":"array","items":{"type":"object","properties":{"step":{"type":"string"},"arg":{"type":"string"}},"required":["step"]}})J")},
                {"paths", schema(R"J({"type":"array","items":{"type":"string"},"minItems":1})J")},
                {"folder", text()}}), {"paths", "folder"}),
                   false, false});
    // Direction matters: other is the older document and doc the newer, so swapping them turns
    // insertions into deletions. Rectangles count y from the bottom, unlike those of
    // accessibility_figures: on a page 792 points high, y = 100 here is 692 from the top. visual
    // pairs pages by number, so one page inserted at the front makes each later pair compare
    // different content.
    out.push_back({"doc_compare", R"T(Compare files)T",
                   R"T(Compare the text of two open documents: other is the older version, doc the newer. Returns counts and each change (replaced, inserted, deleted) with the old and new text, pages (1-based) and rectangles (points, origin bottom-left).)T",
                   "doc.compare", object_schema(properties({
                {"doc", doc_property()},
                {"other", schema(R"J({"type":"integer","description":"The older document (from doc_open)."})J")},
                {"limit", schema(R"J({"type":"integer","minimum":1,"description":"List at most this many changes (default 500)."})J")},
                {"visual", schema(R"J({"type":"boolean","description":"Also compare how pages look (page n with page n): regions that differ visually."})J")}}), {"doc", "other"}),
                   true, false});
    // Both documents must be open already, as doc and other are document numbers, and path is only
    // the output. The older and newer roles are those of doc_compare. It has no limit argument, as
    // the report lists every change.
    out.push_back({"doc_compare_report", R"T(Compare report)T",
                   R"T(Write the compare summary report (a PDF listing every change) to path.)T",
                   "doc.compare", object_schema(properties({
                {"doc", doc_property()},
                {"other", integer()},
                {"path", text()}}), {"doc", "other", "path"}),
                   false, false});
    // Only doc, the newer document, receives comments; other is just compared against. Deleted
    // text no longer exists in doc, so there is nothing to highlight and a note marks the place
    // instead.
    out.push_back({"doc_compare_mark", R"T(Mark differences as comments)T",
                   R"T(Add the differences from other (older) to doc (newer) as comments in doc: highlights over replaced (blue) and inserted (green) text, notes where text was deleted (red), authored Compare. Undoable.)T",
                   "doc.compare", object_schema(properties({
                {"doc", doc_property()},
                {"other", integer()}}), {"doc", "other"}),
                   false, false});
    // Because add defaults to true, a call with only doc creates fields, hence the flag that this
    // is no mere lookup. Pass add as false to preview the proposals. The default is stated only in
    // the description, so whoever handles the call must apply it when add is absent.
    out.push_back({"form_detect_fields", R"T(Detect form fields)T",
                   R"T(Prepare a form ▸ automatic field detection: find the blanks a printed form asks to be filled (underscore runs, lines, empty boxes, small squares for check boxes) and name each field from its label. With add (default true) the fields are created as one undoable step; otherwise they are only proposed. Returns page (1-based), kind, name and rect (points, origin bottom-left).)T",
                   "form.detect", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to look at (default: all))T")},
                {"add", flag()}}), {"doc"}),
                   false, false});
    // Covers the six mouse and focus triggers and is the natural first step before
    // form_set_actions, which uses the same trigger names. The keystroke, format, validate and
    // calculate scripts aren't among them; form_set_script deals with those.
    out.push_back({"form_actions", R"T(Field actions)T",
                   R"T(Field Properties ▸ Actions: the field's action for each trigger (mouse_up, mouse_down, mouse_enter, mouse_exit, on_focus, on_blur).)T",
                   "form.prepare", object_schema(properties({
                {"doc", doc_property()},
                {"field", text()}}), {"doc", "field"}),
                   true, false});
    // The list replaces the whole set, it doesn't merge. If a field has mouse_up and on_blur
    // actions and only mouse_up is sent, on_blur is lost, so read form_actions first and send back
    // what should stay. Only trigger is required per item; the action is whichever other key is
    // present. For reset, an empty array means all fields, so it must not be treated like an
    // absent key.
    out.push_back({"form_set_actions", R"T(Set field actions)T",
                   R"T(Field Properties ▸ Actions: replace the field's actions. Each item: trigger (mouse_up, mouse_down, mouse_enter, mouse_exit, on_focus, on_blur) and one of javascript (source), url, reset (field names; [] for all), menu (Print, NextPage, PrevPage, FirstPage, LastPage), page (1-based), show / hide (field names), submit (URL). Triggers not listed lose their action. Undoable.)T",
                   "form.prepare", object_schema(properties({
                {"doc", doc_property()},
                {"field", text()},
                {"actions", schema(R"J({"type":"array","items":{"type":"object","properties":{"trigger":{"type":"string","enum":["mouse_up","mouse_down","mouse_enter","mouse_exit","on_focus","on_blur"]},"javascript":{"type":"string"},"url":{"type":"string"},"reset":{"type":"array","items":{"type":"string"}},"menu":{"type":"string"},"page":{"type":"integer","minimum":1},"show":{"type":"array","items":{"type":"string"}},"hide":{"type":"array","items":{"type":"string"}},"submit":{"type":"string"}},"required":["trigger"]}})J")}}), {"doc", "field", "actions"}),
                   false, false});
    // A preference rather than a document setting, so no doc is asked for. Presence of enabled
    // decides between writing and reading; requiring it would remove the read form. The flag marks
    // the entry as one that can change state, since a single entry serves both uses.
    out.push_back({"js_enabled", R"T(JavaScript on or off)T",
                   R"T(Preferences ▸ JavaScript ▸ Enable Acrobat JavaScript: set it with `enabled`, or read it. With JavaScript off, field scripts other than Acrobat's AF calls don't run.)T",
                   std::nullopt, object_schema(properties({
                {"enabled", flag()}}), {}),
                   false, false});
    // The delimiter T in the raw strings lets a title end in a bracket, as here, and lets text
    // hold quotes unescaped. dpi is an upper bound for scans: with the default 300, a page scanned
    // at 200 is read at 200. Skipping pages with text is the default, so a repeated run doesn't
    // lay a second copy of the words over pages already recognised.
    out.push_back({"ocr_recognize", R"T(Recognize text (OCR))T",
                   R"T(Scan & OCR ▸ Recognize text: render pages, read the words in them and add them as invisible text over the page image, so scanned pages become searchable and selectable (a searchable image; the image is not changed). Pages that already have text are skipped unless skip_text_pages is false. Returns each page's recognised text, word count or why it was skipped. Needs the OCR models (ocr_status). Undoable as one step.)T",
                   "ocr.recognize", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to recognise (default: all))T")},
                {"dpi", schema(R"J({"type":"number","minimum":72,"maximum":600,"description":"Resolution pages are read at (default 300; a scanned page is read at most at its own resolution)."})J")},
                {"language", schema(R"J({"type":"string","enum":["en"],"description":"Document language (default en)."})J")},
                {"skip_text_pages", schema(R"J({"type":"boolean","description":"Leave pages that already contain text alone (default true)."})J")}}), {"doc"}),
                   false, false});
    // The batch form works on files, not open documents, and offers fewer choices than
    // ocr_recognize: it has no pages and no skip_text_pages, so it reads whole files and leaves
    // pages with text alone. Limits for dpi and the language list are repeated here and should
    // change together with that entry.
    out.push_back({"ocr_recognize_files", R"T(Recognize text in multiple files)T",
                   R"T(Scan & OCR ▸ Recognize text ▸ In multiple files: read every page of each PDF in paths and write the searchable result into folder under the same name (pages that already have text are left alone). Returns, per file, the output path, word count and skipped pages, or the error.)T",
                   "ocr.recognize_batch", object_schema(properties({
                {"paths", schema(R"J({"type":"array","items":{"type":"string"},"minItems":1})J")},
                {"folder", text()},
                {"dpi", schema(R"J({"type":"number","minimum":72,"maximum":600})J")},
                {"language", schema(R"J({"type":"string","enum":["en"]})J")}}), {"paths", "folder"}),
                   false, false});
    // Takes no arguments, as it concerns the installation and not a document. Recognition depends
    // on installed models, so calling this first tells a caller whether ocr_recognize can work. It
    // shares that entry's feature id.
    out.push_back({"ocr_status", R"T(OCR status)T",
                   R"T(Whether text recognition is available (its models are installed: run `scripts/install-deps` or set QUIREWELL_MODELS), where it looks for them, and the languages it reads.)T",
                   "ocr.recognize", object_schema(json::object(), {}),
                   true, false});
    // An image used on several pages is written once, so the file count can be lower than the
    // number of placements. min_size tests the shorter side: a 300 by 40 image is skipped at 50
    // but kept at 40, and 0 skips none. Formats that can't be decoded are listed under skipped, so
    // a caller should read that list before taking the folder as complete.
    out.push_back({"doc_export_all_images", R"T(Export all images)T",
                   R"T(Write the images that pages use into a folder (`<name>_Page_<n>_Image_<k>.jpg|png`), each once: JPEG images unchanged, others as PNG with their soft mask as alpha. min_size skips images with fewer pixels on their shorter side. Images that can't be decoded yet (JPEG 2000, JBIG2, CCITT, separations) are listed under skipped. Includes unsaved edits.)T",
                   "export.all_images", object_schema(properties({
                {"doc", doc_property()},
                {"folder", text()},
                {"pages", page_list(R"T(whose images to export (default: all))T")},
                {"min_size", schema(R"J({"type":"integer","minimum":0,"description":"Skip images smaller than this many pixels on their shorter side (default 0)."})J")}}), {"doc", "folder"}),
                   false, false});
    // Form feeds stand between pages, so three pages give two of them and a reader can split the
    // file back into pages. pages limits the export; without it the whole document is written.
    out.push_back({"doc_export_text", R"T(Export text)T",
                   R"T(Write the reading-order text of pages to a .txt file (pages separated by form feeds).)T",
                   "export.text", object_schema(properties({
                {"doc", doc_property()},
                {"path", text()},
                {"pages", page_list(R"T(to export (default: all))T")}}), {"doc", "path"}),
                   false, false});
    // What at means depends on type: the top-left corner for typed text, the centre for a mark,
    // and the left edge at mid-height for a signature or initials. text isn't required because
    // marks and the date don't use it, but when given it must not be empty. The results are
    // annotations, not form fields, which is what lets this work on a form without fields.
    out.push_back({"fill_sign_add", R"T(Fill & Sign: type text or place a mark)T",
                   R"T(Fill in a form that has no fields, as Acrobat's Fill & Sign does: type text (`text`, 10 pt), place a check, cross, dot or line, today's date, or a typed signature or initials (`text` drawn in a script font as filled outlines; at is its left edge, centred vertically), at `at` [x, y] in points from the top-left of the page (the text's top-left; a mark's centre). Creates movable, undoable annotations.)T",
                   "sign.fill.text", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"type", schema(R"J({"type":"string","enum":["text","check","cross","dot","line","date","signature","initials"]})J")},
                {"at", point()},
                {"text", schema(R"J({"type":"string","minLength":1})J")},
                {"author", text()}}), {"doc", "page", "type", "at"}),
                   false, false});
}

}  // namespace qw::automation::tools::detail
