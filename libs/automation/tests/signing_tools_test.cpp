/*
 * Runs the tools that create digital IDs, sign a document, list its signatures and manage trusted
 * certificates. The fixture pins the session clock and opens a two-page PDF, so dates and serials
 * can be compared as fixed values. A test first creates an ID file under the fixture root, then
 * passes its name to the signing or trust tool. Refusals are compared by their exact message,
 * followed by a check that no output file was left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include "quirewell/test_support/automation/feature_fixture.hpp"

namespace qw::automation {
namespace {

constexpr std::int64_t kNow = 1767225600;  // 2026-01-01 00:00:00 UTC

class SigningToolsTest : public test::FeatureTest {
protected:
    std::int64_t doc = 0;
    // The base set-up must come first, since it prepares the server that the clock hook and the
    // opened document belong to.
    void SetUp() override {
        FeatureTest::SetUp();
        server.session.hooks.clock = [] { return kNow; };
        doc = open(test::text_pdf({"one", "two"}));
    }
    // Values in extra replace the defaults of the same name. The default name has spaces around
    // it, so a caller that keeps it also exercises trimming.
    json make_id(const std::string& path, json extra = json::object()) {
        json args{{"name", " Alice "}, {"password", "secret1"}, {"path", path}, {"key", "p256"}};
        args.update(extra);
        return ok("sign_id_create", args);
    }
};

TEST_F(SigningToolsTest, NewDigitalIds) {
    // 100 years is cut to 50: a certificate starting in 2026 ends in 2076.
    const json made = make_id("alice.p12", {{"years", 100}, {"country", "de"}, {"email", "a@example.com"}});
    const json& cert = made["certificate"];
    EXPECT_EQ(made["path"], (root / "alice.p12").string());
    EXPECT_EQ(cert["name"], "Alice");
    EXPECT_EQ(cert["subject"], cert["issuer"]);
    EXPECT_TRUE(cert["self_signed"]);
    EXPECT_EQ(cert["email"], "a@example.com");
    EXPECT_EQ(cert["key"], "ECDSA P-256");
    EXPECT_EQ(cert["valid_from"], "2026.01.01 00:00:00 UTC");
    EXPECT_EQ(cert["valid_to"], "2076.01.01 00:00:00 UTC");
    EXPECT_EQ(cert["serial"].get<std::string>().size(), 16u);
    // 32 bytes as two hex digits each, with a separator between neighbours: 32 * 3 - 1 = 95
    // characters.
    EXPECT_EQ(cert["sha256"].get<std::string>().size(), 32u * 3 - 1);
    // Same trimmed name, same second: same serial.
    EXPECT_EQ(make_id("again.p12", {{"name", "Alice"}})["certificate"]["serial"], cert["serial"]);
    // Zero years is raised to one, so the certificate ends in 2027.
    EXPECT_EQ(make_id("short.p12", {{"years", 0}})["certificate"]["valid_to"], "2027.01.01 00:00:00 UTC");
    // A null years is accepted like a missing one, and an email that was not given is reported as
    // null.
    EXPECT_TRUE(make_id("plain.p12", {{"years", nullptr}})["certificate"]["email"].is_null());
    // Six two-byte characters are enough.
    make_id("wide.p12", {{"password", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"}});
    // The file holds a private key: readable by its owner alone, whatever the process mask.
    const mode_t old_mask = ::umask(022);
    make_id("private.p12");
    ::umask(old_mask);
    // With mask 022 a file created with default permissions would be readable by group and others,
    // so this holds only if the tool restricts the file itself.
    EXPECT_EQ(std::filesystem::status(root / "private.p12").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Each row spoils one argument of an otherwise valid request. Five two-byte letters make ten
    // bytes but only five characters, so the password minimum counts characters.
    const std::vector<std::pair<json, std::string>> refused = {
        {{{"password", "12345"}}, "the password must have at least 6 characters"},
        {{{"password", "\u00e9\u00e9\u00e9\u00e9\u00e9"}}, "the password must have at least 6 characters"},
        {{{"name", "   "}}, "name must not be empty"},
        {{{"key", "RSA2048"}}, "unknown key \"RSA2048\" (rsa2048, rsa3072, rsa4096, p256)"},
        {{{"years", 1.5}}, "years must be an integer"},
        {{{"unit", 3}}, "unit must be a string"},
        {{{"path", "/elsewhere/out.p12"}}, "/elsewhere/out.p12 is outside the allowed directory " + root.string()},
    };
    for (const auto& [extra, message] : refused) {
        json args{{"name", "Bob"}, {"password", "secret1"}, {"path", "bob.p12"}, {"key", "p256"}};
        args.update(extra);
        EXPECT_EQ(fails("sign_id_create", args), message);
    }
    EXPECT_FALSE(std::filesystem::exists(root / "bob.p12"));
}

// Where a row has two faults, the message shows which check runs first: a bad ID or password is
// reported before the unknown document 99.
TEST_F(SigningToolsTest, SigningChecksInOrder) {
    make_id("id.p12");
    const json base{{"doc", doc}, {"id", "id.p12"}, {"password", "secret1"}, {"out", "signed.pdf"}};
    // The document has two pages, so 0 and 3 are the nearest numbers outside it. The small
    // rectangles are 3.99 wide and 3.99 high; the second lists its larger y first, so the size is
    // taken whatever the corner order. A certify of 2.0 is refused although its value is whole.
    const std::vector<std::pair<json, std::string>> refused = {
        {{{"id", "keychain:x"}, {"doc", 99}}, "keychain:x: Keychain identities are only available on macOS"},
        {{{"password", "wrong!"}, {"doc", 99}}, "the digital ID password is incorrect"},
        {{{"password", 7}}, "password must be a string"},
        {{{"doc", 99}}, "no open document with id 99 (see doc_list)"},
        {{{"field", 1}}, "field must be a string"},
        {{{"page", 0}}, "page 0 does not exist"},
        {{{"page", 3}}, "page 3 does not exist"},
        {{{"page", 1.5}}, "page must be an integer"},
        {{{"rect", {1, 2, 3}}}, "rect must be an array of 4 numbers"},
        {{{"rect", {100, 100, 103.99, 200}}}, "the signature rectangle is too small"},
        {{{"rect", {100, 100, 200, 96.01}}}, "the signature rectangle is too small"},
        {{{"certify", "Comments"}}, "unknown certify level \"Comments\" (no_changes, form_fill, comments)"},
        {{{"certify", 0}}, "certify must be 1, 2 or 3"},
        {{{"certify", 4}}, "certify must be 1, 2 or 3"},
        {{{"certify", 2.0}}, "certify must be 1, 2 or 3"},
        {{{"reason", false}}, "reason must be a string"},
    };
    for (const auto& [extra, message] : refused) {
        json args = base;
        args.update(extra);
        EXPECT_EQ(fails("sign_document", args), message) << extra.dump();
    }
    EXPECT_FALSE(std::filesystem::exists(root / "signed.pdf"));

    // A signed file that can't be written leaves the document as it was.
    std::filesystem::create_directories(root / "folder");
    // The edit gives the document one undo step and unsaved changes, which a successful signing
    // would clear, so the checks below can tell the two outcomes apart.
    ok("page_add_text", {{"doc", doc}, {"page", 1}, {"at", {72, 100}}, {"text", "Edit"}});
    json to_folder = base;
    // The output name is an existing directory, so the write has to fail.
    to_folder["out"] = "folder";
    EXPECT_FALSE(call("sign_document", to_folder));
    EXPECT_EQ(document(doc).path(), (root / "a.pdf").string());
    EXPECT_EQ(undo_depth(doc), 1u);
    EXPECT_TRUE(document(doc).dirty());
}

TEST_F(SigningToolsTest, SignedDocumentListsAndValidates) {
    make_id("id.p12");
    // With no signatures all_valid is false, not true for want of a bad one.
    EXPECT_EQ(ok("sign_list", {{"doc", doc}}),
              (json{{"all_valid", false}, {"count", 0}, {"signed", 0}, {"signatures", json::array()}}));
    // The rectangle is given with its corners swapped: 300, 100, 100, 50 comes back as 100, 50,
    // 300, 100.
    const json result = ok("sign_document", {{"doc", doc}, {"id", "id.p12"}, {"password", "secret1"},
                                             {"out", "signed.pdf"}, {"page", 2}, {"rect", {300, 100, 100, 50}},
                                             {"reason", "Approved"}, {"certify", "comments"}});
    EXPECT_EQ(result["path"], (root / "signed.pdf").string());
    EXPECT_EQ(result["bytes"], std::filesystem::file_size(root / "signed.pdf"));
    const json& signature = result["signature"];
    // The signer's certificate is self-signed and not yet trusted, hence unknown rather than
    // valid.
    EXPECT_EQ(signature["status"], "unknown");
    EXPECT_EQ(signature["summary"], "Signature validity is unknown");
    EXPECT_EQ(signature["signer"], "Alice");
    EXPECT_EQ(signature["reason"], "Approved");
    EXPECT_EQ(signature["certify"], 3);
    EXPECT_EQ(signature["page"], 2);
    // Single precision, not rounded.
    const std::array<double, 4> rect{100, 50, 300, 100};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(signature["rect"][i].get<double>(), rect[i], 1e-4);
    EXPECT_EQ(signature["chain"], json::array());

    const json listed = ok("sign_list", {{"doc", doc}});
    EXPECT_EQ(listed["signatures"], json::array({signature}));
    EXPECT_FALSE(listed["all_valid"]);
    // After signing, the open document is the signed file: new path, nothing unsaved, no undo
    // history.
    const engine::OpenDocument& signed_doc = document(doc);
    EXPECT_EQ(signed_doc.path(), (root / "signed.pdf").string());
    EXPECT_FALSE(signed_doc.dirty());
    EXPECT_EQ(undo_depth(doc), 0u);

    EXPECT_EQ(fails("sign_trust", {{"paths", {"id.p12", 5}}}), "paths must be strings");
    EXPECT_EQ(fails("sign_trust", {{"paths", "id.p12"}}), "paths must be an array");
    // The ID loads but the PDF holds no certificate. The list stays empty afterwards, so one bad
    // path rejects the whole call.
    EXPECT_EQ(fails("sign_trust", {{"paths", {"id.p12", "a.pdf"}}, {"password", "secret1"}}),
              "malformed data: no certificate found (expected DER or PEM)");
    EXPECT_EQ(ok("sign_trust", json::object())["trusted"], json::array());

    // The same ID under an upper-case extension is still read as an ID file, and its certificate
    // is listed once.
    std::filesystem::copy_file(root / "id.p12", root / "ID.PFX");
    const json trusted = ok("sign_trust", {{"paths", {"id.p12", "ID.PFX"}}, {"password", "secret1"}});
    ASSERT_EQ(trusted["trusted"].size(), 1u);
    EXPECT_EQ(trusted["trusted"][0], signature["certificate"]);
    const json now = ok("sign_list", {{"doc", doc}});
    // Nothing was signed again: the status follows the trust list at the time of listing.
    EXPECT_EQ(now["signatures"][0]["status"], "valid");
    EXPECT_TRUE(now["all_valid"]);
    // The failed path also cancels the clear, as the next line shows. The prefix "missing.pem: "
    // is 13 characters; the rest of the message is left unchecked.
    EXPECT_EQ(fails("sign_trust", {{"clear", true}, {"paths", {"missing.pem"}}}).substr(0, 13), "missing.pem: ");
    EXPECT_EQ(ok("sign_trust", json::object())["trusted"].size(), 1u);
    EXPECT_EQ(ok("sign_trust", {{"clear", true}})["trusted"], json::array());
    EXPECT_EQ(ok("sign_list", {{"doc", doc}})["signatures"][0]["status"], "unknown");
}

}  // namespace
}  // namespace qw::automation
