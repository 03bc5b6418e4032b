// Starting an export of the active document from the Export dialog's settings, and the optimized
// copy of the Optimize dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/engine/error.hpp"
#include "quirewell/engine/export.hpp"
#include "quirewell/engine/reduce.hpp"
#include "core/jobs.hpp"
#include "core/page_range_state.hpp"

namespace qw::ui {
struct App;
enum class ExportKind : std::uint8_t;
}  // namespace qw::ui

namespace qw::ui::export_ui {

// The Export dialog's settings, shared by its three kinds for the whole run.
struct ExportSettings {
    double resolution = 150;  // pixels per inch
    PageRangeChoice range;
    std::int32_t min_size = 0;  // smallest image side kept; 0 no limit
    engine::ImageFormat format = engine::ImageFormat::Png;
    std::uint8_t quality = 85;
};

}  // namespace qw::ui::export_ui

namespace qw::ui::jobs {

// The export of the active document's chosen pages, the folder still to be set; none without a
// document. The job shares the document's bytes.
std::optional<ExportJobInput> export_job_input(const App& app, ExportKind kind, const export_ui::ExportSettings& settings);

// Exports the active document's chosen pages into a folder the person picks, on the export
// thread; the job's progress replaces the one shown. A cancelled picker starts nothing.
void begin_export(App& app, ExportKind kind, const export_ui::ExportSettings& settings);

}  // namespace qw::ui::jobs
