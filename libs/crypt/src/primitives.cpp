#include "quirewell/crypt/primitives.hpp"

#include <array>
#include <cstring>
#include <memory>

#include <openssl/evp.h>

namespace qw::crypt {
namespace {

constexpr std::size_t kBlock = 16;

const unsigned char* u8(BytesView v) { return reinterpret_cast<const unsigned char*>(v.data()); }

Bytes digest(const EVP_MD* md, BytesView data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out, &len, md, nullptr) != 1) return {};
    return Bytes(reinterpret_cast<const char*>(out), len);
}

// AES single-block encryption or decryption; CBC chaining is done by the callers below.
class AesBlock {
public:
    AesBlock(BytesView key, bool encrypt) : ctx_(EVP_CIPHER_CTX_new()) {
        std::array<unsigned char, 32> k{};
        const EVP_CIPHER* cipher;
        if (key.size() >= 32) {
            std::memcpy(k.data(), key.data(), 32);
            cipher = EVP_aes_256_ecb();
        } else {
            std::memcpy(k.data(), key.data(), std::min<std::size_t>(key.size(), 16));
            cipher = EVP_aes_128_ecb();
        }
        ok_ = ctx_ && EVP_CipherInit_ex(ctx_.get(), cipher, nullptr, k.data(), nullptr, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx_.get(), 0) == 1;
    }
    bool ok() const { return ok_; }
    // Transforms `n` whole blocks in place.
    bool run(unsigned char* data, std::size_t n) {
        int out_len = 0;
        return EVP_CipherUpdate(ctx_.get(), data, &out_len, data, static_cast<int>(n * kBlock)) == 1;
    }

private:
    struct Free {
        void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, Free> ctx_;
    bool ok_ = false;
};

std::array<unsigned char, kBlock> iv_block(BytesView iv) {
    std::array<unsigned char, kBlock> b{};
    std::memcpy(b.data(), iv.data(), std::min(iv.size(), kBlock));
    return b;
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
    const std::size_t blocks = data.size() / kBlock;
    Bytes out(data.substr(0, blocks * kBlock));
    if (blocks == 0) return out;
    AesBlock aes(key, false);
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    if (!aes.ok() || !aes.run(p, blocks)) return {};
    // Each plain block is the decrypted block XORed with the previous cipher block (the IV first).
    auto prev = iv_block(iv);
    for (std::size_t b = 0; b < blocks; ++b) {
        const unsigned char* chain = b == 0 ? prev.data() : u8(data) + (b - 1) * kBlock;
        for (std::size_t i = 0; i < kBlock; ++i) p[b * kBlock + i] ^= chain[i];
    }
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
    Bytes out(data);
    if (pad) {
        const std::size_t n = kBlock - data.size() % kBlock;
        out.append(n, static_cast<char>(n));
    } else if (out.size() % kBlock != 0) {
        out.append(kBlock - out.size() % kBlock, '\0');
    }
    if (out.empty()) return out;
    AesBlock aes(key, true);
    if (!aes.ok()) return {};
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    auto chain = iv_block(iv);
    for (std::size_t off = 0; off < out.size(); off += kBlock) {
        for (std::size_t i = 0; i < kBlock; ++i) p[off + i] ^= chain[i];
        if (!aes.run(p + off, 1)) return {};
        std::memcpy(chain.data(), p + off, kBlock);
    }
    return out;
}

Bytes md5(BytesView data) { return digest(EVP_md5(), data); }
Bytes sha256(BytesView data) { return digest(EVP_sha256(), data); }
Bytes sha384(BytesView data) { return digest(EVP_sha384(), data); }
Bytes sha512(BytesView data) { return digest(EVP_sha512(), data); }

std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, BytesView data) {
    std::uint64_t v0 = k0 ^ 0x736f6d6570736575ull, v1 = k1 ^ 0x646f72616e646f6dull;
    std::uint64_t v2 = k0 ^ 0x6c7967656e657261ull, v3 = k1 ^ 0x7465646279746573ull;
    auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    auto round = [&] {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    };
    auto compress = [&](std::uint64_t m) {
        v3 ^= m;
        for (int i = 0; i < c_rounds; ++i) round();
        v0 ^= m;
    };
    const std::size_t whole = data.size() / 8 * 8;
    for (std::size_t off = 0; off < whole; off += 8) {
        std::uint64_t m = 0;
        for (int i = 7; i >= 0; --i) m = (m << 8) | static_cast<std::uint8_t>(data[off + i]);
        compress(m);
    }
    std::uint64_t last = static_cast<std::uint64_t>(data.size() & 0xff) << 56;
    for (std::size_t i = whole; i < data.size(); ++i)
        last |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(data[i])) << (8 * (i - whole));
    compress(last);
    v2 ^= 0xff;
    for (int i = 0; i < d_rounds; ++i) round();
    return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace qw::crypt
