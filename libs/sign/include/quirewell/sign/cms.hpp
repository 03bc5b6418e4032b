// The detached CMS SignedData of a PDF signature: building and reading.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quirewell/sign/certificate.hpp"
#include "quirewell/sign/signature.hpp"

namespace qw::sign::cms {

struct IssuerAndSerial {
    Bytes issuer;  // whole Name encoding
    Bytes serial;  // INTEGER content as stored
    friend bool operator==(const IssuerAndSerial&, const IssuerAndSerial&) = default;
};
struct KeyIdentifier {
    Bytes id;
    friend bool operator==(const KeyIdentifier&, const KeyIdentifier&) = default;
};
using SignerId = std::variant<IssuerAndSerial, KeyIdentifier>;

struct SignerInfo {
    SignerId sid;
    DigestAlgorithm digest_algorithm = DigestAlgorithm::Unknown;
    std::optional<Bytes> signed_attrs;  // the [0] attributes re-tagged as a SET: the signed bytes
    std::optional<Bytes> message_digest;
    std::optional<std::string> content_type;
    std::optional<CivilDateTime> signing_time;
    bool has_signing_certificate = false;
    SignatureScheme signature_scheme = SignatureScheme::RsaPkcs1v15;
    DigestAlgorithm signature_digest = DigestAlgorithm::Unknown;
    Bytes signature;
    bool has_timestamp = false;
};

struct SignedData {
    std::vector<Certificate> certificates;
    SignerInfo signer;
    std::optional<Bytes> content;
    std::string content_type;  // eContentType: id-data for a signature, id-ct-TSTInfo for a time-stamp token
    // Why a certificate was left out as not supported (a key type the library does not read).
    std::optional<Error> unsupported_certificate;

    // The certificate the signer identifier names.
    const Certificate* signer_certificate() const;
};

Result<Bytes> build_signed_data(const PrivateKey& key, const Certificate& certificate,
                                const std::vector<Certificate>& chain, DigestAlgorithm digest, BytesView message_digest);
// Reads the first element of the bytes; what follows (the padding of /Contents) is ignored.
Result<SignedData> parse_signed_data(BytesView bytes);
Result<SignerInfo> read_signer_info(const der::Element& element);

// The parts of an RFC 3161 TSTInfo a document time stamp is checked with.
struct TimeStampInfo {
    DigestAlgorithm imprint_algorithm = DigestAlgorithm::Unknown;
    Bytes imprint;  // hashedMessage
    std::optional<CivilDateTime> time;  // genTime
};
inline constexpr std::string_view kTstInfo = "1.2.840.113549.1.9.16.1.4";
Result<TimeStampInfo> read_tst_info(BytesView bytes);

}  // namespace qw::sign::cms
