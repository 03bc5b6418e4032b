// The Replace Pages dialog over the replacement file the file choice left, and the replace it runs.
#pragma once

#include <cstdint>

namespace qw::ui {
struct App;
struct ReplaceSource;
}  // namespace qw::ui

namespace qw::ui::dialogs {
struct DialogOutcome;

struct ReplaceLimits {
    std::uint64_t count = 1;
    std::uint64_t largest_start = 1;
    bool ok = false;
};
// Clamps the record's fields in place for a document of `page_count` pages.
ReplaceLimits clamp_replace(ReplaceSource& source, std::uint64_t page_count);
void replace_pages_body(App& app, DialogOutcome& out);
// Takes the Replace Pages record and replaces the chosen pages from it.
void run_replace_pages(App& app);

}  // namespace qw::ui::dialogs
