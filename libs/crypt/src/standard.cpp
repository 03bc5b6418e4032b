// Password checks and key derivation of the Standard security handler.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <stringprep.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/crypt/security.hpp"

namespace qw::crypt {
namespace {

constexpr std::size_t kPasswordBytes = 32;  // revisions 2 to 4 use at most 32 password bytes

// A short password is filled up from the start of this table. The same 32 bytes are the RC4
// plaintext behind a revision 2 /U and open the MD5 input behind a later one, so changing one byte
// breaks every key and check below revision 5.
constexpr unsigned char kPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

BytesView padding() { return BytesView(reinterpret_cast<const char*>(kPadding), sizeof kPadding); }

// The byte order is fixed here and does not depend on the host: 0xFFFFFFFC is appended as FC FF FF
// FF.
void append_le32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Works on a copy, so the caller's key stays intact for the next round. With x = 0 the copy equals
// the key, which lets the owner loop count down to 0 without a special case.
Bytes xored(BytesView key, std::uint8_t x) {
    Bytes k(key);
    for (char& c : k) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ x);
    return k;
}

// The size tests run before memcmp, so a stored value shorter than n bytes counts as a mismatch
// and is not read past its end.
bool equal_prefix(BytesView a, BytesView b, std::size_t n) {
    return a.size() >= n && b.size() >= n && std::memcmp(a.data(), b.data(), n) == 0;
}

}  // namespace

// PasswordRejected needs a fixed sentence because open() raises it with empty text; the other
// kinds carry their own.
std::string to_string(const Error& error) {
    switch (error.kind) {
        case Error::Kind::PasswordRejected: return "the password is incorrect";
        case Error::Kind::Unsupported:
        case Error::Kind::Malformed: return error.text;
    }
    return error.text;
}

// open() treats a missing password as an empty one and reports both as PasswordRejected. The
// caller therefore has to say here whether a password was given, so that the user is either asked
// for one or told it was wrong.
cos::Error to_cos_error(const Error& error, bool password_given) {
    switch (error.kind) {
        case Error::Kind::PasswordRejected:
            return password_given ? cos::Error::wrong_password() : cos::Error::password_required();
        case Error::Kind::Unsupported:
            return cos::Error::unsupported_security(fmt::format("unsupported security handler: {}", error.text));
        case Error::Kind::Malformed:
            return cos::Error::unsupported_security(fmt::format("malformed encryption dictionary: {}", error.text));
    }
    return cos::Error::unsupported_security(error.text);
}

// Returns exactly 32 bytes: a 4-byte password takes 28 bytes of padding, one of 32 or more takes
// none. Cutting first keeps the subtraction from wrapping below zero.
Bytes pad_password(BytesView password) {
    Bytes out(password.substr(0, kPasswordBytes));
    out.append(padding().substr(0, kPasswordBytes - out.size()));
    return out;
}

// Code points from 256 up are dropped and use up none of the 32 places, since the limit is tested
// on the output: "a€b" gives the two bytes "ab", while U+00E9 becomes the single byte E9.
Bytes password_bytes(std::string_view utf8) {
    Bytes out;
    for (char32_t c : cos::utf8_codepoints(utf8)) {
        if (out.size() == kPasswordBytes) break;
        if (c < 256) out.push_back(static_cast<char>(c));
    }
    return out;
}

// Converts bits to bytes, so the result lies between 5 and 16; 120 gives 15. Clamping before the
// cast keeps a negative length from turning into a huge size. Revision 2 ignores the stored
// length.
std::size_t key_length(const EncryptionParams& params) {
    if (params.r == 2) return 5;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(params.length, 40, 128) / 8);
}

// The 50 extra rounds rehash the full 16-byte digest and the cut to key length comes last, whereas
// file_key() feeds just n bytes into each round. The two loops can't be merged.
Bytes owner_key(BytesView owner_password, const EncryptionParams& params) {
    Bytes h = md5(pad_password(owner_password));
    if (params.r >= 3)
        for (int i = 0; i < 50; ++i) h = md5(h);
    h.resize(std::min(key_length(params), h.size()));
    return h;
}

// The order of the appended parts is part of the key definition. encrypt_metadata is a separate
// argument, not read from params, so that authenticate_user() can try both readings of it.
Bytes file_key(BytesView password, const EncryptionParams& params, BytesView file_id, bool encrypt_metadata) {
    const std::size_t n = key_length(params);
    Bytes input = pad_password(password);
    input.append(BytesView(params.o).substr(0, 32));
    // The cast keeps the two's complement bits, so /P -4 enters the hash as FC FF FF FF.
    append_le32(input, static_cast<std::uint32_t>(params.p));
    input.append(file_id);
    if (params.r >= 4 && !encrypt_metadata) input.append("\xff\xff\xff\xff");
    Bytes h = md5(input);
    if (params.r >= 3)
        for (int i = 0; i < 50; ++i) h = md5(BytesView(h).substr(0, n));
    h.resize(std::min(n, h.size()));
    return h;
}

// Revision 2 yields 32 significant bytes. Later revisions yield 16, and the zeros appended at the
// end merely bring the value to 32, which is why check_user_password() compares fewer bytes there.
Bytes compute_u(BytesView key, const EncryptionParams& params, BytesView file_id) {
    if (params.r == 2) return rc4(key, padding());
    Bytes input(padding());
    input.append(file_id);
    Bytes u = rc4(key, md5(input));
    // Together with the call above this makes 20 RC4 passes, the first with the plain key and the
    // rest with it XORed by 1 to 19.
    for (std::uint8_t i = 1; i <= 19; ++i) u = rc4(xored(key, i), u);
    u.append(16, '\0');
    return u;
}

// The file key has to be derived before the password can be tested, so a match hands back that key
// and callers need no second derivation.
std::optional<Bytes> check_user_password(BytesView password, const EncryptionParams& params, BytesView file_id,
                                         bool encrypt_metadata) {
    Bytes key = file_key(password, params, file_id, encrypt_metadata);
    const std::size_t n = params.r == 2 ? 32 : 16;
    if (equal_prefix(compute_u(key, params, file_id), params.u, n)) return key;
    return std::nullopt;
}

std::optional<Bytes> authenticate_user(BytesView password, const EncryptionParams& params, BytesView file_id) {
    if (auto key = check_user_password(password, params, file_id, params.encrypt_metadata)) return key;
    // Second try for files whose key was made without the four FF bytes although their metadata
    // flag is false. From revision 4 on the flag changes the key; below that a retry would repeat
    // the same computation.
    if (params.r >= 4 && !params.encrypt_metadata) return check_user_password(password, params, file_id, true);
    return std::nullopt;
}

// /O holds the padded user password encrypted under the owner key. Decrypting it gives 32 bytes
// that pad_password() leaves as they are, and these then go through the user check. A wrong owner
// password gives other bytes, which fail there.
std::optional<Bytes> authenticate_owner(BytesView password, const EncryptionParams& params, BytesView file_id) {
    const Bytes key = owner_key(password, params);
    Bytes user = params.o.substr(0, 32);
    if (params.r == 2) {
        user = rc4(key, user);
    } else {
        // RC4 undoes itself when run again with the same key, so 20 passes with the XOR values 19
        // down to 0 recover the user password.
        for (int i = 19; i >= 0; --i) user = rc4(xored(key, static_cast<std::uint8_t>(i)), user);
    }
    return authenticate_user(user, params, file_id);
}

// Falls back to the unprepared bytes when SASLprep rejects the input or the input holds a NUL, at
// which the C string would end early. The size limit applies to the prepared bytes, not to
// characters.
Bytes prepare_password_aes256(std::string_view utf8) {
    Bytes out(utf8);
    char* prepared = nullptr;
    const std::string in(utf8);  // stringprep wants a terminated string
    if (in.find('\0') == std::string::npos &&
        stringprep_profile(in.c_str(), &prepared, "SASLprep", Stringprep_profile_flags(0)) == STRINGPREP_OK &&
        prepared) {
        out = prepared;
    }
    std::free(prepared);
    if (out.size() > kMaxAes256Password) out.resize(kMaxAes256Password);
    return out;
}

namespace {

// With these deleters each early return in hash_2b() still releases its OpenSSL contexts.
struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct DigestFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

unsigned char* u8(Bytes& b) { return reinterpret_cast<unsigned char*>(b.data()); }
const unsigned char* u8(BytesView b) { return reinterpret_cast<const unsigned char*>(b.data()); }

}  // namespace

// Revision 5 stops after one SHA-256; revision 6 goes on with the rounds below. user_key_data is
// empty for the user password and the first 48 bytes of /U for the owner password.
Bytes hash_2b(BytesView password, BytesView salt, BytesView user_key_data, std::int64_t revision) {
    Bytes input(password);
    input.append(salt);
    input.append(user_key_data);
    Bytes k = sha256(input);
    if (revision == 5) return k;
    // One cipher context and one context per digest serve every round, and the buffers are kept:
    // made afresh they were a dozen allocations a round, and a check runs 64 rounds or more.
    const Bytes failed(32, '\0');  // the platform cipher failed
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> cipher(EVP_CIPHER_CTX_new());
    // Fetched once: those named by their old-style handles are fetched again at every start.
    static const std::array<const EVP_MD*, 3> kinds = [] {
        // The order matters: the index is the remainder modulo 3 computed in each round, so 0
        // picks SHA-256, 1 SHA-384 and 2 SHA-512.
        std::array<const EVP_MD*, 3> k = {EVP_MD_fetch(nullptr, "SHA2-256", nullptr), EVP_MD_fetch(nullptr, "SHA2-384", nullptr),
                                          EVP_MD_fetch(nullptr, "SHA2-512", nullptr)};
        // A fetch returns null when no provider offers the algorithm; the built-in handle then
        // takes its place.
        const std::array<const EVP_MD*, 3> old = {EVP_sha256(), EVP_sha384(), EVP_sha512()};
        for (std::size_t i = 0; i < k.size(); ++i)
            if (!k[i]) k[i] = old[i];
        return k;
    }();
    static const EVP_CIPHER* const aes128 = [] {
        const EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
        return c ? c : EVP_aes_128_cbc();
    }();
    std::array<std::unique_ptr<EVP_MD_CTX, DigestFree>, 3> digests;
    // Records which contexts already hold their digest, since a digest's first use can come in any
    // round.
    std::array<bool, 3> digest_set{};
    for (auto& d : digests) d.reset(EVP_MD_CTX_new());
    if (!cipher || !digests[0] || !digests[1] || !digests[2]) return failed;
    bool cipher_set = false;
    Bytes unit, k1, e;
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    // The first 64 rounds are unconditional, and the short circuit keeps e.back() from being read
    // while e is still empty. After that the last byte of e decides: at round 64 a value of 33
    // continues and 32 stops. A byte is at most 255, so the loop ends by round 287.
    for (int round = 0; round < 64 || static_cast<std::uint8_t>(e.back()) > round - 32; ++round) {
        unit.assign(password);
        unit.append(k);
        unit.append(user_key_data);
        k1.clear();
        for (int i = 0; i < 64; ++i) k1.append(unit);
        // The cipher reads 32 bytes of k as key and IV, and OpenSSL takes lengths as int; the 16
        // leaves room for the extra block reserved in e.
        if (k.size() < 32 || k1.size() > INT_MAX - 16) return failed;
        // AES-128-CBC keyed by K's first 16 bytes, the next 16 the IV, no padding: K1 is 64 copies
        // of one unit, so a whole number of blocks.
        const unsigned char* key = u8(BytesView(k));
        // Passing null for the cipher after the first round keeps the algorithm and replaces just
        // the key and IV.
        const int init = EVP_EncryptInit_ex2(cipher.get(), cipher_set ? nullptr : aes128, key, key + 16, nullptr);
        cipher_set = true;
        e.resize(k1.size() + 16);
        int len = 0, tail = 0;
        if (init != 1 || EVP_CIPHER_CTX_set_padding(cipher.get(), 0) != 1 ||
            EVP_EncryptUpdate(cipher.get(), u8(e), &len, u8(BytesView(k1)), static_cast<int>(k1.size())) != 1 ||
            EVP_EncryptFinal_ex(cipher.get(), u8(e) + len, &tail) != 1)
            return failed;
        e.resize(static_cast<std::size_t>(len + tail));
        if (e.size() < 16) return failed;
        // The first 16 bytes as a big number modulo 3 equal their byte sum modulo 3.
        unsigned sum = 0;
        // 256 leaves remainder 1 when divided by 3, so a byte's position does not matter. A sum of
        // 2000 leaves 2 and selects SHA-512.
        for (std::size_t i = 0; i < 16; ++i) sum += static_cast<std::uint8_t>(e[i]);
        const std::size_t which = sum % 3;
        EVP_MD_CTX* digest = digests[which].get();
        const int started = EVP_DigestInit_ex2(digest, digest_set[which] ? nullptr : kinds[which], nullptr);
        digest_set[which] = true;
        unsigned int n = 0;
        if (started != 1 || EVP_DigestUpdate(digest, e.data(), e.size()) != 1 ||
            EVP_DigestFinal_ex(digest, out.data(), &n) != 1)
            return failed;
        // k now has 32, 48 or 64 bytes, so the unit built in the next round changes length with
        // the digest chosen.
        k.assign(reinterpret_cast<const char*>(out.data()), n);
    }
    k.resize(32);
    return k;
}

// There are three outcomes: an error for fields that are too short, an empty optional for a wrong
// password, and the file key. /O and /U are laid out as a 32-byte hash, an 8-byte salt for
// checking and an 8-byte salt for the key.
Result<std::optional<Bytes>> check_password_aes256(BytesView password, const EncryptionParams& params, bool owner) {
    if (params.o.size() < 48 || params.u.size() < 48)
        return std::unexpected(Error{Error::Kind::Malformed, "/O and /U must be 48 bytes for R5/R6"});
    const BytesView stored = owner ? BytesView(params.o) : BytesView(params.u);
    const BytesView user_data = owner ? BytesView(params.u).substr(0, 48) : BytesView();
    const Bytes h = hash_2b(password, stored.substr(32, 8), user_data, params.r);
    if (!equal_prefix(h, stored, 32)) return std::optional<Bytes>();
    const BytesView wrapped = owner ? BytesView(params.oe) : BytesView(params.ue);
    // Tested after the password has matched, so a wrong password is reported as wrong even if /OE
    // or /UE is too short.
    if (wrapped.size() < 32) return std::unexpected(Error{Error::Kind::Malformed, "/OE or /UE must be 32 bytes"});
    // The second salt makes this hash differ from the stored one; it is the AES key that unwraps
    // the file key.
    const Bytes intermediate = hash_2b(password, stored.substr(40, 8), user_data, params.r);
    return std::optional<Bytes>(aes_cbc_decrypt(intermediate, Bytes(16, '\0'), wrapped.substr(0, 32), false));
}

// The owner password is tried before the user password, so one that fits both opens with owner
// rights. An empty /Filter is accepted as Standard.
Result<SecurityHandler> open(const EncryptionParams& params, BytesView file_id,
                             std::optional<std::string_view> password) {
    if (!params.filter.empty() && params.filter != "Standard")
        return std::unexpected(
            Error{Error::Kind::Unsupported, fmt::format("/Filter /{}", cos::utf8_lossy(params.filter))});
    if (params.r < 2 || params.r > 6)
        return std::unexpected(Error{Error::Kind::Unsupported, fmt::format("revision {}", params.r)});
    const std::string_view text = password.value_or(std::string_view());

    SecurityHandler handler{params, {}, false};
    if (params.r <= 4) {
        const Bytes pw = password_bytes(text);
        if (auto key = authenticate_owner(pw, params, file_id)) {
            handler.file_key = std::move(*key);
            return handler;
        }
        if (auto key = authenticate_user(pw, params, file_id)) {
            handler.file_key = std::move(*key);
            handler.opened_with_user_password = true;
            return handler;
        }
        return std::unexpected(Error{Error::Kind::PasswordRejected, {}});
    }
    const Bytes pw = prepare_password_aes256(text);
    for (bool owner : {true, false}) {
        auto key = check_password_aes256(pw, params, owner);
        // A malformed dictionary ends the search at once; an empty optional moves on to the user
        // password.
        if (!key) return std::unexpected(key.error());
        if (*key) {
            handler.file_key = std::move(**key);
            handler.opened_with_user_password = !owner;
            return handler;
        }
    }
    return std::unexpected(Error{Error::Kind::PasswordRejected, {}});
}

}  // namespace qw::crypt
