// The digital-ID list and the Sign dialog's choose-ID and Configure pages.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/digital_ids.hpp"
#include "quirewell/sign/certificate.hpp"
#include "quirewell/sign/new_id.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/icons.hpp"
#include "core/recovery.hpp"
#include "sign/dialog_sign.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {

// Keeps the user's digital IDs and draws the two Sign dialog pages that pick or add one. The
// choose-ID page selects an entry of app.settings.digital_ids by index and moves on to the SignAs
// page. The Configure page collects a form, then either reads an existing PKCS #12 file or creates
// a new one in the private folder worked out here. Both routes record the file through
// remember_digital_id and finish in added(), which selects the entry and returns to the list. A
// failed action leaves its text in the dialog's error and the form as typed, so the user can
// correct it and try again.
std::optional<std::string> digital_ids_folder() {
    const auto recovery_folder = recovery::folder();
    if (!recovery_folder) return std::nullopt;
    // The IDs sit beside the recovery folder: "/x/app/recovery" gives "/x/app/Digital IDs". A bare
    // "recovery" has no parent, so there is no folder to offer.
    const std::filesystem::path parent = std::filesystem::path(*recovery_folder).parent_path();
    if (parent.empty()) return std::nullopt;
    return (parent / "Digital IDs").string();
}

}  // namespace qw::ui

namespace qw::ui::sign_ui {

namespace {

// Counted in code points. The message in create_new_id spells out the 6 itself, so the two must
// change together.
constexpr std::size_t kMinPasswordChars = 6;

struct KeyRow {
    std::string_view label, word;
};
// The dialog's key_choice is a row index into this table: the label is what the user sees, the
// word is what key_kind_named looks up. Row 0 is the preselected choice, so reordering the rows
// changes the default.
constexpr std::array<KeyRow, 4> kKeys{{
    {"2048-bit RSA", "rsa2048"},
    {"3072-bit RSA", "rsa3072"},
    {"4096-bit RSA", "rsa4096"},
    {"256-bit ECDSA (P-256)", "p256"},
}};

// Returns the first attribute with this OID, or an empty view when there is none. The view points
// into the name, so callers copy it if it must outlive the certificate.
std::string_view first_value(const sign::DistinguishedName& name, std::string_view oid) {
    const auto it = std::ranges::find(name.attributes, oid, &std::pair<std::string, std::string>::first);
    return it == name.attributes.end() ? std::string_view() : std::string_view(it->second);
}

// Code points rather than bytes: five "é" take 10 bytes but count as 5, which is too short for a
// password.
std::size_t scalar_count(std::string_view text) { return cos::utf8_codepoints(text).size(); }

// The folder and its missing parents, each new one 0700.
std::optional<std::string> make_private_folders(const std::filesystem::path& folder) {
    // Grows the path one part at a time, so "/a/b" tries "/", "/a" and "/a/b" in turn. Nothing
    // returned means success; a string is the reason for failure.
    std::filesystem::path built;
    for (const auto& part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return std::string(std::strerror(errno));
    }
    // EEXIST is also what mkdir reports when a plain file holds the name, so the last part still
    // has to be checked for being a directory.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return std::string(std::strerror(ENOTDIR));
    return std::nullopt;
}

// After either action: the new entry selected, back on the choose-ID page, the form emptied.
void added(SignDialogState& s, std::size_t index) {
    // An index into app.settings.digital_ids, so the entry must be in the list before this runs.
    s.selected = index;
    s.sign_page = SignPage::ChooseId;
    s.error.reset();
    s.form = NewIdForm{};
    s.configure_choice = 1;
}

void secondary(const theme::Palette& p, std::string_view text) { dialogs::coloured_text(p.text_secondary, text); }

void text_row(std::string_view caption, const char* id, std::string& text, float width, const char* hint = nullptr) {
    dialogs::label_cell(caption);
    ImGui::SetNextItemWidth(width);
    widgets::text_field(id, text, hint);
    // The caption is drawn in the table's other cell and the id starts with "##", so the field
    // itself shows no label; the registry is given the caption separately.
    registry().set_last_label(std::string(caption));
}

}  // namespace

// One table row with a caption cell and a password field. Returns whether the text changed in this
// frame, which the Configure page ignores.
bool password_row(std::string_view caption, const char* id, std::string& text) {
    dialogs::label_cell(caption);
    ImGui::SetNextItemWidth(200);
    const bool changed = widgets::password_field(id, text);
    registry().set_last_label(std::string(caption));
    return changed;
}

// Reduces a certificate to the texts that the list shows. The entry holds the path but neither key
// nor password, so using the ID means opening the file again.
DigitalIdEntry digital_id_entry(std::string_view path, const sign::Certificate& certificate) {
    DigitalIdEntry e;
    e.name = certificate.display_name();
    e.path = std::string(path);
    const std::string_view issuer = first_value(certificate.issuer, "2.5.4.3");
    e.issuer = issuer.empty() ? certificate.issuer.format() : std::string(issuer);
    e.email = std::string(first_value(certificate.subject, "1.2.840.113549.1.9.1"));
    const sign::CivilDateTime& t = certificate.not_after;
    // Zero padding keeps the width fixed: 7 March 2031 becomes "2031.03.07".
    e.expires = fmt::format("{:04}.{:02}.{:02}", t.year, t.month, t.day);
    return e;
}

// Paths are compared as plain strings. Adding a known path again refreshes its entry in place, so
// the second of three stays at index 1 and indexes held elsewhere still fit; a new path goes to
// the end. Returns the entry's index either way.
std::size_t remember_digital_id(App& app, std::string_view path, const sign::Certificate& certificate) {
    DigitalIdEntry entry = digital_id_entry(path, certificate);
    const auto it = std::ranges::find(app.settings.digital_ids, entry.path, &DigitalIdEntry::path);
    if (it != app.settings.digital_ids.end()) {
        *it = std::move(entry);
        return static_cast<std::size_t>(it - app.settings.digital_ids.begin());
    }
    app.settings.digital_ids.push_back(std::move(entry));
    return app.settings.digital_ids.size() - 1;
}

// Keeps letters, digits, spaces and hyphens of any script and turns each other code point into one
// "_": "J. O'Neil/QA" becomes "J_ O_Neil_QA". No slash or dot survives, so the result stays a
// single path component.
std::string file_name_part(std::string_view text) {
    std::string out;
    for (const char32_t c : cos::utf8_codepoints(text)) {
        // U+FFFD, the replacement character, is ruled out by name and so becomes "_" too.
        if (c == '-' || c == ' ' || (c != 0xFFFD && cos::is_alphanumeric(c)))
            cos::append_utf8(out, c);
        else
            out += '_';
    }
    return out;
}

// Tries "Ann.p12", then "Ann 2.p12", "Ann 3.p12" and so on until one can be created. On success an
// empty file, readable and writable by its owner alone, is left under that name, and the caller
// has to fill it or remove it.
std::optional<std::string> free_id_path(const std::string& folder, std::string_view base, std::string* error) {
    const std::filesystem::path dir(folder);
    for (std::uint64_t n = 1; n < std::numeric_limits<std::uint64_t>::max(); ++n) {
        const std::string name = n == 1 ? fmt::format("{}.p12", base) : fmt::format("{} {}.p12", base, n);
        const std::string path = (dir / name).string();
        // Taken at once, so nothing created in between is written over.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // A name held by a file or a symbolic link only means trying the next number. Any other
        // failure, such as a folder without write permission, would repeat for each name, so it
        // ends the search.
        if (errno == EEXIST || errno == ELOOP) continue;
        if (error) *error = std::strerror(errno);
        return std::nullopt;
    }
    // Running out of numbers leaves *error untouched; create_new_id then supplies its own text.
    return std::nullopt;
}

// Reads and decrypts the file, turning each kind of failure into text for the dialog. Only a read
// failure names the path; a wrong password gets its own wording because the user can put it right.
std::expected<sign::DigitalId, std::string> open_id_file(const std::string& path, std::string_view password) {
    auto bytes = read_whole_file(path);
    if (!bytes) return std::unexpected(fmt::format("{}: {}", path, bytes.error()));
    auto id = sign::pkcs12::read(*bytes, password);
    if (id) return std::move(*id);
    if (id.error().kind == sign::Error::Kind::WrongPassword) return std::unexpected("The password is incorrect.");
    return std::unexpected(sign::to_string(id.error()));
}

bool add_id_from_file(App& app) {
    SignDialogState& s = *sign_dialog(app);
    // A copy, because added() replaces the dialog's form.
    const NewIdForm form = s.form;
    auto id = open_id_file(form.id_file, form.id_file_password);
    if (!id) {
        s.error = std::move(id.error());
        return false;
    }
    // The argument is evaluated first, so the entry is already in the list when added() selects
    // its index.
    added(s, remember_digital_id(app, form.id_file, id->certificate));
    return true;
}

// Checks the form before touching the disk, so a missing name or a bad password leaves no folder
// or file behind. Then it reserves a file name, has the engine write the ID there and records it.
// Returns false with the dialog's error set when a step fails.
bool create_new_id(App& app) {
    SignDialogState& s = *sign_dialog(app);
    const NewIdForm form = s.form;
    // The trimmed name goes into both the certificate and the file name; a name of white space
    // alone counts as empty.
    const std::string name = cos::trim_white_space(form.name);
    if (name.empty()) {
        s.error = "Enter a name.";
        return false;
    }
    if (scalar_count(form.new_password) < kMinPasswordChars) {
        s.error = "The password must have at least 6 characters.";
        return false;
    }
    if (form.new_password != form.confirm_password) {
        s.error = "The passwords do not match.";
        return false;
    }
    const auto folder = digital_ids_folder();
    if (!folder) {
        s.error = "There is no folder to save the digital ID in.";
        return false;
    }
    if (auto failed = make_private_folders(*folder)) {
        s.error = std::move(*failed);
        return false;
    }
    std::string why;
    const auto path = free_id_path(*folder, file_name_part(name), &why);
    if (!path) {
        s.error = why.empty() ? std::string("no free file name for the digital ID") : why;
        return false;
    }
    sign::NewIdRequest request;
    request.name = name;
    request.unit = form.organizational_unit;
    request.organization = form.organization;
    request.email = form.email;
    request.country = form.country;
    // The row is clamped to the table, and a word that key_kind_named doesn't know falls back to
    // 2048-bit RSA.
    request.key = sign::key_kind_named(kKeys[std::min<std::size_t>(s.key_choice, kKeys.size() - 1)].word)
                      .value_or(sign::KeyKind::Rsa2048);
    // The Configure page tells the user "Valid for 5 years", so that text has to follow this
    // number.
    request.years = 5;
    request.now = app.session.now_unix();
    auto certificate = engine::create_digital_id_file(request, form.new_password, *path);
    if (!certificate) {
        ::unlink(path->c_str());  // the reserved name goes with the failure
        const engine::Error& e = certificate.error();
        // A Context payload carries ready text, which is shown as it is; other errors are put into
        // words by to_string.
        const auto* file = std::get_if<engine::Error::Context>(&e.payload);
        s.error = file ? file->text : engine::to_string(e);
        return false;
    }
    added(s, remember_digital_id(app, *path, *certificate));
    return true;
}

void browse_id_file(App& app) {
    if (!app.context || !sign_dialog(app)) return;
    FileDialogOptions options;
    options.mode = FileDialogOptions::Mode::Open;
    options.title = "Open";
    options.extensions = {"p12", "pfx"};
    options.filter_name = "Digital ID";
    // A cancelled file dialog leaves the typed path as it was.
    if (auto chosen = app.context->pick_file(options)) sign_dialog(app)->form.id_file = cos::utf8_lossy(*chosen);
}

void id_list(App& app, const theme::Palette& p, std::span<const DigitalIdEntry> ids) {
    SignDialogState& s = *sign_dialog(app);
    if (ids.empty()) {
        secondary(p, "No digital IDs yet.");
        return;
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const DigitalIdEntry& e = ids[i];
        // Keychain entries share the list with files and are told apart by their path's prefix
        // alone.
        const bool keychain = e.path.starts_with(kKeychainPrefix);
        // An empty email drops out together with its separator, leaving "Issued by: …, Expires:
        // …".
        const std::string detail =
            fmt::format("{}{}Issued by: {}, Expires: {}", keychain ? "Keychain  \u00B7  " : "",
                        e.email.empty() ? std::string() : fmt::format("{}  \u00B7  ", e.email), e.issuer, e.expires);
        const float width = ImGui::GetContentRegionAvail().x;
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const bool selected = s.selected == i;
        const widgets::Response r =
            widgets::clickable(fmt::format("##digital_id_{}", i), width, 52,
                               Node{.role = Role::Row, .label = e.name, .value = detail, .selected = selected});
        // Drawn before the icon and texts so that it lies behind them. Selection wins over hover
        // when both apply.
        if (selected || r.hovered)
            dl->AddRectFilled(at, {at.x + width, at.y + 52}, theme::to_u32(selected ? p.selection : p.hover), 6);
        icons::icon_image(at.x + 10, at.y + 15, at.x + 30, at.y + 35, "badge-check", p.accent, 18);
        widgets::draw_text(at.x + 40, at.y + 9, e.name, theme::Family::SemiBold, 13, p.text);
        widgets::draw_text(at.x + 40, at.y + 28, detail, theme::Family::Proportional, 11.5f, p.text_secondary);
        if (r.clicked) s.selected = i;
        // A double click does the work of "Continue": it selects the row and opens the SignAs
        // page.
        if (r.hovered && ImGui::IsMouseDoubleClicked(0)) {
            s.selected = i;
            s.sign_page = SignPage::SignAs;
        }
    }
}

// Returns true when the user cancels; moving to another page happens through sign_page instead.
bool choose_id_page(App& app, const theme::Palette& p) {
    SignDialogState& s = *sign_dialog(app);
    dialog_heading("Sign with a Digital ID");
    widgets::label("Choose the digital ID that you want to use for signing:");
    ImGui::Dummy({0, 6});
    const std::vector<DigitalIdEntry>& ids = app.settings.digital_ids;
    // 52 is the row height in id_list. No entries give 20, enough for the empty notice; three give
    // 156; five would need 260 and are held at 220, where the child window scrolls.
    const float height = std::min(220.0f, std::max(20.0f, 52.0f * static_cast<float>(ids.size())));
    ImGui::BeginChild("##digital_ids", {0, height}, false);
    id_list(app, p, ids);
    ImGui::EndChild();
    ImGui::Dummy({0, 10});
    if (widgets::dialog_button("Configure New Digital ID", false).clicked) {
        s.sign_page = SignPage::Configure;
        s.error.reset();
    }
    bool close = false;
    ImGui::SameLine(0, 8);
    const float right = dialogs::button_width("Cancel") + dialogs::button_width("Continue") + 8;
    // Right-aligns the two buttons, but never further left than the cursor, so a narrow window
    // doesn't put them over "Configure New Digital ID".
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - right));
    if (widgets::dialog_button("Cancel", false).clicked) close = true;
    ImGui::SameLine(0, 8);
    ImGui::BeginDisabled(!s.selected);
    // The Enter key isn't covered by BeginDisabled, so the selection is tested again here.
    if ((widgets::dialog_button("Continue", true).clicked || dialogs::enter_confirms()) && s.selected) {
        s.sign_page = SignPage::SignAs;
        s.error.reset();
    }
    ImGui::EndDisabled();
    return close;
}

// Shows one of two forms, depending on configure_choice, and returns true when the user cancels.
// Clicks are only noted while drawing and acted on at the end, since a successful action empties
// the form that the fields are bound to.
bool configure_page(App& app, const theme::Palette& p) {
    SignDialogState& s = *sign_dialog(app);
    NewIdForm& f = s.form;
    dialog_heading("Configure a Digital ID for Signing");
    if (widgets::radio_button("Use a Digital ID from a file", s.configure_choice == 0)) s.configure_choice = 0;
    if (widgets::radio_button("Create a new Digital ID (self-signed, saved to a password-protected file)",
                              s.configure_choice == 1))
        s.configure_choice = 1;
    ImGui::Dummy({0, 8});
    const bool creating = s.configure_choice == 1;
    bool browse = false;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {6, 4});
    // Each form has its own table id, so ImGui doesn't carry the column widths of one over to the
    // other.
    if (ImGui::BeginTable(creating ? "##new_id" : "##id_file", 2, ImGuiTableFlags_SizingFixedFit)) {
        if (creating) {
            text_row("Name", "##id_name", f.name, 260);
            text_row("Organizational Unit", "##id_unit", f.organizational_unit, 260);
            text_row("Organization Name", "##id_organization", f.organization, 260);
            text_row("Email Address", "##id_email", f.email, 260);
            text_row("Country/Region", "##id_country", f.country, 60, "US");
            // Cut in each frame, so a longer entry or paste shrinks to two code points: "USA"
            // becomes "US".
            f.country = dialogs::cut_code_points(std::move(f.country), 2);
            dialogs::label_cell("Key Algorithm");
            std::array<std::string_view, kKeys.size()> labels{};
            for (std::size_t i = 0; i < kKeys.size(); ++i) labels[i] = kKeys[i].label;
            // The clamp has to come before choice_box, which is handed this index along with the
            // labels.
            s.key_choice = std::min<std::uint8_t>(s.key_choice, kKeys.size() - 1);
            dialogs::choice_box("##id_key", labels, s.key_choice, 260);
            password_row("Password", "##id_password", f.new_password);
            password_row("Confirm Password", "##id_confirm", f.confirm_password);
        } else {
            dialogs::label_cell("File (.p12, .pfx)");
            ImGui::SetNextItemWidth(220);
            widgets::text_field("##id_file", f.id_file);
            registry().set_last_label("File (.p12, .pfx)");
            ImGui::SameLine(0, 8);
            browse = widgets::dialog_button("Browse\u2026", false).clicked;
            password_row("Password", "##id_file_password", f.id_file_password);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    if (creating) secondary(p, "Valid for 5 years, for digital signatures. Self-signed IDs are usually not trusted by others.");
    ImGui::Dummy({0, 6});
    error_line(s.error);
    bool close = false, submit = false;
    // With no IDs there is no list worth going back to, so "Back" is left out.
    if (!app.settings.digital_ids.empty()) {
        if (widgets::dialog_button("Back", false).clicked) {
            s.sign_page = SignPage::ChooseId;
            s.error.reset();
        }
        ImGui::SameLine(0, 8);
    }
    const std::string_view primary = creating ? "Save" : "Continue";
    const float right = dialogs::button_width("Cancel") + dialogs::button_width(primary) + 8;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - right));
    if (widgets::dialog_button("Cancel", false).clicked) close = true;
    ImGui::SameLine(0, 8);
    if (widgets::dialog_button(primary, true).clicked || dialogs::enter_confirms()) submit = true;
    // The actions run once the page is drawn.
    if (browse) browse_id_file(app);
    // "Back" may have changed the page earlier in this frame; an Enter in the same frame must then
    // not create or add an ID.
    if (submit && s.sign_page == SignPage::Configure) {
        if (creating)
            create_new_id(app);
        else
            add_id_from_file(app);
    }
    return close;
}

}  // namespace qw::ui::sign_ui
