// Signing with PKCS #12 digital IDs, making new IDs, the session's trusted certificates, and the
// signature list with its report objects.
#pragma once

#include "quirewell/automation/server.hpp"
#include "quirewell/sign/certificate.hpp"
#include "quirewell/sign/validation.hpp"

namespace qw::automation::signing {

// The report of one signature field; looks the document of "doc" up again for the page geometry.
Result<json> signature_json(Server& server, const json& args, const sign::SignatureStatus& status);
json certificate_json(const sign::Certificate& certificate);

Result<json> sign_list(Server& server, const json& args);
// Signs with the ID, writes the signed file to "out", then the document adopts it.
Result<json> sign_document(Server& server, const json& args);
Result<json> sign_id_create(Server& server, const json& args);
// Replaces the session's trusted list only once every file has been read.
Result<json> sign_trust(Server& server, const json& args);
// Keychain identities are not supported: always none.
Result<json> sign_keychain_ids(Server& server, const json& args);

}  // namespace qw::automation::signing
