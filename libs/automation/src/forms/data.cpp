// Form data files: doc_export_data, doc_import_data and, in a11y, form_merge_data.
#include <string>
#include <vector>

#include "quirewell/automation/forms.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/engine/checks.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/form_data.hpp"

namespace qw::automation::forms {

namespace fm = qw::forms;

namespace {

// A document without edit state counts as having zero comments. The count is signed so that
// doc_import_data can subtract one from another without an unsigned wrap when the number has
// fallen.
std::int64_t comment_count(const engine::OpenDocument& document) {
    // The report lists the model's comments with the comment library's reader.
    if (!document.edit_state()) return 0;
    return static_cast<std::int64_t>(document.comment_count());
}

}  // namespace

// The arguments are checked and the export is built in memory before write_file_atomic is called,
// so a refused argument or a failed export returns its error with nothing written.
Result<json> doc_export_data(Server& server, const json& args) {
    auto document = server.document(args);
    if (!document) return std::unexpected(std::move(document.error()));
    const engine::DocId id = (*document)->id();
    auto text = arg_str(args, "path");
    if (!text) return std::unexpected(std::move(text.error()));
    auto path = server.resolve_path(*text, true);
    if (!path) return std::unexpected(std::move(path.error()));
    // The extension alone picks the output format; there is no separate format argument.
    auto format = xfdf::Format::from_extension(file_extension(*path));
    if (!format) return std::unexpected(ToolError::invalid("the path must end in .xfdf, .fdf, .xml, .csv or .txt"));

    auto what = opt_str(args, "what");
    if (!what) return std::unexpected(std::move(what.error()));
    const std::string_view choice = what->value_or("all");
    if (choice != "all" && choice != "comments" && choice != "fields")
        return std::unexpected(
            ToolError::invalid(fmt::format("unknown what {} (all, comments, fields)", cos::quoted(choice))));
    // "all" sets both flags, "comments" gives true and false, and "fields" gives false and true,
    // so at least one of them is set.
    const bool comments = choice != "fields";
    const bool fields = choice != "comments";
    // Because `what` defaults to "all", a .csv path without `what` is refused here; the caller has
    // to pass "fields" to get one.
    if (comments && format->kind != xfdf::Format::Xfdf && format->kind != xfdf::Format::Fdf)
        return std::unexpected(ToolError::invalid(
            "comments travel as .xfdf or .fdf; .xml, .csv and .txt hold form data (use what: fields)"));

    auto bytes = engine::export_form_data(server.session, id, *format, comments, fields);
    if (!bytes) return std::unexpected(ToolError::from_engine(bytes.error()));
    auto written = write_file_atomic(server.root, *path, *bytes);
    if (!written) return std::unexpected(std::move(written.error()));
    json out = json::object();
    out["bytes"] = bytes->size();
    out["path"] = path_text(*path);
    return out;
}

// The result combines the edit's own summary, the notes it leaves behind and counts taken on both
// sides of apply_edit, so the first comment count has to stay above that call.
Result<json> doc_import_data(Server& server, const json& args) {
    auto file = read_file_arg(server.root, args, "path", server.read_in_place);
    if (!file) return std::unexpected(std::move(file.error()));
    auto document = server.document(args);
    if (!document) return std::unexpected(std::move(document.error()));
    const std::int64_t comments_before = comment_count(**document);
    // Shared, because the edit takes its own pointer while this function keeps one to read the
    // names and refusals once apply_edit has returned.
    auto notes = std::make_shared<engine::ImportNotes>();
    // Just the file name, without its folder, goes into the edit. The bytes are moved, so
    // file->bytes must not be used after this.
    auto summary = server.apply_edit(args, engine::ImportFormData{path_text(file->path.filename()), std::move(file->bytes), notes});
    if (!summary) return summary;
    // Which names matched no field and which values were refused.
    json unmatched = json::array(), refused = json::array();
    for (const std::string& name : notes->unmatched) unmatched.push_back(name);
    for (const auto& [field, reason] : notes->refused) refused.push_back(json{{"field", field}, {"reason", reason}});
    // Looked up again so that the counts below read the document as it stands after the edit, not
    // through the handle taken before it.
    auto after = server.document(args);
    if (!after) return std::unexpected(std::move(after.error()));
    // The comments are counted while the fields are read: both only read the document.
    const engine::OpenDocument& done = **after;
    // Each task writes one of these and leaves the other alone, so they need no lock. They are
    // read after run_parallel returns.
    std::int64_t filled = 0, comments_after = 0;
    cos::run_parallel(2, 2, 1, [&](std::size_t i) {
        if (i == 0) {
            // Counts the fields that hold a value now, including those filled before the import:
            // if 4 had values and the file fills 3 empty ones, the report says 7.
            for (const fm::FormField& field : *done.fields()) filled += field.value.empty() ? 0 : 1;
        } else {
            comments_after = comment_count(done);
        }
    });
    (*summary)["comments"] = comments_after - comments_before;
    (*summary)["filled_fields"] = filled;
    (*summary)["refused"] = std::move(refused);
    (*summary)["unmatched"] = std::move(unmatched);
    return summary;
}

}  // namespace qw::automation::forms

namespace qw::automation::a11y {

namespace {

// The cells of the table's first row.
std::size_t header_cells(std::string_view csv) {
    if (csv.empty() || csv.front() == '\n') return 0;
    // Cells are one more than the separators between them, so the count starts at one.
    std::size_t cells = 1;
    bool quoted = false;
    for (const char c : csv) {
        // A doubled quote inside a quoted cell flips the state twice and leaves it as it was. The
        // row name,"a, b",c has two commas outside quotes and gives 3; a line break inside quotes
        // does not end the row.
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == ',') ++cells;
        else if (!quoted && c == '\n') break;
    }
    return cells;
}

}  // namespace

// The inputs are read and merged before `path` is looked at, so an unreadable input is reported
// ahead of a bad output path. The first input that fails ends the call with nothing written.
Result<json> form_merge_data(Server& server, const json& args) {
    auto paths = arg_str_list(args, "paths");
    if (!paths) return std::unexpected(std::move(paths.error()));
    std::vector<engine::MergeInput> inputs;
    for (const std::string& text : *paths) {
        auto path = server.resolve_path(text, false);
        if (!path) return std::unexpected(std::move(path.error()));
        auto bytes = read_file(server.root, *path);
        if (!bytes) return std::unexpected(ToolError::failed(fmt::format("{}: {}", text, [&] {
            // read_file names the resolved path; the message names the path as given.
            const std::string message = bytes.error().fmt();
            const std::string prefix = path_text(*path) + ": ";
            return message.starts_with(prefix) ? message.substr(prefix.size()) : message;
        }()), bytes.error().cause()));
        // The input is labelled with the path as given and gets its own copy of the bytes, since
        // `bytes` goes out of scope at the end of this pass.
        inputs.push_back({text, std::vector<std::uint8_t>((*bytes)->begin(), (*bytes)->end())});
    }
    auto table = engine::merge_form_data(inputs);
    if (!table) return std::unexpected(ToolError::failed(std::move(table.error())));

    auto text = arg_str(args, "path");
    if (!text) return std::unexpected(std::move(text.error()));
    auto path = server.resolve_path(*text, true);
    if (!path) return std::unexpected(std::move(path.error()));
    // A view of the merged text as bytes, not a copy, so `table` has to stay alive and unchanged
    // until the write returns.
    const auto* data = reinterpret_cast<const std::uint8_t*>(table->data());
    auto written = write_file_atomic(server.root, *path, {data, table->size()});
    if (!written) return std::unexpected(std::move(written.error()));
    json out = json::object();
    out["columns"] = header_cells(*table);
    out["path"] = path_text(*path);
    // Taken from the number of input paths, whereas the columns are counted in the merged text.
    out["rows"] = paths->size();
    return out;
}

}  // namespace qw::automation::a11y
