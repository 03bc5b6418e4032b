// PKCS #12 digital IDs: reading the common layouts, writing one, and their password-based cryptography.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/sign/certificate.hpp"
#include "quirewell/sign/signature.hpp"

namespace qw::sign {

struct DigitalId {
    PrivateKey key;
    Certificate certificate;
    std::vector<Certificate> chain;
    std::optional<std::string> name;
};

namespace pkcs12 {

// A file may ask for any iteration count; more than this would keep opening it busy for hours.
inline constexpr std::uint64_t kMaxIterations = 10'000'000;

struct Bag {
    enum class Kind { Key, Certificate };
    Kind kind = Kind::Certificate;
    SecretBytes bytes;  // PKCS #8 PrivateKeyInfo (decrypted) or certificate DER
    std::optional<Bytes> local_key_id;
    std::optional<std::string> friendly_name;
};

Result<DigitalId> read(BytesView data, std::string_view password);
Result<Bytes> write(const DigitalId& id, std::string_view password);

// Appends the usable bags of one SafeContents.
Result<void> read_safe_contents(BytesView bytes, std::string_view password, std::vector<Bag>& bags);
// The certificates of the certificate bags that read, each with its bag; the bags must outlive the result.
std::vector<std::pair<Certificate, const Bag*>> certificate_bags(const std::vector<Bag>& bags);
Bytes cert_bag(BytesView certificate, BytesView attributes, bool with_attributes);
std::optional<std::size_t> find_by_public_key(const std::vector<std::pair<Certificate, const Bag*>>& certificates,
                                              const PrivateKey& key);
std::optional<std::string> id_name(const Bag& key_bag,
                                   const std::vector<std::pair<Certificate, const Bag*>>& certificates,
                                   std::size_t index);

// ---- password-based cryptography ----
enum class Cipher { Aes128Cbc, Aes192Cbc, Aes256Cbc, TripleDesCbc, Rc2Cbc };

Result<SecretBytes> decrypt_content(const der::Element& algorithm, std::string_view password, BytesView ciphertext);
Result<SecretBytes> decrypt(Cipher cipher, unsigned rc2_effective_bits, BytesView key, BytesView iv, BytesView ciphertext);
// SEQUENCE { AlgorithmIdentifier (PBES2, PBKDF2-HMAC-SHA256 2048, AES-256-CBC), OCTET STRING ciphertext }.
Result<Bytes> encrypt_pbes2(std::string_view password, BytesView plaintext);
// RFC 7292 appendix B.2; `id` 1 key, 2 IV, 3 MAC key.
SecretBytes kdf(DigestAlgorithm digest, BytesView password, BytesView salt, std::uint8_t id, std::uint32_t iterations,
                std::size_t length);
// UTF-16 big-endian followed by two zero bytes.
SecretBytes bmp_password(std::string_view password);
Result<Bytes> hmac(DigestAlgorithm digest, BytesView key, BytesView data);
SecretBytes pbkdf2(DigestAlgorithm prf, BytesView password, BytesView salt, std::uint32_t iterations, std::size_t length);

}  // namespace pkcs12
}  // namespace qw::sign
