// X.509 certificates and names: reading, texts, the issued-by check and self-signed certificates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/sign/keys.hpp"
#include "quirewell/sign/time.hpp"

namespace qw::sign {

struct DistinguishedName {
    std::vector<std::pair<std::string, std::string>> attributes;  // (OID text, value) in encoding order
    Bytes encoding;                                                // names compare by this

    static Result<DistinguishedName> from_der(const der::Element& name);
    // "C=DE, O=Test, CN=Alice"
    std::string format() const;

    friend bool operator==(const DistinguishedName&, const DistinguishedName&) = default;
};

// Key usage bits (bit n is KeyUsage bit n).
inline constexpr std::uint16_t kDigitalSignature = 1u << 0;
inline constexpr std::uint16_t kNonRepudiation = 1u << 1;

struct Certificate {
    Bytes encoding;
    Bytes tbs;
    Bytes signature_algorithm;
    Bytes signature_value;
    Bytes serial;  // INTEGER content as stored
    DistinguishedName issuer;
    DistinguishedName subject;
    std::optional<Bytes> subject_key_id;
    PublicKey public_key;
    CivilDateTime not_before;
    CivilDateTime not_after;
    std::optional<std::uint16_t> key_usage;
    bool is_ca = false;
    std::uint64_t version = 1;  // as shown: the encoded version plus one; 1 when the field is absent

    static Result<Certificate> from_der(BytesView der);

    std::string display_name() const;
    // SHA-256 of the encoding: upper-case hexadecimal byte pairs separated by single spaces.
    std::string sha256_fingerprint() const;
    bool valid_at(const CivilDateTime& time) const;
    bool verify_issued_by(const PublicKey& issuer_key) const;

    // Certificates are the same when their encodings are.
    friend bool operator==(const Certificate& a, const Certificate& b) { return a.encoding == b.encoding; }
};

// The serial number in upper-case hexadecimal.
std::string hex_string(const Certificate& certificate);

// A name of the non-empty trimmed fields, country (two letters only) first.
DistinguishedName encode_name(std::string_view common_name, std::string_view organizational_unit,
                              std::string_view organization, std::string_view email, std::string_view country);

// A version 3 certificate for signing documents, signed by its own key.
Result<Certificate> self_signed_certificate(const DistinguishedName& name, const PrivateKey& key,
                                            const CivilDateTime& not_before, std::uint32_t years, BytesView serial);

}  // namespace qw::sign
