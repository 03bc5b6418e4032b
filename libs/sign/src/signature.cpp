/*
 * Hashes data, translates between algorithm identifiers and enums, and makes and checks RSA and
 * ECDSA signatures on top of OpenSSL. Signing starts from the message and picks its path by the
 * kind of secret in the key; verifying starts from a finished hash and picks by public key type
 * and scheme. When verifying, an error result stands for a key that can't be used, while a
 * signature that is badly formed or does not match gives plain false. The digest helpers share one
 * mapping in which an unknown algorithm counts as SHA-1, so length, OID and hash function agree.
 */
#include "quirewell/sign/signature.hpp"

#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include "ossl.hpp"
#include "quirewell/cos/try.hpp"

namespace qw::sign {

namespace {

constexpr int kMaxRsaBits = 8192;                            // larger moduli only cost time
constexpr std::uint64_t kMaxRsaExponent = (1ull << 33) - 1;  // larger exponents are not in use

std::unexpected<Error> malformed(std::string t) { return std::unexpected(Error::malformed(std::move(t))); }

// Folds Unknown into SHA-1, so the functions that switch on the result need no case of their own
// for it.
DigestAlgorithm normal(DigestAlgorithm a) {
    switch (a) {
    case DigestAlgorithm::Sha256:
    case DigestAlgorithm::Sha384:
    case DigestAlgorithm::Sha512: return a;
    default: return DigestAlgorithm::Sha1;
    }
}

// Has to agree with digest_length, which sizes the buffer that digest() lets OpenSSL write into.
const EVP_MD* md(DigestAlgorithm a) {
    switch (normal(a)) {
    case DigestAlgorithm::Sha256: return EVP_sha256();
    case DigestAlgorithm::Sha384: return EVP_sha384();
    case DigestAlgorithm::Sha512: return EVP_sha512();
    default: return EVP_sha1();
    }
}

const ossl::Curve& curve_of(bool p384) { return p384 ? ossl::p384() : ossl::p256(); }

// The leftmost bits of a hash as a number modulo the group order.
ossl::Bn hash_to_int(const ossl::Curve& curve, BytesView hash, BN_CTX* ctx) {
    // A SHA-512 hash used with P-256 keeps its first 32 of 64 bytes. Cutting whole bytes is enough
    // because both group orders fill their last byte; a shorter hash is used as it is.
    if (hash.size() > curve.size) hash = hash.first(curve.size);
    ossl::Bn z = ossl::bn(hash);
    // Even a hash of the right length can exceed the order, so it is reduced. Null tells the
    // caller that the arithmetic failed.
    if (z && !BN_nnmod(z.get(), z.get(), curve.order, ctx)) return nullptr;
    return z;
}

// SHA-256 and SHA-384 fetched once: an implicit digest is looked up again on every use.
const EVP_MD* fetched(const char* name) {
    // Local statics are set up once, even with several threads, and are kept for the life of the
    // process. The first call fetches both, whichever name it asks for.
    static EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    static EVP_MD* sha384 = EVP_MD_fetch(nullptr, "SHA384", nullptr);
    return std::string_view(name) == "SHA256" ? sha256 : sha384;
}

// HMAC (RFC 2104) for keys no longer than the hash's block, which every nonce key is.
SecretBytes hmac(const EVP_MD* h, const SecretBytes& key, std::initializer_list<BytesView> parts) {
    // Hashes (key ^ 0x36) with the parts, then (key ^ 0x5C) with that result. An empty return
    // means failure, so callers check the size.
    const std::size_t block = static_cast<std::size_t>(EVP_MD_get_block_size(h));
    const std::size_t size = static_cast<std::size_t>(EVP_MD_get_size(h));
    SecretBytes pad(block, 0), inner(size), out(size);
    // A longer key would first have to be hashed. The nonce keys are 32 or 48 bytes against blocks
    // of 64 or 128, so that step is not provided.
    if (key.size() > block) return {};
    ossl::MdCtx ctx(EVP_MD_CTX_new());
    for (std::size_t i = 0; i < block; ++i) pad[i] = static_cast<std::uint8_t>((i < key.size() ? key[i] : 0) ^ 0x36);
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), h, nullptr) && EVP_DigestUpdate(ctx.get(), pad.data(), block);
    for (auto p : parts) ok = ok && EVP_DigestUpdate(ctx.get(), p.data(), p.size());
    ok = ok && EVP_DigestFinal_ex(ctx.get(), inner.data(), nullptr);
    // The pad already holds key ^ 0x36. XOR with 0x36 ^ 0x5C, which is 0x6A, turns it into key ^
    // 0x5C without going back to the key.
    for (std::size_t i = 0; i < block; ++i) pad[i] ^= 0x36 ^ 0x5C;
    ok = ok && EVP_DigestInit_ex(ctx.get(), h, nullptr) && EVP_DigestUpdate(ctx.get(), pad.data(), block) &&
         EVP_DigestUpdate(ctx.get(), inner.data(), size) && EVP_DigestFinal_ex(ctx.get(), out.data(), nullptr);
    if (!ok) out.clear();
    return out;
}

// The nonce is derived from the private scalar and the hash instead of a random source, so signing
// the same hash twice gives the same signature. nonce_hash must produce exactly as many bytes as
// the curve's order has.
Result<Bytes> sign_ecdsa(const ossl::Curve& curve, const EVP_MD* nonce_hash, const SecretBytes& scalar,
                         BytesView hash) {
    auto fail = [] { return std::unexpected(Error::crypto("ECDSA signing failed")); };
    ossl::BnCtx ctx(BN_CTX_new());
    if (!ctx) return fail();
    ossl::Bn d = ossl::secret_bn(scalar);
    ossl::Bn z = hash_to_int(curve, hash, ctx.get());
    if (!d || !z) return fail();
    const std::size_t n = curve.size;
    // The derivation takes the reduced hash at fixed width; dropping leading zero bytes would lead
    // to a different nonce.
    const SecretBytes z_octets = ossl::to_fixed(z.get(), n);
    const std::size_t hlen = static_cast<std::size_t>(EVP_MD_get_size(nonce_hash));
    // RFC 6979 section 3.2 with qlen = rlen = hlen * 8.
    SecretBytes v(hlen, 0x01), k_mac(hlen, 0x00);
    const std::uint8_t zero = 0, one = 1;
    // The bytes 0 and 1 keep the two rounds apart. Both mix in the scalar and the hash, so the
    // nonce depends on the key as well as on the message.
    k_mac = hmac(nonce_hash, k_mac, {v, {&zero, 1}, scalar, z_octets});
    v = hmac(nonce_hash, k_mac, {v});
    k_mac = hmac(nonce_hash, k_mac, {v, {&one, 1}, scalar, z_octets});
    v = hmac(nonce_hash, k_mac, {v});
    ossl::Bn r = ossl::bn(), s = ossl::bn(), x = ossl::bn(), t = ossl::bn();
    ossl::Point kg(EC_POINT_new(curve.group));
    if (!r || !s || !x || !t || !kg || v.size() != hlen) return fail();
    // A rejected candidate is very rare, about one in 2^32 for P-256, so the bound only guarantees
    // that the loop ends.
    for (int attempt = 0; attempt < 64; ++attempt) {
        v = hmac(nonce_hash, k_mac, {v});
        // One HMAC output serves as one candidate, 32 bytes for P-256 and 48 for P-384. This also
        // catches an hmac that failed and returned nothing.
        if (v.size() != n) return fail();
        ossl::Bn k = ossl::secret_bn(v);
        if (!k) return fail();
        // A candidate outside 1 to order - 1 is thrown away. Reducing it instead would make some
        // nonces more likely than others, and biased nonces can reveal the private key.
        if (!BN_is_zero(k.get()) && BN_cmp(k.get(), curve.order) < 0) {
            ossl::Bn kinv = ossl::bn();
            // r is the x coordinate of k times the generator, reduced by the order.
            if (!kinv || !EC_POINT_mul(curve.group, kg.get(), k.get(), nullptr, nullptr, ctx.get()) ||
                !EC_POINT_get_affine_coordinates(curve.group, kg.get(), x.get(), nullptr, ctx.get()) ||
                !BN_nnmod(r.get(), x.get(), curve.order, ctx.get()))
                return fail();
            BN_set_flags(kinv.get(), BN_FLG_CONSTTIME);
            // Computes s = k^-1 * (r * d + z) modulo the order; t holds r * d first and then the
            // sum.
            if (!BN_mod_inverse(kinv.get(), k.get(), curve.order, ctx.get()) ||
                !BN_mod_mul(t.get(), r.get(), d.get(), curve.order, ctx.get()) ||
                !BN_mod_add(t.get(), t.get(), z.get(), curve.order, ctx.get()) ||
                !BN_mod_mul(s.get(), kinv.get(), t.get(), curve.order, ctx.get()))
                return fail();
            // A zero r or s is not a valid signature, so the loop goes on to another nonce.
            if (!BN_is_zero(r.get()) && !BN_is_zero(s.get())) {
                const auto rb = ossl::to_fixed(r.get(), n), sb = ossl::to_fixed(s.get(), n);
                return der::sequence({der::integer({rb.data(), rb.size()}), der::integer({sb.data(), sb.size()})});
            }
        }
        // Moves both the HMAC key and v forward, as RFC 6979 prescribes after a rejected
        // candidate.
        k_mac = hmac(nonce_hash, k_mac, {v, {&zero, 1}});
        v = hmac(nonce_hash, k_mac, {v});
    }
    return fail();
}

// Strict (r, s): one SEQUENCE of two INTEGERs of at most the order's size, each in 1 .. n-1.
bool read_ecdsa_signature(const ossl::Curve& curve, BytesView signature, ossl::Bn& r, ossl::Bn& s) {
    auto seq = der::read_one(signature);
    if (!seq || seq->tag != 0x30) return false;
    auto parts = der::read_children(*seq);
    if (!parts || parts->size() != 2) return false;
    ossl::Bn* out[] = {&r, &s};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& e = (*parts)[i];
        if (e.tag != 0x02) return false;
        BytesView v = e.content;
        // DER puts a zero byte before a number whose top bit is set, so a 32-byte value can take
        // 33 bytes. Dropping that one byte keeps such a value within the size limit below.
        if (!v.empty() && v[0] == 0) v = v.subspan(1);
        if (v.size() > curve.size) return false;
        *out[i] = ossl::bn(v);
        // The range check comes before any arithmetic: a zero s has no inverse, and a value at or
        // above the order would be a second spelling of a smaller one.
        if (!*out[i] || BN_is_zero(out[i]->get()) || BN_cmp(out[i]->get(), curve.order) >= 0) return false;
    }
    return true;
}

// An undecodable public point is an error, while a signature that can't be parsed is simply false.
// p384 only selects the wording of the message.
Result<bool> verify_ecdsa(const ossl::Curve& curve, bool p384, BytesView point, BytesView hash, BytesView signature) {
    ossl::Point q = ossl::decode_point(curve, point);
    if (!q) return malformed(p384 ? "P-384 key" : "P-256 key");
    ossl::Bn r, s;
    if (!read_ecdsa_signature(curve, signature, r, s)) return false;
    ossl::BnCtx ctx(BN_CTX_new());
    if (!ctx) return false;
    ossl::Bn z = hash_to_int(curve, hash, ctx.get());
    ossl::Bn w = ossl::bn(), u1 = ossl::bn(), u2 = ossl::bn(), x = ossl::bn();
    ossl::Point p(EC_POINT_new(curve.group));
    // With w = s^-1, u1 = z * w and u2 = r * w, the point u1 * G + u2 * Q equals the signer's k *
    // G if the signature is genuine.
    if (!z || !w || !u1 || !u2 || !x || !p || !BN_mod_inverse(w.get(), s.get(), curve.order, ctx.get()) ||
        !BN_mod_mul(u1.get(), z.get(), w.get(), curve.order, ctx.get()) ||
        !BN_mod_mul(u2.get(), r.get(), w.get(), curve.order, ctx.get()) ||
        !EC_POINT_mul(curve.group, p.get(), u1.get(), q.get(), u2.get(), ctx.get()))
        return false;
    // The point at infinity has no x coordinate to compare.
    if (EC_POINT_is_at_infinity(curve.group, p.get())) return false;
    // x is a field element and may be larger than the order, while r was reduced when signing, so
    // x is reduced before the comparison.
    if (!EC_POINT_get_affine_coordinates(curve.group, p.get(), x.get(), nullptr, ctx.get()) ||
        !BN_nnmod(x.get(), x.get(), curve.order, ctx.get()))
        return false;
    return BN_cmp(x.get(), r.get()) == 0;
}

// The DER structure that PKCS #1 v1.5 pads and signs: the digest's OID with NULL parameters, then
// the hash.
Bytes digest_info(DigestAlgorithm a, BytesView hash) {
    return der::sequence({der::algorithm_identifier(digest_oid(a), der::null()), der::octet_string(hash)});
}

// The public RSA key checked as the verifier requires, and its modulus and exponent.
Result<std::pair<ossl::Bn, ossl::Bn>> rsa_numbers(const RsaPublicKey& key) {
    // Both kinds of RSA verification pass through here first, so the costly power is computed only
    // for numbers within these limits.
    ossl::Bn n = ossl::bn(key.modulus), e = ossl::bn(key.exponent);
    if (!n || !e) return std::unexpected(Error::crypto("out of memory"));
    if (BN_num_bits(n.get()) > kMaxRsaBits) return malformed("RSA key: modulus too large");
    if (!BN_is_odd(n.get()) || BN_cmp(n.get(), e.get()) <= 0) return malformed("RSA key: invalid modulus");
    if (!BN_is_odd(e.get())) return malformed("RSA key: invalid exponent");
    // With an exponent of 1 the power changes nothing, and a correctly padded block would pass as
    // its own signature.
    if (BN_is_one(e.get())) return malformed("RSA key: public exponent too small");
    // 65537 has 17 bits and passes; 2^33 needs 34 bits and is refused.
    if (BN_num_bits(e.get()) > 33 || BN_get_word(e.get()) > kMaxRsaExponent)
        return malformed("RSA key: public exponent too large");
    return std::pair{std::move(n), std::move(e)};
}

// Builds the one correct padded block and compares it whole instead of parsing what the signature
// holds, so there is no room for odd padding or trailing bytes.
bool verify_pkcs1(const BIGNUM* n, const BIGNUM* e, DigestAlgorithm a, BytesView hash, BytesView signature) {
    const std::size_t k = static_cast<std::size_t>(BN_num_bytes(n));
    if (signature.size() != k || hash.size() != digest_length(a)) return false;
    const Bytes t = digest_info(a, hash);
    // The 11 bytes are 00 01, at least eight FF and a 00. A 2048-bit key with SHA-256 has k = 256
    // and a 51-byte DigestInfo, which leaves 202 bytes of FF.
    if (k < t.size() + 11) return false;
    ossl::BnCtx ctx(BN_CTX_new());
    ossl::Bn s = ossl::bn(signature), m = ossl::bn();
    // A signature at or above the modulus is refused, since subtracting the modulus would give
    // another number with the same result.
    if (!ctx || !s || !m || BN_cmp(s.get(), n) >= 0 || !BN_mod_exp(m.get(), s.get(), e, n, ctx.get())) return false;
    Bytes em(k);
    // Pads on the left to k bytes. The block starts with a zero byte, which a plain conversion
    // would drop, shifting everything after it.
    if (BN_bn2binpad(m.get(), em.data(), static_cast<int>(k)) < 0) return false;
    Bytes expected(k, 0xFF);
    expected[0] = 0x00;
    expected[1] = 0x01;
    expected[k - t.size() - 1] = 0x00;
    std::copy(t.begin(), t.end(), expected.end() - static_cast<std::ptrdiff_t>(t.size()));
    return em == expected;
}

// Leaves the padding check to OpenSSL, which needs a key object, so one is built from n and e. Any
// failure on the way gives false.
bool verify_pss(BIGNUM* n, BIGNUM* e, DigestAlgorithm a, BytesView hash, BytesView signature) {
    const std::size_t k = static_cast<std::size_t>(BN_num_bytes(n));
    if (signature.size() != k || hash.size() != digest_length(a)) return false;
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    if (bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n) &&
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e))
        params = OSSL_PARAM_BLD_to_param(bld);
    // The parameter array no longer needs the builder once it has been made. The builder refers to
    // n and e only until then, and the free accepts null.
    OSSL_PARAM_BLD_free(bld);
    if (!params) return false;
    EVP_PKEY* raw = nullptr;
    ossl::PkeyCtx from(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    const bool made = from && EVP_PKEY_fromdata_init(from.get()) == 1 &&
                      EVP_PKEY_fromdata(from.get(), &raw, EVP_PKEY_PUBLIC_KEY, params) == 1;
    OSSL_PARAM_free(params);
    // Takes ownership before the success test, so the key is released on every path out.
    ossl::Pkey key(raw);
    if (!made || !key) return false;
    ossl::PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    const EVP_MD* h = md(a);
    // The salt must be exactly as long as the digest, 48 bytes for SHA-384, and MGF1 uses the same
    // hash as the message. A signature made with other settings gives false.
    return ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
           EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PSS_PADDING) == 1 &&
           EVP_PKEY_CTX_set_signature_md(ctx.get(), h) == 1 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), h) == 1 &&
           EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), static_cast<int>(digest_length(a))) == 1 &&
           EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), hash.data(), hash.size()) == 1;
}

}  // namespace

// In bytes, 20 for SHA-1 and for Unknown.
std::size_t digest_length(DigestAlgorithm a) {
    switch (normal(a)) {
    case DigestAlgorithm::Sha256: return 32;
    case DigestAlgorithm::Sha384: return 48;
    case DigestAlgorithm::Sha512: return 64;
    default: return 20;
    }
}

std::string_view digest_oid(DigestAlgorithm a) {
    switch (normal(a)) {
    case DigestAlgorithm::Sha256: return "2.16.840.1.101.3.4.2.1";
    case DigestAlgorithm::Sha384: return "2.16.840.1.101.3.4.2.2";
    case DigestAlgorithm::Sha512: return "2.16.840.1.101.3.4.2.3";
    default: return "1.3.14.3.2.26";
    }
}

// Unknown is not in the list because digest_oid answers it with SHA-1's OID. An OID that matches
// nothing comes back as Unknown, not as an error.
DigestAlgorithm digest_algorithm_from_oid(std::string_view oid) {
    for (auto a : {DigestAlgorithm::Sha1, DigestAlgorithm::Sha256, DigestAlgorithm::Sha384, DigestAlgorithm::Sha512})
        if (oid == digest_oid(a)) return a;
    return DigestAlgorithm::Unknown;
}

// The pieces are hashed as one continuous run, so {"ab", "c"} gives the same digest as {"abc"}.
// That lets a caller leave out a gap, as a PDF signature does with its Contents.
Bytes digest(DigestAlgorithm algorithm, const std::vector<BytesView>& pieces) {
    Bytes out(digest_length(algorithm));
    ossl::MdCtx ctx(EVP_MD_CTX_new());
    unsigned int len = 0;
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), md(algorithm), nullptr);
    for (auto p : pieces) ok = ok && EVP_DigestUpdate(ctx.get(), p.data(), p.size());
    ok = ok && EVP_DigestFinal_ex(ctx.get(), out.data(), &len);
    if (!ok) std::abort();  // only an allocation failure gets here
    return out;
}

Bytes digest(DigestAlgorithm algorithm, std::initializer_list<BytesView> pieces) {
    return digest(algorithm, std::vector<BytesView>(pieces));
}

// Names key type and digest together in one identifier, the counterpart of
// read_signature_algorithm for these OIDs.
Bytes signature_algorithm_id(const PublicKey& key, DigestAlgorithm digest) {
    const auto a = normal(digest);
    if (key.is_rsa()) {
        std::string_view oid = a == DigestAlgorithm::Sha256   ? "1.2.840.113549.1.1.11"
                               : a == DigestAlgorithm::Sha384 ? "1.2.840.113549.1.1.12"
                               : a == DigestAlgorithm::Sha512 ? "1.2.840.113549.1.1.13"
                                                              : "1.2.840.113549.1.1.5";
        // RSA identifiers carry explicit NULL parameters, while the ECDSA ones below leave the
        // parameters out.
        return der::algorithm_identifier(oid, der::null());
    }
    std::string_view oid = a == DigestAlgorithm::Sha256   ? "1.2.840.10045.4.3.2"
                           : a == DigestAlgorithm::Sha384 ? "1.2.840.10045.4.3.3"
                           : a == DigestAlgorithm::Sha512 ? "1.2.840.10045.4.3.4"
                                                          : "1.2.840.10045.4.1";
    return der::algorithm_identifier(oid);
}

Bytes signature_algorithm_id(const PrivateKey& key, DigestAlgorithm digest) {
    return signature_algorithm_id(key.public_key, digest);
}

// Returns the scheme and, where the identifier tells it, the digest. OIDs that name only a key
// type, such as 1.2.840.113549.1.1.1, give Unknown, and the caller has to take the digest from
// elsewhere.
Result<std::pair<SignatureScheme, DigestAlgorithm>> read_signature_algorithm(const der::Element& algorithm) {
    using S = SignatureScheme;
    using D = DigestAlgorithm;
    QW_TRY(parts, der::read_children(algorithm));
    if (parts.empty()) return malformed("empty algorithm");
    QW_TRY(oid, der::read_oid(parts[0]));
    struct Row {
        std::string_view oid;
        S scheme;
        D digest;
    };
    static constexpr Row kRows[] = {
        {"1.2.840.113549.1.1.1", S::RsaPkcs1v15, D::Unknown}, {"1.2.840.113549.1.1.5", S::RsaPkcs1v15, D::Sha1},
        {"1.2.840.113549.1.1.11", S::RsaPkcs1v15, D::Sha256}, {"1.2.840.113549.1.1.12", S::RsaPkcs1v15, D::Sha384},
        {"1.2.840.113549.1.1.13", S::RsaPkcs1v15, D::Sha512}, {"1.2.840.10045.2.1", S::Ecdsa, D::Unknown},
        {"1.2.840.10045.4.1", S::Ecdsa, D::Sha1},             {"1.2.840.10045.4.3.2", S::Ecdsa, D::Sha256},
        {"1.2.840.10045.4.3.3", S::Ecdsa, D::Sha384},         {"1.2.840.10045.4.3.4", S::Ecdsa, D::Sha512},
    };
    for (const auto& row : kRows)
        if (row.oid == oid) return std::pair{row.scheme, row.digest};
    // PSS is not in the table because its OID says nothing about the digest, which sits in the
    // parameters.
    if (oid != "1.2.840.113549.1.1.10")
        return std::unexpected(Error::unsupported(fmt::format("signature algorithm {}", oid)));
    // RSASSA-PSS: the hashAlgorithm [0] of the parameters, SHA-1 by default.
    D hash = D::Sha1;
    if (parts.size() >= 2) {
        if (auto params = der::read_children(parts[1])) {
            for (const auto& p : *params) {
                // Tag 0xA0 marks the optional hash field. It wraps an algorithm identifier, so the
                // OID is two levels further down: the inner element first, then its first child.
                if (p.tag != 0xA0) continue;
                if (auto inner = der::read_inner(p))
                    if (auto alg = der::read_children(*inner); alg && !alg->empty())
                        if (auto h = der::read_oid(alg->front())) hash = digest_algorithm_from_oid(*h);
                break;
            }
        }
    }
    if (hash == D::Unknown) hash = D::Sha1;
    return std::pair{S::RsaPss, hash};
}

// Takes the message itself, not its hash. ECDSA returns a DER sequence of r and s, RSA a block as
// long as the modulus.
Result<Bytes> sign_message(const PrivateKey& key, DigestAlgorithm digest_alg, BytesView message) {
    if (digest_alg == DigestAlgorithm::Sha1) return std::unexpected(Error::unsupported("SHA-1 for new signatures"));
    // An external signer gets the whole message and the digest's name, so the hashing is left to
    // it.
    if (const auto* ext = std::get_if<ExternalSecret>(&key.secret)) {
        if (!ext->signer) return std::unexpected(Error::crypto("no external signer"));
        return ext->signer->sign(digest_alg, message);
    }
    // The nonce hash follows the curve and the message hash follows digest_alg. P-256 with SHA-512
    // still derives its nonce with SHA-256 and signs the first 32 bytes of the hash.
    if (const auto* ec = std::get_if<EcP256Secret>(&key.secret))
        return sign_ecdsa(ossl::p256(), fetched("SHA256"), ec->scalar, digest(digest_alg, {message}));
    if (const auto* ec = std::get_if<EcP384Secret>(&key.secret))
        return sign_ecdsa(ossl::p384(), fetched("SHA384"), ec->scalar, digest(digest_alg, {message}));
    const auto& rsa = std::get<RsaSecret>(key.secret);
    // Anything other than SHA-384 and SHA-512 becomes SHA-256 here, unlike in normal(), which
    // falls back to SHA-1.
    const DigestAlgorithm a = digest_alg == DigestAlgorithm::Sha384   ? DigestAlgorithm::Sha384
                              : digest_alg == DigestAlgorithm::Sha512 ? DigestAlgorithm::Sha512
                                                                      : DigestAlgorithm::Sha256;
    auto fail = [] { return std::unexpected(Error::crypto("RSA signing failed")); };
    if (!rsa.key) return fail();
    ossl::MdCtx ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;
    Bytes sig(static_cast<std::size_t>(EVP_PKEY_get_size(rsa.key.get())));
    std::size_t len = sig.size();
    // pctx belongs to ctx and must not be freed separately. An RSA signature fills the whole
    // modulus length, so a shorter result counts as a failure.
    if (!ctx || EVP_DigestSignInit(ctx.get(), &pctx, md(a), nullptr, rsa.key.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1 ||
        EVP_DigestSign(ctx.get(), sig.data(), &len, message.data(), message.size()) != 1 || len != sig.size())
        return fail();
    return sig;
}

// hash must already be the digest made with algorithm. A scheme that does not fit the key type
// gives false before any key is examined.
Result<bool> verify_digest(const PublicKey& key, SignatureScheme scheme, DigestAlgorithm algorithm, BytesView hash,
                           BytesView signature) {
    if (const auto* rsa = std::get_if<RsaPublicKey>(&key.key)) {
        if (scheme == SignatureScheme::Ecdsa) return false;
        QW_TRY(numbers, rsa_numbers(*rsa));
        if (scheme == SignatureScheme::RsaPkcs1v15)
            return verify_pkcs1(numbers.first.get(), numbers.second.get(), algorithm, hash, signature);
        return verify_pss(numbers.first.get(), numbers.second.get(), algorithm, hash, signature);
    }
    if (scheme != SignatureScheme::Ecdsa) return false;
    const bool p384 = std::holds_alternative<EcP384PublicKey>(key.key);
    const Bytes& point = p384 ? std::get<EcP384PublicKey>(key.key).point : std::get<EcP256PublicKey>(key.key).point;
    return verify_ecdsa(curve_of(p384), p384, point, hash, signature);
}

}  // namespace qw::sign
