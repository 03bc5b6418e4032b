// The Optimize dialog's run: the reduced copy of the active document and its summary.
#include <fmt/format.h>

#include "quirewell/engine/session.hpp"
#include "core/app.hpp"
#include "tools/dialog_optimize.hpp"
#include "core/jobs.hpp"
#include "core/files.hpp"

namespace qw::ui::tools {

namespace {

constexpr std::string_view kOptimizedSuffix = "optimized";

}  // namespace

// Builds a tail to follow other text, hence the leading "; ", and returns an empty string when
// nothing was reduced. With 3 images resampled, 2 recompressed and removed counts of 4 and 1, both
// totals are 5 and the two parts are joined by a comma.
std::string optimize_summary(const engine::ReductionReport& report) {
    std::vector<std::string> parts;
    const std::uint64_t images = report.summary.images_resampled + report.summary.images_recompressed;
    if (images > 0) parts.push_back(fmt::format("{} image{} optimized", images, plural(images)));
    // Adds up the count of each entry, as one entry can stand for several items.
    std::uint64_t items = 0;
    for (const redact::HiddenItem& item : report.removed) items += item.count;
    if (items > 0) parts.push_back(fmt::format("{} item{} discarded", items, plural(items)));
    if (parts.empty()) return {};
    return fmt::format("; {}", fmt::join(parts, ", "));
}

// Puts the reduced bytes and their summary in one result, or passes the engine's error on
// unchanged.
engine::Result<ReducedCopy> optimized_copy(const engine::Session& session, engine::DocId id,
                                             const OptimizeSettings& settings) {
    auto report = engine::reduce_file_size(session, id, settings.options, settings.categories);
    if (!report) return std::unexpected(std::move(report.error()));
    return ReducedCopy{report->bytes, optimize_summary(*report)};
}

void run_optimize(App& app, const OptimizeSettings& settings) {
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return;
    const engine::DocId id = app.active_view()->doc;
    if (!app.session.find(id)) return;
    // The result goes on unopened, so save_reduced_copy receives a failure as well as a finished
    // copy.
    files::save_reduced_copy(app, id, kOptimizedSuffix, optimized_copy(app.session, id, settings));
}

}  // namespace qw::ui::tools
