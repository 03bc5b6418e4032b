/*
 * Checks the RC4, AES-CBC, digest, SipHash and password-hash functions against fixed byte strings
 * and, where a result can be reached in two ways, against each other. Known answers are mostly
 * written in hexadecimal and turned into raw bytes by one helper before they are compared. The AES
 * tests run both directions, and the last argument of those calls says whether padding is added on
 * the way in or taken off on the way out. Test data is built inside each test, so the order in
 * which the tests run does not matter.
 */
#include <gtest/gtest.h>

#include "quirewell/crypt/primitives.hpp"
#include "quirewell/crypt/security.hpp"

using namespace qw::crypt;

namespace {

// Reads two digits at a time, so "bbf3" becomes the bytes 0xbb and 0xf3. An odd last digit is
// ignored, and a pair that does not start like a number makes std::stoi throw.
Bytes unhex(std::string_view h) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    return out;
}

}  // namespace

TEST(Primitives, Rc4KnownVectors) {
    EXPECT_EQ(rc4("Key", "Plaintext"), unhex("bbf316e8d940af0ad3"));
    EXPECT_EQ(rc4("Secret", "Attack at dawn"), unhex("4543cb48deea40ac797757fb1333"));
    EXPECT_EQ(rc4("", "abc"), "abc");
}

TEST(Primitives, AesCbcMatchesPublishedVectors) {
    const Bytes iv = unhex("000102030405060708090a0b0c0d0e0f");
    // Two whole blocks, so the second one also checks that the first ciphertext block is chained
    // into it.
    const Bytes plain = unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    struct Case {
        Bytes key, cipher;
    } cases[] = {
        {unhex("2b7e151628aed2a6abf7158809cf4f3c"),
         unhex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2")},
        {unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"),
         unhex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(aes_cbc_encrypt(c.key, iv, plain, false), c.cipher);
        EXPECT_EQ(aes_cbc_decrypt(c.key, iv, c.cipher, false), plain);
        // Well-formed padding goes away, a malformed one stays.
        EXPECT_EQ(aes_cbc_decrypt(c.key, iv, aes_cbc_encrypt(c.key, iv, "hello", true), true), "hello");
        // The plaintext ends in 0x51, which is 81 and larger than a 16-byte block, so it cannot be
        // a padding length and all 32 bytes come back.
        EXPECT_EQ(aes_cbc_decrypt(c.key, iv, c.cipher, true), plain);
    }
}

TEST(Primitives, AesDecryptKeepsWholeBlocksAndOnlyValidPadding) {
    const Bytes key(16, 'k'), iv(16, '\0');
    EXPECT_EQ(aes_cbc_encrypt(key, iv, Bytes(16, 'a'), true).size(), 32u);  // a full padding block
    Bytes block(15, 'x');
    block.push_back(' ');  // last byte 0x20 is not padding
    // Encrypted without padding, so the decrypting calls below meet 0x20 (32, more than a block)
    // as the very last byte.
    const Bytes enc = aes_cbc_encrypt(key, iv, block, false);
    EXPECT_EQ(aes_cbc_decrypt(key, iv, enc, true), block);
    EXPECT_EQ(aes_cbc_decrypt(key, iv, enc + "tail", true), block);  // partial block dropped
    // Five bytes hold no whole block, so the result is empty rather than an error.
    EXPECT_EQ(aes_cbc_decrypt(key, iv, "short", true), "");
    // A short key is zero-filled to AES-128.
    EXPECT_EQ(aes_cbc_encrypt("k", iv, block, false), aes_cbc_encrypt(Bytes("k") + Bytes(15, '\0'), iv, block, false));
}

TEST(Primitives, HashesAndSipHash) {
    EXPECT_EQ(md5("abc"), unhex("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(sha256("abc"), unhex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(sha384("abc").size(), 48u);
    // Compares just the first 8 of the 64 digest bytes.
    EXPECT_EQ(sha512("abc").substr(0, 8), unhex("ddaf35a193617aba"));
    Bytes msg;
    for (int i = 0; i < 15; ++i) msg.push_back(static_cast<char>(i));
    // The reference SipHash-2-4 vector: key 00..0f, message 00..0e.
    EXPECT_EQ(siphash(2, 4, 0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull, msg), 0xa129ca6149be45e5ull);
}

TEST(Primitives, SipHash13KnownValues) {
    // Builds the bytes 0, 1, 2 and so on up to n - 1.
    auto counting = [](int n) {
        Bytes b;
        for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(i));
        return b;
    };
    struct Case {
        // The key as two little-endian words: key bytes 00 to 07 make k0 0x0706050403020100.
        std::uint64_t k0, k1;
        Bytes data;
        std::uint64_t hash;
    } cases[] = {
        {0, 0, "", 0xd1fba762150c532cull},
        {0, 0, "a", 0x407448d2b89b1813ull},
        {0, 0, counting(8), 0xead411e67ebe2eeaull},
        {0, 0, counting(15), 0xf30eb725bb91c9eaull},
        {0, 0, counting(64), 0x75e05fd5bbc870c6ull},
        {0, 0, "quirewell", 0xe740fa7167c2f09aull},
        {0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull, counting(64), 0xf17997ec4b4a6065ull},
    };
    // The data length is printed on failure because the cases share one source line.
    for (const auto& c : cases) EXPECT_EQ(siphash(1, 3, c.k0, c.k1, c.data), c.hash) << c.data.size();
}

TEST(Primitives, AesCbcHandlesEmptyAndLongInputs) {
    const Bytes key(32, 'K'), iv(16, 'i');
    EXPECT_EQ(aes_cbc_encrypt(key, iv, "", false), "");
    EXPECT_EQ(aes_cbc_encrypt(key, iv, "", true).size(), 16u);  // a whole padding block
    EXPECT_EQ(aes_cbc_decrypt(key, iv, aes_cbc_encrypt(key, iv, "", true), true), "");
    EXPECT_EQ(aes_cbc_decrypt(key, iv, "", true), "");
    // 100003 is 6250 blocks and 3 bytes, so padding adds 13 bytes and the ciphertext is 100016
    // long.
    Bytes big(100'003, 'p');
    // The cast keeps the low eight bits, so the pattern repeats after 256 bytes and neighbouring
    // blocks differ.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    const Bytes enc = aes_cbc_encrypt(key, iv, big, true);
    EXPECT_EQ(enc.size(), 100'016u);
    EXPECT_EQ(aes_cbc_decrypt(key, iv, enc, true), big);
    // A decrypted tail that only looks like padding in its last byte keeps every byte.
    Bytes fake(31, 'z');
    // The last byte claims two bytes of padding, but the one before it is 'z', not 0x02.
    fake.push_back('\x02');
    EXPECT_EQ(aes_cbc_decrypt(key, iv, aes_cbc_encrypt(key, iv, fake, false), true), fake);
}

TEST(Primitives, SipHashInPiecesEqualsOneCall) {
    Bytes msg;
    for (int i = 0; i < 41; ++i) msg.push_back(static_cast<char>(i * 7));
    // SipHash takes 8-byte words, so these lengths fall on, just below and past a word boundary.
    for (std::size_t length : {0u, 7u, 8u, 15u, 16u, 41u}) {
        const BytesView whole(msg.data(), length);
        const std::uint64_t expected = siphash(1, 3, 0, 0, whole);
        for (std::size_t a = 0; a <= length; ++a) {
            // The cuts at a and b may coincide or touch either end, so empty pieces are fed in as
            // well.
            for (std::size_t b = a; b <= length; b += 3) {
                SipHasher h(1, 3, 0, 0);
                h.update(whole.substr(0, a));
                h.update(whole.substr(a, b - a));
                h.update(whole.substr(b));
                EXPECT_EQ(h.finish(), expected) << length << " " << a << " " << b;
            }
        }
    }
    SipHasher h(2, 4, 0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull);
    // Fifteen one-byte updates must fill the words just as a single 15-byte call does.
    for (int i = 0; i < 15; ++i) h.update(Bytes(1, static_cast<char>(i)));
    EXPECT_EQ(h.finish(), 0xa129ca6149be45e5ull);
}

// The AES-256 password hash against values worked out by a separate implementation: with and
// without the user key data, a password of the longest length the rounds see, and revision 5's
// single digest. The same call twice must agree too, as the hash reuses its contexts.
TEST(Primitives, PasswordHashRevision6KnownValues) {
    const Bytes salt = unhex("0102030405060708");
    Bytes user_data;
    // Gives 3, 10, 17 and so on; it reaches 255 at i = 36 and wraps to 6 at i = 37.
    for (int i = 0; i < 48; ++i) user_data.push_back(static_cast<char>((i * 7 + 3) % 256));
    struct Case {
        Bytes password, salt, user_data;
        int revision;
        std::string_view expected;
    } cases[] = {
        {"", salt, "", 6, "8d1efb4f1bdbb651341704c2139de4f6be05d6d4609af56916b21646ed74825c"},
        {"user", salt, user_data, 6, "7f9734c6243d6c9413f0635c2c8feb104afc67a7216e2039cd538ca0225c3261"},
        {Bytes(127, 'u'), Bytes(8, '\xff'), user_data, 6, "46eb6886094ead29acdc37ca5dd614ff01d9d5e8e53eac191bccfb31e5561be7"},
        {"abc", salt, "", 5, "c896cb5556857688302304d527ae7ef322a525ad648405a74bf700df1205d838"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hash_2b(c.password, c.salt, c.user_data, c.revision), unhex(c.expected)) << c.password.size();
        EXPECT_EQ(hash_2b(c.password, c.salt, c.user_data, c.revision), unhex(c.expected)) << c.password.size();
    }
}
