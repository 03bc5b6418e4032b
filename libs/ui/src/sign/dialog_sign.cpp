// The Sign dialog: its record, the page switching, the sign-as page and the signing itself.
#include "sign/dialog_sign.hpp"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include <fmt/format.h>

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/sign/pdf.hpp"
#include "quirewell/sign/pkcs12.hpp"
#include "core/files.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::sign_ui {

namespace {

// Carries a signing attempt through a record that lasts across frames: opening fills it, each
// frame draws the page it names, and signing, cancelling or closing empties it. The sign-as page
// only reports what the user asked for; the submit step then checks the tab and the digital ID
// again, opens the ID file with the typed password, asks for a path and hands the session a
// request built from the record. A failed attempt leaves its text in the record and the dialog
// open, so the next frame shows it. The page and submit functions dereference the record, so it
// must exist before they run.
constexpr theme::Colour kErrorRed{215, 55, 63, 255};
// In the order of the permission levels: level 1 is index 0, level 3 is index 2.
constexpr std::array<std::string_view, 3> kLevels{"No changes allowed", "Form fill-in and digital signatures",
                                                   "Annotations, form fill-in, and digital signatures"};

std::string trimmed(std::string_view text) { return cos::trim_white_space(text); }

// Blank text becomes nullopt, so a field holding only spaces counts as left out: "  " gives
// nothing, " Approved " gives "Approved". The preview and the request both use this and so agree
// on which lines exist.
std::optional<std::string> present(std::string_view text) {
    std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    return t;
}

// The text wrapped to `width` at the font's `size`, drawn with its top at `y`; its height.
float text_height(ImFont* font, float size, float width, std::string_view text) {
    // FLT_MAX lifts the plain width limit, leaving `width` as the only thing that breaks lines.
    // The end pointer is needed because a string_view need not end in a null character.
    return font->CalcTextSizeA(size, FLT_MAX, width, text.data(), text.data() + text.size()).y;
}

void preview_box(const SignDialogState& s, const theme::Palette& p, std::string_view name) {
    constexpr float kHeight = 96, kMargin = 10;
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Reserves the box in the layout, as draw list calls take up no room. The corner is read
    // before this because the cursor moves on here.
    ImGui::Dummy({width, kHeight});
    const std::string details = preview_details(s, name);
    // The text is painted rather than made of widgets, so this node is what carries the details as
    // a readable value.
    registry().record(Node{.id = ImGui::GetID("##signature_preview"),
                           .role = Role::Image,
                           .label = std::string("Signature preview"),
                           .value = details,
                           .rect = Rect{at.x, at.y, at.x + width, at.y + kHeight}});
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The sheet stays light in the dark theme too, because the ink colours below are fixed dark
    // ones.
    const theme::Colour fill = p.dark ? theme::Colour{244, 244, 244, 255} : theme::Colour{255, 255, 255, 255};
    dl->AddRectFilled(at, {at.x + width, at.y + kHeight}, theme::to_u32(fill), 4);
    dl->AddRect(at, {at.x + width, at.y + kHeight}, theme::to_u32(p.border), 4, 0, 1);
    const float x0 = at.x + kMargin, y0 = at.y + kMargin, inner_w = width - 2 * kMargin, inner_h = kHeight - 2 * kMargin;
    const float centre = x0 + inner_w / 2;
    // Text taller than the inner box is centred past both its edges; the clip cuts it there
    // instead of letting it run over the border.
    dl->PushClipRect({x0, y0}, {x0 + inner_w, y0 + inner_h}, true);
    // With the name shown, name and details take half each with a gap of 12: an inner width of 380
    // gives both a wrap width of 184. Without the name the details start at the left and use the
    // full 380.
    float detail_x = x0;
    if (s.appearance.name) {
        if (ImFont* f = theme::font(theme::Family::Proportional, 22)) {
            const float wrap = inner_w / 2 - 6;
            const float h = text_height(f, 22, wrap, name);
            dl->AddText(f, 22, {x0, y0 + (inner_h - h) / 2}, theme::to_u32({0, 0, 0, 255}), name.data(),
                        name.data() + name.size(), wrap);
        }
        detail_x = centre + 6;
    }
    if (!details.empty())
        if (ImFont* f = theme::font(theme::Family::Proportional, 11)) {
            const float wrap = x0 + inner_w - detail_x;
            const float h = text_height(f, 11, wrap, details);
            dl->AddText(f, 11, {detail_x, y0 + (inner_h - h) / 2}, theme::to_u32({32, 32, 32, 255}), details.data(),
                        details.data() + details.size(), wrap);
        }
    dl->PopClipRect();
}

void appearance_block(SignDialogState& s, const theme::Palette& p, std::string_view name) {
    dialogs::in_font(theme::Family::SemiBold, 12.5f, [] { widgets::label("Appearance"); });
    preview_box(s, p, name);
    AppearanceSwitches& a = s.appearance;
    // The pointers go straight to the record's switches, so a click changes them at once. The
    // preview above is already drawn by then and follows in the next frame.
    const std::array<std::pair<const char*, bool*>, 6> boxes{{{"Name", &a.name},
                                                              {"Date", &a.date},
                                                              {"Reason", &a.reason},
                                                              {"Location", &a.location},
                                                              {"Distinguished name", &a.distinguished_name},
                                                              {"Labels", &a.labels}}};
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (i > 0) {
            const float w = widgets::text_width(boxes[i].first, theme::Family::Proportional, 13) + 32;
            ImGui::SameLine(0, 12);
            // SameLine has already put the cursor where the box would go, so this tests the real
            // position and drops to a new line if the box would cross the right edge.
            if (ImGui::GetCursorScreenPos().x + w > right) ImGui::NewLine();
        }
        widgets::check_box(boxes[i].first, *boxes[i].second);
    }
    ImGui::Dummy({0, 6});
}

// The form rows; true when Enter left the password field.
bool sign_as_grid(SignDialogState& s, const theme::Palette& p, const DigitalIdEntry& entry) {
    bool entered = false;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {6, 4});
    if (ImGui::BeginTable("##sign_as", 2, ImGuiTableFlags_SizingFixedFit)) {
        if (s.certify) {
            dialogs::label_cell("Permitted actions after certifying");
            // The clamp comes before the subtraction because level 0 would otherwise wrap to 255.
            // Level 2 gives index 1, and a choice is written back as index + 1.
            std::uint8_t index = static_cast<std::uint8_t>(std::clamp<std::uint8_t>(s.docmdp_level, 1, 3) - 1);
            if (dialogs::choice_box("##docmdp", kLevels, index, 300)) s.docmdp_level = static_cast<std::uint8_t>(index + 1);
        }
        dialogs::label_cell("Reason");
        ImGui::SetNextItemWidth(260);
        widgets::text_field("##sign_reason", s.reason, "Optional");
        registry().set_last_label("Reason");
        dialogs::label_cell("Location");
        ImGui::SetNextItemWidth(260);
        widgets::text_field("##sign_location", s.location, "Optional");
        registry().set_last_label("Location");
        // A Keychain entry gets a note in place of the password row, so `entered` stays false and
        // only the Sign button submits.
        if (entry.path.starts_with(kKeychainPrefix)) {
            dialogs::label_cell("");
            dialogs::coloured_text(p.text_secondary,
                                   "The key is in the macOS Keychain, which may ask to allow Quirewell to use it.");
        } else {
            password_row("Digital ID password", "##sign_password", s.password);
            const int enter = ImGui::GetKeyIndex(ImGuiKey_Enter);
            // Refers to the last item submitted, so nothing may come between the password row and
            // this line. Leaving the field by Tab or a click also deactivates it; the Enter test
            // tells submitting from that, and `false` ignores key repeat.
            entered = ImGui::IsItemDeactivated() && enter >= 0 && ImGui::IsKeyPressed(enter, false);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    return entered;
}

// The sign-as page: 0 nothing, 1 submit, 2 close.
int sign_as_page(App& app, const theme::Palette& p) {
    SignDialogState& s = *sign_dialog(app);
    // The selection is an index into a list that can shrink. If it no longer fits, the record goes
    // back to choosing an ID and this frame draws nothing.
    if (!s.selected || *s.selected >= app.settings.digital_ids.size()) {
        s.sign_page = SignPage::ChooseId;
        return 0;
    }
    // A copy, so the name and path used below do not depend on the settings list staying
    // unchanged.
    const DigitalIdEntry entry = app.settings.digital_ids[*s.selected];
    dialog_heading(sign_as_heading(s.certify, entry.name));
    // Both conditions are needed: an invisible target that names a field still gets the preview
    // and the switches.
    if (std::holds_alternative<InvisibleSignature>(s.target) && !s.field_name)
        dialogs::coloured_text(p.text_secondary, "The signature will be invisible.");
    else
        appearance_block(s, p, entry.name);
    const bool entered = sign_as_grid(s, p, entry);
    ImGui::Dummy({0, 6});
    error_line(s.error);
    // Enter in the password field counts as Sign unless Cancel is clicked in the same frame.
    int action = entered ? 1 : 0;
    if (widgets::dialog_button("Back", false).clicked) {
        s.sign_page = SignPage::ChooseId;
        // The message belongs to the attempt being left, so it is dropped with the page.
        s.error.reset();
    }
    ImGui::SameLine(0, 8);
    const float right = dialogs::button_width("Cancel") + dialogs::button_width("Sign") + 8;
    // Right-aligns the two buttons; taking the larger position keeps them from sliding over Back
    // in a narrow window.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - right));
    if (widgets::dialog_button("Cancel", false).clicked) action = 2;
    ImGui::SameLine(0, 8);
    if (widgets::dialog_button("Sign", true).clicked && action != 2) action = 1;
    return action;
}

sign::SignRequest sign_request(const SignDialogState& s) {
    sign::SignRequest r;
    // Only a new field brings a rectangle; for other targets the request keeps its default.
    if (const auto* field = std::get_if<NewSignatureField>(&s.target)) r.rect = field->rect;
    r.field_name = s.field_name;
    r.reason = present(s.reason);
    r.location = present(s.location);
    // Caps the 64-bit page number instead of cutting it: 4294967296 would otherwise turn into page
    // 0.
    r.page = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.page, UINT32_MAX));
    r.certify = s.certify;
    // Passed on whether or not `certify` is set; the request carries both and the two are not tied
    // together here.
    r.permissions = s.docmdp_level;
    r.show_name = s.appearance.name;
    r.show_date = s.appearance.date;
    r.show_reason = s.appearance.reason;
    r.show_location = s.appearance.location;
    r.show_dn = s.appearance.distinguished_name;
    r.show_labels = s.appearance.labels;
    return r;
}

}  // namespace

void open_sign_dialog(App& app, std::uint64_t page, SignTarget target, std::optional<std::string> field_name,
                      bool certify, std::uint8_t docmdp_level) {
    // Removes the entries from the settings themselves, and has to run before index 0 is selected
    // below, or the selection could name an entry that then disappears.
    std::erase_if(app.settings.digital_ids, [](const DigitalIdEntry& e) { return e.path.starts_with(kKeychainPrefix); });
    SignDialogState s;
    s.target = target;
    s.field_name = std::move(field_name);
    s.page = page;
    s.certify = certify;
    // Out-of-range levels are pulled in, not refused: 0 becomes 1 and 9 becomes 3.
    s.docmdp_level = std::clamp<std::uint8_t>(docmdp_level, 1, 3);
    // With no digital IDs the record keeps its default selection and page.
    if (!app.settings.digital_ids.empty()) {
        s.selected = 0;
        s.sign_page = SignPage::ChooseId;
    }
    // Replaces the whole record, so no password, reason or error of an earlier attempt carries
    // over.
    sign_dialog(app) = std::move(s);
    app.dialog = Dialog{Dialog::Kind::Sign};
}

void dialog_heading(std::string_view text) {
    dialogs::in_font(theme::Family::SemiBold, 18, [&] { widgets::label(text); });
    ImGui::Dummy({0, 4});
    ImGui::Separator();
    ImGui::Dummy({0, 8});
}

void error_line(const std::optional<std::string>& text) {
    // An empty text counts as no error; a cancelled save dialog leaves exactly that.
    if (!text || text->empty()) return;
    dialogs::coloured_text(kErrorRed, *text);
    ImGui::Dummy({0, 4});
}

std::string sign_as_heading(bool certify, std::string_view name) {
    return fmt::format("{} as \"{}\"", certify ? "Certify" : "Sign", name);
}

std::string preview_details(const SignDialogState& s, std::string_view name) {
    // Lines come out as name, reason, location, date. For the name "Board", labels on gives
    // "Digitally signed by Board" and labels off just "Board".
    const AppearanceSwitches& a = s.appearance;
    std::vector<std::string> lines;
    if (a.name) lines.push_back(a.labels ? fmt::format("Digitally signed by {}", name) : std::string(name));
    // Needs both the switch and some text that is not blank, so an empty field never leaves a bare
    // "Reason: " line.
    if (const auto reason = present(s.reason); a.reason && reason)
        lines.push_back(fmt::format("{}{}", a.labels ? "Reason: " : "", *reason));
    if (const auto location = present(s.location); a.location && location)
        lines.push_back(fmt::format("{}{}", a.labels ? "Location: " : "", *location));
    // The time is not known until the document is signed, so words stand in for it.
    if (a.date) lines.push_back(fmt::format("{}(the signing time)", a.labels ? "Date: " : ""));
    return fmt::format("{}", fmt::join(lines, "\n"));
}

std::string signed_file_name(std::string_view name) {
    // The tests run one after the other, so "a.PDF.pdf" loses both endings and gives
    // "a_signed.pdf", but "a.pdf.PDF" loses only the last and gives "a.pdf_signed.pdf". Other
    // spellings such as ".Pdf" stay.
    if (name.ends_with(".pdf")) name.remove_suffix(4);
    if (name.ends_with(".PDF")) name.remove_suffix(4);
    return fmt::format("{}_signed.pdf", name);
}

bool sign_active_document(App& app) {
    SignDialogState& s = *sign_dialog(app);
    // Checked before active_view() is dereferenced below, which needs an open tab.
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) {
        s.error = "no document";
        return false;
    }
    const engine::DocId doc = app.active_view()->doc;
    if (!s.selected || *s.selected >= app.settings.digital_ids.size()) {
        s.error = "Choose a digital ID.";
        return false;
    }
    const DigitalIdEntry entry = app.settings.digital_ids[*s.selected];
    if (entry.path.starts_with(kKeychainPrefix)) {
        s.error = fmt::format("{}: Keychain identities are only available on macOS", entry.path);
        return false;
    }
    // The ID is opened before the save dialog appears, so a wrong password is reported without
    // first asking for a file name.
    auto identity = open_id_file(entry.path, s.password);
    if (!identity) {
        s.error = std::move(identity.error());
        return false;
    }
    const engine::OpenDocument* open = app.session.find(doc);
    FileDialogOptions options;
    options.mode = FileDialogOptions::Mode::Save;
    options.title = "Save";
    // A document that is not found gives an empty name and so the suggestion "_signed.pdf".
    options.file_name = signed_file_name(open ? std::string_view(open->name()) : std::string_view());
    options.extensions = {"pdf"};
    options.filter_name = "PDF";
    options.folder = files::document_folder(open);  // the signed copy goes beside the document
    // Having no context to ask is handled like a cancelled dialog.
    const auto path = app.context ? app.context->pick_file(options) : std::nullopt;
    if (!path) {
        // Empty rather than unset: it wipes the message of an earlier attempt and draws nothing,
        // and the dialog stays open.
        s.error = std::string();
        return false;
    }
    // The engine signs, loads the signed file again and only then writes and adopts it.
    auto signed_file = app.session.sign_to_file(doc, *identity, sign_request(s), *path);
    if (!signed_file) {
        const engine::Error& e = signed_file.error();
        // Only I/O failures get the "Could not save" wording with the system's text; others are
        // shown in the engine's own words.
        s.error = e.cause() == engine::Cause::Io ? fmt::format("Could not save: {}", engine::system_text(e)) : engine::to_string(e);
        return false;
    }
    // For display only, since a path need not be valid UTF-8; the signing call above got the path
    // as picked.
    const std::string shown = cos::utf8_lossy(*path);
    // The view now stands for the signed document, so its page images have to be made again.
    app.active_view()->invalidate_pages();
    app.shell.side_panel = SidePanel::Signatures;
    app.post(fmt::format("Signed and saved to {}", shown));
    // Ends the life of the record that `s` refers to, so it comes last and `s` must not be used
    // after it.
    sign_dialog(app).reset();
    return true;
}

bool signature_dialog(App& app, const theme::Palette& palette) {
    // The host may still call for a frame after the record has gone; this asks it to close instead
    // of dereferencing nothing.
    if (!sign_dialog(app)) return true;
    bool close = false;
    switch (sign_dialog(app)->sign_page) {
        case SignPage::ChooseId: close = choose_id_page(app, palette); break;
        case SignPage::Configure: close = configure_page(app, palette); break;
        case SignPage::SignAs: {
            const int action = sign_as_page(app, palette);
            if (action == 2) close = true;
            // Success has already emptied the record, so nothing after this may read it. Failure
            // leaves `close` false and the error is shown in the next frame.
            if (action == 1 && sign_active_document(app)) close = true;
            break;
        }
    }
    return close;
}

}  // namespace qw::ui::sign_ui

namespace qw::ui::sign_ui {

void sign_dialog_body(App& app, dialogs::DialogOutcome& out) {
    if (!signature_dialog(app, out.palette)) return;
    // After a successful signing this finds the record already empty and does nothing; after a
    // cancel it is what drops the typed password.
    sign_dialog(app).reset();
    out.close = true;
}

}  // namespace qw::ui::sign_ui

namespace qw::ui::sign_ui {

// The optional itself is what is stored, so the slot can be reached while no dialog is open and is
// simply empty then.
std::optional<SignDialogState>& sign_dialog(App& app) { return app.dialog_records.get<std::optional<SignDialogState>>(); }
const std::optional<SignDialogState>& sign_dialog(const App& app) {
    return app.dialog_records.get<std::optional<SignDialogState>>();
}

}  // namespace qw::ui::sign_ui
