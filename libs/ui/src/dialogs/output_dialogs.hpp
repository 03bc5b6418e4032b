// The bodies of the Export, Print, Recognize Text and Summarize Options dialogs, drawn by the dialog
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

namespace qw::ui::print_ui {

// The thumbnails the active tab holds, by page index.
struct Thumbnail {
    std::uintptr_t texture = 0;
};
using ThumbnailMap = std::map<std::uint64_t, Thumbnail>;

// What one frame of the Print dialog computes afresh: the options or the parser's message, and
// the sheets (empty when the options are missing or the layout is refused).
struct PrintPlan {
    std::expected<print::PrintOptions, std::string> options;
    std::vector<print::Sheet> sheets;
};
PrintPlan plan(const PrintSettings& settings, std::span<const std::pair<double, double>> page_sizes,
               std::span<const std::string> labels);
// Keeps the previewed sheet within the plan.
void clamp_sheet(PrintSettings& settings, std::size_t sheets);
// "Sheet {} of {}" or "No sheets".
std::string sheet_label(std::size_t sheet, std::size_t sheets);
// "{:.2} × {:.2} in" of a sheet in points.
std::string size_label(double width, double height);
// "Save as PDF" without a printer, else "Print".
std::string_view primary_label(const PrintSettings& settings);
// The name a print-ready copy of `name` is offered under: trailing ".pdf" endings, then ".PDF"
// endings removed, then " (print).pdf".
std::string print_file_name(std::string_view name);

// Refreshes the printers, the chosen printer, the current page and the previewed sheet, then
// opens the dialog; every other choice keeps its value.
void open_print_dialog(App& app, std::vector<print::Printer> printers);
void open_print_dialog(App& app);
// Prints the active document with the dialog's settings, or saves the print-ready PDF; true when
// the spooler took the job or the file was written.
bool run_print(App& app);

void print_dialog(App& app, dialogs::DialogOutcome& outcome);

}  // namespace qw::ui::print_ui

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
