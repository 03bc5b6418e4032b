/*
 * Checks the signing primitives from the bottom up: digests, algorithm identifiers, ECDSA and RSA.
 * Fixed inputs come first, with published vectors and hand-built malformed keys and signatures,
 * and then the openssl command line acts as a second implementation in both directions. Signing
 * takes a message and hashes it itself, while verification takes a finished digest, so the tests
 * hash once more before they verify. Verification has three outcomes that the tests keep apart: an
 * error for an unusable key, false for a signature that does not match, and true.
 */
#include <gtest/gtest.h>

#include "openssl_keys.hpp"
#include "quirewell/sign/signature.hpp"
#include "fixtures.hpp"
#include "tool.hpp"

namespace qw::sign {
namespace {

using test::hex;
using test::operator+;
using test::OpensslKey;
using test::OpensslKeys;
using D = DigestAlgorithm;
using S = SignatureScheme;


// Private scalar of the P-256 key used in RFC 6979; the two values below are the coordinates of
// its public point.
const Bytes kP256Scalar = hex("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721");
const Bytes kP256X = hex("60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6");
const Bytes kP256Y = hex("7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299");
const Bytes kP384Scalar =
    hex("6B9D3DAD2E1B8C1C05B19875B6659F4DE23C3B667BF297BA9AA47740787137D896D5724E4C70A825F872C9EA60D2EDF5");

// Returns r and s without leading zero bytes. DER puts 00 before a value whose top bit is set, so
// an r starting with EF takes 33 bytes in the signature and 32 here. The input must be a
// well-formed sequence of at least two elements, because the results are dereferenced unchecked. A
// value of zero comes back empty.
std::pair<Bytes, Bytes> split_ecdsa(BytesView sig) {
    auto seq = der::read_one(sig);
    auto parts = der::read_children(*seq);
    auto strip = [](BytesView v) {
        while (!v.empty() && v[0] == 0) v = v.subspan(1);
        return Bytes(v.begin(), v.end());
    };
    return {strip((*parts)[0].content), strip((*parts)[1].content)};
}

TEST(Digest, PiecesHashAsOneMessage) {
    // No pieces and two empty pieces are the same empty message.
    EXPECT_EQ(digest(D::Sha256, {}), digest(D::Sha256, {BytesView{}, BytesView{}}));
    EXPECT_EQ(test::to_hex(digest(D::Sha256, {})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Piece boundaries leave no trace in the hash: ab followed by c equals abc.
    EXPECT_EQ(digest(D::Sha384, {as_bytes("ab"), as_bytes("c")}), digest(D::Sha384, {as_bytes("abc")}));
    struct Case {
        D algorithm;
        std::size_t length;
    } cases[] = {{D::Sha1, 20}, {D::Sha256, 32}, {D::Sha384, 48}, {D::Sha512, 64}, {D::Unknown, 20}};
    for (const auto& c : cases) EXPECT_EQ(digest(c.algorithm, {as_bytes("x")}).size(), c.length);
    // Unknown is hashed as SHA-1, which is why its length in the table is 20.
    EXPECT_EQ(digest(D::Unknown, {as_bytes("x")}), digest(D::Sha1, {as_bytes("x")}));
}

TEST(Digest, OidsBothWays) {
    // This is the identifier of SHA-224, a real digest that has no enumerator here.
    EXPECT_EQ(digest_algorithm_from_oid("2.16.840.1.101.3.4.2.4"), D::Unknown);
    // The SHA-256 identifier with one more arc; a match on the prefix alone would wrongly accept
    // it.
    EXPECT_EQ(digest_algorithm_from_oid("2.16.840.1.101.3.4.2.1.0"), D::Unknown);
    for (auto a : {D::Sha1, D::Sha256, D::Sha384, D::Sha512}) EXPECT_EQ(digest_algorithm_from_oid(digest_oid(a)), a);
}

TEST(SignatureAlgorithm, ReadsTheAcceptedIdentifiers) {
    // RSASSA-PSS carries its hash in an explicit field tagged [0], which is the A0 here. When the
    // field or all the parameters are absent, the standard default is SHA-1.
    const Bytes pss_384_params = der::sequence({der::encode(0xA0, der::algorithm_identifier(digest_oid(D::Sha384), der::null()))});
    // Names a hash that reads as Unknown; the result expected below is Sha1, the same as with no
    // parameters.
    const Bytes pss_224_params = der::sequence({der::encode(0xA0, der::algorithm_identifier("2.16.840.1.101.3.4.2.4"))});
    struct Case {
        Bytes input;
        // Empty when reading must fail, and only then is the error text compared. Identifiers that
        // name just a key type, such as 1.2.840.113549.1.1.1 and 1.2.840.10045.2.1, succeed with
        // digest Unknown, because they say nothing about the hash.
        std::optional<std::pair<S, D>> result;
        const char* error;
    } cases[] = {
        {der::algorithm_identifier("1.2.840.113549.1.1.1", der::null()), std::pair{S::RsaPkcs1v15, D::Unknown}, ""},
        {der::algorithm_identifier("1.2.840.113549.1.1.5", der::null()), std::pair{S::RsaPkcs1v15, D::Sha1}, ""},
        {der::algorithm_identifier("1.2.840.113549.1.1.13"), std::pair{S::RsaPkcs1v15, D::Sha512}, ""},
        {der::algorithm_identifier("1.2.840.113549.1.1.10"), std::pair{S::RsaPss, D::Sha1}, ""},
        {der::algorithm_identifier("1.2.840.113549.1.1.10", pss_384_params), std::pair{S::RsaPss, D::Sha384}, ""},
        {der::algorithm_identifier("1.2.840.113549.1.1.10", pss_224_params), std::pair{S::RsaPss, D::Sha1}, ""},
        {der::algorithm_identifier("1.2.840.113549.1.1.10", der::null()), std::pair{S::RsaPss, D::Sha1}, ""},
        {der::algorithm_identifier("1.2.840.10045.2.1"), std::pair{S::Ecdsa, D::Unknown}, ""},
        {der::algorithm_identifier("1.2.840.10045.4.3.3"), std::pair{S::Ecdsa, D::Sha384}, ""},
        {der::algorithm_identifier("1.3.101.112"), std::nullopt, "not supported: signature algorithm 1.3.101.112"},
        {hex("30 00"), std::nullopt, "malformed data: empty algorithm"},
        {hex("30 02 05 00"), std::nullopt, "malformed data: expected an OID"},
    };
    for (const auto& c : cases) {
        auto r = read_signature_algorithm(*der::read_one(c.input));
        if (c.result) {
            ASSERT_TRUE(r) << to_string(r.error());
            EXPECT_EQ(*r, *c.result) << test::to_hex(c.input);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(to_string(r.error()), c.error);
        }
    }
}

// RSA identifiers carry a NULL parameter and ECDSA ones carry no parameters at all; writing the
// wrong form changes the bytes. RSA with Unknown becomes the SHA-1 identifier, in step with the
// fallback in digest.
TEST(SignatureAlgorithm, WrittenIdentifierFollowsKeyAndDigest) {
    // Nothing but the key's kind reaches the expected identifiers, so a one-byte modulus is
    // enough.
    const PublicKey rsa{RsaPublicKey{hex("C5"), hex("03")}};
    const PublicKey ec{EcP256PublicKey{Bytes(65, 4)}};
    struct Case {
        const PublicKey& key;
        D digest;
        Bytes expected;
    } cases[] = {
        {rsa, D::Sha256, der::algorithm_identifier("1.2.840.113549.1.1.11", der::null())},
        {rsa, D::Sha384, der::algorithm_identifier("1.2.840.113549.1.1.12", der::null())},
        {rsa, D::Sha512, der::algorithm_identifier("1.2.840.113549.1.1.13", der::null())},
        {rsa, D::Unknown, der::algorithm_identifier("1.2.840.113549.1.1.5", der::null())},
        {ec, D::Sha256, der::algorithm_identifier("1.2.840.10045.4.3.2")},
        {ec, D::Sha512, der::algorithm_identifier("1.2.840.10045.4.3.4")},
        {ec, D::Sha1, der::algorithm_identifier("1.2.840.10045.4.1")},
    };
    for (const auto& c : cases) EXPECT_EQ(signature_algorithm_id(c.key, c.digest), c.expected);
}

// RFC 6979 derives the nonce from the key and the message, so r and s can be compared exactly. A
// signer with a random nonce would still verify but would fail here.
TEST(Ecdsa, MatchesRfc6979Vectors) {
    struct Case {
        std::string_view curve;
        const Bytes& scalar;
        D digest;
        const char* message;
        const char* r;
        const char* s;
    } cases[] = {
        {oids::kP256, kP256Scalar, D::Sha256, "sample", "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716",
         "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8"},
        {oids::kP256, kP256Scalar, D::Sha256, "test", "F1ABB023518351CD71D881567B1EA663ED3EFCF6C5132B354F28D3B0B7D38367",
         "019F4113742A2B14BD25926B49C649155F267E60D3814B4C0CC84250E46F0083"},
        {oids::kP384, kP384Scalar, D::Sha384, "sample",
         "94EDBB92A5ECB8AAD4736E56C691916B3F88140666CE9FA73D64C4EA95AD133C81A648152E44ACF96E36DD1E80FABE46",
         "99EF4AEB15F178CEA1FE40DB2603138F130E740A19624526203B6351D0A3A94FA329C145786E679E7B82C71A38628AC8"},
        {oids::kP384, kP384Scalar, D::Sha384, "test",
         "8203B63D3C853E8D77227FB377BCF7B7B772E97892A80F36AB775D509D7A5FEB0542A7F0812998DA8F1DD3CA3CF023DB",
         "DDD0760448D42D8A43AF45AF836FCE4DE8BE06B485E9B61B827C2F13173923E06A739F040649A667BF3B828246BAA5A5"},
    };
    for (const auto& c : cases) {
        auto key = PrivateKey::from_pkcs8(test::ec_pkcs8(c.curve, c.scalar));
        ASSERT_TRUE(key);
        auto sig = sign_message(*key, c.digest, as_bytes(c.message));
        ASSERT_TRUE(sig) << to_string(sig.error());
        auto [r, s] = split_ecdsa(*sig);
        // Passing the expected text through hex and back makes letter case irrelevant. An expected
        // value must not begin with a zero byte, since split_ecdsa strips those.
        EXPECT_EQ(test::to_hex(r), test::to_hex(hex(c.r))) << c.message;
        EXPECT_EQ(test::to_hex(s), test::to_hex(hex(c.s))) << c.message;
        // Signing again must give identical bytes, which holds only while the nonce stays
        // deterministic.
        EXPECT_EQ(*sign_message(*key, c.digest, as_bytes(c.message)), *sig);
        auto ok = verify_digest(key->public_key, S::Ecdsa, c.digest, digest(c.digest, {as_bytes(c.message)}), *sig);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(*ok);
    }
}

// Separates a bad key from a bad signature: a point that cannot be decoded gives an error, while a
// signature that is malformed or out of range gives plain false.
TEST(Ecdsa, PointFormsAndStrictSignatures) {
    auto key = PrivateKey::from_pkcs8(test::p256_pkcs8(kP256Scalar));
    ASSERT_TRUE(key);
    const Bytes hash = digest(D::Sha256, {as_bytes("sample")});
    const Bytes sig = *sign_message(*key, D::Sha256, as_bytes("sample"));
    // Puts one prefix byte before x, giving 33 bytes from which y must be recovered. Prefixes 2
    // and 3 pick the even or odd y. This key's y ends in 99, so 3 fits, and 2 yields the mirrored
    // point: a valid key, but not the signer's. Prefix 5 picks the smaller of the two y values,
    // which is this one, as it begins with 79 and half the field prime begins with 7F.
    auto with_prefix = [&](std::uint8_t b) {
        Bytes p{b};
        p.insert(p.end(), kP256X.begin(), kP256X.end());
        return p;
    };
    auto [r, s] = split_ecdsa(sig);
    // One extra byte after the sequence must make the signature false, although r and s are
    // untouched.
    Bytes trailing = sig;
    trailing.push_back(0);
    // The order n of P-256. Both r and s must lie between 1 and n - 1, so r = n is just outside
    // the range. The 33-byte r goes further: it is the correct value with 01 in front, and code
    // that kept only the low 32 bytes would accept it.
    const Bytes order = hex("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
    struct Case {
        const char* name;
        Bytes point;
        Bytes signature;
        const char* result;  // "true", "false" or the error
    } cases[] = {
        {"compact form, smaller y", with_prefix(5), sig, "true"},
        {"compressed, odd y", with_prefix(3), sig, "true"},
        {"compressed, even y", with_prefix(2), sig, "false"},
        {"infinity", hex("00"), sig, "malformed data: P-256 key"},
        {"hybrid form", with_prefix(6), sig, "malformed data: P-256 key"},
        {"not on the curve", hex("04") + Bytes(64, 1), sig, "malformed data: P-256 key"},
        {"trailing byte", with_prefix(5), trailing, "false"},
        {"s = 0", with_prefix(5), der::sequence({der::integer(r), der::integer({})}), "false"},
        {"r = n", with_prefix(5), der::sequence({der::integer(order), der::integer(s)}), "false"},
        {"33-byte r", with_prefix(5), der::sequence({der::encode(0x02, hex("01") + r), der::integer(s)}), "false"},
        {"SET instead of SEQUENCE", with_prefix(5), der::encode(0x31, der::sequence({der::integer(r), der::integer(s)})), "false"},
    };
    for (const auto& c : cases) {
        auto v = verify_digest(PublicKey{EcP256PublicKey{c.point}}, S::Ecdsa, D::Sha256, hash, c.signature);
        const std::string got = v ? (*v ? "true" : "false") : to_string(v.error());
        EXPECT_EQ(got, c.result) << c.name;
    }
    // An EC key under an RSA scheme is a mismatch, not an error.
    auto rsa_scheme = verify_digest(key->public_key, S::RsaPkcs1v15, D::Sha256, hash, sig);
    ASSERT_TRUE(rsa_scheme);
    EXPECT_FALSE(*rsa_scheme);
}

// ECDSA on P-256 uses only the leftmost 256 bits of the 512-bit hash. This round trip shows that
// signing and verifying agree with each other; the openssl test below also signs with P-256 and
// SHA-512, which ties the rule to another implementation.
TEST(Ecdsa, LongDigestIsTruncated) {
    auto key = PrivateKey::from_pkcs8(test::p256_pkcs8(kP256Scalar));
    auto sig = sign_message(*key, D::Sha512, as_bytes("message"));
    ASSERT_TRUE(sig);
    auto ok = verify_digest(key->public_key, S::Ecdsa, D::Sha512, digest(D::Sha512, {as_bytes("message")}), *sig);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(*ok);
}

// SHA-1 is refused only for signing. Verification still accepts it, as the sha1 cases further down
// show.
TEST(Signing, RefusesSha1AndPassesExternalKeysThrough) {
    auto ec = PrivateKey::from_pkcs8(test::p256_pkcs8(kP256Scalar));
    auto rsa = generate_rsa_key(2048);
    ASSERT_TRUE(ec && rsa);
    for (const auto* key : {&*ec, &*rsa}) {
        auto r = sign_message(*key, D::Sha1, as_bytes("x"));
        ASSERT_FALSE(r);
        EXPECT_EQ(to_string(r.error()), "not supported: SHA-1 for new signatures");
    }
    // Returns the digest's enum value as one byte followed by the bytes it was given, so the
    // result reveals exactly what sign_message handed over.
    struct Echo : ExternalSigner {
        Result<Bytes> sign(DigestAlgorithm d, BytesView m) const override {
            Bytes out{static_cast<std::uint8_t>(d)};
            out.insert(out.end(), m.begin(), m.end());
            return out;
        }
    };
    PrivateKey external;
    external.secret = ExternalSecret{std::make_shared<Echo>()};
    // The identifier is built from the public half, so an external key needs it even though
    // signing goes through the secret.
    external.public_key = rsa->public_key;
    // Sha384 has the enum value 2, and AB arrives as it was: an external signer gets the whole
    // message, not its hash.
    EXPECT_EQ(*sign_message(external, D::Sha384, hex("AB")), hex("02 AB"));
    EXPECT_EQ(signature_algorithm_id(external, D::Sha384), der::algorithm_identifier("1.2.840.113549.1.1.12", der::null()));
}

// Unusable RSA keys must be refused with an error before the signature counts.
TEST(RsaVerification, KeyChecks) {
    const Bytes hash(32, 1);
    const Bytes sig(256, 1);
    // 2048 bytes make a modulus of 16384 bits, over the size limit.
    Bytes big(2048, 0xFF);
    Bytes odd2048(256, 0xFF);
    Bytes even2048 = odd2048;
    // A product of two odd primes is odd, so a modulus ending in FE cannot be one.
    even2048.back() = 0xFE;
    // The last two rows bracket the exponent limit with odd values: 01 FF FF FF FF is 2^33 - 1 and
    // is accepted, 02 00 00 00 01 is 2^33 + 1 and is refused. 4 is refused for being even, 1 for
    // being too small.
    struct Case {
        Bytes modulus;
        Bytes exponent;
        const char* error;
    } cases[] = {
        {big, hex("03"), "malformed data: RSA key: modulus too large"},
        {even2048, hex("03"), "malformed data: RSA key: invalid modulus"},
        {hex("03"), hex("05"), "malformed data: RSA key: invalid modulus"},
        {odd2048, hex("04"), "malformed data: RSA key: invalid exponent"},
        {odd2048, hex("00"), "malformed data: RSA key: invalid exponent"},
        {odd2048, hex("01"), "malformed data: RSA key: public exponent too small"},
        {odd2048, hex("02 00 00 00 01"), "malformed data: RSA key: public exponent too large"},
        {odd2048, hex("01 FF FF FF FF"), ""},
    };
    for (const auto& c : cases) {
        auto r = verify_digest(PublicKey{RsaPublicKey{c.modulus, c.exponent}}, S::RsaPkcs1v15, D::Sha256, hash, sig);
        // An empty text means the key passes all checks; the signature of repeated 01 bytes must
        // then simply be false.
        if (*c.error) {
            ASSERT_FALSE(r) << c.error;
            EXPECT_EQ(to_string(r.error()), c.error);
        } else {
            ASSERT_TRUE(r);
            EXPECT_FALSE(*r);
        }
    }
}

class OpensslSignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies can use openssl
        // without asking again.
        if (!test::have_openssl()) GTEST_SKIP() << "openssl not installed";
    }
};

TEST_F(OpensslSignatureTest, OpensslVerifiesOurSignatures) {
    auto& keys = OpensslKeys::shared();
    const Bytes message = to_bytes("the signed bytes of a document");
    test::write_file(keys.file("message.bin"), message);
    for (const char* kind : {"rsa2048", "p256", "p384"}) {
        const auto& k = keys.get(kind);
        auto key = PrivateKey::from_pkcs8(k.pkcs8);
        ASSERT_TRUE(key) << kind;
        for (auto [d, name] : {std::pair{D::Sha256, "sha256"}, std::pair{D::Sha384, "sha384"}, std::pair{D::Sha512, "sha512"}}) {
            auto sig = sign_message(*key, d, message);
            ASSERT_TRUE(sig) << to_string(sig.error());
            const std::string sig_file = keys.file(std::string(kind) + "-" + name + ".sig");
            test::write_file(sig_file, *sig);
            // openssl needs the public key in a file of its own, which may not exist yet on the
            // first round for a key.
            auto r = test::run(std::string("openssl dgst -") + name + " -verify " + k.pem + ".pub -signature " + sig_file +
                               " " + keys.file("message.bin"));
            // Any failure leads here: the public key is written from the private one and the check
            // runs once more. A signature that is really wrong fails again, and the expectations
            // below judge that second result.
            if (r.output.find("No such file") != std::string::npos || r.status != 0) {
                test::run("openssl pkey -in " + k.pem + " -pubout -out " + k.pem + ".pub");
                r = test::run(std::string("openssl dgst -") + name + " -verify " + k.pem + ".pub -signature " + sig_file +
                              " " + keys.file("message.bin"));
            }
            EXPECT_EQ(r.status, 0) << kind << " " << name << ": " << r.output;
            EXPECT_NE(r.output.find("Verified OK"), std::string::npos) << r.output;
        }
    }
}

// Here openssl signs and our code verifies.
TEST_F(OpensslSignatureTest, VerifiesOpensslsSignatures) {
    auto& keys = OpensslKeys::shared();
    const Bytes message = to_bytes("signed by openssl");
    const std::string msg_file = keys.file("openssl-message.bin");
    test::write_file(msg_file, message);
    const auto& rsa = keys.get("rsa2048");
    const auto& p256 = keys.get("p256");
    auto rsa_pub = PublicKey::from_spki(*der::read_one(rsa.spki));
    auto ec_pub = PublicKey::from_spki(*der::read_one(p256.spki));
    ASSERT_TRUE(rsa_pub && ec_pub);
    // The signing key and the verifying key are separate members so that a row can pair an RSA
    // signature with an EC key, or the reverse. For PSS the salt must be as long as the digest: 32
    // with SHA-256 and 48 with SHA-384 pass, while 20 with SHA-256 is false although openssl
    // produced it.
    struct Case {
        const char* name;
        const OpensslKey& key;
        const PublicKey& pub;
        const char* options;
        D digest;
        S scheme;
        bool expected;
    } cases[] = {
        {"pkcs1 sha256", rsa, *rsa_pub, "-sha256", D::Sha256, S::RsaPkcs1v15, true},
        {"pkcs1 sha1", rsa, *rsa_pub, "-sha1", D::Sha1, S::RsaPkcs1v15, true},
        {"pkcs1 sha512", rsa, *rsa_pub, "-sha512", D::Sha512, S::RsaPkcs1v15, true},
        {"pkcs1 read as pss", rsa, *rsa_pub, "-sha256", D::Sha256, S::RsaPss, false},
        {"pss salt 32", rsa, *rsa_pub, "-sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32", D::Sha256, S::RsaPss, true},
        {"pss sha384 salt 48", rsa, *rsa_pub, "-sha384 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:48", D::Sha384, S::RsaPss, true},
        {"pss salt 20", rsa, *rsa_pub, "-sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:20", D::Sha256, S::RsaPss, false},
        {"ecdsa sha256", p256, *ec_pub, "-sha256", D::Sha256, S::Ecdsa, true},
        {"ecdsa sha1", p256, *ec_pub, "-sha1", D::Sha1, S::Ecdsa, true},
        {"ecdsa with an rsa key", p256, *rsa_pub, "-sha256", D::Sha256, S::Ecdsa, false},
        {"rsa with an ec key", rsa, *ec_pub, "-sha256", D::Sha256, S::RsaPkcs1v15, false},
    };
    for (const auto& c : cases) {
        const std::string sig_file = keys.file("openssl.sig");
        auto r = test::run(std::string("openssl dgst ") + c.options + " -sign " + c.key.pem + " -out " + sig_file + " " + msg_file);
        // The signature file is reused by every row, so a failed run has to stop the test before
        // the previous row's signature is read.
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.output;
        const Bytes sig = test::read_file(sig_file);
        auto v = verify_digest(c.pub, c.scheme, c.digest, digest(c.digest, {message}), sig);
        // Even a key of the wrong kind must give false here, not an error.
        ASSERT_TRUE(v) << c.name << ": " << to_string(v.error());
        EXPECT_EQ(*v, c.expected) << c.name;
        if (c.expected && c.scheme == S::RsaPkcs1v15) {
            // An RSA signature must be exactly as long as the modulus: 255 bytes for a 2048-bit
            // key are rejected, not padded to 256.
            const Bytes short_sig(sig.begin() + 1, sig.end());
            EXPECT_FALSE(*verify_digest(c.pub, c.scheme, c.digest, digest(c.digest, {message}), short_sig)) << c.name;
            Bytes flipped = sig;
            // One changed bit is enough to spoil the signature.
            flipped[10] ^= 1;
            EXPECT_FALSE(*verify_digest(c.pub, c.scheme, c.digest, digest(c.digest, {message}), flipped)) << c.name;
        }
    }
}

}  // namespace
}  // namespace qw::sign
