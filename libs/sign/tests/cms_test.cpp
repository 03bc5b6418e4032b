#include <gtest/gtest.h>

#include "openssl_keys.hpp"
#include "quirewell/sign/certificate_file.hpp"
#include "quirewell/sign/cms.hpp"
#include "fixtures.hpp"
#include "tool.hpp"

namespace qw::sign::cms {
namespace {

using test::hex;
using test::operator+;
using test::OpensslKeys;

class CmsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::have_openssl()) GTEST_SKIP() << "openssl not installed";
    }
};

struct Id {
    PrivateKey key;
    Certificate cert;
    std::string pem;
};

Id make_id(const char* kind, const char* cn) {
    auto& keys = OpensslKeys::shared();
    auto key = PrivateKey::from_pkcs8(keys.get(kind).pkcs8);
    auto cert = self_signed_certificate(encode_name(cn, "", "Test", "", "DE"), *key, {2024, 1, 1, 0, 0, 0}, 5, hex("00 C3"));
    const std::string pem = keys.file(std::string("cms-") + kind + ".pem");
    test::write_file(pem, as_bytes(to_pem(cert->encoding)));
    return {*key, *cert, pem};
}

TEST_F(CmsTest, OpensslVerifiesWhatWeBuild) {
    auto& keys = OpensslKeys::shared();
    const Bytes data = to_bytes("the byte ranges of a signed document");
    const std::string data_file = keys.file("cms-data.bin");
    test::write_file(data_file, data);
    const Id other = make_id("rsa3072", "Chain");
    for (const char* kind : {"rsa2048", "p256", "p384"}) {
        const Id id = make_id(kind, "Signer");
        for (DigestAlgorithm d : {DigestAlgorithm::Sha256, DigestAlgorithm::Sha512}) {
            const Bytes md = digest(d, {data});
            auto built = build_signed_data(id.key, id.cert, {other.cert, id.cert}, d, md);
            ASSERT_TRUE(built) << to_string(built.error());
            const std::string sig = keys.file("cms-sig.der");
            test::write_file(sig, *built);
            auto r = test::run("openssl cms -verify -inform DER -in " + sig + " -binary -content " + data_file + " -CAfile " +
                               id.pem + " -out /dev/null");
            EXPECT_EQ(r.status, 0) << kind << ": " << r.output;
            EXPECT_NE(r.output.find("Verification successful"), std::string::npos) << r.output;

            Bytes padded = *built;
            padded.resize(padded.size() + 8192, 0);
            auto parsed = parse_signed_data(padded);
            ASSERT_TRUE(parsed) << to_string(parsed.error());
            const auto& s = parsed->signer;
            EXPECT_TRUE(s.has_signing_certificate);
            EXPECT_EQ(s.content_type, "1.2.840.113549.1.7.1");
            EXPECT_EQ(s.message_digest, md);
            EXPECT_EQ(s.digest_algorithm, d);
            EXPECT_FALSE(s.has_timestamp);
            EXPECT_FALSE(parsed->content);
            ASSERT_EQ(parsed->certificates.size(), 2u);
            EXPECT_EQ(parsed->certificates[0], id.cert);
            EXPECT_EQ(s.sid, SignerId(IssuerAndSerial{id.cert.issuer.encoding, id.cert.serial}));
            ASSERT_NE(parsed->signer_certificate(), nullptr);
            EXPECT_EQ(*parsed->signer_certificate(), id.cert);
            ASSERT_TRUE(s.signed_attrs);
            auto ok = verify_digest(id.cert.public_key, s.signature_scheme, d, digest(d, {*s.signed_attrs}), s.signature);
            ASSERT_TRUE(ok);
            EXPECT_TRUE(*ok);
            // contentType, messageDigest, signingCertificateV2 in that order.
            auto attrs = der::read_children(*der::read_one(*s.signed_attrs));
            ASSERT_TRUE(attrs);
            ASSERT_EQ(attrs->size(), 3u);
            std::vector<std::string> types;
            for (const auto& a : *attrs) types.push_back(*der::read_oid(der::read_children(a)->front()));
            EXPECT_EQ(types, (std::vector<std::string>{"1.2.840.113549.1.9.3", "1.2.840.113549.1.9.4",
                                                       "1.2.840.113549.1.9.16.2.47"}));
            EXPECT_EQ(test::to_hex((*attrs)[0].encoding),
                      test::to_hex(hex("30 18 06 09 2A 86 48 86 F7 0D 01 09 03 31 0B 06 09 2A 86 48 86 F7 0D 01 07 01")));
        }
    }
}

TEST_F(CmsTest, ReadsOpensslSignatures) {
    auto& keys = OpensslKeys::shared();
    const Id id = make_id("p256", "Signer");
    const std::string data_file = keys.file("cms-data2.bin");
    test::write_file(data_file, as_bytes("content"));
    const std::string key_pem = keys.get("p256").pem;
    struct Case {
        const char* options;
        const char* error;
        bool key_id;
    } cases[] = {
        {"", "", false},
        {"-keyid", "", true},
        {"-nodetach", "", false},
        {"-md sha224", "not supported: digest 2.16.840.1.101.3.4.2.4", false},
    };
    for (const auto& c : cases) {
        const std::string out = keys.file("openssl-cms.der");
        auto r = test::run(std::string("openssl cms -sign -binary ") + c.options + " -in " + data_file + " -signer " + id.pem +
                           " -inkey " + key_pem + " -outform DER -out " + out);
        ASSERT_EQ(r.status, 0) << r.output;
        auto parsed = parse_signed_data(test::read_file(out));
        if (*c.error) {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(to_string(parsed.error()), c.error);
            continue;
        }
        ASSERT_TRUE(parsed) << c.options << ": " << to_string(parsed.error());
        EXPECT_EQ(std::holds_alternative<KeyIdentifier>(parsed->signer.sid), c.key_id) << c.options;
        ASSERT_NE(parsed->signer_certificate(), nullptr) << c.options;
        EXPECT_EQ(*parsed->signer_certificate(), id.cert);
        EXPECT_TRUE(parsed->signer.signing_time.has_value());
        EXPECT_EQ(parsed->content.has_value(), std::string(c.options) == "-nodetach");
    }
}

TEST(CmsReader, StructureErrors) {
    const Bytes sd_oid = der::oid("1.2.840.113549.1.7.2");
    auto ci = [&](Bytes signed_data) { return der::sequence({sd_oid, der::encode(0xA0, signed_data)}); };
    const Bytes encap = der::sequence({der::oid("1.2.840.113549.1.7.1")});
    const Bytes digest_alg = der::algorithm_identifier(digest_oid(DigestAlgorithm::Sha256));
    auto signer = [&](std::vector<Bytes> fields) { return der::set_of({der::sequence(fields)}); };
    const Bytes ias = der::sequence({der::sequence(std::vector<Bytes>{}), der::small_integer(1)});
    const Bytes sig_alg = der::algorithm_identifier("1.2.840.10045.4.3.2");
    struct Case {
        Bytes input;
        const char* error;
    } cases[] = {
        {der::small_integer(1), "malformed data: ContentInfo: expected tag 0x30, found 0x02"},
        {der::sequence({sd_oid}), "malformed data: CMS: ContentInfo"},
        {der::sequence({der::oid("1.2.840.113549.1.7.1"), der::encode(0xA0, der::null())}), "malformed data: CMS: not SignedData"},
        {der::sequence({sd_oid, der::encode(0xA1, der::null())}), "malformed data: content: expected tag 0xa0, found 0xa1"},
        {ci(der::sequence({der::small_integer(1), der::set_of({})})), "malformed data: CMS: encapContentInfo"},
        {ci(der::sequence({der::small_integer(1), der::set_of({}), encap})), "malformed data: CMS: no signerInfos"},
        {ci(der::sequence({der::small_integer(1), der::set_of({}), encap, der::set_of({})})), "malformed data: CMS: no signer"},
        {ci(der::sequence({der::small_integer(1), der::set_of({}), encap, signer({der::small_integer(1)})})), "malformed data: CMS: sid"},
        {ci(der::sequence({der::small_integer(1), der::set_of({}), encap, signer({der::small_integer(1), der::sequence({der::null()})})})),
         "malformed data: CMS: issuerAndSerialNumber"},
        {ci(der::sequence({der::small_integer(1), der::set_of({}), encap, signer({der::small_integer(1), ias})})),
         "malformed data: CMS: digestAlgorithm"},
        {ci(der::sequence({der::small_integer(1), der::set_of({}), encap, signer({der::small_integer(1), ias, digest_alg})})),
         "malformed data: CMS: signatureAlgorithm"},
        {ci(der::sequence({der::small_integer(1), der::set_of({}), encap, signer({der::small_integer(1), ias, digest_alg, sig_alg})})),
         "malformed data: CMS: signature"},
        {ci(der::sequence({der::small_integer(1), der::set_of({}), encap,
                           signer({der::small_integer(1), ias, digest_alg, sig_alg, der::null()})})),
         "malformed data: signature: expected tag 0x04, found 0x05"},
    };
    for (const auto& c : cases) {
        auto r = parse_signed_data(c.input);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(to_string(r.error()), c.error);
    }
}

TEST(CmsReader, SignerInfoDetails) {
    const Bytes ias = der::sequence({der::sequence(std::vector<Bytes>{}), der::encode(0x02, hex("00 C3"))});
    const Bytes digest_alg = der::algorithm_identifier(digest_oid(DigestAlgorithm::Sha256));
    const Bytes sig_alg = der::algorithm_identifier("1.2.840.10045.4.3.2");
    Bytes attr_list;
    for (const Bytes& a : {der::attribute("1.2.840.113549.1.9.5", der::encode(0x18, as_bytes("20240101120000Z"))),
                           der::attribute("1.2.840.113549.1.9.4", der::octet_string(hex("AA BB"))),
                           der::attribute("1.2.840.113549.1.9.3", der::null())})
        attr_list.insert(attr_list.end(), a.begin(), a.end());
    const Bytes attrs = der::encode(0xA0, attr_list);
    const Bytes unsigned_attrs = der::encode(0xA1, der::attribute("1.2.840.113549.1.9.16.2.14", der::null()));
    auto info = read_signer_info(*der::read_one(
        der::sequence({der::small_integer(1), ias, digest_alg, attrs, sig_alg, der::octet_string(hex("01")), unsigned_attrs})));
    ASSERT_TRUE(info) << to_string(info.error());
    EXPECT_EQ(info->signing_time, (CivilDateTime{2024, 1, 1, 12, 0, 0}));
    EXPECT_EQ(info->message_digest, hex("AA BB"));
    EXPECT_FALSE(info->content_type);
    EXPECT_TRUE(info->has_timestamp);
    EXPECT_FALSE(info->has_signing_certificate);
    EXPECT_EQ(info->signed_attrs->front(), 0x31);

    auto plain = read_signer_info(*der::read_one(der::sequence(
        {der::small_integer(3), der::encode(0x80, Bytes(20, 9)), digest_alg, sig_alg, der::octet_string(hex("01"))})));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->signed_attrs);
    EXPECT_FALSE(plain->message_digest);
    EXPECT_EQ(plain->sid, SignerId(KeyIdentifier{Bytes(20, 9)}));

    SignedData sd;
    sd.signer = *info;
    Certificate a, b;
    a.serial = hex("C3");
    a.issuer.encoding = hex("30 00");
    b.serial = hex("C3");
    b.issuer.encoding = hex("30 02 31 00");
    sd.certificates = {b, a};
    ASSERT_NE(sd.signer_certificate(), nullptr);
    EXPECT_EQ(sd.signer_certificate(), &sd.certificates[1]);
    sd.signer.sid = KeyIdentifier{Bytes(20, 9)};
    EXPECT_EQ(sd.signer_certificate(), nullptr);
    sd.certificates[0].subject_key_id = Bytes(20, 9);
    EXPECT_EQ(sd.signer_certificate(), &sd.certificates[0]);
}

TEST(CmsReader, SkipsWhatItNeedNotRead) {
    const std::optional<PrivateKey> key = test::p256_key(7);
    auto cert = self_signed_certificate(encode_name("S", "", "", "", ""), *key, {2024, 1, 1, 0, 0, 0}, 1, hex("05"));
    ASSERT_TRUE(cert);
    auto built = build_signed_data(*key, *cert, {*cert}, DigestAlgorithm::Sha256, Bytes(32, 1));
    ASSERT_TRUE(built);
    auto ci = der::read_children(*der::read_one(*built));
    auto fields = der::read_children(*der::read_inner((*ci)[1]));
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 5u);
    auto part = [&](std::size_t i) { return Bytes((*fields)[i].encoding.begin(), (*fields)[i].encoding.end()); };
    // Only one copy of the signer's certificate although the chain holds it too.
    EXPECT_EQ(der::read_children((*fields)[3])->size(), 1u);
    const Bytes certs = der::encode(0xA0, hex("30 03 02 01 00") + cert->encoding + der::encode(0xA1, {}));
    const auto signer = der::read_children((*fields)[4])->front();
    const Bytes two_signers = der::encode(0x31, Bytes(signer.encoding.begin(), signer.encoding.end()) + der::sequence({der::null()}));
    const Bytes signed_data = der::sequence({part(0), part(1), part(2), certs, two_signers, der::encode(0xA1, {})});
    auto parsed = parse_signed_data(der::sequence({der::oid("1.2.840.113549.1.7.2"), der::encode(0xA0, signed_data)}));
    ASSERT_TRUE(parsed) << to_string(parsed.error());
    ASSERT_EQ(parsed->certificates.size(), 1u);
    EXPECT_EQ(parsed->certificates[0], *cert);
    EXPECT_EQ(parsed->signer.message_digest, Bytes(32, 1));

    // A signingTime with an offset leaves the time out without failing.
    const Bytes ias = der::sequence({cert->issuer.encoding, der::integer(cert->serial)});
    const Bytes attrs = der::encode(0xA0, der::attribute("1.2.840.113549.1.9.5", der::encode(0x17, as_bytes("240101120000+0100"))));
    auto info = read_signer_info(*der::read_one(der::sequence({der::small_integer(1), ias, der::algorithm_identifier(digest_oid(DigestAlgorithm::Sha256)),
                                                               attrs, der::algorithm_identifier("1.2.840.10045.4.3.2"),
                                                               der::octet_string(hex("01"))})));
    ASSERT_TRUE(info) << to_string(info.error());
    EXPECT_FALSE(info->signing_time);
}

}  // namespace
}  // namespace qw::sign::cms
