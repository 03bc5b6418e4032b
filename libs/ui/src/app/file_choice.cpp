// The file-purpose switch: what the files chosen in a file dialog are for.
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quirewell/render/inspect.hpp"
#include "core/app.hpp"
#include "core/files.hpp"
#include "core/jobs.hpp"
#include "dialogs/dialog_replace.hpp"
#include "tools/action_wizard.hpp"

namespace qw::ui {

// Takes over the chosen files and moves their contents on to the feature that asked for them.
void App::finish_file_choice(FilePurpose purpose, std::vector<ChosenFile> files) {
    switch (purpose) {
        case FilePurpose::Combine:
            for (ChosenFile& file : files) {
                cos::SharedBytes bytes = cos::make_shared_bytes(std::move(file.bytes));
                render::InspectOptions options;
                // Fonts and comments are left out of the inspection because only the page count is
                // read from the report.
                options.fonts = false;
                options.comments = false;
                auto report = render::inspect_document(bytes, std::nullopt, options);
                if (!report) {
                    // A file that can't be read is reported and skipped, and the files after it
                    // are still added.
                    post(fmt::format("Couldn't add {}: {}", file.name, render::to_string(report.error())));
                    continue;
                }
                // The parameter hides the member of the same name, hence this->. The bytes are
                // moved last, once the inspection no longer needs them.
                this->files.combine_files.push_back(CombineEntry{file.name, {}, std::move(bytes), report->pages.size()});
            }
            // Opens the dialog even when no file could be added.
            dialog = Dialog{Dialog::Kind::Combine};
            break;
        case FilePurpose::InsertPages:
            for (ChosenFile& file : files)
                files::insert_pages_from(*this, file.name, cos::make_shared_bytes(std::move(file.bytes)));
            break;
        case FilePurpose::ReplacePages:
            // Uses the first file and ignores the others; an empty choice changes nothing.
            if (!files.empty())
                dialogs::prepare_replace_pages(*this, files.front().name,
                                             cos::make_shared_bytes(std::move(files.front().bytes)));
            break;
        case FilePurpose::RecognizeBatch: {
            std::vector<FileEntry> entries;
            entries.reserve(files.size());
            // Names can be moved here, as no later message needs them.
            for (ChosenFile& file : files)
                entries.push_back({std::move(file.name), cos::make_shared_bytes(std::move(file.bytes))});
            ocr_ui::spawn_batch_recognition(*this, std::move(entries));
            break;
        }
        case FilePurpose::ActionRun: actions_ui::run_chosen_files(*this, std::move(files)); break;
    }
}

}  // namespace qw::ui
