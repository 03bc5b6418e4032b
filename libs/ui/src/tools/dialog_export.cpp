/*
 * Draws one dialog for exporting page images, text or embedded images, and starts the job.
 * export_dialog takes the kind from the dialog's payload, draws the rows for it and edits the
 * ExportSettings record in place as widgets change. It starts nothing itself: a click only raises
 * flags in the outcome. run_export then hands the same record to the job, so the job gets what the
 * dialog last held.
 */
#include "tools/dialog_export.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "core/app.hpp"
#include "dialogs/page_range_row.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::export_ui {

namespace {

constexpr std::array<double, 5> kResolutions{72, 96, 150, 300, 600};
constexpr std::array<std::pair<engine::ImageFormat, const char*>, 3> kFormats{
    {{engine::ImageFormat::Png, "PNG"}, {engine::ImageFormat::Jpeg, "JPEG"}, {engine::ImageFormat::Tiff, "TIFF"}}};
constexpr std::array<std::int32_t, 6> kMinSizes{0, 16, 32, 64, 128, 256};

// A format that is not in kFormats reads as "PNG", so a new format needs its entry there both to
// be offered and to be named correctly.
const char* format_name(engine::ImageFormat format) {
    for (const auto& [each, name] : kFormats)
        if (each == format) return name;
    return "PNG";
}

// Zero or less means no limit, so 0 gives "No limit" and 64 gives "64 pixels".
std::string min_size_label(std::int32_t size) { return size <= 0 ? "No limit" : fmt::format("{} pixels", size); }

void image_rows(ExportSettings& s, const theme::Palette& p) {
    widgets::label("Resolution");
    ImGui::SameLine(110);
    ImGui::SetNextItemWidth(180);
    const std::string shown = fmt::format("{} pixels/inch", s.resolution);
    if (widgets::begin_combo("##resolution", shown.c_str())) {
        // The exact comparison of doubles works because a picked resolution is copied from this
        // table. A value from elsewhere, such as 200, still shows in the closed box but marks no
        // row.
        for (double r : kResolutions)
            if (widgets::row(fmt::format("{} pixels/inch", r).c_str(), r == s.resolution)) s.resolution = r;
        widgets::end_combo();
    }
    widgets::label("Format");
    ImGui::SameLine(110);
    ImGui::SetNextItemWidth(180);
    if (widgets::begin_combo("##format", format_name(s.format))) {
        // Picking goes through choose_format, not a plain assignment, because a switch to JPEG
        // also sets the quality that the slider below shows in the same frame.
        for (const auto& [each, name] : kFormats)
            if (widgets::row(name, each == s.format)) choose_format(s, each);
        widgets::end_combo();
    }
    if (s.format == engine::ImageFormat::Jpeg) {
        ImGui::SameLine(0, 16);
        widgets::label("Quality");
        ImGui::SameLine();
        // The slider edits a double while the record holds a byte. The clamp comes before the
        // cast, so 250 would be stored as 100 and not leave the byte's range.
        double quality = s.quality;
        ImGui::SetNextItemWidth(140);
        if (widgets::slider_double("##quality", quality, 10, 100, "%.0f"))
            s.quality = static_cast<std::uint8_t>(std::clamp(quality, 10.0, 100.0));
    }
    dialogs::coloured_label(p.text_muted, fmt::format("One {} file per page, named after the document.", format_name(s.format)));
}

void all_images_rows(ExportSettings& s, const theme::Palette& p) {
    widgets::label("Exclude images smaller than");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(160);
    if (widgets::begin_combo("##min_size", min_size_label(s.min_size).c_str())) {
        for (std::int32_t size : kMinSizes)
            if (widgets::row(min_size_label(size).c_str(), size == s.min_size)) s.min_size = size;
        widgets::end_combo();
    }
    dialogs::coloured_label(p.text_muted, "Each image once, named after the document and page. JPEG images are saved unchanged; others as PNG.");
}

}  // namespace

ExportSettings& export_settings(App& app) { return app.dialog_records.get<ExportSettings>(); }

// The old format must be read before it is overwritten. From PNG with quality 40, JPEG starts at
// 85; from JPEG with quality 40, it stays at 40.
void choose_format(ExportSettings& settings, engine::ImageFormat format) {
    if (format == engine::ImageFormat::Jpeg && settings.format != engine::ImageFormat::Jpeg) settings.quality = 85;
    settings.format = format;
}

std::string_view export_title(ExportKind kind) {
    switch (kind) {
        case ExportKind::Text: return "Export to Text";
        case ExportKind::AllImages: return "Export All Images";
        case ExportKind::Image: break;
    }
    return "Export to Image";
}

void export_dialog(App& app, dialogs::DialogOutcome& out) {
    const engine::OpenDocument* doc = app.active_document();
    // The document can be gone while the dialog is still open; the page count below needs it, so
    // the dialog closes instead.
    if (!doc) {
        out.close = true;
        return;
    }
    // The payload is a plain number, so it is capped before the cast: 7 becomes 2.
    const auto kind = static_cast<ExportKind>(std::min<std::uint8_t>(out.dialog.payload, 2));
    ExportSettings& s = export_settings(app);
    dialogs::title(export_title(kind));
    switch (kind) {
        case ExportKind::Image: image_rows(s, out.palette); break;
        case ExportKind::Text: dialogs::coloured_label(out.palette.text_muted, "Plain text in reading order; pages are separated by form feeds."); break;
        case ExportKind::AllImages: all_images_rows(s, out.palette); break;
    }
    ImGui::Dummy({0, 6});
    // theme::font may give no font. The push and the pop test the same font, which keeps ImGui's
    // font stack balanced.
    if (ImFont* f = theme::font(theme::Family::SemiBold, 12.5f)) ImGui::PushFont(f);
    widgets::label("Pages");
    if (theme::font(theme::Family::SemiBold, 12.5f)) ImGui::PopFont();
    const std::size_t count = doc->pages().size();
    dialogs::page_range_row(s.range, count);
    ImGui::Dummy({0, 12});
    // The range is resolved against the current page count in each frame; the flag passed here is
    // true only while it yields at least one page.
    switch (dialogs::primary_cancel_row("Export", !s.range.to_pages(count).empty())) {
        case dialogs::RowClick::Primary: out.export_ = out.close = true; break;
        case dialogs::RowClick::Cancel: out.close = true; break;
        case dialogs::RowClick::None: break;
    }
}

void run_export(App& app, ExportKind kind) { jobs::begin_export(app, kind, export_settings(app)); }

}  // namespace qw::ui::export_ui
