// The Replace Pages dialog over the replacement file the file choice left, and the replace it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "quirewell/cos/object.hpp"

namespace qw::ui {
struct App;

// The dialog's record: the replacement file the file choice left; pages are 1-based.
struct ReplaceSource {
    std::string name;
    cos::SharedBytes bytes;
    std::uint64_t page_count = 0;
    std::uint64_t from = 1, to = 1;  // the pages of the document to replace
    std::uint64_t first_source_page = 1;
};

}  // namespace qw::ui

namespace qw::ui::dialogs {
struct DialogOutcome;

std::optional<ReplaceSource>& replace_source(App& app);
const std::optional<ReplaceSource>& replace_source(const App& app);
// Checks the file and opens the Replace Pages dialog for the selected pages or the current page.
void prepare_replace_pages(App& app, const std::string& name, cos::SharedBytes bytes);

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
