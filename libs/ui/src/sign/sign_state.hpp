// Signing's records: the Sign dialog's (where the signature goes, the chosen digital ID, the typed
// texts and the page shown; passwords live only here and go with the record), the pad and the viewer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quirewell/sign/certificate.hpp"
#include "core/settings_state.hpp"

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

// The Signature dialog's pad: drawn strokes or typed text, for the signature or the initials.
struct SignaturePad {
    std::vector<Stroke> strokes;
    std::string typed;
    bool drawn = false;
    bool initials = false;
    friend bool operator==(const SignaturePad&, const SignaturePad&) = default;
};

// The typed signature's preview: the text it shows and its texture (0 without one).
struct TypedPreview {
    std::optional<std::string> text;
    std::uintptr_t texture = 0;
};

namespace sign_ui {
enum class CertificateTab : std::uint8_t { Summary = 0, Details, Trust };
}
// The certificate viewer: the certificate shown first, then the rest of its chain towards the
// root; what is worked out once per certificate lives in `facts`, in list order.
struct CertificateFacts {
    std::string sha1, sha256;
    bool self_signed = false;
    bool issued_by_next = false;  // the next certificate of the list verifiably issued it
};
struct CertificateViewerState {
    std::optional<std::vector<sign::Certificate>> certificates;
    std::size_t selected = 0;
    sign_ui::CertificateTab tab = sign_ui::CertificateTab::Summary;
    std::vector<CertificateFacts> facts;
};

// Signing: the Signatures panel. The dialogs keep their records above through their pairs.
struct SignState {
    std::vector<std::string> expanded_signatures;  // field names of the expanded Signatures rows
};

}  // namespace qw::ui
