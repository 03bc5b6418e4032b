// The bodies of the Export, Recognize Text and Summarize Options dialogs, drawn by the dialog
// host, and the rules they follow.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quirewell/print/print.hpp"
#include "core/app.hpp"
#include "dialogs/output_state.hpp"

namespace qw::ui::dialogs {
struct DialogOutcome;
}

namespace qw::ui::export_ui {

// The format choice: JPEG chosen anew starts at quality 85, chosen again keeps its quality.
void choose_format(ExportSettings& settings, engine::ImageFormat format);
// "Export to Image", "Export to Text" or "Export All Images".
std::string_view export_title(ExportKind kind);

void export_dialog(App& app, dialogs::DialogOutcome& outcome);

}  // namespace qw::ui::export_ui

namespace qw::ui::ocr_ui {

// Clamps the stored range to the document's pages: to into 1..pages, from into 1..to.
void clamp_range(RecognitionSettings& options, std::uint64_t pages);

// The body with the models' presence given; recognize_dialog checks for them every frame.
void recognize_body(App& app, dialogs::DialogOutcome& outcome, bool models_present);
void recognize_dialog(App& app, dialogs::DialogOutcome& outcome);

}  // namespace qw::ui::ocr_ui

namespace qw::ui::dialogs {

void summarize_dialog(App& app, DialogOutcome& outcome);

}  // namespace qw::ui::dialogs
