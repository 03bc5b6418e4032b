/*
 * Builds a detached CMS SignedData blob for one signer and reads such blobs, and RFC 3161
 * timestamp info, back into plain structs. Building works from the inside out: the attributes are
 * encoded and signed first, then wrapped in a signer info, a SignedData and a ContentInfo. Parsing
 * peels the same layers by position and tag, hands the first signer to the signer-info reader and
 * copies out what it keeps. Nothing here verifies a signature; the reader returns the signed
 * bytes, digests and certificates that a check needs. Once parsing is done, the signer's
 * certificate is looked up by matching the signer identifier against the embedded certificates.
 */
#include "quirewell/sign/cms.hpp"

#include <fmt/format.h>

#include "quirewell/cos/try.hpp"

namespace qw::sign::cms {

namespace {

// These are dotted-decimal texts because they are compared directly with the string that
// der::read_oid yields.
constexpr std::string_view kSignedData = "1.2.840.113549.1.7.2";
constexpr std::string_view kData = "1.2.840.113549.1.7.1";
constexpr std::string_view kContentType = "1.2.840.113549.1.9.3";
constexpr std::string_view kMessageDigest = "1.2.840.113549.1.9.4";
constexpr std::string_view kSigningTime = "1.2.840.113549.1.9.5";
constexpr std::string_view kSigningCertificate = "1.2.840.113549.1.9.16.2.12";
constexpr std::string_view kSigningCertificateV2 = "1.2.840.113549.1.9.16.2.47";
constexpr std::string_view kTimestampToken = "1.2.840.113549.1.9.16.2.14";

// Returning std::unexpected instead of a Result lets functions with different value types share
// this helper. The label "sid" gives the message "CMS: sid".
std::unexpected<Error> structure(std::string_view label) {
    return std::unexpected(Error::malformed(fmt::format("CMS: {}", label)));
}

Bytes copy(BytesView v) { return Bytes(v.begin(), v.end()); }

// A DER integer gets a 00 byte in front when its top bit would otherwise read as a sign, so 00 9F
// and 9F are the same serial. One zero at most is dropped, and a lone 00 stays as it is.
BytesView without_leading_zero(BytesView serial) {
    if (serial.size() >= 2 && serial[0] == 0) return serial.subspan(1);
    return serial;
}

// (type OID, first value) of one attribute; none when it has no readable type.
std::optional<std::pair<std::string, std::optional<der::Element>>> read_attribute(const std::vector<der::Element>& parts) {
    if (parts.empty()) return std::nullopt;
    auto oid = der::read_oid(parts[0]);
    if (!oid) return std::nullopt;
    std::optional<der::Element> value;
    // An empty or unreadable value set still yields the type, with no value, so callers can react
    // to the attribute's presence alone.
    if (parts.size() >= 2)
        if (auto values = der::read_children(parts[1]); values && !values->empty()) value = values->front();
    return std::pair{std::move(*oid), value};
}

}  // namespace

// The caller must compute message_digest over the external content with digest_alg, since that
// algorithm is the one named in the output.
Result<Bytes> build_signed_data(const PrivateKey& key, const Certificate& certificate,
                                const std::vector<Certificate>& chain, DigestAlgorithm digest_alg,
                                BytesView message_digest) {
    const Bytes serial = der::integer(certificate.serial);
    const Bytes& issuer = certificate.issuer.encoding;
    // This hash stays SHA-256 whatever digest_alg is: it is the default of the V2 attribute, which
    // is why no algorithm identifier goes into ess_cert_id. Another hash would need one.
    const Bytes cert_hash = digest(DigestAlgorithm::Sha256, {certificate.encoding});
    // The issuer name sits in a list of general names, where tag 0xA4 marks a directory name.
    const Bytes issuer_serial = der::sequence({der::sequence({der::encode(0xA4, issuer)}), serial});
    const Bytes ess_cert_id = der::sequence({der::octet_string(cert_hash), issuer_serial});
    const Bytes signing_certificate = der::sequence({der::sequence({ess_cert_id})});
    const Bytes attrs = der::set_of({
        der::attribute(kContentType, der::oid(kData)),
        der::attribute(kMessageDigest, der::octet_string(message_digest)),
        der::attribute(kSigningCertificateV2, signing_certificate),
    });
    // The signature must cover the attributes under their SET tag, 0x31, so signing comes before
    // the tag is changed below.
    QW_TRY(signature, sign_message(key, digest_alg, attrs));
    Bytes signed_attrs = attrs;
    // Inside the signer info the same bytes carry the implicit [0] tag. Only the first byte
    // differs, so length and content still match what was signed.
    signed_attrs[0] = 0xA0;
    const Bytes digest_id = der::algorithm_identifier(digest_oid(digest_alg));
    const Bytes signer_info = der::sequence({
        der::small_integer(1),
        der::sequence({issuer, serial}),
        digest_id,
        signed_attrs,
        signature_algorithm_id(key, digest_alg),
        der::octet_string(signature),
    });
    // The [0] field holds bare certificates back to back, the signer's first. Copies of it in the
    // chain are skipped; other repeats in the chain are kept.
    Bytes certs = certificate.encoding;
    for (const auto& c : chain)
        if (c.encoding != certificate.encoding) certs.insert(certs.end(), c.encoding.begin(), c.encoding.end());
    // The content info holds just the data type and no content bytes, which makes the signature
    // detached.
    const Bytes signed_data = der::sequence({
        der::small_integer(1),
        der::set_of({digest_id}),
        der::sequence({der::oid(kData)}),
        der::encode(0xA0, certs),
        der::set_of({signer_info}),
    });
    return der::sequence({der::oid(kSignedData), der::encode(0xA0, signed_data)});
}

Result<SignerInfo> read_signer_info(const der::Element& element) {
    QW_TRY(fields, der::read_children(element));
    SignerInfo info;
    if (fields.size() < 2) return structure("sid");
    // A SEQUENCE means issuer and serial; otherwise the field's content bytes are taken directly
    // as the key identifier.
    if (fields[1].tag == 0x30) {
        QW_TRY(parts, der::read_children(fields[1]));
        if (parts.size() != 2) return structure("issuerAndSerialNumber");
        // The issuer keeps its full encoding but the serial only its content bytes, the forms
        // signer_certificate() compares.
        info.sid = IssuerAndSerial{copy(parts[0].encoding), copy(parts[1].content)};
    } else {
        info.sid = KeyIdentifier{copy(fields[1].content)};
    }
    if (fields.size() < 3) return structure("digestAlgorithm");
    QW_TRY(digest_parts, der::read_children(fields[2]));
    if (digest_parts.empty()) return structure("digestAlgorithm");
    QW_TRY(digest_oid_text, der::read_oid(digest_parts[0]));
    info.digest_algorithm = digest_algorithm_from_oid(digest_oid_text);
    if (info.digest_algorithm == DigestAlgorithm::Unknown)
        return std::unexpected(Error::unsupported(fmt::format("digest {}", digest_oid_text)));
    // Signed attributes are optional and shift what follows: the signature algorithm is field 4
    // and the signature field 5 with them, 3 and 4 without.
    std::size_t next = 3;
    if (fields.size() > 3 && fields[3].tag == 0xA0) {
        Bytes attrs = copy(fields[3].encoding);
        // Restores the SET tag, undoing the swap made when building, because the signature is
        // computed over that form.
        attrs[0] = 0x31;
        info.signed_attrs = std::move(attrs);
        QW_TRY(attributes, der::read_children(fields[3]));
        for (const auto& attribute : attributes) {
            QW_TRY(parts, der::read_children(attribute));
            auto attr = read_attribute(parts);
            if (!attr) continue;
            const auto& [type, value] = *attr;
            // Tested before the missing-value check, so the flag depends on the attribute's type
            // alone.
            if (type == kSigningCertificateV2 || type == kSigningCertificate) {
                info.has_signing_certificate = true;
            } else if (!value) {
                continue;
            } else if (type == kMessageDigest) {
                info.message_digest = copy(value->content);
            } else if (type == kContentType) {
                auto oid = der::read_oid(*value);
                // An unreadable value leaves the field empty instead of failing the parse. If an
                // attribute repeats, the later one overwrites the earlier.
                info.content_type = oid ? std::optional(*oid) : std::nullopt;
            } else if (type == kSigningTime) {
                auto t = der::read_time(*value);
                info.signing_time = t ? std::optional(*t) : std::nullopt;
            }
        }
        next = 4;
    }
    if (fields.size() <= next) return structure("signatureAlgorithm");
    QW_TRY(algorithm, read_signature_algorithm(fields[next]));
    info.signature_scheme = algorithm.first;
    info.signature_digest = algorithm.second;
    if (fields.size() <= next + 1) return structure("signature");
    QW_TRY(signature, der::expect_tag(fields[next + 1], 0x04, "signature"));
    info.signature = copy(signature.content);
    // Unsigned attributes, tag 0xA1, come after the signature. Only the presence of a timestamp
    // token is noted; the token itself is not parsed here.
    for (std::size_t i = next + 2; i < fields.size(); ++i) {
        if (fields[i].tag != 0xA1) continue;
        QW_TRY(attributes, der::read_children(fields[i]));
        for (const auto& attribute : attributes) {
            QW_TRY(parts, der::read_children(attribute));
            auto attr = read_attribute(parts);
            if (attr && attr->first == kTimestampToken) info.has_timestamp = true;
        }
    }
    return info;
}

Result<TimeStampInfo> read_tst_info(BytesView bytes) {
    // The normalised bytes need a named local because the reader works on a view into them. If
    // conversion fails, the input is read as given.
    const Result<Bytes> normalised = der::ber_to_der(bytes);
    QW_TRY(tst, der::read_element(normalised ? BytesView(*normalised) : bytes));
    QW_TRY(fields, der::read_children(tst.first));
    // Field 2 is the message imprint and field 4 the generation time, so at least five fields are
    // needed.
    if (fields.size() < 5) return structure("TSTInfo");
    QW_TRY(imprint, der::read_children(fields[2]));
    if (imprint.size() != 2) return structure("messageImprint");
    QW_TRY(algorithm, der::read_children(imprint[0]));
    if (algorithm.empty()) return structure("messageImprint");
    QW_TRY(oid, der::read_oid(algorithm[0]));
    TimeStampInfo out;
    out.imprint_algorithm = digest_algorithm_from_oid(oid);
    if (out.imprint_algorithm == DigestAlgorithm::Unknown)
        return std::unexpected(Error::unsupported(fmt::format("digest {}", oid)));
    QW_TRY(hashed, der::expect_tag(imprint[1], 0x04, "hashedMessage"));
    out.imprint = copy(hashed.content);
    // An unreadable time is not an error; out.time then keeps its initial value.
    if (auto t = der::read_time(fields[4])) out.time = *t;
    return out;
}

Result<SignedData> parse_signed_data(BytesView raw) {
    // BER from producers that stream (indefinite lengths) is read in its DER form; what the
    // conversion cannot walk is read as it stands, by the DER reader alone.
    const Result<Bytes> normalised = der::ber_to_der(raw);
    const BytesView bytes = normalised ? BytesView(*normalised) : raw;
    QW_TRY(first, der::read_element(bytes));
    QW_TRY(content_info, der::expect_tag(first.first, 0x30, "ContentInfo"));
    QW_TRY(ci, der::read_children(content_info));
    if (ci.size() != 2) return structure("ContentInfo");
    QW_TRY(type, der::read_oid(ci[0]));
    if (type != kSignedData) return structure("not SignedData");
    QW_TRY(wrapper, der::expect_tag(ci[1], 0xA0, "content"));
    QW_TRY(signed_data, der::read_inner(wrapper));
    QW_TRY(fields, der::read_children(signed_data));
    if (fields.size() < 3) return structure("encapContentInfo");
    SignedData out;
    QW_TRY(encap, der::read_children(fields[2]));
    if (!encap.empty())
        if (auto type = der::read_oid(encap[0])) out.content_type = std::move(*type);
    // Detached signatures, such as those built above, have no second element here, so out.content
    // is left untouched.
    if (encap.size() >= 2 && encap[1].tag == 0xA0) {
        QW_TRY(inner, der::read_inner(encap[1]));
        QW_TRY(econtent, der::expect_tag(inner, 0x04, "eContent"));
        out.content = copy(econtent.content);
    }
    std::optional<der::Element> signer_infos;
    // The optional fields after the content info are told apart by tag. Starting at 3 also keeps
    // the digest algorithm set at index 1, likewise tagged 0x31, from being taken for the signer
    // infos.
    for (std::size_t i = 3; i < fields.size(); ++i) {
        if (fields[i].tag == 0x31) {
            signer_infos = fields[i];
        } else if (fields[i].tag == 0xA0) {
            QW_TRY(certs, der::read_children(fields[i]));
            for (const auto& c : certs) {
                // Certificates proper are SEQUENCEs; the other choices CMS allows in this set have
                // context tags and are passed over.
                if (c.tag != 0x30) continue;
                auto cert = Certificate::from_der(c.encoding);
                // One bad certificate does not fail the parse. The first unsupported one is
                // remembered so a caller can report it; other errors are dropped.
                if (cert)
                    out.certificates.push_back(std::move(*cert));
                else if (cert.error().kind == Error::Kind::Unsupported && !out.unsupported_certificate)
                    out.unsupported_certificate = cert.error();
            }
        }
    }
    if (!signer_infos) return structure("no signerInfos");
    QW_TRY(signers, der::read_children(*signer_infos));
    if (signers.empty()) return structure("no signer");
    // Only the first signer is read, even when the set holds more.
    QW_TRY(signer, read_signer_info(signers[0]));
    out.signer = std::move(signer);
    return out;
}

// Returns the first match, or nullptr if none fits. The pointer refers into certificates, so it
// must not outlive this object or a change to that vector.
const Certificate* SignedData::signer_certificate() const {
    for (const auto& cert : certificates) {
        if (const auto* kid = std::get_if<KeyIdentifier>(&signer.sid)) {
            if (cert.subject_key_id && *cert.subject_key_id == kid->id) return &cert;
        } else {
            const auto& is = std::get<IssuerAndSerial>(signer.sid);
            const BytesView a = without_leading_zero(cert.serial), b = without_leading_zero(is.serial);
            if (cert.issuer.encoding == is.issuer && std::ranges::equal(a, b)) return &cert;
        }
    }
    return nullptr;
}

}  // namespace qw::sign::cms
