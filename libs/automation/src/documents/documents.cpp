// The registry tools: open, save, close and list documents, and the full report of one.
#include <filesystem>

#include "quirewell/engine/counts.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/automation/reports.hpp"
#include "quirewell/automation/server.hpp"

namespace qw::automation {

namespace fs = std::filesystem;

Result<json> doc_open(Server& server, const json& args) {
    auto file = read_file_arg(server.root, args, "path", server.read_in_place);
    if (!file) return std::unexpected(std::move(file.error()));
    auto password = opt_str(args, "password");
    if (!password) return std::unexpected(std::move(password.error()));

    engine::Password given;
    if (*password) given = std::string(**password);
    auto id = open_file_guarded(server, path_text(file->path.filename()), path_text(file->path), std::move(file->bytes),
                                std::move(given));
    if (!id) return std::unexpected(ToolError::from_open(id.error()));
    return summary_of(server, *id);
}

Result<json> doc_save(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::DocId id = (*doc)->id();
    const std::optional<std::string> own_path = (*doc)->path();

    auto text = opt_str(args, "path");
    if (!text) return std::unexpected(std::move(text.error()));
    fs::path target;
    if (*text) {
        auto resolved = server.resolve_path(**text, true);
        if (!resolved) return std::unexpected(std::move(resolved.error()));
        target = std::move(*resolved);
    } else if (own_path) {
        target = *own_path;
    } else {
        return std::unexpected(ToolError::failed("the document has never been saved: pass a path"));
    }

    const std::string target_text = path_text(target);
    auto full = opt_bool(args, "full");
    if (!full) return std::unexpected(std::move(full.error()));
    engine::SaveMode mode = server.session.default_save_mode(id, target.native());
    if (*full) mode = **full ? engine::SaveMode::Rewrite : engine::SaveMode::Incremental;

    auto confined = write_target(server.root, target);
    if (!confined) return std::unexpected(std::move(confined.error()));
    auto saved = server.session.save_as(id, target.native(), mode, confined->options);
    if (!saved) return std::unexpected(ToolError::from_engine(saved.error()));

    auto summary = summary_of(server, id);
    if (!summary) return summary;
    json out = json::object();
    out["path"] = target_text;
    out["bytes"] = saved->bytes;
    out["incremental"] = saved->incremental();
    if (!saved->incremental()) out["full_rewrite_reason"] = cos::to_string(saved->full_rewrite);
    out["warnings"] = engine::save_warnings(*saved);
    out["document"] = std::move(*summary);
    return out;
}

Result<json> doc_close(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::DocId id = (*doc)->id();
    if ((*doc)->dirty()) {
        auto discard = opt_bool(args, "discard_changes");
        if (!discard) return std::unexpected(std::move(discard.error()));
        if (!discard->value_or(false))
            return std::unexpected(ToolError::failed(
                "the document has unsaved changes: save it with doc_save, or pass discard_changes: true"));
    }
    server.close_document(id);
    return json{{"closed", id}};
}

namespace {

// doc_info's members beside the report's.
json info_members(const engine::OpenDocument& document, const engine::DocumentCounts& counts) {
    json out = json::object();
    const std::optional<engine::SecuritySummary> security = document.security_summary();
    json permissions = permissions_json(security);
    if (security) permissions["opened_as_owner"] = security->opened_as_owner && !security->pending;
    out["security"] = std::move(permissions);
    out["document"] = document_summary(document);
    out["repairs"] = document.repair_notes();
    // What the file holds, as other tools count it (the lists above hold what can be shown).
    out["counts"] = {{"pages", counts.pages},
                     {"annotations", counts.annotations},
                     {"links", counts.links},
                     {"fields", counts.fields}};
    return out;
}

}  // namespace

Result<json> doc_info(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::OpenDocument& document = **doc;

    // The file's own counts walk the pages again: meanwhile, on another thread, for a long document.
    json out;
    const engine::DocumentCounts counts =
        engine::counts_beside_report(document, [&](const render::DocumentReport& report) { out = report_json(report); });
    out.update(info_members(document, counts));
    return out;
}

Result<ToolResult> doc_info_result(Server& server, std::string_view, const json& args) {
    if (!server.written_json && !server.streamed_json) {
        auto value = doc_info(server, args);
        if (!value) return std::unexpected(std::move(value.error()));
        return ToolResult::of_json(std::move(*value));
    }
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::OpenDocument& document = **doc;

    auto members = std::make_shared<PrettyMembers>();
    const engine::DocumentCounts counts = engine::counts_beside_report(
        document, [&](const render::DocumentReport& report) { write_report_members(report, *members); });
    const json rest = info_members(document, counts);
    for (const auto& [key, value] : rest.items()) members->set(key, value);
    ToolResult out;
    if (server.streamed_json) {
        // The long lists are written from the document's report as they are printed.
        auto write = [members](const ToolOutput::JsonStream::Sink& sink) { members->write_to(sink); };
        out.items.push_back(ToolOutput{ToolOutput::JsonStream{
            std::make_shared<const std::function<void(const ToolOutput::JsonStream::Sink&)>>(std::move(write))}});
        return out;
    }
    out.items.push_back(ToolOutput{ToolOutput::JsonText{std::move(*members).pieces()}});
    return out;
}

Result<json> doc_list(Server& server, const json&) {
    json documents = json::array();
    for (const engine::OpenDocument& document : server.session.documents())
        documents.push_back(document_summary(document));
    return json{{"documents", std::move(documents)}};
}

}  // namespace qw::automation
