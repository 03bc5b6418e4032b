/*
 * Wraps the OpenSSL bignum and elliptic-curve calls for P-256 and P-384. The curve accessors build
 * their group once, on first use, and the point functions take the resulting Curve for its group
 * and coordinate width. OpenSSL failures there come back as an empty buffer, nullopt or a null
 * Point.
 */
#include "ossl.hpp"

#include <openssl/obj_mac.h>

namespace qw::sign::ossl {

SecretBytes to_fixed(const BIGNUM* b, std::size_t width) {
    SecretBytes out(width);
    // Pads with zeros on the left: the value 1 at width 32 becomes 31 zero bytes and 01. A number
    // too large for the width gives an empty result.
    if (BN_bn2binpad(b, out.data(), static_cast<int>(width)) < 0) return {};
    return out;
}

namespace {
Curve make_curve(int nid, std::size_t size) {
    EC_GROUP* g = EC_GROUP_new_by_curve_name(nid);
    // The order is borrowed from the group and stays valid only while the group exists.
    return Curve{g, g ? EC_GROUP_get0_order(g) : nullptr, size};
}
}  // namespace

const Curve& p256() {
    static const Curve c = make_curve(NID_X9_62_prime256v1, 32);
    return c;
}
const Curve& p384() {
    static const Curve c = make_curve(NID_secp384r1, 48);
    return c;
}

std::optional<Bytes> public_point(const Curve& curve, const BIGNUM* scalar) {
    BnCtx ctx(BN_CTX_new());
    Point q(EC_POINT_new(curve.group));
    if (!ctx || !q || !EC_POINT_mul(curve.group, q.get(), scalar, nullptr, nullptr, ctx.get())) return std::nullopt;
    Bytes out(1 + 2 * curve.size);
    if (EC_POINT_point2oct(curve.group, q.get(), POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(), ctx.get()) !=
        out.size())
        return std::nullopt;
    return out;
}

Point decode_point(const Curve& curve, BytesView b) {
    if (b.empty()) return nullptr;
    const std::size_t n = curve.size;
    BnCtx ctx(BN_CTX_new());
    Point p(EC_POINT_new(curve.group));
    if (!ctx || !p) return nullptr;
    const std::uint8_t form = b[0];
    // For P-256 that is 33 bytes, or 65 uncompressed; the one-byte encoding of infinity fits
    // neither.
    const bool compressed = (form == 2 || form == 3 || form == 5) && b.size() == 1 + n;
    const bool uncompressed = form == 4 && b.size() == 1 + 2 * n;
    if (!compressed && !uncompressed) return nullptr;
    Bytes enc(b.begin(), b.end());
    if (form == 5) enc[0] = 2;
    if (!EC_POINT_oct2point(curve.group, p.get(), enc.data(), enc.size(), ctx.get())) return nullptr;
    if (form == 5) {
        // The compact form stands for the smaller of the two y values of x.
        Bn y = bn(), field = bn(), other = bn();
        if (!y || !field || !other ||
            !EC_POINT_get_affine_coordinates(curve.group, p.get(), nullptr, y.get(), ctx.get()) ||
            !EC_GROUP_get_curve(curve.group, field.get(), nullptr, nullptr, ctx.get()) ||
            !BN_sub(other.get(), field.get(), y.get()))
            return nullptr;
        // Form 2 gave the even y. The field prime is odd, so p - y is the odd root, which form 3
        // selects.
        if (BN_cmp(other.get(), y.get()) < 0) {
            enc[0] = 3;
            if (!EC_POINT_oct2point(curve.group, p.get(), enc.data(), enc.size(), ctx.get())) return nullptr;
        }
    }
    if (EC_POINT_is_at_infinity(curve.group, p.get()) || EC_POINT_is_on_curve(curve.group, p.get(), ctx.get()) != 1)
        return nullptr;
    return p;
}

}  // namespace qw::sign::ossl
