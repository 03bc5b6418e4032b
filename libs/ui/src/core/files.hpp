// Files the desktop brings in around the open documents and writes out of them.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/object.hpp"
#include "core/app.hpp"

namespace qw::ui::files {

// A produced file and its name.
struct NamedOutput {
    std::string name;
    cos::SharedBytes bytes;
};

// The folder of `doc`'s file, where a file choice about it starts; "" without a file.
std::string document_folder(const engine::OpenDocument* doc);

// `folder` joined with the last component of `name` (NUL characters dropped); `fallback` in place
// of "", "." and "..", so a name never reaches outside the folder.
std::string output_path(std::string_view folder, std::string_view name, std::string_view fallback);

// Inserts all pages of the file after the last selected page, or after the current page.
void insert_pages_from(App& app, const std::string& name, cos::SharedBytes bytes);
// Asks for a folder and writes the outputs into it; the number written (0 when cancelled or on a
// failure, whose notice is left).
std::size_t save_bytes_with_dialog(App& app, std::span<const NamedOutput> outputs, const std::string& title);
// The saving a reduced copy reports: "Saved {}: {} → {} ({:.0}% smaller){}".
std::string reduced_copy_text(std::string_view path, std::uint64_t before, std::uint64_t after,
                              std::string_view note);

}  // namespace qw::ui::files

namespace qw::ui::files {
// The file choices of "page.insert" and "page.replace"; "Open a document first" without a tab.
void choose_file_to_insert(App& app);
void choose_replacement_file(App& app);

// The Open command: the open-file chooser, then App::open_path.
void open_with_chooser(App& app);
// Opens an attachment of an open document in a new tab, or saves it to a chosen file.
void attachment_action(App& app, engine::DocId doc, std::size_t index, bool open);
// Opens bytes an operation produced (or its error) as a new, changed document without a file.
std::expected<void, std::string> open_converted(App& app, const std::string& name,
                                                std::expected<cos::SharedBytes, std::string> bytes);
// Opens bytes in a new tab and posts `done`, or posts why they could not be opened; true when it opened.
bool open_result(App& app, const std::string& name, cos::SharedBytes bytes, const std::string& done);

// New documents: a blank page, the clipboard's image or text, chosen images.
void new_blank_document(App& app);
void create_from_clipboard(App& app);
std::expected<void, std::string> pdf_from_clipboard_content(App& app, ClipboardContent content);
void create_from_images(App& app);
void pdf_from_images(App& app, const std::vector<ChosenFile>& files);

// Asks for PDF files, reads them whole and hands them to App::finish_file_choice.
void choose_pdf_files(App& app, FilePurpose purpose, bool several, std::string title = {});
// Reduces the active document's file size and offers to save the copy.
void reduce_file_size(App& app);
void save_reduced_copy(App& app, engine::DocId doc, std::string_view suffix, engine::Result<ReducedCopy> result);
// Turns the web addresses written in the active document's text into links.
void create_links_from_urls(App& app);
}  // namespace qw::ui::files

namespace qw::ui::files {
// `name` without one final ".pdf" or ".PDF".
std::string base_name(std::string_view name);
}  // namespace qw::ui::files
