// Page images, embedded images and page text written to files, and a document split into files.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <system_error>

#include "organize_common.hpp"
#include "organize/organize_tools.hpp"
#include "quirewell/automation/pages.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/export.hpp"
#include "quirewell/engine/files.hpp"
#include "quirewell/render/document.hpp"

namespace qw::automation {

namespace fs = std::filesystem;

namespace {

// A null pointer becomes an empty span instead of being dereferenced. The span does not own the
// bytes, so the SharedBytes must live until the span has been used.
std::span<const std::uint8_t> byte_span(const cos::SharedBytes& bytes) {
    return bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
}

// The name's final component without its trailing ".pdf", then ".PDF", suffixes.
std::string export_base_name(std::string_view name) {
    // The order of the two loops matters: "docs/a.PDF.pdf" loses ".pdf" and then ".PDF" and gives
    // "a", while "a.pdf.PDF" loses only ".PDF" and gives "a.pdf". A mixed-case ending such as
    // ".Pdf" stays.
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    while (name.ends_with(".pdf")) name.remove_suffix(4);
    while (name.ends_with(".PDF")) name.remove_suffix(4);
    return std::string(name);
}

// Missing parent folders are created too, and a folder that already exists is no error. The
// error_code overload reports failures as a value, which is turned into a ToolError here instead
// of an exception. The key differs by caller: "folder" for the image exports, "out_dir" for
// doc_split.
Result<fs::path> make_folder(const Server& server, std::string_view key, const json& args) {
    QW_TRY(text, arg_str(args, key));
    QW_TRY(folder, server.resolve_path(text, true));
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::unexpected(ToolError::io(folder, error));
    return folder;
}

// Renders the pages through the engine, which hands each encoded image to the callback to be
// written at once. If a later page fails, the call returns an error and the files already written
// stay in the folder.
Result<json> export_page_images(Server& server, engine::DocId id, const std::vector<std::size_t>& pages,
                                const std::string& base, const json& args) {
    QW_TRY(folder, make_folder(server, "folder", args));
    QW_TRY(dpi, opt_number(args, "dpi"));
    QW_TRY(quality_arg, opt_int(args, "quality"));
    // The clamp has to come before the cast: 300 would wrap to 44 in eight bits, but is held at
    // 100 instead, and 0 is raised to 1.
    const auto quality = static_cast<std::uint8_t>(std::clamp<std::int64_t>(quality_arg.value_or(85), 1, 100));
    QW_TRY(format_arg, opt_str(args, "format"));
    const std::string_view format_text = format_arg.value_or("png");
    engine::ImageFormat format;
    std::string_view extension;
    // The format and the extension are set together so that they cannot drift apart. Both
    // spellings of a format lead to one extension: "jpeg" writes .jpg and "tiff" writes .tif.
    if (format_text == "png") format = engine::ImageFormat::Png, extension = "png";
    else if (format_text == "jpg" || format_text == "jpeg") format = engine::ImageFormat::Jpeg, extension = "jpg";
    else if (format_text == "tif" || format_text == "tiff") format = engine::ImageFormat::Tiff, extension = "tif";
    else return std::unexpected(ToolError::invalid(fmt::format("unknown format {} (png, jpeg, tiff)", format_text)));

    if (!server.session.find(id)) return std::unexpected(ToolError::failed("the document vanished"));
    json files = json::array();
    // The callback can return only an engine error, so the real ToolError is kept here and the
    // engine gets an empty one just to make it stop.
    std::optional<ToolError> write_error;
    auto exported = engine::export_page_images(
        server.session, id, pages, format, quality, dpi.value_or(150),
        [&](std::size_t page, engine::EncodedImage image) -> engine::ExportResult<void> {
            // The page index is 0-based, so index 2 of "report" is written as "report_page_3.png".
            const fs::path target = folder / fmt::format("{}_page_{}.{}", base, page + 1, extension);
            auto written = write_file_atomic(server.root, target, image);
            if (!written) {
                write_error = std::move(written.error());
                return std::unexpected(engine::Error::other({}));
            }
            files.push_back(path_text(target));
            return {};
        });
    // This must be checked before exported: after a failed write both hold an error, and the
    // engine's is the empty one made in the callback.
    if (write_error) return std::unexpected(std::move(*write_error));
    if (!exported) return std::unexpected(ToolError::from_engine(exported.error()));
    // Taken before files is moved into the result.
    const std::size_t count = files.size();
    return json{{"count", count}, {"files", std::move(files)}};
}

Result<json> export_embedded(Server& server, engine::DocId id, const std::vector<std::size_t>& pages,
                             const std::string& base, const json& args) {
    QW_TRY(folder, make_folder(server, "folder", args));
    QW_TRY(min_size, opt_int(args, "min_size"));
    // A negative size counts as 0 and a very large one is held at the 32-bit maximum, so the cast
    // cannot wrap to a small limit.
    const auto min_side = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(min_size.value_or(0), 0, std::numeric_limits<std::uint32_t>::max()));
    const engine::OpenDocument* document = server.session.find(id);
    if (!document) return std::unexpected(ToolError::failed("the document vanished"));
    // Works from the document's bytes and password, where the other two exports pass the session
    // and the id.
    auto exported = engine::export_embedded_images(document->bytes(), document->password(), pages, min_side);
    if (!exported) return std::unexpected(ToolError::from_engine(exported.error()));

    json files = json::array();
    std::size_t number = 0;
    for (const create::extract::PageImage& image : exported->images) {
        // The number runs on over all pages and does not restart, which keeps the names distinct.
        // With two images on page 1 and one on page 2, the last is named like
        // "report_Page_2_Image_0003.png".
        ++number;
        const fs::path target =
            folder / fmt::format("{}_Page_{}_Image_{:04}.{}", base, image.page + 1, number, image.extension);
        QW_TRY_VOID(write_file_atomic(server.root, target, image.bytes));
        files.push_back(
            {{"height", image.height}, {"page", image.page + 1}, {"path", path_text(target)}, {"width", image.width}});
    }
    // Images that could not be extracted do not fail the call. They are listed with a reason, so a
    // result may have a count of 0 and still name skipped images.
    json skipped = json::array();
    for (const create::extract::ImageFailure& failure : exported->failures)
        skipped.push_back({{"object", failure.number}, {"page", failure.page + 1}, {"reason", failure.message}});
    const std::size_t count = files.size();
    return json{{"count", count}, {"files", std::move(files)}, {"skipped", std::move(skipped)}};
}

// Puts the text of all chosen pages into one file, so it takes a full path where the image exports
// take a folder and build names from the base.
Result<json> export_text_file(Server& server, engine::DocId id, const std::vector<std::size_t>& pages,
                              const json& args) {
    QW_TRY(text, arg_str(args, "path"));
    QW_TRY(path, server.resolve_path(text, true));
    if (!server.session.find(id)) return std::unexpected(ToolError::failed("the document vanished"));
    auto exported = engine::export_document_text(server.session, id, pages);
    if (!exported) return std::unexpected(ToolError::from_engine(exported.error()));
    // Views the text as raw bytes without copying, so exported must stay alive and unchanged until
    // the write is done.
    const auto* data = reinterpret_cast<const std::uint8_t*>(exported->data());
    QW_TRY_VOID(write_file_atomic(server.root, path, std::span<const std::uint8_t>(data, exported->size())));
    return json{{"bytes", exported->size()}, {"pages", pages.size()}, {"path", path_text(path)}};
}

}  // namespace

// Resolves the document, the pages and the base name once for the three exports. A tool name that
// matches neither test below goes to the page image export.
Result<json> export_tool(Server& server, std::string_view tool, const json& args) {
    QW_TRY(doc, server.document(args));
    const engine::DocId id = doc->id();
    QW_TRY(listed, organize_detail::pages_or_all(server, args, *doc));
    std::vector<std::size_t> pages = std::move(listed);
    const std::string base = export_base_name(doc->name());
    if (tool == "doc_export_text") return export_text_file(server, id, pages, args);
    if (tool == "doc_export_all_images") return export_embedded(server, id, pages, base, args);
    return export_page_images(server, id, pages, base, args);
}

Result<json> doc_split(Server& server, const json& args) {
    QW_TRY(doc, server.document(args));
    const engine::DocId id = doc->id();
    // stem() drops only the last extension, so "report.v2.pdf" gives "report.v2", and "a.pdf.pdf"
    // gives "a.pdf" where export_base_name would give "a".
    std::string stem = path_text(fs::path(doc->name()).filename().stem());
    if (stem.empty()) stem = "part";

    bool bookmarks = false;
    if (const json* value = find_arg(args, "bookmarks")) {
        if (!value->is_boolean()) return std::unexpected(ToolError::invalid("bookmarks must be true or false"));
        bookmarks = value->get<bool>();
    }
    std::optional<double> max_mb;
    if (const json* value = find_arg(args, "max_mb")) {
        if (!value->is_number()) return std::unexpected(ToolError::invalid("max_mb must be a number"));
        max_mb = value->get<double>();
    }
    const bool every_given = find_arg(args, "every") != nullptr;
    const bool before_given = find_arg(args, "before") != nullptr;
    // every and before count when present, bookmarks only when true. So every: 2 with bookmarks:
    // false adds up to 1 and passes, while every with max_mb gives 2 and no choice at all gives 0,
    // and both are refused.
    if (int(every_given) + int(before_given) + int(max_mb.has_value()) + int(bookmarks) != 1)
        return std::unexpected(ToolError::invalid(
            "pass exactly one of every (pages per file), before (page numbers), bookmarks: true, or max_mb"));

    // Filled only when splitting by bookmarks, but passed to split_part_names in every case, so it
    // has to outlive the branches.
    std::vector<engine::BookmarkSplitPoint> points;
    Result<std::vector<engine::SplitPart>> parts = std::vector<engine::SplitPart>{};
    // Turns an engine error into a ToolError, so that all four ways of splitting end in the same
    // parts variable and share the one check after the branches.
    auto run = [&](auto&& call) -> Result<std::vector<engine::SplitPart>> {
        auto made = call();
        if (!made) return std::unexpected(ToolError::from_engine(made.error()));
        return std::move(*made);
    };
    if (max_mb) {
        // NaN has to be refused by name, because it is not <= 0 and converting it to an integer is
        // undefined.
        if (!std::isfinite(*max_mb) || *max_mb <= 0)
            return std::unexpected(ToolError::invalid("max_mb must be positive"));
        const double limit = *max_mb * 1048576.0;
        // Converting a double of 2^64 or more to 64 bits is undefined, so such limits become the
        // largest integer. An ordinary value goes through the cast: 1.5 gives 1572864 bytes.
        const std::uint64_t max_bytes = limit >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                                        : static_cast<std::uint64_t>(limit);
        parts = run([&] { return engine::split_by_size(server.session, id, max_bytes); });
    } else if (every_given) {
        QW_TRY(every, opt_int(args, "every"));
        // The value can be dereferenced because every_given has shown that it is there. Testing
        // for less than 1 also keeps a negative count from turning into a huge unsigned one.
        if (*every < 1) return std::unexpected(ToolError::invalid("every must be a positive page count"));
        const engine::SplitPlan plan{engine::SplitPlan::Every{static_cast<std::size_t>(*every)}};
        parts = run([&] { return engine::split(server.session, id, plan); });
    } else if (before_given) {
        QW_TRY(before, opt_int_list(args, "before"));
        QW_TRY(indices, page_indices(*before));
        const engine::SplitPlan plan{engine::SplitPlan::Before{std::move(indices)}};
        parts = run([&] { return engine::split(server.session, id, plan); });
    } else {
        points = engine::bookmark_split_points(server.session, id);
        if (points.empty()) return std::unexpected(ToolError::failed("the document has no top-level bookmarks"));
        engine::SplitPlan::Before before;
        // A bookmark split is an ordinary split before the page of each bookmark. The points
        // themselves are kept for naming the files.
        for (const engine::BookmarkSplitPoint& point : points) before.pages.push_back(point.page);
        const engine::SplitPlan plan{std::move(before)};
        parts = run([&] { return engine::split(server.session, id, plan); });
    }
    if (!parts) return std::unexpected(std::move(parts.error()));

    // The folder is made only after the split has succeeded, so a failed split leaves no new
    // folder behind.
    QW_TRY(folder, make_folder(server, "out_dir", args));
    const std::vector<std::string> names = engine::split_part_names(stem, *parts, points);
    json files = json::array();
    for (std::size_t k = 0; k < parts->size(); ++k) {
        const engine::SplitPart& part = (*parts)[k];
        // Relies on names holding one entry for each part, in the same order.
        const fs::path target = folder / names[k];
        QW_TRY_VOID(write_file_atomic(server.root, target, byte_span(part.bytes)));
        // The page numbers go out as the engine gives them, without the + 1 that the exports above
        // add to their page indices.
        json file{{"first_page", part.first_page}, {"last_page", part.last_page}, {"path", path_text(target)}};
        if (!part.warnings.empty()) file["warnings"] = part.warnings;
        files.push_back(std::move(file));
    }
    return json{{"files", std::move(files)}};
}

}  // namespace qw::automation
