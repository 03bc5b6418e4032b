// New documents (blank, from the clipboard, from images), produced bytes opened in tabs, chosen
// PDF files, outputs written into a folder and the reduced copy.
#include <algorithm>
#include <filesystem>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/create/extract.hpp"
#include "quirewell/engine/actions.hpp"
#include "quirewell/engine/files.hpp"
#include "quirewell/engine/page_source.hpp"
#include "quirewell/engine/reduce.hpp"
#include "quirewell/render/inspect.hpp"
#include "widgets/byte_size.hpp"
#include "core/files.hpp"
#include "core/jobs.hpp"

namespace qw::ui {

namespace {

constexpr std::string_view kNoClipboardContent = "The clipboard has no image or text";
constexpr std::string_view kDefaultOutputName = "Untitled.pdf";

// The last component of a path when it is a plain name, else none.
std::optional<std::string> plain_name(const std::string& path) {
    // The last component of "scans/" is empty and that of "a/.." is "..", so neither gives a name.
    // The result is converted for display; files are still read by the original path.
    const std::string last = std::filesystem::path(path).filename().string();
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return cos::utf8_lossy(last);
}

// Turns an engine error into its text, so that producers of bytes can be passed straight to
// open_converted, which carries a failure through to the caller's notice.
std::expected<cos::SharedBytes, std::string> as_produced(engine::Result<cos::SharedBytes> made) {
    if (!made) return std::unexpected(engine::to_string(made.error()));
    return std::move(*made);
}

// Reads every chosen path whole, in order, naming each by `name_of`; the first failure is the
// notice and gives none.
std::optional<std::vector<ChosenFile>> read_chosen(App& app, const std::vector<std::string>& paths,
                                                   std::string (*name_of)(const std::string&)) {
    std::vector<ChosenFile> files;
    files.reserve(paths.size());
    for (const std::string& path : paths) {
        auto bytes = read_whole_file(path);
        // Files read before the failure are dropped with the list, so a caller never works on part
        // of the choice.
        if (!bytes) {
            app.post(fmt::format("Couldn't read {}: {}", cos::utf8_lossy(path), bytes.error()));
            return std::nullopt;
        }
        files.push_back(ChosenFile{name_of(path), std::move(*bytes)});
    }
    return files;
}

}  // namespace

// Posts `done` only after the tab has opened, since the notice holds a single text and the failure
// text must be the one left standing.
bool files::open_result(App& app, const std::string& name, cos::SharedBytes bytes, const std::string& done) {
    if (auto opened = open_converted(app, name, std::move(bytes)); !opened) {
        app.post(fmt::format("Couldn't open the result: {}", opened.error()));
        return false;
    }
    app.post(done);
    return true;
}

void files::new_blank_document(App& app) {
    // PDF lengths are in points, 72 to the inch: 612 / 72 = 8.5 and 792 / 72 = 11 inches.
    constexpr double kLetterWidth = 612, kLetterHeight = 792;
    auto opened =
        open_converted(app, "Untitled.pdf", as_produced(engine::blank_pdf(app.session, 1, kLetterWidth, kLetterHeight)));
    if (!opened) app.post(fmt::format("Couldn't create a PDF: {}", opened.error()));
}

// Takes an image when the clipboard offers one and falls back to its text otherwise. Having no
// toolkit and having only white space both end in the same notice.
void files::create_from_clipboard(App& app) {
    if (!app.context) {
        app.post(std::string(kNoClipboardContent));
        return;
    }
    ClipboardContent content;
    if (auto image = app.context->clipboard_image()) {
        content = std::move(*image);
    } else {
        std::string text = app.context->clipboard_text();
        if (cos::trim_white_space(text).empty()) {
            app.post(std::string(kNoClipboardContent));
            return;
        }
        // The trimming above only tests for content; the text goes on with its own leading and
        // trailing white space.
        content = std::move(text);
    }
    if (auto made = pdf_from_clipboard_content(app, std::move(content)); !made)
        app.post(fmt::format("Couldn't create a PDF: {}", made.error()));
}

// Builds the PDF from content already taken off the clipboard, so it needs no toolkit. An image is
// checked, split into colour and alpha, encoded as PNG and converted like an image file; text goes
// directly to the text converter. Errors are returned for the caller to post.
std::expected<void, std::string> files::pdf_from_clipboard_content(App& app, ClipboardContent content) {
    engine::Result<cos::SharedBytes> made;
    if (auto* image = std::get_if<ClipboardImage>(&content)) {
        constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
        // With both sides within 32 bits, the casts below lose nothing and the 64-bit product of
        // the sides cannot overflow.
        if (image->width > kMax || image->height > kMax)
            return std::unexpected(std::string("the clipboard image is too large"));
        const auto width = static_cast<std::uint32_t>(image->width);
        const auto height = static_cast<std::uint32_t>(image->height);
        const std::uint64_t pixels = image->width * image->height;
        // The division comes first because pixels * 4 could wrap: 2^62 pixels times 4 is 0 in 64
        // bits and would match an empty buffer. After it, the exact comparison makes sure there
        // are four bytes for every pixel, which the copy loop relies on.
        if (width == 0 || height == 0 || pixels > image->rgba.size() / 4 || image->rgba.size() != pixels * 4)
            return std::unexpected(std::string("the clipboard image is empty or malformed"));
        // A 2 by 3 image has 6 pixels and 24 input bytes; they become 18 bytes of colour and 6 of
        // alpha.
        std::vector<std::uint8_t> rgb(pixels * 3), alpha(pixels);
        for (std::uint64_t i = 0; i < pixels; ++i) {
            std::copy_n(image->rgba.data() + i * 4, 3, rgb.data() + i * 3);
            alpha[i] = image->rgba[i * 4 + 3];
        }
        // The interleaved pixels are finished with, and nothing below may read them: the encoder
        // works on the two split buffers.
        image->rgba = {};
        auto png = create::extract::encode_png(width, height, rgb, std::span<const std::uint8_t>(alpha));
        if (!png) return std::unexpected(png.error().display());
        // A named local, because the span passed on the next line points at it.
        const create::NamedFile file{"Clipboard.png", *png};
        made = engine::images_to_pdf(app.session, std::span(&file, 1));
    } else {
        made = engine::text_to_pdf(app.session, "Clipboard", std::get<std::string>(content));
    }
    return open_converted(app, "Clipboard.pdf", as_produced(std::move(made)));
}

void files::create_from_images(App& app) {
    if (!app.context) return;
    FileDialogOptions options;
    options.title = "Choose images";
    options.filter_name = "Images";
    options.extensions = {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"};
    options.several = true;
    const auto paths = app.context->pick_files(options);
    if (!paths) return;
    // A path with no plain last component still contributes its image, under an empty name.
    auto files = read_chosen(app, *paths, [](const std::string& path) { return plain_name(path).value_or(""); });
    if (files) pdf_from_images(app, *files);
}

// Also serves images that were read elsewhere, as it needs only names and bytes. An empty list
// does nothing, which also keeps files.front() below valid.
void files::pdf_from_images(App& app, const std::vector<ChosenFile>& files) {
    if (files.empty()) return;
    // One image lends its stem to the document, so "photo.png" is opened as "photo.pdf"; several
    // share "Images.pdf".
    const std::string name = files.size() == 1 ? stem_of(files.front().name) + ".pdf" : std::string("Images.pdf");
    std::vector<create::NamedFile> images;
    images.reserve(files.size());
    for (const ChosenFile& file : files) images.push_back(create::NamedFile{file.name, file.bytes});
    if (auto opened = open_converted(app, name, as_produced(engine::images_to_pdf(app.session, images))); !opened)
        app.post(fmt::format("Couldn't create a PDF: {}", opened.error()));
}

// Picks and reads PDF files, then hands them to the router together with `purpose`, which alone
// decides what happens to them. Cancelling does nothing, and an unreadable file ends the whole
// choice with a notice.
void files::choose_pdf_files(App& app, FilePurpose purpose, bool several, std::string title) {
    if (!app.context) return;
    FileDialogOptions options;
    // An empty title leaves the dialog's default title in place.
    if (!title.empty()) options.title = std::move(title);
    options.filter_name = "PDF";
    options.extensions = {"pdf"};
    options.several = several;
    // Pages to insert usually sit beside the document they go into.
    options.folder = document_folder(app.active_document());
    const auto paths = app.context->pick_files(options);
    if (!paths) return;
    auto files =
        read_chosen(app, *paths, [](const std::string& path) { return plain_name(path).value_or("file.pdf"); });
    if (files) app.finish_file_choice(purpose, std::move(*files));
}

// Works on the active tab's document and leaves both the outcome and its reporting to
// save_reduced_copy, so a failed reduction is passed on rather than posted here.
void files::reduce_file_size(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    const engine::DocId id = tab->doc;
    auto reduced = engine::reduce_file_size(app.session, id, engine::kReduceFileSizeOptions, {});
    // Rewraps the result: the bytes gain an empty note, and an error moves across unchanged.
    engine::Result<ReducedCopy> copy =
        reduced ? engine::Result<ReducedCopy>(ReducedCopy{std::move(reduced->bytes), {}})
                : std::unexpected(std::move(reduced.error()));
    save_reduced_copy(app, id, "reduced", std::move(copy));
}

void files::save_reduced_copy(App& app, engine::DocId id, std::string_view suffix,
                              engine::Result<ReducedCopy> result) {
    // The document is looked up again by id, and if it is gone the copy is dropped without a
    // notice.
    const engine::OpenDocument* doc = app.session.find(id);
    if (!doc) return;
    // The size of the bytes the document holds serves as the "before" figure of the final notice;
    // it is 0 when there are none.
    const std::uint64_t before = doc->bytes() ? doc->bytes()->size() : 0;
    // The stem of the name's last component: a name may hold a whole path.
    const std::string suggested = proposed_file_name(
        fmt::format("{} ({}).pdf", stem_of(proposed_file_name(doc->name(), "Untitled")), suffix), kDefaultOutputName);
    // Comes before the toolkit check, so a failed reduction is reported even when no dialog could
    // be shown.
    if (!result) {
        app.post(fmt::format("Couldn't optimize the file: {}", engine::to_string(result.error())));
        return;
    }
    if (!app.context) return;
    FileDialogOptions options;
    options.mode = FileDialogOptions::Mode::Save;
    options.title = "Save as";
    options.file_name = suggested;
    options.filter_name = "PDF";
    options.extensions = {"pdf"};
    const auto path = app.context->pick_file(options);
    if (!path) return;
    const std::span<const std::uint8_t> data =
        result->bytes ? std::span<const std::uint8_t>(*result->bytes) : std::span<const std::uint8_t>();
    // Writes the copy only. The open document keeps its path and its bytes, so the tab goes on
    // showing the unreduced file.
    if (auto written = cos::write_file(*path, {cos::ByteView(data)}); !written) {
        app.post(fmt::format("Couldn't write {}: {}", cos::utf8_lossy(*path), cos::to_string(written.error())));
        return;
    }
    app.post(reduced_copy_text(cos::utf8_lossy(*path), before, data.size(), result->note));
}

// Adds links for the addresses found in the active document's text, all in a single edit, so one
// undo takes them all back.
void files::create_links_from_urls(App& app) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    const std::vector<engine::WebAddress> found = engine::find_web_addresses(app.session, tab->doc);
    if (found.empty()) {
        app.post("No unlinked web addresses were found in the text");
        return;
    }
    // A failed edit has already left its own notice, so the count is posted only on success.
    if (app.apply_edit(engine::links_for_addresses(found)))
        app.post(fmt::format("Created {} link{}", found.size(), found.size() == 1 ? "" : "s"));
}

namespace files {

// Empty for no document and for one that has no path yet. A path of "docs/a.pdf" gives "docs".
std::string document_folder(const engine::OpenDocument* doc) {
    if (!doc || !doc->path()) return {};
    return std::filesystem::path(*doc->path()).parent_path().string();
}

// Joins a folder and a cleaned file name with exactly one slash between them: "out" and "out/"
// both give "out/a.pdf". An empty folder gives the bare name, which is then relative to the
// working directory.
std::string output_path(std::string_view folder, std::string_view name, std::string_view fallback) {
    const std::string last = proposed_file_name(name, fallback);
    std::string path(folder);
    if (!path.empty() && !path.ends_with('/')) path += '/';
    return path + last;
}

void insert_pages_from(App& app, const std::string& name, cos::SharedBytes bytes) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    // Inserts after the last selected page, or after the current page when nothing is selected.
    // Pages count from 0, so a selection of pages 1 and 4 gives position 5, directly behind page
    // 4.
    const std::uint64_t position =
        1 + (tab->selected_pages.empty() ? tab->current_page : *tab->selected_pages.rbegin());
    app.apply_edit(engine::InsertPages{name, std::move(bytes), std::nullopt, position});
}

// Asks for one folder and writes the outputs into it in order. Gives the number written, or 0 when
// there is no toolkit, the dialog is cancelled or a write fails.
std::size_t save_bytes_with_dialog(App& app, std::span<const NamedOutput> outputs, const std::string& title) {
    if (!app.context) return 0;
    FileDialogOptions options;
    options.mode = FileDialogOptions::Mode::Folder;
    options.title = title;
    if (outputs.size() == 1) options.file_name = outputs.front().name;  // shown beside the folders
    const auto folder = app.context->pick_file(options);
    if (!folder) return 0;
    for (const NamedOutput& output : outputs) {
        const std::string target = output_path(*folder, output.name, kDefaultOutputName);
        const std::span<const std::uint8_t> data =
            output.bytes ? std::span<const std::uint8_t>(*output.bytes) : std::span<const std::uint8_t>();
        // The first failure ends the run; outputs written before it stay in the folder.
        if (auto written = cos::write_file(target, {cos::ByteView(data)}); !written) {
            app.post(fmt::format("Couldn't write {}: {}", cos::utf8_lossy(target), cos::to_string(written.error())));
            return 0;
        }
    }
    app.post(fmt::format("Wrote {} file{} to {}", outputs.size(), outputs.size() == 1 ? "" : "s",
                         cos::utf8_lossy(*folder)));
    return outputs.size();
}

std::string reduced_copy_text(std::string_view path, std::uint64_t before, std::uint64_t after,
                              std::string_view note) {
    // A "before" size of 0 would divide by zero, so 1 stands in for it.
    const double base = before == 0 ? 1.0 : static_cast<double>(before);
    // From 2000 bytes down to 500 this is (1 - 0.25) * 100, shown as "75% smaller". The note
    // follows the closing bracket directly, so it has to bring its own leading space.
    const double saving = (1.0 - static_cast<double>(after) / base) * 100.0;
    return fmt::format("Saved {}: {} → {} ({:.0f}% smaller){}", path, byte_size_text(before), byte_size_text(after),
                       saving, note);
}

}  // namespace files

}  // namespace qw::ui

namespace qw::ui {

void files::choose_file_to_insert(App& app) {
    // Checked before the dialog opens, so nobody picks a file that has no document to go into.
    if (!app.active_view()) return app.post("Open a document first");
    choose_pdf_files(app, FilePurpose::InsertPages, false);
}

void files::choose_replacement_file(App& app) {
    if (!app.active_view()) return app.post("Open a document first");
    choose_pdf_files(app, FilePurpose::ReplacePages, false);
}

std::string files::base_name(std::string_view name) {
    // Drops at most one ending, in all lower or all upper case: "a.pdf.pdf" becomes "a.pdf" and
    // "a.Pdf" stays whole. base_document_name repeats the removal instead.
    if (name.ends_with(".pdf") || name.ends_with(".PDF")) name.remove_suffix(4);
    return std::string(name);
}

}  // namespace qw::ui
