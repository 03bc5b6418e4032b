// The Combine files dialog: the list of files, their page selections and their order.
#include <imgui.h>

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "tools/dialog_combine.hpp"
#include "dialogs/page_dialogs_common.hpp"
#include "widgets/icons.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/files.hpp"
#include "core/files.hpp"

namespace qw::ui::combine_ui {

// Keeps an ordered list of files in app.files.combine_files and combines them into one new
// document. The body draws a row per file, notes at most one row action per draw and applies it
// once the table is finished. Its Combine button only sets flags in the outcome and leaves the
// list filled, because run_combine takes its input from there; Cancel empties it. run_combine
// turns each entry into an engine input and opens the result under the name Combined.pdf.
void apply_row_action(std::vector<CombineFile>& files, const RowAction& action) {
    const std::size_t i = action.index;
    switch (action.kind) {
        case RowAction::Kind::MoveUp:
            // The first row has nothing above it: with i = 0, i - 1 would wrap round to the
            // largest size_t.
            if (i > 0 && i < files.size()) std::swap(files[i], files[i - 1]);
            break;
        case RowAction::Kind::MoveDown:
            // Adding to i rather than subtracting from the size keeps the test right for an empty
            // list, where size - 1 would wrap.
            if (i + 1 < files.size()) std::swap(files[i], files[i + 1]);
            break;
        case RowAction::Kind::Remove:
            if (i < files.size()) files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
            break;
    }
}

std::string page_count_text(std::uint64_t pages) { return fmt::format("{} page{}", pages, pages == 1 ? "" : "s"); }

void combine_body(App& app, dialogs::DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    std::vector<CombineFile>& files = app.files.combine_files;
    if (ImFont* f = theme::font(theme::Family::SemiBold, 18)) ImGui::PushFont(f);
    widgets::label("Combine files");
    // Pops under the same condition as the push. Without the font nothing was pushed, and a lone
    // pop would unbalance ImGui's font stack.
    if (theme::font(theme::Family::SemiBold, 18)) ImGui::PopFont();
    ImGui::Dummy({0, 4});
    widgets::label("Files are combined in this order. Leave Pages empty to take every page.");
    ImGui::Dummy({0, 8});

    // A row action waits here until the table is drawn. Erasing or swapping inside the loop would
    // change the vector while f still refers into it and shift the rows yet to come.
    std::optional<RowAction> action;
    const float row_h = 30;
    // One row more than there are files, for the headings, plus 8. Two files give 30 * 3 + 8 = 98;
    // ten give 338, and from eleven on (368) the cap of 360 holds and the child window scrolls.
    const float height = std::min(360.0f, row_h * static_cast<float>(files.size() + 1) + 8);
    ImGui::BeginChild("##combine_rows", {0, height}, false);
    if (ImGui::BeginTable("##combine_grid", 4, ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("File", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Pages", ImGuiTableColumnFlags_WidthFixed, 120);
        ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 56);
        ImGui::TableSetupColumn("##remove", ImGuiTableColumnFlags_WidthFixed, 28);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        widgets::label("File");
        ImGui::TableNextColumn();
        widgets::label("Pages");
        for (std::size_t i = 0; i < files.size(); ++i) {
            CombineFile& f = files[i];
            // The row index keeps apart the ImGui ids of fields and buttons that have the same
            // label in each row.
            ImGui::PushID(static_cast<int>(i));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            const ImVec2 at = ImGui::GetCursorScreenPos();
            icons::icon_image(at.x, at.y + 3, at.x + 16, at.y + 19, "file-text", p.icon, 16);
            // Takes up the icon's place in the layout, so that the name follows it on the same
            // line.
            ImGui::Dummy({16, 22});
            ImGui::SameLine(0, 6);
            ImGui::AlignTextToFramePadding();
            widgets::label(f.name);
            ImGui::SameLine(0, 8);
            dialogs::coloured_label(p.text_secondary, page_count_text(f.page_count));
            ImGui::TableNextColumn();
            ImGui::SetNextItemWidth(120);
            widgets::text_field("##pages", f.pages, "All pages");
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Pages of %s to combine, e.g. 1-3, 6", f.name.c_str());
            ImGui::TableNextColumn();
            ImGui::BeginDisabled(i == 0);
            if (widgets::icon_button("chevron-up", false, "Move up", 24).clicked)
                action = RowAction{RowAction::Kind::MoveUp, i};
            ImGui::EndDisabled();
            ImGui::SameLine(0, 4);
            ImGui::BeginDisabled(i + 1 == files.size());
            if (widgets::icon_button("chevron-down", false, "Move down", 24).clicked)
                action = RowAction{RowAction::Kind::MoveDown, i};
            ImGui::EndDisabled();
            ImGui::TableNextColumn();
            if (widgets::icon_button("trash-2", false, fmt::format("Remove {}", f.name), 24).clicked)
                action = RowAction{RowAction::Kind::Remove, i};
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
    if (action) apply_row_action(files, *action);

    ImGui::Dummy({0, 10});
    const bool add = widgets::dialog_button("Add files\u2026", false).clicked;
    ImGui::SameLine(0, 8);
    const auto clicked = dialogs::detail::buttons_to_right(
        {{"Cancel"}, {"Combine", true, files.size() >= 2, "Add at least two files"}});
    // The value is the button's position in the list above: 0 is Cancel, 1 is Combine.
    if (clicked == 1u) out.combine = out.close = true;
    if (clicked == 0u) {
        files.clear();
        out.close = true;
    }
    if (add) files::choose_pdf_files(app, FilePurpose::Combine, true);
}

}  // namespace qw::ui::combine_ui

namespace qw::ui {

void combine_ui::run_combine(App& app) {
    // Taking the list out first leaves it empty on every path below, a failed combine included.
    const std::vector<CombineEntry> list = std::exchange(app.files.combine_files, {});
    if (list.empty()) return;
    std::vector<engine::CombineInput> inputs;
    inputs.reserve(list.size());
    for (const CombineEntry& entry : list) {
        std::optional<std::string> pages;
        // A selection that is empty or only white space becomes no selection, which stands for
        // every page. Other text goes on as typed, outer spaces included: " 1-3" stays " 1-3".
        if (!cos::trim_white_space(entry.pages).empty()) pages = entry.pages;
        inputs.push_back({files::base_name(entry.name), entry.bytes, std::move(pages)});
    }
    auto combined = engine::combine(app.session, inputs);
    if (!combined) return app.post(fmt::format("Couldn't combine files: {}", engine::to_string(combined.error())));
    files::open_result(app, "Combined.pdf", std::move(*combined), fmt::format("Combined {} files", list.size()));
}

}  // namespace qw::ui
