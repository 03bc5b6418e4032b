// Digests, algorithm identifiers, signing and verification.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/sign/keys.hpp"

namespace qw::sign {

enum class SignatureScheme : std::uint8_t { RsaPkcs1v15 = 0, RsaPss = 1, Ecdsa = 2 };

// SHA-256, -384, -512; any other value is SHA-1. The pieces are hashed as one message.
Bytes digest(DigestAlgorithm algorithm, std::initializer_list<BytesView> pieces);
Bytes digest(DigestAlgorithm algorithm, const std::vector<BytesView>& pieces);
std::size_t digest_length(DigestAlgorithm algorithm);
// Unknown for anything but the four digest OIDs.
DigestAlgorithm digest_algorithm_from_oid(std::string_view oid);
std::string_view digest_oid(DigestAlgorithm algorithm);

// The AlgorithmIdentifier of the signature sign_message makes with these arguments.
Bytes signature_algorithm_id(const PrivateKey& key, DigestAlgorithm digest);
Bytes signature_algorithm_id(const PublicKey& key, DigestAlgorithm digest);
// Scheme and digest; the digest is Unknown where it comes from the SignerInfo.
Result<std::pair<SignatureScheme, DigestAlgorithm>> read_signature_algorithm(const der::Element& algorithm);

// Signs the message itself (it is hashed here); SHA-1 is refused. ECDSA is deterministic.
Result<Bytes> sign_message(const PrivateKey& key, DigestAlgorithm digest, BytesView message);

// Checks a signature over an already computed digest; an unusable key is an error, a bad
// signature is false.
Result<bool> verify_digest(const PublicKey& key, SignatureScheme scheme, DigestAlgorithm algorithm, BytesView digest,
                           BytesView signature);

}  // namespace qw::sign
