// Ciphers and hashes of the Standard security handler.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct evp_mac_ctx_st;  // OpenSSL's EVP_MAC_CTX

namespace qw::crypt {

// Byte strings, as in the object model.
using Bytes = std::string;
using BytesView = std::string_view;

// RC4 stream cipher; an empty key leaves the data unchanged.
Bytes rc4(BytesView key, BytesView data);

// AES in CBC mode. A key of 32 bytes or more selects AES-256 on its first 32 bytes, a shorter one
// AES-128 on its first 16 (zero-filled). A short IV is zero-filled.
// Decrypts whole blocks only (a trailing partial block is dropped); with `unpad`, padding is
// removed only when it is well formed.
Bytes aes_cbc_decrypt(BytesView key, BytesView iv, BytesView data, bool unpad);
// With `pad`, PKCS #7 padding (1 to 16 bytes); without, a partial last block is zero-filled.
Bytes aes_cbc_encrypt(BytesView key, BytesView iv, BytesView data, bool pad);

Bytes md5(BytesView data);
Bytes sha256(BytesView data);
Bytes sha384(BytesView data);
Bytes sha512(BytesView data);

// SipHash with c compression and d finalization rounds (at least one each), 128-bit key as two
// little-endian words. Only an allocation failure inside OpenSSL makes it return 0.
std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, BytesView data);

// The same hash fed in pieces: the result equals siphash() of all pieces joined.
class SipHasher {
public:
    SipHasher(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1);
    void update(BytesView data);
    void update(std::span<const std::uint8_t> data);
    // Ends the hash; 0 only on an allocation failure inside OpenSSL, as siphash().
    std::uint64_t finish();

private:
    struct ContextFree {
        void operator()(evp_mac_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_mac_ctx_st, ContextFree> ctx_;
};

}  // namespace qw::crypt
