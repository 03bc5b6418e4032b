// The Protect dialog and its password rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "widgets/widgets.hpp"
#include "quirewell/engine/edit_op.hpp"

namespace qw::ui {
struct App;
namespace theme {
struct Palette;
}
}  // namespace qw::ui

namespace qw::ui::dialogs {

struct DialogOutcome;
// The dialog's record; its command starts it afresh and an applied protection clears it.
struct ProtectState {
    std::string password;
    std::string confirm;
    bool copy_allowed = false;
    bool screen_reader_allowed = true;
    bool encrypt_metadata = true;
    std::uint8_t printing = 2;       // 0 none, 1 low resolution, 2 high resolution
    std::uint8_t compatibility = 3;  // 0 RC4 40-bit, 1 RC4 128-bit, 2 AES 128-bit, 3 AES 256-bit
    std::uint8_t changes = 0;
    bool for_viewing = true;  // the password opens the document; else it guards changes only
    bool advanced_open = false;
};

ProtectState& protect_settings(App& app);

enum class PasswordStrength : std::uint8_t { Weak, Medium, Strong };
// From the character classes (lower, upper, ASCII digit, anything else) and the length in characters.
PasswordStrength password_strength(std::string_view password);
std::string_view strength_label(PasswordStrength strength);
// What keeps the record from being applied; none when it can be.
std::optional<std::string> protect_validate(const ProtectState& state);

// A caption over a framed, masked field 290 points wide whose identity comes from `salt` and whose
// accessible label is the caption; the field's response.
widgets::Response labelled_row(const theme::Palette& palette, std::string_view caption, std::string& text,
                               std::string_view salt);

void protect_body(App& app, DialogOutcome& outcome);

}  // namespace qw::ui::dialogs

namespace qw::ui::dialogs {
// The Protect dialog's state as the protect edit.
engine::ProtectWithPassword protect_edit(const ProtectState& state);
// Applies the protection the dialog's record asks for, then starts the record afresh.
void run_protect(App& app);
}  // namespace qw::ui::dialogs
