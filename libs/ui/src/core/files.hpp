// Files the desktop brings in around the open documents and writes out of them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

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
}  // namespace qw::ui::files

namespace qw::ui::dialogs {
// `name` without one final ".pdf" or ".PDF".
std::string base_name(std::string_view name);
}  // namespace qw::ui::dialogs
