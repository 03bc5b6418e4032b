/*
 * Signs small PDFs built in memory with test identities and checks the result in two ways: with
 * the library's own verify and with outside programs run through a shell. The two byte-level
 * helpers read a signed file back without the library's PDF parser: one finds the signed ranges,
 * the other uses them to cut out the CMS blob that openssl then checks. Other tests cover requests
 * that must be refused, the choice of field, certification levels and the search for the
 * placeholders. The fixture needs openssl for every test, while qpdf and pdfsig are optional, and
 * checks that depend on them are left out when they are absent.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "quirewell/cos/serialize.hpp"
#include "quirewell/sign/der.hpp"
#include "signing_fixtures.hpp"

namespace qw::sign {
namespace {

using namespace test;

// The exit status of command -v tells whether the shell can resolve the name, without starting the
// tool. The name goes into the command unquoted, so pass a plain program name.
bool have_tool(const std::string& name) { return run("command -v " + name).status == 0; }

// Copies by range rather than as a C string, so zero bytes in binary streams survive and an offset
// in the string equals the offset in the file.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The final ByteRange of the newest signature: [0 a b c].
std::array<std::uint64_t, 3> byte_range(const Bytes& bytes) {
    const std::string t = text(bytes);
    // Each signing appends to the file, so the last match belongs to the newest signature. The
    // input must already hold a signature, because the result of the search is used unchecked.
    const auto at = t.rfind("/ByteRange [0 ");
    std::array<std::uint64_t, 3> r{};
    std::sscanf(t.c_str() + at, "/ByteRange [0 %lu %lu %lu", &r[0], &r[1], &r[2]);
    return r;
}

// The CMS DER inside /Contents, without its zero padding.
Bytes contents_der(const Bytes& bytes) {
    const auto [a, b, c] = byte_range(bytes);
    // a is the offset of '<' and b is one past '>', so the digits start at a + 1 and number b - a
    // - 2. With a = 1000 and b = 1012 the digits are bytes 1001 to 1010, ten of them.
    Bytes all = hex(std::string_view(reinterpret_cast<const char*>(bytes.data()) + a + 1, b - a - 2));
    // The DER header states the length of the element, so reading one element leaves the zero
    // padding behind it. If nothing can be parsed the helper returns empty bytes.
    auto first = der::read_element(all);
    return first ? Bytes(first->first.encoding.begin(), first->first.encoding.end()) : Bytes{};
}

class SignDocument : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so a machine without openssl reports
        // skipped tests rather than failures. This includes the placeholder test, which works on
        // plain strings.
        if (!have_openssl()) GTEST_SKIP() << "openssl not installed";
    }
};

TEST_F(SignDocument, SignedFilesPassIndependentChecks) {
    // Looked up once and used at the end of each case, so the openssl and library checks still run
    // when either tool is absent.
    const bool tools = have_tool("qpdf") && have_tool("pdfsig");
    ScratchDir dir;
    const Bytes original = to_vector(two_pages());
    struct Case {
        const char* kind;
        bool visible;
        bool certify;
    };
    // Each key kind runs twice, so that it is seen both visible and invisible and both with and
    // without certification.
    for (const Case c : {Case{"rsa2048", false, false}, Case{"rsa2048", true, true}, Case{"p256", true, false},
                         Case{"p256", false, true}, Case{"p384", true, false}, Case{"p384", false, true}}) {
        SCOPED_TRACE(std::string(c.kind) + (c.visible ? " visible" : " invisible") + (c.certify ? " certified" : ""));
        SignRequest r = request(c.visible ? std::optional(std::array<double, 4>{100, 100, 300, 150}) : std::nullopt);
        r.certify = c.certify;
        r.reason = "Approved";
        const Bytes signed_bytes = sign_bytes(original, r, c.kind);
        ASSERT_GT(signed_bytes.size(), original.size());
        // Signing must be an incremental update: the original file stays, byte for byte, as the
        // prefix of the signed one. Earlier signatures depend on this, since they cover those
        // bytes.
        EXPECT_EQ(std::memcmp(signed_bytes.data(), original.data(), original.size()), 0);

        const auto [a, b, rest] = byte_range(signed_bytes);
        // The second range must run to the end of the file, leaving only the /Contents gap
        // unsigned. For example a = 1000, b = 9000 and rest = 500 need a file of 9500 bytes.
        EXPECT_EQ(a + (b - a) + rest, signed_bytes.size());
        // The gap includes both angle brackets, so the signed ranges stop just before '<' and
        // resume just after '>'.
        EXPECT_EQ(signed_bytes[a], '<');
        EXPECT_EQ(signed_bytes[b - 1], '>');

        // Our own verdict, trusting the signer.
        auto statuses = verify(signed_bytes, {test_id(c.kind).id.certificate});
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses[0].status, Validity::Valid) << messages(statuses[0]);
        EXPECT_EQ(statuses[0].visible, c.visible);
        EXPECT_EQ(statuses[0].certification, c.certify);
        EXPECT_EQ(statuses[0].digest_algorithm,
                  std::string(c.kind) == "p384" ? DigestAlgorithm::Sha384 : DigestAlgorithm::Sha256);

        const std::string pdf = dir.file("signed.pdf");
        const std::string orig = dir.file("original.pdf");
        write_file(pdf, signed_bytes);
        write_file(orig, original);
        // Repeats the prefix comparison on the files as written to disk; -n limits it to the
        // length of the original, as the signed file is longer.
        auto cmp = run("cmp -n " + std::to_string(original.size()) + " " + orig + " " + pdf);
        EXPECT_EQ(cmp.status, 0) << cmp.output;

        // The signature is detached, so openssl needs the signed content separately: everything
        // before the gap joined to everything after it.
        Bytes ranges(signed_bytes.begin(), signed_bytes.begin() + static_cast<std::ptrdiff_t>(a));
        ranges.insert(ranges.end(), signed_bytes.begin() + static_cast<std::ptrdiff_t>(b), signed_bytes.end());
        write_file(dir.file("ranges.bin"), ranges);
        write_file(dir.file("sig.der"), contents_der(signed_bytes));
        // -binary stops openssl from translating line endings, which would change the digest. The
        // signer's own PEM serves as the trust anchor.
        auto cms = run("openssl cms -verify -inform DER -binary -in " + dir.file("sig.der") + " -content " +
                       dir.file("ranges.bin") + " -CAfile " + test_id(c.kind).pem + " -out /dev/null");
        EXPECT_EQ(cms.status, 0) << cms.output;
        auto printed = run("openssl cms -cmsout -print -inform DER -in " + dir.file("sig.der"));
        EXPECT_NE(printed.output.find(std::string(c.kind) == "p384" ? "sha384" : "sha256"), std::string::npos);

        if (!tools) continue;
        auto check = run("qpdf --check " + pdf);
        EXPECT_EQ(check.status, 0) << check.output;
        auto sig = run("pdfsig " + pdf);
        // The verdict is read from the printed text and not from the exit status. The second
        // phrase confirms that the ranges cover the whole file.
        EXPECT_NE(sig.output.find("Signature is Valid."), std::string::npos) << sig.output;
        EXPECT_NE(sig.output.find("Total document signed"), std::string::npos) << sig.output;
    }
}

TEST_F(SignDocument, Refusals) {
    const Bytes plain = to_vector(two_pages());
    SignRequest field_request = request();
    field_request.new_field_name = "Signature1";
    // The field name is fixed so that the cases below can refer to a field that is known to be
    // signed.
    const Bytes signed_once = sign_bytes(plain, field_request);
    struct Case {
        const char* what;
        Bytes bytes;
        std::function<void(SignRequest&)> setup;
        std::string message;
        Error::Kind kind;
    };
    // Each setup changes one thing in an otherwise usable request, so the error can only come from
    // that change. Pages count from 0 in the request but from 1 in messages: page = 2 in a
    // two-page file is reported as page 3.
    const std::vector<Case> cases = {
        {"page past the end", plain, [](SignRequest& r) { r.page = 2; }, "page 3 does not exist", Error::Kind::NotFound},
        {"signed field", signed_once, [](SignRequest& r) { r.field_name = "Signature1"; },
         "the field Signature1 is already signed", Error::Kind::AlreadySigned},
        {"missing field", plain, [](SignRequest& r) { r.field_name = "Nope"; }, "there is no signature field Nope", Error::Kind::NotFound},
        {"certify a signed document", signed_once, [](SignRequest& r) { r.certify = true; },
         "a document that is already signed can't be certified", Error::Kind::AlreadySigned},
        {"name in use", to_vector(with_text_field()), [](SignRequest& r) { r.new_field_name = "Name"; },
         "there is already a field named Name", Error::Kind::InvalidValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignRequest r = request();
        c.setup(r);
        auto result = pdf::sign_document(load(c.bytes), test_id("p256").id, r);
        ASSERT_FALSE(result);
        EXPECT_EQ(to_string(result.error()), c.message);
        EXPECT_EQ(result.error().kind, c.kind);
    }
}

// The placeholder's own text in the document (in a content stream, a string, and a second signing
// of a file that already holds a used signature) does not stop signing.
TEST_F(SignDocument, PlaceholderTextElsewhereInTheFile) {
    const Bytes base = to_vector(two_pages([](qw::testing::PdfBuilder& b) {
        b.add(5, stream_object("", "BT /F1 12 Tf 72 720 Td (0 1111111111 2222222222 3333333333) Tj ET\n"
                                   "% 0 1111111111 2222222222 3333333333\n"));
        b.add(8, "(0 1111111111 2222222222 3333333333)");
    }));
    SignRequest r = request({{100, 100, 300, 150}});
    // The reason brings the same text in through the signing itself, not just from the base file.
    r.reason = "0 1111111111 2222222222 3333333333";
    const Bytes once = sign_bytes(base, r);
    // Now the input also contains everything the first signing wrote, including its copy of the
    // reason, and the first signature must still verify afterwards.
    const Bytes twice = sign_bytes(once, r);
    for (const Bytes* bytes : {&once, &twice}) {
        auto statuses = verify(*bytes, {test_id("p256").id.certificate});
        ASSERT_FALSE(statuses.empty());
        for (const auto& s : statuses) EXPECT_EQ(s.status, Validity::Valid) << s.field_name << "\n" << messages(s);
    }
    if (!have_tool("pdfsig")) return;
    ScratchDir dir;
    write_file(dir.file("signed.pdf"), twice);
    auto sig = run("pdfsig " + dir.file("signed.pdf"));
    EXPECT_EQ(sig.output.find("Signature is Invalid"), std::string::npos) << sig.output;
    auto first = sig.output.find("Signature is Valid.");
    ASSERT_NE(first, std::string::npos) << sig.output;
    // Searching again from first + 1 demands a second verdict, one for each signature.
    EXPECT_NE(sig.output.find("Signature is Valid.", first + 1), std::string::npos) << sig.output;
}

TEST_F(SignDocument, EncryptedDocumentsAreRefused) {
    if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf not installed";
    ScratchDir dir;
    write_file(dir.file("in.pdf"), to_vector(two_pages()));
    auto made = run("qpdf --encrypt '' owner 256 -- " + dir.file("in.pdf") + " " + dir.file("out.pdf"));
    auto doc = cos::Document::load(cos::make_shared_bytes(read_file(dir.file("out.pdf"))));
    // Loading has to succeed, so that the refusal tested below comes from sign_document and not
    // from the parser.
    ASSERT_TRUE(doc) << made.output << cos::to_string(doc.error());
    auto result = pdf::sign_document(*doc, test_id("p256").id, request());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Error::Kind::Unsupported);
    EXPECT_EQ(to_string(result.error()), "not supported: signing encrypted documents");
}

TEST_F(SignDocument, NewFieldTakesTheFirstFreeName) {
    const Bytes base = to_vector(two_pages([](qw::testing::PdfBuilder& b) {
        b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R 8 0 R 9 0 R] >> >>");
        b.add(7, "<< /FT /Sig /T (Signature1) >>");
        b.add(8, "<< /FT /Sig /T (Signature3) >>");
        b.add(9, "<< /FT /Tx /T (Signature2) >>");
    }));
    const Bytes signed_bytes = sign_bytes(base, request());
    auto fields = signature_fields(load(signed_bytes));
    // Two signature fields from the base plus the new one; the text field, object 9, is not
    // counted. The new field comes last and has a value.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[2].name, "Signature2");
    EXPECT_TRUE(fields[2].dict.contains_key("V"));
}

TEST_F(SignDocument, CertificationLevels) {
    // Requested levels are brought into the range 1 to 3: 0 is written as 1, 2 stays as it is and
    // 9 becomes 3.
    for (auto [asked, written] : {std::pair{0, 1}, std::pair{2, 2}, std::pair{9, 3}}) {
        SignRequest r = request();
        r.certify = true;
        r.permissions = static_cast<std::uint8_t>(asked);
        const Bytes bytes = sign_bytes(to_vector(two_pages()), r);
        // Matches the serialized bytes exactly, so a change in key order or spacing by the writer
        // fails here too.
        EXPECT_NE(text(bytes).find(fmt::format("/TransformParams/P {}/V /1.2>>", written)),
                  std::string::npos)
            << text(bytes).substr(text(bytes).find("/Reference"), 200);
        auto statuses = verify(bytes);
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses[0].permissions, written);
        EXPECT_TRUE(statuses[0].certification);
    }
    // Without certification neither the reference dictionary nor the catalog's permissions entry
    // may appear.
    const Bytes approval = sign_bytes(to_vector(two_pages()), request());
    EXPECT_EQ(text(approval).find("/Reference"), std::string::npos);
    EXPECT_EQ(text(approval).find("/Perms"), std::string::npos);
}

TEST_F(SignDocument, SignsAnExistingFieldAndIndirectArrays) {
    // Field 7 with its widget 8 on page 1 through an indirect /Annots (9) and an indirect /Fields (10).
    const Bytes base = to_vector(two_pages([](qw::testing::PdfBuilder& b) {
        b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 11 0 R >>");
        b.add(11, "<< /Fields 10 0 R >>");
        b.add(10, "[7 0 R]");
        b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Annots 9 0 R >>");
        b.add(9, "[8 0 R]");
        b.add(7, "<< /FT /Sig /T (Approval) /Kids [8 0 R] >>");
        b.add(8, "<< /Type /Annot /Subtype /Widget /Parent 7 0 R /Rect [300 50 100 100] /P 3 0 R >>");
    }));
    SignRequest existing = request();
    existing.field_name = "Approval";
    const Bytes once = sign_bytes(base, existing);
    auto statuses = verify(once, {test_id("p256").id.certificate});
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].status, Validity::Valid) << messages(statuses[0]);
    EXPECT_EQ(statuses[0].page, 0u);
    // The widget's /Rect is [300 50 100 100], with its x values reversed; the reported rectangle
    // has them ordered, lower left corner first.
    EXPECT_EQ(statuses[0].rect, (std::array<double, 4>{100, 50, 300, 100}));

    // A new field goes into the indirect /Annots array; /Fields becomes direct.
    const Bytes twice = sign_bytes(once, request({{10, 10, 60, 30}}));
    cos::Document doc = load(twice);
    // The old widget 8 and the new one. The page still points to object 9, so the array was
    // extended in place and not copied into the page.
    EXPECT_EQ(doc.get(9)->as_array()->size(), 2u);
    EXPECT_TRUE(doc.get(3)->dict()->get("Annots")->is_reference());
    EXPECT_TRUE(doc.get(11)->dict()->get("Fields")->is_array());
    statuses = verify(twice, {test_id("p256").id.certificate});
    ASSERT_EQ(statuses.size(), 2u);
    for (const auto& s : statuses) EXPECT_EQ(s.status, Validity::Valid) << s.field_name << "\n" << messages(s);
}

TEST_F(SignDocument, FindPlaceholdersFailures) {
    const std::string ph = pdf::byte_range_placeholder();
    // The text used in the earlier test has this length: a zero, then three times a space and ten
    // digits, 1 + 3 * 11 = 34.
    EXPECT_EQ(ph.size(), 34u);
    struct Case {
        std::string file;
        std::string message;
    };
    const std::string contents = "<" + std::string(4, '0') + ">";
    // In order: no object at all, a /ByteRange with other numbers, an object without endobj, and a
    // /Contents value that lies after endobj. The last shows that the search stays inside the
    // signature object.
    for (const Case& c : {Case{"nothing here", "signature object not found"},
                          Case{"1 0 obj << /ByteRange [0 1 2 3] /Contents " + contents + " >> endobj", "ByteRange placeholder not found"},
                          Case{"1 0 obj << /ByteRange [" + ph + "] /Contents " + contents + " >>", "unterminated signature object"},
                          Case{"1 0 obj << /ByteRange [" + ph + "] >> endobj " + contents, "Contents placeholder not found"}}) {
        // The 2 is the reserved size in bytes, which matches the four hex digits in contents.
        auto r = pdf::find_placeholders(as_bytes(c.file), 0, 2);
        ASSERT_FALSE(r) << c.file;
        EXPECT_EQ(to_string(r.error()), c.message);
    }
    // The placeholder text elsewhere in the file, before and after the object, is not taken for it.
    const std::string before = "5 0 obj << /Length 34 >> stream\n" + ph + "\nendstream endobj\n";
    const std::string object = "1 0 obj << /ByteRange [" + ph + "] /Contents " + contents + " >> endobj";
    const std::string file = before + object + "\n6 0 obj (" + ph + " " + contents + ") endobj";
    // The search starts at the signature object, past the first decoy, yet the offsets returned
    // count from the start of the file, hence the added before.size() below.
    auto r = pdf::find_placeholders(as_bytes(file), before.size(), 2);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->byte_range_at, object.find(ph) + before.size());
    // Looking for '<' from /Contents onward skips the "<<" that opens the dictionary.
    EXPECT_EQ(r->contents_start, before.size() + object.find('<', object.find("/Contents")));
    // Two brackets and four digits make 6, so the end is one past '>'.
    EXPECT_EQ(r->contents_end, r->contents_start + 6);
}

}  // namespace
}  // namespace qw::sign
