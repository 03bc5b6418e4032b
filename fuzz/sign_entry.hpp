// Entry points of the signature library's fuzz targets, shared with the seed replay test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quirewell/sign/der.hpp"
#include "quirewell/sign/keys.hpp"
#include "quirewell/sign/signature.hpp"

namespace qw::sign::fuzz {

constexpr int kMaxDepth = 64;  // the walk below recurses; real structures nest a dozen levels

inline void walk_der(BytesView bytes, int depth) {
    while (!bytes.empty()) {
        auto r = der::read_element(bytes);
        if (!r) {
            (void)to_string(r.error());
            return;
        }
        const auto& e = r->first;
        (void)der::read_oid(e);
        (void)der::read_small_uint(e);
        (void)der::read_bit_string(e);
        (void)der::read_string(e);
        if (auto t = der::read_time(e)) (void)to_string(*t);
        (void)der::expect_tag(e, 0x30, "field");
        if (depth < kMaxDepth) walk_der(e.content, depth + 1);
        bytes = r->second;
    }
}

inline void der_reader(const std::uint8_t* data, std::size_t size) { walk_der({data, size}, 0); }

inline void pkcs8(const std::uint8_t* data, std::size_t size) {
    auto key = PrivateKey::from_pkcs8({data, size});
    if (!key) {
        (void)to_string(key.error());
        return;
    }
    (void)key->public_key.to_spki();
    (void)key_description(key->public_key);
    (void)sign_message(*key, DigestAlgorithm::Sha256, BytesView{data, size});
}

inline void spki(const std::uint8_t* data, std::size_t size) {
    auto e = der::read_one({data, size});
    if (!e) return;
    auto key = PublicKey::from_spki(*e);
    if (!key) {
        (void)to_string(key.error());
        return;
    }
    const Bytes written = key->to_spki();
    // Writing normalises the integers once; after that the form is stable.
    auto again = PublicKey::from_spki(*der::read_one(written));
    if (!again || again->to_spki() != written) __builtin_trap();
}

// [scheme][digest][key kind][key length: 2][key][digest length][digest][signature]; an RSA key is
// [modulus length: 2][modulus][exponent].
inline void verify(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return;
    const auto scheme = static_cast<SignatureScheme>(data[0] % 3);
    const auto algorithm = static_cast<DigestAlgorithm>(data[1] % 5 == 4 ? 255 : data[1] % 5);
    const std::uint8_t kind = data[2] % 3;
    BytesView rest{data + 3, size - 3};
    auto take = [](BytesView& v, std::size_t n) {
        n = std::min(n, v.size());
        BytesView out = v.first(n);
        v = v.subspan(n);
        return out;
    };
    auto length2 = [&](BytesView& v) {
        const BytesView l = take(v, 2);
        return l.size() == 2 ? std::size_t{l[0]} << 8 | l[1] : std::size_t{0};
    };
    BytesView key_bytes = take(rest, length2(rest));
    const BytesView digest_len = take(rest, 1);
    const BytesView hash = take(rest, digest_len.empty() ? 0 : digest_len[0]);
    const BytesView signature = rest;
    PublicKey key;
    if (kind == 0) {
        const BytesView modulus = take(key_bytes, length2(key_bytes));
        key.key = RsaPublicKey{Bytes(modulus.begin(), modulus.end()), Bytes(key_bytes.begin(), key_bytes.end())};
    } else if (kind == 1) {
        key.key = EcP256PublicKey{Bytes(key_bytes.begin(), key_bytes.end())};
    } else {
        key.key = EcP384PublicKey{Bytes(key_bytes.begin(), key_bytes.end())};
    }
    auto r = verify_digest(key, scheme, algorithm, hash, signature);
    if (!r) (void)to_string(r.error());
}

}  // namespace qw::sign::fuzz
