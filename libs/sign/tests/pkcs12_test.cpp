/*
 * Tests PKCS #12 files from three sources: files exported by the openssl tool, files written by
 * write(), and files put together element by element from DER. read() must recover the key, its
 * certificate, the chain and the name, or give a definite error. Lower-level tests cover key
 * derivation, iteration limits, decryption and padding, using the OpenSSL library as the
 * reference. Tests on the Pkcs12Test fixture need the command-line tool and are skipped without
 * it; the others run regardless.
 */
#include <gtest/gtest.h>

#include <openssl/pkcs12.h>

#include "../src/pkcs12_internal.hpp"
#include "openssl_keys.hpp"
#include "quirewell/sign/certificate_file.hpp"
#include "quirewell/sign/pkcs12.hpp"
#include "fixtures.hpp"
#include "tool.hpp"

namespace qw::sign::pkcs12 {
namespace {

using test::hex;
using test::operator+;
using test::OpensslKeys;

std::string error_text(const Error& e) { return to_string(e); }

// Tests that need no openssl tool use the plain suite names instead, so they still run where this
// fixture skips.
class Pkcs12Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::have_openssl()) GTEST_SKIP() << "openssl not installed";
    }
    struct Fixture {
        PrivateKey key;
        Certificate cert;
        std::vector<Certificate> cas;
        std::string cert_pem, cas_pem, key_pem;
    };
    // Built on the first call and then shared by the tests. It runs the tool, so it may be called
    // from a test body but not earlier, because SetUp decides whether the tool is there.
    static const Fixture& fixture() {
        static const Fixture f = [] {
            auto& keys = OpensslKeys::shared();
            Fixture f;
            f.key = *PrivateKey::from_pkcs8(keys.get("p256").pkcs8);
            f.key_pem = keys.get("p256").pem;
            f.cert = *self_signed_certificate(encode_name("Alice", "", "Test", "", "DE"), f.key, {2024, 1, 1, 0, 0, 0}, 5,
                                              hex("0A"));
            std::string cas;
            int n = 0;
            // The order matters: the chain read back is compared with cas index by index, and the
            // PEM file is written in the same sequence.
            for (const char* kind : {"rsa2048", "p384"}) {
                auto k = PrivateKey::from_pkcs8(keys.get(kind).pkcs8);
                f.cas.push_back(*self_signed_certificate(encode_name("CA " + std::to_string(++n), "", "", "", ""), *k,
                                                         {2024, 1, 1, 0, 0, 0}, 5, hex("0B")));
                cas += to_pem(f.cas.back().encoding);
            }
            f.cert_pem = keys.file("p12-cert.pem");
            f.cas_pem = keys.file("p12-cas.pem");
            test::write_file(f.cert_pem, as_bytes(to_pem(f.cert.encoding)));
            test::write_file(f.cas_pem, as_bytes(cas));
            return f;
        }();
        return f;
    }
};

// Covers the encryption and MAC choices of openssl pkcs12. The rows differ in options, but each
// must give back the same key and certificate, with a name or a chain just where the options put
// one in.
TEST_F(Pkcs12Test, OpensFilesOpensslWrites) {
    const auto& f = fixture();
    auto& keys = OpensslKeys::shared();
    struct Case {
        const char* name;
        std::string options;
        const char* password;
        std::optional<std::string> friendly;
        std::size_t chain;
    } cases[] = {
        {"default", "", "pw", std::nullopt, 0},
        {"legacy", "-legacy", "pw", std::nullopt, 0},
        {"3DES and 2-key 3DES", "-certpbe PBE-SHA1-3DES -keypbe PBE-SHA1-2DES", "pw", std::nullopt, 0},
        {"no encryption, no MAC", "-keypbe NONE -certpbe NONE -nomac", "pw", std::nullopt, 0},
        {"SHA-512 MAC", "-macalg sha512", "pw", std::nullopt, 0},
        {"friendly name", "-name 'Alice ID'", "pw", "Alice ID", 0},
        {"two CA certificates", "-certfile " + f.cas_pem, "pw", std::nullopt, 2},
        {"empty password", "", "", std::nullopt, 0},
        {"RC2-128 certificates, 2-key 3DES key", "-legacy -certpbe PBE-SHA1-RC2-128 -keypbe PBE-SHA1-2DES", "pw", std::nullopt, 0},
        {"AES-128, SHA-1 MAC", "-certpbe AES-128-CBC -keypbe AES-128-CBC -macalg sha1", "pw", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        // The same path is overwritten in each pass, so the file has to be read before the next
        // export.
        const std::string out = keys.file("in.p12");
        // The single quotes keep the password one shell argument, even when it is empty.
        auto r = test::run("openssl pkcs12 -export " + c.options + " -inkey " + f.key_pem + " -in " + f.cert_pem +
                           " -passout 'pass:" + c.password + "' -out " + out);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.output;
        const Bytes file = test::read_file(out);
        auto id = read(file, c.password);
        ASSERT_TRUE(id) << c.name << ": " << error_text(id.error());
        EXPECT_EQ(id->key.public_key, f.key.public_key) << c.name;
        EXPECT_EQ(id->certificate, f.cert) << c.name;
        EXPECT_EQ(id->name, c.friendly) << c.name;
        // Stops the test on a wrong count, because the loop below indexes the chain up to the
        // expected size.
        ASSERT_EQ(id->chain.size(), c.chain) << c.name;
        for (std::size_t i = 0; i < c.chain; ++i) EXPECT_EQ(id->chain[i], f.cas[i]) << c.name;
        // That row has neither encryption nor MAC, so nothing in the file depends on the password
        // and a wrong one cannot be detected.
        if (c.options.find("-nomac") == std::string::npos) {
            auto wrong = read(file, "not the password");
            ASSERT_FALSE(wrong) << c.name;
            EXPECT_EQ(error_text(wrong.error()), "the password is incorrect") << c.name;
        }
    }
}

// The file must satisfy openssl as well as our own reader, since a mistake shared by write() and
// read() would cancel out in a round trip.
TEST_F(Pkcs12Test, OurFilePassesOpensslAndReadsBack) {
    const auto& f = fixture();
    auto& keys = OpensslKeys::shared();
    // The name contains a character beyond 16 bits, so it survives just if it is stored as a
    // surrogate pair and joined again.
    const DigitalId id{f.key, f.cert, f.cas, "Alice \xF0\x9F\x98\x80"};
    auto written = write(id, "pw");
    ASSERT_TRUE(written) << error_text(written.error());
    const std::string path = keys.file("ours.p12");
    test::write_file(path, *written);
    auto info = test::run("openssl pkcs12 -info -noout -passin pass:pw -in " + path);
    EXPECT_EQ(info.status, 0) << info.output;
    // Fixes the parameters that write() chooses: changing the iteration count, the cipher or the
    // MAC digest has to be matched here.
    EXPECT_NE(info.output.find("MAC: sha256, Iteration 2048"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("PBES2, PBKDF2, AES-256-CBC, Iteration 2048, PRF hmacWithSHA256"), std::string::npos)
        << info.output;
    auto back = read(*written, "pw");
    ASSERT_TRUE(back) << error_text(back.error());
    EXPECT_EQ(back->key.public_key, f.key.public_key);
    EXPECT_EQ(back->key.pkcs8, f.key.pkcs8);
    EXPECT_EQ(back->certificate, f.cert);
    EXPECT_EQ(back->chain, f.cas);
    EXPECT_EQ(back->name, id.name);
    auto wrong = read(*written, "other");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().kind, Error::Kind::WrongPassword);

    // The smallest identity: empty password, no chain, no name. A missing name must come back as
    // missing, not as an empty string.
    auto empty = write(DigitalId{f.key, f.cert, {}, std::nullopt}, "");
    ASSERT_TRUE(empty);
    auto empty_back = read(*empty, "");
    ASSERT_TRUE(empty_back) << error_text(empty_back.error());
    EXPECT_FALSE(empty_back->name);
    EXPECT_TRUE(empty_back->chain.empty());
}

TEST_F(Pkcs12Test, Mismatches) {
    const auto& f = fixture();
    auto& keys = OpensslKeys::shared();
    // The local key id names a certificate of another key.
    auto crossed = write(DigitalId{f.key, f.cas[0], {f.cert}, std::nullopt}, "pw");
    ASSERT_TRUE(crossed);
    // write() accepts the mismatched pair, and read() is what refuses it. The matching certificate
    // is present in the chain, yet it is not used instead: once the local key id names a
    // certificate, that choice stands.
    auto r = read(*crossed, "pw");
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text(r.error()), "malformed data: PKCS #12: the certificate does not match the private key");

    // With -nokeys the file has a certificate and a valid MAC but nothing to sign with, so the
    // password is accepted and the missing key is the reported fault.
    const std::string out = keys.file("certs-only.p12");
    auto made = test::run("openssl pkcs12 -export -nokeys -in " + f.cert_pem + " -passout pass:pw -out " + out);
    ASSERT_EQ(made.status, 0) << made.output;
    auto certs_only = read(test::read_file(out), "pw");
    ASSERT_FALSE(certs_only);
    EXPECT_EQ(error_text(certs_only.error()), "malformed data: PKCS #12: no private key");
}

// The count comes from the file, so it has to be checked before work is spent on it: 2^40 =
// 1099511627776 rounds would stall the test. Both places that carry a count are tried, first the
// MAC and then PBES2.
TEST(Pkcs12, RefusesHugeIterationCountsBeforeDeriving) {
    const Bytes empty_safe = der::sequence(std::vector<Bytes>{});
    const Bytes auth_safe = der::sequence(
        {der::oid("1.2.840.113549.1.7.1"), der::encode(0xA0, der::octet_string(empty_safe))});
    // The digest is 32 zero bytes and would not match, but the count is refused before the
    // comparison is reached.
    const Bytes mac = der::sequence({der::sequence({der::algorithm_identifier(digest_oid(DigestAlgorithm::Sha256)),
                                                    der::octet_string(Bytes(32, 0))}),
                                     der::octet_string(Bytes(16, 1)), der::small_integer(1ull << 40)});
    auto r = read(der::sequence({der::small_integer(3), auth_safe, mac}), "pw");
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text(r.error()), "not supported: iteration count 1099511627776");

    const Bytes pbes2 = der::sequence({
        der::oid("1.2.840.113549.1.5.13"),
        der::sequence({der::sequence({der::oid("1.2.840.113549.1.5.12"),
                                      der::sequence({der::octet_string(Bytes(8, 1)), der::small_integer(1ull << 40)})}),
                       der::sequence({der::oid("2.16.840.1.101.3.4.1.42"), der::octet_string(Bytes(16, 2))})}),
    });
    // The ciphertext is filler, since the limit has to stop the call before decryption.
    auto d = decrypt_content(*der::read_one(pbes2), "pw", Bytes(16, 3));
    ASSERT_FALSE(d);
    EXPECT_EQ(error_text(d.error()), "not supported: iteration count 1099511627776");
}

// Four counts at the maximum use up the budget, after which even a single iteration is too many.
// The error states the running total, not the request: four times 10000000 plus 1. Without a
// budget just the limit on a single count applies.
TEST(Pkcs12, IterationsOfOneFileShareABudget) {
    IterationBudget budget;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(checked_iterations(kMaxIterations, &budget));
    auto over = checked_iterations(1, &budget);
    ASSERT_FALSE(over);
    EXPECT_EQ(error_text(over.error()), "not supported: iteration count 40000001");
    EXPECT_TRUE(checked_iterations(kMaxIterations, nullptr));
    EXPECT_FALSE(checked_iterations(kMaxIterations + 1, nullptr));
}

// Compares kdf with OpenSSL's PKCS12_key_gen_uni. The rows go past the block boundaries of the
// algorithm: 24 bytes need a second SHA-1 block of 20, 131 bytes need a third SHA-512 block of 64,
// and salts of 70 and 130 bytes exceed the hash input blocks of 64 and 128. A one-byte salt and an
// empty password cover the other end.
TEST(Pkcs12, KdfAgreesWithOpenssl) {
    struct Case {
        DigestAlgorithm digest;
        const EVP_MD* md;
        const char* password;
        std::size_t salt;
        std::uint8_t id;
        std::uint32_t iterations;
        std::size_t length;
    } cases[] = {
        {DigestAlgorithm::Sha1, EVP_sha1(), "pw", 8, 1, 2048, 24},
        {DigestAlgorithm::Sha1, EVP_sha1(), "", 8, 2, 1, 8},
        {DigestAlgorithm::Sha256, EVP_sha256(), "password", 16, 3, 100, 32},
        {DigestAlgorithm::Sha256, EVP_sha256(), "long salt", 70, 1, 3, 45},
        {DigestAlgorithm::Sha512, EVP_sha512(), "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", 130, 3, 7, 131},
        {DigestAlgorithm::Sha384, EVP_sha384(), "a", 1, 1, 2, 5},
    };
    for (const auto& c : cases) {
        Bytes salt(c.salt);
        // A repeatable pattern without long runs: 1, 8, 15 and so on, wrapping at a byte, so index
        // 37 gives 260 - 256 = 4.
        for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(i * 7 + 1);
        const SecretBytes bmp = bmp_password(c.password);
        const SecretBytes ours = kdf(c.digest, bmp, salt, c.id, c.iterations, c.length);
        Bytes theirs(c.length);
        // The cast is needed because the OpenSSL function takes the password through a non-const
        // pointer. It returns 1 on success.
        ASSERT_EQ(PKCS12_key_gen_uni(const_cast<unsigned char*>(bmp.data()), static_cast<int>(bmp.size()), salt.data(),
                                     static_cast<int>(salt.size()), c.id, static_cast<int>(c.iterations),
                                     static_cast<int>(c.length), theirs.data(), c.md),
                  1);
        EXPECT_EQ(test::to_hex(ours), test::to_hex(theirs)) << c.password << " " << c.length;
    }
    // The converted password ends in two zero bytes, so an empty one is 00 00 and not empty.
    // Characters beyond 16 bits become surrogate pairs.
    EXPECT_EQ(bmp_password(""), SecretBytes({0, 0}));
    EXPECT_EQ(bmp_password("\xF0\x9F\x98\x80"), SecretBytes({0xD8, 0x3D, 0xDE, 0x00, 0, 0}));
}

// Encrypting the same data twice must give different output, which needs fresh random values on
// each call.
TEST(Pkcs12, EncryptAndDecrypt) {
    auto a = encrypt_pbes2("pw", Bytes(16, 9));
    auto b = encrypt_pbes2("pw", Bytes(16, 9));
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    for (const auto* enc : {&*a, &*b}) {
        auto parts = der::read_children(*der::read_one(*enc));
        ASSERT_TRUE(parts);
        // Sixteen bytes already fill a block, so padding adds a whole further block: 16 + 16 = 32.
        EXPECT_EQ((*parts)[1].content.size(), 32u);
        auto plain = decrypt_content((*parts)[0], "pw", (*parts)[1].content);
        ASSERT_TRUE(plain) << error_text(plain.error());
        EXPECT_EQ(Bytes(plain->begin(), plain->end()), Bytes(16, 9));
        auto wrong = decrypt_content((*parts)[0], "px", (*parts)[1].content);
        // A wrong password can by chance leave bytes that look like valid padding, so an error is
        // not demanded, just that the plaintext is not recovered.
        EXPECT_FALSE(wrong && Bytes(wrong->begin(), wrong->end()) == Bytes(16, 9));
    }
    const Bytes key(16, 1), iv(16, 2);
    // CBC ciphertext has to be a positive multiple of 16 bytes. Empty, 15 and 17 bytes are
    // refused, and with the same error kind as a wrong password.
    for (const Bytes& ct : {Bytes{}, Bytes(15, 0), Bytes(17, 0)}) {
        auto r = decrypt(Cipher::Aes128Cbc, 0, key, iv, ct);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, Error::Kind::WrongPassword);
    }
}

// Bags of another kind and bags whose bytes do not parse as a certificate are left out, and one
// bad bag does not stop the rest. Bags 0, 2 and 3 keep the default kind, which is that of a
// certificate.
TEST(Pkcs12, CertificateBagsSkipUnreadableOnes) {
    const std::optional<PrivateKey> key = test::p256_key(7);
    auto a = self_signed_certificate(encode_name("A", "", "", "", ""), *key, {2024, 1, 1, 0, 0, 0}, 1, hex("01"));
    auto b = self_signed_certificate(encode_name("B", "", "", "", ""), *key, {2024, 1, 1, 0, 0, 0}, 1, hex("02"));
    std::vector<Bag> bags(4);
    bags[0].bytes.assign(a->encoding.begin(), a->encoding.end());
    bags[1].kind = Bag::Kind::Key;
    bags[2].bytes = {0x30, 0x00};
    bags[3].bytes.assign(b->encoding.begin(), b->encoding.end());
    auto certs = certificate_bags(bags);
    ASSERT_EQ(certs.size(), 2u);
    EXPECT_EQ(certs[0].first, *a);
    // The result points back into the caller's vector, so that vector must outlive the list and
    // must not be resized meanwhile.
    EXPECT_EQ(certs[0].second, &bags[0]);
    EXPECT_EQ(certs[1].second, &bags[3]);
    EXPECT_TRUE(certificate_bags({bags[1]}).empty());
}

// Hand-built files for the matching rules: bags in plain SafeContents, no MAC.
struct Built {
    // cert_a belongs to key a and cert_b to key b; the matching tests depend on this pairing.
    PrivateKey a, b;
    Certificate cert_a, cert_b;
};

// The keys come from fixed scalars and the certificates are signed in process, so these tests work
// without the openssl tool.
const Built& built() {
    static const Built x = [] {
        Built b{test::p256_key(5), test::p256_key(6), {}, {}};
        b.cert_a = *self_signed_certificate(encode_name("A", "", "", "", ""), b.a, {2024, 1, 1, 0, 0, 0}, 1, hex("01"));
        b.cert_b = *self_signed_certificate(encode_name("B", "", "", "", ""), b.b, {2024, 1, 1, 0, 0, 0}, 1, hex("02"));
        return b;
    }();
    return x;
}

// With both arguments empty the result is still an empty SET (31 00), which key_bag writes into
// the bag as it stands.
Bytes attrs(std::optional<Bytes> local_key_id, std::optional<std::string> name) {
    std::vector<Bytes> a;
    if (local_key_id)
        a.push_back(der::sequence({der::oid("1.2.840.113549.1.9.21"), der::set_of({der::octet_string(*local_key_id)})}));
    // The friendly name is stored as big-endian UTF-16 under tag 1E, inside a SET as attribute
    // values require.
    if (name) a.push_back(der::sequence({der::oid("1.2.840.113549.1.9.20"), der::set_of({der::encode(0x1E, utf16_be(*name))})}));
    return der::set_of(a);
}

// An unencrypted key bag: the stored PKCS #8 bytes are placed unchanged inside an explicit [0].
Bytes key_bag(const PrivateKey& key, const Bytes& attributes) {
    return der::sequence({der::oid("1.2.840.113549.1.12.10.1.1"), der::encode(0xA0, Bytes(key.pkcs8.begin(), key.pkcs8.end())),
                          attributes});
}

// Leaves out the optional third element, the MAC, so the contents are read without a password
// check at this level.
Bytes pfx(const std::vector<Bytes>& content_infos) {
    const Bytes safe = der::sequence(content_infos);
    return der::sequence({der::small_integer(3),
                          der::sequence({der::oid("1.2.840.113549.1.7.1"), der::encode(0xA0, der::octet_string(safe))})});
}

// Wraps the bags in an unencrypted data ContentInfo, whose content is an OCTET STRING that itself
// holds the DER of the bag list.
Bytes data_info(const std::vector<Bytes>& bags) {
    return der::sequence({der::oid("1.2.840.113549.1.7.1"), der::encode(0xA0, der::octet_string(der::sequence(bags)))});
}

// Each file must lead to key a with cert_a. A public-key match finds the certificate when no local
// key id leads to one, whatever the order of the bags. The name comes from the key bag in one row
// and from the certificate in another, whichever has one. Usable certificates that were not chosen
// form the chain, so the broken one does not count.
TEST(Pkcs12Matching, HandBuiltLayouts) {
    const auto& x = built();
    const Bytes id_a = hex("AA"), id_none = hex("CC");
    // A SEQUENCE holding the INTEGER 0: valid DER, but not a certificate.
    const Bytes broken_cert = cert_bag(hex("30 03 02 01 00"), {}, false);
    // Certificates in encryptedData given in constructed form (two segments).
    auto encrypted_constructed = [&](const std::vector<Bytes>& bags) {
        const Bytes enc = *encrypt_pbes2("pw", der::sequence(bags));
        auto parts = *der::read_children(*der::read_one(enc));
        const BytesView ct = parts[1].content;
        // The cut falls after the first cipher block. CBC output with padding has at least 16
        // bytes, so first(16) is within range. The reader has to join the two segments before
        // decrypting.
        const Bytes segments = der::octet_string(ct.first(16)) + der::octet_string(ct.subspan(16));
        return der::sequence({der::oid("1.2.840.113549.1.7.6"),
                              der::encode(0xA0, der::sequence({der::small_integer(0),
                                                               der::sequence({der::oid("1.2.840.113549.1.7.1"),
                                                                              Bytes(parts[0].encoding.begin(), parts[0].encoding.end()),
                                                                              der::encode(0xA0, segments)})}))});
    };
    struct Case {
        const char* name;
        Bytes file;
        std::optional<std::string> id_name;
        std::size_t chain;
    } cases[] = {
        {"public-key match after another certificate",
         pfx({data_info({cert_bag(x.cert_b.encoding, {}, false), cert_bag(x.cert_a.encoding, attrs(std::nullopt, "cert name"), true),
                         key_bag(x.a, attrs(std::nullopt, std::nullopt))})}),
         "cert name", 1},
        {"local key id naming nothing falls back",
         pfx({data_info({cert_bag(x.cert_a.encoding, attrs(id_a, std::nullopt), true), key_bag(x.a, attrs(id_none, "key name"))})}),
         "key name", 0},
        {"second key bag ignored",
         pfx({data_info({key_bag(x.a, attrs(std::nullopt, std::nullopt)), key_bag(x.b, attrs(std::nullopt, std::nullopt)),
                         cert_bag(x.cert_a.encoding, {}, false)})}),
         std::nullopt, 0},
        {"unreadable certificate skipped",
         pfx({data_info({broken_cert, cert_bag(x.cert_b.encoding, {}, false), cert_bag(x.cert_a.encoding, {}, false),
                         key_bag(x.a, attrs(std::nullopt, std::nullopt))})}),
         std::nullopt, 1},
        {"constructed encrypted content",
         pfx({encrypted_constructed({cert_bag(x.cert_a.encoding, {}, false)}), data_info({key_bag(x.a, attrs(std::nullopt, std::nullopt))})}),
         std::nullopt, 0},
    };
    for (const auto& c : cases) {
        // The password matters just for the row with encrypted content; the other files have
        // neither encryption nor MAC.
        auto id = read(c.file, "pw");
        ASSERT_TRUE(id) << c.name << ": " << error_text(id.error());
        EXPECT_EQ(id->certificate, x.cert_a) << c.name;
        EXPECT_EQ(id->key.public_key, x.a.public_key) << c.name;
        EXPECT_EQ(id->name, c.id_name) << c.name;
        EXPECT_EQ(id->chain.size(), c.chain) << c.name;
    }
}

// A PBES2 AlgorithmIdentifier with the given PRF and cipher, and the matching ciphertext made by OpenSSL.
std::pair<Bytes, Bytes> pbes2(std::optional<std::string_view> prf_oid, const EVP_MD* prf, std::string_view cipher_oid,
                              const EVP_CIPHER* cipher, bool key_length_field, BytesView plaintext) {
    const Bytes salt(8, 4);
    // Key and IV sizes come from the cipher, so one helper serves 16, 24 and 32-byte keys.
    const int key_len = EVP_CIPHER_get_key_length(cipher), iv_len = EVP_CIPHER_get_iv_length(cipher);
    const Bytes iv(static_cast<std::size_t>(iv_len), 5);
    Bytes key(static_cast<std::size_t>(key_len));
    // Derives the key from the same password, salt and count that the parameters below announce. A
    // difference between the two would make the ciphertext undecryptable.
    PKCS5_PBKDF2_HMAC("pw", 2, salt.data(), 8, 1000, prf, key_len, key.data());
    std::vector<Bytes> params{der::octet_string(salt), der::small_integer(1000)};
    // The optional key length has its place after the iteration count and before the PRF. When the
    // PRF is left out the standard default is HMAC-SHA1, so the caller then has to pass EVP_sha1
    // as the digest.
    if (key_length_field) params.push_back(der::small_integer(static_cast<std::uint64_t>(key_len)));
    if (prf_oid) params.push_back(der::algorithm_identifier(*prf_oid, der::null()));
    const Bytes alg = der::sequence({der::oid("1.2.840.113549.1.5.13"),
                                     der::sequence({der::sequence({der::oid("1.2.840.113549.1.5.12"), der::sequence(params)}),
                                                    der::sequence({der::oid(cipher_oid), der::octet_string(iv)})})});
    // Padding adds at most one block of 16 bytes, so 32 spare bytes are enough for the ciphers
    // used here. The buffer is cut to the real size after encryption.
    Bytes ct(plaintext.size() + 32);
    int n = 0, tail = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex2(ctx, cipher, key.data(), iv.data(), nullptr);
    EVP_EncryptUpdate(ctx, ct.data(), &n, plaintext.data(), static_cast<int>(plaintext.size()));
    // The last, padded block goes after the n bytes already written, and tail receives its length.
    EVP_EncryptFinal_ex(ctx, ct.data() + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    ct.resize(static_cast<std::size_t>(n + tail));
    return {alg, ct};
}

// The ciphertext in each row is valid for the parameters it states, including the one with
// SHA-224. That row is therefore refused because its PRF is not supported, and not because
// decryption goes wrong.
TEST(Pkcs12, Pbes2Variants) {
    const Bytes plain = to_bytes("safe contents");
    struct Case {
        const char* name;
        std::optional<std::string_view> prf_oid;
        const EVP_MD* prf;
        std::string_view cipher_oid;
        const EVP_CIPHER* cipher;
        bool key_length;
        const char* error;
    } cases[] = {
        {"keyLength and hmacWithSHA256", "1.2.840.113549.2.9", EVP_sha256(), "2.16.840.1.101.3.4.1.42", EVP_aes_256_cbc(), true, ""},
        {"hmacWithSHA512 and AES-128", "1.2.840.113549.2.11", EVP_sha512(), "2.16.840.1.101.3.4.1.2", EVP_aes_128_cbc(), false, ""},
        {"default PRF, AES-192", std::nullopt, EVP_sha1(), "2.16.840.1.101.3.4.1.22", EVP_aes_192_cbc(), false, ""},
        {"des-EDE3-CBC", "1.2.840.113549.2.7", EVP_sha1(), "1.2.840.113549.3.7", EVP_des_ede3_cbc(), false, ""},
        {"SHA-224 PRF", "1.2.840.113549.2.8", EVP_sha224(), "2.16.840.1.101.3.4.1.42", EVP_aes_256_cbc(), false,
         "not supported: PBKDF2 PRF 1.2.840.113549.2.8"},
    };
    for (const auto& c : cases) {
        auto [alg, ct] = pbes2(c.prf_oid, c.prf, c.cipher_oid, c.cipher, c.key_length, plain);
        auto r = decrypt_content(*der::read_one(alg), "pw", ct);
        if (*c.error) {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(error_text(r.error()), c.error);
        } else {
            ASSERT_TRUE(r) << c.name << ": " << error_text(r.error());
            EXPECT_EQ(Bytes(r->begin(), r->end()), plain) << c.name;
        }
    }
}

// The last byte of the plaintext gives the padding length and must be between 1 and 16. Both
// values lie just outside, 0 below and 0x11 = 17 above, and must be reported as a wrong password.
TEST(Pkcs12, PaddingMustBeWellFormed) {
    const Bytes key(16, 1), iv(16, 2);
    for (std::uint8_t last : {0x00, 0x11}) {
        Bytes block(16, last);
        Bytes ct(16);
        int n = 0;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex2(ctx, EVP_aes_128_cbc(), key.data(), iv.data(), nullptr);
        // With padding off the block is encrypted as it stands, and 16 bytes in give exactly 16
        // bytes out, so no final call is needed.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, ct.data(), &n, block.data(), 16);
        EVP_CIPHER_CTX_free(ctx);
        auto r = decrypt(Cipher::Aes128Cbc, 0, key, iv, ct);
        ASSERT_FALSE(r) << int(last);
        EXPECT_EQ(r.error().kind, Error::Kind::WrongPassword);
    }
}

}  // namespace
}  // namespace qw::sign::pkcs12
