// Office export: DOCX, HTML or RTF, chosen by the target's extension.
#include <fmt/format.h>

#include "accessibility/a11y.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/office.hpp"

namespace qw::automation {

// Exports one document to the format named by the target's extension, checking the path and the
// format before the document is looked up, so a bad request fails before any export work, and
// writing the file only once all its bytes exist.
Result<json> doc_export_office(Server& server, const json& args) {
    auto text = arg_str(args, "path");
    if (!text) return std::unexpected(std::move(text.error()));
    auto path = server.resolve_path(*text, true);
    if (!path) return std::unexpected(std::move(path.error()));
    const std::string extension = file_extension(*path);
    const auto format = engine::OfficeFormat::from_extension(extension);
    if (!format)
        return std::unexpected(ToolError::invalid(
            fmt::format("unsupported extension {} (docx, html or rtf)", cos::quoted(extension))));
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // The whole export is held in memory first. A failed export therefore returns before
    // write_file_atomic is called, and nothing is written at the target path.
    auto bytes = (*doc)->export_office(*format);
    if (!bytes) return std::unexpected(ToolError::from_engine(bytes.error()));
    auto written = write_file_atomic(server.root, *path, *bytes);
    if (!written) return std::unexpected(std::move(written.error()));
    json out = json::object();
    out["bytes"] = bytes->size();
    out["format"] = format->name();
    out["path"] = path_text(*path);
    return out;
}

}  // namespace qw::automation
