#include "documents/doc_tools.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "quirewell/automation/paths.hpp"
#include "quirewell/automation/reports.hpp"
#include "quirewell/engine/actions.hpp"
#include "quirewell/engine/reduce.hpp"
#include "quirewell/engine/checks.hpp"

namespace qw::automation {

namespace {

using History = engine::Result<std::string> (engine::Session::*)(engine::DocId);

Result<json> step_history(Server& server, const json& args, History step, const char* key) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::DocId id = (*doc)->id();
    auto label = (server.session.*step)(id);
    if (!label) return std::unexpected(ToolError::from_engine(label.error()));
    auto summary = summary_of(server, id);
    if (!summary) return summary;
    json out = json::object();
    out["document"] = std::move(*summary);
    out[key] = std::move(*label);
    return out;
}

}  // namespace

json round2_json(double value) {
    const double rounded = std::round(value * 100.0) / 100.0;
    return std::isfinite(rounded) ? json(rounded) : json(nullptr);
}

Result<json> doc_set_info(Server& server, const json& args) {
    auto key = arg_str(args, "key");
    if (!key) return std::unexpected(std::move(key.error()));
    auto value = arg_str(args, "value");
    if (!value) return std::unexpected(std::move(value.error()));
    return server.apply_edit(args, engine::SetInfo{std::string(*key), std::string(*value)});
}

Result<json> doc_unprotect(Server& server, const json& args) {
    auto summary = server.apply_edit(args, engine::RemoveSecurity{});
    if (!summary) return summary;
    const engine::OpenDocument* document = server.session.find((*summary)["doc"].get<engine::DocId>());
    if (!document) return std::unexpected(ToolError::failed("the document vanished"));
    (*summary)["security"] = document_permissions(*document);
    return summary;
}

Result<json> doc_flatten(Server& server, const json& args) {
    auto comments = opt_bool(args, "comments");
    if (!comments) return std::unexpected(std::move(comments.error()));
    auto fields = opt_bool(args, "fields");
    if (!fields) return std::unexpected(std::move(fields.error()));
    const bool flatten_comments = comments->value_or(true);
    const bool flatten_fields = fields->value_or(true);
    if (!flatten_comments && !flatten_fields) return std::unexpected(ToolError::invalid("nothing to flatten"));
    return server.apply_edit(args, engine::Flatten{flatten_comments, flatten_fields});
}

Result<json> doc_reduce(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::DocId id = (*doc)->id();
    const std::size_t before = (*doc)->bytes() ? (*doc)->bytes()->size() : 0;
    auto text = arg_str(args, "path");
    if (!text) return std::unexpected(std::move(text.error()));
    auto path = server.resolve_path(*text, true);
    if (!path) return std::unexpected(std::move(path.error()));

    auto reduced = engine::reduce_file_size(server.session, id, engine::kReduceFileSizeOptions, {});
    if (!reduced) return std::unexpected(ToolError::from_engine(reduced.error()));
    const engine::ReductionReport& report = *reduced;
    const std::span<const std::uint8_t> data =
        report.bytes ? std::span<const std::uint8_t>(*report.bytes) : std::span<const std::uint8_t>();
    auto written = write_file_atomic(server.root, *path, data);
    if (!written) return std::unexpected(std::move(written.error()));

    json out = json::object();
    out["bytes_after"] = data.size();
    out["bytes_before"] = before;
    out["merged_objects"] = report.merged;
    out["path"] = path_text(*path);
    return out;
}

Result<json> doc_audit_space(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::OpenDocument& document = **doc;
    json categories = json::array();
    for (const optimize::SpaceUsage& usage : engine::space_usage(document)) {
        json entry = json::object();
        entry["bytes"] = usage.bytes;
        entry["category"] = optimize::display_name(usage.category);
        entry["percent"] = round2_json(usage.percent);
        categories.push_back(std::move(entry));
    }
    return json{{"categories", std::move(categories)}};
}

Result<json> doc_open_revision(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::DocId id = (*doc)->id();
    auto revision = opt_int(args, "revision");
    if (!revision) return std::unexpected(std::move(revision.error()));
    // Below 1 is never a revision; above the 32-bit range is none either.
    const std::int64_t asked = revision->value_or(0);
    const auto n = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(asked, 0, std::numeric_limits<std::uint32_t>::max()));
    auto opened = server.session.open_revision(id, n);
    if (!opened) return std::unexpected(ToolError::failed(std::move(opened.error())));
    return summary_of(server, *opened);
}

Result<json> edit_undo(Server& server, const json& args) {
    return step_history(server, args, &engine::Session::undo, "undone");
}

Result<json> edit_redo(Server& server, const json& args) {
    return step_history(server, args, &engine::Session::redo, "redone");
}

}  // namespace qw::automation
