// One tool's work over a list of files, each in a session of its own, into one folder.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "batch/batch_tools.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::automation::a11y {

namespace fs = std::filesystem;

namespace {

// Runs one piece of work over a list of files and saves each result into a single folder. For each
// path run_batch resolves and reads the input, calls work with the bytes, picks a name that is
// still free, and saves a copy from the session that work returns. A problem with one input
// becomes an error record and the loop goes on, while a problem with the folder, the preparation
// or writing to disk ends the call. Records keep the order of the paths. The name here stands in
// when a path has no usable last part.
constexpr std::string_view kUnnamed = "document.pdf";

}  // namespace

// Only the last part of the path is kept, so a/b.pdf/ gives b.pdf. A path of slashes alone, or one
// ending in . or .., gives the fallback name, which keeps the output directly inside the folder.
std::string output_name(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return std::string(kUnnamed);
    return cos::utf8_lossy(last);
}

// With report.pdf taken, the result is report (2).pdf, then report (3).pdf. Only the last
// extension is split off, so a.tar.gz becomes a.tar (2).gz. A name whose only dot comes first
// counts as having no extension. Only the names in taken are compared, not the files already in
// the folder.
std::string unique_name(const std::string& name, std::span<const std::string> taken) {
    if (std::ranges::find(taken, name) == taken.end()) return name;
    const std::size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0;
    const std::string stem = has_extension ? name.substr(0, dot) : name;
    const std::string extension = has_extension ? name.substr(dot) : std::string();
    for (std::size_t n = 2;; ++n) {
        std::string candidate = fmt::format("{} ({}){}", stem, n, extension);
        if (std::ranges::find(taken, candidate) == taken.end()) return candidate;
    }
}

// The new session starts with no documents from the server's and takes over just the JavaScript
// switch and the recognizer. Any other setting that batch work should respect has to be copied
// here too.
engine::Session private_session(const Server& server) {
    engine::Session session;
    session.javascript_off = server.session.javascript_off;
    session.hooks.recognizer = server.session.hooks.recognizer;
    return session;
}

std::expected<engine::DocId, std::string> open_private(engine::Session& session, cos::SharedBytes bytes,
                                                       std::string name) {
    auto id = open_document_guarded(session, std::move(name), std::nullopt, std::move(bytes));
    if (!id) return std::unexpected(render::to_string(id.error()));
    const engine::OpenDocument* document = session.find(*id);
    if (!document) return std::unexpected(std::string("the document was lost"));
    // A document that can't be edited is refused before any work is done, with its own reason as
    // the error text.
    if (document->read_only_reason()) return std::unexpected(*document->read_only_reason());
    return *id;
}

Result<json> run_batch(Server& server, const json& args, const FileWork& work, const Preparation& prepare) {
    auto folder_arg = arg_str(args, "folder");
    if (!folder_arg) return std::unexpected(std::move(folder_arg.error()));
    auto folder = server.resolve_path(*folder_arg, true);
    if (!folder) return std::unexpected(std::move(folder.error()));
    std::error_code error;
    // A folder that already exists is not an error here. It is created before the paths are read,
    // so it can be left behind empty when the call then fails.
    fs::create_directories(*folder, error);
    if (error) return std::unexpected(ToolError::from_io(error));
    auto paths = arg_str_list(args, "paths");
    if (!paths) return std::unexpected(std::move(paths.error()));
    // Inputs are opened from the root's descriptor, so a link swapped in leads nowhere outside.
    std::optional<cos::Folder> beneath;
    if (server.root) {
        auto opened = cos::Folder::open(server.root->native());
        if (!opened) return std::unexpected(write_failure(server.root, *server.root, opened.error()));
        beneath.emplace(std::move(*opened));
    }

    json records = json::array();
    std::vector<std::string> written;
    bool prepared = false;
    for (const std::string& path : *paths) {
        // Adds the record for a failed file. The caller still has to continue, as the lambda can't
        // leave the loop.
        auto failed = [&](std::string text) { records.push_back({{"error", std::move(text)}, {"path", path}}); };
        std::string name = output_name(path);
        auto input = server.resolve_path(path, false);
        if (!input) {
            failed(input.error().fmt());
            continue;
        }
        auto bytes = read_file_bytes(*input, true, beneath ? &*beneath : nullptr);
        if (!bytes) {
            failed(to_string(bytes.error()));
            continue;
        }
        // What the work needs (the recognition models, say) is loaded for the first file read, so
        // a batch whose every file is refused answers at once.
        if (prepare && !prepared) {
            // A failed preparation ends the whole call instead of one record, since later files
            // would need the same thing.
            if (auto ready = prepare(); !ready) return std::unexpected(std::move(ready.error()));
            prepared = true;
        }
        auto output = work(*bytes, name);
        if (!output) {
            failed(std::move(output.error()));
            continue;
        }
        // The name is chosen after the work has succeeded and is recorded only after the save, so
        // a failed file uses up no name. Inputs a/x.pdf and b/x.pdf give x.pdf and x (2).pdf, but
        // if the first fails the second becomes x.pdf.
        name = unique_name(name, written);
        const fs::path target = *folder / name;
        auto confined = write_target(server.root, target);
        if (!confined) return std::unexpected(std::move(confined.error()));
        auto saved = output->session.save_copy(output->id, target.native(), output->mode, confined->options);
        if (!saved) {
            // A file that could not be written fails the call; a document that could not be saved, its record.
            if (saved.error().cause() == engine::Cause::Io) return std::unexpected(ToolError::from_engine(saved.error()));
            failed(engine::to_string(saved.error()));
            continue;
        }
        // name is moved away here, so the lines below use target and path instead.
        written.push_back(std::move(name));
        json record = std::move(output->keys);
        // What the write could not keep, in the record and at the end of the action's log.
        const std::vector<std::string> warnings = engine::save_warnings(*saved);
        // Only work that returned a log array gets the warnings added there. The warnings field is
        // set for any work, and only when there is something to report.
        if (auto log = record.find("log"); log != record.end() && log->is_array())
            for (const std::string& warning : warnings) log->push_back(warning);
        if (!warnings.empty()) record["warnings"] = warnings;
        // output and path are set after the work's own keys, so they replace any keys of the same
        // names.
        record["output"] = path_text(target);
        record["path"] = path;
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace qw::automation::a11y
