// The in-program file dialog, for desktops where no portal answers (always so under Xvfb).
#pragma once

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
    };
    std::vector<Entry> entries;  // folders first, then files, each by name
    std::optional<std::string> error;
    // With `several`: the files marked, as paths in the order they were marked; a click on a
    // file marks or unmarks it.
    std::vector<std::string> marked;

    explicit FileDialogState(FileDialogOptions options);
    // Lists `folder` (hidden entries and files of other types left out).
    void enter(const std::string& folder);
};

enum class FileDialogOutcome { Open, Chosen, Cancelled };

// Draws the dialog over the whole window for one frame. Chosen: `chosen` holds the path (with
// `several` and files marked, the first of `marked`).
FileDialogOutcome draw_file_dialog(FileDialogState& state, std::string& chosen);

}  // namespace qw::ui
