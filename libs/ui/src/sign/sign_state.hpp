// The Sign dialog's record: where the signature goes, the chosen digital ID, the typed texts and
// the page shown. Passwords live only here and go with the record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace qw::ui {

struct InvisibleSignature {
    friend bool operator==(const InvisibleSignature&, const InvisibleSignature&) = default;
};
// A new field's rectangle in page points: minimum x, minimum y, maximum x, maximum y.
struct NewSignatureField {
    std::array<double, 4> rect{};
    friend bool operator==(const NewSignatureField&, const NewSignatureField&) = default;
};
using SignTarget = std::variant<InvisibleSignature, NewSignatureField>;

// What a visible signature shows.
struct AppearanceSwitches {
    bool name = true, date = true, reason = false, location = false, distinguished_name = false, labels = true;
    friend bool operator==(const AppearanceSwitches&, const AppearanceSwitches&) = default;
};

enum class SignPage : std::uint8_t { ChooseId = 0, Configure = 1, SignAs = 2 };

// The Configure page's texts.
struct NewIdForm {
    std::string name, organizational_unit, organization, email, country, new_password, confirm_password, id_file,
        id_file_password;
};

struct SignDialogState {
    SignTarget target;
    std::optional<std::size_t> selected;
    std::string password;
    std::string reason;
    std::string location;
    NewIdForm form;
    std::uint8_t key_choice = 0;        // a row of the key table
    std::uint8_t configure_choice = 1;  // 0 a digital ID from a file, 1 a new one
    std::optional<std::string> field_name;
    std::optional<std::string> error;
    std::uint64_t page = 0;
    bool certify = false;
    std::uint8_t docmdp_level = 2;  // 1..3
    AppearanceSwitches appearance;
    SignPage sign_page = SignPage::Configure;
};

}  // namespace qw::ui
