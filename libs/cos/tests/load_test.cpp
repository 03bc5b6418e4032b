#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/cos/byte_block.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/crypt/security.hpp"

using namespace qw::cos;
using namespace qw::testing;
namespace fs = std::filesystem;

namespace {

Result<Document> load(const std::string& text, std::optional<std::string_view> password = std::nullopt) {
    return Document::load(shared(text), password);
}

std::string err(const Result<Document>& r) { return r ? "<ok>" : to_string(r.error()); }

class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "qw-load-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (fs::path(path_) / name).string(); }

private:
    std::string path_;
};

// qpdf prints dictionary keys sorted and chooses its own string forms.
Object normalized(const Object& o) {
    if (const Array* a = o.as_array()) {
        Array out;
        for (const auto& e : *a) out.push_back(normalized(e));
        return Object(std::move(out));
    }
    if (const Dictionary* d = o.dict(); d && !o.is_stream()) {
        std::vector<DictEntry> entries = d->entries();
        std::sort(entries.begin(), entries.end(), [](const DictEntry& x, const DictEntry& y) { return x.key < y.key; });
        Dictionary out;
        for (auto& e : entries) out.set(e.key, normalized(e.value));
        return Object(std::move(out));
    }
    if (const String* s = o.as_string()) return Object(String{s->bytes, false});
    return o;
}

std::string sample_path() { return std::string(QW_SOURCE_DIR) + "/samples/sample.pdf"; }

}  // namespace

TEST(Load, NotPdf) {
    EXPECT_EQ(err(load("")), "not a PDF file (no %PDF- header)");
    EXPECT_EQ(err(load("Just some plain text, nothing more.\n")), "not a PDF file (no %PDF- header)");
    EXPECT_EQ(err(load("%PDF-1.7\n")), "syntax error at byte 0: no objects found");
    EXPECT_EQ(err(load("%PDF-1.7\n1 0 obj\n<< /A 1 >>\nendobj\n")), "syntax error at byte 0: no document catalog found");
}

TEST(Load, JunkBeforeHeaderIsRetriedRelativeToTheHeader) {
    std::string pdf = PdfBuilder::minimal().build();
    std::string junk(500, 'j');
    Document doc = *load(junk + "%PDF-1.6" + pdf.substr(8));
    EXPECT_EQ(doc.version(), "1.6");
    EXPECT_EQ(doc.header_offset(), 500u);
    ASSERT_FALSE(doc.warnings().empty());
    EXPECT_NE(doc.warnings()[0].find("retrying relative to the header"), std::string::npos) << doc.warnings()[0];
    EXPECT_TRUE(doc.get(3)->is_dictionary());
    EXPECT_EQ(doc.get(1)->dict()->get_name("Type"), "Catalog");
}

// The entries whose offset holds no header of their own object, the header of the file counted in
// where it stands further in.
TEST(Load, MisplacedEntriesAreThoseWithoutTheirObjectsHeader) {
    std::map<std::uint32_t, std::uint64_t> at;
    const std::string intact = PdfBuilder::minimal().build(&at);
    std::string moved = intact;
    moved.replace(at.at(3), 7, "0obj3  ");  // no header at the entry; the object is read by its last header
    moved += "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>\nendobj\n";
    const std::string shifted = std::string(500, 'j') + "%PDF-1.7" + intact.substr(8);
    struct Case {
        const char* name;
        std::string file;
        bool count_header_in;
        std::vector<std::uint32_t> want;
    } cases[] = {
        {"intact", intact, true, {}},
        {"entry without its header", moved, true, {3}},
        {"offsets from a header further in", shifted, true, {}},
        {"offsets from a header further in, taken from the file's start", shifted, false, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        auto doc = load(c.file);
        ASSERT_TRUE(doc) << c.name << ": " << err(doc);
        ASSERT_FALSE(doc->revisions().empty()) << c.name;
        EXPECT_EQ(misplaced_entries(*doc, c.count_header_in ? doc->header_offset() : 0), c.want) << c.name;
    }
}

TEST(Load, HeaderVersionForms) {
    auto with_header = [](std::string header) {
        auto b = PdfBuilder::minimal();
        b.header = header;
        return load(b.build());
    };
    EXPECT_EQ(with_header("%PDF-1.10\n")->version(), "1.1");
    auto late = PdfBuilder::minimal();
    late.header = std::string(1020, ' ') + "%PDF-1.7\n";
    auto doc = load(late.build());
    ASSERT_TRUE(doc) << err(doc);
    EXPECT_EQ(doc->version(), "1.4");
    EXPECT_EQ(doc->warnings().at(0), "the %PDF- header is missing; reading the file as PDF 1.4");
}

TEST(Load, MissingRootRebuildsFromObjectHeaders) {
    auto b = PdfBuilder::minimal();
    b.trailer = "";
    auto doc = load(b.build());
    ASSERT_TRUE(doc) << err(doc);
    EXPECT_EQ(doc->warnings(),
              (std::vector<std::string>{"cross-reference data does not lead to a valid catalog; rebuilding from object headers",
                                        "rebuilt cross-reference index from 3 object headers"}));
    EXPECT_EQ(doc->trailer(), (Dictionary{{"Root", Object(ObjectId{1, 0})}}));
    EXPECT_TRUE(doc->revisions().empty());
}

TEST(Load, RebuildKeepsListedObjectsWhoseHeaderNoScanSees) {
    // The trailer misses the catalog, so the index is rebuilt from headers; object 4's header
    // follows a stray byte, so only the index finds it, and object 5's entry leads to object 4.
    auto b = PdfBuilder::minimal();
    b.add(4, "(kept)");
    b.trailer = "/Rooot 1 0 R";
    std::map<std::uint32_t, std::uint64_t> offsets;
    std::string pdf = b.build(&offsets);
    pdf[offsets.at(4) - 1] = '\x08';
    const std::string entry4 = fmt::format("{:010} 00000 n \n", offsets.at(4));
    const std::size_t at = pdf.find(entry4);
    ASSERT_NE(at, std::string::npos);
    pdf.replace(at, entry4.size(), entry4 + entry4);
    pdf.replace(pdf.find("0 5\n"), 4, "0 6\n");
    auto doc = load(pdf);
    ASSERT_TRUE(doc) << err(doc);
    EXPECT_EQ(*doc->get(4), Object::string("kept"));
    EXPECT_FALSE(doc->xref().contains(5));
    EXPECT_EQ(doc->warnings().at(2), "kept 1 objects the cross-reference data lists where no object header shows them");
}

TEST(Load, UnreadableChainRebuildsAndLaterDefinitionWins) {
    auto b = PdfBuilder::minimal();
    b.add(4, "(old)");
    b.write_xref = false;
    std::string pdf = b.build() + "4 0 obj\n(new)\nendobj\ntrailer\n<< /Root 1 0 R >>\n";
    auto doc = load(pdf);
    ASSERT_TRUE(doc) << err(doc);
    EXPECT_EQ(doc->warnings().at(0),
              fmt::format("cross-reference data unreadable (syntax error at byte {}: no startxref); rebuilding from object headers",
                          pdf.size()));
    EXPECT_EQ(*doc->get(4), Object::string("new"));
}

TEST(Load, RebuildTakesTheTrailerFromACrossReferenceStream) {
    // A file we wrote (cross-reference stream, no trailer keyword) whose startxref is broken, with a
    // catalog that has neither /Type nor /Pages: the stream's dictionary still names the root.
    Document doc = Document::new_document();
    doc.set_object(2, 0, Object(Dictionary{{"Custom", Object(1)}}));
    const std::uint32_t info = doc.add_dictionary(Dictionary{{"Title", Object::string("Kept")}});
    doc.set_trailer_entry("Info", Object(ObjectId{info, 0}));
    auto saved = doc.save({});
    ASSERT_TRUE(saved);
    const auto bytes = saved->joined();
    std::string file(bytes.begin(), bytes.end());
    const std::size_t at = file.rfind("startxref\n");
    ASSERT_NE(at, std::string::npos);
    file.insert(at + 10, "9");
    auto back = load(file);
    ASSERT_TRUE(back) << err(back);
    EXPECT_TRUE(back->warnings().back().starts_with("rebuilt cross-reference index from "));
    ASSERT_TRUE(back->root_ref());
    EXPECT_EQ(back->get(*back->root_ref())->as_dictionary()->get_integer("Custom"), 1);
    auto info_ref = back->trailer().get_reference("Info");
    ASSERT_TRUE(info_ref);
    EXPECT_EQ(*back->get(*info_ref)->as_dictionary()->get("Title"), Object::string("Kept"));
    EXPECT_FALSE(back->trailer().contains_key("W"));
}

TEST(Load, RootThatIsNoCatalogKeepsItsIndexOverHeadersInsideStreamData) {
    // A readable index whose root has neither /Type nor /Pages, as a save of a repaired file may
    // have; a stream holds the text of another object 1. The rebuild finds no catalog either, so
    // the index stays and the root is the object it lists.
    const std::string data = "\n1 0 obj\n<< /Other 2 >>\nendobj\n";
    auto b = PdfBuilder{};
    b.add(1, "<< /Custom 1 /Data 2 0 R >>");
    b.add(2, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", data.size(), data));
    auto doc = load(b.build());
    ASSERT_TRUE(doc) << err(doc);
    EXPECT_EQ(doc->warnings().back(), "kept the cross-reference data: rebuilding found no better catalog");
    ASSERT_TRUE(doc->root_ref());
    EXPECT_EQ(doc->get(*doc->root_ref())->as_dictionary()->get_integer("Custom"), 1);
    ASSERT_TRUE(doc->get(2)->as_stream());
}

TEST(Load, RebuildTakesOnlyTheTrailersThePageInterpreterMeets) {
    // A file without cross-reference data: a plain trailer, then one naming an /Encrypt dictionary
    // the empty password opens. Where the object before that one passes over it, as the page
    // interpreter reads the object, the interpreter shows the file in the clear, and so must the
    // rebuild read it: decrypted, its plain content came out as noise and redaction saved that.
    const std::string head =
        "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
        "6 0 obj\n<< /Filter /Standard /Length 128 /O <24512f443a39277424512f443a39277424512f443a39277424512f443a392774>"
        " /P -1804 /R 3 /U <fda26bda168772a4f8a37eb791fcbcb571993df22f9b286f94f5db62df554126> /V 2 >>\nendobj\n"
        "trailer << /Root 1 0 R >>\n";
    const std::string encrypt = "trailer << /Root 1 0 R /Encrypt 6 0 R >>\n";
    const struct {
        std::string before;  // what stands between the plain trailer and the encrypting one
        bool encrypted;
    } cases[] = {
        {"", true},
        {"7 0 obj\n<< /Title (x) /Prev 9 0 R\n", false},              // where a key must be
        {"7 0 obj\n<< /Title\n", false},                             // where a value must be
        {"7 0 obj\n<< /Title (x)\nendobj\n", false},                 // the word after the break
        {"7 0 obj\n<< /Title << /A 1 >>\nendobj\n% note\n", false},  // the same past a comment
        {"7 0 obj\n<< /Title [1 2\n", false},                        // inside an array in it
        {"7 0 obj\n<< /Title (x)\nendobj\n1\n", true},               // a word later
        {"7 0 obj\n<< /Title (x)\nendobj\n8 0 obj\n<< /A 1 >>\nendobj\n", true},
        {"7 0 obj\n<< /Title (x)\nendobj\n" + encrypt, true},        // the second one
        {"7 0 obj\n<< /A (x) 5 >>\nendobj\n", true},                 // a dictionary broken earlier
        {"7 0 obj\n<< /Length 5\nstream\nabcde\nendstream\nendobj\n", true},
        {"7 0 obj\n[ 1 2\n", true},                                  // an array takes no word with it
        {"7 0 obj\n[ << /A 1\n", true},
        {"7 0 obj\n5\n", true},
        {"7 0 obj\n(", false},                                       // inside a string
        {"7 0 obj\n<< /Length 60 >>\nstream\n", false},              // inside stream data
        // An integer as a value takes the word after it, or an integer and the word after that.
        {"7 0 obj\n<< /A 1 5 6\n", false},
        {"7 0 obj\n<< /A 1 5 >> endobj\n", false},
        {"7 0 obj\n<< /A 1 5 R\n", false},
        {"7 0 obj\n<< /A 1\nendobj\n1\n", false},
        {"7 0 obj\n<< /A 1\nendobj\n1 2\n", true},
        {"7 0 obj\n<< /A 1 endobj /B 2 >>\nendobj\n", true},
        {"7 0 obj\n<< /A 1 5 6 >>\nendobj\n", true},
        {"7 0 obj\n[ << /A 1 5 6\n", true},
        // In a comment, since the object before ended.
        {"%", false},
        {"% x ", false},
        {"7 0 obj\n<< /A 1 >>\nendobj %", false},
        {"%\n", true},
        {"%\r", true},
        {"7 0 obj\n<< /A (a%b) >> endobj ", true},
        {"7 0 obj\n<< /A (a\n%b) >> endobj ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        std::string tail = c.before + encrypt;
        if (c.before.ends_with("(")) tail += ")\nendobj\n";
        if (c.before.ends_with("stream\n")) tail = c.before + (encrypt + std::string(60, ' ')).substr(0, 60) + "\nendstream\nendobj\n";
        auto doc = load(head + tail + "startxref\n0\n%%EOF\n");
        ASSERT_TRUE(doc) << err(doc);
        EXPECT_EQ(doc->is_encrypted(), c.encrypted);
        ASSERT_TRUE(doc->root_ref());
        EXPECT_EQ(doc->root_ref()->number, 1u);
    }
}

// A file without cross-reference data whose object 7 holds the text of a second object 2: in its
// stream data, as the page interpreter reads it (by /Length, or up to "endstream" where that does
// not fit), that is no header, and the rebuild keeps the page tree; after the stream it is one.
TEST(Load, RebuildTakesNoHeadersInsideStreamData) {
    const std::string head =
        "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\nendobj\n"
        "trailer\n<< /Root 1 0 R >>\n";
    const std::string two = "2 0 obj << /Type /Pages /Kids [] /Count 5 >> endobj\n";
    const struct {
        std::string seven;
        bool taken;
    } cases[] = {
        {fmt::format("7 0 obj\n<< /Length {} >>\nstream\n{}endstream\nendobj\n", two.size(), two), false},
        {"7 0 obj\n<< /Length 5 >>\nstream\n" + two + "endstream\nendobj\n", false},
        {"7 0 obj\n<< /Length 8 0 R >>\nstream\n" + two + "endstream\nendobj\n", false},
        {"7 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n" + two, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seven);
        auto doc = load(head + c.seven + "startxref\n0\n%%EOF\n");
        ASSERT_TRUE(doc) << err(doc);
        const auto pages = doc->get(2);
        ASSERT_TRUE(pages->as_dictionary());
        EXPECT_EQ(*pages->as_dictionary()->get("Count"), Object(c.taken ? 5 : 1));
    }
}

TEST(Load, KeptIndexIsReadPlainWhenOnlyTheFailedRebuildNamedAnEncryption) {
    // As above, the index stays; the text of a trailer inside stream data names an /Encrypt that
    // does open, and a root that does not exist. The handler the rebuild set up goes with it.
    const std::string data =
        "\ntrailer\n<</Root 3 0 R/Encrypt 4 0 R/ID [<1EEF6842BDC50C2F6CF1C0895D14A036> <1EEF6842BDC50C2F6CF1C0895D14A036>]>>\n";
    auto b = PdfBuilder{};
    b.add(1, "<< /Custom 1 /Title (Kept) /Data 2 0 R >>");
    b.add(2, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", data.size(), data));
    b.add(4,
          "<</CF <</StdCF <</AuthEvent /DocOpen/CFM /AESV2/Length 16>>>>/Filter /Standard/Length 128"
          "/O <36451BD39D753B7C1D10922C28E6665AA4F3353FB0348B536893E3B1DB5C579B>/P -2052/R 4/StmF /StdCF/StrF /StdCF"
          "/U <9413081756F8BC94CFC905CE78CD1219E2C897B44DA7DD140F47ED135751A3B2>/V 4>>");
    auto doc = load(b.build());
    ASSERT_TRUE(doc) << err(doc);
    EXPECT_EQ(doc->warnings().back(), "kept the cross-reference data: rebuilding found no better catalog");
    EXPECT_FALSE(doc->is_encrypted());
    ASSERT_TRUE(doc->root_ref());
    EXPECT_EQ(*doc->get(*doc->root_ref())->as_dictionary()->get("Title"), Object::string("Kept"));
}

TEST(Load, KeptIndexGainsUnlistedObjectsButNoHeadersInsideStreamData) {
    // The index stays, as above; the stream holds the text of an object 3 it does not list, which
    // is stream data and no object, while an object 4 written after the file's end is taken.
    const std::string data = "\n3 0 obj\n<< /Type /Annot /Subtype /Text >>\nendobj\n";
    auto b = PdfBuilder{};
    b.add(1, "<< /Custom 1 /Data 2 0 R >>");
    b.add(2, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", data.size(), data));
    auto doc = load(b.build() + "\n4 0 obj\n(appended)\nendobj\n");
    ASSERT_TRUE(doc) << err(doc);
    EXPECT_EQ(doc->warnings().back(), "took 1 objects the cross-reference data does not give from their headers");
    EXPECT_TRUE(doc->get(3)->is_null());
    EXPECT_EQ(*doc->get(4), Object::string("appended"));
    ASSERT_TRUE(doc->get(2)->as_stream());
}

TEST(Load, RootThatIsNoCatalogKeepsItsIndexOverACatalogInsideStreamData) {
    // As above, but the text in the stream is a catalog numbered as the root: a header met inside
    // a listed stream's data must not replace the root the index gives.
    const std::string data = "\n1 0 obj\n<< /Type /Catalog /Pages 3 0 R >>\nendobj\n";
    auto b = PdfBuilder{};
    b.add(1, "<< /Custom 1 /Data 2 0 R >>");
    b.add(2, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", data.size(), data));
    b.add(3, "<< /Type /Pages /Kids [] /Count 0 >>");
    auto doc = load(b.build());
    ASSERT_TRUE(doc) << err(doc);
    EXPECT_EQ(doc->warnings().back(), "kept the cross-reference data: rebuilding found no better catalog");
    ASSERT_TRUE(doc->root_ref());
    EXPECT_EQ(doc->root_ref()->number, 1u);
    EXPECT_EQ(doc->get(*doc->root_ref())->as_dictionary()->get_integer("Custom"), 1);
    ASSERT_TRUE(doc->get(2)->as_stream());
}

TEST(Load, CatalogFoundByTypeKeepsTheInformationOfTheTrailerThatMissedIt) {
    // The trailer's /Root names an array, not a dictionary; a catalog elsewhere is found by its type,
    // and the document information the trailer named survives the rebuild. An /Info leading nowhere
    // is not carried over.
    for (const bool info_exists : {true, false}) {
        Document doc = Document::new_document();
        const std::uint32_t catalog = doc.add_dictionary(Dictionary{{"Type", Object::name("Catalog")}});
        doc.set_object(1, 0, Object(Array{Object(ObjectId{catalog, 0})}));  // the save renumbers
        const std::uint32_t info = info_exists ? doc.add_dictionary(Dictionary{{"Title", Object::string("Kept")}}) : 90;
        doc.set_trailer_entry("Root", Object(ObjectId{1, 0}));
        doc.set_trailer_entry("Info", Object(ObjectId{info, 0}));
        auto saved = doc.save({});
        ASSERT_TRUE(saved);
        const auto bytes = saved->joined();
        auto back = load(std::string(bytes.begin(), bytes.end()));
        ASSERT_TRUE(back) << err(back);
        ASSERT_TRUE(back->root_ref());
        EXPECT_TRUE(back->get(*back->root_ref())->as_dictionary()->get("Type")->is_name("Catalog"));
        if (!info_exists) {
            EXPECT_FALSE(back->trailer().contains_key("Info"));
            continue;
        }
        auto info_ref = back->trailer().get_reference("Info");
        ASSERT_TRUE(info_ref);
        EXPECT_EQ(*back->get(*info_ref)->as_dictionary()->get("Title"), Object::string("Kept"));
    }
}

TEST(Load, RebuiltRootIsJudgedAsTheFileDecryptsIt) {
    // No cross-reference data; the trailer's /Root lies in an object stream stored unencrypted, so it
    // reads as a dictionary only before the file's handler (AES-128, empty user password) decrypts
    // it. Decrypted, the root is no object: a catalog elsewhere is taken by its type, and without
    // one the file has no catalog.
    const std::string body = "2 0 <</Type /Catalog>>";
    const std::string encrypt =
        "<</CF <</StdCF <</AuthEvent /DocOpen/CFM /AESV2/Length 16>>>>/Filter /Standard/Length 128"
        "/O <36451BD39D753B7C1D10922C28E6665AA4F3353FB0348B536893E3B1DB5C579B>/P -2052/R 4/StmF /StdCF/StrF /StdCF"
        "/U <9413081756F8BC94CFC905CE78CD1219E2C897B44DA7DD140F47ED135751A3B2>/V 4>>";
    struct Case {
        std::string loose;     // objects besides the object stream
        std::string expected;  // the root's number, or the load's error
    };
    for (const Case& c : {Case{"", "syntax error at byte 0: no document catalog found"},
                          Case{"4 0 obj\n<</Type /Catalog>>\nendobj\n", "4"}}) {
        const std::string pdf = "%PDF-1.5\n1 0 obj\n<</Type /ObjStm /N 1 /First 4 /Length " +
                                std::to_string(body.size()) + ">>\nstream\n" + body + "\nendstream\nendobj\n" + c.loose +
                                "16 0 obj\n" + encrypt +
                                "\nendobj\ntrailer\n<</Root 2 0 R/Encrypt 16 0 R"
                                "/ID [<1EEF6842BDC50C2F6CF1C0895D14A036> <1EEF6842BDC50C2F6CF1C0895D14A036>]/Size 17>>\n%%EOF\n";
        auto doc = load(pdf);
        if (!doc) {
            EXPECT_EQ(err(doc), c.expected);
            continue;
        }
        ASSERT_TRUE(doc->is_encrypted());
        ASSERT_TRUE(doc->root_ref());
        EXPECT_EQ(std::to_string(doc->root_ref()->number), c.expected);
        // What it saves loads again with the same catalog.
        auto saved = doc->save({});
        ASSERT_TRUE(saved);
        const auto bytes = saved->joined();
        auto back = load(std::string(bytes.begin(), bytes.end()));
        ASSERT_TRUE(back) << err(back);
        ASSERT_TRUE(back->root_ref());
        EXPECT_TRUE(back->get(*back->root_ref())->as_dictionary()->get("Type")->is_name("Catalog"));
    }
}

TEST(Load, RebuildReadsEncryptedObjectStreamsDecrypted) {
    // A file saved encrypted with object streams, its startxref pointing nowhere: the rebuild lists
    // the members of the encrypted streams (the catalog and page tree among them) as the file
    // decrypts them, so every object reads as through the intact index.
    for (const auto method : {qw::crypt::ProtectionMethod::Rc4_128, qw::crypt::ProtectionMethod::Aes128,
                              qw::crypt::ProtectionMethod::Aes256}) {
        SCOPED_TRACE(static_cast<int>(method));
        Document doc = *load(PdfBuilder::text_pages({"one", "two"}).build());
        qw::crypt::ProtectionSettings s;
        for (std::size_t i = 0; i < s.seed.size(); ++i) s.seed[i] = static_cast<std::uint8_t>(i * 7 + 1);
        s.user_password = "user";
        s.owner_password = "owner";
        s.method = method;
        ASSERT_TRUE(doc.set_encryption(s));
        auto saved = doc.save({});
        ASSERT_TRUE(saved);
        const auto joined = saved->joined();
        const std::string bytes(joined.begin(), joined.end());
        const auto at = bytes.rfind("startxref");
        ASSERT_NE(at, std::string::npos);
        auto intact = load(bytes, "user");
        ASSERT_TRUE(intact) << err(intact);
        ASSERT_EQ(intact->xref_entry(intact->root_ref()->number)->kind, XrefEntry::Kind::Compressed);
        auto damaged = load(bytes.substr(0, at) + "startxref\n999999\n%%EOF\n", "user");
        ASSERT_TRUE(damaged) << err(damaged);
        ASSERT_TRUE(damaged->is_encrypted());
        ASSERT_EQ(damaged->root_ref(), intact->root_ref());
        for (std::uint32_t n : intact->object_numbers()) {
            auto a = intact->try_get(n);
            if (!a || ((*a)->is_stream() && (*a)->as_stream()->dict.get("Type") &&
                       (*a)->as_stream()->dict.get("Type")->is_name("XRef")))
                continue;
            auto b = damaged->try_get(n);
            ASSERT_TRUE(b) << n;
            EXPECT_EQ(**a, **b) << n;
        }
    }
}

TEST(Load, PrevPointingToItselfStopsWithOneWarning) {
    auto b = PdfBuilder::minimal();
    std::string pdf = b.build();
    std::size_t xref_at = pdf.rfind("xref\n0 ");
    pdf.replace(pdf.find("/Root 1 0 R"), 11, fmt::format("/Root 1 0 R /Prev {}", xref_at));
    auto doc = load(pdf);
    ASSERT_TRUE(doc) << err(doc);
    EXPECT_EQ(doc->warnings(), (std::vector<std::string>{fmt::format("cross-reference chain loops at offset {}; stopped", xref_at)}));
    EXPECT_EQ(doc->revisions().size(), 1u);
    EXPECT_FALSE(doc->trailer().contains_key("Prev"));
}

// An appended section whose /Prev names itself hides the older sections: what it lists is kept,
// and objects only the older sections list are found by their headers.
TEST(Load, PrevLoopKeepsWhatWasReadAndFindsTheRestByHeaders) {
    auto b = PdfBuilder::minimal();
    b.add(4, "(old)");
    b.add(5, "(gone)");
    std::string pdf = b.build();
    const std::size_t redefined_at = pdf.size();
    pdf += "4 0 obj\n(new)\nendobj\n";
    const std::size_t xref_at = pdf.size();
    pdf += fmt::format("xref\n4 2\n{:010} 00000 n \n0000000000 00001 f \n", redefined_at);
    pdf += fmt::format("trailer\n<< /Size 6 /Root 1 0 R /Prev {} >>\nstartxref\n{}\n%%EOF\n", xref_at, xref_at);
    auto doc = load(pdf);
    ASSERT_TRUE(doc) << err(doc);
    ASSERT_EQ(doc->warnings().size(), 2u);
    EXPECT_EQ(doc->warnings()[0], fmt::format("cross-reference chain loops at offset {}; stopped", xref_at));
    EXPECT_EQ(doc->warnings()[1], "took 3 objects the cross-reference data read does not list from their headers");
    EXPECT_EQ(*doc->get(4), Object::string("new"));  // the section read wins over the header scan
    EXPECT_TRUE(doc->get(5)->is_null());             // and its free entry stays free
    EXPECT_TRUE(doc->get(3)->is_dictionary());       // the page, listed only by the older section
    EXPECT_EQ(doc->revisions().size(), 1u);
}

TEST(Load, IncrementalUpdateNewestWinsAndRevisionEnds) {
    auto b = PdfBuilder::minimal();
    b.add(5, "(v1)");
    std::string first = b.build();
    std::size_t first_xref = first.rfind("xref\n0 ");
    std::size_t obj_at = first.size();
    std::string update = "5 0 obj\n(v2)\nendobj\n";
    std::size_t xref2 = obj_at + update.size();
    update += fmt::format("xref\n0 1\n0000000000 65535 f \n5 1\n{:010} 00000 n \n", obj_at);
    update += fmt::format("trailer\n<< /Size 6 /Root 1 0 R /Prev {} >>\nstartxref\n{}\n%%EOF\n", first_xref, xref2);
    auto doc = load(first + update);
    ASSERT_TRUE(doc) << err(doc);
    EXPECT_EQ(*doc->get(5), Object::string("v2"));
    ASSERT_EQ(doc->revisions().size(), 2u);
    EXPECT_EQ(doc->revisions().at(0).xref_offset, first_xref);
    EXPECT_EQ(doc->revision_ends(), (std::vector<std::uint64_t>{first.size(), first.size() + update.size()}));

    // Without %%EOF after the newest section, that revision is left out.
    std::string cut = first + update.substr(0, update.size() - 6);
    EXPECT_EQ(load(cut)->revision_ends(), (std::vector<std::uint64_t>{first.size()}));
}

TEST(Load, DanglingEncryptIsDroppedWithAWarning) {
    auto b = PdfBuilder::minimal();
    b.trailer = "/Root 1 0 R /Encrypt 40 0 R";
    auto doc = load(b.build());
    ASSERT_TRUE(doc) << err(doc);
    EXPECT_EQ(doc->warnings().back(),
              "the trailer names an /Encrypt dictionary that does not exist; reading the file as unencrypted");
    EXPECT_FALSE(doc->trailer().contains_key("Encrypt"));
    EXPECT_TRUE(doc->encrypt_key_dropped());
    EXPECT_FALSE(load(PdfBuilder::minimal().build())->encrypt_key_dropped());
}

TEST(Load, EncryptNamingAStreamIsReadAsUnencrypted) {
    // A stream is no encryption dictionary: its /Length is the data's size, not the key length, and a
    // save rewrites it, so a file decrypted through one saved bytes that no longer opened.
    const std::string dict =
        "/Filter /Standard /Length 128 /O <24512f443a39277424512f443a39277424512f443a39277424512f443a392774>"
        " /P -1804 /R 3 /U <fda26bda168772a4f8a37eb791fcbcb571993df22f9b286f94f5db62df554126> /V 2";
    const struct {
        std::string body;
        bool encrypted;
    } cases[] = {
        {"<< " + dict + " >>", true},
        {"<< " + dict + " >>\nstream\nxyz\nendstream", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto b = PdfBuilder::minimal();
        b.add(9, c.body);
        b.trailer = "/Root 1 0 R /Encrypt 9 0 R";
        auto doc = load(b.build());
        ASSERT_TRUE(doc) << err(doc);
        EXPECT_EQ(doc->is_encrypted(), c.encrypted);
        if (!c.encrypted)
            EXPECT_EQ(doc->warnings().back(),
                      "the trailer's /Encrypt is a stream, not a dictionary; reading the file as unencrypted");
        auto saved = doc->save({});
        ASSERT_TRUE(saved);
        const auto bytes = saved->joined();
        auto back = load(std::string(bytes.begin(), bytes.end()));
        ASSERT_TRUE(back) << err(back);
        EXPECT_EQ(back->is_encrypted(), c.encrypted);
        ASSERT_TRUE(back->root_ref());
        EXPECT_TRUE(back->get(*back->root_ref())->as_dictionary()->get("Type")->is_name("Catalog"));
    }
}

// Files written by qpdf: object streams, encryption, linearization, hybrid tables.
class QpdfFixtures : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    }
    std::string make(const std::string& name, const std::string& args) {
        std::string out = dir_ / name;
        std::string cmd = fmt::format("qpdf {} '{}' '{}' 2>/dev/null", args, sample_path(), out);
        int rc = std::system(cmd.c_str());
        EXPECT_TRUE(rc == 0 || WEXITSTATUS(rc) == 3) << cmd;
        return read_file(out);
    }
    // The text qpdf prints for an object, compared after both sides are parsed.
    Object qpdf_object(const std::string& file, std::uint32_t n, const std::string& password = "") {
        std::string out = dir_ / "shown.txt";
        std::string pw = password.empty() ? "" : "--password=" + password;
        std::string cmd = fmt::format("qpdf {} --show-object={} '{}' > '{}' 2>/dev/null", pw, n, file, out);
        (void)std::system(cmd.c_str());
        std::string text = read_file(out);
        Lexer lx(as_bytes(text));
        auto o = parse_object(lx);
        return o ? *o : Object();
    }
    TempDir dir_;
};

TEST_F(QpdfFixtures, PlainVariantsLoadAndMatchQpdf) {
    struct Variant {
        const char* name;
        const char* args;
    } variants[] = {
        {"objstm.pdf", "--object-streams=generate"},
        {"linear.pdf", "--linearize"},
        {"classic.pdf", "--object-streams=disable"},
    };
    for (const auto& v : variants) {
        std::string bytes = make(v.name, v.args);
        auto doc = load(bytes);
        ASSERT_TRUE(doc) << v.name << ": " << err(doc);
        EXPECT_TRUE(doc->warnings().empty()) << v.name << ": " << doc->warnings().front();
        std::size_t checked = 0;
        for (std::uint32_t n : doc->object_numbers()) {
            ObjectRef mine = doc->get(n);
            if (mine->is_stream()) continue;  // qpdf shows only a stream's dictionary
            EXPECT_EQ(normalized(*mine), normalized(qpdf_object(dir_ / v.name, n))) << v.name << " object " << n;
            if (++checked == 12) break;
        }
        EXPECT_GT(checked, 3u) << v.name;
    }
}

TEST_F(QpdfFixtures, EncryptedFilesNeedTheirPassword) {
    struct Variant {
        const char* name;
        const char* bits;
    } variants[] = {{"rc4-40.pdf", "40"}, {"rc4-128.pdf", "128"}, {"aes-128.pdf", "128 --use-aes=y"}, {"aes-256.pdf", "256"}};
    for (const auto& v : variants) {
        std::string bytes = make(v.name, fmt::format("--allow-weak-crypto --encrypt user-pw owner-pw {} --", v.bits));
        EXPECT_EQ(err(load(bytes)), "the document is protected by a password") << v.name;
        EXPECT_EQ(err(load(bytes, "nope")), "the password is incorrect") << v.name;
        for (const char* pw : {"user-pw", "owner-pw"}) {
            auto doc = load(bytes, pw);
            ASSERT_TRUE(doc) << v.name << ": " << err(doc);
            ASSERT_TRUE(doc->read_handler());
            auto info = doc->trailer().get_reference("Info");
            ASSERT_TRUE(info);
            EXPECT_EQ(doc->get(info->number)->dict()->get("Title")->as_string()->bytes, "Quirewell sample") << v.name;
            // A content stream decrypts to operators we wrote.
            auto page = doc->get(doc->get(doc->get(doc->root_ref()->number)->dict()->get_reference("Pages")->number)
                                     ->dict()->get("Kids")->as_array()->at(0).as_reference()->number);
            EXPECT_TRUE(page->dict()->contains_key("Contents")) << v.name;
        }
    }
}

// A classic table that marks 7 free, and an /XRefStm stream that places 7 in object stream 8.
TEST(Load, HybridFileTakesCompressedEntriesFromTheXrefStream) {
    auto b = PdfBuilder::minimal();
    std::string objstm_data = "7 0 (in the object stream)";
    b.add(8, fmt::format("<< /Type /ObjStm /N 1 /First 4 /Length {} >>\nstream\n{}\nendstream", objstm_data.size(), objstm_data));
    std::map<std::uint32_t, std::uint64_t> offsets;
    b.write_xref = false;
    std::string pdf = b.build(&offsets);
    // Uncompressed cross-reference stream: rows of 1 + 2 + 1 bytes for objects 7 and 8.
    std::string rows;
    auto row = [&](int type, std::uint64_t f2, int f3) {
        rows.push_back(static_cast<char>(type));
        rows.push_back(static_cast<char>(f2 >> 8));
        rows.push_back(static_cast<char>(f2 & 0xFF));
        rows.push_back(static_cast<char>(f3));
    };
    row(2, 8, 0);
    row(1, offsets[8], 0);
    std::uint64_t xrefstm_at = pdf.size();
    pdf += fmt::format("9 0 obj\n<< /Type /XRef /Size 10 /W [1 2 1] /Index [7 2] /Length {} >>\nstream\n", rows.size()) +
           rows + "\nendstream\nendobj\n";
    std::uint64_t table_at = pdf.size();
    pdf += "xref\n0 9\n0000000000 65535 f \n";
    for (std::uint32_t n = 1; n <= 8; ++n) {
        if (n == 7 || n == 8)
            pdf += "0000000000 00000 f \n";
        else if (offsets.count(n))
            pdf += fmt::format("{:010} 00000 n \n", offsets[n]);
        else
            pdf += "0000000000 00000 f \n";
    }
    pdf += fmt::format("trailer\n<< /Size 10 /Root 1 0 R /XRefStm {} >>\nstartxref\n{}\n%%EOF\n", xrefstm_at, table_at);
    auto doc = load(pdf);
    ASSERT_TRUE(doc) << err(doc);
    EXPECT_TRUE(doc->warnings().empty());
    EXPECT_EQ(doc->xref().at(7), XrefEntry::compressed(8, 0));
    EXPECT_EQ(*doc->get(7), Object::string("in the object stream"));
    EXPECT_FALSE(doc->trailer().contains_key("XRefStm"));
}

// An object stream whose header lists more members than one part of it is read in: every member
// is found in its place; a pair cut in half at the header's end leaves the members before it.
TEST(Load, LongObjectStreamHeaderListsEveryMember) {
    constexpr std::uint32_t kFirstMember = 100;
    for (const std::uint32_t members : {300u, 600u}) {
        for (const bool half_pair : {false, true}) {
            std::string header, bodies;
            for (std::uint32_t i = 0; i < members; ++i) {
                header += fmt::format("{} {} ", kFirstMember + i, bodies.size());
                bodies += fmt::format("(m{})\n", i);
            }
            if (half_pair) header += "999 ";
            const std::string data = header + bodies;
            auto b = PdfBuilder::minimal();
            b.add(8, fmt::format("<< /Type /ObjStm /N {} /First {} /Length {} >>\nstream\n{}\nendstream",
                                 members + (half_pair ? 1 : 0), header.size(), data.size(), data));
            b.write_xref = false;
            std::map<std::uint32_t, std::uint64_t> offsets;
            std::string pdf = b.build(&offsets);
            std::string rows;
            auto row = [&](int type, std::uint64_t f2, int f3) {
                rows.push_back(static_cast<char>(type));
                for (int shift = 24; shift >= 0; shift -= 8) rows.push_back(static_cast<char>(f2 >> shift & 0xFF));
                rows.push_back(static_cast<char>(f3 >> 8));
                rows.push_back(static_cast<char>(f3 & 0xFF));
            };
            const std::uint64_t xref_at = pdf.size();
            for (std::uint32_t n = 0; n < 10; ++n) {
                if (n == 9) row(1, xref_at, 0);
                else if (offsets.count(n)) row(1, offsets[n], 0);
                else row(0, 0, n == 0 ? 65535 : 0);
            }
            for (std::uint32_t i = 0; i < members; ++i) row(2, 8, static_cast<int>(i));
            pdf += fmt::format("9 0 obj\n<< /Type /XRef /Size {} /W [1 4 2] /Index [0 10 {} {}] /Root 1 0 R /Length {} >>\nstream\n",
                               kFirstMember + members, kFirstMember, members, rows.size()) +
                   rows + fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref_at);
            auto doc = load(pdf);
            ASSERT_TRUE(doc) << err(doc);
            EXPECT_TRUE(doc->warnings().empty()) << members << " " << half_pair;
            for (std::uint32_t i = 0; i < members; ++i)
                ASSERT_EQ(*doc->get(kFirstMember + i), Object::string(fmt::format("m{}", i))) << members << " " << half_pair << " " << i;
        }
    }
}

TEST(Load, ObjectStreamHoldingTheCrossReferenceStreamKeepsItsLastMember) {
    // An object stream without /Length whose data holds the file's cross-reference stream, ahead
    // of its last member, page 5.
    auto doc = load(read_file(std::string(QW_SOURCE_DIR) + "/fuzz/seeds/loader_fuzz/xref-stream-inside-object-stream.pdf"));
    ASSERT_TRUE(doc) << err(doc);
    EXPECT_EQ(doc->xref().at(5), XrefEntry::compressed(10, 5));
    const Dictionary* page = doc->get(5)->as_dictionary();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_reference("Contents"), (ObjectId{9, 0}));
    EXPECT_TRUE(doc->get(11)->as_stream()->dict.get("Type")->is_name("XRef"));
    EXPECT_EQ(doc->warnings(), (std::vector<std::string>{
                                   "the data of stream object 10 runs on past the cross-reference stream stored inside it"}));
}

// Real damaged, encrypted and varied files: every file loads or fails with a message, and the
// objects of files qpdf accepts match what qpdf shows.
TEST_F(QpdfFixtures, CorpusFilesLoadAndMatchQpdf) {
    std::string corpus = QW_CORPUS_DIR;
    std::ifstream manifest(corpus + "/MANIFEST.tsv");
    if (!manifest) GTEST_SKIP() << "no corpus at " << corpus;
    std::string line;
    std::getline(manifest, line);
    int loaded = 0, compared = 0;
    while (std::getline(manifest, line)) {
        std::vector<std::string> f;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            f.push_back(line.substr(start, tab - start));
        f.push_back(line.substr(start));
        if (f.size() < 9 || f[0].size() < 5 || f[0].substr(f[0].size() - 4) != ".pdf") continue;
        const std::string path = corpus + "/" + f[0];
        const bool qpdf_ok = f[4] == "0";
        const std::string user = f[7] == "?" ? "" : f[7];
        std::string bytes = read_file(path);
        auto doc = user.empty() ? load(bytes) : load(bytes, user);
        if (!doc && f[3] == "encrypted" && !qpdf_ok) continue;
        if (!doc) {
            EXPECT_FALSE(qpdf_ok) << f[0] << ": " << err(doc);
            EXPECT_FALSE(to_string(doc.error()).empty());
            continue;
        }
        ++loaded;
        if (!qpdf_ok) continue;
        int checked = 0;
        for (std::uint32_t n : doc->object_numbers()) {
            ObjectRef mine = doc->get(n);
            if (mine->is_stream() || mine->is_null()) continue;
            EXPECT_EQ(normalized(*mine), normalized(qpdf_object(path, n, user))) << f[0] << " object " << n;
            if (++checked == 2) break;
        }
        ++compared;
    }
    EXPECT_GT(loaded, 50);
    EXPECT_GT(compared, 30);
}

// Eight threads read every object of an encrypted file with object streams at once.
TEST_F(QpdfFixtures, ThreadsShareObjectStreamAndDecryptionCaches) {
    std::string bytes = make("threads.pdf", "--object-streams=generate --encrypt u o 256 --");
    auto doc = load(bytes, "u");
    ASSERT_TRUE(doc) << err(doc);
    const auto numbers = doc->object_numbers();
    std::vector<std::vector<Object>> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (std::uint32_t n : numbers) seen[t].push_back(*doc->get(n));
        });
    for (auto& th : threads) th.join();
    for (int t = 1; t < 8; ++t) EXPECT_EQ(seen[t], seen[0]);
    EXPECT_GT(numbers.size(), 10u);
}

namespace {

// Every object read by get_keys on a fresh copy of the file against get() on another: a
// dictionary keeps exactly the listed entries with the same values, anything else is the same.
void expect_keys_read_like_get(const std::string& bytes, const std::optional<std::string>& password,
                               const std::string& what) {
    constexpr std::string_view keys[] = {"Type", "Kids", "Annots", "MediaBox", "Parent", "S", "Title", "Filter"};
    std::optional<std::string_view> pw;
    if (password) pw = *password;
    auto keyed = load(bytes, pw);
    auto whole = load(bytes, pw);
    ASSERT_TRUE(keyed && whole) << what;
    for (std::uint32_t n : whole->object_numbers()) {
        ObjectRef full = whole->get(n);
        ObjectRef part = keyed->get_keys(n, keys);
        const Dictionary* d = full->dict();
        if (!d || full->is_stream()) {
            EXPECT_EQ(*part, *full) << what << " object " << n;
            continue;
        }
        ASSERT_TRUE(part->dict()) << what << " object " << n;
        for (std::string_view key : keys) {
            const Object* a = part->dict()->get(key);
            const Object* b = d->get(key);
            ASSERT_EQ(a != nullptr, b != nullptr) << what << " object " << n << " /" << key;
            if (a) {
                EXPECT_EQ(*a, *b) << what << " object " << n << " /" << key;
            }
        }
    }
    EXPECT_EQ(keyed->warnings(), whole->warnings()) << what;
}

}  // namespace

TEST_F(QpdfFixtures, KeysReadsGiveWhatGetGives) {
    struct Variant {
        const char* name;
        const char* args;
        std::optional<std::string> password;
    } variants[] = {
        {"keys-objstm.pdf", "--object-streams=generate", std::nullopt},
        {"keys-classic.pdf", "--object-streams=disable", std::nullopt},
        {"keys-rc4.pdf", "--allow-weak-crypto --encrypt u o 128 --use-aes=n --", "u"},
        {"keys-aes.pdf", "--object-streams=generate --encrypt u o 256 --", "u"},
    };
    for (const auto& v : variants) expect_keys_read_like_get(make(v.name, v.args), v.password, v.name);
    // A file with junk before its header: offsets are read shifted, through the ordinary read.
    expect_keys_read_like_get("garbage\n" + make("keys-shift.pdf", "--object-streams=disable"), std::nullopt, "shifted");

    std::string corpus = QW_CORPUS_DIR;
    std::ifstream manifest(corpus + "/MANIFEST.tsv");
    if (!manifest) GTEST_SKIP() << "no corpus at " << corpus;
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        const std::string path = line.substr(0, line.find('\t'));
        if (path.size() < 5 || path.substr(path.size() - 4) != ".pdf" || path.starts_with("encrypted/")) continue;
        std::string bytes = read_file(corpus + "/" + path);
        if (load(bytes)) expect_keys_read_like_get(bytes, std::nullopt, path);
    }
}

TEST(Load, KeysReadsSeeChangesAndCachedObjects) {
    auto b = PdfBuilder::minimal();
    b.add(4, "<< /Type /Annot /Subtype /Link >>");
    auto doc = load(b.build());
    ASSERT_TRUE(doc) << err(doc);
    constexpr std::string_view keys[] = {"Type"};
    EXPECT_EQ(*doc->get_keys(4, keys), Object(Dictionary{{"Type", Object(Name{"Annot"})}}));
    doc->set_object(4, 0, Object(Dictionary{{"Type", Object(Name{"Changed"})}}));
    EXPECT_EQ(*doc->get_keys(4, keys), Object(Dictionary{{"Type", Object(Name{"Changed"})}}));
    // An object already parsed whole is answered from the cache, with all its entries.
    ASSERT_TRUE(doc->get(3)->dict());
    EXPECT_TRUE(doc->get_keys(3, keys)->dict()->contains_key("MediaBox"));
    EXPECT_TRUE(doc->get_keys(99, keys)->is_null());
    // Kept packed, a dictionary is read for those entries alone, repeated ones too; anything else whole.
    doc->keep_objects_packed();
    Dictionary repeated{{"Subtype", Object(Name{"Link"})}, {"Type", Object(Name{"A"})}, {"Rect", Object(Array{Object(1)})}};
    repeated.entries().push_back({"Type", Object(Name{"B"})});
    doc->set_object(4, 0, Object(repeated));
    doc->set_object(5, 0, Object(Array{Object(ObjectId{4, 0})}));
    Dictionary types;
    types.entries() = {{"Type", Object(Name{"A"})}, {"Type", Object(Name{"B"})}};
    EXPECT_EQ(*doc->get_keys(4, keys), Object(types));
    EXPECT_EQ(*doc->get_keys(5, keys), *doc->get(5));
}

namespace {

// Resident kilobytes of the mapping that starts at `at`, from /proc/self/smaps.
std::size_t resident_kb(const void* at) {
    std::ifstream smaps("/proc/self/smaps");
    const std::string start = fmt::format("{:x}-", reinterpret_cast<std::uintptr_t>(at));
    std::string line;
    bool in = false;
    while (std::getline(smaps, line)) {
        if (line.starts_with(start)) in = true;
        else if (in && line.starts_with("Rss:")) return std::stoul(line.substr(4));
    }
    return 0;
}

}  // namespace

// A file mapped in place and read all over keeps no more than a few megabytes of it resident, and
// every object read on threads while its pages are let go reads as written.
TEST(Load, MappedFileReadAllOverStaysMostlyUnmapped) {
    constexpr std::uint32_t kObjects = 1600;  // each 4 KB: 6.4 MB in all
    std::string text = "%PDF-1.7\n";
    std::vector<std::size_t> offsets(kObjects + 1);
    const std::string pad(4000, 'x');
    for (std::uint32_t n = 1; n <= kObjects; ++n) {
        offsets[n] = text.size();
        if (n == 1) text += "1 0 obj\n<< /Type /Catalog /V 1 >>\nendobj\n";
        else text += fmt::format("{} 0 obj\n<< /V {} /Pad ({}) >>\nendobj\n", n, n, pad);
    }
    const std::size_t xref = text.size();
    text += fmt::format("xref\n0 {}\n0000000000 65535 f \n", kObjects + 1);
    for (std::uint32_t n = 1; n <= kObjects; ++n) text += fmt::format("{:010} 00000 n \n", offsets[n]);
    text += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", kObjects + 1, xref);

    TempDir dir;
    const std::string path = dir / "long.pdf";
    ASSERT_TRUE(write_file(path, {ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())}));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    SharedBytes mapped = ByteBlock::map(fd, text.size());
    ::close(fd);
    ASSERT_TRUE(mapped && mapped->mapped());
    auto doc = Document::load(mapped);
    ASSERT_TRUE(doc) << err(doc);
    EXPECT_TRUE(doc->warnings().empty());

    constexpr std::uint32_t kThreads = 4;
    std::vector<std::uint32_t> wrong(kThreads, 0);
    std::vector<std::thread> readers;
    for (std::uint32_t t = 0; t < kThreads; ++t)
        readers.emplace_back([&, t] {
            for (std::uint32_t n = 2 + t; n <= kObjects; n += kThreads) {
                const Dictionary* d = doc->get(n)->dict();
                const Object* pad_value = d ? d->get("Pad") : nullptr;
                if (!d || d->get_integer("V") != n || !pad_value || !pad_value->as_string() ||
                    pad_value->as_string()->bytes != pad)
                    ++wrong[t];
            }
        });
    for (std::thread& r : readers) r.join();
    EXPECT_EQ(wrong, std::vector<std::uint32_t>(kThreads, 0));
    EXPECT_LT(resident_kb(mapped->data()), 3u << 10);  // 6.4 MB read, 2 MB kept at most, and the table
    EXPECT_TRUE(std::ranges::equal(mapped->span(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}
