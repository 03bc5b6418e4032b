// New documents from blank pages, images or text; combining files; inserting and extracting pages.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "organize_common.hpp"
#include "organize/organize_tools.hpp"
#include "quirewell/automation/pages.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/files.hpp"

namespace qw::automation {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kMaxCreatedPages = 10'000;
// Upper limit in points for either side, tested in page_insert_blank. The error text there spells
// the number out, so the two have to change together.
constexpr double kMaxPageSide = 14'400;

// Opens made bytes as a new unsaved document and describes it.
Result<json> open_created(Server& server, std::string name, cos::SharedBytes bytes) {
    // Both arguments are moved on, so neither may be used after this call. Only the id comes back,
    // and the summary is then built from it.
    auto id = open_new_unsaved(server, std::move(name), std::move(bytes));
    if (!id) return std::unexpected(ToolError::from_open(id.error()));
    return summary_of(server, *id);
}

// A file read whole by a path argument's text, resolved for reading.
Result<std::pair<fs::path, cos::SharedBytes>> read_argument_file(const Server& server, std::string_view text) {
    QW_TRY(path, server.resolve_path(text, false));
    QW_TRY(bytes, read_file(server.root, path));
    // The path returned is the resolved one, not the argument's text, so callers take file names
    // and stems from it.
    return std::pair{std::move(path), std::move(bytes)};
}

}  // namespace

// Each branch fills `bytes` with a finished PDF and `name` with a default name; the shared tail
// then applies the caller's name and opens the result. Nothing is opened until that last call, so
// an error return before it leaves no document behind.
Result<json> doc_create(Server& server, const json& args) {
    QW_TRY(from, arg_str(args, "from"));
    cos::SharedBytes bytes;
    std::string name;
    if (from == "blank") {
        QW_TRY(pages, opt_int(args, "pages"));
        // A count out of range is pulled to the nearest limit instead of being refused: 0 becomes
        // 1, and 50000 becomes 10000. This also keeps the cast to 32 bits below lossless.
        const std::int64_t count = std::clamp<std::int64_t>(pages.value_or(1), 1, kMaxCreatedPages);
        QW_TRY(width, opt_number(args, "width"));
        QW_TRY(height, opt_number(args, "height"));
        auto made = engine::blank_pdf(server.session, static_cast<std::uint32_t>(count), width.value_or(612),
                                      height.value_or(792));
        if (!made) return std::unexpected(ToolError::from_engine(made.error()));
        bytes = std::move(*made);
        name = "Untitled.pdf";
    } else if (from == "images") {
        QW_TRY(paths, arg_str_list(args, "paths"));
        std::vector<std::pair<std::string, cos::SharedBytes>> files;
        for (const std::string& text : paths) {
            QW_TRY(file, read_argument_file(server, text));
            files.emplace_back(path_text(file.first.filename()), std::move(file.second));
        }
        std::vector<create::NamedFile> images;
        // The spans only view bytes owned by `files`, so `files` has to outlive the conversion
        // call. A null buffer is passed on as an empty span.
        for (const auto& [file_name, data] : files)
            images.push_back({file_name, data ? std::span<const std::uint8_t>(*data) : std::span<const std::uint8_t>()});
        auto made = engine::images_to_pdf(server.session, images);
        if (!made) return std::unexpected(ToolError::from_engine(made.error()));
        bytes = std::move(*made);
        if (files.size() == 1) {
            const std::string& file_name = files.front().first;
            // Only the last extension is replaced: "scan.v2.png" gives "scan.v2.pdf", and a name
            // with no dot, such as "photo", gives "photo.pdf".
            const std::size_t dot = file_name.rfind('.');
            name = (dot == std::string::npos ? file_name : file_name.substr(0, dot)) + ".pdf";
        } else {
            name = "Images.pdf";
        }
    } else if (from == "text") {
        QW_TRY(text, opt_str(args, "text"));
        QW_TRY(path, opt_str(args, "path"));
        std::string content;
        std::string stem;
        // When both are given, `text` wins and the file at `path` is never read.
        if (text) {
            content = std::string(*text);
            stem = "Text";
        } else if (path) {
            QW_TRY(file, read_argument_file(server, *path));
            const auto& data = file.second;
            // File bytes may not be valid UTF-8, so they go through the lossy conversion, while
            // `text` from the request is used as it came. A null buffer counts as empty text.
            content = data ? cos::utf8_lossy(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()))
                           : std::string();
            stem = path_text(file.first.filename().stem());
        } else {
            return std::unexpected(ToolError::invalid("text needs `text` or `path`"));
        }
        auto made = engine::text_to_pdf(server.session, stem, content);
        if (!made) return std::unexpected(ToolError::from_engine(made.error()));
        bytes = std::move(*made);
        name = stem + ".pdf";
    } else {
        return std::unexpected(ToolError::invalid(fmt::format("unknown source {}", from)));
    }

    QW_TRY(given, opt_str(args, "name"));
    // The given name replaces the default as it stands; no ".pdf" is added to it.
    if (given) name = std::string(*given);
    return open_created(server, std::move(name), std::move(bytes));
}

Result<json> doc_combine(Server& server, const json& args) {
    QW_TRY(paths, arg_str_list(args, "paths"));
    if (paths.size() < 2) return std::unexpected(ToolError::invalid("combine needs at least two files"));
    // One slot per path, matched by index. A slot left empty means that no range was given for
    // that file.
    std::vector<std::optional<std::string>> ranges(paths.size());
    if (const json* pages = find_arg(args, "pages")) {
        // The lengths must agree, since entry i of `pages` belongs to entry i of `paths`. With
        // three paths, ["1-2", null, "4"] limits the first and third files and leaves the second
        // without a range.
        if (!pages->is_array() || pages->size() != paths.size())
            return std::unexpected(ToolError::invalid("pages must list a range (or null) for each path"));
        for (std::size_t i = 0; i < ranges.size(); ++i)
            if ((*pages)[i].is_string()) ranges[i] = (*pages)[i].get<std::string>();
    }
    std::vector<engine::CombineInput> inputs;
    // Every input is read before combining starts, so one unreadable file ends the call with no
    // result emitted.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        QW_TRY(file, read_argument_file(server, paths[i]));
        inputs.push_back({path_text(file.first.filename().stem()), std::move(file.second), std::move(ranges[i])});
    }
    std::vector<std::string> warnings;
    auto combined = engine::combine(server.session, inputs, &warnings);
    if (!combined) return std::unexpected(ToolError::from_engine(combined.error()));
    QW_TRY(out, server.emit_result(args, "Combined", std::move(*combined)));
    if (!warnings.empty()) out["warnings"] = std::move(warnings);
    return out;
}

Result<json> page_insert_file(Server& server, const json& args) {
    QW_TRY(at, server.position_arg(args, "at"));
    QW_TRY(text, arg_str(args, "path"));
    QW_TRY(file, read_argument_file(server, text));
    QW_TRY(pages, opt_int_list(args, "pages"));
    // Stays empty when `pages` is absent, which is distinct from a list that was given.
    std::optional<engine::PageList> source;
    if (pages) {
        QW_TRY(indices, page_indices(*pages));
        source = std::move(indices);
    }
    // The edit is moved into apply_edit and can't be inspected afterwards. Sharing this vector
    // with it lets the names it records be read here once the edit has been applied.
    auto removed = std::make_shared<std::vector<std::string>>();
    engine::InsertPages edit{path_text(file.first.filename()), std::move(file.second), std::move(source), at, removed};
    QW_TRY(out, server.apply_edit(args, std::move(edit)));
    if (!removed->empty()) out["warnings"] = engine::removed_signature_warnings(*removed);
    return out;
}

Result<json> page_insert_blank(Server& server, const json& args) {
    QW_TRY(doc, server.document(args));
    QW_TRY(at, server.position_arg(args, "at"));
    const auto& pages = doc->pages();
    // These sizes remain only for a document with no pages, where there is no neighbour to copy.
    double width = 612, height = 792;
    if (!pages.empty()) {
        // The new page takes its size from the page just before the insert position, or from the
        // first page when inserting at the front. With five pages, at = 3 uses index 2, at = 0
        // uses index 0, and a position past the end uses index 4.
        const render::PageInfo& neighbour = pages[at == 0 ? 0 : std::min(at - 1, pages.size() - 1)];
        width = neighbour.size[0];
        height = neighbour.size[1];
    }
    QW_TRY(given_width, opt_number(args, "width"));
    QW_TRY(given_height, opt_number(args, "height"));
    // Each side is overridden on its own: beside a 612 by 792 page, a width of 300 alone gives 300
    // by 792.
    width = given_width.value_or(width);
    height = given_height.value_or(height);
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(width >= 1 && width <= kMaxPageSide && height >= 1 && height <= kMaxPageSide))
        return std::unexpected(ToolError::invalid("width and height must be between 1 and 14400 points"));
    return server.apply_edit(args, engine::InsertBlankPage{at, width, height});
}

Result<json> page_extract(Server& server, const json& args) {
    QW_TRY(doc, server.document(args));
    const engine::DocId id = doc->id();
    std::string delivery_name = fmt::format("{} (extract)", doc->name());
    // Only the final component of the name: a client names documents freely.
    std::string stem = path_text(fs::path(doc->name()).filename().stem());
    // A document without a usable name still needs a prefix for the files written below.
    if (stem.empty()) stem = "page";

    QW_TRY(pages, server.pages_arg(args));
    bool separate = false;
    if (const json* value = find_arg(args, "separate")) {
        if (!value->is_boolean()) return std::unexpected(ToolError::invalid("separate must be true or false"));
        separate = value->get<bool>();
    }

    json out;
    std::vector<std::string> warnings;
    if (!separate) {
        auto extracted = engine::extract_pages(server.session, id, pages, &warnings);
        if (!extracted) return std::unexpected(ToolError::from_engine(extracted.error()));
        QW_TRY(delivered, server.emit_result(args, std::move(delivery_name), std::move(*extracted)));
        out = std::move(delivered);
    } else {
        const json* folder_arg = find_arg(args, "out_dir");
        if (!folder_arg || !folder_arg->is_string())
            return std::unexpected(ToolError::invalid("separate files need out_dir"));
        // True here, unlike in read_argument_file, because files will be written under this
        // folder.
        QW_TRY(folder, server.resolve_path(folder_arg->get_ref<const std::string&>(), true));
        std::error_code error;
        // The error_code overload reports failure through `error` instead of throwing. A folder
        // that already exists is not an error.
        fs::create_directories(folder, error);
        if (error) return std::unexpected(ToolError::io(folder, error));
        json files = json::array();
        for (const std::size_t page : pages) {
            const std::size_t one[] = {page};
            std::vector<std::string> removed;
            auto extracted = engine::extract_pages(server.session, id, one, &removed);
            if (!extracted) return std::unexpected(ToolError::from_engine(extracted.error()));
            warnings.insert(warnings.end(), removed.begin(), removed.end());
            // Page indices count from zero but file names count from one: index 4 of "March.pdf"
            // is written as "March-page5.pdf".
            const fs::path target = folder / fmt::format("{}-page{}.pdf", stem, page + 1);
            const auto& data = *extracted;
            QW_TRY_VOID(write_file_atomic(server.root, target, data ? std::span<const std::uint8_t>(*data)
                                                           : std::span<const std::uint8_t>()));
            files.push_back(path_text(target));
        }
        out = json{{"files", std::move(files)}};
    }
    if (!warnings.empty()) out["warnings"] = std::move(warnings);

    // A failure from here on closes the extract again if it was opened: the client never learns its id.
    auto undo_opening = [&](ToolError error) -> Result<json> {
        if (const auto it = out.find("document"); it != out.end())
            server.close_document(it->at("doc").get<engine::DocId>());
        return std::unexpected(std::move(error));
    };
    // Not QW_TRY, because an early return at this point would skip undo_opening and leave the
    // extract open.
    auto remove = opt_bool(args, "delete");
    if (!remove) return undo_opening(std::move(remove.error()));
    if (remove->value_or(false)) {
        // Deletion comes last because extraction reads these same pages from the source document.
        // `pages` is moved away here and must not be used afterwards.
        auto summary = server.apply_edit(args, engine::DeletePages{std::move(pages)});
        if (!summary) return undo_opening(std::move(summary.error()));
        // The source document's summary gets its own key so that it doesn't overwrite the entries
        // describing the extract.
        out["original"] = std::move(*summary);
    }
    return out;
}

}  // namespace qw::automation
