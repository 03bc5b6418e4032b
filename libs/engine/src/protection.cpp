/*
 * Turns a password request into encryption settings and sets them on a document. The request is
 * checked first, then two random blocks are drawn, then the settings are filled in, so a refused
 * request reaches neither the random source nor the document. The random blocks come from a keyed
 * hash whose state is split: the key belongs to the thread, the seed and use counter to the edit
 * context.
 */
#include "quirewell/engine/protection.hpp"

#include <algorithm>
#include <cstring>

#include "quirewell/crypt/primitives.hpp"
#include "quirewell/crypt/security.hpp"
#include "quirewell/sign/bytes.hpp"

namespace qw::engine {
namespace {

constexpr std::uint8_t kAes256 = 3;

// Accepts space to tilde. Bytes from 0x80 up fail whether char is signed or not, and empty text
// passes.
bool plain_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// The keyed hash's key, read once per thread; k0 moves on with every output.
struct ThreadKey {
    bool ready = false;
    std::uint64_t k0 = 0, k1 = 0;
};

// Puts the first byte lowest whatever the machine's own byte order: bytes 1, 2 and then zeros read
// as 513.
std::uint64_t read_le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void write_le64(std::uint64_t v, std::uint8_t* p) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// Without a permissions password nothing is restricted, so every bit is set. Otherwise the
// printing and changes levels index the tables, and a level past the end of its table grants
// nothing.
std::uint32_t ProtectRequest::permission_word() const {
    if (!permissions_password) return 0xFFFFFFFFu;
    constexpr std::uint32_t kPrinting[] = {0, permission::kPrint, permission::kPrint | permission::kPrintHigh};
    constexpr std::uint32_t kChanges[] = {
        0,
        permission::kAssemble,
        permission::kFillIn,
        permission::kFillIn | permission::kAnnotate,
        permission::kFillIn | permission::kAnnotate | permission::kModify,
    };
    std::uint32_t p = 0;
    if (printing < std::size(kPrinting)) p |= kPrinting[printing];
    if (changes < std::size(kChanges)) p |= kChanges[changes];
    // Allowing copying grants accessibility as well, even when allow_accessibility is false.
    if (allow_copy) p |= permission::kCopy | permission::kAccessible;
    if (allow_accessibility) p |= permission::kAccessible;
    return p;
}

Result<void> check_protect_request(const ProtectRequest& request) {
    const auto& open = request.open_password;
    const auto& permissions = request.permissions_password;
    if (!open && !permissions)
        return std::unexpected(
            Error::protection("enter a password to open the document, a permissions password, or both"));
    // Comes before the test for empty passwords, so two empty ones are reported as equal.
    if (open && permissions && *open == *permissions)
        return std::unexpected(
            Error::protection("the open password and the permissions password must be different"));
    if ((open && open->empty()) || (permissions && permissions->empty()))
        return std::unexpected(Error::protection("passwords can't be empty"));
    if (request.method != kAes256) {
        // Goes over pointers to the two optionals, so the passwords are not copied; an absent one
        // is skipped.
        for (const auto* password : {&open, &permissions})
            if (*password && !plain_ascii(**password))
                return std::unexpected(
                    Error::protection("this compatibility level supports only plain ASCII passwords; use AES-256 "
                                      "(Acrobat X and later)"));
    }
    // Any other level would write an /Encrypt dictionary that nothing can open.
    if (request.method > kAes256)
        return std::unexpected(
            Error::protection(fmt::format("unknown compatibility level {}", static_cast<int>(request.method))));
    return {};
}

// Builds a block from four 8-byte hashes, each over the seed and the counter mixed with the round
// number. The thread's first call reads 16 bytes from the system as the key; if that fails, ready
// stays false and the next call tries again.
Result<RandomBlock> random_bytes(EditContext& context) {
    thread_local ThreadKey key;
    if (!key.ready) {
        auto fresh = sign::random_bytes();
        if (!fresh) return std::unexpected(Error::protection("the system's random source failed"));
        key.k0 = read_le64(fresh->data());
        key.k1 = read_le64(fresh->data() + 8);
        key.ready = true;
    }
    RandomBlock out{};
    const std::uint64_t seed = context.seed, uses = context.seed_uses;
    for (std::uint64_t i = 0; i < 4; ++i) {
        std::uint8_t input[16];
        write_le64(seed ^ i, input);
        write_le64(uses + i, input + 8);
        key.k0 += 1;
        const std::uint64_t h = crypt::siphash(
            1, 3, key.k0, key.k1, crypt::BytesView(reinterpret_cast<const char*>(input), sizeof input));
        write_le64(h, out.data() + 8 * i);
    }
    // Each block uses four counter values: starting from 0 it takes 0 to 3, and the next block
    // takes 4 to 7.
    context.seed_uses = uses + 4;
    return out;
}

// The high half of each byte comes first, so 0xAF gives "af".
std::string hex_lower(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
    return out;
}

Result<crypt::ProtectionSettings> protection_settings(const ProtectRequest& request, EditContext& context) {
    if (auto checked = check_protect_request(request); !checked) return std::unexpected(checked.error());
    auto seed = random_bytes(context);
    if (!seed) return std::unexpected(seed.error());
    // Drawn even when a permissions password makes it unneeded, so every request that gets this
    // far moves the counter on by the same amount.
    auto owner_random = random_bytes(context);
    if (!owner_random) return std::unexpected(owner_random.error());

    crypt::ProtectionSettings settings;
    settings.seed = *seed;
    settings.user_password = request.open_password.value_or("");
    // Without a permissions password the owner password is a random one in hex, not an empty
    // string.
    settings.owner_password = request.permissions_password ? *request.permissions_password : hex_lower(*owner_random);
    // The cast keeps the bits: with all of them set the value is -1.
    settings.permissions = static_cast<std::int32_t>(request.permission_word());
    settings.method = static_cast<crypt::ProtectionMethod>(request.method);
    settings.encrypt_metadata = request.encrypt_metadata;
    return settings;
}

// The settings are complete before set_encryption runs, so errors up to that point leave the
// document as it was.
Result<void> protect_with_password(cos::Document& document, const ProtectRequest& request, EditContext& context) {
    auto settings = protection_settings(request, context);
    if (!settings) return std::unexpected(settings.error());
    if (auto set = document.set_encryption(*settings); !set)
        return std::unexpected(Error::protection(cos::to_string(set.error())));
    return {};
}

}  // namespace qw::engine
