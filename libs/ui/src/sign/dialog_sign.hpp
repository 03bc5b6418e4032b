// The Sign dialog: choosing a digital ID, adding or creating one, and signing the active document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quirewell/sign/pkcs12.hpp"
#include "core/app.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui::theme {

struct Palette;
}

namespace qw::ui {

// "Digital IDs" beside the recovery folder; none without one.
std::optional<std::string> digital_ids_folder();

}  // namespace qw::ui

namespace qw::ui::sign_ui {

inline constexpr std::string_view kKeychainPrefix = "keychain:";

// The dialog's record while it is open.
std::optional<SignDialogState>& sign_dialog(App& app);
const std::optional<SignDialogState>& sign_dialog(const App& app);

// Drops the "keychain:" digital IDs, starts a new Sign dialog record and opens the dialog.
void open_sign_dialog(App& app, std::uint64_t page, SignTarget target, std::optional<std::string> field_name,
                      bool certify, std::uint8_t docmdp_level);

// One frame of the dialog; true when it is to close (at once when no record exists).
bool signature_dialog(App& app, const theme::Palette& palette);
// The Sign dialog inside the host: once finished its record goes and the dialog closes.
void sign_dialog_body(App& app, dialogs::DialogOutcome& out);
// 18-point semibold text, a separator and space below.
void dialog_heading(std::string_view text);
// The text in red, when there is one.
void error_line(const std::optional<std::string>& text);

// The heading of the sign-as page: `Sign as "{name}"` or `Certify as "{name}"`.
std::string sign_as_heading(bool certify, std::string_view name);
// The preview's detail lines, joined with line breaks.
std::string preview_details(const SignDialogState& state, std::string_view name);
// "{}_signed.pdf" from the document's name less trailing ".pdf", then ".PDF".
std::string signed_file_name(std::string_view document_name);
// The attempt behind "Sign": true when the signed copy was saved and adopted; otherwise the
// record's error says why (empty when the save dialog was cancelled).
bool sign_active_document(App& app);

// The entry a certificate at `path` gives.
DigitalIdEntry digital_id_entry(std::string_view path, const sign::Certificate& certificate);
// Replaces the entry of the same path or appends one; its index.
std::size_t remember_digital_id(App& app, std::string_view path, const sign::Certificate& certificate);
// Letters, digits, '-' and ' ' kept; everything else '_'.
std::string file_name_part(std::string_view text);
// The first of "{base}.p12", "{base} 2.p12", … in `folder` that could be created as a new file
// (0600, links not followed); it is left there, empty, for the caller to write over. An error
// that is not "exists" gives its text.
std::optional<std::string> free_id_path(const std::string& folder, std::string_view base, std::string* error = nullptr);
// The digital ID in the file, opened with `password`; "{path}: {system's text}" when the file
// cannot be read, "The password is incorrect." or the signature library's text otherwise.
std::expected<sign::DigitalId, std::string> open_id_file(const std::string& path, std::string_view password);

// A grid row of `caption` and a masked field 200 points wide labelled with it; true when changed.
bool password_row(std::string_view caption, const char* id, std::string& text);
// The pages; each true when it asks the dialog to close.
bool choose_id_page(App& app, const theme::Palette& palette);
bool configure_page(App& app, const theme::Palette& palette);
// One row per entry; a click selects it, a double click goes on to the sign-as page.
void id_list(App& app, const theme::Palette& palette, std::span<const DigitalIdEntry> ids);
// "Browse…": a chosen .p12 or .pfx file becomes the typed path.
void browse_id_file(App& app);

// The Configure page's two actions on the record; true when an entry was added and selected.
bool add_id_from_file(App& app);
bool create_new_id(App& app);

}  // namespace qw::ui::sign_ui
