// The automation server: the documents a client holds open by id, the folder that confines every
// path a tool touches, the per-document caches, and the one entry point through which tools run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quirewell/automation/contract.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/render/document.hpp"
#include "quirewell/render/text.hpp"

namespace qw::automation {

// A prepared page renderer and the file bytes it was prepared from.
struct RenderCacheEntry {
    cos::SharedBytes bytes;
    std::shared_ptr<render::TextDocument> renderer;

    // Parsed from the document's current bytes with its password, every layer at its default and
    // comments drawn.
    static RenderCacheEntry build(const engine::OpenDocument& document);
};

// One per process. A cache entry is valid only while its bytes are the very object the document
// holds now (every edit, undo, redo and save replaces it); entries go only with doc_close.
struct Server {
    engine::Session session;
    std::optional<std::filesystem::path> root;  // absolute and canonical when set
    // Documents' files are mapped in place instead of copied: only for a server whose process ends
    // after a few calls, as a file another program truncates meanwhile faults on its next read.
    bool read_in_place = false;
    // Tools that can hand back their JSON already written as text (ToolOutput::JsonText) do so
    // instead of building the value: for a caller that only prints results.
    bool written_json = false;
    // Those that can write it as they build it hand back a writer instead (ToolOutput::JsonStream):
    // for a caller that prints each result before the next call.
    bool streamed_json = false;
    std::unordered_map<engine::DocId, RenderCacheEntry> render_cache;

    // The open document named by "doc": "doc must be positive", then
    // "no open document with id {} (see doc_list)".
    // The record is read-only: changes go through the session's operations.
    Result<const engine::OpenDocument*> document(const json& args);
    // "page" as a 0-based index within the document.
    Result<std::size_t> page_arg(const json& args);
    // An insertion position ("at", "to"), 1 to page count + 1, as a 0-based index.
    Result<std::size_t> position_arg(const json& args, std::string_view name);
    // The required list "pages" as 0-based indices within the document.
    Result<std::vector<std::size_t>> pages_arg(const json& args);

    // Applies one edit to the document named by "doc" as one undoable step; its summary after.
    Result<json> apply_edit(const json& args, engine::EditOp edit);
    // The file a path argument names, confined to the root when there is one.
    Result<std::filesystem::path> resolve_path(std::string_view text, bool for_writing) const;
    // Delivers a produced PDF: {"bytes"}, "path" when written to "out", "document" when opened
    // ("open"; default: only when nothing was written).
    Result<json> emit_result(const json& args, std::string name, cos::SharedBytes pdf);

    // Checks the call against the catalogue and runs the tool.
    Result<ToolResult> call_tool(std::string_view name, json arguments);

    // Removes the document and its cache entries.
    void close_document(engine::DocId id);
};

using OpenResult = std::expected<engine::DocId, render::OpenError>;

// The engine's open with a crash of the parser contained ("reading it failed unexpectedly ({})").
OpenResult open_document_guarded(engine::Session& session, std::string name, std::optional<std::string> path,
                                 cos::SharedBytes bytes);
// Opens a file with its path and password.
OpenResult open_file_guarded(Server& server, std::string name, std::optional<std::string> path,
                             cos::SharedBytes bytes, engine::Password password);
// Opens bytes made in memory (no path, no password) and marks the document as unsaved.
OpenResult open_new_unsaved(Server& server, std::string name, cos::SharedBytes bytes);

// {"doc", "name", "path", "pages", "dirty", "editable", "read_only_reason", "encrypted", "undo", "redo"}
json document_summary(const engine::OpenDocument& document);

// The summary of the document with that id, or Failed "the document vanished".
Result<json> summary_of(const Server& server, engine::DocId id);

// ---- the tools of this library ----

Result<json> doc_open(Server& server, const json& args);
Result<json> doc_save(Server& server, const json& args);
Result<json> doc_close(Server& server, const json& args);
Result<json> doc_info(Server& server, const json& args);
// doc_info's result: its text when the server asks for written JSON, else its value.
Result<ToolResult> doc_info_result(Server& server, std::string_view name, const json& args);
Result<json> doc_list(Server& server, const json& args);

// ---- routing ----

// A tool implementation: the server, the tool's catalogue name and the checked arguments.
using ToolFunction = Result<ToolResult> (*)(Server& server, std::string_view name, const json& args);

// The implementation of a catalogue tool; null when it has none in this build.
ToolFunction find_tool_function(std::string_view name);

}  // namespace qw::automation
