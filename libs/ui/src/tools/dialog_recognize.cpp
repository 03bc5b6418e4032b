/*
 * Draws the text recognition dialog over app.tools.ocr_options, edited in place, and reports the
 * choice through flags in the outcome; recognition isn't started here. recognize_dialog asks
 * whether the models are available and passes the answer to recognize_body. Without them the
 * settings can still be edited, but a note gives the reason and the start button is disabled. The
 * kept page range is fitted to the active document before anything is drawn.
 */
#include "tools/dialog_recognize.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "quirewell/ocr/ocr.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::ocr_ui {

namespace {

constexpr std::array<std::uint32_t, 4> kDpis{600, 300, 150, 72};

// Never less than 1, also without a document or pages, so the bounds from 1 to this count stay in
// order for the page fields.
std::uint64_t page_count(const App& app) {
    const engine::OpenDocument* doc = app.active_document();
    return doc ? std::max<std::uint64_t>(doc->pages().size(), 1) : 1;
}

// The entries run only while the list is open; a choice made in them is written directly to the
// options.
void settings_row(std::string_view label, const char* id, const char* closed, const std::function<void()>& entries) {
    dialogs::label_cell(label);
    ImGui::SetNextItemWidth(220);
    if (widgets::begin_combo(id, closed)) {
        entries();
        widgets::end_combo();
    }
}

}  // namespace

// The end is clamped first because it then bounds the start. With 10 pages, 12 to 20 becomes 10 to
// 10, and 5 to 3 becomes 3 to 3. A count of 0 is treated as 1.
void clamp_range(RecognitionSettings& options, std::uint64_t pages) {
    options.to_page = std::clamp<std::uint64_t>(options.to_page, 1, std::max<std::uint64_t>(pages, 1));
    options.from_page = std::clamp<std::uint64_t>(options.from_page, 1, options.to_page);
}

void recognize_body(App& app, dialogs::DialogOutcome& out, bool models_present) {
    RecognitionSettings& o = app.tools.ocr_options;
    const std::uint64_t pages = page_count(app);
    clamp_range(o, pages);
    dialogs::title("Recognize Text");
    dialogs::group_box(out.palette, "Pages", [&] {
        if (widgets::radio_button("All pages", o.pages == PageChoice::All)) o.pages = PageChoice::All;
        if (widgets::radio_button("Current page", o.pages == PageChoice::Current))
            o.pages = PageChoice::Current;
        if (widgets::radio_button("From", o.pages == PageChoice::Range)) o.pages = PageChoice::Range;
        ImGui::SameLine();
        ImGui::BeginDisabled(o.pages != PageChoice::Range);
        ImGui::SetNextItemWidth(70);
        // Each field is bounded by the page count alone, so the start can pass the end for a
        // moment. With 8 to 5, clamp_range lowers the start to 5 at the next drawing.
        widgets::drag_uint("##ocr_from", o.from_page, 1, pages);
        ImGui::SameLine();
        widgets::label("to");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(70);
        widgets::drag_uint("##ocr_to", o.to_page, 1, pages);
        ImGui::EndDisabled();
    });
    dialogs::group_box(out.palette, "Settings", [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {6, 4});
        // EndTable belongs inside this test, since ImGui wants it only after a BeginTable that
        // returned true. The padding was pushed regardless, so its pop stands outside.
        if (ImGui::BeginTable("##ocr_settings", 2, ImGuiTableFlags_SizingFixedFit)) {
            settings_row("Document language", "##ocr_language", "English", [&] {
                if (widgets::row("English", true)) o.language = "en";
            });
            settings_row("Output", "##ocr_output", "Searchable Image (Exact)", [&] {
                // There is only this one output, so the click is ignored and nothing is stored;
                // the row exists to show its tooltip.
                widgets::row("Searchable Image (Exact)", true);
                if (ImGui::IsItemHovered())
                    ImGui::SetTooltip("Adds invisible text over each word; the page image is not changed");
            });
            const std::string dpi = fmt::format("{} dpi", o.dpi);
            settings_row("Downsample to", "##ocr_dpi", dpi.c_str(), [&] {
                for (std::uint32_t each : kDpis)
                    if (widgets::row(fmt::format("{} dpi", each).c_str(), each == o.dpi)) o.dpi = each;
            });
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    });
    if (!models_present) {
        dialogs::in_font(theme::Family::Proportional, 12, [&] {
            dialogs::coloured_label(out.palette.text_muted, fmt::format("Text recognition isn't available: {}.",
                                                                        ocr::to_string(ocr::Error::models_missing())));
        });
        ImGui::Dummy({0, 6});
    }
    ImGui::Dummy({0, 6});
    bool start = false, cancel = false;
    recognize_text_buttons(models_present, start, cancel);
    if (start) out.recognize_text = true;
    if (start || cancel) out.close = true;
}

// Availability is asked anew at each drawing. The body takes it as a parameter and so can be drawn
// for either answer.
void recognize_dialog(App& app, dialogs::DialogOutcome& out) {
    recognize_body(app, out, ocr::models_available().has_value());
}

bool recognize_text_button(bool can_start) {
    ImGui::BeginDisabled(!can_start);
    const bool clicked = widgets::dialog_button("Recognize text", true).clicked;
    ImGui::EndDisabled();
    return clicked;
}

// Sets start or cancel to true on a click but never to false, so the caller must initialize both.
void recognize_text_buttons(bool can_start, bool& start, bool& cancel) {
    // The 8 matches the gap passed to SameLine below. With 400 free and a total of 180, the row
    // moves right by 220 and ends at the edge; with 150 free, the shift is held at 0 so that the
    // row doesn't move left.
    const float total = dialogs::button_width("Recognize text") + dialogs::button_width("Cancel") + 8;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - total));
    if (widgets::dialog_button("Cancel", false).clicked) cancel = true;
    ImGui::SameLine(0, 8);
    if (recognize_text_button(can_start)) start = true;
}

}  // namespace qw::ui::ocr_ui
