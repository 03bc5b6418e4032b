// Password-based encryption and key derivation of PKCS #12 files.
#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/params.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <algorithm>
#include <mutex>

#include "quirewell/sign/pkcs12.hpp"
#include "pkcs12_internal.hpp"
#include "quirewell/cos/try.hpp"

namespace qw::sign::pkcs12 {

namespace {

std::unexpected<Error> structure(std::string_view label) {
    return std::unexpected(Error::malformed(fmt::format("PKCS #12: {}", label)));
}
std::unexpected<Error> unsupported(std::string text) { return std::unexpected(Error::unsupported(std::move(text))); }

// Anything but the three SHA-2 values falls through to SHA-1. A caller that has to refuse an
// unknown digest must do so before it gets here, as check_mac does.
const EVP_MD* md(DigestAlgorithm a) {
    switch (a) {
    case DigestAlgorithm::Sha256: return EVP_sha256();
    case DigestAlgorithm::Sha384: return EVP_sha384();
    case DigestAlgorithm::Sha512: return EVP_sha512();
    default: return EVP_sha1();
    }
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// RC2 lives in the legacy provider, loaded into a library context of our own so that the
// default context never offers legacy algorithms.
EVP_CIPHER* rc2_cipher() {
    // The initializer runs once, even with concurrent callers, and its result is kept for the
    // process. That includes a null result: if the legacy provider cannot be loaded on the first
    // call, later calls return null too, and decrypt reports RC2 as unsupported.
    static EVP_CIPHER* cipher = [] {
        OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
        if (!ctx || !OSSL_PROVIDER_load(ctx, "legacy")) return static_cast<EVP_CIPHER*>(nullptr);
        return EVP_CIPHER_fetch(ctx, "RC2-CBC", nullptr);
    }();
    return cipher;
}


}  // namespace

// Two limits apply: one to the single count and one to the running total in the budget, which
// stops a file from adding up many counts that are acceptable one by one. A null budget leaves
// just the first limit. The count is charged before any derivation runs, and zero passes through
// here because pbkdf2 and kdf raise it to 1.
Result<std::uint32_t> checked_iterations(std::uint64_t count, IterationBudget* budget) {
    if (count > kMaxIterations) return unsupported(fmt::format("iteration count {}", count));
    if (budget) {
        budget->spent += count;
        if (budget->spent > kMaxFileIterations) return unsupported(fmt::format("iteration count {}", budget->spent));
    }
    return static_cast<std::uint32_t>(count);
}

// Gives the password form that kdf expects: big-endian UTF-16 followed by a two-byte zero
// terminator. "ab" becomes 00 61 00 62 00 00, and an empty password still yields the two
// terminator bytes.
SecretBytes bmp_password(std::string_view password) {
    const Bytes units = utf16_be(password);
    SecretBytes out(units.begin(), units.end());
    // The intermediate copy holds the password in an ordinary Bytes buffer, so it is wiped by hand
    // before it is released.
    cleanse(const_cast<std::uint8_t*>(units.data()), units.size());
    out.push_back(0);
    out.push_back(0);
    return out;
}

Result<Bytes> hmac(DigestAlgorithm digest_alg, BytesView key, BytesView data) {
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    static const std::uint8_t kEmpty = 0;
    // An empty view may carry a null pointer, so an empty key is passed as a valid address with
    // length zero.
    if (!HMAC(md(digest_alg), key.empty() ? &kEmpty : key.data(), static_cast<int>(key.size()), data.data(), data.size(),
              out.data(), &len))
        return structure("MAC key");
    // The buffer starts at the largest digest size and is cut to what was written, such as 32
    // bytes for SHA-256.
    out.resize(len);
    return out;
}

// The password goes in as its raw bytes, without the UTF-16 conversion and terminator that kdf
// needs. Failure is signalled by an empty result, so callers rely on a length check: decrypt
// refuses a key of the wrong size, and encrypt_pbes2 tests for 32 bytes.
SecretBytes pbkdf2(DigestAlgorithm prf, BytesView password, BytesView salt, std::uint32_t iterations, std::size_t length) {
    SecretBytes out(length);
    static const std::uint8_t kEmpty = 0;
    if (!PKCS5_PBKDF2_HMAC(password.empty() ? reinterpret_cast<const char*>(&kEmpty) : reinterpret_cast<const char*>(password.data()),
                           static_cast<int>(password.size()), salt.empty() ? &kEmpty : salt.data(),
                           static_cast<int>(salt.size()), static_cast<int>(std::max<std::uint32_t>(iterations, 1)),
                           md(prf), static_cast<int>(length), out.data()))
        out.clear();
    return out;
}

// The id separates outputs drawn from the same password and salt: 1 gives a cipher key, 2 an IV
// and 3 a MAC key. As with pbkdf2, an iteration count of 0 is treated as 1 and a failed derivation
// returns an empty buffer.
SecretBytes kdf(DigestAlgorithm digest_alg, BytesView password, BytesView salt, std::uint8_t id, std::uint32_t iterations,
                std::size_t length) {
    // OpenSSL's derivation of PKCS #12 appendix B; `password` is already BMP with its terminator.
    SecretBytes out(length);
    // Not const because PKCS12_key_gen_uni takes its password and salt through non-const pointers.
    static std::uint8_t kEmpty = 0;
    auto* pass = password.empty() ? &kEmpty : const_cast<unsigned char*>(password.data());
    auto* salted = salt.empty() ? &kEmpty : const_cast<unsigned char*>(salt.data());
    if (!PKCS12_key_gen_uni(pass, static_cast<int>(password.size()), salted, static_cast<int>(salt.size()), id,
                            static_cast<int>(std::max<std::uint32_t>(iterations, 1)), static_cast<int>(length),
                            out.data(), md(digest_alg)))
        out.clear();
    return out;
}

// Apart from a missing RC2 cipher, failures are reported as a wrong password. A bad key normally
// shows up as broken padding, and this function does not tell that apart from damaged ciphertext
// or a key or IV of the wrong size.
Result<SecretBytes> decrypt(Cipher cipher, unsigned rc2_effective_bits, BytesView key, BytesView iv, BytesView ciphertext) {
    auto wrong = [] { return std::unexpected(Error::wrong_password()); };
    const EVP_CIPHER* c = nullptr;
    // RC2 has a variable key length, so it keeps the default taken from the key itself; the other
    // ciphers overwrite it with their fixed size.
    std::size_t key_len = key.size(), block = 16;
    switch (cipher) {
    case Cipher::Aes128Cbc: c = EVP_aes_128_cbc(), key_len = 16; break;
    case Cipher::Aes192Cbc: c = EVP_aes_192_cbc(), key_len = 24; break;
    case Cipher::Aes256Cbc: c = EVP_aes_256_cbc(), key_len = 32; break;
    case Cipher::TripleDesCbc: c = EVP_des_ede3_cbc(), key_len = 24, block = 8; break;
    case Cipher::Rc2Cbc: c = rc2_cipher(), block = 8; break;
    }
    // Only the RC2 lookup depends on a provider loaded at run time, hence the wording of the
    // error.
    if (!c) return std::unexpected(Error::unsupported("RC2 (the legacy provider is missing)"));
    // CBC input must be whole blocks: 24 bytes pass for triple DES (three blocks of 8) but not for
    // AES, where 8 bytes would be left over.
    if (key.size() != key_len || key.empty() || iv.size() != block || ciphertext.empty() || ciphertext.size() % block)
        return wrong();
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    // Selects the cipher without a key. RC2 needs its key length and effective bits in place
    // before the key schedule is computed, so the key and IV follow in a second init call.
    if (!ctx || !EVP_DecryptInit_ex2(ctx.get(), c, nullptr, nullptr, nullptr)) return wrong();
    if (cipher == Cipher::Rc2Cbc) {
        std::size_t klen = key.size(), bits = rc2_effective_bits;
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_KEYLEN, &klen),
                                     OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_RC2_KEYBITS, &bits), OSSL_PARAM_END};
        if (!EVP_CIPHER_CTX_set_params(ctx.get(), params)) return wrong();
    }
    SecretBytes out(ciphertext.size() + block);
    int n = 0, tail = 0;
    if (!EVP_DecryptInit_ex2(ctx.get(), nullptr, key.data(), iv.data(), nullptr) ||
        !EVP_CIPHER_CTX_set_padding(ctx.get(), 0) ||
        !EVP_DecryptUpdate(ctx.get(), out.data(), &n, ciphertext.data(), static_cast<int>(ciphertext.size())) ||
        !EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &tail))
        return wrong();
    out.resize(static_cast<std::size_t>(n + tail));
    if (out.empty()) return wrong();
    // The last byte tells how many padding bytes there are, and they must all hold that same
    // number. With AES, 32 bytes ending in 04 04 04 04 leave 28, while a final block of sixteen
    // 0x10 bytes is dropped whole. One block of pure padding is valid and yields an empty
    // plaintext.
    const std::uint8_t pad = out.back();
    if (pad == 0 || pad > block || pad > out.size()) return wrong();
    for (std::size_t i = out.size() - pad; i < out.size(); ++i)
        if (out[i] != pad) return wrong();
    out.resize(out.size() - pad);
    return out;
}

Result<SecretBytes> decrypt_content(const der::Element& algorithm, std::string_view password, BytesView ciphertext) {
    // Without a budget the iteration count is still capped, but nothing is added up across calls.
    return decrypt_content(algorithm, password, ciphertext, nullptr);
}

// Reads an AlgorithmIdentifier, derives the key it describes and hands over to decrypt. There are
// two families: PBES2, which names its PBKDF2 parameters, cipher and IV separately, and the older
// PKCS #12 schemes, where one OID fixes the cipher and key size and the IV is derived from the
// password.
Result<SecretBytes> decrypt_content(const der::Element& algorithm, std::string_view password, BytesView ciphertext,
                                    IterationBudget* budget) {
    const BytesView pw = as_bytes(password);
    QW_TRY(parts, der::read_children(algorithm));
    if (parts.empty()) return structure("algorithm");
    QW_TRY(oid, der::read_oid(parts[0]));
    if (parts.size() < 2) return structure("algorithm parameters");
    if (oid == "1.2.840.113549.1.5.13") {
        QW_TRY(params, der::read_children(parts[1]));
        if (params.size() != 2) return structure("PBES2 parameters");
        QW_TRY(kdf_parts, der::read_children(params[0]));
        if (kdf_parts.empty()) return unsupported("PBES2 key derivation other than PBKDF2");
        QW_TRY(kdf_oid, der::read_oid(kdf_parts[0]));
        if (kdf_oid != "1.2.840.113549.1.5.12") return unsupported("PBES2 key derivation other than PBKDF2");
        if (kdf_parts.size() < 2) return structure("PBKDF2 parameters");
        QW_TRY(pbkdf2_params, der::read_children(kdf_parts[1]));
        if (pbkdf2_params.empty()) return structure("salt");
        QW_TRY(salt, der::expect_tag(pbkdf2_params[0], 0x04, "salt"));
        if (pbkdf2_params.size() < 2) return structure("iterations");
        QW_TRY(count, der::read_small_uint(pbkdf2_params[1]));
        // PBKDF2 parameters may omit the PRF, in which case the standard default is HMAC with
        // SHA-1.
        DigestAlgorithm prf = DigestAlgorithm::Sha1;
        if (pbkdf2_params.size() > 2) {
            // An optional key length, an INTEGER, may stand between the iteration count and the
            // PRF. Looking for the first SEQUENCE (tag 0x30) skips over it.
            for (std::size_t i = 2; i < pbkdf2_params.size(); ++i) {
                if (pbkdf2_params[i].tag != 0x30) continue;
                auto prf_parts = der::read_children(pbkdf2_params[i]);
                if (!prf_parts || prf_parts->empty()) break;
                auto prf_oid = der::read_oid(prf_parts->front());
                if (!prf_oid) break;
                if (*prf_oid == "1.2.840.113549.2.7") prf = DigestAlgorithm::Sha1;
                else if (*prf_oid == "1.2.840.113549.2.9") prf = DigestAlgorithm::Sha256;
                else if (*prf_oid == "1.2.840.113549.2.10") prf = DigestAlgorithm::Sha384;
                else if (*prf_oid == "1.2.840.113549.2.11") prf = DigestAlgorithm::Sha512;
                else return unsupported(fmt::format("PBKDF2 PRF {}", *prf_oid));
                break;
            }
        }
        QW_TRY(scheme, der::read_children(params[1]));
        std::optional<std::string> scheme_oid;
        if (!scheme.empty())
            if (auto o = der::read_oid(scheme[0])) scheme_oid = *o;
        // The key length follows from the cipher; a length stated in the PBKDF2 parameters is not
        // consulted.
        Cipher cipher;
        std::size_t key_len;
        if (scheme_oid == "2.16.840.1.101.3.4.1.2") cipher = Cipher::Aes128Cbc, key_len = 16;
        else if (scheme_oid == "2.16.840.1.101.3.4.1.22") cipher = Cipher::Aes192Cbc, key_len = 24;
        else if (scheme_oid == "2.16.840.1.101.3.4.1.42") cipher = Cipher::Aes256Cbc, key_len = 32;
        else if (scheme_oid == "1.2.840.113549.3.7") cipher = Cipher::TripleDesCbc, key_len = 24;
        else return unsupported(fmt::format("PBES2 cipher {}", scheme_oid.value_or("?")));
        if (scheme.size() < 2) return structure("IV");
        QW_TRY(iv, der::expect_tag(scheme[1], 0x04, "IV"));
        // Checked after the rest of the parameters have parsed, so a file refused for its format
        // spends none of the budget, and before pbkdf2, so an excessive count costs no hashing.
        QW_TRY(iterations, checked_iterations(count, budget));
        const SecretBytes key = pbkdf2(prf, pw, salt.content, iterations, key_len);
        return decrypt(cipher, 0, key, iv.content, ciphertext);
    }
    struct Scheme {
        std::string_view oid;
        Cipher cipher;
        std::size_t key_len;
        unsigned bits;
    };
    // The bits column matters only for RC2, whose effective key strength is set apart from its key
    // length: 5 bytes go with 40 bits and 16 bytes with 128. The 16-byte triple DES entry is the
    // two-key variant.
    static constexpr Scheme kSchemes[] = {
        {"1.2.840.113549.1.12.1.3", Cipher::TripleDesCbc, 24, 0},
        {"1.2.840.113549.1.12.1.4", Cipher::TripleDesCbc, 16, 0},
        {"1.2.840.113549.1.12.1.5", Cipher::Rc2Cbc, 16, 128},
        {"1.2.840.113549.1.12.1.6", Cipher::Rc2Cbc, 5, 40},
    };
    for (const auto& s : kSchemes) {
        if (s.oid != oid) continue;
        QW_TRY(params, der::read_children(parts[1]));
        if (params.empty()) return structure("salt");
        QW_TRY(salt, der::expect_tag(params[0], 0x04, "salt"));
        if (params.size() < 2) return structure("iterations");
        QW_TRY(count, der::read_small_uint(params[1]));
        QW_TRY(iterations, checked_iterations(count, budget));
        const SecretBytes p = bmp_password(password);
        SecretBytes key = kdf(DigestAlgorithm::Sha1, p, salt.content, 1, iterations, s.key_len);
        // These schemes carry no IV in the file, so it comes from the same password, salt and
        // count under id 2. Eight bytes is the block size of both triple DES and RC2.
        const SecretBytes iv = kdf(DigestAlgorithm::Sha1, p, salt.content, 2, iterations, 8);
        if (s.key_len == 16 && s.cipher == Cipher::TripleDesCbc) key.insert(key.end(), key.begin(), key.begin() + 8);
        return decrypt(s.cipher, s.bits, key, iv, ciphertext);
    }
    return unsupported(fmt::format("PKCS #12 encryption {}", oid));
}

// Returns a SEQUENCE of the algorithm and an OCTET STRING of ciphertext, which is the layout of
// EncryptedPrivateKeyInfo. The caller can embed it whole for a key or take the two parts out for
// other content, and decrypt_content can read the algorithm back.
Result<Bytes> encrypt_pbes2(std::string_view password, BytesView plaintext) {
    // A fresh salt and IV for each call keep equal inputs from producing equal ciphertext.
    QW_TRY(salt, random_bytes());
    QW_TRY(iv, random_bytes());
    constexpr std::uint32_t kIterations = 2048;
    const SecretBytes key = pbkdf2(DigestAlgorithm::Sha256, as_bytes(password), salt, kIterations, 32);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    // Padding adds 1 to 16 bytes, so one extra block is enough: 20 bytes of plaintext become 32,
    // and 32 become 48.
    Bytes ciphertext(plaintext.size() + 16);
    int n = 0, tail = 0;
    if (key.size() != 32 || !ctx || !EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_cbc(), key.data(), iv.data(), nullptr) ||
        !EVP_EncryptUpdate(ctx.get(), ciphertext.data(), &n, plaintext.data(), static_cast<int>(plaintext.size())) ||
        !EVP_EncryptFinal_ex(ctx.get(), ciphertext.data() + n, &tail))
        return std::unexpected(Error::crypto("AES"));
    ciphertext.resize(static_cast<std::size_t>(n + tail));
    // The PRF, iteration count and cipher named here must stay in step with the calls above, since
    // a reader derives the key from these fields alone.
    const Bytes algorithm = der::sequence({
        der::oid("1.2.840.113549.1.5.13"),
        der::sequence({
            der::sequence({der::oid("1.2.840.113549.1.5.12"),
                           der::sequence({der::octet_string(salt), der::small_integer(kIterations),
                                          der::algorithm_identifier("1.2.840.113549.2.9", der::null())})}),
            der::sequence({der::oid("2.16.840.1.101.3.4.1.42"), der::octet_string(iv)}),
        }),
    });
    return der::sequence({algorithm, der::octet_string(ciphertext)});
}


}  // namespace qw::sign::pkcs12
