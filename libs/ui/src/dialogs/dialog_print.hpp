// The Print dialog: its record, its body with the sheet preview, the rules the preview and the print
// run share, and the run that prints or saves the print-ready PDF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/print/print.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::dialogs {
struct DialogOutcome;
}

namespace qw::ui::print_ui {

enum class PageChoice : std::uint8_t { All = 0, Current = 1, Typed = 2 };
enum class LayoutTab : std::uint8_t { Size = 0, Poster = 1, Multiple = 2, Booklet = 3 };
enum class Binding : std::uint8_t { Left = 0, Right = 1 };

// The Print dialog's record; it lives for the whole run and is never persisted.
struct PrintSettings {
    std::vector<print::Printer> printers;
    std::optional<std::string> printer;  // none: "Save as PDF"
    std::uint32_t copies = 1;
    bool collate = true;
    bool grayscale = false;
    print::Sides duplex = print::Sides::OneSided;
    std::size_t paper = 0;  // into print::kPapers; past the end counts as the last
    PageChoice pages = PageChoice::All;
    std::string range_text;
    std::size_t current_page = 0;  // from 0
    print::PageSubset subset = print::PageSubset::All;
    bool reverse = false;
    LayoutTab layout = LayoutTab::Size;
    print::ScaleMode sizing = print::ScaleMode::Fit;
    double custom_scale = 100;
    double tile_scale = 200;
    double overlap = 18;
    bool cut_marks = true;
    std::uint64_t per_sheet = 2;
    print::PageOrder order = print::PageOrder::Horizontal;
    bool border = false;
    bool auto_rotate = true;
    print::BookletSides booklet_subset = print::BookletSides::Both;
    Binding binding = Binding::Left;
    print::Orientation orientation = print::Orientation::Auto;
    print::CommentsForms comments_forms = print::CommentsForms::DocumentAndMarkups;
    std::size_t sheet = 0;  // the sheet the preview shows
};

// The record the application keeps for the dialog.
PrintSettings& print_record(App& app);

const print::Paper& paper(const PrintSettings& settings);

// The layout options for the preview and the print run, or the page parser's message.
std::expected<print::PrintOptions, std::string> print_settings(const PrintSettings& settings, std::size_t page_count,
                                                                std::span<const std::string> labels);
// The spooler job; no copies count as one.
print::JobOptions job_options(const PrintSettings& settings, std::string title);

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
