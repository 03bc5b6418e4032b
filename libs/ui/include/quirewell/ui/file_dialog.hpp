// The in-program file dialog, for desktops where no portal answers (always so under Xvfb).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qw::ui {

struct FileDialogOptions {
    enum class Mode { Open, Save, Folder };
    Mode mode = Mode::Open;
    std::string title = "Open";
    std::string folder;                   // where it starts; the home folder when empty
    std::string file_name;                // Save: the name offered; Folder: the one file it is for
    std::vector<std::string> extensions;  // lower case without the dot; empty lists every file
    std::string filter_name;              // the extensions' group name, where the chooser shows one
    bool several = false;                 // Open: more than one file may be chosen
};

struct FileDialogState {
    FileDialogOptions options;
    std::string folder;
    std::string name;  // the name field
    struct Entry {
        std::string name;
        bool folder = false;
        std::uint64_t size = 0;     // bytes; 0 for a folder
        std::int64_t modified = 0;  // Unix seconds; 0 when unknown
    };
    enum class SortBy { Name, Size, Modified };
    std::vector<Entry> entries;  // folders first, then files, each in the sort order
    std::optional<std::string> error;
    // With `several`: the files marked, as paths in the order they were marked; a click on a
    // file marks or unmarks it.
    std::vector<std::string> marked;
    std::optional<std::size_t> selected;  // the entry a single click chose; a double click opens it
    std::vector<std::string> recent;      // folders of earlier choices, newest first (the places)
    bool all_files = false;               // the filter: every file, not only the options' types
    SortBy sort_by = SortBy::Name;
    bool descending = false;
    bool name_caret_to_end = false;  // typing outside the field moved to it: its caret goes after the text

    // Starts in `options.folder`, else the newest of `recent` that exists, else the home folder.
    explicit FileDialogState(FileDialogOptions options, std::vector<std::string> recent = {});
    // Lists `folder` (hidden entries and, unless all_files, files of other types left out).
    void enter(const std::string& folder);
    // Orders the entries by sort_by and descending, folders first.
    void sort();
    // What opening the selected entry (a double click, Enter) or the name field does: a folder is
    // entered, a file chosen. Chosen fills `chosen` as draw_file_dialog does.
    bool open_selected(std::string& chosen);
    bool confirm_name(std::string& chosen);
};

enum class FileDialogOutcome { Open, Chosen, Cancelled };

// Draws the dialog over the whole window for one frame. Chosen: `chosen` holds the path (with
// `several` and files marked, the first of `marked`).
FileDialogOutcome draw_file_dialog(FileDialogState& state, std::string& chosen);

// The folder a choice leaves for the next dialog's places: the chosen folder, or the file's.
std::string folder_of_choice(const FileDialogOptions& options, const std::string& chosen);

}  // namespace qw::ui
