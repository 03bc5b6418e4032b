#include "quirewell/crypt/primitives.hpp"

#include <array>
#include <cstring>
#include <algorithm>
#include <memory>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>

namespace qw::crypt {
namespace {

constexpr std::size_t kBlock = 16;

const unsigned char* u8(BytesView v) { return reinterpret_cast<const unsigned char*>(v.data()); }

struct DigestFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// One context per digest and thread, made on first use: making and fetching one per call cost more
// than hashing the few bytes most callers give, and the password checks hash 50 times in a row.
Bytes digest(const EVP_MD* md, BytesView data) {
    struct Held {
        const EVP_MD* md = nullptr;
        std::unique_ptr<EVP_MD_CTX, DigestFree> ctx;
    };
    thread_local std::array<Held, 4> held;
    Held* slot = nullptr;
    for (Held& h : held)
        if (h.md == md || (!slot && !h.md)) slot = &h;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (slot && !slot->ctx) {
        slot->ctx.reset(EVP_MD_CTX_new());
        slot->md = nullptr;
    }
    if (slot && slot->ctx) {
        const bool set = slot->md == md;
        if (EVP_DigestInit_ex2(slot->ctx.get(), set ? nullptr : md, nullptr) == 1 &&
            EVP_DigestUpdate(slot->ctx.get(), data.data(), data.size()) == 1 &&
            EVP_DigestFinal_ex(slot->ctx.get(), out, &len) == 1) {
            slot->md = md;
            return Bytes(reinterpret_cast<const char*>(out), len);
        }
        *slot = Held{};  // a context in an unknown state is not used again
    }
    if (EVP_Digest(data.data(), data.size(), out, &len, md, nullptr) != 1) return {};
    return Bytes(reinterpret_cast<const char*>(out), len);
}

// Bytes per cipher call: EVP takes an int length, and a stream from a file can be larger.
constexpr std::size_t kCipherChunk = std::size_t{1} << 30;

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// A CBC context for the key's AES width (32 bytes or more: AES-256, else zero-filled AES-128) with
// EVP's own padding on or off.
std::unique_ptr<EVP_CIPHER_CTX, CipherFree> aes_cbc(BytesView key, BytesView iv, bool encrypt, bool padding) {
    std::array<unsigned char, 32> k{};
    const EVP_CIPHER* cipher;
    if (key.size() >= 32) {
        std::memcpy(k.data(), key.data(), 32);
        cipher = EVP_aes_256_cbc();
    } else {
        std::memcpy(k.data(), key.data(), std::min<std::size_t>(key.size(), 16));
        cipher = EVP_aes_128_cbc();
    }
    std::array<unsigned char, kBlock> v{};
    std::memcpy(v.data(), iv.data(), std::min(iv.size(), kBlock));
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k.data(), v.data(), encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0) != 1)
        return nullptr;
    return ctx;
}

// Runs the whole input through the context into `out`, which has room for it plus one block.
bool run_cipher(EVP_CIPHER_CTX* ctx, BytesView in, Bytes& out) {
    std::size_t written = 0;
    for (std::size_t off = 0; off < in.size(); off += kCipherChunk) {
        const std::size_t n = std::min(kCipherChunk, in.size() - off);
        int len = 0;
        if (EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()) + written, &len, u8(in) + off,
                             static_cast<int>(n)) != 1)
            return false;
        written += static_cast<std::size_t>(len);
    }
    int len = 0;
    if (EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + written, &len) != 1) return false;
    out.resize(written + static_cast<std::size_t>(len));
    return true;
}

}  // namespace

Bytes rc4(BytesView key, BytesView data) {
    Bytes out(data);
    if (key.empty()) return out;
    std::array<std::uint8_t, 256> s;
    for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<std::uint8_t>(j + s[i] + static_cast<std::uint8_t>(key[i % key.size()]));
        std::swap(s[i], s[j]);
    }
    std::uint8_t a = 0, b = 0;
    for (char& c : out) {
        a = static_cast<std::uint8_t>(a + 1);
        b = static_cast<std::uint8_t>(b + s[a]);
        std::swap(s[a], s[b]);
        c = static_cast<char>(static_cast<std::uint8_t>(c) ^ s[static_cast<std::uint8_t>(s[a] + s[b])]);
    }
    return out;
}

Bytes aes_cbc_decrypt(BytesView key, BytesView iv, BytesView data, bool unpad) {
    const BytesView whole = data.substr(0, data.size() / kBlock * kBlock);
    if (whole.empty()) return {};
    // EVP's padding check would reject bad padding; here a bad one keeps every byte.
    auto ctx = aes_cbc(key, iv, false, false);
    Bytes out(whole.size() + kBlock, '\0');
    if (!ctx || !run_cipher(ctx.get(), whole, out)) return {};
    if (unpad) {
        const auto last = static_cast<std::uint8_t>(out.back());
        if (last >= 1 && last <= kBlock) {
            bool good = true;
            for (std::size_t i = out.size() - last; i < out.size(); ++i)
                good = good && static_cast<std::uint8_t>(out[i]) == last;
            if (good) out.resize(out.size() - last);
        }
    }
    return out;
}

Bytes aes_cbc_encrypt(BytesView key, BytesView iv, BytesView data, bool pad) {
    Bytes zero_filled;
    if (!pad && data.size() % kBlock != 0) {
        zero_filled = Bytes(data);
        zero_filled.append(kBlock - data.size() % kBlock, '\0');
        data = zero_filled;
    }
    if (!pad && data.empty()) return {};
    auto ctx = aes_cbc(key, iv, true, pad);
    Bytes out(data.size() + kBlock, '\0');
    if (!ctx || !run_cipher(ctx.get(), data, out)) return {};
    return out;
}

namespace {

// Fetched once: a digest named by its old-style handle is fetched again at every start of a context.
const EVP_MD* fetched_digest(const char* name, const EVP_MD* fallback) {
    const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    return md ? md : fallback;
}

}  // namespace

Bytes md5(BytesView data) {
    static const EVP_MD* const md = fetched_digest("MD5", EVP_md5());
    return digest(md, data);
}
Bytes sha256(BytesView data) {
    static const EVP_MD* const md = fetched_digest("SHA2-256", EVP_sha256());
    return digest(md, data);
}
Bytes sha384(BytesView data) {
    static const EVP_MD* const md = fetched_digest("SHA2-384", EVP_sha384());
    return digest(md, data);
}
Bytes sha512(BytesView data) {
    static const EVP_MD* const md = fetched_digest("SHA2-512", EVP_sha512());
    return digest(md, data);
}

namespace {

struct MacFree {
    void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
};

// A context keyed and set up for the rounds, or null on an allocation failure.
EVP_MAC_CTX* new_siphash_context(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1) {
    // The default provider in a context of our own, so a process configuration that loads only other
    // providers (SipHash is not in the FIPS one) does not take the MAC away.
    static OSSL_LIB_CTX* const lib = [] {
        OSSL_LIB_CTX* l = OSSL_LIB_CTX_new();
        if (l && !OSSL_PROVIDER_load(l, "default")) {
            OSSL_LIB_CTX_free(l);
            l = nullptr;
        }
        return l;
    }();
    static const std::unique_ptr<EVP_MAC, MacFree> mac(lib ? EVP_MAC_fetch(lib, "SIPHASH", nullptr) : nullptr);
    EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac.get()) : nullptr;
    if (!ctx) return nullptr;

    std::array<unsigned char, 16> key{};
    for (int i = 0; i < 8; ++i) {
        key[i] = static_cast<unsigned char>(k0 >> (8 * i));
        key[8 + i] = static_cast<unsigned char>(k1 >> (8 * i));
    }
    // Zero rounds would mean OpenSSL's default count, so the fewest is one.
    unsigned int c = static_cast<unsigned int>(std::max(c_rounds, 1));
    unsigned int d = static_cast<unsigned int>(std::max(d_rounds, 1));
    std::size_t size = 8;
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
        OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c),
        OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_MAC_init(ctx, key.data(), key.size(), params) != 1) {
        EVP_MAC_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

}  // namespace

void SipHasher::ContextFree::operator()(evp_mac_ctx_st* ctx) const { EVP_MAC_CTX_free(ctx); }

SipHasher::SipHasher(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1) {
    // Keying a context costs more than copying one, and callers make many hashers with one key.
    struct Template {
        int c = 0, d = 0;
        std::uint64_t k0 = 0, k1 = 0;
        std::unique_ptr<evp_mac_ctx_st, ContextFree> ctx;
    };
    thread_local Template last;
    if (!last.ctx || last.c != c_rounds || last.d != d_rounds || last.k0 != k0 || last.k1 != k1)
        last = {c_rounds, d_rounds, k0, k1,
                std::unique_ptr<evp_mac_ctx_st, ContextFree>(new_siphash_context(c_rounds, d_rounds, k0, k1))};
    if (last.ctx) ctx_.reset(EVP_MAC_CTX_dup(last.ctx.get()));
}

void SipHasher::update(std::span<const std::uint8_t> data) {
    if (ctx_ && EVP_MAC_update(ctx_.get(), data.data(), data.size()) != 1) ctx_.reset();
}

void SipHasher::update(BytesView data) { update(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())); }

std::uint64_t SipHasher::finish() {
    std::array<unsigned char, 8> out{};
    std::size_t len = 0;
    if (!ctx_ || EVP_MAC_final(ctx_.get(), out.data(), &len, out.size()) != 1 || len != out.size()) return 0;
    ctx_.reset();
    std::uint64_t h = 0;
    for (int i = 7; i >= 0; --i) h = (h << 8) | out[i];  // the value is written little-endian
    return h;
}

std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, BytesView data) {
    SipHasher h(c_rounds, d_rounds, k0, k1);
    h.update(data);
    return h.finish();
}

}  // namespace qw::crypt
