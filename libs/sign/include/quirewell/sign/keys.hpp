// RSA and ECDSA (P-256, P-384) keys: PKCS #8 and SubjectPublicKeyInfo in and out, generation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "quirewell/sign/bytes.hpp"
#include "quirewell/sign/der.hpp"

struct evp_pkey_st;

namespace qw::sign {

enum class DigestAlgorithm : std::uint8_t { Sha1 = 0, Sha256 = 1, Sha384 = 2, Sha512 = 3, Unknown = 255 };

struct RsaPublicKey {
    Bytes modulus;   // unsigned big-endian, one leading zero byte removed
    Bytes exponent;
    friend bool operator==(const RsaPublicKey&, const RsaPublicKey&) = default;
};
struct EcP256PublicKey {
    Bytes point;  // SEC 1 encoding as found
    friend bool operator==(const EcP256PublicKey&, const EcP256PublicKey&) = default;
};
struct EcP384PublicKey {
    Bytes point;
    friend bool operator==(const EcP384PublicKey&, const EcP384PublicKey&) = default;
};

struct PublicKey {
    std::variant<RsaPublicKey, EcP256PublicKey, EcP384PublicKey> key;

    static Result<PublicKey> from_spki(const der::Element& spki);
    Bytes to_spki() const;
    bool is_rsa() const { return std::holds_alternative<RsaPublicKey>(key); }

    friend bool operator==(const PublicKey&, const PublicKey&) = default;
};

// "ECDSA P-256", "ECDSA P-384" or "RSA 2048-bit".
std::string key_description(const PublicKey& key);

// A key held by an outside key store.
class ExternalSigner {
public:
    virtual ~ExternalSigner() = default;
    virtual Result<Bytes> sign(DigestAlgorithm digest, BytesView message) const = 0;
};

struct RsaSecret {
    std::shared_ptr<evp_pkey_st> key;  // immutable once made
};
struct EcP256Secret {
    SecretBytes scalar;  // 32 bytes, big-endian
};
struct EcP384Secret {
    SecretBytes scalar;  // 48 bytes
};
struct ExternalSecret {
    std::shared_ptr<const ExternalSigner> signer;
};

struct PrivateKey {
    std::variant<RsaSecret, EcP256Secret, EcP384Secret, ExternalSecret> secret;
    SecretBytes pkcs8;  // the PrivateKeyInfo as read, kept for writing digital IDs
    PublicKey public_key;

    static Result<PrivateKey> from_pkcs8(BytesView der);
};

Result<PrivateKey> generate_rsa_key(unsigned bits);
Result<PrivateKey> generate_ec_key();

namespace oids {
inline constexpr std::string_view kRsaEncryption = "1.2.840.113549.1.1.1";
inline constexpr std::string_view kEcPublicKey = "1.2.840.10045.2.1";
inline constexpr std::string_view kP256 = "1.2.840.10045.3.1.7";
inline constexpr std::string_view kP384 = "1.3.132.0.34";
}  // namespace oids

}  // namespace qw::sign
