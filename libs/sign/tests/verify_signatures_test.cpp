/*
 * Checks the verdicts and sentences that verify_signatures gives for PDFs built in memory. The
 * usual path is that two_pages builds a document, sign_bytes signs it, update appends a change,
 * and verify returns a SignatureStatus per signature field, in field order. Other tests damage the
 * signed bytes in place, or fill a prepared /Contents with a structure made by openssl or written
 * by hand. The tests at the end call the cache and the change classifier directly. IDs and the
 * document of signed_plain are shared between tests, so a test changes a copy.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "quirewell/sign/der.hpp"
#include "signing_fixtures.hpp"

namespace qw::sign {
namespace {

using namespace test;

// has_message compares whole sentences, so a change to the library's wording has to be made here
// as well.
constexpr std::string_view kUnmodified = "This document has not been modified since this signature was applied.";
constexpr std::string_view kTrusted = "The signer's identity is valid.";
constexpr std::string_view kAltered = "The document has been altered or corrupted since the signature was applied.";

// One char for each byte, so a position found in the string is also an offset in the file.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }


// The certificate of the ID that sign_bytes uses by default; a test that signs with "rsa2048" has
// to trust that certificate too.
const Certificate& alice() { return test_id("p256").id.certificate; }

// Skipping in SetUp keeps the body of the test from running, so nothing below asks for a key or a
// command when the openssl tool is absent.
class Verify : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_openssl()) GTEST_SKIP() << "openssl not installed";
    }
    // An approval signature on page 1 of the two-page document.
    static const Bytes& signed_plain() {
        // Signed on first use and then shared by the tests, which saves signing it again for each
        // of them.
        static const Bytes bytes = sign_bytes(to_vector(two_pages()), request({{100, 100, 300, 150}}));
        return bytes;
    }
};

// Verifies the same bytes twice, with and without the signer among the trusted certificates. The
// sentence about the bytes being unmodified holds both times; what changes is the verdict.
TEST_F(Verify, FreshSignatureTrustedAndUntrusted) {
    auto trusted = verify(signed_plain(), {alice()});
    ASSERT_EQ(trusted.size(), 1u);
    const SignatureStatus& s = trusted[0];
    EXPECT_EQ(s.status, Validity::Valid) << messages(s);
    EXPECT_TRUE(has_message(s, kUnmodified));
    EXPECT_TRUE(has_message(s, kTrusted));
    EXPECT_TRUE(has_message(s, "Signing time is from the clock on the signer's computer."));
    EXPECT_EQ(s.field_name, "Signature1");
    // Pages count from 0, so this is the first page.
    EXPECT_EQ(s.page, 0u);
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.signer, "Alice Signer");
    EXPECT_EQ(s.algorithm, "ECDSA P-256 with SHA-256");
    EXPECT_EQ(s.subfilter, "ETSI.CAdES.detached");
    EXPECT_EQ(s.date, "D:20260301120000Z");
    // The file as built is revision 1, and the update that signing appended is revision 2.
    EXPECT_EQ(s.revision, 2u);
    // The signed range reaches the end of the file, so nothing follows the signature yet.
    EXPECT_EQ(s.signed_length, signed_plain().size());
    // The certificate is self-signed, so the chain is that one certificate.
    EXPECT_EQ(s.chain.size(), 1u);

    auto untrusted = verify(signed_plain(), {});
    ASSERT_EQ(untrusted.size(), 1u);
    // An unknown signer makes the result Unknown, not Invalid: the bytes are intact, but there is
    // nobody to vouch for the identity.
    EXPECT_EQ(untrusted[0].status, Validity::Unknown);
    EXPECT_TRUE(has_message(untrusted[0], kUnmodified));
}

// Each case damages one thing in its own copy of the file and expects Invalid with a single
// sentence that names the reason. The edits keep the file's length, so the two offsets below fit
// every copy.
TEST_F(Verify, DamagedSignatures) {
    const std::string original = text(signed_plain());
    // The 12 characters of "/ByteRange [" are stepped over, so range_at is the first digit of the
    // first number.
    const auto range_at = original.rfind("/ByteRange [") + 12;
    // The "<" in the search text matters: the pages have /Contents too, but as a reference such as
    // "/Contents 5 0 R". The offset is that of the first hex digit.
    const auto contents_at = original.find("/Contents <") + 11;
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        std::string message;
    };
    // The edits rely on the range starting with "0 ". Blanking these two characters leaves three
    // numbers, and range_at + 2 is the first digit of the second number, so writing over it puts
    // the start of the gap somewhere else.
    const std::vector<Case> cases = {
        {"flipped signed byte", [](std::string& s) { s[s.find("(One)") + 1] = 'X'; }, std::string(kAltered)},
        {"g in the hex", [&](std::string& s) { s[contents_at + 4] = 'g'; }, "The signature contents are not hexadecimal."},
        {"range starts at 10",
         [&](std::string& s) {
             // One character goes out just before the bracket and one comes in at the front, so
             // the first number 0 becomes 10 while everything after the bracket stays where it
             // was.
             s.erase(s.find(']', range_at) - 1, 1);
             s.insert(range_at, "1");
         },
         "The signature's byte range does not match the file."},
        {"three numbers", [&](std::string& s) { s.replace(range_at, 2, "  "); }, "The signature has no valid byte range."},
        {"gap moved", [&](std::string& s) { s.replace(range_at + 2, 1, "1"); },
         "The signature's byte range does not exclude exactly its contents."},
        {"digits zeroed", [&](std::string& s) { s.replace(contents_at, 8, "00000000"); },
         "The signature could not be read (malformed data: CMS: ContentInfo)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = original;
        c.damage(damaged);
        auto statuses = verify(to_vector(damaged), {alice()});
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses[0].status, Validity::Invalid);
        // Stops here if the count differs, since messages[0] is read next; it also shows that
        // damage is not reported along with a second, milder sentence.
        ASSERT_EQ(statuses[0].messages.size(), 1u) << messages(statuses[0]);
        // With zeroed digits only the start of the sentence is compared, and the reason in
        // parentheses is left open.
        if (std::string_view(c.what) != "digits zeroed")
            EXPECT_EQ(statuses[0].messages[0], c.message);
        else
            EXPECT_TRUE(statuses[0].messages[0].starts_with("The signature could not be read (")) << messages(statuses[0]);
    }
}

TEST_F(Verify, UnsignedFieldsAndWhiteSpaceAfterTheSignature) {
    const Bytes base = to_vector(two_pages([](qw::testing::PdfBuilder& b) {
        b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> >>");
        // A field without /V is an unsigned one. Its widget is half a unit wide, which is too
        // little to count as visible, and since page 4 has no /Annots, the /P entry is what places
        // it on the second page.
        b.add(7, "<< /FT /Sig /T (Empty) /Subtype /Widget /Rect [0 0 0.5 100] /P 4 0 R >>");
    }));
    auto statuses = verify(base);
    ASSERT_EQ(statuses.size(), 1u);
    // An unsigned field is listed too, but with no sentences and the status Unknown, as there is
    // nothing to judge.
    EXPECT_FALSE(statuses[0].is_signed);
    EXPECT_EQ(statuses[0].status, Validity::Unknown);
    EXPECT_TRUE(statuses[0].messages.empty());
    EXPECT_EQ(statuses[0].page, 1u);
    EXPECT_FALSE(statuses[0].visible);

    Bytes padded = signed_plain();
    // The length 6 is given because the text ends in two zero bytes, which a string made from a
    // plain literal would lose. White space and zeros after the signed range must not count as a
    // modification.
    for (char c : std::string("\r\n \n\0\0", 6)) padded.push_back(static_cast<std::uint8_t>(c));
    auto after = verify(padded, {alice()});
    EXPECT_TRUE(has_message(after[0], kUnmodified)) << messages(after[0]);
}

// Appended updates that the signature permits or refuses, under approval and certification.
TEST_F(Verify, AppendedUpdates) {
    // Sets the value of text field 7 and also adds an XObject that nothing refers to; the two
    // together are expected to be reported as form fill and nothing else.
    auto fill = [](cos::Document& d) {
        cos::Object field = *d.get(7);
        field.dict()->set("V", cos::Object::string("Alice"));
        d.set_object(7, 0, field);
        d.add_object(cos::Object(cos::Dictionary{{"Type", cos::Object::name("XObject")}}));
    };
    // Hangs a link on the second page. It differs from `comment` below in /Subtype alone, so the
    // different category comes from that entry.
    auto link = [](cos::Document& d) {
        auto id = d.add_object(cos::Object(cos::Dictionary{{"Type", cos::Object::name("Annot")},
                                                           {"Subtype", cos::Object::name("Link")},
                                                           {"Rect", cos::Object(cos::Array{0, 0, 10, 10})}}));
        cos::Object page = *d.get(4);
        page.dict()->set("Annots", cos::Object(cos::Array{cos::Object(id)}));
        d.set_object(4, 0, page);
    };
    // Adds a store that holds nothing but its /Type, and rewrites the catalog to point to it.
    auto dss = [](cos::Document& d) {
        auto id = d.add_object(cos::Object(cos::Dictionary{{"Type", cos::Object::name("DSS")}}));
        cos::Object catalog = *d.get(1);
        catalog.dict()->set("DSS", cos::Object(id));
        d.set_object(1, 0, catalog);
    };
    // Writes content stream 5 again with the value it already has. The file grows, but no object
    // differs from the signed version.
    auto rewrite = [](cos::Document& d) { d.set_object(5, 0, *d.get(5)); };
    auto comment = [](cos::Document& d) {
        auto id = d.add_object(cos::Object(cos::Dictionary{{"Type", cos::Object::name("Annot")},
                                                           {"Subtype", cos::Object::name("Text")},
                                                           {"Rect", cos::Object(cos::Array{0, 0, 10, 10})}}));
        cos::Object page = *d.get(4);
        page.dict()->set("Annots", cos::Object(cos::Array{cos::Object(id)}));
        d.set_object(4, 0, page);
    };
    // Touches the page dictionary and no content stream; a rotation still changes what the page
    // shows, and so counts as page content.
    auto rotate = [](cos::Document& d) {
        cos::Object page = *d.get(4);
        page.dict()->set("Rotate", cos::Object(90));
        d.set_object(4, 0, page);
    };
    // /Kids and /Count change together, from two pages to three, so the page tree stays consistent
    // and the new page is the one thing to report.
    auto add_page = [](cos::Document& d) {
        auto id = d.add_object(cos::Object(cos::Dictionary{{"Type", cos::Object::name("Page")},
                                                           {"Parent", cos::Object(cos::ObjectId{2, 0})}}));
        cos::Object pages = *d.get(2);
        pages.dict()->get_mut("Kids")->as_array()->emplace_back(id);
        pages.dict()->set("Count", cos::Object(3));
        d.set_object(2, 0, pages);
    };
    // `level` becomes the request's permissions. The approval cases all carry 2, and the
    // certifying ones go through 1, 2 and 3.
    struct Case {
        const char* what;
        bool certify;
        std::uint8_t level;
        std::function<void(cos::Document&)> change;
        Validity status;
        std::string message;
    };
    // Neighbouring cases show where the limits lie: form fill is refused at level 1 and accepted
    // at 2, comments are refused at 2 and accepted at 3. An update without a real difference
    // passes even at level 1, with an empty list of categories.
    const std::vector<Case> cases = {
        {"form fill, approval", false, 2, fill, Validity::Valid, permitted("form fill")},
        {"form fill, level 1", true, 1, fill, Validity::Invalid, not_permitted("form fill")},
        {"form fill, level 2", true, 2, fill, Validity::Valid, permitted("form fill")},
        {"link, approval", false, 2, link, Validity::Invalid, not_permitted("links")},
        {"security store", false, 2, dss, Validity::Valid, permitted("metadata, document security store")},
        {"same values rewritten", true, 1, rewrite, Validity::Valid, permitted("")},
        {"comment, level 2", true, 2, comment, Validity::Invalid, not_permitted("comments")},
        {"comment, level 3", true, 3, comment, Validity::Valid, permitted("comments")},
        {"rotated page", false, 2, rotate, Validity::Invalid, not_permitted("page content")},
        {"page added", false, 2, add_page, Validity::Invalid, not_permitted("pages added or removed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignRequest r = request();
        r.certify = c.certify;
        r.permissions = c.level;
        // Signed anew for each case, because certification and level are part of what is signed.
        // The base has the text field because `fill` needs object 7.
        const Bytes signed_bytes = sign_bytes(to_vector(with_text_field()), r);
        const Bytes changed = update(signed_bytes, c.change);
        auto statuses = verify(changed, {alice()});
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses[0].status, c.status) << messages(statuses[0]);
        EXPECT_TRUE(has_message(statuses[0], c.message)) << messages(statuses[0]);
    }
}

// Each signature covers the file as it stood when it was made, so the first one has to accept the
// second as a permitted addition. Both certificates are trusted, so a verdict other than Valid
// would come from the changes.
TEST_F(Verify, SecondSignatureKeepsTheFirstValid) {
    // The comparison with pdfsig is an extra, made where that tool is installed; the checks on the
    // library's own result run either way.
    const bool pdfsig = run("command -v pdfsig").status == 0;
    ScratchDir dir;
    // Also on a page whose /Annots is an array object of its own.
    const Bytes indirect = to_vector(two_pages([](qw::testing::PdfBuilder& b) {
        b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Annots 7 0 R >>");
        b.add(7, "[]");
    }));
    for (const Bytes& base : {to_vector(two_pages()), indirect}) {
        const Bytes first = sign_bytes(base, request({{100, 100, 300, 150}}));
        // Placed above the first rectangle, which ends at 150, so that the two signatures don't
        // overlap.
        SignRequest later = request({{100, 200, 300, 250}});
        later.signing_time = "D:20260302120000Z";
        const Bytes second = sign_bytes(first, later, "rsa2048");
        auto statuses = verify(second, {alice(), test_id("rsa2048").id.certificate});
        ASSERT_EQ(statuses.size(), 2u);
        EXPECT_EQ(statuses[0].status, Validity::Valid) << messages(statuses[0]);
        EXPECT_TRUE(has_message(statuses[0], permitted("signature, metadata"))) << messages(statuses[0]);
        EXPECT_EQ(statuses[1].status, Validity::Valid) << messages(statuses[1]);
        // The base is revision 1 and each signature appends one more, which gives 2 and 3.
        EXPECT_EQ(statuses[0].revision, 2u);
        EXPECT_EQ(statuses[1].revision, 3u);
        if (!pdfsig) continue;
        write_file(dir.file("two.pdf"), second);
        auto out = run("pdfsig -nocert " + dir.file("two.pdf")).output;
        const auto first_at = out.find("Signature #1");
        const auto second_at = out.find("Signature #2");
        // The cut below needs both positions, so the test stops here if the second heading is
        // missing.
        ASSERT_NE(second_at, std::string::npos) << out;
        // The output is split at the second heading because both signatures print the same
        // phrases; searching it as a whole, one good signature could hide a bad one.
        const std::string one = out.substr(first_at, second_at - first_at), two = out.substr(second_at);
        EXPECT_NE(one.find("Signature is Valid."), std::string::npos) << out;
        EXPECT_NE(one.find("Not total document signed"), std::string::npos) << out;
        EXPECT_NE(two.find("Signature is Valid."), std::string::npos) << out;
        // The capital T matters: "Not total document signed" does not contain this phrase.
        EXPECT_NE(two.find("Total document signed"), std::string::npos) << out;
    }
}

// A second signer that rewrites the document's XMP stream on the way leaves the first signature good.
TEST_F(Verify, SecondSignerRewritingMetadata) {
    // The XMP stream is object 9, outside the numbers that two_pages uses, and the catalog names
    // it through /Metadata.
    const Bytes base = to_vector(two_pages([](qw::testing::PdfBuilder& b) {
        b.add(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 9 0 R >>");
        b.add(9, stream_object("/Type /Metadata /Subtype /XML", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"));
    }));
    const Bytes first = sign_bytes(base, request({{100, 100, 300, 150}}));
    // The rewrite is an update of its own between the two signatures. The first signature
    // therefore sees two changes after it, and the second covers both.
    const Bytes rewritten = update(first, [](cos::Document& d) {
        cos::Object xmp = *d.get(9);
        xmp.as_stream()->data = cos::make_shared_bytes(to_vector("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><!-- second signer --></x:xmpmeta>"));
        d.set_object(9, 0, xmp);
    });
    const Bytes second = sign_bytes(rewritten, request({{100, 200, 300, 250}}), "rsa2048");
    auto statuses = verify(second, {alice(), test_id("rsa2048").id.certificate});
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].status, Validity::Valid) << messages(statuses[0]);
    EXPECT_TRUE(has_message(statuses[0], permitted("signature, metadata"))) << messages(statuses[0]);
    EXPECT_EQ(statuses[1].status, Validity::Valid) << messages(statuses[1]);

    // Any other stream rewritten still counts against the signature.
    const Bytes other = update(first, [](cos::Document& d) {
        cos::Object xmp = *d.get(9);
        // The data stays as it was and the catalog still points to object 9 as its metadata; the
        // new /Type is enough for the change to be refused.
        xmp.as_stream()->dict.set("Type", cos::Object::name("EmbeddedFile"));
        d.set_object(9, 0, xmp);
    });
    // Here nobody signs afterwards, so the change is judged on its own.
    EXPECT_EQ(verify(other, {alice()})[0].status, Validity::Invalid);
}

// Updates that hide changes behind permitted categories.
TEST_F(Verify, HiddenUpdatesAreInvalid) {
    // `categories` is the exact list expected between the parentheses of the refusal.
    struct Case {
        const char* what;
        bool certify;
        std::function<void(cos::Document&)> change;
        std::string categories;
    };
    const std::vector<Case> cases = {
        {"content stream freed", false, [](cos::Document& d) { d.delete_object({5, 0}); }, "page content"},
        {"new catalog with a script", false,
         [](cos::Document& d) {
             // The signed catalog is left alone: a changed copy is stored under a new number and
             // the trailer's /Root is moved to it. Comparing object 1 with its signed version
             // would show no difference, so the change has to be found by way of the trailer.
             cos::Object catalog = *d.get(d.root_ref()->number);
             catalog.dict()->set("OpenAction", cos::Object(cos::Dictionary{{"S", cos::Object::name("JavaScript")},
                                                                           {"JS", cos::Object::string("app.alert(1)")}}));
             auto id = d.add_object(catalog);
             d.set_trailer_entry("Root", cos::Object(id));
         },
         "document structure"},
        {"reason edited", false,
         [](cos::Document& d) {
             // The number of the signature dictionary is chosen when signing, so it is looked up
             // by its /Type.
             for (std::uint32_t n : d.object_numbers())
                 if (d.get(n)->dict() && d.get(n)->dict()->get_name("Type") == "Sig") {
                     cos::Object sig = *d.get(n);
                     sig.dict()->set("Reason", cos::Object::string("Changed"));
                     d.set_object(n, 0, sig);
                 }
         },
         "other changes"},
        {"new appearance on the signed widget", false,
         [](cos::Document& d) {
             // The widget is found through the field list for the same reason. The new /AP would
             // make the signed field show something other than what the signer saw.
             const auto widget = signature_fields(d).front().widgets.front().id->number;
             auto ap = d.add_object(cos::Object(cos::Dictionary{{"Type", cos::Object::name("XObject")}}));
             cos::Object w = *d.get(widget);
             w.dict()->set("AP", cos::Object(cos::Dictionary{{"N", cos::Object(ap)}}));
             d.set_object(widget, 0, w);
         },
         "other changes"},
        {"permissions removed", true,
         [](cos::Document& d) {
             cos::Object catalog = *d.get(1);
             // The entry is there to remove because this case certifies, which is why it alone
             // sets the flag.
             catalog.dict()->remove("Perms");
             d.set_object(1, 0, catalog);
         },
         "other changes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignRequest r = request({{100, 100, 300, 150}});
        r.certify = c.certify;
        // Level 3 is the most generous one used in these tests, under which comments pass, and
        // each of these changes is still refused.
        r.permissions = 3;
        const Bytes changed = update(sign_bytes(to_vector(two_pages()), r), c.change);
        auto statuses = verify(changed, {alice()});
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses[0].status, Validity::Invalid) << messages(statuses[0]);
        EXPECT_TRUE(has_message(statuses[0], not_permitted(c.categories))) << messages(statuses[0]);
    }
}

// Long-term validation data is known by the catalog's /DSS, whatever /Type its objects carry.
TEST_F(Verify, SecurityStoreNamedByTheCatalog) {
    // A store of a certificate stream, its arrays and a VRI entry, none typed; `page` is listed too.
    auto store = [](cos::Document& d, std::string_view cert_data, bool list_page) {
        // Builds the objects from the inside out, since each needs the id of the one it refers to:
        // the certificate, the array, the entry, the VRI dictionary and last the store itself.
        cos::Stream cert;
        cert.data = cos::make_shared_bytes(to_vector(std::string(cert_data)));
        const auto c = d.add_object(cos::Object(std::move(cert)));
        cos::Array certs{cos::Object(c)};
        // Puts page object 4 among the certificates, so that being listed in the store can be told
        // apart from being store data.
        if (list_page) certs.emplace_back(cos::ObjectId{4, 0});
        const auto array = d.add_object(cos::Object(std::move(certs)));
        const auto entry = d.add_object(cos::Object(cos::Dictionary{{"Cert", cos::Object(cos::Array{cos::Object(c)})}}));
        const auto vri = d.add_object(cos::Object(cos::Dictionary{{"ABCD", cos::Object(entry)}}));
        const cos::Object* old = d.get(1)->dict()->get("DSS");
        const cos::Object dss(cos::Dictionary{{"Certs", cos::Object(array)}, {"VRI", cos::Object(vri)}});
        // On a second call the catalog already refers to a store, so that object is replaced under
        // its own number and the catalog is not written again. The first call has to write the
        // catalog.
        if (old && old->as_reference()) {
            d.set_object(old->as_reference()->number, 0, dss);
            return;
        }
        cos::Object catalog = *d.get(1);
        catalog.dict()->set("DSS", cos::Object(d.add_object(dss)));
        d.set_object(1, 0, catalog);
    };
    SignRequest r = request();
    r.certify = true;
    // At the strictest level used here, adding validation data is still accepted.
    r.permissions = 1;
    const Bytes first = sign_bytes(to_vector(two_pages()), r);
    const Bytes stored = update(first, [&](cos::Document& d) { store(d, "cert one", true); });
    auto statuses = verify(stored, {alice()});
    EXPECT_EQ(statuses[0].status, Validity::Valid) << messages(statuses[0]);
    EXPECT_TRUE(has_message(statuses[0], permitted("metadata, document security store"))) << messages(statuses[0]);

    // Signed after the store was written, a signature sees it rewritten as store data too.
    const Bytes approved = update(sign_bytes(to_vector(two_pages()), request()),
                                  [&](cos::Document& d) { store(d, "cert one", true); });
    // The second signer signs after the store exists, so for this signature the store is part of
    // the signed version, while for the first one it is an addition.
    const Bytes second = sign_bytes(approved, request(), "rsa2048");
    // New certificate data means a new stream, array and VRI, and the store object itself now has
    // other contents than the second signer signed.
    const Bytes restored = update(second, [&](cos::Document& d) { store(d, "cert two", true); });
    statuses = verify(restored, {alice(), test_id("rsa2048").id.certificate});
    ASSERT_EQ(statuses.size(), 2u);
    // The two signatures arrive at the category from different sides: one sees the store appear
    // and then change, the other sees only the change.
    for (const SignatureStatus& s : statuses) {
        EXPECT_EQ(s.status, Validity::Valid) << s.field_name << messages(s);
        EXPECT_NE(std::ranges::find(s.changes.categories, "document security store"), s.changes.categories.end());
    }
    // No "metadata" in the list this time, unlike the check after the first store was added, where
    // the catalog was written too.
    EXPECT_TRUE(has_message(statuses[1], permitted("document security store"))) << messages(statuses[1]);

    // A page the store lists is still a page.
    const Bytes rotated = update(restored, [](cos::Document& d) {
        // Object 4 is listed in /Certs, so a classifier that took everything reachable from the
        // store for store data would let this rotation through.
        cos::Object page = *d.get(4);
        page.dict()->set("Rotate", cos::Object(90));
        d.set_object(4, 0, page);
    });
    statuses = verify(rotated, {alice(), test_id("rsa2048").id.certificate});
    EXPECT_TRUE(has_message(statuses[1], not_permitted("page content"))) << messages(statuses[1]);
}

// A later signer may add the catalog's /Extensions entries its signature needs and raise /Version;
// the same changes without a later signature, or taking anything away, change the structure.
TEST_F(Verify, LaterSignerDeclaringExtensions) {
    // The entry to be added, an array with one dictionary, whereas the /ESIC entry that is already
    // there is a plain dictionary.
    const cos::Object iso(cos::Array{cos::Object(cos::Dictionary{{"Type", cos::Object::name("DeveloperExtensions")},
                                                                 {"BaseVersion", cos::Object::name("2.0")},
                                                                 {"ExtensionLevel", cos::Object(32002)}})});
    // Two places where /Extensions can live: inside the catalog, or as object 9 that the catalog
    // refers to. An addition has to be recognised in both.
    const Bytes direct = to_vector(two_pages([](qw::testing::PdfBuilder& b) {
        b.add(1, "<< /Type /Catalog /Pages 2 0 R /Extensions << /ESIC << /BaseVersion /1.7 /ExtensionLevel 1 >> >> >>");
    }));
    const Bytes indirect = to_vector(two_pages([](qw::testing::PdfBuilder& b) {
        b.add(1, "<< /Type /Catalog /Pages 2 0 R /Extensions 9 0 R >>");
        b.add(9, "<< >>");
    }));
    // Adds the ISO_ extension where the catalog's /Extensions lives, and sets /Version.
    auto declare = [&](std::string_view version, bool drop_esic) {
        // Captures by value, because the function returned is called after `declare` has ended and
        // its parameters are gone.
        return [=](cos::Document& d) {
            cos::Object catalog = *d.get(1);
            cos::Dictionary* dict = catalog.dict();
            // With a reference, the extension is written to the object it names and the catalog
            // changes in /Version alone; otherwise both edits are made in the catalog. `drop_esic`
            // has an effect in the second branch only, as object 9 starts out empty.
            if (const cos::ObjectId* id = dict->get("Extensions")->as_reference()) {
                cos::Object ext = *d.get(id->number);
                ext.dict()->set("ISO_", iso);
                d.set_object(id->number, 0, ext);
            } else {
                cos::Object* ext = dict->get_mut("Extensions");
                ext->as_dictionary()->set("ISO_", iso);
                if (drop_esic) ext->as_dictionary()->remove("ESIC");
            }
            dict->set("Version", cos::Object::name(version));
            d.set_object(1, 0, catalog);
        };
    };
    struct Case {
        const char* what;
        // A reference to `direct` or `indirect` above, which outlive the table.
        const Bytes& base;
        std::string_view version;
        bool drop_esic;
        bool later_signature;
        std::string message;
    };
    // The third case makes exactly the edits of the first but without a later signature, and the
    // verdict turns from permitted to refused. The last two do have a later signature and are
    // refused for what they lower or remove.
    const std::vector<Case> cases = {
        {"direct", direct, "2.0", false, true, permitted("signature")},
        {"indirect", indirect, "2.0", false, true, permitted("signature")},
        {"no later signature", direct, "2.0", false, false, not_permitted("document structure")},
        {"version lowered", direct, "1.4", false, true, not_permitted("document structure")},
        {"extension removed", direct, "2.0", true, true, not_permitted("document structure")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes first = sign_bytes(c.base, request());
        Bytes later = update(first, declare(c.version, c.drop_esic));
        // Signed on top of the declared extensions, so the first signature sees both the edits and
        // the signature that explains them.
        if (c.later_signature) later = sign_bytes(later, request(), "rsa2048");
        auto statuses = verify(later, {alice(), test_id("rsa2048").id.certificate});
        ASSERT_FALSE(statuses.empty());
        // Looks at the first signer's record, the one whose signed version lacks the extensions.
        EXPECT_TRUE(has_message(statuses[0], c.message)) << messages(statuses[0]);
    }
}

// A signer that draws into the appearance stream an empty signature field already had.
TEST_F(Verify, SignedFieldReusingItsEmptyAppearance) {
    // The empty field has an appearance, object 8, that draws nothing. It comes first in /Fields,
    // so the signature added next to it is the second status.
    const Bytes base = to_vector(two_pages([](qw::testing::PdfBuilder& b) {
        b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> >>");
        b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Annots [7 0 R] >>");
        b.add(7, "<< /FT /Sig /T (Empty) /Type /Annot /Subtype /Widget /Rect [10 10 200 50] /P 3 0 R "
                 "/AP << /N 8 0 R >> >>");
        b.add(8, stream_object("/Type /XObject /Subtype /Form /BBox [0 0 190 40]", ""));
    }));
    const Bytes first = sign_bytes(base, request({{100, 400, 300, 450}}));
    // Makes both variants of the update from the same redrawing, so the one difference between
    // them is whether the field also gets a /V.
    auto later = [](bool sign_it) {
        return [=](cos::Document& d) {
            cos::Object appearance = *d.get(8);
            appearance.as_stream()->data = cos::make_shared_bytes(to_vector("0 0 1 rg 0 0 190 40 re f"));
            d.set_object(8, 0, appearance);
            if (!sign_it) return;
            // A dictionary with only a /Type is enough to make the field count as signed when
            // changes are sorted; the record of this field itself is not checked.
            const auto v = d.add_object(cos::Object(cos::Dictionary{{"Type", cos::Object::name("Sig")}}));
            cos::Object field = *d.get(7);
            field.dict()->set("V", cos::Object(v));
            d.set_object(7, 0, field);
        };
    };
    auto signed_later = verify(update(first, later(true)), {alice()});
    // Two records, so index 1 exists; the field name is then checked to be sure it is the
    // signature made above.
    ASSERT_EQ(signed_later.size(), 2u);
    EXPECT_EQ(signed_later[1].field_name, "Signature1");
    EXPECT_EQ(signed_later[1].status, Validity::Valid) << messages(signed_later[1]);
    EXPECT_TRUE(has_message(signed_later[1], permitted("signature"))) << messages(signed_later[1]);

    // The empty field's appearance redrawn without signing it is another change.
    auto redrawn = verify(update(first, later(false)), {alice()});
    ASSERT_EQ(redrawn.size(), 2u);
    EXPECT_TRUE(has_message(redrawn[1], not_permitted("other changes"))) << messages(redrawn[1]);
}

TEST_F(Verify, RemovingASignedFieldInvalidatesLaterSignatures) {
    const Bytes first = sign_bytes(to_vector(two_pages()), request({{100, 100, 300, 150}}));
    const Bytes second = sign_bytes(first, request({{100, 200, 300, 250}}));
    const Bytes removed = update(second, [](cos::Document& d) {
        // Fields come in the order of /Fields, so the front one is the signature made first.
        const SignatureField field = signature_fields(d).front();
        // Inside a lambda this leaves the lambda and not the test, which is allowed because the
        // lambda returns nothing.
        ASSERT_EQ(field.name, "Signature1");
        cos::Object catalog = *d.get(1);
        cos::Object* form = catalog.dict()->get_mut("AcroForm");
        cos::Array& fields = *form->as_dictionary()->get_mut("Fields")->as_array();
        // The field is taken out of both lists that refer to it, the form's /Fields here and the
        // page's /Annots below, so no reference from either is left. The second signature covered
        // both lists.
        std::erase(fields, cos::Object(*field.id));
        d.set_object(1, 0, catalog);
        cos::Object page = *d.get(3);
        std::erase(*page.dict()->get_mut("Annots")->as_array(), cos::Object(*field.id));
        d.set_object(3, 0, page);
    });
    auto statuses = verify(removed, {alice()});
    // The removed signature can't complain any more, so the one that remains has to report the
    // loss.
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].field_name, "Signature2");
    EXPECT_EQ(statuses[0].status, Validity::Invalid) << messages(statuses[0]);
    EXPECT_TRUE(has_message(statuses[0], not_permitted("other changes"))) << messages(statuses[0]);
}

TEST_F(Verify, CacheDigestsAndLoadsOnce) {
    const Bytes first = sign_bytes(to_vector(two_pages()), request());
    const Bytes second = sign_bytes(first, request());
    ValidationCache cache;
    // Every run shares the one cache, so the counters below add up over the runs, and a repeated
    // verification must leave them unchanged.
    auto run_once = [&](const Bytes& bytes) {
        for (const auto& s : verify(bytes, {alice()}, cache)) EXPECT_EQ(s.status, Validity::Valid) << messages(s);
    };
    run_once(second);
    // One digest and one loaded revision for each of the two signatures.
    EXPECT_EQ(cache.digests_computed(), 2u);
    EXPECT_EQ(cache.revisions_loaded(), 2u);
    run_once(second);
    EXPECT_EQ(cache.digests_computed(), 2u);
    EXPECT_EQ(cache.revisions_loaded(), 2u);
    // An appended update reuses both signatures' entries.
    const Bytes appended = update(second, [](cos::Document& d) { d.add_object(cos::Object(cos::Dictionary{{"Producer", cos::Object::string("x")}})); });
    // The new bytes lie behind both signed ranges, so what was kept for these ranges still fits
    // although the file as a whole is different.
    run_once(appended);
    EXPECT_EQ(cache.digests_computed(), 2u);
    EXPECT_EQ(cache.revisions_loaded(), 2u);
}

TEST_F(Verify, EqualFingerprintsDoNotVouchForOtherBytes) {
    // A file large enough that the sampled windows leave gaps.
    const std::string filler(300'000, 'a');
    // The filler sits behind a % in the content stream, where it is a PDF comment: it makes the
    // file long without drawing anything.
    const Bytes big = sign_bytes(to_vector(two_pages([&](qw::testing::PdfBuilder& b) {
                                     b.add(6, stream_object("", "% " + filler + "\nBT ET"));
                                 })),
                                 request());
    const std::string original = text(big);
    const auto [a, b] = std::pair{original.find(filler), original.find(filler) + filler.size()};
    // A byte of the filler outside every window of the signed length.
    const std::uint64_t n = big.size();
    // 0 means that no byte was found; the filler can't start at offset 0, since the file's header
    // comes first.
    std::uint64_t target = 0;
    for (std::uint64_t at = a; at < b && !target; ++at) {
        bool sampled = false;
        for (std::uint64_t k = 0; k < 64 && !sampled; ++k) {
            // The 64 windows of 1024 bytes are spread evenly, the first at 0 and the last ending
            // at n. With n = 301,024 the second starts at 300,000 / 63 = 4761, so bytes 1024 to
            // 4760 lie in no window. This arithmetic must follow the sampling in fingerprint().
            const std::uint64_t s = k * (n - 1024) / 63;
            sampled = at >= s && at < s + 1024;
        }
        if (!sampled) target = at;
    }
    ASSERT_NE(target, 0u);
    Bytes changed = big;
    changed[target] = 'b';
    // Confirms that the byte really was missed: the two files differ and yet have equal
    // fingerprints, which is the situation the rest of the test needs.
    EXPECT_EQ(fingerprint(big, n), fingerprint(changed, n));

    ValidationCache cache;
    auto before = verify(big, {alice()}, cache);
    EXPECT_EQ(before[0].status, Validity::Valid) << messages(before[0]);
    // Uses the cache that already holds a good result under this fingerprint; the altered file
    // must not be given that result.
    auto after = verify(changed, {alice()}, cache);
    EXPECT_EQ(after[0].status, Validity::Invalid);
    EXPECT_TRUE(has_message(after[0], kAltered)) << messages(after[0]);
    // The second digest shows that the altered bytes were hashed themselves.
    EXPECT_EQ(cache.digests_computed(), 2u);
}

// A document whose signature /Contents is made outside the library: `make` is a shell command
// that reads the signed ranges from {in} and writes the DER of /Contents to {out}.
struct ExternalSignature {
    Bytes bytes;
    // The bytes exactly as the command wrote them, so that a test can check the encoding it meant
    // to produce.
    Bytes cms;
};

ExternalSignature external_signature(const std::string& subfilter, const std::string& make) {
    const std::string type = subfilter == "ETSI.RFC3161" ? "DocTimeStamp" : "Sig";
    // Room for 8192 bytes, at two hex digits each.
    const std::string zeros(16384, '0');
    std::string file = two_pages([&](qw::testing::PdfBuilder& b) {
        b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] /SigFlags 3 >> >>");
        b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Annots [7 0 R] >>");
        b.add(7, "<< /FT /Sig /T (Outside) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R /V 8 0 R >>");
        b.add(8, "<< /Type /" + type + " /Filter /Adobe.PPKLite /SubFilter /" + subfilter +
                     " /ByteRange [0 1111111111 2222222222 3333333333] /Contents <" + zeros + "> >>");
    });
    // "/Contents " has 10 characters, so `open` is the offset of "<" and `close` the first offset
    // after ">". With open = 1000, close is 1000 + 16384 + 2 = 17386, and the range reads "0 1000
    // 17386" followed by the length of the rest.
    const std::size_t open = file.find("/Contents <" + zeros) + 10;
    const std::size_t close = open + zeros.size() + 2;
    std::string range = fmt::format("0 {} {} {}", open, close, file.size() - close);
    // 34 is the length of the four numbers written as a placeholder above. Padding to it keeps the
    // file's length, on which the offsets just computed depend.
    range.resize(34, ' ');
    file.replace(file.find("0 1111111111 2222222222 3333333333"), 34, range);
    ScratchDir dir;
    // Written after the real range is in place, because the range is itself among the signed
    // bytes. The two parts are joined without the gap, as a verifier digests them.
    write_file(dir.file("in"), as_bytes(file.substr(0, open) + file.substr(close)));
    std::string command = make;
    // Each name is replaced wherever it occurs in the command. {dir} already ends in a slash, so
    // "{dir}/req.tsq" has two of them, which a path allows.
    for (auto [key, value] : {std::pair{"{in}", dir.file("in")}, std::pair{"{out}", dir.file("out")},
                              std::pair{"{dir}", dir.file("")}})
        for (auto at = command.find(key); at != std::string::npos; at = command.find(key))
            command.replace(at, std::string_view(key).size(), value);
    auto made = run(command);
    EXPECT_EQ(made.status, 0) << command << "\n" << made.output;
    const Bytes cms = read_file(dir.file("out"));
    // A structure too long for the space is reported here, and the loop below stops at the end of
    // the zeros instead of writing over what follows.
    EXPECT_LE(2 * cms.size(), zeros.size());
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < cms.size() && 2 * i + 1 < zeros.size(); ++i) {
        // The first byte, say 0x30, becomes "3" at open + 1 and "0" at open + 2. Digits not needed
        // stay zero and pad the string.
        file[open + 1 + 2 * i] = kHex[cms[i] >> 4];
        file[open + 2 + 2 * i] = kHex[cms[i] & 15];
    }
    return {to_vector(file), cms};
}

// A time-stamping authority for `openssl ts`, made once.
const std::string& tsa_dir() {
    // Static, so that the folder with the authority's key and settings lasts until the process
    // ends and not just for this call.
    static ScratchDir dir;
    static const std::string path = [] {
        const std::string d = dir.file("");
        const std::string conf = d + "/ts.cnf";
        write_file(conf, as_bytes("[tsa]\ndefault_tsa = tsa1\n[tsa1]\ndir = " + d +
                                  "\nserial = $dir/serial\nsigner_cert = $dir/tsa.pem\nsigner_key = $dir/tsa.key\n"
                                  "signer_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256, sha384\n"
                                  "accuracy = secs:1\ness_cert_id_chain = no\ncrypto_device = builtin\n"));
        // `openssl ts -reply` takes the next serial number from this file.
        write_file(d + "/serial", as_bytes("01\n"));
        // The certificate needs the critical time-stamping usage, without which openssl refuses it
        // as a signer for time stamps.
        auto r = run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + d + "/tsa.key -out " + d +
                     "/tsa.pem -subj /CN=Test\\ TSA -days 30 -addext extendedKeyUsage=critical,timeStamping 2>&1");
        EXPECT_EQ(r.status, 0) << r.output;
        return d;
    }();
    return path;
}

// Signatures made by openssl in the forms other producers use: every one we can read gets the
// verdict of its bytes, and one we cannot read is unknown, never invalid.
TEST_F(Verify, SignaturesMadeElsewhere) {
    const auto& key = OpensslKeys::shared().get("rsa2048");
    const TestId& id = test_id("rsa2048");
    // -binary keeps openssl from translating line ends, which would change the digest. The cases
    // append their own options, and an -in given later replaces the one given here.
    const std::string sign = "openssl cms -sign -binary -in {in} -signer " + id.pem + " -inkey " + key.pem +
                             " -outform DER -out {out}";
    const std::string tsa = tsa_dir();
    // The query holds the digest of {in}; -token_out then writes the bare token, the form that
    // belongs in /Contents, and not the whole reply.
    const std::string stamp = "openssl ts -query -data {in} -sha256 -cert -no_nonce -out {dir}/req.tsq && "
                              "openssl ts -reply -config " + tsa + "/ts.cnf -queryfile {dir}/req.tsq -token_out -out {out}";
    struct Case {
        const char* what;
        std::string subfilter;
        std::string make;
        // The verdict expected when the signer's and the authority's certificates are both
        // trusted.
        Validity trusted;
        std::string message;  // a sentence the record must hold
    };
    // The cases differ in what is signed and where it is kept. With -nodetach the content sits
    // inside the structure, so a signature can be correct in itself and still say nothing about
    // this file; the cases with other content check that this comes out as Invalid.
    const std::vector<Case> cases = {
        {"detached", "ETSI.CAdES.detached", sign + " -md sha256", Validity::Valid, std::string(kUnmodified)},
        {"BER indefinite lengths", "adbe.pkcs7.detached", sign + " -md sha256 -stream", Validity::Valid,
         std::string(kUnmodified)},
        {"digest not supported", "adbe.pkcs7.detached", sign + " -md sha3-256", Validity::Unknown,
         "The signature could not be read (not supported: digest 2.16.840.1.101.3.4.2.8)."},
        {"ranges encapsulated", "adbe.pkcs7.detached", sign + " -md sha256 -nodetach", Validity::Valid,
         std::string(kUnmodified)},
        {"SHA-1 of the ranges encapsulated", "adbe.pkcs7.sha1",
         "openssl dgst -sha1 -binary {in} > {dir}/digest && " + sign + " -md sha256 -nodetach -in {dir}/digest",
         Validity::Valid, std::string(kUnmodified)},
        {"other content encapsulated", "adbe.pkcs7.sha1",
         "echo other > {dir}/other && " + sign + " -md sha256 -nodetach -in {dir}/other", Validity::Invalid,
         std::string(kAltered)},
        {"empty content encapsulated", "adbe.pkcs7.detached",
         ": > {dir}/empty && " + sign + " -md sha256 -nodetach -in {dir}/empty", Validity::Invalid,
         "The signature could not be read (malformed data: CMS: eContent)."},
        {"document time stamp", "ETSI.RFC3161", stamp, Validity::Valid, "The signature includes an embedded timestamp."},
        {"time stamp of other data", "ETSI.RFC3161",
         "echo other > {dir}/other && " + std::string(stamp).replace(stamp.find("{in}"), 4, "{dir}/other"),
         Validity::Invalid, std::string(kAltered)},
    };
    // The time stamps are signed by the authority's own certificate, so it has to be trusted next
    // to the RSA signer.
    auto tsa_cert = read_certificate_file(read_file(tsa + "/tsa.pem"));
    ASSERT_TRUE(tsa_cert);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ExternalSignature made = external_signature(c.subfilter, c.make);
        if (std::string_view(c.what) == "BER indefinite lengths") {
            // 0x80 as the length byte marks an indefinite length. Without this check the case
            // could pass on ordinary DER and test nothing new.
            EXPECT_EQ(made.cms.at(1), 0x80);
        }
        auto statuses = verify(made.bytes, {id.id.certificate, tsa_cert->front()});
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses[0].status, c.trusted) << messages(statuses[0]);
        EXPECT_TRUE(has_message(statuses[0], c.message)) << messages(statuses[0]);
    }
}

// A signature field on page 1 whose /Contents hex string is `contents`, followed in the dictionary
// by `after`; the byte range leaves out the string and, with `gap_after`, that entry too.
Bytes prepared_signature(const std::string& contents, const std::string& after = "", bool gap_after = false) {
    std::string file = two_pages([&](qw::testing::PdfBuilder& b) {
        b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] /SigFlags 3 >> >>");
        b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Annots [7 0 R] >>");
        b.add(7, "<< /FT /Sig /T (Prepared) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R /V 8 0 R >>");
        b.add(8, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
                 "/ByteRange [0 1111111111 2222222222 3333333333] /Contents <" + contents + ">" + after + " >>");
    });
    // As in external_signature, the offset of "<". The pages' own /Contents are references and
    // don't match.
    const std::size_t open = file.find("/Contents <") + 10;
    // For contents "3082" and open = 500 the string ends at 500 + 4 + 2 = 506. With gap_after, the
    // 11 characters of " /Note <41>" are left out as well and the gap ends at 517.
    const std::size_t close = open + contents.size() + 2 + (gap_after ? after.size() : 0);
    std::string range = fmt::format("0 {} {} {}", open, close, file.size() - close);
    // Padded to the placeholder's 34 characters, so the offsets stay right.
    range.resize(34, ' ');
    file.replace(file.find("0 1111111111 2222222222 3333333333"), 34, range);
    return to_vector(file);
}

// A SignedData whose signer uses Ed25519, which the library does not verify: readable up to its
// signature algorithm.
std::string eddsa_contents() {
    const Certificate& cert = alice();
    const Bytes digest_id = der::algorithm_identifier("2.16.840.1.101.3.4.2.3");
    // The signer is named by issuer and serial number, taken from Alice's certificate, so the
    // structure is complete up to the algorithm and fails there and not earlier. The 64 bytes at
    // its end are the length of an Ed25519 signature and play no part in the verdict.
    const Bytes signer_info = der::sequence({der::small_integer(1), der::sequence({cert.issuer.encoding, der::integer(cert.serial)}),
                                             digest_id, der::algorithm_identifier("1.3.101.112"),
                                             der::octet_string(Bytes(64, 0x5A))});
    // The content is given by its type alone, with no data inside, which is the detached form that
    // the /SubFilter of prepared_signature announces.
    const Bytes signed_data = der::sequence({der::small_integer(1), der::set_of({digest_id}),
                                             der::sequence({der::oid("1.2.840.113549.1.7.1")}),
                                             der::encode(0xA0, cert.encoding), der::set_of({signer_info})});
    const Bytes info = der::sequence({der::oid("1.2.840.113549.1.7.2"), der::encode(0xA0, signed_data)});
    return to_hex(info);
}

// Each record says what is true of the signature: which bytes its range leaves out, that a
// placeholder's zeros are no readable signature (yet its field is signed, as signing sees it), that
// a structure the library does not read leaves it unknown.
TEST_F(Verify, ReasonsThatAreTrue) {
    const std::string zeros(64, '0');
    struct Case {
        const char* what;
        Bytes file;
        bool is_signed;
        Validity status;
        // The complete list expected, in order, not just a sentence that must occur.
        std::vector<std::string> messages;
    };
    // "3005" announces five bytes that don't follow, and in "bf1f0100" the low five bits of the
    // first byte are all set, which means the tag goes on in the next byte. "3082" is cut short
    // too, yet only the range is reported, so the range is judged before the contents are read.
    // The two Unknown cases also say that the file is unmodified.
    const std::vector<Case> cases = {
        {"harmless entry after the string, inside the gap", prepared_signature("3082", " /Note <41>", true), true,
         Validity::Invalid, {"The signature's byte range does not exclude exactly its contents."}},
        {"the same entry outside the gap", prepared_signature("3005", " /Note <41>"), true, Validity::Invalid,
         {"The signature could not be read (malformed data: DER element runs past the end)."}},
        {"a \"g\" in the string", prepared_signature("30g2"), true, Validity::Invalid,
         {"The signature contents are not hexadecimal."}},
        {"zero placeholder", prepared_signature(zeros), true, Validity::Invalid,
         {"The signature could not be read (malformed data: ContentInfo: expected tag 0x30, found 0x00)."}},
        {"multi-byte tag", prepared_signature("bf1f0100"), true, Validity::Unknown,
         {"The signature could not be read (not supported: multi-byte DER tags).", std::string(kUnmodified)}},
        {"Ed25519", prepared_signature(eddsa_contents()), true, Validity::Unknown,
         {"The signature could not be read (not supported: signature algorithm 1.3.101.112).", std::string(kUnmodified)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto statuses = verify(c.file, {alice()});
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses[0].is_signed, c.is_signed);
        EXPECT_EQ(statuses[0].status, c.status) << messages(statuses[0]);
        // Comparing the whole list also catches a sentence too many, such as one about
        // modification beside a byte range that is wrong.
        EXPECT_EQ(statuses[0].messages, c.messages) << messages(statuses[0]);
    }
}

// A signature the library cannot read is still judged by what changed after its byte range.
TEST_F(Verify, UnreadableSignatureStillJudgesChanges) {
    // Unknown on its own, as the Ed25519 case above shows, so the two updates below show what a
    // change adds to that.
    const Bytes signed_file = prepared_signature(eddsa_contents());
    const std::string unread = "The signature could not be read (not supported: signature algorithm 1.3.101.112).";
    const Bytes rotated = update(signed_file, [](cos::Document& d) {
        cos::Object page = *d.get(4);
        page.dict()->set("Rotate", cos::Object(90));
        d.set_object(4, 0, page);
    });
    auto statuses = verify(rotated, {alice()});
    ASSERT_EQ(statuses.size(), 1u);
    // A refused change outweighs the unread signature and turns Unknown into Invalid.
    EXPECT_EQ(statuses[0].status, Validity::Invalid);
    // The reason for not reading comes first and the report on the changes second.
    EXPECT_EQ(statuses[0].messages, (std::vector<std::string>{unread, not_permitted("page content")}));
    EXPECT_EQ(statuses[0].changes.kind, ChangeReport::Kind::NotPermitted);

    const Bytes noted = update(signed_file, [](cos::Document& d) {
        d.add_object(cos::Object(cos::Dictionary{{"Producer", cos::Object::string("x")}}));
        // An information dictionary reached from the trailer counts as metadata, and so does the
        // unreferenced object with a /Producer added before it.
        d.set_trailer_entry("Info", cos::Object(d.add_object(cos::Object(cos::Dictionary{{"ModDate", cos::Object::string("D:2026")}}))));
    });
    statuses = verify(noted, {alice()});
    // A permitted change doesn't improve the verdict: the signature itself is still unread.
    EXPECT_EQ(statuses[0].status, Validity::Unknown);
    EXPECT_EQ(statuses[0].messages, (std::vector<std::string>{unread, permitted("metadata")}));
}

TEST(ValidationCache, FingerprintAndLimits) {
    const Bytes small = to_bytes("short file");
    Bytes repeated;
    // The file is shorter than one window, so each of the 64 windows is the whole file. The
    // expected input is therefore its 10 bytes 64 times over, 640 in all, followed by the length.
    for (int k = 0; k < 64; ++k) repeated.insert(repeated.end(), small.begin(), small.end());
    // The length goes in as eight bytes with the highest first: seven zeros and then 10.
    for (int i = 7; i >= 0; --i) repeated.push_back(static_cast<std::uint8_t>(small.size() >> (8 * i)));
    const Bytes expected = digest(DigestAlgorithm::Sha256, {BytesView(repeated)});
    const Fingerprint f = fingerprint(small, small.size());
    EXPECT_TRUE(std::equal(f.begin(), f.end(), expected.begin()));

    ValidationCache cache;
    auto file = cos::make_shared_bytes(Bytes(2000, 'x'));
    // The first part of the range grows by one byte each time, so all 66 ranges differ and each
    // needs a digest of its own.
    for (std::uint64_t i = 0; i < 66; ++i) range_digest(cache, DigestAlgorithm::Sha256, file, i, 100, 200);
    EXPECT_EQ(cache.digests_computed(), 66u);
    range_digest(cache, DigestAlgorithm::Sha256, file, 65, 100, 200);  // kept after the map was emptied
    range_digest(cache, DigestAlgorithm::Sha256, file, 0, 100, 200);   // emptied with the rest
    // One more than before: of the two calls above, the one for 65 was answered from the cache and
    // the one for 0 was computed again.
    EXPECT_EQ(cache.digests_computed(), 67u);
    // Spells out what the three numbers mean: with 10, 100, 200 the digest runs over bytes 0 to 9
    // and then 100 to 199, leaving out the gap between.
    EXPECT_EQ(range_digest(cache, DigestAlgorithm::Sha256, file, 10, 100, 200),
              digest(DigestAlgorithm::Sha256, {BytesView(*file).first(10), BytesView(*file).subspan(100, 100)}));

    // A revision that does not load is loaded again every time.
    auto bad = cos::make_shared_bytes(to_bytes("not a pdf at all"));
    // The two identical calls count as two loads, so a failure is not kept the way a loaded
    // revision is.
    EXPECT_FALSE(signed_revision(cache, bad, bad->size()));
    EXPECT_FALSE(signed_revision(cache, bad, bad->size()));
    EXPECT_EQ(cache.revisions_loaded(), 2u);
}

}  // namespace
}  // namespace qw::sign

namespace qw::sign {
namespace {

TEST(ChangeKinds, AddedObjectsAndUnreadableRevisions) {
    // Nothing refers to objects 7, 8 and 9; they are there to be classified by their own entries.
    cos::Document doc = test::load(test::to_vector(test::two_pages([](qw::testing::PdfBuilder& b) {
        b.add(7, "<< /Subtype /Widget /FT /Sig >>");
        b.add(8, "<< /Subtype /Widget /FT /Tx >>");
        b.add(9, "<< /Subtype /Text >>");
    })));
    const cos::ObjectId sig{7, 0}, text{8, 0}, note{9, 0};
    // In a mixed list the kind that needs the widest permission wins: comments over form fill, and
    // form fill over signature. An empty list gets the strictest answer, comments.
    EXPECT_EQ(added_objects_kind(doc, {}), "comments");
    EXPECT_EQ(added_objects_kind(doc, {sig}), "signature");
    EXPECT_EQ(added_objects_kind(doc, {sig, text}), "form fill");
    EXPECT_EQ(added_objects_kind(doc, {sig, note}), "comments");

    const cos::Result<cos::Document> unreadable = std::unexpected(cos::Error::not_pdf());
    // When the signed version can't be read there is nothing to compare with, so the change is
    // refused and the reason takes the place of a category.
    EXPECT_EQ(classify_changes(doc, unreadable, false, 2),
              (ChangeReport{ChangeReport::Kind::NotPermitted, {"the signed version could not be read"}}));
    // A document compared with itself has no differences, and the report is Permitted with an
    // empty list.
    EXPECT_EQ(classify_changes(doc, doc, true, 1), (ChangeReport{ChangeReport::Kind::Permitted, {}}));

    // The number 3 among the references is passed over, the order of the others is kept, and a
    // missing array gives an empty list.
    const cos::Object fields(cos::Array{cos::Object(sig), cos::Object(3), cos::Object(note)});
    EXPECT_EQ(field_ids(doc, &fields), (std::vector<cos::ObjectId>{sig, note}));
    EXPECT_TRUE(field_ids(doc, nullptr).empty());
}

}  // namespace
}  // namespace qw::sign
