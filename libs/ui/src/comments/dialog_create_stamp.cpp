// The Create Custom Stamp dialog: names the stamp made from a chosen file and files it under a
// category, then makes it the tool.
#include "comments/dialog_create_stamp.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include "dialogs/page_dialogs_common.hpp"
#include "quirewell/cos/unicode.hpp"
#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "comments/stamps_ui.hpp"
#include "core/tool_vocabulary.hpp"
#include "core/blank_text.hpp"

namespace qw::ui::stamps_ui {

namespace {

constexpr float kFieldWidth = 200, kListButtonWidth = 24;

}  // namespace

// The dialog's fields edit this record in place, so typed text lasts from frame to frame.
NewStampState& pending_stamp(App& app) { return app.dialog_records.get<NewStampState>(); }

void new_custom_stamp(App& app, std::string_view file_name, cos::SharedBytes bytes) {
    // Checked before anything is stored, so a refused file leaves the pending stamp and the open
    // dialog as they were. A file of exactly the limit is accepted.
    if (bytes && bytes->size() > kMaxStampBytes) {
        app.post(fmt::format("{} is too large for a stamp (at most {} MB)", file_name, kMaxStampBytes / (1024 * 1024)));
        return;
    }
    // The suggested name drops the last extension: "logo.v2.png" gives "logo.v2". A name such as
    // ".png" gives empty text, which keeps OK disabled until something is typed.
    const std::size_t dot = file_name.rfind('.');
    NewStampState stamp;
    stamp.file_name = std::string(file_name);
    stamp.name = std::string(dot == std::string_view::npos ? file_name : file_name.substr(0, dot));
    // add_custom_stamp appends, so right after an addition this suggests the category just used.
    stamp.category = app.settings.custom_stamps.empty() ? "My stamps" : app.settings.custom_stamps.back().category;
    stamp.contents = std::move(bytes);
    pending_stamp(app) = std::move(stamp);
    app.dialog = Dialog{Dialog::Kind::CreateStamp};
}

bool stamp_ready(const NewStampState& s) { return !blank(s.category) && !blank(s.name); }

void create_stamp_body(App& app, dialogs::DialogOutcome& out) {
    NewStampState& s = pending_stamp(app);
    const std::vector<std::string> categories = stamp_categories(app.settings.custom_stamps);
    dialogs::coloured_label(out.palette.text_muted, fmt::format("From {}", s.file_name));
    ImGui::Dummy({0, 8});
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {5, 4});
    if (ImGui::BeginTable("##stamp_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
        dialogs::detail::grid_row("Category:");
        ImGui::SetNextItemWidth(kFieldWidth);
        widgets::text_field("##stamp_category", s.category, "e.g. My stamps");
        if (!categories.empty()) {
            ImGui::SameLine(0, 4);
            ImGui::SetNextItemWidth(kListButtonWidth);
            if (widgets::begin_combo("##stamp_categories", "")) {
                // Picking a row overwrites the text of the field beside it, so a category can be
                // either reused or typed anew.
                for (const std::string& c : categories)
                    if (widgets::row(c.c_str(), c == s.category)) s.category = c;
                widgets::end_combo();
            }
        }
        dialogs::detail::grid_row("Name:");
        ImGui::SetNextItemWidth(kFieldWidth);
        widgets::text_field("##stamp_name", s.name);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::Dummy({0, 12});
    switch (dialogs::primary_cancel_row("OK", stamp_ready(s))) {
        case dialogs::RowClick::Primary: out.create_stamp = out.close = true; break;
        case dialogs::RowClick::Cancel: out.close = true; break;
        case dialogs::RowClick::None: break;
    }
}

// Empties the pending record as it goes, so the file's bytes pass to the settings and aren't also
// held by the dialog. The caller is expected to have checked stamp_ready, as blank text isn't
// refused here.
void add_custom_stamp(App& app) {
    NewStampState& s = pending_stamp(app);
    CustomStamp stamp;
    // stamp_categories compares exact text, so stray spaces around a category would otherwise make
    // a second group that looks the same.
    stamp.category = cos::trim_white_space(std::exchange(s.category, {}));
    stamp.name = cos::trim_white_space(std::exchange(s.name, {}));
    stamp.file = s.file_name;
    stamp.data = std::exchange(s.contents, cos::make_shared_bytes(std::vector<std::uint8_t>{}));
    stamp.page = 0;
    app.settings.custom_stamps.push_back(std::move(stamp));
    // The index is that of the stamp just appended, so this must follow the push_back: with three
    // stamps before, the new one is index 3.
    commands::choose_tool(app, Mode{Mode::Kind::CustomStamp, 0, app.settings.custom_stamps.size() - 1});
}

}  // namespace qw::ui::stamps_ui
