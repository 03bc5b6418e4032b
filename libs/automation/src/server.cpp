/*
 * Carries a tool call from its name and JSON arguments to a result, and supplies the document,
 * page, path and edit helpers that tools build on. call_tool checks the call, finds the
 * implementation and runs it, turning exceptions into errors. Tools reach documents through the
 * shared session by id, and an edit goes through apply_edit, which answers with a fresh summary of
 * the document. emit_result handles a newly produced PDF by writing it, opening it or both. The
 * session and the render cache are both keyed by document id, so close_document updates the two
 * together.
 */
#include "quirewell/automation/server.hpp"

#include <algorithm>

#include "quirewell/automation/dispatch.hpp"
#include "quirewell/automation/pages.hpp"
#include "quirewell/automation/paths.hpp"

namespace qw::automation {

namespace {

// The newest entry is at the back, so this is the label of the step that undo or redo would take
// next.
json label_or_null(const std::vector<engine::UndoEntry>& entries) {
    return entries.empty() ? json(nullptr) : json(entries.back().label);
}

}  // namespace

json document_summary(const engine::OpenDocument& document) {
    json out = json::object();
    out["doc"] = document.id();
    out["name"] = document.name();
    out["path"] = document.path() ? json(*document.path()) : json(nullptr);
    out["pages"] = document.pages().size();
    out["dirty"] = document.dirty();
    out["editable"] = !document.read_only_reason().has_value();
    out["read_only_reason"] = document.read_only_reason() ? json(*document.read_only_reason()) : json(nullptr);
    out["encrypted"] = document.encrypted();
    // A document may have no edit state, in which case undo and redo are both reported as null,
    // just as with empty histories.
    const engine::EditState* state = document.edit_state() ? &*document.edit_state() : nullptr;
    out["undo"] = state ? label_or_null(state->undo) : json(nullptr);
    out["redo"] = state ? label_or_null(state->redo) : json(nullptr);
    return out;
}

Result<json> summary_of(const Server& server, engine::DocId id) {
    const engine::OpenDocument* document = server.session.find(id);
    if (!document) return std::unexpected(ToolError::failed("the document vanished"));
    return document_summary(*document);
}

// The returned pointer is borrowed from the session. Code that goes on to change the session
// should keep the id and look the document up again, as apply_edit does.
Result<const engine::OpenDocument*> Server::document(const json& args) {
    auto id = doc_arg(args);
    if (!id) return std::unexpected(std::move(id.error()));
    const engine::OpenDocument* found = session.find(static_cast<engine::DocId>(*id));
    if (!found) return std::unexpected(no_such_document(*id));
    return found;
}

// Page arguments are checked against the current page count of the document named in the same
// arguments, so a resolved index is good only until pages are added or removed.
Result<std::size_t> Server::page_arg(const json& args) {
    auto doc = document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return page_index(args, (*doc)->pages().size());
}

Result<std::size_t> Server::position_arg(const json& args, std::string_view name) {
    auto doc = document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return position_index(args, name, (*doc)->pages().size());
}

Result<std::vector<std::size_t>> Server::pages_arg(const json& args) {
    auto doc = document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return page_list_indices(args, (*doc)->pages().size());
}

Result<json> Server::apply_edit(const json& args, engine::EditOp edit) {
    auto doc = document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // The id is taken before the edit because the summary afterwards is made from a new lookup.
    const engine::DocId id = (*doc)->id();
    auto applied = session.apply(id, std::move(edit));
    if (!applied) return std::unexpected(ToolError::from_engine(applied.error()));
    return summary_of(*this, id);
}

Result<std::filesystem::path> Server::resolve_path(std::string_view text, bool for_writing) const {
    return automation::resolve_path(root, text, for_writing);
}

Result<json> Server::emit_result(const json& args, std::string name, cos::SharedBytes pdf) {
    json out = json::object();
    // A null buffer counts as zero bytes here and is written as an empty span below.
    out["bytes"] = pdf ? pdf->size() : 0;
    auto target = opt_str(args, "out");
    if (!target) return std::unexpected(std::move(target.error()));
    bool written = false;
    if (*target) {
        auto path = resolve_path(**target, true);
        if (!path) return std::unexpected(std::move(path.error()));
        // Writing comes before opening because the buffer is moved away when the document is
        // opened. A failed write also returns here, before any new document appears in the
        // session.
        auto saved = write_file_atomic(root, *path, pdf ? std::span<const std::uint8_t>(*pdf) : std::span<const std::uint8_t>());
        if (!saved) return std::unexpected(std::move(saved.error()));
        out["path"] = path_text(*path);
        written = true;
    }
    auto open = opt_bool(args, "open");
    if (!open) return std::unexpected(std::move(open.error()));
    // Without `open`, the document is opened only if no file was written, so the PDF is not lost.
    // With `out` alone the file is just saved; with `out` and open=true both happen; with
    // open=false and no `out` only the byte count comes back.
    if (!open->value_or(!written)) return out;

    auto id = open_new_unsaved(*this, std::move(name), std::move(pdf));
    if (!id) return std::unexpected(ToolError::from_open(id.error()));
    auto summary = summary_of(*this, *id);
    if (!summary) return summary;
    out["document"] = std::move(*summary);
    return out;
}

Result<ToolResult> Server::call_tool(std::string_view name, json arguments) {
    // The check runs before the lookup, so an implementation is reached only with a call that
    // check_call accepted.
    auto tool = check_call(name, arguments);
    if (!tool) return std::unexpected(std::move(tool.error()));
    const ToolFunction run = find_tool_function(name);
    // A name can pass the check and still have no row in the route table; calling the null pointer
    // would crash the server.
    if (!run) return std::unexpected(ToolError::unknown_tool(std::string(name)));
    // A tool that throws fails alone; the server goes on serving.
    try {
        return run(*this, name, arguments);
    } catch (...) {
        const engine::Error error = engine::current_exception_error(name);
        return std::unexpected(ToolError::from_engine(error));
    }
}

void Server::close_document(engine::DocId id) {
    (void)session.close(id, true);
    // Renders are kept per document id and would otherwise stay in the cache after the document is
    // gone.
    render_cache.erase(id);
}

// Passes no password, unlike open_file_guarded, which hands on the one it was given.
OpenResult open_document_guarded(engine::Session& session, std::string name, std::optional<std::string> path,
                                 cos::SharedBytes bytes) {
    return engine::open_document_guarded(session, std::move(name), std::move(path), std::move(bytes), std::nullopt);
}

OpenResult open_file_guarded(Server& server, std::string name, std::optional<std::string> path,
                             cos::SharedBytes bytes, engine::Password password) {
    return engine::open_document_guarded(server.session, std::move(name), std::move(path), std::move(bytes),
                                         std::move(password));
}

OpenResult open_new_unsaved(Server& server, std::string name, cos::SharedBytes bytes) {
    return server.session.open_new(std::move(name), std::move(bytes));
}

}  // namespace qw::automation
