// The Standard security handler (revisions 2 to 6): opening, per-object transformation, protection.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/error.hpp"
#include "quirewell/cos/object.hpp"
#include "quirewell/crypt/primitives.hpp"

namespace qw::crypt {

// How one string or stream is transformed.
enum class CryptMethod : std::uint8_t { None = 0, Rc4 = 1, AesV2 = 2, AesV3 = 3 };

struct CryptFilter {
    Bytes name;
    CryptMethod method = CryptMethod::None;
    friend bool operator==(const CryptFilter&, const CryptFilter&) = default;
};

// The values of an /Encrypt dictionary, defaults filled in.
struct EncryptionParams {
    Bytes filter;                  // empty when missing
    std::int64_t v = 0;
    std::int64_t r = 0;
    std::int64_t length = 40;      // key length in bits
    std::int32_t p = -1;
    bool encrypt_metadata = true;
    Bytes o, u, oe, ue, perms;
    std::vector<CryptFilter> crypt_filters;
    Bytes stm_f = "Identity";
    Bytes str_f = "Identity";
    Bytes eff;
    friend bool operator==(const EncryptionParams&, const EncryptionParams&) = default;
};

// Immutable once made; documents share it through a shared_ptr.
struct SecurityHandler {
    EncryptionParams params;
    Bytes file_key;
    bool opened_with_user_password = false;
};

enum class Target { String, Stream, EmbeddedFile, Named };

struct Error {
    enum class Kind { PasswordRejected, Unsupported, Malformed };
    Kind kind = Kind::PasswordRejected;
    std::string text;  // Unsupported, Malformed
    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);

template <typename T>
using Result = std::expected<T, Error>;

// The file layer's error for a failed open; `password_given` tells a missing password from a wrong one.
cos::Error to_cos_error(const Error& error, bool password_given);

// ---- Reading the /Encrypt dictionary ----

// Answers the object an indirect reference names, or nothing when it is missing.
using Resolver = std::function<std::optional<cos::Object>(cos::ObjectId)>;

// Reads the parameters; /V, /R, /P, /Length, /O, /U, /OE, /UE, /Perms and /CF may be indirect and
// go through `resolve` (no resolver: references count as missing).
EncryptionParams read_encryption_params(const cos::Dictionary& encrypt, const Resolver& resolve = nullptr);

// The first element of the trailer's /ID when it is a direct string, else empty.
Bytes file_identifier(const cos::Dictionary& trailer);

// Checks the password (owner first, then user) and derives the file key. No password counts as
// the empty one here; the caller tells them apart in to_cos_error.
Result<SecurityHandler> open(const EncryptionParams& params, BytesView file_id,
                             std::optional<std::string_view> password);

// The whole step for a loader: read the dictionary, open, map the error to the file layer's.
cos::Result<SecurityHandler> open_encrypt_dictionary(const cos::Dictionary& encrypt, BytesView file_id,
                                                     std::optional<std::string_view> password,
                                                     const Resolver& resolve = nullptr);

// ---- Transforming objects ----

// `name` is the crypt filter name for Target::Named and is ignored otherwise.
CryptMethod select_method(const SecurityHandler& handler, Target target, BytesView name = {});
Bytes object_key(BytesView file_key, CryptMethod method, std::uint32_t number, std::uint16_t generation);
// Never fails; see the notes on AES data shorter than a block and on padding in the source.
Bytes crypt_data(BytesView file_key, CryptMethod method, std::uint32_t number, std::uint16_t generation,
                 BytesView data, bool encrypt);

// A transformed copy of an indirect object's value (strings, and stream data by /Filter, /Type and
// the handler's filters); `id` is the indirect object's own number and generation.
cos::Object crypt_object(const cos::Object& object, const SecurityHandler& handler, cos::ObjectId id,
                         bool decrypting);

// ---- The published algorithms, revisions 2 to 4 ----

// Characters below 256 as single bytes, others skipped, at most 32 bytes.
Bytes password_bytes(std::string_view utf8);
// The first 32 bytes, completed with the standard padding string.
Bytes pad_password(BytesView password);
// Key length in bytes: 5 for revision 2, else `length` clamped to 40..128 bits, over 8.
std::size_t key_length(const EncryptionParams& params);
// Algorithm 3, steps a to d.
Bytes owner_key(BytesView owner_password, const EncryptionParams& params);
// Algorithm 2.
Bytes file_key(BytesView password, const EncryptionParams& params, BytesView file_id, bool encrypt_metadata);
// Algorithm 4 (revision 2) or 5 (revisions 3 and 4): 32 bytes.
Bytes compute_u(BytesView file_key, const EncryptionParams& params, BytesView file_id);
// The file key when the password matches /U.
std::optional<Bytes> check_user_password(BytesView password, const EncryptionParams& params, BytesView file_id,
                                         bool encrypt_metadata);
// As check_user_password, retried as if metadata were encrypted for producers that left out the
// FF FF FF FF bytes.
std::optional<Bytes> authenticate_user(BytesView password, const EncryptionParams& params, BytesView file_id);
// Algorithm 7 recovery of the user password from /O; tried with authenticate_user.
std::optional<Bytes> authenticate_owner(BytesView password, const EncryptionParams& params, BytesView file_id);

// ---- Revisions 5 and 6 ----

constexpr std::size_t kMaxAes256Password = 127;  // the longest password the AES-256 algorithms use

// SASLprep (or the text as it is when that fails), cut to 127 bytes.
Bytes prepare_password_aes256(std::string_view utf8);
// Revision 5: one SHA-256; otherwise algorithm 2.B. 32 bytes.
Bytes hash_2b(BytesView password, BytesView salt, BytesView user_key_data, std::int64_t revision);
// The file key when `password` (prepared) is the owner (`owner` true) or user password.
Result<std::optional<Bytes>> check_password_aes256(BytesView password, const EncryptionParams& params, bool owner);

// ---- Protecting a document ----

enum class ProtectionMethod : std::uint8_t { Rc4_40 = 0, Rc4_128 = 1, Aes128 = 2, Aes256 = 3 };

struct ProtectionSettings {
    std::array<std::uint8_t, 32> seed{};  // fresh random bytes, one draw per request
    std::string user_password;            // UTF-8
    std::string owner_password;           // UTF-8
    std::int32_t permissions = -4;
    ProtectionMethod method = ProtectionMethod::Aes256;
    bool encrypt_metadata = true;
};

// /P from the requested bits: (permissions AND 0xF3C) OR 0xFFFFF0C0.
std::int32_t permission_bits(std::int32_t requested);

// The first `count` (at most 32) bytes of SHA-256 over seed, label and four zero bytes.
Bytes derive_bytes(std::span<const std::uint8_t, 32> seed, BytesView label, std::size_t count);

// A new handler for the request; deterministic given the seed and the identifier.
SecurityHandler setup(const ProtectionSettings& settings, BytesView file_id);

// The /Encrypt dictionary of a handler made by setup, keys in the order writers expect.
cos::Dictionary make_encrypt_dictionary(const SecurityHandler& handler);

// Numbers of the indirect objects an /Encrypt value reaches (the value itself when a reference):
// writers keep all of them plain and outside object streams, since /O, /U and /CF may be indirect.
std::vector<std::uint32_t> encrypt_object_numbers(const cos::Object& encrypt, const Resolver& resolve);

// A new 16-byte file identifier derived from the seed.
Bytes new_file_identifier(std::span<const std::uint8_t, 32> seed);

// The identifier for protecting a document: an existing two-element /ID stays (its first element's
// bytes when a string, else empty, are the key input); otherwise `new_id` is the array to put in
// the trailer, holding a new identifier twice.
struct ProtectionIdentifier {
    Bytes key_input;
    std::optional<cos::Object> new_id;
};
ProtectionIdentifier identifier_for_protection(const cos::Dictionary& trailer,
                                               std::span<const std::uint8_t, 32> seed);

}  // namespace qw::crypt
