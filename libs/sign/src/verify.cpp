/*
 * Checks each signature field of a PDF and reports its validity, signer, placement and later
 * changes. For a signed field, verify_one first validates the byte range, then ties the file's
 * bytes to the CMS message digest and that to the signer's key. Only then does
 * finish_good_signature build the certificate chain and weigh changes, certificate dates and
 * trust. All steps write into one SignatureStatus, and the first failure ends the check, so fields
 * filled before it remain set. The ValidationCache is shared across fields, which often need the
 * same digests and revisions.
 */
#include <cmath>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include "quirewell/annot/annot.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/sign/cms.hpp"
#include "quirewell/sign/pdf.hpp"
#include "quirewell/sign/validation.hpp"

namespace qw::sign {
namespace {

constexpr std::size_t kMaxChain = 10;  // no real chain is longer; bounds a pool that names itself in circles
constexpr std::size_t kMaxSignatureObject = 16u << 20;  // a signature dictionary with its /Contents is far smaller

constexpr std::string_view kNoByteRange = "The signature has no valid byte range.";
constexpr std::string_view kRangeMismatch = "The signature's byte range does not match the file.";
constexpr std::string_view kRangeGap = "The signature's byte range does not exclude exactly its contents.";
constexpr std::string_view kNotHex = "The signature contents are not hexadecimal.";
constexpr std::string_view kLegacy =
    "This signature uses the legacy adbe.x509.rsa_sha1 format, which Quirewell does not validate yet.";
constexpr std::string_view kAltered = "The document has been altered or corrupted since the signature was applied.";
constexpr std::string_view kNoCertificate = "The signer's certificate is not in the signature.";
constexpr std::string_view kCorrupt =
    "The signature value does not match the signer's certificate: the signature is corrupt.";
constexpr std::string_view kUnmodified = "This document has not been modified since this signature was applied.";
constexpr std::string_view kNotValidThen = "The signer's certificate was not valid at the time of signing.";
constexpr std::string_view kTrusted = "The signer's identity is valid.";
constexpr std::string_view kUntrusted =
    "The signer's identity is unknown because it has not been included in your list of trusted certificates and "
    "none of its parent certificates are trusted certificates.";
constexpr std::string_view kTimestamp = "The signature includes an embedded timestamp.";
constexpr std::string_view kLocalClock = "Signing time is from the clock on the signer's computer.";

std::string_view digest_name(DigestAlgorithm algorithm) {
    switch (algorithm) {
        case DigestAlgorithm::Sha1: return "SHA-1";
        case DigestAlgorithm::Sha256: return "SHA-256";
        case DigestAlgorithm::Sha384: return "SHA-384";
        case DigestAlgorithm::Sha512: return "SHA-512";
        default: return "an unknown digest";
    }
}

std::uint64_t to_offset(double v) {
    // Converting a double of 2^64 or more to a 64-bit integer is undefined, so such values
    // saturate, and the later bounds checks reject them. Negative values must be excluded by the
    // caller.
    if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

bool is_pdf_space(std::uint8_t b) { return b == 0 || b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == ' '; }

// Reads the permission level /P of a DocMDP reference. A missing or non-numeric value gives 2, the
// default in the PDF standard; others are clamped to 1..3, so 0 becomes 1 and 7 becomes 3.
std::uint8_t docmdp_permissions(const cos::Document& document, const cos::Dictionary& reference) {
    const cos::Resolved params = document.lookup(reference.get("TransformParams"));
    const cos::Dictionary* dict = params->dict();
    const cos::Object* p = dict ? dict->get("P") : nullptr;
    if (!p) return 2;
    if (const std::int64_t* i = p->as_integer()) return static_cast<std::uint8_t>(std::clamp<std::int64_t>(*i, 1, 3));
    if (p->is_real())
        if (auto v = cos::integer_value(*p)) return static_cast<std::uint8_t>(std::clamp<std::int64_t>(*v, 1, 3));
    return 2;
}

// The first DocMDP reference decides and later ones are ignored. Without one, certification and
// permissions keep the values they came with.
void read_certification(const cos::Document& document, const cos::Dictionary& signature, SignatureStatus& status) {
    const cos::Resolved references = document.lookup(signature.get("Reference"));
    const cos::Array* array = references->as_array();
    if (!array) return;
    for (const cos::Object& element : *array) {
        const cos::Resolved r = document.lookup(element, references);
        const cos::Dictionary* dict = r->dict();
        if (!dict || dict->get_name("TransformMethod") != "DocMDP") continue;
        status.certification = true;
        status.permissions = docmdp_permissions(document, *dict);
        return;
    }
}

// Fills page, rectangle and visibility from the field's first widget; other widgets are not
// considered. A field without widgets leaves all three untouched.
void place(const cos::Document& document, const SignatureField& field, const std::vector<cos::ObjectId>& pages,
           const std::unordered_map<cos::ObjectId, std::uint32_t, cos::ObjectIdHash>& annot_pages,
           SignatureStatus& status) {
    if (field.widgets.empty()) return;
    const SignatureWidget& widget = field.widgets.front();
    // The page whose annotation list names the widget takes precedence over the widget's own /P,
    // which is consulted only when no page lists it.
    if (widget.id && annot_pages.contains(*widget.id)) {
        status.page = annot_pages.at(*widget.id);
    } else if (auto p = widget.dict.get_reference("P")) {
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i] == *p) {
                status.page = static_cast<std::uint32_t>(i);
                break;
            }
    }
    // The corners may come in any order: [200 50 100 20] is stored as [100 20 200 50].
    if (auto n = pdf::resolve_numbers(document, widget.dict, "Rect"); n && n->size() == 4) {
        const auto& v = *n;
        status.rect = std::array<double, 4>{std::fmin(v[0], v[2]), std::fmin(v[1], v[3]), std::fmax(v[0], v[2]),
                                            std::fmax(v[1], v[3])};
        // Both sides must exceed half a unit, so the zero-sized rectangles used for invisible
        // signatures do not count as visible.
        status.visible = (*status.rect)[2] - (*status.rect)[0] > 0.5 && (*status.rect)[3] - (*status.rect)[1] > 0.5;
    }
}

// The signature dictionary of an object that did not parse because its /Contents string holds
// something other than hexadecimal: /Contents is checked from the file's bytes through the byte
// range, so the dictionary is read again with that string's inside blanked.
std::optional<cos::Object> reread_signature(const cos::Document& document, cos::ObjectId id) {
    const auto entry = document.xref_entry(id.number);
    const BytesView data = document.data();
    // Only a plain in-use object can be read here, since one inside an object stream has no file
    // offset of its own.
    if (!entry || entry->kind != cos::XrefEntry::Kind::InUse || entry->offset >= data.size()) return std::nullopt;
    const BytesView rest = data.subspan(entry->offset, std::min<std::size_t>(data.size() - entry->offset, kMaxSignatureObject));
    std::string text(rest.begin(), rest.end());
    const auto end = text.find("endobj");
    if (end == std::string::npos) return std::nullopt;
    // Keeps the six letters of "endobj", so the parser sees a complete object and nothing of the
    // next one.
    text.resize(end + 6);
    const auto key = text.find("/Contents");
    if (key == std::string::npos) return std::nullopt;
    // Only a hexadecimal string opening right after the key, whitespace aside, is handled; 9 is
    // the length of "/Contents".
    auto open = text.find_first_not_of(" \t\r\n\f", key + 9);
    if (open == std::string::npos || text[open] != '<') return std::nullopt;
    const auto close = text.find('>', open);
    if (close == std::string::npos) return std::nullopt;
    // Spaces are ignored inside a hexadecimal string, so the parser reads an empty one. The
    // brackets stay, and the text keeps its length.
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(open) + 1, text.begin() + static_cast<std::ptrdiff_t>(close), ' ');
    auto parsed = cos::parse_indirect_object(cos::as_bytes(text), 0);
    if (!parsed || !parsed->object.is_dictionary()) return std::nullopt;
    return std::move(parsed->object);
}

// What changed after the signed bytes, with its sentence; true when that decides `Invalid`.
bool judge_changes(const cos::Document& document, const cos::SharedBytes& bytes, ValidationCache& cache,
                   std::uint64_t signed_end, SignatureStatus& status) {
    // Callers must have checked that bytes is not null and that signed_end lies within it;
    // verify_one does so before its first call.
    const BytesView all(*bytes);
    // Whitespace after the signed bytes, such as a final line break, is not an edit, and skipping
    // it also saves loading the signed revision.
    const bool appended = std::any_of(all.begin() + static_cast<std::ptrdiff_t>(signed_end), all.end(),
                                      [](std::uint8_t b) { return !is_pdf_space(b); });
    if (appended)
        status.changes = classify_changes(document, signed_revision(cache, bytes, signed_end), status.certification,
                                          status.permissions);
    else
        status.changes = {ChangeReport::Kind::Unmodified, {}};

    const std::string categories = fmt::format("{}", fmt::join(status.changes.categories, ", "));
    switch (status.changes.kind) {
        case ChangeReport::Kind::Unmodified: status.messages.emplace_back(kUnmodified); break;
        case ChangeReport::Kind::Permitted:
            status.messages.push_back(fmt::format(
                "The document has been modified since this signature was applied, but the changes are permitted ({}).",
                categories));
            break;
        case ChangeReport::Kind::NotPermitted:
            status.messages.push_back(fmt::format(
                "The document has been altered since this signature was applied in ways it does not permit ({}).",
                categories));
            // Only this case sets a verdict. The other two add their sentence and leave
            // status.status for the caller to decide.
            status.status = Validity::Invalid;
            return true;
    }
    return false;
}

void finish_good_signature(const cos::Document& document, const cos::SharedBytes& bytes,
                           const std::vector<Certificate>& trusted, ValidationCache& cache, const cms::SignedData& data,
                           const Certificate& signer, std::uint64_t signed_end, SignatureStatus& status) {
    // The signed attribute's time wins, then a time-stamp token's time that verify_one has already
    // stored, and last the dictionary's /M entry, which may not parse.
    if (data.signer.signing_time) status.signing_time = data.signer.signing_time;
    if (!status.signing_time && status.date) status.signing_time = pdf_date_to_utc(*status.date);
    // The signature's own certificates come before the trusted ones, and build_chain takes the
    // first that fits, so this order decides between equals.
    std::vector<Certificate> pool = data.certificates;
    pool.insert(pool.end(), trusted.begin(), trusted.end());
    status.chain = build_chain(signer, pool, trusted);
    const bool is_trusted = chain_is_trusted(status.chain, trusted);
    status.certificate = signer;

    // The verdict goes to the first reason that applies: forbidden changes give Invalid, a
    // certificate outside its validity period gives Unknown, and only then does trust choose
    // between Valid and Unknown. Later sentences are still added, so an expired but trusted signer
    // yields Unknown along with the sentence that the identity is valid.
    bool decided = judge_changes(document, bytes, cache, signed_end, status);
    if (status.signing_time && !signer.valid_at(*status.signing_time)) {
        status.messages.emplace_back(kNotValidThen);
        if (!decided) status.status = Validity::Unknown;
        decided = true;
    }
    status.messages.emplace_back(is_trusted ? kTrusted : kUntrusted);
    if (!decided) status.status = is_trusted ? Validity::Valid : Validity::Unknown;
    status.messages.emplace_back(status.timestamp ? kTimestamp : kLocalClock);
}

void fail(SignatureStatus& status, std::string message) {
    status.status = Validity::Invalid;
    status.messages.push_back(std::move(message));
}

// A signature the library cannot check is neither good nor forged: a structure or algorithm it
// does not support leaves the verdict unknown, anything else is a broken signature.
void cannot_check(SignatureStatus& status, fmt::format_string<std::string> sentence, const Error& error) {
    status.messages.push_back(fmt::format(sentence, to_string(error)));
    status.status = error.kind == Error::Kind::Unsupported ? Validity::Unknown : Validity::Invalid;
}

// Encapsulated content signed in place of the ranges: their SHA-1 digest (adbe.pkcs7.sha1), their
// digest with the signer's algorithm, or the ranges themselves.
bool content_stands_for_ranges(ValidationCache& cache, const cos::SharedBytes& bytes, DigestAlgorithm algorithm,
                               const Bytes& content, std::uint64_t b, std::uint64_t c, std::uint64_t end) {
    // A 20-byte content is tried as SHA-1 whatever the signer's algorithm is, because
    // adbe.pkcs7.sha1 wraps a SHA-1 digest even when the signature uses another one.
    if (content.size() == 20 && range_digest(cache, DigestAlgorithm::Sha1, bytes, b, c, end) == content) return true;
    if (algorithm != DigestAlgorithm::Sha1 && range_digest(cache, algorithm, bytes, b, c, end) == content) return true;
    // The length must agree first, since std::equal takes its count from the file ranges and would
    // otherwise read past the content.
    if (content.size() != b + (end - c)) return false;
    const BytesView all(*bytes);
    return std::equal(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(b), content.begin()) &&
           std::equal(all.begin() + static_cast<std::ptrdiff_t>(c), all.begin() + static_cast<std::ptrdiff_t>(end),
                      content.begin() + static_cast<std::ptrdiff_t>(b));
}

// Runs the checks in order of dependence: byte range, CMS structure, content digest, certificate,
// then signature value. Each exit before the end has already left its sentence in status.
void verify_one(const cos::Document& document, const cos::SharedBytes& bytes, const std::vector<Certificate>& trusted,
                ValidationCache& cache, const cos::Dictionary& signature, SignatureStatus& status) {
    status.date = pdf::text_entry(document, signature, "M");
    status.reason = pdf::text_entry(document, signature, "Reason");
    status.location = pdf::text_entry(document, signature, "Location");
    status.contact_info = pdf::text_entry(document, signature, "ContactInfo");
    // A provisional name from the dictionary, replaced by the certificate's display name once the
    // signer's certificate is found.
    status.signer = pdf::text_entry(document, signature, "Name");
    if (const cos::Object* sf = signature.get("SubFilter"); sf && sf->as_name())
        status.subfilter = cos::utf8_lossy(sf->as_name()->bytes);
    // Must come before any judge_changes call, which passes the certification and permissions read
    // here to classify_changes.
    read_certification(document, signature, status);

    const auto range = pdf::resolve_numbers(document, signature, "ByteRange");
    if (!range || range->size() != 4 || !std::all_of(range->begin(), range->end(), [](double v) { return v >= 0; }))
        return fail(status, std::string(kNoByteRange));
    const std::uint64_t a = to_offset((*range)[0]), b = to_offset((*range)[1]), c = to_offset((*range)[2]),
                        d = to_offset((*range)[3]);
    const BytesView all = bytes ? BytesView(*bytes) : BytesView();
    std::uint64_t end = 0;
    // The ranges must start at byte 0 and leave one gap of at least two bytes for the brackets.
    // With [0 840 1864 500] the gap is bytes 840 to 1863 and end is 2364. The test c < b comes
    // before c - b, and the overflow check before the size comparison, so neither can wrap
    // unnoticed.
    if (a != 0 || c < b || __builtin_add_overflow(c, d, &end) || end > all.size() || c - b < 2)
        return fail(status, std::string(kRangeMismatch));
    // The gap includes both brackets, so the first range stops just before "<" and the second
    // resumes just after ">".
    if (all[b] != '<' || all[c - 1] != '>') return fail(status, std::string(kRangeGap));
    // The contents string ends at its first ">": a gap that runs on past it leaves other bytes unsigned.
    if (std::find(all.begin() + static_cast<std::ptrdiff_t>(b), all.begin() + static_cast<std::ptrdiff_t>(c), '>') !=
        all.begin() + static_cast<std::ptrdiff_t>(c - 1))
        return fail(status, std::string(kRangeGap));
    // Skips the two brackets: a gap of 1024 bytes holds 1022 characters to decode.
    auto contents = cos::decode_hex(all.subspan(b + 1, c - b - 2));
    if (!contents) return fail(status, std::string(kNotHex));
    status.signed_length = end;
    // The revision number is how many revisions the signed prefix contains, counted from 1; a
    // prefix that does not load as a document counts as 1.
    if (auto revision = signed_revision(cache, bytes, end))
        status.revision = static_cast<std::uint32_t>(std::max<std::size_t>(1, revision->revisions().size()));
    else
        status.revision = 1;

    // A signature left unknown is still judged by what changed after its byte range.
    const auto cannot = [&](fmt::format_string<std::string> sentence, const Error& error) {
        cannot_check(status, sentence, error);
        // An Invalid verdict needs no more judging, while Unknown can still become Invalid through
        // forbidden changes.
        if (status.status == Validity::Unknown) judge_changes(document, bytes, cache, end, status);
    };
    if (status.subfilter == "adbe.x509.rsa_sha1") {
        status.messages.emplace_back(kLegacy);
        judge_changes(document, bytes, cache, end, status);
        return;
    }
    auto data = cms::parse_signed_data(as_bytes(*contents));
    if (!data) return cannot("The signature could not be read ({}).", data.error());
    // Encapsulated content stands for the signed ranges; an empty one stands for nothing.
    if (data->content && data->content->empty())
        return cannot("The signature could not be read ({}).", Error::malformed("CMS: eContent"));
    const cms::SignerInfo& info = data->signer;
    status.timestamp = info.has_timestamp;
    status.digest_algorithm = info.digest_algorithm;

    Bytes content_digest;
    std::optional<CivilDateTime> stamped_at;
    if (!data->content) {
        // Detached signature, the usual case: the digest covers the file's two ranges directly.
        content_digest = range_digest(cache, info.digest_algorithm, bytes, b, c, end);
    } else {
        // Encapsulated content is what the signer signed; it must stand for the signed ranges.
        if (data->content_type == cms::kTstInfo) {
            // A time-stamp token: its message imprint is the digest of the ranges.
            auto tst = cms::read_tst_info(*data->content);
            if (!tst) return cannot("The signature could not be read ({}).", tst.error());
            // The token vouches for its imprint, not for the file, so the imprint must be matched
            // against the ranges before the token's time is used.
            if (range_digest(cache, tst->imprint_algorithm, bytes, b, c, end) != tst->imprint)
                return fail(status, std::string(kAltered));
            stamped_at = tst->time;
            status.timestamp = true;
        } else if (!content_stands_for_ranges(cache, bytes, info.digest_algorithm, *data->content, b, c, end)) {
            return fail(status, std::string(kAltered));
        }
        // From here on the digest is that of the encapsulated content; the checks above have tied
        // that content to the file.
        content_digest = digest(info.digest_algorithm, {BytesView(*data->content)});
    }
    // With signed attributes the key signs only the attributes, so this comparison is what links
    // the content to the signature. Without them an altered file shows up later, as a signature
    // value that does not match.
    if (info.signed_attrs && (!info.message_digest || *info.message_digest != content_digest))
        return fail(status, std::string(kAltered));

    const Certificate* signer = data->signer_certificate();
    // An unsupported certificate is blamed only when no signer was found; otherwise it does not
    // matter to this signature.
    if (!signer && data->unsupported_certificate)
        return cannot("The signature could not be read ({}).", *data->unsupported_certificate);
    if (!signer) return fail(status, std::string(kNoCertificate));
    // Some signature algorithms name no digest of their own; the signer's digest algorithm then
    // applies.
    const DigestAlgorithm signature_digest =
        info.signature_digest != DigestAlgorithm::Unknown ? info.signature_digest : info.digest_algorithm;
    status.algorithm = fmt::format("{} with {}", key_description(signer->public_key), digest_name(signature_digest));
    status.signer = signer->display_name();

    const Bytes signed_digest =
        info.signed_attrs ? digest(signature_digest, {BytesView(*info.signed_attrs)}) : content_digest;
    auto verified = verify_digest(signer->public_key, info.signature_scheme, signature_digest, signed_digest, info.signature);
    // An unsupported key or scheme says nothing about the signature, so it is kept apart from a
    // mismatch. Other errors count as a corrupt signature, like a plain mismatch. Both exits
    // record the certificate, which otherwise only finish_good_signature would set.
    if (!verified && verified.error().kind == Error::Kind::Unsupported) {
        status.certificate = *signer;
        return cannot("The signature could not be checked ({}).", verified.error());
    }
    if (!verified || !*verified) {
        status.certificate = *signer;
        return fail(status, std::string(kCorrupt));
    }
    // Stored before the final step, which turns to /M only while signing_time is empty.
    if (stamped_at && !info.signing_time) status.signing_time = stamped_at;
    finish_good_signature(document, bytes, trusted, cache, *data, *signer, end, status);
}

}  // namespace

// Follows issuers from the signer upwards and returns the chain with the signer first, so it is
// never empty. It stops at a certificate that names itself as issuer, at kMaxChain entries, or
// when no issuer fits. The first fitting candidate is kept without backtracking, so an incomplete
// chain is a normal result.
std::vector<Certificate> build_chain(const Certificate& signer, const std::vector<Certificate>& pool,
                                     const std::vector<Certificate>& trusted) {
    std::vector<Certificate> chain{signer};
    while (chain.size() < kMaxChain && chain.back().issuer.encoding != chain.back().subject.encoding) {
        // This reference is valid only until the push_back below, which may move the chain's
        // elements; next points into pool and is unaffected.
        const Certificate& last = chain.back();
        const Certificate* next = nullptr;
        for (const Certificate& candidate : pool) {
            if (candidate.subject.encoding != last.issuer.encoding) continue;
            // Certificates that issue each other would otherwise alternate until the length limit.
            if (std::find(chain.begin(), chain.end(), candidate) != chain.end()) continue;
            // A certificate not marked as an authority may act as issuer only if the user trusts
            // it explicitly.
            if (!candidate.is_ca && std::find(trusted.begin(), trusted.end(), candidate) == trusted.end()) continue;
            // Matching names are not enough, as several certificates can share a subject; the
            // candidate's key must verify the signature on the last one.
            if (!last.verify_issued_by(candidate.public_key)) continue;
            next = &candidate;
            break;
        }
        if (!next) break;
        chain.push_back(*next);
    }
    return chain;
}

// One trusted member anywhere is enough, so trusting the signer's own certificate or an
// intermediate works without the root.
bool chain_is_trusted(const std::vector<Certificate>& chain, const std::vector<Certificate>& trusted) {
    for (const Certificate& c : chain)
        if (std::find(trusted.begin(), trusted.end(), c) != trusted.end()) return true;
    return false;
}

// Returns one status per signature field, in field order, including unsigned fields, which carry
// only their name and placement.
std::vector<SignatureStatus> verify_signatures(const cos::Document& document, const cos::SharedBytes& bytes,
                                               const std::vector<Certificate>& trusted, ValidationCache& cache) {
    // The annotations' pages are indexed only for a document with signature fields.
    const std::vector<SignatureField> fields = signature_fields(document);
    if (fields.empty()) return {};
    std::vector<cos::ObjectId> pages;
    // If the page tree cannot be listed, pages stays empty; signatures are still verified, only
    // without a page number.
    if (auto listed = pagetree::page_ids(document)) pages = std::move(*listed);
    std::unordered_map<cos::ObjectId, std::uint32_t, cos::ObjectIdHash> annot_pages;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const cos::ObjectRef page = document.get(pages[i].number);
        const cos::Dictionary* dict = page->dict();
        if (!dict) continue;
        const cos::Resolved annots = annot::page_annots(document, *dict);
        if (const cos::Array* array = annots->as_array())
            for (const cos::Object& e : *array)
                if (const cos::ObjectId* id = e.as_reference()) annot_pages[*id] = static_cast<std::uint32_t>(i);
    }

    std::vector<SignatureStatus> out;
    for (const SignatureField& field : fields) {
        SignatureStatus status;
        place(document, field, pages, annot_pages, status);
        status.field_name = field.name;
        const cos::Object* v = field.dict.get("V");
        const cos::Resolved value = document.lookup(v);
        std::optional<cos::Object> reread;
        // The second reading is tried only when /V refers to an object that could not be loaded,
        // not when it is absent or holds another type.
        if (!value->dict() && v && v->is_reference() && !document.try_get(v->as_reference()->number))
            reread = reread_signature(document, *v->as_reference());
        // The pointer looks into reread or value, so both must outlive the verify_one call.
        const cos::Dictionary* signature = reread ? reread->dict() : value->dict();
        if (signature) {
            status.is_signed = true;
            verify_one(document, bytes, trusted, cache, *signature, status);
        }
        out.push_back(std::move(status));
    }
    return out;
}

}  // namespace qw::sign
