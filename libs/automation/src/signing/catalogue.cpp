// Catalogue entries: digital IDs, signing and the signature list.
#include "catalogue.hpp"

namespace qw::automation::tools::detail {

// The names must match the rows in kRoutes that lead to the signing functions. The texts are raw
// strings with the delimiters T and J, so quotes and parentheses can be used freely inside them; a
// text ends only at its own closing sequence, such as )T" for a description.
void add_signing_tools(std::vector<Tool>& out, const Shared&) {
    out.push_back({"sign_list", R"T(List and validate signatures)T",
                   R"T(Every signature field with its validation: status (valid, unknown = intact but the signer isn't trusted, invalid, unsigned), signer and certificate, date, reason, location, certification level, page and rect, the revision it covers and changes made after signing (none, allowed, disallowed), with Acrobat-style explanations.)T",
                   std::nullopt, object_schema(properties({
                {"doc", doc_property()}}), {"doc"}),
                   true, false});
    // Only name, password and path are required, so the signing function has to supply a key type
    // and a lifetime when they are missing, and the description promises which. The schema bounds
    // must agree with that text: the stated 5 years lies within 1 to 50, and the 2048-bit RSA
    // default corresponds to rsa2048 in the list.
    out.push_back({"sign_id_create", R"T(Create a digital ID)T",
                   R"T(Create a self-signed digital ID and save it as a password-protected .p12 file (Acrobat: Configure a new digital ID ▸ Create a new digital ID ▸ Save to file). Default key: 2048-bit RSA, valid 5 years.)T",
                   std::nullopt, object_schema(properties({
                {"name", schema(R"J({"type":"string","minLength":1})J")},
                {"organization", text()},
                {"unit", text()},
                {"email", text()},
                {"country", schema(R"J({"type":"string","description":"Two-letter country code."})J")},
                {"key", schema(R"J({"type":"string","enum":["rsa2048","rsa3072","rsa4096","p256"]})J")},
                {"years", schema(R"J({"type":"integer","minimum":1,"maximum":50})J")},
                {"password", schema(R"J({"type":"string","minLength":6})J")},
                {"path", schema(R"J({"type":"string","description":"The .p12 file to write."})J")}}), {"name", "password", "path"}),
                   false, false});
    // The empty property object means the tool takes no arguments. The reference it returns for an
    // identity is what a caller passes on as `id` to sign_document.
    out.push_back({"sign_keychain_ids", R"T(List Keychain digital IDs)T",
                   R"T(macOS: the signing identities in the user's keychains (certificate details and the keychain: reference sign_document takes). The private keys stay in the Keychain, which may ask the user to allow their use.)T",
                   "sign.digital", object_schema(json::object(), {}),
                   true, false});
    // `password` is optional because `id` may be a Keychain reference instead of a file. `field`,
    // `page` and `rect` are optional too, and the schema does not tie them together, so choosing
    // between an existing field and a new one is left to the signing function. Leaving out
    // `certify` is the way to ask for a signature that does not certify, as the list has no value
    // for that. `page` counts from 1, like the other page numbers the tools exchange.
    out.push_back({"sign_document", R"T(Sign a document)T",
                   R"T(Sign with a digital ID (a .p12/.pfx path, or on macOS a Keychain identity: "keychain:<common name or fingerprint>" from sign_keychain_ids) and save the signed file to `out` (signing always saves, as in Acrobat; the document then shows the signed file). Sign an existing empty signature field (`field`), or a new one on `page` at `rect` (omit rect for an invisible signature). certify: no_changes, form_fill or comments makes a certification signature. PAdES B-B, SHA-256 (SHA-384 for P-384 keys).)T",
                   "sign.digital", object_schema(properties({
                {"doc", doc_property()},
                {"id", schema(R"J({"type":"string","description":"Path of the digital ID (.p12 / .pfx)."})J")},
                {"password", text()},
                {"field", text()},
                {"page", positive()},
                {"rect", rect()},
                {"reason", text()},
                {"location", text()},
                {"contact", text()},
                {"certify", schema(R"J({"type":"string","enum":["no_changes","form_fill","comments"]})J")},
                {"out", schema(R"J({"type":"string","description":"Where to save the signed document."})J")}}), {"doc", "id", "out"}),
                   false, false});
    // No argument is required, since adding and clearing use different ones: `paths` for the
    // first, `clear` for the second. There is one `password` for the whole `paths` list, so .p12
    // files with different passwords need separate calls. The trusted list is shared by the open
    // documents, so a change made for one of them can alter the signature status that sign_list
    // reports for another.
    out.push_back({"sign_trust", R"T(Trust certificates)T",
                   R"T(Add certificates (.cer/.crt/.pem/.der, or the certificates in a .p12 with `password`) to the trusted certificates used to validate signatures, or clear the list (clear: true). Every open document is revalidated. Returns the trusted list.)T",
                   std::nullopt, object_schema(properties({
                {"paths", texts()},
                {"password", text()},
                {"clear", flag()}}), {}),
                   false, false});
}

}  // namespace qw::automation::tools::detail
