// The Protect dialog: an open or permissions password typed twice, its strength, and the advanced
// grid of method, encryption scope and permissions.
#include "dialogs/dialog_protect.hpp"

#include <imgui.h>

#include <array>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::dialogs {

namespace {

// Listed in the drop-down from the strongest down.
constexpr std::array<std::string_view, 4> kCompatibility{
    "Acrobat 3.0 and later (40-bit RC4)", "Acrobat 5.0 and later (128-bit RC4)",
    "Acrobat 7.0 and later (128-bit AES)", "Acrobat X and later (256-bit AES)"};
// The index of an entry here, as in kChanges below, is the number kept in ProtectState, and
// protect_edit hands it on unchanged. Reordering either list changes what is requested, not only
// what is shown.
constexpr std::array<std::string_view, 3> kPrinting{"None", "Low Resolution (150 dpi)", "High Resolution"};
constexpr std::array<std::string_view, 5> kChanges{
    "None", "Inserting, deleting, and rotating pages", "Filling in form fields and signing existing signature fields",
    "Commenting, filling in form fields, and signing existing signature fields", "Any except extracting pages"};

// Edits the record in place, and is drawn only while the advanced section is open. With the
// section closed, the last choices still stand and still reach protect_edit.
void advanced_grid(ProtectState& s, const theme::Palette& p) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {6, 4});
    if (ImGui::BeginTable("protect-advanced", 2)) {
        ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed, 130);
        ImGui::TableSetupColumn("##control", ImGuiTableColumnFlags_WidthStretch);
        label_cell("Compatibility");
        // Only the order of the rows is turned round. The stored number remains an index into
        // kCompatibility, which the tests against 2 and 3 in this code rely on.
        static constexpr std::array<std::uint8_t, 4> kDown{3, 2, 1, 0};
        choice_box("##compatibility", kCompatibility, s.compatibility, 300, {}, kDown);
        label_cell("Encrypt");
        if (option_row(p, s.encrypt_metadata, "All document contents").clicked) s.encrypt_metadata = true;
        // Indexes 0 and 1 are the RC4 levels, for which this choice is greyed out.
        ImGui::BeginDisabled(s.compatibility < 2);
        if (option_row(p, !s.encrypt_metadata, "All document contents except metadata").clicked)
            s.encrypt_metadata = false;
        ImGui::EndDisabled();
        // The permissions belong to the editing password, so a viewing password hides them. Hidden
        // values are kept and reappear on switching back.
        if (!s.for_viewing) {
            label_cell("Printing allowed");
            choice_box("##printing", kPrinting, s.printing, 300);
            label_cell("Changes allowed");
            choice_box("##changes", kChanges, s.changes, 300);
            // The first step enters the label column and the second the control column, leaving
            // the label empty so that the check boxes line up under the drop-downs.
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TableNextColumn();
            widgets::check_box("Enable copying of text, images, and other content", s.copy_allowed);
            widgets::check_box("Enable text access for screen reader devices for the visually impaired",
                               s.screen_reader_allowed);
        }
        ImGui::EndTable();
    }
    // Stands outside the if because the padding was pushed whether or not the table was drawn,
    // while EndTable may only follow a BeginTable that returned true.
    ImGui::PopStyleVar();
    // RC4 levels cannot leave the metadata in the clear.
    if (s.compatibility < 2) s.encrypt_metadata = true;
}

}  // namespace

// Grades by kinds of character and by length in code points, not bytes. "abcdefgh" has one kind
// and is Weak, "abcdefg1" has two kinds in 8 characters and is Medium, "Abcdefghijk1" has three in
// 12 and is Strong. An empty password is Weak.
PasswordStrength password_strength(std::string_view password) {
    bool lower = false, upper = false, digit = false, symbol = false;
    const std::vector<char32_t> chars = cos::utf8_codepoints(password);
    for (char32_t c : chars) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (cos::simple_lower(c) != c)
            upper = true;
        else if (cos::is_alphabetic(c))
            lower = true;
        else if (!cos::is_numeric(c))
            symbol = true;
    }
    const int classes = lower + upper + digit + symbol;
    // The stricter grade is tested first, as whatever meets it also meets the next. Three kinds in
    // 11 characters drop to Medium.
    if (classes >= 3 && chars.size() >= 12) return PasswordStrength::Strong;
    if (classes >= 2 && chars.size() >= 8) return PasswordStrength::Medium;
    return PasswordStrength::Weak;
}

std::string_view strength_label(PasswordStrength s) {
    switch (s) {
        case PasswordStrength::Strong: return "Strong";
        case PasswordStrength::Medium: return "Medium";
        case PasswordStrength::Weak: break;
    }
    return "Weak";
}

// Returns the first problem found, or nothing when the password can be applied. protect_body uses
// the result both as the message and to enable Apply.
std::optional<std::string> protect_validate(const ProtectState& s) {
    if (s.password.empty()) return "Type a password.";
    if (s.password != s.confirm) return "The passwords don't match.";
    if (s.compatibility == 3) return std::nullopt;
    // Checks bytes, with space allowed. An "é" in UTF-8 is the bytes 195 and 169, both above 126,
    // so it is refused at every level but the 256-bit one.
    for (unsigned char c : s.password)
        if (c < 32 || c > 126) return "This compatibility level supports only plain ASCII passwords.";
    return std::nullopt;
}

widgets::Response labelled_row(const theme::Palette& p, std::string_view caption, std::string& text,
                               std::string_view salt) {
    widgets::label(caption);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {8, 6});
    ImGui::PushStyleColor(ImGuiCol_Border, theme::to_imgui(p.border));
    ImGui::SetNextItemWidth(290);
    // The caption stands above; the salt alone keeps the field's identity wherever it is drawn.
    widgets::Response r;
    r.changed = widgets::password_field(fmt::format("##{}", salt).c_str(), text);
    registry().set_last_label(std::string(caption));
    // The item queries describe the last widget submitted, so nothing may be drawn between the
    // field and these reads.
    r.clicked = ImGui::IsItemClicked();
    r.hovered = ImGui::IsItemHovered();
    r.held = ImGui::IsItemActive();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    r.x0 = a.x, r.y0 = a.y, r.x1 = b.x, r.y1 = b.y;
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    return r;
}

// Runs once per frame and edits the stored record directly. It only raises flags in the outcome;
// the document is changed by run_protect.
void protect_body(App& app, DialogOutcome& out) {
    ProtectState& s = dialogs::protect_settings(app);
    const theme::Palette& p = out.palette;
    widgets::label("Requires user to enter a password for:");
    if (option_row(p, s.for_viewing, "Viewing").clicked) s.for_viewing = true;
    if (option_row(p, !s.for_viewing, "Editing").clicked) s.for_viewing = false;
    ImGui::Dummy({0, 10});
    labelled_row(p, "Type Password", s.password, "protect-pw");
    if (!s.password.empty()) {
        // Indexed by the value of PasswordStrength, so the colours must keep the enumerators'
        // order, and a further grade needs a further colour.
        static constexpr std::array<theme::Colour, 3> kColours{
            theme::Colour{211, 47, 47, 255}, theme::Colour{232, 138, 26, 255}, theme::Colour{45, 157, 91, 255}};
        const PasswordStrength strength = password_strength(s.password);
        in_font(theme::Family::Medium, 11.5f, [&] {
            coloured_text(kColours[static_cast<std::size_t>(strength)],
                     fmt::format("Strength: {}", strength_label(strength)));
        });
    }
    ImGui::Dummy({0, 6});
    labelled_row(p, "Re-type Password", s.confirm, "protect-pw2");
    ImGui::Dummy({0, 4});
    const std::string toggle = fmt::format("Advanced Options {}", s.advanced_open ? "\u2303" : "\u2304");
    {
        // The interface faces have no arrowheads: the node keeps the label, the sign is drawn.
        constexpr std::string_view kWords = "Advanced Options";
        const float words = widgets::text_width(kWords, theme::Family::SemiBold, 13);
        // Taken before the clickable area is submitted, because that moves the cursor and the
        // words and arrow are drawn over the same spot.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        if (widgets::clickable("##protect_advanced", words + 20, 20, Node{.role = Role::Button, .label = toggle}).clicked)
            s.advanced_open = !s.advanced_open;
        widgets::draw_text(at.x, at.y + 2, kWords, theme::Family::SemiBold, 13, p.text);
        // Screen y grows downwards. Closed, d is 2.5, so the middle point lies below the ends and
        // the arrow points down; open, the sign flips and it points up.
        const float cx = at.x + words + 10, cy = at.y + 10, d = s.advanced_open ? -2.5f : 2.5f;
        ImGui::GetWindowDrawList()->AddPolyline(
            std::array<ImVec2, 3>{ImVec2{cx - 4, cy - d}, ImVec2{cx, cy + d}, ImVec2{cx + 4, cy - d}}.data(), 3,
            theme::to_u32(p.text), 0, 1.5f);
    }
    if (s.advanced_open) advanced_grid(s, p);
    // Checked after the fields and the grid, so a password or level changed in this frame already
    // counts for the message and the button.
    const std::optional<std::string> problem = protect_validate(s);
    // An untouched dialog shows no complaint, though Apply stays disabled.
    if (problem && (!s.password.empty() || !s.confirm.empty()))
        in_font(theme::Family::Proportional, 12, [&] { coloured_text(p.text_secondary, *problem); });
    in_font(theme::Family::Proportional, 11.5f, [&] {
        ImGui::PushTextWrapPos(0);
        coloured_text(p.text_muted, s.for_viewing ? "Anyone opening the document will need this password. It's applied "
                                               "when you save."
                                             : "The document opens without a password; this password is needed to "
                                               "change the restrictions. It's applied when you save.");
        ImGui::PopTextWrapPos();
    });
    ImGui::Dummy({0, 8});
    switch (primary_cancel_row("Apply", !problem.has_value())) {
        case RowClick::Primary: out.protect = out.close = true; break;
        case RowClick::Cancel: out.close = true; break;
        case RowClick::None: break;
    }
}

}  // namespace qw::ui::dialogs

namespace qw::ui {

// Fills just one of the two passwords, depending on for_viewing; the other keeps its default.
engine::ProtectWithPassword dialogs::protect_edit(const ProtectState& state) {
    engine::ProtectRequest request;
    if (state.for_viewing)
        request.open_password = state.password;
    else
        request.permissions_password = state.password;
    request.allow_copy = state.copy_allowed;
    request.allow_accessibility = state.screen_reader_allowed;
    request.encrypt_metadata = state.encrypt_metadata;
    request.printing = state.printing;
    request.method = state.compatibility;
    request.changes = state.changes;
    return {std::move(request)};
}

}  // namespace qw::ui

namespace qw::ui::dialogs {

// A refused edit returns early and leaves the typed entries in place. On success the record goes
// back to its defaults, which must wait until protect_edit has read it.
void run_protect(App& app) {
    if (!app.apply_edit(engine::EditOp{protect_edit(dialogs::protect_settings(app))})) return;
    dialogs::protect_settings(app) = ProtectState{};
    app.post("Password protection will be applied when you save");
}

}  // namespace qw::ui::dialogs

namespace qw::ui::dialogs {

// Returns a reference to the one record held by the application, so what protect_body changes in
// one frame is there in the next and for run_protect.
ProtectState& protect_settings(App& app) { return app.dialog_records.get<ProtectState>(); }

}  // namespace qw::ui::dialogs
