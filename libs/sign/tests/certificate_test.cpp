#include <gtest/gtest.h>

#include "openssl_keys.hpp"
#include "quirewell/sign/certificate.hpp"
#include "quirewell/sign/certificate_file.hpp"
#include "quirewell/sign/signature.hpp"
#include "fixtures.hpp"
#include "tool.hpp"

namespace qw::sign {
namespace {

using test::hex;
using test::OpensslKeys;

// An unsigned certificate around the given parts, for the reader's rules.
Bytes make_certificate(const DistinguishedName& subject, std::vector<Bytes> extensions, bool with_version = true,
                       Bytes validity = {}) {
    const Bytes spki = PublicKey{EcP256PublicKey{Bytes(65, 4)}}.to_spki();
    if (validity.empty())
        validity = der::sequence({encode_time({2024, 1, 1, 0, 0, 0}), encode_time({2050, 1, 1, 0, 0, 0})});
    std::vector<Bytes> tbs;
    if (with_version) tbs.push_back(der::encode(0xA0, der::small_integer(2)));
    tbs.push_back(der::integer(hex("00 C3 A1")));
    tbs.push_back(der::algorithm_identifier("1.2.840.10045.4.3.2"));
    tbs.push_back(subject.encoding);
    tbs.push_back(validity);
    tbs.push_back(subject.encoding);
    tbs.push_back(spki);
    if (!extensions.empty()) tbs.push_back(der::encode(0xA3, der::sequence(extensions)));
    return der::sequence({der::sequence(tbs), der::algorithm_identifier("1.2.840.10045.4.3.2"), der::bit_string(hex("3000"))});
}

TEST(Certificate, ReaderRules) {
    const auto name = encode_name("Alice", "", "Test", "", "DE");
    auto ku = [](const char* bits) { return der::extension("2.5.29.15", true, hex(bits)); };
    auto bc = [](Bytes content) { return der::extension("2.5.29.19", true, der::sequence({content})); };
    struct Case {
        const char* name;
        Bytes input;
        std::optional<std::uint16_t> key_usage;
        bool is_ca;
    } cases[] = {
        {"no extensions, version 1", make_certificate(name, {}, false), std::nullopt, false},
        {"digitalSignature", make_certificate(name, {ku("03 02 07 80")}), 0x0001, false},
        {"bits 1 and 2", make_certificate(name, {ku("03 02 05 60")}), 0x0006, false},
        {"decipherOnly", make_certificate(name, {ku("03 03 07 00 80")}), 0x0100, false},
        {"present, no bits", make_certificate(name, {ku("03 01 00")}), 0, false},
        {"CA true", make_certificate(name, {bc(hex("01 01 FF"))}), std::nullopt, true},
        {"path length only", make_certificate(name, {bc(hex("02 01 03"))}), std::nullopt, false},
        {"empty constraints", make_certificate(name, {der::extension("2.5.29.19", true, hex("30 00"))}), std::nullopt, false},
        {"unknown critical extension", make_certificate(name, {der::extension("1.2.3.4", true, hex("05 00"))}), std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto cert = Certificate::from_der(c.input);
        ASSERT_TRUE(cert) << c.name << ": " << to_string(cert.error());
        EXPECT_EQ(cert->key_usage, c.key_usage) << c.name;
        EXPECT_EQ(cert->is_ca, c.is_ca) << c.name;
        EXPECT_EQ(cert->subject.format(), "C=DE, O=Test, CN=Alice");
        EXPECT_EQ(hex_string(*cert), "00C3A1");
        EXPECT_EQ(cert->not_after.year, 2050);
        EXPECT_EQ(cert->version, std::string_view(c.name).ends_with("version 1") ? 1u : 3u) << c.name;
    }
}

TEST(Certificate, StructureErrors) {
    const auto name = encode_name("Alice", "", "", "", "");
    const Bytes good = make_certificate(name, {});
    Bytes trailing = good;
    trailing.push_back(0);
    struct Case {
        Bytes input;
        const char* error;
    } cases[] = {
        {trailing, "malformed data: trailing bytes after DER element"},
        {der::encode(0x31, {}), "malformed data: Certificate: expected tag 0x30, found 0x31"},
        {der::sequence({der::sequence(std::vector<Bytes>{}), der::null()}), "malformed data: Certificate"},
        {der::sequence({der::sequence(std::vector<Bytes>{}), der::null(), der::bit_string({})}), "malformed data: serial"},
        {der::sequence({der::sequence({der::null()}), der::null(), der::bit_string({})}),
         "malformed data: serial: expected tag 0x02, found 0x05"},
        {der::sequence({der::sequence({der::small_integer(1), der::null()}), der::null(), der::bit_string({})}),
         "malformed data: issuer"},
        {make_certificate(name, {}, true, der::sequence({encode_time({2024, 1, 1, 0, 0, 0})})), "malformed data: validity"},
        {der::sequence({der::sequence({der::encode(0xA0, der::null()), der::small_integer(1)}), der::null(), der::bit_string({})}),
         "malformed data: version"},
        {make_certificate(name, {}, true,
                          der::sequence({der::encode(0x17, as_bytes("240101000000+0100")), encode_time({2025, 1, 1, 0, 0, 0})})),
         "malformed data: times must be in UTC (Z)"},
    };
    for (const auto& c : cases) {
        auto cert = Certificate::from_der(c.input);
        ASSERT_FALSE(cert) << c.error;
        EXPECT_EQ(to_string(cert.error()), c.error);
    }
}

TEST(DistinguishedName, FormatsAndNamesTheCertificate) {
    auto make_name = [](std::vector<std::pair<const char*, Bytes>> attrs) {
        std::vector<Bytes> rdns;
        for (const auto& [oid, value] : attrs) rdns.push_back(der::set_of({der::sequence({der::oid(oid), value})}));
        return *DistinguishedName::from_der(*der::read_one(der::sequence(rdns)));
    };
    const auto utf8 = [](const char* s) { return der::encode(0x0C, as_bytes(s)); };
    struct Case {
        DistinguishedName name;
        const char* formatted;
        const char* display;
    } cases[] = {
        {make_name({{"2.5.4.6", der::encode(0x13, as_bytes("DE"))}, {"2.5.4.10", utf8("Test")}, {"2.5.4.3", utf8("Alice")}}),
         "C=DE, O=Test, CN=Alice", "Alice"},
        {make_name({{"2.5.4.10", utf8("Test")}, {"2.5.4.5", utf8("42")}}), "O=Test, 2.5.4.5=42", "Test"},
        {make_name({{"2.5.4.5", utf8("42")}, {"2.5.4.11", der::encode(0x1A, as_bytes("x"))}}), "2.5.4.5=42, OU=", "2.5.4.5=42, OU="},
        {make_name({{"2.5.4.3", utf8("")}, {"2.5.4.10", utf8("Test")}}), "CN=, O=Test", ""},
        {make_name({}), "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name.format(), c.formatted);
        Certificate cert;
        cert.subject = c.name;
        EXPECT_EQ(cert.display_name(), c.display);
    }
}

TEST(DistinguishedName, EncodeNameTrimsAndOrders) {
    auto name = encode_name(" Alice ", "Unit", "Test", "a@example.org", "de ");
    EXPECT_EQ(name.format(), "C=DE, O=Test, OU=Unit, CN=Alice, E=a@example.org");
    auto back = DistinguishedName::from_der(*der::read_one(name.encoding));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->attributes, name.attributes);
    EXPECT_EQ(encode_name("Alice", "", "", "", "DEU").format(), "CN=Alice");
    EXPECT_EQ(encode_name(" ", "", "\t", "", "").encoding, hex("30 00"));
    EXPECT_EQ(name.encoding[4], 0x30);
    EXPECT_EQ(der::read_one(name.encoding)->content[2 + 2 + 5 + 2 - 2], 0x13);  // C as PrintableString
}

TEST(Certificate, ValidAtIncludesBothEnds) {
    Certificate cert;
    cert.not_before = {2024, 2, 29, 12, 0, 0};
    cert.not_after = {2029, 2, 28, 12, 0, 0};
    EXPECT_TRUE(cert.valid_at(cert.not_before));
    EXPECT_TRUE(cert.valid_at(cert.not_after));
    EXPECT_FALSE(cert.valid_at({2024, 2, 29, 11, 59, 59}));
    EXPECT_FALSE(cert.valid_at({2029, 2, 28, 12, 0, 1}));
}

class SelfSignedTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::have_openssl()) GTEST_SKIP() << "openssl not installed";
    }
};

TEST_F(SelfSignedTest, OpensslAcceptsOurCertificates) {
    auto& keys = OpensslKeys::shared();
    const auto name = encode_name("Alice", "", "Test", "", "DE");
    const auto other = PrivateKey::from_pkcs8(keys.get("p256").pkcs8);
    const auto rsa = PrivateKey::from_pkcs8(keys.get("rsa2048").pkcs8);
    ASSERT_TRUE(other && rsa);
    for (const char* kind : {"rsa2048", "p256", "p384"}) {
        auto key = PrivateKey::from_pkcs8(keys.get(kind).pkcs8);
        ASSERT_TRUE(key);
        auto cert = self_signed_certificate(name, *key, {2024, 2, 29, 10, 0, 0}, 5, hex("01 02 03 04 05 06 07 08"));
        ASSERT_TRUE(cert) << kind << ": " << to_string(cert.error());
        EXPECT_EQ(cert->not_after, (CivilDateTime{2029, 2, 28, 10, 0, 0}));
        EXPECT_EQ(cert->key_usage, kDigitalSignature | kNonRepudiation);
        EXPECT_EQ(cert->subject_key_id, digest(DigestAlgorithm::Sha1, {key->public_key.to_spki()}));
        EXPECT_EQ(cert->public_key, key->public_key);
        EXPECT_TRUE(cert->verify_issued_by(key->public_key)) << kind;
        const auto& other_key = std::string(kind) == "p256" ? *rsa : *other;
        EXPECT_FALSE(cert->verify_issued_by(other_key.public_key)) << kind;
        const std::string der_file = keys.file(std::string("self-") + kind + ".der");
        const std::string pem_file = keys.file(std::string("self-") + kind + ".pem");
        test::write_file(der_file, cert->encoding);
        const std::string pem = to_pem(cert->encoding);
        test::write_file(pem_file, as_bytes(pem));
        auto text = test::run("openssl x509 -inform DER -in " + der_file + " -noout -text");
        EXPECT_EQ(text.status, 0) << text.output;
        EXPECT_NE(text.output.find("X509v3 Key Usage: critical"), std::string::npos) << text.output;
        EXPECT_NE(text.output.find("Digital Signature, Non Repudiation"), std::string::npos) << text.output;
        EXPECT_NE(text.output.find("X509v3 Subject Key Identifier"), std::string::npos) << text.output;
        EXPECT_NE(text.output.find("E-mail Protection, 1.2.840.113583.1.1.5"), std::string::npos) << text.output;
        EXPECT_NE(text.output.find("Subject: C = DE, O = Test, CN = Alice"), std::string::npos) << text.output;
        auto verify = test::run("openssl verify -CAfile " + pem_file + " " + pem_file);
        EXPECT_EQ(verify.status, 0) << kind << ": " << verify.output;
    }
}

TEST_F(SelfSignedTest, ReadsOpensslCertificates) {
    auto& keys = OpensslKeys::shared();
    const std::string cnf = keys.file("min.cnf");
    test::write_file(cnf, as_bytes("[req]\ndistinguished_name=dn\n[dn]\n"));
    struct Case {
        const char* name;
        const char* kind;
        std::string command;
        bool extensions;
    } cases[] = {
        {"rsa with extensions", "rsa2048", "openssl req -x509 -new -days 30", true},
        {"p256 with extensions", "p256", "openssl req -x509 -new -days 30", true},
        {"rsa version 1", "rsa2048", "openssl req -x509 -new -days 30 -config " + cnf, false},
        {"p256 version 1", "p256", "openssl req -x509 -new -days 30 -config " + cnf, false},
    };
    for (const auto& c : cases) {
        const auto& k = keys.get(c.kind);
        const std::string out = keys.file("req.der");
        auto r = test::run(c.command + " -key " + k.pem + " -subj /C=DE/O=Test/CN=Alice -outform DER -out " + out);
        ASSERT_EQ(r.status, 0) << r.output;
        auto cert = Certificate::from_der(test::read_file(out));
        ASSERT_TRUE(cert) << c.name << ": " << to_string(cert.error());
        EXPECT_EQ(cert->subject.format(), "C=DE, O=Test, CN=Alice");
        EXPECT_EQ(cert->display_name(), "Alice");
        EXPECT_EQ(cert->public_key.to_spki(), k.spki);
        EXPECT_EQ(cert->subject_key_id.has_value(), c.extensions) << c.name;
        EXPECT_EQ(cert->is_ca, c.extensions) << c.name;
        EXPECT_TRUE(cert->verify_issued_by(cert->public_key)) << c.name;
        EXPECT_EQ(cert->version, c.extensions ? 3u : 1u) << c.name;
    }
}

TEST(CertificateFile, PemBlocks) {
    const std::optional<PrivateKey> key = test::p256_key(7);
    std::vector<Certificate> certs;
    for (int i = 1; i <= 3; ++i)
        certs.push_back(*self_signed_certificate(encode_name("N" + std::to_string(i), "", "", "", ""), *key,
                                                 {2024, 1, 1, 0, 0, 0}, 1, Bytes{static_cast<std::uint8_t>(i)}));
    auto crlf = [](std::string s) {
        std::string out;
        for (char c : s) {
            if (c == '\n') out += "\r\n";
            else out += c;
        }
        return out;
    };
    std::string pem_no_padding = to_pem(certs[1].encoding);
    std::erase(pem_no_padding, '=');
    const std::string three = "intro text\n" + to_pem(certs[0].encoding) + "between\n  " + crlf(to_pem(certs[1].encoding)) +
                              "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n" + to_pem(certs[2].encoding) + "end";
    auto read = read_certificate_file(as_bytes(three));
    ASSERT_TRUE(read) << to_string(read.error());
    ASSERT_EQ(read->size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ((*read)[i], certs[i]);

    auto unpadded = read_certificate_file(as_bytes(pem_no_padding));
    ASSERT_TRUE(unpadded);
    EXPECT_EQ(unpadded->front(), certs[1]);
    auto der = read_certificate_file(certs[0].encoding);
    ASSERT_TRUE(der);
    EXPECT_EQ(der->front(), certs[0]);

    const std::string with_star = to_pem(certs[0].encoding) + "-----BEGIN CERTIFICATE-----\nAB*D\n-----END CERTIFICATE-----\n";
    const char* no_cert = "malformed data: no certificate found (expected DER or PEM)";
    struct Case {
        std::string input;
        const char* error;
    } cases[] = {
        {with_star, "malformed data: PEM base64"},
        {"", no_cert},
        {"-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", no_cert},
        {"-----BEGIN CERTIFICATE-----\n" + to_pem(certs[0].encoding).substr(28, 40) + "\n", no_cert},
        {"0 is not DER", "malformed data: DER element runs past the end"},
    };
    for (const auto& c : cases) {
        auto r = read_certificate_file(as_bytes(c.input));
        ASSERT_FALSE(r) << c.input;
        EXPECT_EQ(to_string(r.error()), c.error);
    }
}

TEST(CertificateFile, PemLines) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> lines;
    } cases[] = {{48, {64}}, {49, {64, 4}}, {0, {0}}, {1, {4}}};
    for (const auto& c : cases) {
        const std::string pem = to_pem(Bytes(c.size, 0xAB));
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < pem.size()) {
            const auto nl = pem.find('\n', at);
            lines.push_back(pem.substr(at, nl - at));
            at = nl + 1;
        }
        ASSERT_EQ(lines.size(), c.lines.size() + 2) << c.size;
        EXPECT_EQ(lines.front(), "-----BEGIN CERTIFICATE-----");
        EXPECT_EQ(lines.back(), "-----END CERTIFICATE-----");
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines[i + 1].size(), c.lines[i]) << c.size;
        EXPECT_EQ(pem.find('\r'), std::string::npos);
    }
}

}  // namespace
}  // namespace qw::sign
