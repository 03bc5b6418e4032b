// The Signatures panel's entry actions and what they do.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/sign/certificate.hpp"
#include "quirewell/sign/validation.hpp"
#include "core/app.hpp"
#include "widgets/theme.hpp"
#include "core/panel_requests.hpp"

namespace qw::ui::sign_ui {

// Adds the certificate to the trusted list unless one with the same encoding is there, and sets
// the list anew, so every open document is validated again.
void refresh_signatures(App& app, const sign::Certificate& certificate);

// The certificate "Add to trusted certificates" trusts: the top of the verified chain, else the
// signer's; none when the entry is not Unknown or carries neither.
const sign::Certificate* certificate_to_trust(const sign::SignatureStatus& entry);
// The signer's certificate first, then each chain certificate with another encoding.
std::vector<sign::Certificate> certificates_to_show(const sign::SignatureStatus& entry);
// The buttons under a signed entry.
void signature_actions(const sign::SignatureStatus& entry, std::optional<SignatureRequest>& slot);
// "{} (signed version).pdf" from the document's name without every trailing ".pdf".
std::string signed_version_name(std::string_view document_name);
// Opens the first `signed_length` bytes of the active document in a new tab.
void open_signed_version(App& app, std::uint64_t signed_length);
// Writes the certificate as PEM text, "{display name}.cer", into a chosen folder.
void export_certificate(App& app, const sign::Certificate& certificate);

}  // namespace qw::ui::sign_ui
