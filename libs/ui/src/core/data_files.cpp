// Files the tool commands read and write: images for added items and buttons, form data and
// comments, merged spreadsheets and office documents.
#include <filesystem>

#include <fmt/format.h>

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/form_data.hpp"
#include "quirewell/ui/file_dialog.hpp"
#include "core/data_files.hpp"

namespace qw::ui {

namespace {

// Shows a dialog for a single path. None means either that the user cancelled or that there is no
// toolkit yet; callers treat both as a silent stop.
std::optional<std::string> choose(App& app, FileDialogOptions::Mode mode, std::string title,
                                  std::vector<std::string> extensions, std::string file_name = {}) {
    if (!app.context) return std::nullopt;
    FileDialogOptions options;
    options.mode = mode;
    options.title = std::move(title);
    options.extensions = std::move(extensions);
    options.file_name = std::move(file_name);
    return app.context->pick_file(options);
}

// The name for display and for the engine. It may differ from the name on disk where that isn't
// valid UTF-8, so files are opened by the full path.
std::string last_component(const std::string& path) {
    return cos::utf8_lossy(std::filesystem::path(path).filename().string());
}

// The chosen file's bytes, or none after posting why it could not be read.
std::optional<std::vector<std::uint8_t>> read_chosen(App& app, const std::string& path) {
    auto bytes = read_whole_file(path);
    if (!bytes) {
        app.post(fmt::format("Couldn't read {}: {}", cos::utf8_lossy(path), bytes.error()));
        return std::nullopt;
    }
    return std::move(*bytes);
}

// An image file chosen under `title`; none when cancelled or unreadable.
std::optional<std::pair<std::string, cos::SharedBytes>> choose_image(App& app, std::string title) {
    // The extensions only steer the dialog; the bytes are not checked here, so a file that isn't
    // an image is left for the edit to refuse.
    const auto path = choose(app, FileDialogOptions::Mode::Open, std::move(title),
                             {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"});
    if (!path) return std::nullopt;
    auto bytes = read_chosen(app, *path);
    if (!bytes) return std::nullopt;
    return std::pair{last_component(*path), cos::make_shared_bytes(std::move(*bytes))};
}

// Posts exactly one notice, either the failure or `success`, so callers should post nothing after
// it.
void write_out(App& app, const std::string& path, std::span<const std::uint8_t> bytes, std::string success) {
    if (auto written = cos::write_file(path, {cos::ByteView(bytes)}); !written) {
        app.post(fmt::format("Couldn't write {}: {}", cos::utf8_lossy(path), cos::to_string(written.error())));
        return;
    }
    app.post(std::move(success));
}

}  // namespace

// Gives the extension without its dot, as a view into `path`, which must outlive it. Only the part
// after the last slash counts, so "a.b/c" has none.
std::string_view file_extension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden file rather than an extension: ".csv" gives nothing, while
    // "data.old.csv" gives "csv".
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// Removes repeated endings, so "report.pdf.pdf" becomes "report" and an export is suggested as
// "report.xfdf" rather than "report.pdf.xfdf".
std::string base_document_name(std::string_view name) {
    while (name.ends_with(".pdf")) name.remove_suffix(4);
    while (name.ends_with(".PDF")) name.remove_suffix(4);
    return std::string(name);
}

namespace content_ui {

void add_image_from_file(App& app) {
    auto image = choose_image(app, "Choose an image");
    if (image) place_image(app, std::move(image->first), std::move(image->second));
}

// Adds the image to the current page and selects it, then opens the edit tools so that it can be
// adjusted at once. It takes bytes rather than a path, so the image may come from anywhere.
void place_image(App& app, std::string file_name, cos::SharedBytes bytes) {
    DocView* tab = app.active_view();
    if (!tab) return;
    const std::uint64_t page = tab->current_page;
    // The new item's index is the number of items already on the page, because it is added behind
    // them: with three items, 0 to 2, it becomes 3. The count has to be taken before the edit,
    // which would otherwise be included in it.
    std::size_t index = 0;
    if (const engine::OpenDocument* doc = app.session.find(tab->doc))
        index = static_cast<std::size_t>(
            std::ranges::count(doc->items(), static_cast<std::size_t>(page), &edit::ListedItem::page));
    // Kept apart from the tab, since the views are matched against it after the edit. A failed
    // edit leaves the selection and the tools pane as they were.
    const engine::DocId id = tab->doc;
    if (!app.apply_edit(engine::AddImageItem{page, std::move(file_name), std::move(bytes), std::nullopt})) return;
    for (DocView& view : app.tabs)
        if (view.doc == id) view.selected_item = std::pair{page, index};
    app.shell.tools_page = ToolsPage{"edit"};
    app.shell.tools_pane_open = true;
}

// `page` and `index` name the item to change, in the same pair form that place_image stores as the
// selection.
void replace_image(App& app, std::uint64_t page, std::uint64_t index) {
    auto image = choose_image(app, "Replace image");
    if (image) app.apply_edit(engine::ReplaceItemImage{page, index, std::move(image->first), std::move(image->second)});
}

void set_button_image_from_file(App& app, const std::string& field) {
    auto image = choose_image(app, "Select Icon");
    // The file's name is dropped here; the field takes only the image's bytes.
    if (image) app.apply_edit(engine::SetFieldImage{field, std::move(image->second)});
}

}  // namespace content_ui

namespace forms_ui {

// Reads every chosen file before merging. One unreadable file stops the whole merge, so the
// spreadsheet never silently lacks a form.
void merge_data_files(App& app) {
    if (!app.context) return;
    FileDialogOptions options;
    options.title = "Select data files to merge";
    options.extensions = {"fdf", "xfdf", "pdf"};
    options.several = true;
    const auto paths = app.context->pick_files(options);
    if (!paths || paths->empty()) return;
    std::vector<DataFile> files;
    for (const std::string& p : *paths) {
        auto bytes = read_chosen(app, p);
        if (!bytes) return;
        files.push_back({last_component(p), std::move(*bytes)});
    }
    save_merged_spreadsheet(app, files);
}

void save_merged_spreadsheet(App& app, std::span<const DataFile> files) {
    std::vector<engine::MergeInput> inputs;
    inputs.reserve(files.size());
    for (const DataFile& f : files) inputs.push_back({f.name, f.bytes});
    // Merging comes before the save dialog, so input that can't be merged is reported without
    // asking for a file name first.
    auto csv = engine::merge_form_data(inputs);
    if (!csv) {
        app.post(std::move(csv.error()));
        return;
    }
    const auto path = choose(app, FileDialogOptions::Mode::Save, "Save the spreadsheet", {"csv"}, "report.csv");
    if (!path) return;
    // The pointer refers into the merged text, which must stay alive and unchanged until write_out
    // returns.
    const auto* data = reinterpret_cast<const std::uint8_t*>(csv->data());
    write_out(app, *path, {data, csv->size()},
              fmt::format("Merged {} file{} into {}", files.size(), files.size() == 1 ? "" : "s", cos::utf8_lossy(*path)));
}

// Writes the active document's comments, its field values or both. `comments` also selects the
// dialog: its title and the formats it offers.
void export_data(App& app, bool comments, bool fields) {
    DocView* tab = app.active_view();
    const engine::OpenDocument* doc = tab ? app.session.find(tab->doc) : nullptr;
    if (!doc) return;
    const engine::DocId id = tab->doc;
    const std::string suggested = proposed_file_name(base_document_name(doc->name()) + ".xfdf", "export.xfdf");
    const auto path = comments
                          ? choose(app, FileDialogOptions::Mode::Save, "Export comments", {"xfdf", "fdf"}, suggested)
                          : choose(app, FileDialogOptions::Mode::Save, "Export form data",
                                   {"xfdf", "fdf", "xml", "csv", "txt"}, suggested);
    if (!path) return;
    // The extension of the path decides the format: "data.csv" selects CSV, and a missing or
    // unknown extension falls back to XFDF.
    xfdf::Format format =
        xfdf::Format::from_extension(file_extension(*path)).value_or(xfdf::Format::Xfdf);
    // Only XFDF and FDF carry comments.
    if (comments && format != xfdf::Format::Fdf) format = xfdf::Format::Xfdf;
    // The format depends on the chosen path, so here, unlike in export_office, the bytes can only
    // be made after the dialog.
    auto bytes = engine::export_form_data(app.session, id, format, comments, fields);
    if (!bytes) {
        app.post(engine::to_string(bytes.error()));
        return;
    }
    write_out(app, *path, *bytes, fmt::format("Exported to {}", cos::utf8_lossy(*path)));
}

// Hands the file to the engine whole, with its name; a failed import leaves its notice through
// apply_edit.
void import_data(App& app) {
    const auto path = choose(app, FileDialogOptions::Mode::Open, "Import data", {"xfdf", "fdf", "xml", "csv", "txt"});
    if (!path) return;
    auto bytes = read_chosen(app, *path);
    if (!bytes) return;
    app.apply_edit(engine::ImportFormData{last_component(*path), cos::make_shared_bytes(std::move(*bytes))});
}

}  // namespace forms_ui

namespace export_ui {

// Converts first and asks for a path second, so a document that can't be converted is reported
// before any dialog appears. The cost is that cancelling discards a finished conversion.
void export_office(App& app, engine::OfficeFormat format) {
    DocView* tab = app.active_view();
    const engine::OpenDocument* doc = tab ? app.session.find(tab->doc) : nullptr;
    if (!doc) return;
    auto bytes = doc->export_office(format);
    if (!bytes) {
        app.post(engine::to_string(bytes.error()));
        return;
    }
    // The format's name doubles as the file extension, in the suggested name, its fallback and the
    // dialog's filter.
    const std::string extension(format.name());
    const std::string suggested =
        proposed_file_name(fmt::format("{}.{}", base_document_name(doc->name()), extension), "export." + extension);
    const auto path = choose(app, FileDialogOptions::Mode::Save, "Export", {extension}, suggested);
    if (!path) return;
    write_out(app, *path, *bytes, fmt::format("Exported to {}", cos::utf8_lossy(*path)));
}

}  // namespace export_ui

}  // namespace qw::ui
