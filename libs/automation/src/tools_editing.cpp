// Catalogue entries 107 to 123: creation, optimisation, view, image and text editing, revisions, undo and the command list.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// Appends the entries for making, shrinking, viewing and editing documents to the caller's list,
// in source order and without running anything. Many of them work in pairs: a listing entry hands
// out numbers for lines, paragraphs, images or revisions, and an editing or opening entry takes
// one of those numbers back. Several entries may carry the same command id, such as
// "edit.edit_text", so an id does not identify a single tool. Where arguments depend on each
// other, the required list holds just the ones needed in each case and the description states the
// rest, so the two have to be changed together.
void add_editing_tools(std::vector<Tool>& out, const Shared& shared) {
    // from selects which other arguments count, so it alone is required: blank uses pages, width
    // and height, images uses paths, and text uses path or text. Sources can yield several pages
    // each: a three-page TIFF plus a PNG makes four. Page size follows image resolution, so 1200
    // by 1800 pixels at 300 ppi becomes 4 by 6 inches, or 288 by 432 points. The result has no
    // file yet, which is why doc_save then needs a path.
    out.push_back({"doc_create", R"T(Create a PDF)T",
                   R"T(Create a new, unsaved document and return it like doc_open: `blank` (pages, width, height in points; default 1 US Letter page), `images` (paths of PNG, JPEG, TIFF (every page), GIF or BMP files, one page each at the image's resolution) or `text` (a .txt path, or `text` directly). Save it with doc_save and a path.)T",
                   std::nullopt, object_schema(properties({
                {"from", schema(R"J({"type":"string","enum":["blank","images","text"]})J")},
                {"paths", schema(R"J({"type":"array","items":{"type":"string"},"minItems":1})J")},
                {"text", text()},
                {"path", text()},
                {"pages", schema(R"J({"type":"integer","minimum":1,"maximum":10000})J")},
                {"width", schema(R"J({"type":"number","minimum":3})J")},
                {"height", schema(R"J({"type":"number","minimum":3})J")},
                {"name", schema(R"J({"type":"string","description":"Name for the new document (default derived from the source)."})J")}}), {"from"}),
                   false, false});
    // The two resolutions act as threshold and target. An image at 300 ppi is above 225 and drops
    // to 150, a quarter of its pixels, while one at 200 ppi keeps its resolution even though it
    // exceeds the target. path is required because the result is a separate copy and the open
    // document stays as it is.
    out.push_back({"doc_reduce", R"T(Reduce file size)T",
                   R"T(Write a smaller copy of the document to `path` with Acrobat's Reduce File Size choices: images above 225 ppi downsampled to 150 ppi and JPEG-compressed (medium quality), thumbnails dropped, identical fonts and images merged, unused objects dropped, compressed object streams. The open document is unchanged.)T",
                   "optimize.reduce", object_schema(properties({
                {"doc", doc_property()},
                {"path", text()}}), {"doc", "path"}),
                   false, false});
    // One entry both reads and writes: with doc alone nothing changes and the current settings
    // come back. Absent and false therefore differ for the flags, since fit_window false switches
    // the option off while leaving it out keeps the present value. The empty schema for
    // magnification accepts any JSON value, because the setting may be a name such as fit_width or
    // a percentage.
    out.push_back({"doc_initial_view", R"T(Initial view)T",
                   R"T(Read or change how the document opens (Document Properties ▸ Initial View) and its reading options: navigation (page, bookmarks, pages, attachments, layers), layout (default, single, continuous, two_up, two_up_continuous, two_up_cover, two_up_continuous_cover), magnification (default, actual, fit_page, fit_width, fit_height, fit_visible, or a percentage), page, window options (fit_window, center_window, full_screen, display_title), interface options (hide_menubar, hide_toolbar, hide_window_ui), language and binding (left, right). Only the given ones change; returns the result. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"navigation", schema(R"J({"type":"string","enum":["page","bookmarks","pages","attachments","layers"]})J")},
                {"layout", schema(R"J({"type":"string","enum":["default","single","continuous","two_up","two_up_continuous","two_up_cover","two_up_continuous_cover"]})J")},
                {"magnification", schema(R"J({})J")},
                {"page", positive()},
                {"fit_window", flag()},
                {"center_window", flag()},
                {"full_screen", flag()},
                {"display_title", flag()},
                {"hide_menubar", flag()},
                {"hide_toolbar", flag()},
                {"hide_window_ui", flag()},
                {"language", text()},
                {"binding", schema(R"J({"type":"string","enum":["left","right"]})J")}}), {"doc"}),
                   false, false});
    // Shares are relative to the whole file, so 3 MB of images in a 4 MB file is 75 percent. It
    // has the same command id as doc_optimize, whose discard options it can help to choose.
    out.push_back({"doc_audit_space", R"T(Audit space usage)T",
                   R"T(How many bytes each kind of content takes and its share of the file (PDF Optimizer ▸ Audit space usage): images, content streams, fonts, forms, comments, structure, bookmarks, … and document overhead.)T",
                   "optimize.advanced", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // The numbers returned are what text_edit expects as line, not as paragraph; the two are
    // counted separately.
    out.push_back({"text_lines", R"T(List text lines)T",
                   R"T(The lines of existing text on a page (Edit a PDF ▸ Edit text): number, text, box (top-left-origin points), font and size. Use the number with text_edit.)T",
                   "edit.edit_text", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()}}), {"doc", "page"}),
                   true, false});
    // Its numbers feed the image argument of image_edit and image_save. The box is where the image
    // is drawn, in points, and is independent of the pixel size: 600 pixels drawn 144 points wide
    // is 300 ppi.
    out.push_back({"page_images", R"T(List page images)T",
                   R"T(The images a page draws (Edit a PDF): number, box (top-left-origin points), pixel size and resource name.)T",
                   "edit.edit_text", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()}}), {"doc", "page"}),
                   true, false});
    // What else is needed depends on action: rect for move, path for replace, and optionally
    // quarters for rotate, where 3 means 270 degrees clockwise. A flat required list cannot
    // express that, so it stops at the four arguments that every action needs. rect is a new box
    // rather than an offset, so move can also resize.
    out.push_back({"image_edit", R"T(Edit an image)T",
                   R"T(Change one of a page's images (number from page_images): action move (rect: new box in top-left-origin points), rotate (quarters clockwise, default 1), flip_horizontal, flip_vertical, replace (path: an image file, drawn in the same place) or delete. Undoable.)T",
                   "edit.edit_text", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"image", positive()},
                {"action", schema(R"J({"type":"string","enum":["move","rotate","flip_horizontal","flip_vertical","replace","delete"]})J")},
                {"rect", rect()},
                {"quarters", integer()},
                {"path", text()}}), {"doc", "page", "image", "action"}),
                   false, false});
    // The stored format decides the output format, not the extension in path: a JPEG is written
    // out unchanged, which avoids a second lossy compression, and other images become PNG.
    out.push_back({"image_save", R"T(Save image as)T",
                   R"T(Write one of a page's images to path: JPEG images unchanged, others as PNG (the extension is added when missing).)T",
                   "edit.edit_text", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"image", positive()},
                {"path", text()}}), {"doc", "page", "image", "path"}),
                   true, false});
    // Grouping is derived from font, size, alignment and spacing, so a paragraph here is a run of
    // lines that look alike. Each one also lists its line numbers, which ties it to single-line
    // editing.
    out.push_back({"text_paragraphs", R"T(List paragraphs)T",
                   R"T(The paragraphs on a page (lines grouped by font, size, alignment and spacing): number, text, its line numbers, box (top-left-origin points), font and size. Use the number with text_edit's paragraph.)T",
                   "edit.edit_text", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()}}), {"doc", "page"}),
                   true, false});
    out.push_back({"text_edit", R"T(Edit text)T",
                   R"T(Replace the text of one paragraph (paragraph, from text_paragraphs: rewrapped to the paragraph's width with its line spacing) or one line (line, from text_lines) in place, keeping position, size and colour. For a paragraph, also change its formatting: font (helvetica, times, courier) with bold/italic, size (points), color (#rrggbb), align (left, center, right, justify), underline, line_spacing (× size), char_spacing (points) and scale (horizontal, percent), or move it (dx, dy in points; up is +dy) and rewrap it to a new width (points); text may then be omitted. Its own font is reused when it can show every character; otherwise the line is set in Helvetica (the result shows the font used). Text that no available font can show is refused. Undoable.)T",
                   "edit.edit_text", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"line", positive()},
                {"paragraph", positive()},
                {"text", text()},
                {"font", schema(R"J({"type":"string","enum":["helvetica","times","courier"]})J")},
                {"bold", flag()},
                {"italic", flag()},
                {"size", schema(R"J({"type":"number","exclusiveMinimum":0})J")},
                {"color", schema(R"J({"type":"string","description":"#rrggbb"})J")},
                {"align", schema(R"J({"type":"string","enum":["left","center","right","justify"]})J")},
                {"underline", flag()},
                {"line_spacing", schema(R"J({"type":"number","description":"Multiple of the font size (1.2 is ordinary)."})J")},
                {"dx", schema(R"J({"type":"number","description":"Paragraph only: move right by this many points (negative: left)."})J")},
                {"dy", schema(R"J({"type":"number","description":"Paragraph only: move up by this many points (negative: down)."})J")},
                {"width", schema(R"J({"type":"number","description":"Paragraph only: rewrap to this width in points (dragging the box's edge)."})J")},
                {"char_spacing", schema(R"J({"type":"number","description":"Points."})J")},
                {"scale", schema(R"J({"type":"number","description":"Horizontal scale in percent."})J")}}), {"doc", "page"}),
                   false, false});
    // Revisions exist because an incremental update appends to the file and leaves the earlier
    // bytes in place. A file saved once and then updated twice this way lists three, the oldest as
    // number 1.
    out.push_back({"doc_revisions", R"T(List revisions)T",
                   R"T(List the document's saved revisions (oldest first): each incremental update is one. Returns revision number, where it ends in the file and its size, and which signatures sign exactly that revision.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   false, false});
    // The old state opens as a document of its own, so the current one is not rolled back. Numbers
    // are those of doc_revisions, counted from the oldest, so a given number keeps its meaning
    // when later updates are appended.
    out.push_back({"doc_open_revision", R"T(Open a revision)T",
                   R"T(Open saved revision `revision` (1 = the oldest) of a document as a new, unsaved document, to see the file as it was then.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"revision", positive()}}), {"doc", "revision"}),
                   false, false});
    // color and gray are declared as bare objects, so their keys, values and defaults are given in
    // the description alone; the same goes for the category names in discard. Several flags
    // default to true, so leaving one out is not the same as false: thumbnails go unless
    // discard_thumbnails is false. Resolution is measured at the drawn size, so a 900-pixel image
    // drawn 3 inches wide counts as 300 ppi and is downsampled under the defaults, yet it is
    // replaced only if the new data is smaller.
    out.push_back({"doc_optimize", R"T(Optimize PDF)T",
                   R"T(Write an optimized copy to `path` (Acrobat's PDF Optimizer). color / gray: { downsample, ppi, above_ppi, compression: jpeg|zip|retain, quality 1–100 } (defaults: downsample to 150 ppi above 225, JPEG 60). Images are measured where pages draw them and replaced only when smaller. discard_*: thumbnails (default true), alternate_images (true), tags, print_settings; flate_unencoded (true); remove_invalid_links and remove_unreferenced_dests (true). discard: Remove Hidden Information categories (metadata, attachments, comments, form-fields, hidden-text, hidden-layers, bookmarks, links-actions-scripts, private-data). Signed documents are refused. The open document is unchanged.)T",
                   "optimize.advanced", object_schema(properties({
                {"doc", doc_property()},
                {"path", text()},
                {"color", schema(R"J({"type":"object"})J")},
                {"gray", schema(R"J({"type":"object"})J")},
                {"discard_thumbnails", flag()},
                {"discard_alternate_images", flag()},
                {"discard_tags", flag()},
                {"discard_print_settings", flag()},
                {"flate_unencoded", flag()},
                {"remove_invalid_links", flag()},
                {"remove_unreferenced_dests", flag()},
                {"discard", texts()}}), {"doc", "path"}),
                   false, false});
    // Both switches default to true, so passing comments true by itself still flattens the form
    // fields too. To flatten comments alone, fields has to be false. The second flag is set
    // because the flattened items stop being editable objects.
    out.push_back({"doc_flatten", R"T(Flatten)T",
                   R"T(Merge comment and/or form field appearances into the page content, so they print and display everywhere but can no longer be edited. Undoable until saved.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"comments", schema(R"J({"type":"boolean","description":"Default true."})J")},
                {"fields", schema(R"J({"type":"boolean","description":"Default true."})J")}}), {"doc"}),
                   false, true});
    // Each call steps back one edit and takes no count, so undoing three edits takes three calls.
    // History belongs to a document, hence the required doc.
    out.push_back({"edit_undo", R"T(Undo)T",
                   R"T(Undo the last edit of a document.)T",
                   "edit.undo", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   false, false});
    // Works only on what edit_undo has taken back, in reverse order: after undoing B and then A,
    // the first call restores A.
    out.push_back({"edit_redo", R"T(Redo)T",
                   R"T(Redo the last undone edit of a document.)T",
                   "edit.redo", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   false, false});
    // The one entry here with a property but an empty required list: doc may be given, yet the
    // commands can be listed without it. The tool shown for a command corresponds to the command
    // ids set in the catalogue entries.
    out.push_back({"command_list", R"T(List commands)T",
                   R"T(Every registered Quirewell command with its menu, shortcut, whether it is enabled now, and the tool that automates it.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {}),
                   true, false});
}

}  // namespace qw::automation::tools::detail
