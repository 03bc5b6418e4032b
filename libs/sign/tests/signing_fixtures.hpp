// Documents, digital IDs and updates for the signing and validation tests.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "quirewell/test_support/documents.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "openssl_keys.hpp"
#include "quirewell/sign/certificate_file.hpp"
#include "quirewell/sign/pdf.hpp"
#include "quirewell/sign/validation.hpp"

namespace qw::sign::test {

// Ties the two sides of a test together: `id` is what the library signs with, and `pem` is the
// path of the same certificate on disk, ready to be put into an openssl command line.
struct TestId {
    DigitalId id;
    std::string pem;  // the certificate, for openssl
};

// A self-signed digital ID on a key of `kind` ("rsa2048", "p256", "p384").
inline const TestId& test_id(const std::string& kind, const std::string& cn = "Alice Signer") {
    // IDs live for the whole process, keyed by kind and name, so a test that signs with
    // test_id("p256") and later trusts its certificate gets the same certificate both times. A
    // std::map doesn't move its nodes, so references handed out earlier stay valid while more IDs
    // are added.
    static std::map<std::string, TestId> ids;
    const std::string name = kind + "/" + cn;
    if (auto it = ids.find(name); it != ids.end()) return it->second;
    auto& keys = OpensslKeys::shared();
    auto key = PrivateKey::from_pkcs8(keys.get(kind).pkcs8);
    EXPECT_TRUE(key);
    auto cert = self_signed_certificate(encode_name(cn, "", "Quirewell Tests", "", "DE"), *key, {2024, 1, 1, 0, 0, 0},
                                        10, hex("01 42"));
    EXPECT_TRUE(cert);
    // The number of IDs made so far keeps file names apart when two IDs share a kind: the first ID
    // made on p256 could be id-p256-0.pem, and the next one under another name id-p256-1.pem.
    TestId t{DigitalId{*key, *cert, {}, cn}, keys.file("id-" + kind + "-" + std::to_string(ids.size()) + ".pem")};
    write_file(t.pem, as_bytes(to_pem(cert->encoding)));
    return ids.emplace(name, std::move(t)).first->second;
}

// /Length counts `data` alone and not the newline put before endstream: for "BT ET" it is 5. Empty
// data is fine and gives /Length 0.
inline std::string stream_object(std::string_view dict_entries, std::string_view data) {
    return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict_entries, data.size(), data);
}

// Two pages (3 and 4) with content streams 5 and 6; `extra` adds objects or replaces them.
inline std::string two_pages(const std::function<void(qw::testing::PdfBuilder&)>& extra = {}) {
    auto b = qw::testing::PdfBuilder();
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>");
    b.add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>");
    b.add(5, stream_object("", "BT /F1 12 Tf 72 720 Td (One) Tj ET"));
    b.add(6, stream_object("", "BT /F1 12 Tf 72 720 Td (Two) Tj ET"));
    // Runs after the standard objects, so an add() for a number used above takes that object's
    // place. A replacement is a whole object: a new catalog has to name /Pages 2 0 R again.
    if (extra) extra(b);
    return b.build();
}

// The same document with a text field 7 on page 1.
inline std::string with_text_field() {
    return two_pages([](qw::testing::PdfBuilder& b) {
        b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> >>");
        b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Annots [7 0 R] >>");
        // Field and widget are one dictionary here, so object 7 is listed both in the form's
        // /Fields and in the page's /Annots.
        b.add(7, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [100 100 300 120] /P 3 0 R >>");
    });
}

inline Bytes to_vector(const std::string& s) { return Bytes(s.begin(), s.end()); }

using qw::testing::load;

// The signing time is fixed, not read from the clock, so that tests can compare the reported date
// and the signed bytes don't hang on when the test runs.
inline SignRequest request(std::optional<std::array<double, 4>> rect = std::nullopt) {
    SignRequest r;
    r.rect = rect;
    r.signing_time = "D:20260301120000Z";
    return r;
}

// A failed signing is recorded with its error and gives empty Bytes, so the calling test goes on
// and fails again at its own checks. Pass another `kind` to sign as a second, different signer.
inline Bytes sign_bytes(const Bytes& bytes, const SignRequest& r, const std::string& kind = "p256") {
    auto signed_bytes = pdf::sign_document(load(bytes), test_id(kind).id, r);
    EXPECT_TRUE(signed_bytes) << (signed_bytes ? "" : to_string(signed_bytes.error()));
    return signed_bytes ? *signed_bytes : Bytes{};
}

// An incremental update made by `change` on the loaded bytes.
inline Bytes update(const Bytes& bytes, const std::function<void(cos::Document&)>& change) {
    cos::Document doc = load(bytes);
    change(doc);
    cos::WriteOptions options;
    options.object_streams = false;
    auto saved = doc.save_incremental(options);
    // The save must really be incremental. A full rewrite would move the signed bytes, and a test
    // would then see a corrupted signature instead of a change made after signing.
    EXPECT_TRUE(saved && saved->incremental());
    return saved ? saved->joined() : Bytes{};
}

inline std::vector<SignatureStatus> verify(const Bytes& bytes, const std::vector<Certificate>& trusted,
                                           ValidationCache& cache) {
    // The document and the verifier are given the same shared buffer, so the offsets in a byte
    // range mean the same bytes to both.
    auto shared = cos::make_shared_bytes(bytes);
    auto doc = cos::Document::load(shared);
    // Bytes that don't load give an empty list, which tests notice through their check of the
    // number of statuses.
    if (!doc) return {};
    return verify_signatures(*doc, shared, trusted, cache);
}

// A new cache for each call, so no result of an earlier verification can carry over; tests of the
// cache itself use the overload above.
inline std::vector<SignatureStatus> verify(const Bytes& bytes, const std::vector<Certificate>& trusted = {}) {
    ValidationCache cache;
    return verify(bytes, trusted, cache);
}

// Compares whole sentences, not parts of them, so a difference in punctuation is enough to fail.
inline bool has_message(const SignatureStatus& s, std::string_view text) {
    return std::find(s.messages.begin(), s.messages.end(), text) != s.messages.end();
}

// The sentences of a change report, with the categories filled in.
inline std::string not_permitted(std::string_view categories) {
    return fmt::format("The document has been altered since this signature was applied in ways it does not permit ({}).",
                       categories);
}
// An empty `categories` leaves "()" in the sentence, which is what an update that changes no value
// is expected to report.
inline std::string permitted(std::string_view categories) {
    return fmt::format("The document has been modified since this signature was applied, but the changes are permitted ({}).",
                       categories);
}

inline std::string messages(const SignatureStatus& s) {
    std::string out;
    for (const auto& m : s.messages) out += m + "\n";
    return out;
}

}  // namespace qw::sign::test
