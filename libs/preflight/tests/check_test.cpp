/*
 * Builds small PDFs in memory, loads them and compares what check_pdfa reports with expected
 * findings. Many tests compare whole Finding vectors, so order, wording, page and the fixable flag
 * all matter there; others reduce the findings to messages or clauses first. A finding is removed
 * from suspicion by giving the fixture what would otherwise raise it, for instance a packet that
 * fits the level. Further tests cover the duplicate filter finding_seen and the object list from
 * document_objects. The last part walks a corpus folder on disk, reads the expected verdict from
 * each path and compares it with the findings by clause.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>

#include "fixtures.hpp"
#include "quirewell/crypt/security.hpp"
#include "quirewell/preflight/pdfa.hpp"

namespace qw::preflight {
namespace {

using test::document;
using test::load;
using test::stream;

// Loads afresh on each call, so a builder can be checked at several levels without one check
// touching the next. The findings keep the order in which check_pdfa gives them.
std::vector<Finding> check(const test::PdfBuilder& b, PdfaLevel level = PdfaLevel::A2b) {
    return check_pdfa(load(b), level);
}

// The baseline for the tests that follow: the default fixture gives no finding, so one that
// appears there comes from what the test added or replaced.
TEST(CheckPdfa, CleanDocumentHasNoFindings) { EXPECT_TRUE(check(document(2)).empty()); }

// The last argument leaves out the packet. With no metadata to read, neither the identification
// finding nor the title finding may follow, although the document information does have a title.
TEST(CheckPdfa, NoMetadataGivesOnlyRowOne) {
    test::PdfBuilder b = document(1, "", {}, false);
    b.add(4, "<< /Title (Report) >>");
    // The assignment replaces the trailer's entries as a whole, so /Root has to be repeated beside
    // /Info.
    b.trailer = "/Root 1 0 R /Info 4 0 R";
    EXPECT_EQ(check(b), (std::vector<Finding>{{"6.6.2.1", "The document has no XMP metadata", std::nullopt, true}}));
}

// Each packet is checked at both levels. The part number decides which level it can satisfy, so no
// row expects both to pass.
TEST(CheckPdfa, Identification) {
    struct Case {
        const char* packet;
        // Whether the packet identifies the file at each of the two levels.
        bool a2b, a3b;
    };
    // The properties may be attributes or elements, and the conformance letter may have either
    // case. The part is not compared as a number: "02" is refused where "2" is accepted. A packet
    // with a part but no conformance is refused too.
    const Case cases[] = {
        {"<x pdfaid:part=\"2\" pdfaid:conformance=\"b\"/>", true, false},
        {"<pdfaid:part>3</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>", false, true},
        {"<x pdfaid:part=\"02\" pdfaid:conformance=\"B\"/>", false, false},
        // Levels A and U keep the rules of B.
        {"<x pdfaid:part=\"2\" pdfaid:conformance=\"A\"/>", true, false},
        {"<x pdfaid:part=\"3\" pdfaid:conformance=\"U\"/>", false, true},
        {"<x pdfaid:part=\"2\" pdfaid:conformance=\"C\"/>", false, false},
        // The schema's prefix is fixed: pdfaid, bound to its namespace name.
        {"<x xmlns:id=\"http://www.aiim.org/pdfa/ns/id/\" id:part=\"2\" id:conformance=\"B\"/>", false, false},
        {"<id:part xmlns:id=\"http://www.aiim.org/pdfa/ns/id/\">2</id:part><pdfaid:conformance>B</pdfaid:conformance>",
         false, false},
        {"<x xmlns:pdfaid=\"http://example.com/other/\" pdfaid:part=\"2\" pdfaid:conformance=\"B\"/>", false, false},
        {"<x pdfaid:part=\"2\"/>", false, false},
    };
    for (const Case& c : cases) {
        test::PdfBuilder b = document(1);
        // Object 3 holds the metadata stream, so this puts the row's packet in place of the
        // fixture's own.
        b.add(3, stream(test::xmp(c.packet)));
        for (auto [level, ok] : {std::pair{PdfaLevel::A2b, c.a2b}, std::pair{PdfaLevel::A3b, c.a3b}}) {
            const auto found = check(b, level);
            // The message contains the level's display name, so the expected finding has to be
            // made anew for each level.
            const Finding wrong{"6.6.4",
                                fmt::format("The metadata doesn't identify the file as {}", display_name(level)),
                                std::nullopt, true};
            EXPECT_EQ(found, ok ? std::vector<Finding>{} : std::vector<Finding>{wrong}) << c.packet;
        }
    }
}

// The third value says whether the two titles count as different. A trailing space is ignored in
// the element form but counts in the attribute form. An empty information title is still compared,
// so () against x differs. Nothing is reported when the packet has no title or when /Title is a
// name and not a string.
TEST(CheckPdfa, Titles) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"(Report)", "<dc:title><rdf:Alt><rdf:li>Report </rdf:li></rdf:Alt></dc:title>", false},
        {"(Report)", "<x dc:title=\"Report \"/>", true},
        {"()", "<dc:title>x</dc:title>", true},
        {"(Report)", "", false},
        {"/Name", "<dc:title>x</dc:title>", false},
    };
    for (const auto& [info, xmp, differs] : cases) {
        test::PdfBuilder b = document(1);
        // The identification goes into each packet because its own finding would otherwise be
        // counted with the title's.
        b.add(3, stream(test::xmp(fmt::format("<x pdfaid:part=\"2\" pdfaid:conformance=\"B\"/>{}", xmp))));
        b.add(4, fmt::format("<< /Title {} >>", info));
        b.trailer = "/Root 1 0 R /Info 4 0 R";
        const auto found = check(b);
        EXPECT_EQ(found.size(), differs ? 1u : 0u) << info << xmp;
        if (differs) {
            EXPECT_EQ(found[0].message, "The title in the metadata and the document information differ");
        }
    }
}

TEST(CheckPdfa, DeviceColour) {
    // The content goes into object 5, the page's content stream, and extra adds entries to that
    // same stream's dictionary.
    struct Case {
        const char* content;
        const char* extra;
        std::vector<Finding> want;
    };
    const Finding rgb{"6.2.3", "Device colour is used, but there is no PDF/A output intent", std::nullopt, true};
    // CMYK turns off fixable on the shared finding as well: the conversion adds an RGB intent,
    // which does not serve CMYK, so the clause would stay violated even when RGB is used too.
    Finding rgb_cmyk = rgb;
    rgb_cmyk.fixable = false;
    const Finding needs_rgb{"6.2.4.3", "DeviceRGB is used: it needs an RGB output intent", std::nullopt, true};
    const Finding needs_gray{"6.2.4.3", "DeviceGray is used: it needs a PDF/A output intent", std::nullopt, true};
    const Finding cmyk{"6.2.4.3", "DeviceCMYK is used: it needs a CMYK output intent (not added automatically)",
                       std::nullopt, false};
    // The later rows follow the graphics state. In "q 1 0 0 rg Q 0 0 10 10 re f" the Q restores
    // the initial colour, so the fill counts as gray beside the RGB already seen. After "/CS0 cs 1
    // sc" an f is covered by the fill colour, but a B also strokes, and the stroke colour is still
    // the initial DeviceGray. The operator n paints nothing and so reports nothing.
    const Case cases[] = {
        {"1 0 0 rg\n0 0 10 10 re f", "", {rgb, needs_rgb}},
        {"1 0 0 rg 0 0 0 1 k", "", {rgb_cmyk, needs_rgb, cmyk}},
        // Operators are told apart by the content's own syntax, any white space or delimiter.
        {"1 0 0 rg\r0 0 10 10 re f", "", {rgb, needs_rgb}},
        {"(a)Tj 1 0 0 rg", "", {rgb, needs_rgb}},
        {"0.5 g", "", {rgb, needs_gray}},
        {"BT (1 0 0 rg) Tj ET", "", {}},
        {"/CS0 cs 1 0 0 sc", "", {}},
        {"/DeviceCMYK CS 1 0 0 0 SC", "", {rgb_cmyk, cmyk}},
        {"1 0 0 rg", "/Type /XObject /Subtype /Form", {rgb, needs_rgb}},
        {"1 0 0 rg", "/Subtype /Form", {rgb, needs_rgb}},
        {"x", "/ColorSpace /DeviceRGB", {rgb, needs_rgb}},
        {"x", "/ColorSpace [/ICCBased 9 0 R]", {}},
        // An image's Indexed space over a device space; other objects' arrays are not read.
        {"x", "/Subtype /Image /ColorSpace [/Indexed /DeviceRGB 0 <000000>]", {rgb, needs_rgb}},
        {"x", "/ColorSpace [/Indexed /DeviceRGB 0 <000000>]", {}},
        // A path painted in a colour no operator set is painted in the initial DeviceGray.
        {"0 0 10 10 re f", "", {rgb, needs_gray}},
        {"0 0 10 10 re S", "", {rgb, needs_gray}},
        {"0 0 10 10 re n", "", {}},
        {"/CS0 cs 1 sc 0 0 10 10 re f", "", {}},
        {"/CS0 cs 1 sc 0 0 10 10 re B", "", {rgb, needs_gray}},
        {"q 1 0 0 rg Q 0 0 10 10 re f", "", {rgb, needs_rgb, needs_gray}},
    };
    for (const Case& c : cases) {
        // The stream is the page's /Contents even in the rows that mark it as a form or an image,
        // so it is reachable in each case.
        test::PdfBuilder b = document(1, "", {"/Contents 5 0 R"});
        b.add(5, stream(c.content, c.extra));
        EXPECT_EQ(check(b), c.want) << c.content << " " << c.extra;
    }
}

// With an output intent, RGB needs a profile of three components and CMYK one of four; gray takes any.
TEST(CheckPdfa, DeviceColourAgainstTheIntentsProfile) {
    // Not fixable here, unlike in DeviceColour: the document already has a PDF/A intent, and the
    // conversion keeps such an intent and adds no second one.
    const Finding needs_rgb{"6.2.4.3", "DeviceRGB is used: it needs an RGB output intent", std::nullopt, false};
    const Finding cmyk{"6.2.4.3", "DeviceCMYK is used: it needs a CMYK output intent (not added automatically)",
                       std::nullopt, false};
    // The first value is the profile's component count. The finding of 6.2.3 is absent in each row
    // because an intent exists; what remains is whether its profile suits the colour, so RGB fails
    // with 1 and 4 components and passes with 3.
    const std::tuple<int, const char*, std::vector<Finding>> cases[] = {
        {1, "1 0 0 rg", {needs_rgb}}, {3, "1 0 0 rg", {}},      {4, "1 0 0 rg", {needs_rgb}},
        {3, "0 0 0 1 k", {cmyk}},     {4, "0 0 0 1 k", {}},     {1, "0.5 g", {}},
    };
    for (const auto& [n, content, want] : cases) {
        test::PdfBuilder b = document(1, "/OutputIntents [<< /S /GTS_PDFA1 /DestOutputProfile 7 0 R >>]",
                                      {"/Contents 5 0 R"});
        b.add(5, stream(content));
        // The profile's data is just the text "icc", so the verdict has to come from /N in the
        // stream dictionary.
        b.add(7, stream("icc", fmt::format("/N {}", n)));
        EXPECT_EQ(check(b), want) << n << " " << content;
    }
}

// What content draws with: an Indexed space over DeviceRGB, an interpolated inline image, a form with OPI.
TEST(CheckPdfa, NamedSpacesInlineImagesAndForms) {
    // The clauses are listed in the order reported. An Indexed space counts by its base, so /CS0
    // acts as DeviceRGB both after cs and as the /CS of an inline image. /CS1 is based on a
    // profile, which leaves the interpolation as the sole finding in its row.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"/CS0 cs 0 sc", {"6.2.3", "6.2.4.3"}},
        {"BI /W 1 /H 1 /BPC 8 /CS /CS0 ID x EI", {"6.2.3", "6.2.4.3"}},
        {"BI /W 1 /H 1 /BPC 8 /CS /CS1 /I true ID x EI", {"6.2.8"}},
        {"/F Do", {"6.2.9"}},
    };
    for (const auto& [content, clauses] : cases) {
        // The names in the content mean something only through these resources, which are the same
        // in each row.
        test::PdfBuilder b = document(1, "", {"/Contents 5 0 R /Resources << /ColorSpace << /CS0 [/Indexed /DeviceRGB 0 <000000>] "
                                              "/CS1 [/ICCBased 7 0 R] >> /XObject << /F 6 0 R >> >>"});
        b.add(5, stream(content));
        // Just the row that draws the form gives it /OPI. The other rows have the same form
        // without it, so a 6.2.9 there could not be blamed on an undrawn form.
        b.add(6, stream("", content == "/F Do" ? "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /OPI << >>"
                                               : "/Type /XObject /Subtype /Form /BBox [0 0 1 1]"));
        std::vector<std::string> found;
        for (const Finding& f : check(b)) found.push_back(f.clause);
        EXPECT_EQ(found, clauses) << content;
    }
}

// A default colour space in the resources stands in for the device space it names.
TEST(CheckPdfa, DefaultColourSpacesReplaceDeviceOnes) {
    for (const char* content : {"1 0 0 rg", "0.5 g", "/DeviceRGB cs 1 0 0 sc", "0 0 10 10 re f"}) {
        test::PdfBuilder b = document(1, "", {"/Contents 5 0 R /Resources << /ColorSpace << /DefaultRGB [/ICCBased 7 0 R] "
                                              "/DefaultGray [/ICCBased 7 0 R] >> >>"});
        b.add(5, stream(content));
        EXPECT_EQ(check(b), std::vector<Finding>{}) << content;
    }
}

// An intent counts when /S is GTS_PDFA1 and a /DestOutputProfile entry is present. In the first
// row that entry is a plain integer and not a stream, and it still counts; with no component count
// to read, the CMYK content is then accepted.
TEST(CheckPdfa, OutputIntentDecidesColour) {
    const std::pair<const char*, bool> cases[] = {
        {"<< /S /GTS_PDFA1 /DestOutputProfile 7 >>", true},
        {"<< /S /GTS_PDFA1 >>", false},
        {"<< /S /GTS_PDFX /DestOutputProfile 7 >>", false},
    };
    for (const auto& [intent, counts] : cases) {
        test::PdfBuilder b = document(1, fmt::format("/OutputIntents [{}]", intent), {"/Contents 5 0 R"});
        b.add(5, stream("0 0 0 1 k"));
        // One loaded document serves both calls, so the answer about the intent and the absence of
        // findings are tested on the same data and have to agree.
        const cos::Document doc = load(b);
        EXPECT_EQ(has_pdfa_output_intent(doc), counts) << intent;
        EXPECT_EQ(check_pdfa(doc, PdfaLevel::A2b).empty(), counts) << intent;
    }
}

// Fixes the order of the findings: catalog actions, name tree, form, then pages. The page field
// counts from zero while the message counts from one, so the second page reads "Page 2" with the
// value 1. Findings about the catalog carry no page.
TEST(CheckPdfa, CatalogAndPages) {
    test::PdfBuilder b = document(3, "/AA << >> /Names << /JavaScript 6 0 R >> /AcroForm << /NeedAppearances true >>",
                                  {"", "/AA << /O 6 0 R >>"});
    b.add(6, "<< /Names [] >>");
    EXPECT_EQ(check(b), (std::vector<Finding>{
                            {"6.5.2", "The document has additional actions (/AA)", std::nullopt, true},
                            {"6.5.1", "The document has document-level JavaScript", std::nullopt, true},
                            {"6.4.1", "The form asks viewers to make appearances (NeedAppearances)", std::nullopt, true},
                            {"6.5.2", "Page 2 has additional actions", 1, true},
                        }));
}

// Objects 20 and 21 are both JavaScript actions, with and without /Type, and give a single finding
// because clause, message and page agree. Object 22 has /P and /K and no /Type, so it passes for a
// structure element; 23 has another /Type, and 24 is an allowed GoTo. The rest come out in
// ascending order of object number.
TEST(CheckPdfa, ActionsOnceAndStructureElementsSpared) {
    test::PdfBuilder b = document(1);
    b.add(20, "<< /S /JavaScript /JS (a) >>");
    b.add(21, "<< /Type /Action /S /JavaScript /JS (b) >>");
    b.add(22, "<< /S /JavaScript /P 1 0 R /K 0 >>");
    b.add(23, "<< /Type /Other /S /Launch >>");
    b.add(24, "<< /Type /Action /S /GoTo /D [10 0 R /Fit] >>");
    b.add(25, "<< /S /Launch /F (x) >>");
    b.add(26, "<< /Type /Action /S /NOP >>");
    b.add(27, "<< /S /SetState /T (Field) /AS /On >>");
    EXPECT_EQ(check(b), (std::vector<Finding>{
                            {"6.5.1", "A JavaScript action isn't allowed", std::nullopt, true},
                            {"6.5.1", "A Launch action isn't allowed", std::nullopt, true},
                            {"6.5.1", "A NOP action isn't allowed", std::nullopt, true},
                            {"6.5.1", "A SetState action isn't allowed", std::nullopt, true},
                        }));
}

// Equal findings are merged within a page but not across pages: the three links on the second page
// give one finding with page 1, and the link on the fifth page gives its own with page 4. The
// links have no appearance stream, and none is asked of them.
TEST(CheckPdfa, AnnotationsByPage) {
    const char* link = "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /F 4 /AA << >> >>";
    test::PdfBuilder b = document(5, "", {"", "/Annots [20 0 R 21 0 R 22 0 R]", "", "", "/Annots [23 0 R]"});
    for (std::uint32_t n : {20u, 21u, 22u, 23u}) b.add(n, link);
    EXPECT_EQ(check(b), (std::vector<Finding>{
                            {"6.5.2", "A Link annotation has additional actions", 1, true},
                            {"6.5.2", "A Link annotation has additional actions", 4, true},
                        }));
}

// Each row puts one annotation on one page and lists its messages in order. An empty list means
// the annotation is accepted.
TEST(CheckPdfa, AnnotationRows) {
    struct Case {
        const char* annotation;
        std::vector<std::string> messages;
    };
    // In /F, 4 is Print, 2 is Hidden and 32 is NoView. So 6 (4 + 2) and 36 (4 + 32) fail even
    // though Print is set, and a real number such as 4.0 is read like 4. A popup is exempt from
    // the flags, and an empty rectangle needs no appearance. A Sound annotation is reported by its
    // type alone, without its flags or /AA. The widget without /Type is also reported as a form
    // field, which gives its third message.
    const Case cases[] = {
        {"<< /Type /Annot /Subtype /Popup /F 0 /Rect [0 0 5 5] >>", {}},
        {"<< /Type /Annot /Subtype /Square /F 4 /Rect [0 0 0 0] >>", {}},
        {"<< /Type /Annot /Subtype /Square /F 6 /Rect [0 0 0 0] >>",
         {"A Square annotation isn't set to print, or is hidden"}},
        {"<< /Type /Annot /Subtype /Square /F 4.0 /Rect [0 0 5 5] >>", {"A Square annotation has no appearance stream"}},
        {"<< /Type /Annot /Subtype /Square /F 36 /Rect [0 0 5 5] /AP << /N 9 0 R >> >>",
         {"A Square annotation isn't set to print, or is hidden"}},
        {"<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] /AP << /N 9 0 R >> >>",
         {"A Square annotation isn't set to print, or is hidden"}},
        {"<< /Type /Annot /Subtype /Sound /F 0 /AA << >> >>", {"Sound annotations aren't allowed"}},
        {"<< /Subtype /Widget /Rect [0 0 0 0] /P 10 0 R /F 4 /FT /Tx /AA << >> >>",
         {"A Widget annotation has additional actions", "A form field's widget has additional actions",
          "A form field has additional actions"}},
        {"<< /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 4 /FT /Tx /AA << >> >>",
         {"A Widget annotation has additional actions", "A form field's widget has additional actions"}},
    };
    for (const Case& c : cases) {
        test::PdfBuilder b = document(1, "", {"/Annots [20 0 R]"});
        b.add(20, c.annotation);
        std::vector<std::string> messages;
        for (const Finding& f : check(b)) {
            messages.push_back(f.message);
            // The page is tested for the findings of 6.3 and not for those on additional actions,
            // which these rows compare by message alone.
            if (f.clause.starts_with("6.3")) {
                EXPECT_EQ(f.page, 0u) << c.annotation;
            }
        }
        EXPECT_EQ(messages, c.messages) << c.annotation;
    }
}

// Covers the ways a font can hold its program, then four streams that nothing draws but that are
// reported all the same.
TEST(CheckPdfa, FontsAndStreams) {
    // Fonts count when the page draws with them; 32 sits only in the form's /DR.
    test::PdfBuilder b = document(1, "/AcroForm << /Fields [] /DR << /Font << /Helv 32 0 R >> >> >>",
                                  {"/Contents 33 0 R /Resources << /Font << /A 20 0 R /B 21 0 R /C 22 0 R /D 23 0 R "
                                   "/E 25 0 R /F 27 0 R >> >>"});
    b.add(32, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>");
    // Selects each font of the resources once, since a font that is merely listed does not count
    // as drawn.
    b.add(33, stream("BT /A 1 Tf /B 1 Tf /C 1 Tf /D 1 Tf /E 1 Tf /F 1 Tf ET"));
    b.add(20, "<< /Type /Font /Subtype /TrueType /BaseFont /Helvetica >>");
    // With no /BaseFont the message falls back to "a font" as the name, which explains the odd
    // expected text "The font a font isn't embedded".
    b.add(21, "<< /Type /Font /Subtype /TrueType >>");
    // A Type 3 font draws its glyphs with content streams and has no font program to embed, so
    // none is asked for.
    b.add(22, "<< /Type /Font /Subtype /Type3 >>");
    b.add(23, "<< /Type /Font /Subtype /Type1 /BaseFont /Emb /FontDescriptor 24 0 R >>");
    b.add(24, "<< /Type /FontDescriptor /FontFile3 9 0 R >>");
    // A composite font is judged by its descendant: 25 passes through 26 and the descriptor 24,
    // which has a font file. Font 27 has no descendants, so no program can be found and it is
    // reported under its own name.
    b.add(25, "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /DescendantFonts [26 0 R] >>");
    b.add(26, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Cid /FontDescriptor 24 0 R >>");
    b.add(27, "<< /Type /Font /Subtype /Type0 /BaseFont /Bare /DescendantFonts [] >>");
    // LZW is recognised inside a filter array and also by the short name /LZW in the next object.
    // The two give one finding, because the message is the same.
    b.add(28, stream("x", "/Type /X /Filter [/AHx /LZWDecode]"));
    b.add(29, stream("x", "/Type /X /Filter /LZW /F (ext)"));
    b.add(30, stream("x", "/Type /XObject /Subtype /Image /Interpolate true /OPI << >>"));
    b.add(31, stream("x", "/Type /XObject /Subtype /PS"));
    std::vector<std::string> messages;
    for (const Finding& f : check(b)) messages.push_back(f.message);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "The font Helvetica isn't embedded", "The font a font isn't embedded",
                            "The font Bare isn't embedded", "A stream uses LZW compression",
                            "A stream refers to an external file", "An image asks to be interpolated",
                            "An image has alternates or OPI information", "PostScript XObjects aren't allowed"}));
}

// At A-2b a file specification with /EF is reported whether or not it states a relationship. At
// A-3b embedding is allowed and only the absence of /AFRelationship is reported. An empty /EF
// dictionary is already enough for the object to count.
TEST(CheckPdfa, EmbeddedFilesByLevel) {
    const std::tuple<const char*, PdfaLevel, std::vector<std::string>> cases[] = {
        {"<< /Type /Filespec /EF << >> /AFRelationship /Source >>", PdfaLevel::A2b,
         {"Embedded files must be PDF/A files themselves (use PDF/A-3 for others)"}},
        {"<< /Type /Filespec /EF << >> >>", PdfaLevel::A3b, {"An embedded file has no AFRelationship"}},
        {"<< /Type /Filespec /EF << >> /AFRelationship /Source >>", PdfaLevel::A3b, {}},
    };
    for (const auto& [spec, level, want] : cases) {
        test::PdfBuilder b = document(1);
        // The packet has to name the level being checked, or the identification finding would join
        // the messages.
        b.add(3, stream(test::xmp(level == PdfaLevel::A2b ? "<x pdfaid:part=\"2\" pdfaid:conformance=\"B\"/>"
                                                    : "<x pdfaid:part=\"3\" pdfaid:conformance=\"B\"/>")));
        b.add(20, spec);
        std::vector<std::string> messages;
        for (const Finding& f : check(b, level)) messages.push_back(f.message);
        EXPECT_EQ(messages, want) << spec;
    }
}

// Setting the encryption changes how the file is written, so the document is saved and loaded
// again before the check. Only an owner password is set, and the load is given none.
TEST(CheckPdfa, Encryption) {
    cos::Document plain = load(document(1));
    crypt::ProtectionSettings settings;
    settings.owner_password = "owner";
    ASSERT_TRUE(plain.set_encryption(settings).has_value());
    auto saved = plain.save(cos::WriteOptions{});
    ASSERT_TRUE(saved.has_value());
    auto doc = cos::Document::load(cos::make_shared_bytes(saved->joined()));
    ASSERT_TRUE(doc.has_value());
    // The encryption is the sole finding: the rest of the document is still read and judged as in
    // the plain fixture.
    EXPECT_EQ(check_pdfa(*doc, PdfaLevel::A2b),
              (std::vector<Finding>{{"6.1.3", "The document is encrypted", std::nullopt, true}}));
}

// The call both asks and records: it returns false for a new key and remembers it, so the order of
// these lines matters. The key is clause, message and page. The second call differs from the first
// in fixable alone and counts as seen, while a finding without a page is distinct from the same
// one on page 1.
TEST(FindingSeen, KeyIgnoresFixable) {
    FindingKeys seen;
    EXPECT_FALSE(finding_seen(seen, {"6.8", "m", 1, true}));
    EXPECT_TRUE(finding_seen(seen, {"6.8", "m", 1, false}));
    EXPECT_FALSE(finding_seen(seen, {"6.8", "m", std::nullopt, true}));
    EXPECT_FALSE(finding_seen(seen, {"6.9", "m", 1, true}));
}

// There is one entry for each object number, as a pair of the object's id and a pointer to the
// object.
TEST(DocumentObjects, AscendingWithGenerations) {
    test::PdfBuilder b = document(1);
    const cos::Document doc = load(b);
    const auto objects = document_objects(doc);
    ASSERT_EQ(objects.size(), doc.object_numbers().size());
    // The strict comparison of neighbours proves ascending order and rules out a number that
    // appears twice.
    for (std::size_t i = 1; i < objects.size(); ++i) EXPECT_LT(objects[i - 1].first.number, objects[i].first.number);
    EXPECT_TRUE(objects.front().second->is_dictionary());
}

// A corpus file as its folders and name describe it: the level's folder ("PDF_A-2b"), then a name
// such as "... 6-2-4-3-t01-fail-c.pdf", whose dashed number is the clause and whose pass or fail
// (before the case letter) says whether that clause is violated.
struct CorpusCase {
    PdfaLevel level;
    // Written with dots, as in Finding::clause, so that the two can be compared directly.
    std::string clause;
    bool fail;
};

// Gives no value for a path outside the two level folders or for a name that does not follow the
// pattern; the corpus test skips such files without counting them.
std::optional<CorpusCase> corpus_case(const std::filesystem::path& dir, const std::filesystem::path& file) {
    // Works on the text of the paths and does not touch the disk, which lets CorpusNamesAreRead
    // use paths that need not exist.
    const std::filesystem::path relative = file.lexically_relative(dir);
    // The result is empty when no relative path can be formed, and then there is no first element
    // to read below.
    if (relative.empty() || relative.begin() == relative.end()) return std::nullopt;
    const std::string top = relative.begin()->string();
    std::optional<PdfaLevel> level;
    if (top == "PDF_A-2b") level = PdfaLevel::A2b;
    if (top == "PDF_A-3b") level = PdfaLevel::A3b;
    if (!level) return std::nullopt;
    // The number has to begin the name or follow white space, and the pattern is tied to the end
    // of the name. In "veraPDF test suite 6-2-4-3-t01-fail-f" the first group is "6-2-4-3" and the
    // second is "fail". Being static, the expression is built once for the whole corpus.
    static const std::regex name(R"((?:^|\s)(\d+(?:-\d+)*)-t\d+-(pass|fail)(?:-[a-z]+)?$)");
    std::smatch m;
    // The match results point into this string, so it has to live as long as m is read.
    const std::string stem = file.stem().string();
    if (!std::regex_search(stem, m, name)) return std::nullopt;
    std::string clause = m[1].str();
    std::replace(clause.begin(), clause.end(), '-', '.');
    return CorpusCase{*level, clause, m[2].str() == "fail"};
}

// One clause within the other, compared by whole numbers: "6.2.8" covers "6.2.8.3".
bool clause_covers(const std::string& a, const std::string& b) {
    const auto within = [](const std::string& outer, const std::string& inner) {
        return inner == outer || inner.starts_with(outer + ".");
    };
    // Tested both ways because a file name and a finding may state the clause at different depths.
    return within(a, b) || within(b, a);
}

TEST(CheckPdfa, CorpusNamesAreRead) {
    const std::filesystem::path dir = "/c";
    const auto two = corpus_case(dir, "/c/PDF_A-2b/6.2 Graphics/6.2.4.3 X/veraPDF test suite 6-2-4-3-t01-fail-f.pdf");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->level, PdfaLevel::A2b);
    EXPECT_EQ(two->clause, "6.2.4.3");
    EXPECT_TRUE(two->fail);
    const auto three = corpus_case(dir, "/c/PDF_A-3b/6.8 Embedded files/veraPDF test suite 6-8-t02-pass-d.pdf");
    ASSERT_TRUE(three);
    EXPECT_EQ(three->level, PdfaLevel::A3b);
    EXPECT_EQ(three->clause, "6.8");
    EXPECT_FALSE(three->fail);
    // The level comes from the folder alone, and this folder is neither of the two that are known,
    // so a well-formed name does not help.
    EXPECT_FALSE(corpus_case(dir, "/c/PDF_A-1b/6.1 X/veraPDF test suite 6-1-t01-pass-a.pdf"));
    EXPECT_FALSE(corpus_case(dir, "/c/PDF_A-2b/notes.pdf"));
    EXPECT_TRUE(clause_covers("6.2.8", "6.2.8.3"));
    EXPECT_TRUE(clause_covers("6.2.8.3", "6.2.8"));
    EXPECT_FALSE(clause_covers("6.2.8", "6.2.81"));
}

// A fail file of a clause the checks know gets that clause, a pass file does not.
TEST(CheckPdfa, CorpusByClause) {
    // QW_CORPUS_DIR has to be defined as a string when the test is built. Without the folder the
    // test is skipped and not failed.
    const std::filesystem::path dir = std::filesystem::path(QW_CORPUS_DIR) / "pdfa";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no PDF/A corpus at " << dir;
    // Files are judged only when their clause covers or is covered by one of these. A new check
    // needs its clause added here, or its corpus files are counted in the total and then passed
    // over.
    const std::vector<std::string> known = {"6.1.3", "6.1.7.1", "6.1.7.2", "6.2.3", "6.2.4.3", "6.2.8", "6.2.9",
                                            "6.2.11.4", "6.3.1", "6.3.2", "6.3.3", "6.4.1", "6.5.1", "6.5.2",
                                            "6.6.2.1", "6.6.3", "6.6.4", "6.8"};
    // The file total includes names that are read but not judged. Of the judged files, fail plus
    // pass equals agreed plus disagreed, agreed equals caught plus accepted, and the clean files
    // are a part of the accepted ones.
    int agreed = 0, files = 0, pass = 0, accepted = 0, clean = 0, fail = 0, caught = 0;
    std::vector<std::string> disagreed;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".pdf") continue;
        const auto c = corpus_case(dir, entry.path());
        if (!c) continue;
        ++files;
        if (std::none_of(known.begin(), known.end(), [&](const std::string& k) { return clause_covers(k, c->clause); }))
            continue;
        auto doc = cos::Document::load(testing::shared(testing::read_file(entry.path().string())));
        // A file that cannot be loaded leaves the pass and fail counts unchanged; it still counts
        // in the file total.
        if (!doc) continue;
        bool has = false;
        const std::vector<Finding> findings = check_pdfa(*doc, c->level);
        // Findings of other clauses are ignored here, so a pass file can be accepted although the
        // checks report something else in it. The clean counter is the stricter measure.
        for (const Finding& f : findings) has |= clause_covers(f.clause, c->clause);
        (c->fail ? fail : pass) += 1;
        if (c->fail && has) ++caught;
        if (!c->fail && !has) ++accepted;
        if (!c->fail && findings.empty()) ++clean;
        // Agreement means a fail file with the finding or a pass file without it.
        if (has == c->fail)
            ++agreed;
        else
            disagreed.push_back(c->clause + " " + entry.path().filename().string());
    }
    std::cout << "PDF/A corpus: " << files << " files, " << agreed << " agree, " << disagreed.size() << " disagree; "
              << accepted << " of " << pass << " pass files accepted (" << clean << " without any finding), " << caught
              << " of " << fail << " fail files caught\n";
    // Disagreements are printed for the reader and do not fail the test. The two expectations
    // below just make sure that the naming pattern still fits the corpus and that the comparison
    // works at all.
    for (const std::string& name : disagreed) std::cout << "  disagrees: " << name << "\n";
    EXPECT_GT(files, 0) << "no file under " << dir << " was named as the corpus names them";
    EXPECT_GT(agreed, 0);
}

}  // namespace
}  // namespace qw::preflight
