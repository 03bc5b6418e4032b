/*
 * Checks the import, export and generation of keys against two references: keys made by the
 * openssl tool, and PKCS #8 or SubjectPublicKeyInfo structures assembled here with the DER writer.
 * Tests of the first kind use a fixture that skips them when openssl is absent; the hand-built
 * ones run without the tool. Key files come from one shared OpensslKeys object, which makes a kind
 * on first request and then reuses it. Failures are compared by their full text.
 */
#include <gtest/gtest.h>

#include "openssl_keys.hpp"
#include "quirewell/sign/keys.hpp"
#include "tool.hpp"

namespace qw::sign {
namespace {

using test::hex;
using test::OpensslKeys;

// A skip in SetUp also prevents the test body from running, so the bodies can call openssl without
// checking for it again.
class OpensslKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::have_openssl()) GTEST_SKIP() << "openssl not installed";
    }
};

// Three properties are tied together: the public key derived from the private one encodes to the
// bytes openssl writes, the PKCS #8 input is kept unchanged, and reading openssl's public key
// gives an equal object.
TEST_F(OpensslKeyTest, ReadsKeysAndWritesTheSamePublicKey) {
    struct Case {
        const char* kind;
        const char* description;
    } cases[] = {
        {"rsa2048", "RSA 2048-bit"}, {"rsa3072", "RSA 3072-bit"}, {"rsa4096", "RSA 4096-bit"},
        {"p256", "ECDSA P-256"},     {"p384", "ECDSA P-384"},
    };
    for (const auto& c : cases) {
        const auto& k = OpensslKeys::shared().get(c.kind);
        // Reports a key that could not be made under its own name, before it turns into a parse
        // error.
        ASSERT_FALSE(k.pkcs8.empty()) << c.kind;
        auto key = PrivateKey::from_pkcs8(k.pkcs8);
        ASSERT_TRUE(key) << c.kind << ": " << to_string(key.error());
        EXPECT_EQ(test::to_hex(key->public_key.to_spki()), test::to_hex(k.spki)) << c.kind;
        EXPECT_EQ(key_description(key->public_key), c.description);
        EXPECT_EQ(Bytes(key->pkcs8.begin(), key->pkcs8.end()), k.pkcs8);
        auto back = PublicKey::from_spki(*der::read_one(k.spki));
        ASSERT_TRUE(back) << c.kind;
        EXPECT_EQ(*back, key->public_key) << c.kind;
    }
}

// A 1024-bit RSA key is well formed but below the accepted size. P-521 must be refused with the
// same text through the private and the public path, since both name the curve by its OID.
TEST_F(OpensslKeyTest, RefusesWhatItCannotUse) {
    const auto& rsa1024 = OpensslKeys::shared().get("rsa1024");
    auto small = PrivateKey::from_pkcs8(rsa1024.pkcs8);
    ASSERT_FALSE(small);
    EXPECT_EQ(to_string(small.error()), "malformed data: RSA private key: TooSmall");

    const auto& p521 = OpensslKeys::shared().get("p521");
    auto curve = PrivateKey::from_pkcs8(p521.pkcs8);
    ASSERT_FALSE(curve);
    EXPECT_EQ(to_string(curve.error()), "not supported: elliptic curve 1.3.132.0.35");
    auto pub = PublicKey::from_spki(*der::read_one(p521.spki));
    ASSERT_FALSE(pub);
    EXPECT_EQ(to_string(pub.error()), "not supported: elliptic curve 1.3.132.0.35");
}

// The generated keys are judged by openssl: its -check must accept the private key, and the public
// key it exports must match to_spki byte for byte.
TEST_F(OpensslKeyTest, GeneratedKeysPassOpensslsCheck) {
    struct Case {
        const char* name;
        Result<PrivateKey> key;
        const char* description;
    } cases[] = {
        {"rsa2048", generate_rsa_key(2048), "RSA 2048-bit"},
        {"p256", generate_ec_key(), "ECDSA P-256"},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(c.key) << c.name << ": " << to_string(c.key.error());
        EXPECT_EQ(key_description(c.key->public_key), c.description);
        const std::string path = OpensslKeys::shared().file(std::string("gen-") + c.name + ".der");
        test::write_file(path, Bytes(c.key->pkcs8.begin(), c.key->pkcs8.end()));
        auto check = test::run("openssl pkey -inform DER -in " + path + " -check -noout");
        EXPECT_EQ(check.status, 0) << c.name << ": " << check.output;
        EXPECT_NE(check.output.find("Key is valid"), std::string::npos) << check.output;
        const std::string pub = path + ".pub";
        test::run("openssl pkey -inform DER -in " + path + " -pubout -outform DER -out " + pub);
        EXPECT_EQ(test::read_file(pub), c.key->public_key.to_spki()) << c.name;
    }
    // Two generated keys must differ, which a fixed or repeated scalar would break. Index 1 is the
    // p256 row above, so the comparison depends on the order of the table.
    auto second = generate_ec_key();
    ASSERT_TRUE(second);
    EXPECT_NE(second->public_key, cases[1].key->public_key);
}

TEST(KeyGeneration, OnlyTheOfferedRsaSizes) {
    for (unsigned bits : {1024u, 1000u, 8192u}) {
        auto r = generate_rsa_key(bits);
        ASSERT_FALSE(r);
        EXPECT_EQ(to_string(r.error()), "not supported: " + std::to_string(bits) + "-bit RSA keys");
    }
}

// PKCS #8 around an ECPrivateKey, from parts.
Bytes ec_pkcs8(std::optional<std::string_view> alg_curve, BytesView scalar, std::optional<std::string_view> inner_curve,
               std::optional<Bytes> public_point = std::nullopt) {
    // The curve can be named in the algorithm, inside the key, in both places or in neither.
    // Leaving an argument empty omits that element entirely instead of writing a NULL.
    std::vector<Bytes> alg{der::oid(oids::kEcPublicKey)};
    if (alg_curve) alg.push_back(der::oid(*alg_curve));
    std::vector<Bytes> ec{der::small_integer(1), der::octet_string(scalar)};
    // Inside ECPrivateKey, tag A0 holds the curve and A1 the public point, in this order.
    if (inner_curve) ec.push_back(der::encode(0xA0, der::oid(*inner_curve)));
    if (public_point) ec.push_back(der::encode(0xA1, der::bit_string(*public_point)));
    return der::sequence({der::small_integer(0), der::sequence(alg), der::octet_string(der::sequence(ec))});
}

// A curve in the algorithm beats one inside the key, which is a fallback. Scalars may be somewhat
// shorter than the curve size: 31 bytes pass for P-256 and 32 for P-384, while 23 and 33 bytes
// fail for P-256. The value must lie between 1 and n - 1, so zero and the group order n are both
// refused.
TEST(EcPrivateKey, CurveAndScalarRules) {
    const Bytes d = hex("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721");
    // The uncompressed point that belongs to d: the byte 04, then 32 bytes each of X and Y.
    const Bytes expected_point = hex(
        "04 60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"
        "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299");
    Bytes d31(31, 0x01);
    const Bytes order = hex("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
    struct Case {
        const char* name;
        Bytes pkcs8;
        const char* result;  // description, or the error text
    } cases[] = {
        {"curve in algorithm", ec_pkcs8(oids::kP256, d, std::nullopt), "ECDSA P-256"},
        {"algorithm curve wins", ec_pkcs8(oids::kP256, d, "1.3.132.0.35"), "ECDSA P-256"},
        {"curve in [0]", ec_pkcs8(std::nullopt, d, oids::kP256), "ECDSA P-256"},
        {"no curve", ec_pkcs8(std::nullopt, d, std::nullopt), "malformed data: EC curve"},
        {"31-byte scalar", ec_pkcs8(oids::kP256, d31, std::nullopt), "ECDSA P-256"},
        {"23-byte scalar", ec_pkcs8(oids::kP256, Bytes(23, 1), std::nullopt), "malformed data: P-256 key"},
        {"33-byte scalar", ec_pkcs8(oids::kP256, Bytes(33, 1), std::nullopt), "malformed data: P-256 key"},
        {"zero scalar", ec_pkcs8(oids::kP256, Bytes(32, 0), std::nullopt), "malformed data: P-256 key"},
        {"scalar = n", ec_pkcs8(oids::kP256, order, std::nullopt), "malformed data: P-256 key"},
        {"P-384 scalar of 32 bytes", ec_pkcs8(oids::kP384, d, std::nullopt), "ECDSA P-384"},
        {"unknown curve", ec_pkcs8("1.3.132.0.10", d, std::nullopt), "not supported: elliptic curve 1.3.132.0.10"},
        {"NULL curve", der::sequence({der::small_integer(0), der::sequence({der::oid(oids::kEcPublicKey), der::null()}),
                                      der::octet_string(der::sequence({der::small_integer(1), der::octet_string(d)}))}),
         "malformed data: expected an OID"},
        {"wrong public key ignored", ec_pkcs8(oids::kP256, d, std::nullopt, Bytes(65, 4)), "ECDSA P-256"},
    };
    for (const auto& c : cases) {
        auto key = PrivateKey::from_pkcs8(c.pkcs8);
        // Folds success and failure into one string, so a row needs a single expected text.
        const std::string got = key ? key_description(key->public_key) : to_string(key.error());
        EXPECT_EQ(got, c.result) << c.name;
    }
    // The embedded public key is 65 bytes of 04 and does not belong to d. The imported point must
    // still be the right one, which shows that it is computed from the scalar and not copied from
    // the file.
    auto key = PrivateKey::from_pkcs8(ec_pkcs8(oids::kP256, d, std::nullopt, Bytes(65, 4)));
    ASSERT_TRUE(key);
    EXPECT_EQ(std::get<EcP256PublicKey>(key->public_key.key).point, expected_point);
}

// The rows fail one layer deeper at a time, from the outer sequence through the algorithm to the
// key inside the octet string. The third row names an EC key without a curve, yet the reported
// fault is the tag of the private key, so that tag is checked before the curve. The RSA key with a
// modulus and exponent but no private parts passes the count check that stops the two-element one,
// and fails in a later step.
TEST(PrivateKeyInfo, StructureErrors) {
    struct Case {
        Bytes input;
        const char* error;
    } cases[] = {
        {der::sequence({der::small_integer(0), der::sequence({der::oid(oids::kEcPublicKey)})}),
         "malformed data: PrivateKeyInfo"},
        {der::sequence({der::small_integer(0), der::sequence(std::vector<Bytes>{}), der::octet_string({})}),
         "malformed data: key algorithm"},
        {der::sequence({der::small_integer(0), der::sequence({der::oid(oids::kEcPublicKey)}), der::small_integer(1)}),
         "malformed data: private key: expected tag 0x04, found 0x02"},
        {der::sequence({der::small_integer(0), der::sequence({der::oid("1.3.101.112")}), der::octet_string({})}),
         "not supported: private key algorithm 1.3.101.112"},
        {der::sequence({der::small_integer(0), der::sequence({der::oid(oids::kEcPublicKey), der::oid(oids::kP256)}),
                        der::octet_string(der::sequence({der::small_integer(1)}))}),
         "malformed data: ECPrivateKey"},
        {der::sequence({der::small_integer(0), der::sequence({der::oid(oids::kEcPublicKey), der::oid(oids::kP256)}),
                        der::octet_string(der::sequence({der::small_integer(1), der::small_integer(5)}))}),
         "malformed data: EC private key: expected tag 0x04, found 0x02"},
        {der::sequence({der::small_integer(0), der::algorithm_identifier(oids::kRsaEncryption, der::null()),
                        der::octet_string(der::sequence({der::small_integer(0), der::small_integer(5)}))}),
         "malformed data: RSAPrivateKey"},
        {der::sequence({der::small_integer(0), der::algorithm_identifier(oids::kRsaEncryption, der::null()),
                        der::octet_string(der::sequence({der::small_integer(0), der::integer(Bytes(256, 0xC5)),
                                                         der::small_integer(65537)}))}),
         "malformed data: RSA private key: UnexpectedError"},
        {hex("30 00 00"), "malformed data: trailing bytes after DER element"},
    };
    for (const auto& c : cases) {
        auto key = PrivateKey::from_pkcs8(c.input);
        ASSERT_FALSE(key) << c.error;
        EXPECT_EQ(to_string(key.error()), c.error);
    }
}

// Reading a public key does not prove it usable: a P-256 point of one zero byte is accepted. The
// bit string is examined before the curve, since the row with unused bits has no curve either and
// still reports the bits. A missing curve appears as a question mark.
TEST(SubjectPublicKeyInfo, ReadRules) {
    auto spki = [](std::vector<Bytes> alg, Bytes bits) { return der::sequence({der::sequence(alg), bits}); };
    // Built with encode because integer() would strip the surplus zeros. The reader removes one of
    // the two, leaving 00 C5 01, and the reported size counts those bytes: 3 * 8 = 24 bits.
    const Bytes rsa_key = der::sequence({der::encode(0x02, hex("00 00 C5 01")), der::small_integer(3)});
    struct Case {
        const char* name;
        Bytes input;
        const char* result;
    } cases[] = {
        {"P-521", spki({der::oid(oids::kEcPublicKey), der::oid("1.3.132.0.35")}, der::bit_string(Bytes(133, 4))),
         "not supported: elliptic curve 1.3.132.0.35"},
        {"PSS key", spki({der::oid("1.2.840.113549.1.1.10")}, der::bit_string(rsa_key)),
         "not supported: public key algorithm 1.2.840.113549.1.1.10"},
        {"EC without curve", spki({der::oid(oids::kEcPublicKey)}, der::bit_string(hex("00"))),
         "not supported: elliptic curve ?"},
        {"explicit curve", spki({der::oid(oids::kEcPublicKey), der::sequence({der::small_integer(1)})}, der::bit_string(hex("00"))),
         "malformed data: expected an OID"},
        {"point not checked on reading", spki({der::oid(oids::kEcPublicKey), der::oid(oids::kP256)}, der::bit_string(hex("00"))),
         "ECDSA P-256"},
        {"two zero bytes keep one", spki({der::oid(oids::kRsaEncryption), der::null()}, der::bit_string(rsa_key)),
         "RSA 24-bit"},
        {"three elements", der::sequence({der::sequence({der::oid(oids::kEcPublicKey)}), der::bit_string({}), der::null()}),
         "malformed data: SubjectPublicKeyInfo"},
        {"RSAPublicKey", spki({der::oid(oids::kRsaEncryption)}, der::bit_string(der::sequence({der::small_integer(3)}))),
         "malformed data: RSAPublicKey"},
        {"unused bits", der::sequence({der::sequence({der::oid(oids::kEcPublicKey)}), hex("03 02 01 00")}),
         "malformed data: expected a whole-byte BIT STRING"},
    };
    for (const auto& c : cases) {
        auto key = PublicKey::from_spki(*der::read_one(c.input));
        const std::string got = key ? key_description(*key) : to_string(key.error());
        EXPECT_EQ(got, c.result) << c.name;
    }
}

// Returns the digest's enum value followed by the message, so the caller can see from the result
// that both arguments arrived.
class FakeSigner : public ExternalSigner {
public:
    Result<Bytes> sign(DigestAlgorithm digest, BytesView message) const override {
        Bytes out{static_cast<std::uint8_t>(digest)};
        out.insert(out.end(), message.begin(), message.end());
        return out;
    }
};

// A key can carry a signer object in place of key material. The call goes through the base class
// pointer held in the variant, and 01 AB is the value of Sha256 followed by the message byte.
TEST(ExternalKey, SignerIsAnInterface) {
    PrivateKey key;
    key.secret = ExternalSecret{std::make_shared<FakeSigner>()};
    auto r = std::get<ExternalSecret>(key.secret).signer->sign(DigestAlgorithm::Sha256, hex("AB"));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, hex("01 AB"));
}

}  // namespace
}  // namespace qw::sign
