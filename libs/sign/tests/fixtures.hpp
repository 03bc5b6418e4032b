// Keys built in code for tests that need a key but not a particular one.
#pragma once

#include "quirewell/sign/keys.hpp"

namespace qw::sign::test {

// The PKCS #8 form of an EC key with the given scalar (the curve named in the algorithm only).
inline Bytes ec_pkcs8(std::string_view curve, BytesView scalar) {
    return der::sequence({der::small_integer(0), der::sequence({der::oid(oids::kEcPublicKey), der::oid(curve)}),
                          der::octet_string(der::sequence({der::small_integer(1), der::octet_string(scalar)}))});
}
inline Bytes p256_pkcs8(BytesView scalar) { return ec_pkcs8(oids::kP256, scalar); }

// A P-256 key whose scalar is 32 bytes of `fill`.
inline PrivateKey p256_key(std::uint8_t fill) { return *PrivateKey::from_pkcs8(p256_pkcs8(Bytes(32, fill))); }

}  // namespace qw::sign::test
