// The Space Audit dialog: the bytes each kind of object takes, in a table with an "OK" back to the
// PDF Optimizer.
#include "tools/dialog_audit_space.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::tools {

namespace {

// The audit of the active document as the session holds it; empty without its objects.
std::vector<optimize::SpaceUsage> audit(const App& app) {
    const engine::OpenDocument* doc = app.active_document();
    if (!doc || !doc->editable()) return {};
    return optimize::audit_space(doc->edit_state()->document, doc->bytes() ? doc->bytes()->size() : 0);
}

}  // namespace

SpaceAudit& space_audit(App& app) { return app.dialog_records.get<SpaceAudit>(); }

void take_space_audit(App& app) { space_audit(app).rows = audit(app); }

void space_table(const theme::Palette& p, std::span<const optimize::SpaceUsage> entries) {
    // Numbers end at their cell's right edge.
    const auto number = [](const std::string& text) {
        const float w = ImGui::CalcTextSize(text.c_str()).x;
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - w));
        widgets::label(text);
    };
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(p.text_secondary));
    for (std::string_view heading : {"Description", "Bytes", "Percentage"}) {
        ImGui::TableNextColumn();
        widgets::label(heading);
    }
    ImGui::PopStyleColor();
    std::uint64_t total = 0;
    for (const optimize::SpaceUsage& e : entries) {
        total += e.bytes;
        if (e.bytes == 0) continue;
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        widgets::label(optimize::display_name(e.category));
        ImGui::TableNextColumn();
        number(fmt::format("{}", e.bytes));
        ImGui::TableNextColumn();
        number(fmt::format("{:.2f}%", e.percent));
    }
    ImGui::TableNextRow();
    dialogs::in_font(theme::Family::SemiBold, 13, [&] {
        ImGui::TableNextColumn();
        widgets::label("Total");
        ImGui::TableNextColumn();
        number(fmt::format("{}", total));
        ImGui::TableNextColumn();
        number("100.00%");
    });
}

void space_table_buttons(bool& flag) {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, ImGui::GetContentRegionAvail().x - dialogs::button_width("OK")));
    dialogs::ok_button(flag);
}

void audit_space_body(App& app, dialogs::DialogOutcome& out) {
    // 24 pt between columns and 4 pt between rows: half on each side of a cell.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {12, 2});
    if (ImGui::BeginTable("##space_audit", 3, ImGuiTableFlags_RowBg)) {
        ImGui::TableNextRow();
        space_table(out.palette, space_audit(app).rows);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::Dummy({0, 12});
    bool ok = false;
    space_table_buttons(ok);
    if (ok) out.next_dialog = Dialog{Dialog::Kind::Optimize};
}

}  // namespace qw::ui::tools
