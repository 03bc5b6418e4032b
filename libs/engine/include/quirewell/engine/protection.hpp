// Password protection inside an edit: the request's checks, the permission word, and the random
// values of the encryption set-up.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "quirewell/cos/document.hpp"
#include "quirewell/crypt/security.hpp"
#include "quirewell/engine/edit_context.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/error.hpp"

namespace qw::engine {

using RandomBlock = std::array<std::uint8_t, 32>;

// Protection with that text when the request can't be carried out.
Result<void> check_protect_request(const ProtectRequest& request);

// Four keyed-hash outputs of the context's seed and use counter, under a key read once per thread
// from the system's random source; the counter grows by 4. Fails only when that source fails.
Result<RandomBlock> random_bytes(EditContext& context);

// Two lower-case hexadecimal digits per byte.
std::string hex_lower(std::span<const std::uint8_t> bytes);

// The checked request as the encryption set-up takes it: passwords, permission word, method and
// a fresh seed. Draws twice from the context (the seed, then the bytes of a missing owner password).
Result<crypt::ProtectionSettings> protection_settings(const ProtectRequest& request, EditContext& context);

// Checks the request and sets up the document's new encryption for its next write. Without a
// permissions password the owner password is random and told to nobody.
Result<void> protect_with_password(cos::Document& document, const ProtectRequest& request, EditContext& context);

}  // namespace qw::engine
