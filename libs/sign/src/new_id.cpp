/*
 * Creates a self-signed digital identity from a request. create_digital_id makes the key first,
 * then the subject name and serial, and signs the certificate with that same key; a failure of the
 * key or the certificate is returned as it came.
 */
#include "quirewell/sign/new_id.hpp"

#include <array>

#include "quirewell/sign/bytes.hpp"
#include "quirewell/sign/certificate.hpp"
#include "quirewell/sign/keys.hpp"
#include "quirewell/sign/signature.hpp"
#include "quirewell/sign/time.hpp"

namespace qw::sign {

namespace {

constexpr std::size_t kSerialBytes = 8;

// The serial is the first eight bytes of a SHA-256 over the name and the time as eight big-endian
// bytes, so equal inputs give an equal serial.
Bytes new_serial(std::string_view name, std::int64_t seconds) {
    std::array<std::uint8_t, 8> time{};
    for (int i = 0; i < 8; ++i) time[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(seconds) >> (56 - 8 * i));
    const Bytes hash = digest(DigestAlgorithm::Sha256, {as_bytes(name), BytesView(time)});
    return Bytes(hash.begin(), hash.begin() + kSerialBytes);
}

Result<PrivateKey> new_key(KeyKind kind) {
    switch (kind) {
        case KeyKind::Rsa2048: return generate_rsa_key(2048);
        case KeyKind::Rsa3072: return generate_rsa_key(3072);
        case KeyKind::Rsa4096: return generate_rsa_key(4096);
        // Leaves the switch for the EC generator below, which also gives the function a return on
        // every path.
        case KeyKind::P256: break;
    }
    return generate_ec_key();
}

}  // namespace

// Words must match exactly, including case; others give nullopt.
std::optional<KeyKind> key_kind_named(std::string_view word) {
    if (word == "rsa2048") return KeyKind::Rsa2048;
    if (word == "rsa3072") return KeyKind::Rsa3072;
    if (word == "rsa4096") return KeyKind::Rsa4096;
    if (word == "p256") return KeyKind::P256;
    return std::nullopt;
}

Result<DigitalId> create_digital_id(const NewIdRequest& request) {
    auto key = new_key(request.key);
    if (!key) return std::unexpected(std::move(key.error()));
    const DistinguishedName subject =
        encode_name(request.name, request.unit, request.organization, request.email, request.country);
    const Bytes serial = new_serial(request.name, request.now);
    auto certificate = self_signed_certificate(subject, *key, civil_from_unix(request.now), request.years, serial);
    if (!certificate) return std::unexpected(std::move(certificate.error()));
    return DigitalId{std::move(*key), std::move(*certificate), {}, request.name};
}

}  // namespace qw::sign
