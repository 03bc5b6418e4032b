// Catalogue entries: pages, bookmarks, new and combined documents, split and export, marks, protection, optimisation, page boxes, the initial view, and text and image editing.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// Appends the entries to out in the order written. An entry holds the name, title, description, a
// dotted id or nullopt, the input schema, and two flags: read-only, then destructive. The flags
// are positional, so swapping them still compiles but sends clients the wrong hints. object_schema
// takes the properties and then the names of the required ones. Raw strings marked T hold prose
// and those marked J hold JSON, so quotes and brackets inside need no escapes. Rules that tie
// arguments together stand only in the descriptions.
void add_organize_tools(std::vector<Tool>& out, const Shared& shared) {
    // degrees is declared as a plain integer, so the multiple of 90 is stated in the description
    // alone. The filters narrow the page list together: pages 1 to 6 with subset even and
    // orientation landscape means those of pages 2, 4 and 6 that are landscape.
    out.push_back({"page_rotate", R"T(Rotate pages)T",
                   R"T(Rotate pages by a multiple of 90 degrees (positive is clockwise): the listed pages (default all), filtered like Acrobat's Rotate Pages by subset (all, even, odd page numbers) and orientation (all, landscape, portrait). Undoable.)T",
                   "page.rotate", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to rotate (default: all))T")},
                {"degrees", integer()},
                {"subset", schema(R"J({"type":"string","enum":["all","even","odd"]})J")},
                {"orientation", schema(R"J({"type":"string","enum":["all","landscape","portrait"]})J")}}), {"doc", "degrees"}),
                   false, false});
    // pages is required here, unlike in page_rotate where leaving it out means the whole document,
    // so a forgotten list cannot stand for deleting everything. The destructive flag is set even
    // though the edit can be undone.
    out.push_back({"page_delete", R"T(Delete pages)T",
                   R"T(Delete pages. Undoable until saved.)T",
                   "page.delete", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to delete)T")}}), {"doc", "pages"}),
                   false, true});
    // The target is counted with the moved pages still in place. bookmark_move counts its position
    // after the removal, so the two conventions must not be mixed up.
    out.push_back({"page_move", R"T(Move pages)T",
                   R"T(Move pages so the first of them lands at position `to` (1-based, counted before the move). Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to move)T")},
                {"to", positive()}}), {"doc", "pages", "to"}),
                   false, false});
    // at is the number the new page will have: 1 puts it before the first page, and 6 puts it
    // after the last page of a five-page document. width and height are both optional, since the
    // neighbouring page supplies the default.
    out.push_back({"page_insert_blank", R"T(Insert a blank page)T",
                   R"T(Insert a blank page so it becomes page `at`. Size defaults to the neighbouring page. Undoable.)T",
                   "page.insert_blank", object_schema(properties({
                {"doc", doc_property()},
                {"at", positive()},
                {"width", schema(R"J({"type":"number","description":"Points."})J")},
                {"height", schema(R"J({"type":"number","description":"Points."})J")}}), {"doc", "at"}),
                   false, false});
    // at counts in the open document while pages counts in the source file. With at 3 and source
    // pages 5 and 6, those become pages 3 and 4, and the old page 3 becomes page 5.
    out.push_back({"page_insert_file", R"T(Insert pages from a file)T",
                   R"T(Insert pages of another PDF so the first becomes page `at`. Undoable.)T",
                   "page.insert", object_schema(properties({
                {"doc", doc_property()},
                {"path", text()},
                {"at", positive()},
                {"pages", page_list(R"T(of the source file (default: all))T")}}), {"doc", "path", "at"}),
                   false, false});
    // out and open take their schemas from shared, as in doc_combine, so both tools describe them
    // alike. out_dir belongs to separate: true, a link the schema does not express, which is why
    // neither is listed as required. When delete is given, the copying comes first and the removal
    // after it.
    out.push_back({"page_extract", R"T(Extract pages)T",
                   R"T(Copy pages into a new PDF (links, bookmarks, fields and layers that belong to them come along). separate: true writes each page as its own file into out_dir; delete: true removes the pages from this document afterwards (undoable).)T",
                   "page.extract", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to extract)T")},
                {"out", shared.out},
                {"open", shared.open},
                {"separate", flag()},
                {"out_dir", text()},
                {"delete", flag()}}), {"doc", "pages"}),
                   false, false});
    // Works on files and not on an open document, hence no doc argument. The entries of pages
    // match paths by position, and null keeps the place of a file that is taken whole: "1-3" and
    // null for two paths take three pages of the first and all of the second.
    out.push_back({"doc_combine", R"T(Combine files)T",
                   R"T(Combine PDFs, in order, into one (bookmarks are kept under one entry per file). pages optionally chooses each file's pages, in step with paths: a range such as "1-3, 6" or null for all pages.)T",
                   "page.combine", object_schema(properties({
                {"paths", schema(R"J({"type":"array","items":{"type":"string"},"minItems":2})J")},
                {"pages", schema(R"J({"type":"array","items":{"type":["string","null"]}})J")},
                {"out", shared.out},
                {"open", shared.open}}), {"paths"}),
                   false, false});
    // The four ways to split are all optional in the schema, and the description says what each
    // does. On ten pages, every 4 gives parts of 4, 4 and 2 pages, while before 4 and 8 gives
    // pages 1 to 3, 4 to 7 and 8 to 10.
    out.push_back({"doc_split", R"T(Split a document)T",
                   R"T(Split into several files written to out_dir: every N pages, before given pages, at top-level bookmarks (bookmarks: true; files named after them), or by file size (max_mb). Files are <name>-partK.pdf.)T",
                   "page.split", object_schema(properties({
                {"doc", doc_property()},
                {"every", positive()},
                {"before", page_list(R"T(that start a new part)T")},
                {"bookmarks", flag()},
                {"max_mb", schema(R"J({"type":"number","exclusiveMinimum":0})J")},
                {"out_dir", text()}}), {"doc", "out_dir"}),
                   false, false});
    // Source of the paths that the other bookmark tools take. Adding, moving or deleting a
    // bookmark can change the place of others, so a path should be read afresh after such an edit.
    out.push_back({"bookmark_list", R"T(List bookmarks)T",
                   R"T(The bookmark tree with each bookmark's path, title, target page and open state.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // Both placing arguments have defaults: no parent means the top level and no position means
    // last. Under a parent with three children, position 1 puts the new one first and leaving it
    // out makes it the fourth. An empty title fails the schema.
    out.push_back({"bookmark_add", R"T(Add a bookmark)T",
                   R"T(Add a bookmark that goes to a page, under a parent bookmark (or at the top level), at a position. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"title", schema(R"J({"type":"string","minLength":1})J")},
                {"page", positive()},
                {"parent", position_path(R"T(Parent bookmark (omit for the top level))T")},
                {"position", schema(R"J({"type":"integer","minimum":1,"description":"1-based position among the parent's children (default: last)."})J")}}), {"doc", "title", "page"}),
                   false, false});
    // The bookmark is named by its path and not by its old title, because titles in a document
    // need not be unique. As in bookmark_add, the new title must have at least one character.
    out.push_back({"bookmark_rename", R"T(Rename a bookmark)T",
                   R"T(Change a bookmark's title. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"path", position_path(R"T(The bookmark)T")},
                {"title", schema(R"J({"type":"string","minLength":1})J")}}), {"doc", "path", "title"}),
                   false, false});
    // Marked destructive because the whole branch goes. Children that should stay have to be moved
    // elsewhere with bookmark_move first.
    out.push_back({"bookmark_delete", R"T(Delete a bookmark)T",
                   R"T(Delete a bookmark and the bookmarks under it. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"path", position_path(R"T(The bookmark)T")}}), {"doc", "path"}),
                   false, true});
    // The position counts the siblings that remain once the bookmark is taken out: with A, B and
    // C, moving A to position 2 gives B, A, C. Leaving out parent means the top level, so a move
    // within a nested level has to name the parent again.
    out.push_back({"bookmark_move", R"T(Move a bookmark)T",
                   R"T(Move a bookmark (with its children) under another parent, or within its level. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"path", position_path(R"T(The bookmark to move)T")},
                {"parent", position_path(R"T(New parent (omit for the top level))T")},
                {"position", schema(R"J({"type":"integer","minimum":1,"description":"1-based position among the new parent's children, counted after the bookmark is removed (default: last)."})J")}}), {"doc", "path"}),
                   false, false});
    // page is the position in the document, counted from 1. A label such as iii, as set by
    // page_number, is not accepted here.
    out.push_back({"bookmark_set_page", R"T(Set a bookmark's page)T",
                   R"T(Point a bookmark at another page. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"path", position_path(R"T(The bookmark)T")},
                {"page", positive()}}), {"doc", "path", "page"}),
                   false, false});
    // Both ends of the range are required and are positions, not labels. From 1 to 4 in
    // lower-roman gives i, ii, iii and iv, and from 11 to 12 with prefix "A-" gives A-1 and A-2,
    // because start defaults to 1 and not to the page's position.
    out.push_back({"page_number", R"T(Number pages)T",
                   R"T(Label a range of pages (e.g. i, ii, iii for front matter, or A-1, A-2 for an appendix). Later pages keep their labels. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"from", positive()},
                {"to", positive()},
                {"style", schema(R"J({"type":"string","enum":["decimal","upper-roman","lower-roman","upper-alpha","lower-alpha","none"],"description":"Numbering style (default decimal; none = prefix only)."})J")},
                {"prefix", text()},
                {"start", schema(R"J({"type":"integer","minimum":1,"description":"Number of the first page in the range (default 1)."})J")}}), {"doc", "from", "to"}),
                   false, false});
    // field names the form field and path names the picture on disk. Both are free text to the
    // schema, so whether the field exists and can hold an image is not settled here.
    out.push_back({"form_set_image", R"T(Set an image field's picture)T",
                   R"T(Show an image file (PNG, JPEG, TIFF, GIF or BMP) in an image field or button, scaled to fit and centred (what clicking an image field does). Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"field", text()},
                {"path", text()}}), {"doc", "field", "path"}),
                   false, false});
    // Only doc is required, so either password can be given without the other. The defaults are
    // stated in the descriptions and not as schema defaults, so a change of default has to be
    // repeated there. copy and accessibility are separate switches: with both left out, copying is
    // refused while screen readers may still read the text. The file on disk stays as it is until
    // doc_save.
    out.push_back({"doc_protect", R"T(Protect with passwords)T",
                   R"T(Encrypt the document (applied by the next doc_save, a full rewrite). open_password is needed to open it; permissions_password is needed to change security and lifts the restrictions given by printing/changes/copy. Passwords are never echoed back. Undoable.)T",
                   "protect.password", object_schema(properties({
                {"doc", doc_property()},
                {"open_password", schema(R"J({"type":"string","minLength":1})J")},
                {"permissions_password", schema(R"J({"type":"string","minLength":1})J")},
                {"printing", schema(R"J({"type":"string","enum":["none","low","high"],"description":"Default high."})J")},
                {"changes", schema(R"J({"type":"string","enum":["none","pages","fill-sign","comment-fill-sign","any-except-extract"],"description":"Default none."})J")},
                {"copy", schema(R"J({"type":"boolean","description":"Allow copying text and images (default false)."})J")},
                {"accessibility", schema(R"J({"type":"boolean","description":"Allow screen readers to read the text (default true)."})J")},
                {"compatibility", schema(R"J({"type":"string","enum":["aes-256","aes-128","rc4-128","rc4-40"],"description":"Default aes-256 (Acrobat X and later)."})J")},
                {"encrypt_metadata", schema(R"J({"type":"boolean","description":"Default true."})J")}}), {"doc"}),
                   false, false});
    // The counts must agree: replacing pages 3 to 5 takes three pages of the other file, which are
    // its pages 1 to 3 when from_pages is left out. pages refers to the open document and
    // from_pages to the other file.
    out.push_back({"page_replace", R"T(Replace pages)T",
                   R"T(Replace the content of pages with pages of another PDF (same count). Links, comments, form fields and bookmarks on the original pages stay, as in Acrobat. Undoable.)T",
                   "page.replace", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to replace)T")},
                {"path", schema(R"J({"type":"string","description":"A file path (relative to --root when set)."})J")},
                {"from_pages", page_list(R"T(of the other file, in order (default: its first pages))T")}}), {"doc", "pages", "path"}),
                   false, false});
    // The copies go together after the last listed page, not each behind its original. Duplicating
    // pages 2 and 4 puts the copies at 5 and 6, and the old page 5 becomes page 7.
    out.push_back({"page_duplicate", R"T(Duplicate pages)T",
                   R"T(Insert copies of pages after the last of them (fonts and images are shared, not copied). Undoable.)T",
                   "page.duplicate", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to duplicate)T")}}), {"doc", "pages"}),
                   false, false});
    // margins run left, bottom, right, top, which differs from the order in doc_header_footer.
    // With a media box of 612 by 792 points, four margins of 36 leave a box of 540 by 720. rect is
    // measured from the top-left of the page as displayed, so the two forms count height from
    // opposite edges. With neither given, the call is a reset.
    out.push_back({"page_set_box", R"T(Set page boxes / crop)T",
                   R"T(Set a page box (crop by default; also trim, bleed, art, media) on pages: either margins in points from the media box [left, bottom, right, top], or an absolute rect in points from the top-left of the displayed page. Omit both to reset the box to its default. Undoable.)T",
                   "page.boxes", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to change (default: all))T")},
                {"box", schema(R"J({"type":"string","enum":["crop","trim","bleed","art","media"]})J")},
                {"margins", schema(R"J({"type":"array","items":{"type":"number","minimum":0},"minItems":4,"maxItems":4})J")},
                {"rect", rect()}}), {"doc"}),
                   false, false});
    // margins run top, bottom, left, right here, unlike in page_set_box, so a list cannot be
    // carried over from one tool to the other. The six text boxes are separate optional fields, so
    // a footer can be added without a header. Without replace, existing headers and footers stay
    // and the new ones are added to them.
    out.push_back({"doc_header_footer", R"T(Add header and footer)T",
                   R"T(Add a header and/or footer to pages. Text boxes: header_left/center/right, footer_left/center/right. Tokens: <<1>> page number, <<n>> page count, <<1 of n>>, <<Page 1 of n>>, <<1/n>>, dates <<m/d/yyyy>> <<yyyy-mm-dd>> <<mmmm d, yyyy>> (and more), Bates <<Bates Number#6#1#PREFIX#SUFFIX>>. replace: true swaps out existing ones (Update). Undoable.)T",
                   "edit.header_footer", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to mark (default: all))T")},
                {"header_left", text()},
                {"header_center", text()},
                {"header_right", text()},
                {"footer_left", text()},
                {"footer_center", text()},
                {"footer_right", text()},
                {"font_size", schema(R"J({"type":"number","exclusiveMinimum":0})J")},
                {"color", schema(R"J({"type":"string","description":"#RRGGBB or a colour name."})J")},
                {"margins", schema(R"J({"type":"array","items":{"type":"number","minimum":0},"minItems":4,"maxItems":4,"description":"Top, bottom, left, right in points (default 36, 36, 72, 72)."})J")},
                {"start_number", positive()},
                {"replace", flag()}}), {"doc"}),
                   false, false});
    // Needs text or file, a choice that only the description states. file_page has a meaning only
    // when file is a PDF. scale is a fraction of the page and must be above 0, while opacity may
    // be 0. rotation counts counter-clockwise, the opposite of page_rotate and image_edit.
    out.push_back({"doc_watermark", R"T(Add watermark)T",
                   R"T(Add a watermark to pages: text, or a picture from `file` (an image, or page `file_page` of a PDF) at `scale` of the page (default 0.5); rotated (degrees counter-clockwise, default 45), semi-transparent (opacity 0–1, default 0.5), text fitted to the page unless font_size is given, on top unless behind: true. replace: true swaps out existing ones. Undoable.)T",
                   "edit.watermark", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to mark (default: all))T")},
                {"text", schema(R"J({"type":"string","minLength":1})J")},
                {"file", text()},
                {"file_page", positive()},
                {"scale", schema(R"J({"type":"number","exclusiveMinimum":0,"maximum":1})J")},
                {"font_size", schema(R"J({"type":"number","exclusiveMinimum":0})J")},
                {"color", text()},
                {"opacity", schema(R"J({"type":"number","minimum":0,"maximum":1})J")},
                {"rotation", number()},
                {"behind", flag()},
                {"replace", flag()}}), {"doc"}),
                   false, false});
    // Takes its picture through the same file, file_page and scale fields as doc_watermark, but
    // scale defaults to 1 here and to 0.5 there. There is no behind switch, since a background
    // lies under the content by definition.
    out.push_back({"doc_background", R"T(Add background)T",
                   R"T(Fill page backgrounds with a colour, or a picture from `file` (an image, or page `file_page` of a PDF) fitted at `scale` (default 1), behind the content. Undoable.)T",
                   "edit.background", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to fill (default: all))T")},
                {"color", text()},
                {"file", text()},
                {"file_page", positive()},
                {"scale", schema(R"J({"type":"number","exclusiveMinimum":0,"maximum":1})J")},
                {"opacity", schema(R"J({"type":"number","minimum":0,"maximum":1})J")},
                {"replace", flag()}}), {"doc"}),
                   false, false});
    // The three kinds match the tools doc_header_footer, doc_watermark and doc_background, and one
    // call removes one kind. There is no page list: the marks go from the whole document, which is
    // why the entry is flagged destructive.
    out.push_back({"doc_remove_marks", R"T(Remove header & footer, watermark or background)T",
                   R"T(Remove every header and footer, watermark or background Quirewell (or a compatible tool) added. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"kind", schema(R"J({"type":"string","enum":["header_footer","watermark","background"]})J")}}), {"doc", "kind"}),
                   false, true});
    // Renders whole pages, so the size in pixels follows from dpi: a US Letter page of 8.5 by 11
    // inches gives 1275 by 1650 pixels at 150 dpi and 10200 by 13200 at the upper bound of 1200.
    // quality applies to JPEG alone, and JPEG cannot hold transparency, so a paper colour is
    // needed.
    out.push_back({"doc_export_images", R"T(Export pages as images)T",
                   R"T(Write pages as PNG, JPEG or TIFF files (`<name>_page_<n>.png|jpg|tif`) into a folder, at a resolution (default 150 dpi). JPEG and TIFF are flattened onto white paper. Includes unsaved edits.)T",
                   "export.image", object_schema(properties({
                {"doc", doc_property()},
                {"folder", text()},
                {"format", schema(R"J({"type":"string","enum":["png","jpeg","tiff"]})J")},
                {"quality", schema(R"J({"type":"integer","minimum":1,"maximum":100,"description":"JPEG quality (default 85)."})J")},
                {"dpi", schema(R"J({"type":"number","minimum":18,"maximum":1200})J")},
                {"pages", page_list(R"T(to export (default: all))T")}}), {"doc", "folder"}),
                   false, false});
    // Takes out the pictures stored in the document instead of rendering pages, so there is no dpi
    // or format to choose. min_size looks at the shorter side: an image of 40 by 300 pixels is
    // skipped at min_size 50 although its longer side is well above that.
    out.push_back({"doc_export_all_images", R"T(Export all images)T",
                   R"T(Write the images that pages use into a folder (`<name>_Page_<n>_Image_<k>.jpg|png`), each once: JPEG images unchanged, others as PNG with their soft mask as alpha. min_size skips images with fewer pixels on their shorter side. Images that can't be decoded yet (JPEG 2000, JBIG2, CCITT, separations) are listed under skipped. Includes unsaved edits.)T",
                   "export.all_images", object_schema(properties({
                {"doc", doc_property()},
                {"folder", text()},
                {"pages", page_list(R"T(whose images to export (default: all))T")},
                {"min_size", schema(R"J({"type":"integer","minimum":0,"description":"Skip images smaller than this many pixels on their shorter side (default 0)."})J")}}), {"doc", "folder"}),
                   false, false});
    // path names one file, where the image exports take a folder. The form feeds let a reader of
    // the file find the page breaks again: three pages are separated by two of them.
    out.push_back({"doc_export_text", R"T(Export text)T",
                   R"T(Write the reading-order text of pages to a .txt file (pages separated by form feeds).)T",
                   "export.text", object_schema(properties({
                {"doc", doc_property()},
                {"path", text()},
                {"pages", page_list(R"T(to export (default: all))T")}}), {"doc", "path"}),
                   false, false});
    // Takes no doc, because it makes one. from decides which other fields count: pages, width and
    // height for blank, paths for images, and path or text for text. pages is a number of pages
    // here, not a list of them as in most other entries. The default US Letter page measures 612
    // by 792 points.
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
    // Serves as both reader and writer: with doc alone it returns the current settings, and
    // otherwise it changes just the fields given. Since it can write, it is not flagged read-only.
    // magnification has an empty schema, which accepts any value, because it may be a name such as
    // fit_width or a percentage.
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
    // action decides which optional field matters: rect for move, quarters for rotate and path for
    // replace. The schema does not tie them together. Rotation counts in quarter turns, so 3 means
    // 270 degrees clockwise, where page_rotate would take 270.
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
    // Uses the same page and image numbers as image_edit. The stored image decides the format, not
    // the caller, so a path given as "logo" can end in either a JPEG or a PNG extension.
    out.push_back({"image_save", R"T(Save image as)T",
                   R"T(Write one of a page's images to path: JPEG images unchanged, others as PNG (the extension is added when missing).)T",
                   "edit.edit_text", object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"image", positive()},
                {"path", text()}}), {"doc", "page", "image", "path"}),
                   true, false});
    // line and paragraph number different lists, from text_lines and text_paragraphs, so the same
    // number can mean different text. Fields marked as paragraph only do not apply to a line. A
    // positive dy moves up, although rectangles in other tools are measured from the top.
    // line_spacing multiplies the size, so 1.2 at 10 points is 12 points, and scale is in percent,
    // so 100 leaves the width of the letters as it is.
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
    // An incremental update appends to a PDF and leaves the earlier bytes alone, so a revision is
    // the file from its start to the end reported here. That is also why a signature can cover an
    // early revision and not the later ones.
    out.push_back({"doc_revisions", R"T(List revisions)T",
                   R"T(List the document's saved revisions (oldest first): each incremental update is one. Returns revision number, where it ends in the file and its size, and which signatures sign exactly that revision.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   false, false});
    // ppi is the target and above_ppi the threshold, measured at the size drawn. An image 600
    // pixels wide drawn 2 inches wide has 300 ppi, which is above 225, so it is reduced to 300
    // pixels at 150 ppi; one at 200 ppi is not downsampled. The schema says only that color and
    // gray are objects, so their keys are documented in the description alone and must be kept up
    // to date there. The result goes to path, so there is nothing to undo in the open document.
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
}

}  // namespace qw::automation::tools::detail
