// New self-signed digital IDs: a fresh key and a certificate for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quirewell/sign/error.hpp"
#include "quirewell/sign/pkcs12.hpp"

namespace qw::sign {

enum class KeyKind : std::uint8_t { Rsa2048, Rsa3072, Rsa4096, P256 };

// "rsa2048", "rsa3072", "rsa4096" or "p256"; none for any other word.
std::optional<KeyKind> key_kind_named(std::string_view word);

struct NewIdRequest {
    std::string name;  // the certificate's common name, already trimmed and not empty
    std::string unit, organization, email, country;
    KeyKind key = KeyKind::Rsa2048;
    std::uint32_t years = 5;  // validity from `now`
    std::int64_t now = 0;     // Unix seconds
};

// A new key and a self-signed certificate for it. The 8-byte serial is the start of SHA-256 over
// the name and `now` (64-bit big-endian), so the same name in the same second gets the same serial.
// The name is also the ID's label.
Result<DigitalId> create_digital_id(const NewIdRequest& request);

}  // namespace qw::sign
