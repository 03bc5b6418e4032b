// Chosen PDF files handed on by purpose; only inserting pages is carried out here so far.
#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/ui/app.hpp"

namespace qw::ui {

void App::choose_pdf_files(std::uint8_t purpose, bool) {
    if (!context) return;
    FileDialogOptions options;
    options.extensions = {"pdf"};
    const std::optional<std::string> path = context->pick_file(options);
    if (!path) return;
    auto bytes = read_whole_file(*path);
    if (!bytes) {
        notice = {fmt::format("Couldn't read {}: {}", cos::utf8_lossy(*path), bytes.error()), 0.0};
        return;
    }
    std::vector<ChosenFile> files;
    files.push_back({proposed_file_name(display_name(*path), "file.pdf"), std::move(*bytes)});
    finish_file_choice(purpose, std::move(files));
}

void App::finish_file_choice(std::uint8_t purpose, std::vector<ChosenFile> files) {
    if (purpose != 1) return;  // the combine list, page replacement and recognition come with their dialogs
    for (ChosenFile& file : files) {
        if (!active_tab || *active_tab >= tabs.size()) return;
        const DocView& tab = tabs[*active_tab];
        // After the last selected page, else after the current page.
        const std::uint64_t position =
            1 + (tab.selected_pages.empty() ? tab.current_page : *tab.selected_pages.rbegin());
        apply_edit(
            engine::InsertPages{file.name, cos::make_shared_bytes(std::move(file.bytes)), std::nullopt, position});
    }
}

}  // namespace qw::ui
