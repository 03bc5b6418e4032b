// Catalogue entries: opening, saving and closing documents, their information, protection removal, flattening, size, revisions and undo.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

void add_documents_tools(std::vector<Tool>& out, const Shared&) {
    out.push_back({"doc_open", R"T(Open a PDF)T",
                   R"T(Open a PDF file and return its document id, page count and whether it can be edited.)T",
                   "file.open", object_schema(properties({
                {"path", text()},
                {"password", schema(R"J({"type":"string","description":"User or owner password for encrypted files."})J")}}), {"path"}),
                   false, false});
    out.push_back({"doc_list", R"T(List open documents)T",
                   R"T(List the open documents with their ids, page counts and unsaved state.)T",
                   std::nullopt, object_schema(json::object(), {}),
                   true, false});
    out.push_back({"doc_info", R"T(Inspect a document)T",
                   R"T(Metadata, page sizes and labels, bookmarks, annotations, form fields, links, layers, attachments, fonts, security and repair notes.)T",
                   "file.properties", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    out.push_back({"doc_close", R"T(Close a document)T",
                   R"T(Close a document. Fails if it has unsaved changes unless discard_changes is true.)T",
                   "file.close", object_schema(properties({
                {"doc", doc_property()},
                {"discard_changes", flag()}}), {"doc"}),
                   false, false});
}

void add_file_tools(std::vector<Tool>& out, const Shared&) {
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
    out.push_back({"doc_unprotect", R"T(Remove security)T",
                   R"T(Remove password security (the document must have been opened with its permissions password, or have none). Applied by the next doc_save. Undoable.)T",
                   "protect.remove", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   false, true});
    out.push_back({"doc_reduce", R"T(Reduce file size)T",
                   R"T(Write a smaller copy of the document to `path` with Acrobat's Reduce File Size choices: images above 225 ppi downsampled to 150 ppi and JPEG-compressed (medium quality), thumbnails dropped, identical fonts and images merged, unused objects dropped, compressed object streams. The open document is unchanged.)T",
                   "optimize.reduce", object_schema(properties({
                {"doc", doc_property()},
                {"path", text()}}), {"doc", "path"}),
                   false, false});
    out.push_back({"doc_audit_space", R"T(Audit space usage)T",
                   R"T(How many bytes each kind of content takes and its share of the file (PDF Optimizer ▸ Audit space usage): images, content streams, fonts, forms, comments, structure, bookmarks, … and document overhead.)T",
                   "optimize.advanced", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    out.push_back({"doc_open_revision", R"T(Open a revision)T",
                   R"T(Open saved revision `revision` (1 = the oldest) of a document as a new, unsaved document, to see the file as it was then.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"revision", positive()}}), {"doc", "revision"}),
                   false, false});
    out.push_back({"doc_flatten", R"T(Flatten)T",
                   R"T(Merge comment and/or form field appearances into the page content, so they print and display everywhere but can no longer be edited. Undoable until saved.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()},
                {"comments", schema(R"J({"type":"boolean","description":"Default true."})J")},
                {"fields", schema(R"J({"type":"boolean","description":"Default true."})J")}}), {"doc"}),
                   false, true});
    out.push_back({"edit_undo", R"T(Undo)T",
                   R"T(Undo the last edit of a document.)T",
                   "edit.undo", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   false, false});
    out.push_back({"edit_redo", R"T(Redo)T",
                   R"T(Redo the last undone edit of a document.)T",
                   "edit.redo", object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   false, false});
}

}  // namespace qw::automation::tools::detail
