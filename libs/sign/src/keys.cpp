/*
 * Loads and generates private keys and converts public keys to and from SubjectPublicKeyInfo.
 * from_pkcs8 takes the structure apart with the DER readers, chooses by algorithm OID and checks
 * the key before returning it. Both generators encode their new key as PKCS#8 and pass it through
 * from_pkcs8, so a generated key meets the same checks as a loaded one. Private key bytes built
 * here are held in SecretBytes.
 */
#include "quirewell/sign/keys.hpp"

#include <fmt/format.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "ossl.hpp"
#include "quirewell/cos/try.hpp"

namespace qw::sign {

namespace {

constexpr int kMinRsaBits = 2048;  // smaller RSA keys are too weak to sign with
constexpr int kMaxRsaBits = 8192;  // larger ones only cost time

std::unexpected<Error> malformed(std::string t) { return std::unexpected(Error::malformed(std::move(t))); }
std::unexpected<Error> unsupported(std::string t) { return std::unexpected(Error::unsupported(std::move(t))); }

// Removes the sign byte that DER puts before an INTEGER with its high bit set, so a 2048-bit
// modulus of 257 bytes becomes 256. A lone zero byte is kept.
Bytes strip_one_zero(BytesView v) {
    if (v.size() >= 2 && v[0] == 0) v = v.subspan(1);
    return Bytes(v.begin(), v.end());
}

// The scalar of a key as a fixed-width number in 1 .. n-1.
Result<SecretBytes> checked_scalar(const ossl::Curve& curve, BytesView raw, std::string_view label) {
    // Scalars stored without their leading zeros are accepted down to 24 bytes. The upper limit
    // also keeps the subtraction in the next step from wrapping.
    if (raw.size() != curve.size && (raw.size() < 24 || raw.size() > curve.size))
        return malformed(std::string(label));
    SecretBytes padded(curve.size - raw.size(), 0);
    padded.insert(padded.end(), raw.begin(), raw.end());
    ossl::Bn d = ossl::secret_bn(padded);
    // Zero and values from the group order upward are not private keys.
    if (!d || BN_is_zero(d.get()) || BN_cmp(d.get(), curve.order) >= 0) return malformed(std::string(label));
    return padded;
}

// What check_rsa found: a usable key, or a null key with the reason for refusing it.
struct RsaCheck {
    ossl::Pkey key;
    std::string reason;
};

// Takes ownership of raw, which may be null, and frees it on each refusal. Type and size are
// tested first, so the costlier check that the private and public parts match runs just for keys
// of an accepted size.
RsaCheck check_rsa(EVP_PKEY* raw) {
    ossl::Pkey key(raw);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return {nullptr, "UnexpectedError"};
    const int bits = EVP_PKEY_get_bits(key.get());
    if (bits < kMinRsaBits) return {nullptr, "TooSmall"};
    if (bits > kMaxRsaBits) return {nullptr, "TooLarge"};
    ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || EVP_PKEY_pairwise_check(ctx.get()) != 1) return {nullptr, "Unspecified"};
    return {std::move(key), {}};
}

// The public point is computed from the scalar, so a public key stored alongside it in the input
// is not consulted.
Result<PrivateKey> read_ec(const ossl::Curve& curve, bool p384, BytesView scalar_bytes, BytesView pkcs8) {
    const char* label = p384 ? "P-384 key" : "P-256 key";
    QW_TRY(scalar, checked_scalar(curve, scalar_bytes, label));
    ossl::Bn d = ossl::secret_bn(scalar);
    auto point = d ? ossl::public_point(curve, d.get()) : std::nullopt;
    if (!point) return malformed(label);
    PrivateKey key;
    if (p384) {
        key.secret = EcP384Secret{std::move(scalar)};
        key.public_key.key = EcP384PublicKey{std::move(*point)};
    } else {
        key.secret = EcP256Secret{std::move(scalar)};
        key.public_key.key = EcP256PublicKey{std::move(*point)};
    }
    key.pkcs8.assign(pkcs8.begin(), pkcs8.end());
    return key;
}

// The curve named in the algorithm parameters has priority. Otherwise the first 0xA0 field of the
// EC key decides, and if that one does not parse, later fields are not tried.
Result<std::string> ec_curve(const std::vector<der::Element>& alg, const std::vector<der::Element>& ec) {
    if (alg.size() >= 2) return der::read_oid(alg[1]);
    for (const auto& e : ec) {
        if (e.tag != 0xA0) continue;
        auto inner = der::read_inner(e);
        if (!inner) break;
        auto oid = der::read_oid(*inner);
        if (!oid) break;
        return *oid;
    }
    return malformed("EC curve");
}

// Puts a DER header in front of secret content without copying it into an unguarded buffer.
void wrap(SecretBytes& content, std::uint8_t tag) {
    const Bytes head = der::header(tag, content.size());
    content.insert(content.begin(), head.begin(), head.end());
}

}  // namespace

Result<PrivateKey> PrivateKey::from_pkcs8(BytesView bytes) {
    QW_TRY(outer, der::read_one(bytes));
    QW_TRY(fields, der::read_children(outer));
    // The fields used are the algorithm at index 1 and the key octets at index 2; whatever follows
    // them is ignored.
    if (fields.size() < 3) return malformed("PrivateKeyInfo");
    QW_TRY(alg, der::read_children(fields[1]));
    if (alg.empty()) return malformed("key algorithm");
    QW_TRY(algorithm, der::read_oid(alg[0]));
    QW_TRY(octets, der::expect_tag(fields[2], 0x04, "private key"));

    if (algorithm == oids::kEcPublicKey) {
        QW_TRY(ec_key, der::read_one(octets.content));
        QW_TRY(ec, der::read_children(ec_key));
        if (ec.size() < 2) return malformed("ECPrivateKey");
        QW_TRY(scalar, der::expect_tag(ec[1], 0x04, "EC private key"));
        QW_TRY(curve, ec_curve(alg, ec));
        if (curve == oids::kP384) return read_ec(ossl::p384(), true, scalar.content, bytes);
        if (curve == oids::kP256) return read_ec(ossl::p256(), false, scalar.content, bytes);
        return unsupported(fmt::format("elliptic curve {}", curve));
    }
    if (algorithm != oids::kRsaEncryption) return unsupported(fmt::format("private key algorithm {}", algorithm));

    QW_TRY(rsa_key, der::read_one(octets.content));
    QW_TRY(rsa, der::read_children(rsa_key));
    if (rsa.size() < 3) return malformed("RSAPrivateKey");
    PrivateKey key;
    // Index 0 is the version, so the modulus and the public exponent are at 1 and 2.
    key.public_key.key = RsaPublicKey{strip_one_zero(rsa[1].content), strip_one_zero(rsa[2].content)};

    // The d2i functions advance the pointer they are given, so they get a copy.
    const unsigned char* p = bytes.data();
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(bytes.size()));
    RsaCheck checked{nullptr, {}};
    if (info) {
        // EVP_PKCS82PKEY makes a new key and leaves info with the caller, so info is freed here
        // while check_rsa takes over the key.
        checked = check_rsa(EVP_PKCS82PKEY(info));
        PKCS8_PRIV_KEY_INFO_free(info);
    }
    // Second attempt, on the inner RSA structure alone. If it fails too, the error carries the
    // reason from this attempt and not from the first.
    if (!checked.key) {
        const unsigned char* q = rsa_key.encoding.data();
        checked = check_rsa(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &q, static_cast<long>(rsa_key.encoding.size())));
    }
    if (!checked.key) return malformed("RSA private key: " + checked.reason);
    // Copies of the PrivateKey share this one OpenSSL key, which is freed with the last of them.
    key.secret = RsaSecret{std::shared_ptr<evp_pkey_st>(checked.key.release(), EVP_PKEY_free)};
    key.pkcs8.assign(bytes.begin(), bytes.end());
    return key;
}

Result<PrivateKey> generate_rsa_key(unsigned bits) {
    if (bits != 2048 && bits != 3072 && bits != 4096) return unsupported(fmt::format("{}-bit RSA keys", bits));
    ossl::Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
    if (!key) return std::unexpected(Error::crypto("RSA key generation failed"));
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key.get());
    unsigned char* der = nullptr;
    // With der null, OpenSSL allocates the output buffer, which must be released below.
    const int len = info ? i2d_PKCS8_PRIV_KEY_INFO(info, &der) : -1;
    PKCS8_PRIV_KEY_INFO_free(info);
    if (len <= 0) return std::unexpected(Error::crypto("RSA key encoding failed"));
    SecretBytes encoded(der, der + len);
    // The buffer holds the private key, so it is wiped as it is freed.
    OPENSSL_clear_free(der, static_cast<size_t>(len));
    auto result = PrivateKey::from_pkcs8(encoded);
    if (!result) return std::unexpected(Error::crypto("RSA key generation failed"));
    return result;
}

// Draws 32 random bytes until they form a number from 1 to n-1. Drawing again, instead of reducing
// modulo n, keeps the values equally likely.
Result<PrivateKey> generate_ec_key() {
    const auto& curve = ossl::p256();
    SecretBytes scalar(32);
    for (;;) {
        if (auto r = fill_random(scalar); !r) return std::unexpected(r.error());
        ossl::Bn d = ossl::secret_bn(scalar);
        if (!d) return std::unexpected(Error::crypto("EC key generation failed"));
        if (!BN_is_zero(d.get()) && BN_cmp(d.get(), curve.order) < 0) break;
    }
    ossl::Bn d = ossl::secret_bn(scalar);
    auto point = d ? ossl::public_point(curve, d.get()) : std::nullopt;
    if (!point) return std::unexpected(Error::crypto("EC key generation failed"));
    // Version 1, then the header of an OCTET STRING of 0x20 = 32 bytes. That length is fixed here
    // and must match the size of scalar.
    SecretBytes ec_private{0x02, 0x01, 0x01, 0x04, 0x20};
    ec_private.insert(ec_private.end(), scalar.begin(), scalar.end());
    const Bytes public_part = der::encode(0xA1, der::bit_string(*point));
    ec_private.insert(ec_private.end(), public_part.begin(), public_part.end());
    wrap(ec_private, 0x30);
    const Bytes head = der::sequence({der::oid(oids::kEcPublicKey), der::oid(oids::kP256)});
    SecretBytes encoded{0x02, 0x01, 0x00};
    encoded.insert(encoded.end(), head.begin(), head.end());
    // The finished EC key gets a second header, since PKCS#8 carries it inside an OCTET STRING.
    // This must happen before it is appended to encoded, whose own header comes last because it
    // counts everything inside.
    wrap(ec_private, 0x04);
    encoded.insert(encoded.end(), ec_private.begin(), ec_private.end());
    wrap(encoded, 0x30);
    return PrivateKey::from_pkcs8(encoded);
}

Result<PublicKey> PublicKey::from_spki(const der::Element& spki) {
    QW_TRY(fields, der::read_children(spki));
    if (fields.size() != 2) return malformed("SubjectPublicKeyInfo");
    QW_TRY(alg, der::read_children(fields[0]));
    if (alg.empty()) return malformed("key algorithm");
    QW_TRY(algorithm, der::read_oid(alg[0]));
    QW_TRY(bits, der::read_bit_string(fields[1]));
    if (algorithm == oids::kEcPublicKey) {
        // A public key has no second place to name its curve, unlike the private form handled by
        // ec_curve.
        if (alg.size() < 2) return unsupported("elliptic curve ?");
        QW_TRY(curve, der::read_oid(alg[1]));
        Bytes point(bits.begin(), bits.end());
        if (curve == oids::kP384) return PublicKey{EcP384PublicKey{std::move(point)}};
        if (curve == oids::kP256) return PublicKey{EcP256PublicKey{std::move(point)}};
        return unsupported(fmt::format("elliptic curve {}", curve));
    }
    if (algorithm == oids::kRsaEncryption) {
        QW_TRY(rsa_key, der::read_one(bits));
        QW_TRY(rsa, der::read_children(rsa_key));
        if (rsa.size() != 2) return malformed("RSAPublicKey");
        return PublicKey{RsaPublicKey{strip_one_zero(rsa[0].content), strip_one_zero(rsa[1].content)}};
    }
    return unsupported(fmt::format("public key algorithm {}", algorithm));
}

// der::integer puts back the sign byte that strip_one_zero removed. RSA gets explicit NULL
// parameters, while an EC key names its curve there.
Bytes PublicKey::to_spki() const {
    if (const auto* rsa = std::get_if<RsaPublicKey>(&key)) {
        return der::sequence({der::algorithm_identifier(oids::kRsaEncryption, der::null()),
                              der::bit_string(der::sequence({der::integer(rsa->modulus), der::integer(rsa->exponent)}))});
    }
    const bool p384 = std::holds_alternative<EcP384PublicKey>(key);
    const Bytes& point = p384 ? std::get<EcP384PublicKey>(key).point : std::get<EcP256PublicKey>(key).point;
    return der::sequence({der::sequence({der::oid(oids::kEcPublicKey), der::oid(p384 ? oids::kP384 : oids::kP256)}),
                          der::bit_string(point)});
}

std::string key_description(const PublicKey& key) {
    if (std::holds_alternative<EcP256PublicKey>(key.key)) return "ECDSA P-256";
    if (std::holds_alternative<EcP384PublicKey>(key.key)) return "ECDSA P-384";
    // Counts whole bytes, so 256 bytes read as 2048 bits. This relies on the modulus being stored
    // without its sign byte.
    return fmt::format("RSA {}-bit", 8 * std::get<RsaPublicKey>(key.key).modulus.size());
}

}  // namespace qw::sign
