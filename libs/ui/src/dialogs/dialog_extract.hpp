// The Extract Pages dialog: how many pages, the two options, and the extract it runs.
#pragma once

#include <cstddef>
#include <string>

namespace qw::ui {
struct App;
}

namespace qw::ui::dialogs {
struct DialogOutcome;

// The dialog's record, kept between openings.
struct ExtractState {
    bool separate_files = false;
    bool delete_after = false;
};

ExtractState& extract_settings(App& app);

// "{} page{} selected."
std::string extract_count_line(std::size_t count);
void extract_body(App& app, DialogOutcome& out);
// Extracts the selected pages (else the current page) into a new tab or one file each, then
// deletes them when asked, once the extract opened or was written.
void run_extract(App& app);

}  // namespace qw::ui::dialogs
