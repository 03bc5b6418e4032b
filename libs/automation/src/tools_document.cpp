// Catalogue entries 1 to 24: documents, pages, text and bookmarks.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// Appends one catalogue entry per push_back, so entries land after whatever out already holds, in
// source order. Nothing is executed here: each entry is data giving a name, title, description,
// optional command id, argument schema and two flags. object_schema takes the properties first and
// the required names second, so a property absent from the second list is optional to the caller.
// Fields are matched by position, and the two flags are neighbouring bools that compile just as
// well when swapped: here the first is true on entries that only report, the second on those that
// overwrite or remove. The JSON fragments are string literals, so the compiler does not catch a
// mistake inside one.
void add_document_tools(std::vector<Tool>& out, const Shared& shared) {
    // The id returned here is what the other entries take as doc, so a session starts with this
    // call or with another that yields a document. password stays out of the required list because
    // only encrypted files need one.
    out.push_back({"doc_open", R"T(Open a PDF)T",
                   R"T(Open a PDF file and return its document id, page count and whether it can be edited.)T",
                   "file.open", object_schema(properties({
                {"path", text()},
                {"password", schema(R"J({"type":"string","description":"User or owner password for encrypted files."})J")}}), {"path"}),
                   false, false});
    // Takes no arguments, hence the empty property object and empty required list. std::nullopt
    // fills the command id slot, which must still be present because the fields after it are
    // matched by position.
    out.push_back({"doc_list", R"T(List open documents)T",
                   R"T(List the open documents with their ids, page counts and unsaved state.)T",
                   std::nullopt, object_schema(json::object(), {}),
                   true, false});
    out.push_back({"doc_info", R"T(Inspect a document)T",
                   R"T(Metadata, page sizes and labels, bookmarks, annotations, form fields, links, layers, attachments, fonts, security and repair notes.)T",
                   "file.properties", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // Leaving out discard_changes is the cautious case: a document with unsaved edits then makes
    // the call fail instead of losing them. Only an explicit true drops the edits.
    out.push_back({"doc_close", R"T(Close a document)T",
                   R"T(Close a document. Fails if it has unsaved changes unless discard_changes is true.)T",
                   "file.close", object_schema(properties({
                {"doc", doc_property()},
                {"discard_changes", flag()}}), {"doc"}),
                   false, false});
    // full has three states, so absent must not be read as false. Absent, the choice follows path:
    // no path gives an incremental update, a new path a full rewrite. true forces a rewrite and
    // false an incremental update. The difference matters for signed files, since an incremental
    // update appends to the bytes a signature covers while a rewrite replaces them.
    out.push_back({"doc_save", R"T(Save a document)T",
                   R"T(Save to its own file (an incremental update, which keeps signatures valid) or to a new path (a full rewrite). The write is atomic.)T",
                   "file.save", object_schema(properties({
                {"doc", doc_property()},
                {"path", schema(R"J({"type":"string","description":"Save as this file. Omit to save in place."})J")},
                {"full", schema(R"J({"type":"boolean","description":"Force a full rewrite (or, with false, an incremental update)."})J")}}), {"doc"}),
                   false, true});
    out.push_back({"doc_set_info", R"T(Set document metadata)T",
                   R"T(Set a document information entry such as Title, Author, Subject or Keywords. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"key", text()},
                {"value", text()}}), {"doc", "key", "value"}),
                   false, false});
    // Pixel size is points / 72 * dpi. A 612 by 792 point page gives 816 by 1056 pixels at the
    // default 96, and 5100 by 6600 at the maximum of 600, so the upper bound also limits the size
    // of the image. The default appears only in the description, not in the schema.
    out.push_back({"page_render", R"T(Render a page)T",
                   R"T(Render one page to a PNG image (default 96 dpi, at most 600).)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"page", positive()},
                {"dpi", schema(R"J({"type":"number","minimum":1,"maximum":600})J")}}), {"doc", "page"}),
                   true, false});
    // page_list receives the tail of a phrase, here "to extract (default: all)", so its wording
    // should read on from a mention of pages. Omitting pages means the whole document.
    out.push_back({"text_extract", R"T(Extract text)T",
                   R"T(Extract the text of some or all pages, in reading order.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to extract (default: all))T")}}), {"doc"}),
                   true, false});
    // Rectangles count y downwards from the top edge, whereas PDF's own default space counts
    // upwards from the bottom. On a page 792 points high, a PDF y of 700 is reported as 92.
    // minLength rejects an empty query, which has no meaningful match.
    out.push_back({"text_find", R"T(Find text)T",
                   R"T(Find a phrase (case-insensitive, whitespace-normalised) and return each match with its page and line rectangles in points (origin top-left).)T",
                   "edit.find", object_schema(properties({
                {"doc", doc_property()},
                {"query", schema(R"J({"type":"string","minLength":1})J")},
                {"limit", schema(R"J({"type":"integer","minimum":1,"description":"Maximum matches (default 500)."})J")}}), {"doc", "query"}),
                   true, false});
    // The filters narrow the list rather than add to it: pages 1 to 6 with subset even leaves 2, 4
    // and 6, and orientation landscape then keeps just the landscape ones among those. The
    // multiple-of-90 rule stands in the description; the schema asks for integer() alone. Negative
    // values turn anticlockwise, so -90 ends up like 270.
    out.push_back({"page_rotate", R"T(Rotate pages)T",
                   R"T(Rotate pages by a multiple of 90 degrees (positive is clockwise): the listed pages (default all), filtered like Acrobat's Rotate Pages by subset (all, even, odd page numbers) and orientation (all, landscape, portrait). Undoable.)T",
                   "page.rotate", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to rotate (default: all))T")},
                {"degrees", integer()},
                {"subset", schema(R"J({"type":"string","enum":["all","even","odd"]})J")},
                {"orientation", schema(R"J({"type":"string","enum":["all","landscape","portrait"]})J")}}), {"doc", "degrees"}),
                   false, false});
    // pages is required here, unlike in text_extract or page_rotate, so that a forgotten argument
    // cannot come to mean every page.
    out.push_back({"page_delete", R"T(Delete pages)T",
                   R"T(Delete pages. Undoable until saved.)T",
                   "page.delete", object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to delete)T")}}), {"doc", "pages"}),
                   false, true});
    // to uses the numbering from before the move. When page 2 is moved with to 5, the 5 refers to
    // the present page 5, although taking page 2 out would by itself make that page number 4.
    out.push_back({"page_move", R"T(Move pages)T",
                   R"T(Move pages so the first of them lands at position `to` (1-based, counted before the move). Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"pages", page_list(R"T(to move)T")},
                {"to", positive()}}), {"doc", "pages", "to"}),
                   false, false});
    // With at 3, the old page 3 becomes page 4 and later pages shift by one. width and height are
    // in points, 72 to the inch, so a Letter page is 612 by 792.
    out.push_back({"page_insert_blank", R"T(Insert a blank page)T",
                   R"T(Insert a blank page so it becomes page `at`. Size defaults to the neighbouring page. Undoable.)T",
                   "page.insert_blank", object_schema(properties({
                {"doc", doc_property()},
                {"at", positive()},
                {"width", schema(R"J({"type":"number","description":"Points."})J")},
                {"height", schema(R"J({"type":"number","description":"Points."})J")}}), {"doc", "at"}),
                   false, false});
    // pages counts in the source file while at counts in the open document. Inserting three pages
    // at 3 fills positions 3 to 5 and pushes the old page 3 to 6.
    out.push_back({"page_insert_file", R"T(Insert pages from a file)T",
                   R"T(Insert pages of another PDF so the first becomes page `at`. Undoable.)T",
                   "page.insert", object_schema(properties({
                {"doc", doc_property()},
                {"path", text()},
                {"at", positive()},
                {"pages", page_list(R"T(of the source file (default: all))T")}}), {"doc", "path", "at"}),
                   false, false});
    // Removal comes after copying, so pages refers to the document's numbering before anything is
    // deleted. separate changes the destination from one new PDF to a file per page in out_dir.
    // out and open come from shared, which keeps their schemas the same as in doc_combine.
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
    // pages is matched to paths by index, so a null has to hold the place of a file taken whole:
    // for three files, ["1-3, 6", null, "2"] takes four pages of the first, all of the second and
    // one of the third. The item type allows null for that reason, and minItems asks for at least
    // two paths.
    out.push_back({"doc_combine", R"T(Combine files)T",
                   R"T(Combine PDFs, in order, into one (bookmarks are kept under one entry per file). pages optionally chooses each file's pages, in step with paths: a range such as "1-3, 6" or null for all pages.)T",
                   "page.combine", object_schema(properties({
                {"paths", schema(R"J({"type":"array","items":{"type":"string"},"minItems":2})J")},
                {"pages", schema(R"J({"type":"array","items":{"type":["string","null"]}})J")},
                {"out", shared.out},
                {"open", shared.open}}), {"paths"}),
                   false, false});
    // The ways of splitting are alternatives, so none of them is in the required list. With every
    // 10, a 25-page document gives parts of 10, 10 and 5 pages; with before 4 and 8, a 10-page one
    // gives 1-3, 4-7 and 8-10. exclusiveMinimum rules out a size limit of zero, which no part
    // could meet.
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
    // Supplies the paths that the other bookmark entries take to name a bookmark or a parent.
    out.push_back({"bookmark_list", R"T(List bookmarks)T",
                   R"T(The bookmark tree with each bookmark's path, title, target page and open state.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // position counts among the parent's children only: with children A and B, position 2 gives A,
    // new, B, and leaving it out puts the new one after B.
    out.push_back({"bookmark_add", R"T(Add a bookmark)T",
                   R"T(Add a bookmark that goes to a page, under a parent bookmark (or at the top level), at a position. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"title", schema(R"J({"type":"string","minLength":1})J")},
                {"page", positive()},
                {"parent", position_path(R"T(Parent bookmark (omit for the top level))T")},
                {"position", schema(R"J({"type":"integer","minimum":1,"description":"1-based position among the parent's children (default: last)."})J")}}), {"doc", "title", "page"}),
                   false, false});
    out.push_back({"bookmark_rename", R"T(Rename a bookmark)T",
                   R"T(Change a bookmark's title. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"path", position_path(R"T(The bookmark)T")},
                {"title", schema(R"J({"type":"string","minLength":1})J")}}), {"doc", "path", "title"}),
                   false, false});
    // Takes the whole subtree with it, which is why the second flag is set here and not on the
    // other bookmark edits.
    out.push_back({"bookmark_delete", R"T(Delete a bookmark)T",
                   R"T(Delete a bookmark and the bookmarks under it. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"path", position_path(R"T(The bookmark)T")}}), {"doc", "path"}),
                   false, true});
    // position is counted once the bookmark has been taken out. Moving A to position 3 within A,
    // B, C, D leaves B, C, D first and then gives B, C, A, D; counting before removal would put it
    // one place earlier.
    out.push_back({"bookmark_move", R"T(Move a bookmark)T",
                   R"T(Move a bookmark (with its children) under another parent, or within its level. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"path", position_path(R"T(The bookmark to move)T")},
                {"parent", position_path(R"T(New parent (omit for the top level))T")},
                {"position", schema(R"J({"type":"integer","minimum":1,"description":"1-based position among the new parent's children, counted after the bookmark is removed (default: last)."})J")}}), {"doc", "path"}),
                   false, false});
    out.push_back({"bookmark_set_page", R"T(Set a bookmark's page)T",
                   R"T(Point a bookmark at another page. Undoable.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"path", position_path(R"T(The bookmark)T")},
                {"page", positive()}}), {"doc", "path", "page"}),
                   false, false});
    // from and to are page positions, while start is the number shown on the first of them. Pages
    // 10 to 12 with prefix "A-" and start 1 become A-1, A-2, A-3, and page 13 keeps the label it
    // had. Style none drops the number, so each page in the range shows just the prefix.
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
}

}  // namespace qw::automation::tools::detail
