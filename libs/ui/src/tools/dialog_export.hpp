// The Export dialog: image, text or all images of a range of pages.
#pragma once

#include <string_view>

#include "quirewell/engine/export.hpp"
#include "core/app.hpp"
#include "core/export_start.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::export_ui {

// The dialog's record, shared by its three kinds for the whole run.
ExportSettings& export_settings(App& app);

// The format choice: JPEG chosen anew starts at quality 85, chosen again keeps its quality.
void choose_format(ExportSettings& settings, engine::ImageFormat format);
// "Export to Image", "Export to Text" or "Export All Images".
std::string_view export_title(ExportKind kind);

void export_dialog(App& app, dialogs::DialogOutcome& outcome);
// The dialog's confirmation: the export of the kind with the dialog's record.
void run_export(App& app, ExportKind kind);

}  // namespace qw::ui::export_ui
