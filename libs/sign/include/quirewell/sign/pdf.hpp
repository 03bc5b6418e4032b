// Signing PDF documents: signature fields, the signing request, the visible appearance and the
// signing revision with its byte range and detached CMS.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/sign/pkcs12.hpp"

namespace qw::sign {

// What to sign and how. With `field_name` an existing empty field is signed and `rect`, `page`
// and `new_field_name` are not looked at; without it a new field is added to `page`.
struct SignRequest {
    std::optional<std::array<double, 4>> rect;  // x1 y1 x2 y2 of a new field; none = invisible
    std::string signing_time;                   // PDF date text for /M and the update's /ModDate (empty: neither)
    std::optional<std::string> field_name;      // an existing signature field to sign
    std::optional<std::string> new_field_name;  // none = the first free "Signature{}"
    std::optional<std::string> reason;        // these three are left out when empty or only white space
    std::optional<std::string> location;
    std::optional<std::string> contact_info;
    std::uint32_t page = 0;  // 0-based page of a new field
    bool certify = false;          // a certification signature; refused once the document holds a signature
    std::uint8_t permissions = 2;  // DocMDP level; 0 is taken as 1, above 3 as 3
    // What the visible appearance shows.
    bool show_name = true;
    bool show_date = true;
    bool show_reason = false;
    bool show_location = false;
    bool show_dn = false;
    bool show_labels = true;
};

struct SignatureWidget {
    std::optional<cos::ObjectId> id;  // none for a widget written directly in /Kids
    cos::Dictionary dict;             // a copy, taken when the field list was read
};

struct SignatureField {
    std::string name;  // full name
    cos::Dictionary dict;  // a copy; /V present means signed
    std::vector<SignatureWidget> widgets;  // widget kids in /Kids order, then the field itself if it is one
    std::optional<cos::ObjectId> id;       // none for a field written directly in its parent's /Kids
};

// The Sig fields of /AcroForm with a partial name of their own, depth first, parents first. Never
// fails: a damaged form gives the fields that could be read, a document without one none.
std::vector<SignatureField> signature_fields(const cos::Document& document);

// "YYYY.MM.DD HH:mm:SS" plus the zone part of a PDF date, for showing; "D:" is optional. Never
// fails: a part the text lacks, or that would split a UTF-8 character, shows as "00".
std::string format_pdf_date(std::string_view text);

namespace pdf {

// The signature field with exactly this full name; NotFound "there is no signature field {name}".
Result<SignatureField> find_signature_field(const cos::Document& document, std::string_view name);
// "Signature1", "Signature2", ...: the first not in `names`.
std::string unique_field_name(const std::set<std::string>& names);
// The numbers of the array under `key` (elements resolved, non-numbers skipped); none when it is no array.
std::optional<std::vector<double>> resolve_numbers(const cos::Document& document, const cos::Dictionary& dict,
                                                   std::string_view key);
// A text string or name entry, resolved, NULs and white space trimmed; empty is none.
std::optional<std::string> text_entry(const cos::Document& document, const cos::Dictionary& dict, std::string_view key);
// The entries of /Root /AcroForm when both are dictionaries.
std::optional<cos::Dictionary> acroform_entries(const cos::Document& document);

// The normal appearance of a signature widget: a Form XObject of the rectangle's size showing what
// the request's show_ flags ask for. A stream object to add to the document; never fails.
cos::Object signature_appearance(const std::array<double, 4>& rect, std::string_view signer_name,
                                 const Certificate& certificate, const SignRequest& request);

struct Placeholders {
    std::uint64_t byte_range_at = 0;   // first character of the ByteRange placeholder text
    std::uint64_t contents_start = 0;  // the "<" of /Contents
    std::uint64_t contents_end = 0;    // just past its ">"
};

// The ByteRange placeholder written by signing, as text.
std::string byte_range_placeholder();
// Both placeholders inside the signature object the writer put at `object_at`, /Contents being
// `contents_size` zero bytes. Internal when the bytes there are not as signing writes them.
Result<Placeholders> find_placeholders(BytesView bytes, std::uint64_t object_at, std::size_t contents_size);

// The bytes of the signed file: the document's bytes as loaded followed by one incremental update
// that adds the signature (and the field, for a new one), with the ByteRange filled in and a
// detached CMS signature (PAdES B-B; SHA-384 for P-384 keys, else SHA-256) in /Contents. The
// document itself is not changed: the caller saves or reloads the bytes. Its pending changes are
// written into the same update. Refusals, each with its own kind:
// - Unsupported "signing encrypted documents";
// - NotFound: the page of a new field, the named field, or a widget of that field;
// - AlreadySigned: the named field, or a certification of a document already signed;
// - InvalidValue: a new field name already in use;
// - Damaged: no catalog, no page tree, or a named field that is not an object of its own;
// - Limit: a file or signature too large for the placeholders;
// - Forms and Pdf: objects signing must rewrite that are damaged (the lower layer's error);
// - Crypto: the key could not sign.
Result<Bytes> sign_document(const cos::Document& document, const DigitalId& id, const SignRequest& request);

// One-entry writers on a working copy; the object must be a dictionary or a stream, else Pdf
// "object {} is not a dictionary" and nothing is stored.
Result<void> set_field_signature(cos::Document& document, cos::ObjectId field, cos::ObjectId signature);
Result<void> set_catalog_acroform(cos::Document& document, cos::ObjectId catalog, cos::Dictionary acroform);
Result<void> set_sig_flags(cos::Document& document, cos::ObjectId id);
Result<void> set_catalog_sig_flags(cos::Document& document, cos::ObjectId catalog);
Result<void> set_widget_appearance(cos::Document& document, cos::ObjectId widget, cos::Dictionary appearance);

}  // namespace pdf
}  // namespace qw::sign
