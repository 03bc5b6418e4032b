/*
 * Runs convert_pdfa on small PDFs built in memory and looks at the document it leaves behind. The
 * usual path is a builder, then converted(), then dict() to read single objects; where the written
 * file matters, save_and_reload() follows, with check_pdfa or the qpdf tool as a second judge. The
 * conversion changes the document it is given and returns the findings that remain, so tests about
 * its result or its errors call it directly. The last tests cover which content streams are
 * searched for device colour and which objects count as forbidden actions.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quirewell/crypt/security.hpp"
#include "quirewell/preflight/icc.hpp"
#include "quirewell/preflight/pdfa.hpp"
#include "quirewell/preflight/xmp.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::preflight {
namespace {

using test::document;
using test::load;
using test::stream;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
// conversion the caller gets the document as it was left. The remaining findings are dropped here.
cos::Document converted(const test::PdfBuilder& b, PdfaLevel level = PdfaLevel::A2b) {
    cos::Document doc = load(b);
    const auto result = convert_pdfa(doc, level);
    EXPECT_TRUE(result.has_value()) << (result ? "" : to_string(result.error()));
    return doc;
}

// Returns a copy, and an empty dictionary when the object has none, so a lookup that finds nothing
// shows up as absent keys. For a stream it gives the stream's dictionary.
cos::Dictionary dict(const cos::Document& doc, std::uint32_t number) {
    const auto* d = doc.get(number)->dict();
    return d ? *d : cos::Dictionary{};
}

// The document saved as the engine would (no new /ModDate), reloaded.
cos::Document save_and_reload(const cos::Document& doc, std::string* bytes_out = nullptr) {
    cos::WriteOptions options;
    options.mod_date.reset();
    auto saved = doc.save(options);
    EXPECT_TRUE(saved.has_value());
    const std::vector<std::uint8_t> bytes = saved->joined();
    // Hands the raw file to tests that write it to disk for qpdf.
    if (bytes_out) bytes_out->assign(bytes.begin(), bytes.end());
    auto again = cos::Document::load(cos::make_shared_bytes(std::span<const std::uint8_t>(bytes)));
    EXPECT_TRUE(again.has_value());
    return std::move(*again);
}

// The source has neither packet nor intent and is encrypted by a real save and load. The
// conversion has to lift the encryption and add both, and the result has to hold in the file as
// written, not just in memory.
TEST(ConvertPdfa, EncryptedFileComesOutPlainWithPacketAndIntent) {
    cos::Document plain = load(document(1, "", {}, false));
    crypt::ProtectionSettings settings;
    settings.owner_password = "owner";
    ASSERT_TRUE(plain.set_encryption(settings).has_value());
    cos::Document encrypted = save_and_reload(plain);
    // Makes sure the source really is encrypted, since the later check for an absent /Encrypt
    // would otherwise prove nothing.
    ASSERT_TRUE(encrypted.trailer().contains_key("Encrypt"));

    ASSERT_TRUE(convert_pdfa(encrypted, PdfaLevel::A2b).has_value());
    std::string bytes;
    const cos::Document out = save_and_reload(encrypted, &bytes);
    EXPECT_FALSE(out.trailer().contains_key("Encrypt"));
    // Part 2 with conformance B is what level A2b writes into the packet.
    EXPECT_EQ(identify(out).pdfa, (std::pair<std::uint8_t, std::string>{2, "B"}));
    EXPECT_EQ(identify(out).output_intents, std::vector<std::string>{"sRGB IEC61966-2.1"});
    EXPECT_TRUE(has_pdfa_output_intent(out));
    EXPECT_TRUE(check_pdfa(out, PdfaLevel::A2b).empty());
}

// The second value says whether /OpenAction stays. Only a dictionary is judged as an action here:
// a destination array stays, and so does a reference that leads to null, although
// is_forbidden_action itself answers true for null.
TEST(ConvertPdfa, OpenActions) {
    const std::pair<const char*, bool> cases[] = {
        {"<< /S /JavaScript /JS (app.alert(1)) >>", false},
        {"5 0 R", true},  // a missing object resolves to null, which is not a dictionary
        {"[10 0 R /Fit]", true},
        {"<< /S /GoTo /D [10 0 R /Fit] >>", true},
        {"<< /S /URI /URI (http://example.invalid) >>", true},
    };
    for (const auto& [action, stays] : cases) {
        const cos::Document doc = converted(document(1, fmt::format("/OpenAction {}", action)));
        const bool kept = dict(doc, 1).contains_key("OpenAction");
        EXPECT_EQ(kept, stays) << action;
    }
}

// The name tree is given by reference and expected back as a dictionary placed directly in the
// catalog, with /Dests kept and just /JavaScript gone. /NeedAppearances is removed even when it is
// false, and the new metadata is attached by reference.
TEST(ConvertPdfa, CatalogEntries) {
    test::PdfBuilder b = document(1, "/AA << /WC 7 0 R >> /Names 5 0 R /AcroForm << /NeedAppearances false /Fields [] >>");
    b.add(5, "<< /JavaScript 6 0 R /Dests 6 0 R >>");
    b.add(6, "<< /Names [] >>");
    const cos::Document doc = converted(b);
    const cos::Dictionary catalog = dict(doc, 1);
    EXPECT_FALSE(catalog.contains_key("AA"));
    const cos::Object* names = catalog.get("Names");
    ASSERT_TRUE(names && names->is_dictionary());
    EXPECT_EQ(names->as_dictionary()->size(), 1u);
    EXPECT_TRUE(names->as_dictionary()->contains_key("Dests"));
    EXPECT_FALSE(catalog.get("AcroForm")->as_dictionary()->contains_key("NeedAppearances"));
    EXPECT_TRUE(catalog.get("Metadata")->is_reference());
}

// A form held in its own object is written back under the same number, which shows as an entry in
// the overlay, even though this form has nothing to remove. If the reference leads to something
// other than a dictionary, the conversion fails and the error names that object.
TEST(ConvertPdfa, ReferencedFormIsStoredAgain) {
    test::PdfBuilder b = document(1, "/AcroForm 5 0 R");
    b.add(5, "<< /Fields [] >>");
    const cos::Document doc = converted(b);
    EXPECT_TRUE((doc.overlay().find(5) != nullptr));
    test::PdfBuilder broken = document(1, "/AcroForm 5 0 R");
    broken.add(5, "[1 2]");
    cos::Document bad = load(broken);
    const auto result = convert_pdfa(bad, PdfaLevel::A2b);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Error::Kind::Pdf);
    EXPECT_EQ(to_string(result.error()), "object 5 0 R is not a dictionary");
}

// The existing intent counts as PDF/A, so the array keeps its single entry. The page draws in
// CMYK, for which an added sRGB intent would be of no use.
TEST(ConvertPdfa, ExistingPdfaIntentIsKept) {
    test::PdfBuilder b = document(1, "/OutputIntents [<< /S /GTS_PDFA1 /DestOutputProfile 9 >>]", {"/Contents 5 0 R"});
    b.add(5, stream("0 0 0 1 k"));
    const cos::Document doc = converted(b);
    EXPECT_EQ(dict(doc, 1).get("OutputIntents")->as_array()->size(), 1u);
}

// The second value is the /F expected afterwards, with no value where the key must stay absent.
// The third says whether /A stays and matters in the form field rows.
TEST(ConvertPdfa, AnnotationFlagsAndActions) {
    // Print (4) is set, Hidden (2) and NoView (32) are cleared, and other bits stay: 292 is 256 +
    // 32 + 4 and becomes 260. A link without /F gets 4, while a popup keeps its 3. The field rows
    // have no /Subtype and get no flags. There SubmitForm is allowed, ResetForm is removed, and a
    // reference to an absent object is removed because it resolves to null.
    const std::tuple<const char*, std::optional<std::int64_t>, bool> cases[] = {
        {"<< /Type /Annot /Subtype /Link /F 0 >>", 4, false},
        {"<< /Type /Annot /Subtype /Link /F 6 >>", 4, false},
        {"<< /Type /Annot /Subtype /Link /F 292 >>", 260, false},
        {"<< /Type /Annot /Subtype /Link >>", 4, false},
        {"<< /Type /Annot /Subtype /Popup /F 3 >>", 3, false},
        {"<< /FT /Tx /AA << >> /A << /S /SubmitForm /F (x) >> >>", std::nullopt, true},
        {"<< /FT /Tx /A << /S /ResetForm >> >>", std::nullopt, false},
        {"<< /FT /Tx /A 99 0 R >>", std::nullopt, false},
    };
    for (const auto& [annotation, flags, keeps_action] : cases) {
        test::PdfBuilder b = document(1, "", {"/Annots [20 0 R]"});
        b.add(20, annotation);
        const cos::Dictionary d = dict(converted(b), 20);
        EXPECT_EQ(d.get_integer("F"), flags) << annotation;
        EXPECT_FALSE(d.contains_key("AA")) << annotation;
        // The link rows have no /A to begin with, so the action is compared for form fields alone.
        if (d.contains_key("FT")) {
            EXPECT_EQ(d.contains_key("A"), keeps_action) << annotation;
        }
    }
}

// The Screen annotation is listed on two pages, once in a direct array and once through object 22.
// It has to leave both lists, or a page would still show it.
TEST(ConvertPdfa, ScreenAnnotationLeavesPages) {
    test::PdfBuilder b = document(3, "", {"/Annots [20 0 R 21 0 R]", "/AA << >>", "/Annots 22 0 R"});
    b.add(20, "<< /Type /Annot /Subtype /Screen /Rect [0 0 5 5] >>");
    b.add(21, "<< /Type /Annot /Subtype /Text /F 4 >>");
    b.add(22, "[20 0 R]");
    const cos::Document doc = converted(b);
    // The named copy has to outlive the pointer taken from it on the next line, because dict()
    // returns by value.
    const cos::Dictionary page = dict(doc, 10);
    const cos::Array* first = page.get("Annots")->as_array();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (cos::Array{cos::Object(cos::ObjectId{21, 0})}));
    // The list that was a reference is now a direct array in the page, and it stays as an empty
    // array instead of the key being dropped.
    EXPECT_EQ(*dict(doc, 12).get("Annots"), cos::Object(cos::Array{}));
    EXPECT_FALSE(dict(doc, 11).contains_key("AA"));
    // The annotation object itself is left in the document; just the pages no longer refer to it.
    EXPECT_TRUE(dict(doc, 20).get_name("Subtype") == "Screen");
}

// Interpolation is switched off by writing false, while alternates and OPI entries are removed. At
// A-3b an embedded file without a relationship gets "Unspecified", and one that states a
// relationship keeps it. At A-2b no relationship is added, since it would not make the embedding
// allowed.
TEST(ConvertPdfa, ImagesAndEmbeddedFiles) {
    test::PdfBuilder b = document(1);
    b.add(20, stream("x", "/Type /XObject /Subtype /Image /Interpolate true /Alternates [] /OPI << >>"));
    b.add(21, stream("x", "/Type /XObject /Subtype /Image /Interpolate false"));
    b.add(22, "<< /Type /Filespec /EF << /F 9 0 R >> >>");
    b.add(23, "<< /Type /Filespec /EF << /F 9 0 R >> /AFRelationship /Source >>");
    for (PdfaLevel level : {PdfaLevel::A2b, PdfaLevel::A3b}) {
        const cos::Document doc = converted(b, level);
        const cos::Dictionary image = dict(doc, 20);
        EXPECT_EQ(*image.get("Interpolate"), cos::Object(false));
        EXPECT_FALSE(image.contains_key("Alternates") || image.contains_key("OPI"));
        // Object 21 already has the wanted value, so it must not be stored again; an entry in the
        // overlay would mean a needless rewrite.
        EXPECT_FALSE((doc.overlay().find(21) != nullptr));
        EXPECT_EQ(dict(doc, 22).get_name("AFRelationship"),
                  level == PdfaLevel::A3b ? std::optional<cos::Bytes>("Unspecified") : std::nullopt);
        EXPECT_TRUE(dict(doc, 23).get_name("AFRelationship") == "Source");
    }
}

// A forbidden action is replaced by null under its own number, so references to it still resolve.
// An action is recognised with /Type (20) or without (24). Object 22 shows the narrow case: /Sound
// is also an action name, but /P and /K mark the object as a structure element. Object 23 is
// spared for its other /Type.
TEST(ConvertPdfa, ForbiddenActionObjectsBecomeNull) {
    test::PdfBuilder b = document(1);
    b.add(20, "<< /Type /Action /S /Launch /F (x) >>");
    b.add(21, "<< /S /Figure /P 1 0 R /K 0 >>");
    b.add(22, "<< /S /Sound /P 1 0 R /K 0 >>");
    b.add(23, "<< /Type /Other /S /Launch >>");
    b.add(24, "<< /S /JavaScript /JS (x) >>");
    const cos::Document doc = converted(b);
    EXPECT_TRUE(doc.get(20)->is_null());
    EXPECT_TRUE(doc.get(24)->is_null());
    for (std::uint32_t n : {21u, 22u, 23u}) EXPECT_TRUE(doc.get(n)->is_dictionary()) << n;
}

// A damaged catalog or page without /Type that carries an action's keys is no action: dropping it
// lost the whole document.
TEST(ConvertPdfa, CatalogAndPagesWithActionKeysAreKept) {
    // Built without the document() helper because the catalog and the page must lack /Type here.
    test::PdfBuilder b;
    b.add(1, "<< /Pages 2 0 R /S /JavaScript /JS (x) >>");
    b.add(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>");
    b.add(10, "<< /Parent 2 0 R /MediaBox [0 0 200 200] /S /Launch /F (x) >>");
    // Has the same keys as the catalog but no role in the document, so it does become null. This
    // shows that the other two are spared for their role and not because the search missed them.
    b.add(20, "<< /S /JavaScript /JS (x) >>");
    const cos::Document doc = converted(b);
    EXPECT_TRUE(doc.get(1)->is_dictionary());
    EXPECT_TRUE(doc.get(10)->is_dictionary());
    EXPECT_TRUE(doc.get(20)->is_null());
    const cos::Document again = save_and_reload(doc);
    // Listing the pages after a save shows that the chain from trailer to catalog to page still
    // holds.
    EXPECT_EQ(pagetree::list_pages(again).size(), 1u);
}

// The encryption is removed before the catalog is looked up, and the failure does not put it back.
// A caller must not take a failed conversion to mean an unchanged document.
TEST(ConvertPdfa, DirectRootFailsAfterDecryption) {
    cos::Document plain = load(document(1));
    crypt::ProtectionSettings settings;
    settings.owner_password = "owner";
    ASSERT_TRUE(plain.set_encryption(settings).has_value());
    cos::Document doc = save_and_reload(plain);
    ASSERT_TRUE(doc.trailer().contains_key("Encrypt"));
    // Puts a copy of the catalog's dictionary straight into the trailer. The conversion wants
    // /Root to be a reference, so this counts as having no catalog.
    doc.set_trailer_entry("Root", cos::Object(*doc.get(1)->dict()));
    const auto result = convert_pdfa(doc, PdfaLevel::A2b);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), Error::no_catalog());
    EXPECT_EQ(to_string(result.error()), "syntax error at byte 0: no catalog");
    EXPECT_FALSE(doc.trailer().contains_key("Encrypt"));
}

// The title from the document information has to turn up in the new packet, since the checks
// compare the two.
TEST(ConvertPdfa, PacketForA3bAndSecondConversion) {
    test::PdfBuilder b = document(1);
    b.add(4, "<< /Title (Plain title) /Author (Me) >>");
    b.trailer = "/Root 1 0 R /Info 4 0 R";
    cos::Document doc = converted(b, PdfaLevel::A3b);
    const auto packet = metadata_text(doc);
    ASSERT_TRUE(packet);
    EXPECT_EQ(xmp::property(*packet, "pdfaid:part"), "3");
    EXPECT_EQ(xmp::property(*packet, "dc:title"), "Plain title");
    const auto metadata = dict(doc, 1).get_reference("Metadata");
    const cos::Dictionary stream_dict = dict(doc, metadata->number);
    EXPECT_TRUE(stream_dict.get_name("Subtype") == "XML");
    // The packet is stored without a filter, so it can be read as plain text in the file.
    EXPECT_FALSE(stream_dict.contains_key("Filter"));

    // Converting a second time must not pile up intents: the one added before is found and kept.
    // The packet is written anew into another object, which is why the reference changes.
    ASSERT_TRUE(convert_pdfa(doc, PdfaLevel::A3b).has_value());
    EXPECT_EQ(dict(doc, 1).get("OutputIntents")->as_array()->size(), 1u);
    EXPECT_NE(dict(doc, 1).get_reference("Metadata"), metadata);
}

// A converted file passes qpdf, and nothing fixable remains for the checks.
TEST(ConvertPdfa, SavedFilePassesQpdfAndRecheck) {
    // Gathers many repairable faults in one file: additional actions in the catalog, on a page and
    // on an annotation, a form that asks for appearances, device colour without an intent, a
    // hidden link with a Launch action, and an interpolated image, all without a packet.
    test::PdfBuilder b = document(2, "/AA << >> /AcroForm << /NeedAppearances true >>",
                                  {"/Contents 5 0 R /Annots [20 0 R] /AA << >>", "/Annots [21 0 R]"}, false);
    b.add(4, "<< /Title (Plain title) /CreationDate (D:20240101120000Z) >>");
    b.add(5, stream("1 0 0 rg 0 0 10 10 re f"));
    b.add(20, "<< /Type /Annot /Subtype /Link /Rect [0 0 5 5] /F 2 /A 22 0 R >>");
    b.add(21, "<< /Type /Annot /Subtype /Text /Rect [0 0 5 5] /AP << /N 23 0 R >> /AA << >> >>");
    b.add(22, "<< /Type /Action /S /Launch /F (calc) >>");
    b.add(23, stream("", "/Type /XObject /Subtype /Form /BBox [0 0 5 5]"));
    b.add(24, stream("x", "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                          "/ColorSpace /DeviceGray /Interpolate true"));
    b.trailer = "/Root 1 0 R /Info 4 0 R";
    for (PdfaLevel level : {PdfaLevel::A2b, PdfaLevel::A3b}) {
        // Confirms that the source does have findings at this level, so the check after the
        // conversion has something to prove.
        EXPECT_FALSE(check_pdfa(load(b), level).empty());
        const cos::Document doc = converted(b, level);
        std::string bytes;
        const cos::Document again = save_and_reload(doc, &bytes);
        // Findings that are not fixable may remain; the test demands that none marked fixable
        // does.
        for (const Finding& f : check_pdfa(again, level))
            EXPECT_FALSE(f.fixable) << f.clause << " " << f.message;
        // Without qpdf just the outside check is left out. The expectations above have run by
        // then.
        if (!testing::have_tool("qpdf")) continue;
        const std::string path = ::testing::TempDir() + "converted.pdf";
        testing::write_file(path, bytes);
        // An exit status of 0 means that qpdf found neither errors nor warnings.
        EXPECT_EQ(std::system(("qpdf --check " + path + " >/dev/null").c_str()), 0);
    }
}

// A font that a page draws without its program keeps the file from being PDF/A: the conversion
// names it and claims nothing. A font only in the form's /DR, never drawn, needs no program.
TEST(ConvertPdfa, UnembeddedFontsDrawnAndNot) {
    // Both rows share the same objects and differ in which content stream the page uses, so the
    // font's role is the one thing that changes.
    struct Case {
        const char* what;
        const char* page;
        // Whether the packet may state the PDF/A part and conformance after the conversion.
        bool claims;
    };
    for (const Case c : {Case{"drawn", "/Contents 5 0 R /Resources << /Font << /F1 6 0 R >> >>", false},
                         Case{"only in /DR", "/Contents 7 0 R", true}}) {
        SCOPED_TRACE(c.what);
        test::PdfBuilder b = document(1, "/AcroForm << /Fields [] /DR << /Font << /Helv 6 0 R >> >> >>", {c.page}, false);
        // The carriage return and the parenthesis directly after Tf test that the font is found by
        // the content's syntax and not by a search for spaces.
        b.add(5, stream("BT\r/F1 12 Tf(Hi)Tj ET"));
        b.add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        b.add(7, stream("0 0 10 10 re f"));
        cos::Document doc = load(b);
        const auto remaining = convert_pdfa(doc, PdfaLevel::A2b);
        ASSERT_TRUE(remaining.has_value());
        std::string bytes;
        const cos::Document again = save_and_reload(doc, &bytes);
        if (c.claims) {
            EXPECT_TRUE(remaining->empty());
            // With nothing left over, the identification is written and the saved file passes the
            // check.
            EXPECT_EQ(identify(again).pdfa, (std::pair<std::uint8_t, std::string>{2, "B"}));
            EXPECT_TRUE(check_pdfa(again, PdfaLevel::A2b).empty());
        } else {
            // The conversion succeeds even though the file falls short: a font that cannot be
            // embedded is returned as a finding and not as an error. The packet is still written,
            // but without the identification, so the file does not pass itself off as PDF/A.
            EXPECT_EQ(*remaining, (std::vector<Finding>{{"6.2.11.4", "The font Helvetica isn't embedded", std::nullopt,
                                                         false}}));
            EXPECT_FALSE(identify(again).pdfa);
            EXPECT_TRUE(metadata_text(again));
        }
        if (!testing::have_tool("qpdf")) continue;
        const std::string path = ::testing::TempDir() + "fonts.pdf";
        testing::write_file(path, bytes);
        EXPECT_EQ(std::system(("qpdf --check " + path + " >/dev/null").c_str()), 0);
    }
}

// A damaged file may reference an object under another generation than it is stored with; the reader
// follows the number, and a save writes the stored id. The conversion and the checks must see the
// same objects in memory as after that save: the font is drawn, the Screen annotation leaves the page,
// and the other annotation's finding names its page.
TEST(ConvertPdfa, ReferencesUnderAnotherGeneration) {
    // The references use the generations 4, 3 and 2, while the objects are added by number alone.
    // A lookup by the full id would find none of them.
    test::PdfBuilder b = document(1, "", {"/Contents 5 0 R /Resources << /Font << /F1 6 4 R >> >> /Annots [20 3 R 21 2 R]"},
                                  false);
    b.add(5, stream("BT /F1 12 Tf (Hi) Tj ET"));
    b.add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.add(20, "<< /Type /Annot /Subtype /Screen /Rect [0 0 5 5] >>");
    b.add(21, "<< /Type /Annot /Subtype /Text /Rect [0 0 5 5] /F 4 >>");
    cos::Document doc = load(b);
    const auto remaining = convert_pdfa(doc, PdfaLevel::A2b);
    ASSERT_TRUE(remaining.has_value());
    // The font finding belongs to no page. The annotation's finding has page 0, which requires
    // matching the annotation to the page's list by number.
    const std::vector<Finding> left{{"6.2.11.4", "The font Helvetica isn't embedded", std::nullopt, false},
                                    {"6.3.3", "A Text annotation has no appearance stream", 0, false}};
    std::vector<Finding> unfixable = *remaining;
    // The conversion's result is reduced to what it could not repair, so that it can be compared
    // with the list above.
    std::erase_if(unfixable, [](const Finding& f) { return f.fixable; });
    EXPECT_EQ(unfixable, left);
    // The kept entry is still written with generation 2, as it was read: the list loses the Screen
    // annotation and is not otherwise corrected.
    EXPECT_EQ(*dict(doc, 10).get("Annots"), cos::Object(cos::Array{cos::Object(cos::ObjectId{21, 2})}));
    const cos::Document again = save_and_reload(doc);
    std::vector<Finding> after = check_pdfa(again, PdfaLevel::A2b);
    // Because findings remain, the conversion withholds the identification, and the check of the
    // saved file reports that as 6.6.4. It is taken out so that both lists hold the same faults.
    std::erase_if(after, [](const Finding& f) { return f.clause == "6.6.4"; });
    EXPECT_EQ(after, left);
}

// Colour operators however the content separates them, in forms with /Type /XObject, patterns,
// Type 3 glyphs and appearance streams; content nothing draws does not count.
TEST(CheckPdfa, ColourInEveryContentStream) {
    // The page's entries and the extra objects make up one file; device says whether device colour
    // should be noticed in it.
    struct Case {
        const char* what;
        std::string page;
        std::vector<std::pair<std::uint32_t, std::string>> objects;
        bool device;
    };
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 9 9]";
    // The two rows expecting false are the counterparts: operators inside a string, and a form
    // that no content draws. In the pattern row the page itself uses only a pattern colour, and in
    // the appearance row the page has no content at all, so the device colour has to come from the
    // nested stream.
    const std::vector<Case> cases = {
        {"tab before the operator", "/Contents 5 0 R", {{5, stream("1\t0\t0\trg")}}, true},
        {"after a delimiter", "/Contents 5 0 R", {{5, stream("[1]0 d/Gs0 gs 0.5 g(x)Tj")}}, true},
        {"inside a string", "/Contents 5 0 R", {{5, stream("BT (0 0 0 rg) Tj ET")}}, false},
        {"typed form", "/Contents 5 0 R /Resources << /XObject << /X 6 0 R >> >>",
         {{5, stream("/X Do")}, {6, stream("0 1 0 RG", form)}}, true},
        {"form never drawn", "/Contents 5 0 R", {{5, stream("")}, {6, stream("0 1 0 RG", form)}}, false},
        {"pattern", "/Contents 5 0 R /Resources << /Pattern << /P 6 0 R >> >>",
         {{5, stream("/Pattern cs /P scn 0 0 9 9 re f")},
          {6, stream("0 g", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 9 9] /XStep 9 /YStep 9")}},
         true},
        {"Type 3 glyph", "/Contents 5 0 R /Resources << /Font << /T 6 0 R >> >>",
         {{5, stream("BT /T 1 Tf (a) Tj ET")},
          {6, "<< /Type /Font /Subtype /Type3 /CharProcs << /a 7 0 R >> /FontMatrix [1 0 0 1 0 0] >>"},
          {7, stream("0 0 0 1 k")}},
         true},
        {"appearance stream", "/Annots [6 0 R]",
         {{6, "<< /Type /Annot /Subtype /Square /F 4 /Rect [0 0 9 9] /AP << /N 7 0 R >> >>"},
          {7, stream("0 G", form)}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::PdfBuilder b = document(1, "", {c.page});
        for (const auto& [n, body] : c.objects) b.add(n, body);
        bool device = false;
        // Clause 6.2.3 is enough as a sign here, because without an output intent it is reported
        // for each of the device spaces alike.
        for (const Finding& f : check_pdfa(load(b), PdfaLevel::A2b)) device |= f.clause == "6.2.3";
        EXPECT_EQ(device, c.device);
    }
}

// The function also answers true for null and for a reference to an absent object, so callers that
// want to keep such values have to test for them first. /S has to be a name: the string
// "JavaScript" does not count. A stream is not an action even when its dictionary looks like one,
// and a dictionary without /S is allowed.
TEST(IsForbiddenAction, Cases) {
    // The document is needed to resolve references; object 99 is absent from it and so becomes
    // null.
    const cos::Document doc = load(document(1));
    const std::pair<cos::Object, bool> cases[] = {
        {cos::Object(), true},
        {cos::Object(cos::ObjectId{99, 0}), true},
        {cos::Object(cos::Dictionary{{"S", cos::Object::name("Hide")}}), true},
        {cos::Object(cos::Dictionary{{"S", cos::Object::name("GoTo")}}), false},
        {cos::Object(cos::Dictionary{{"S", cos::Object::string("JavaScript")}}), false},
        {cos::Object(cos::Dictionary{}), false},
        {cos::Object(cos::Array{}), false},
        {cos::Object(cos::Stream{cos::Dictionary{{"S", cos::Object::name("Launch")}}, {}}), false},
    };
    for (const auto& [object, want] : cases) EXPECT_EQ(is_forbidden_action(doc, object), want);
}

}  // namespace
}  // namespace qw::preflight
