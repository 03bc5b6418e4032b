// OpenSSL handles and the elliptic-curve helpers shared by keys and signatures.
#pragma once

#include <memory>
#include <optional>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include "quirewell/sign/bytes.hpp"

namespace qw::sign::ossl {

struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct BnCtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct PointFree {
    void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

using Bn = std::unique_ptr<BIGNUM, BnFree>;
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;
using Point = std::unique_ptr<EC_POINT, PointFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

inline Bn bn() { return Bn(BN_new()); }
inline Bn bn(BytesView be) { return Bn(BN_bin2bn(be.data(), static_cast<int>(be.size()), nullptr)); }
// A bignum that holds a secret: constant-time code paths.
inline Bn secret_bn(BytesView be) {
    Bn b(BN_bin2bn(be.data(), static_cast<int>(be.size()), nullptr));
    if (b) BN_set_flags(b.get(), BN_FLG_CONSTTIME);
    return b;
}
// Fixed-width big-endian bytes of a non-negative bignum.
SecretBytes to_fixed(const BIGNUM* b, std::size_t width);

// One of the two curves; its group lives for the whole program.
struct Curve {
    const EC_GROUP* group;
    const BIGNUM* order;
    std::size_t size;  // bytes of a coordinate and of a scalar
};
const Curve& p256();
const Curve& p384();

// The uncompressed point d·G.
std::optional<Bytes> public_point(const Curve& curve, const BIGNUM* scalar);
// A SEC 1 point (02/03, 04 or the 05 compact form) on the curve, not infinity.
Point decode_point(const Curve& curve, BytesView bytes);

}  // namespace qw::sign::ossl
