/*
 * Builds small PDFs as text, has them inspected and checks the resulting DocumentReport, along
 * with the readers that fetch attachments, dates, text values and rectangles. In a doc_pdf file
 * object 1 is the catalog, 2 the page tree, the pages start at 3 and the additional objects follow
 * them, so a literal such as 5 0 R depends on the page count of its test. Several tests take one
 * file by two routes, from its bytes and over a loaded cos::Document, or set the object layer's
 * answer beside the interpreter's, and need both to agree. The seed tests do the same with files
 * read from the source tree and skip where there are none. No test leaves state behind for
 * another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "pdf_fixture.hpp"
#include "inspect_pages.hpp"
#include "inspect_readers.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/render/document.hpp"
#include "quirewell/render/inspect.hpp"

namespace qw::render {
namespace {

using testing::build_pdf;
using testing::doc_pdf;
using testing::to_bytes;

// The EXPECT marks a failed open but lets the test run on with an empty report, so a test that
// indexes into the report's lists needs an ASSERT on their size first, or it would read past the
// end of an empty vector.
DocumentReport report_of(const std::string& pdf) {
    auto r = inspect_document(to_bytes(pdf), std::nullopt);
    EXPECT_TRUE(r) << (r ? "" : to_string(r.error()));
    return r ? *r : DocumentReport{};
}

// The report's version text for the interpreter's major * 10 + minor.
std::string version_text(int v) { return v >= 10 && v <= 99 ? fmt::format("{}.{}", v / 10, v % 10) : "1.0"; }

std::vector<std::string> labels_of(const DocumentReport& r) {
    std::vector<std::string> out;
    for (const auto& p : r.pages) out.push_back(p.label);
    return out;
}

TEST(PageLabels, Ranges) {
    struct Case {
        // What goes inside the /Nums array: pairs of a zero-based page index and a label
        // dictionary. A range runs until the next key, so keys 0 and 4 over six pages give i to iv
        // and then 1 and 2, as numbering starts afresh with the second range.
        std::string nums;
        std::size_t pages;
        std::vector<std::string> labels;
    };
    // Letter labels repeat one letter: 27 is AA, 52 is zz (26 * 2) and 53 is aaa. Pages before the
    // first range get plain decimals, an /St of 0 counts as 1, and an unknown style such as /Q
    // falls back to decimal. A range without /S shows its prefix alone, with no number. In the row
    // with the keys -1 and (x) and the value 5 not one pair is usable, so the pages count 1, 2.
    const Case cases[] = {
        {"0 << /S /r >> 4 << /S /D >>", 6, {"i", "ii", "iii", "iv", "1", "2"}},
        {"0 << /S /A /St 27 >>", 2, {"AA", "BB"}},
        {"0 << /P (Cover) >>", 2, {"Cover", "Cover"}},
        {"2 << /S /D /St 0 >>", 4, {"1", "2", "1", "2"}},
        {"0 << /S /Q >>", 2, {"1", "2"}},
        {"0 << /S /R /St 1999 >>", 1, {"MCMXCIX"}},
        {"0 << /S /a /St 52 >>", 2, {"zz", "aaa"}},
        {"-1 << /S /r >> (x) << /S /r >> 0 5", 2, {"1", "2"}},
        {"0 << /S /D /St 4 0 R >>", 1, {"1"}},
        // A huge start is clamped and falls back to decimal instead of a giant Roman or letter label.
        {"0 << /S /r /St 9223372036854775807 >>", 2, {"4294967295", "4294967296"}},
        {"0 << /S /A /St 1000000 >>", 1, {"1000000"}},
        {"0 << /S /r /St 9999 >>", 2, {"mmmmmmmmmcmxcix", "10000"}},
    };
    for (const Case& c : cases) {
        // The extra object holds 7 and has the number 4 in a file of one page, which is the row
        // whose /St is 4 0 R. Its expected label is 1, not 7: a start given by reference is not
        // followed.
        const std::string pdf = doc_pdf(fmt::format("/PageLabels << /Nums [{}] >>", c.nums), c.pages, {}, {"7"});
        EXPECT_EQ(labels_of(report_of(pdf)), c.labels) << c.nums;
    }
    // Zero has no Roman form and gives an empty text. The limit is inclusive: 9999 is still
    // written in Roman letters, with one m per thousand, and the number after it comes back as
    // decimal digits.
    EXPECT_EQ(pagetree::roman_lower(0), "");
    EXPECT_EQ(pagetree::roman_lower(4000), "mmmm");
    EXPECT_EQ(pagetree::roman_lower(pagetree::kMaxRomanLabel + 1), "10000");
}

TEST(PageLabels, DeepAndLoopingTrees) {
    // A /Kids chain 40 levels deep: the leaf with a label is below level 32 and ignored.
    std::vector<std::string> more;
    const std::size_t first = 4;  // catalog, pages, one page
    // Object 4 + d points to the next one, and the last of the 40 holds the single range. Had the
    // walk reached it, the page would be labelled i, so the expected 1 is what proves the depth
    // limit.
    for (std::size_t d = 0; d < 40; ++d)
        more.push_back(d + 1 < 40 ? fmt::format("<< /Kids [{} 0 R] >>", first + d + 1) : "<< /Nums [0 << /S /r >>] >>");
    EXPECT_EQ(labels_of(report_of(doc_pdf(fmt::format("/PageLabels {} 0 R", first), 1, {}, more))),
              std::vector<std::string>{"1"});
    // A node that lists itself as a kid.
    EXPECT_EQ(labels_of(report_of(doc_pdf("/PageLabels 4 0 R", 1, {}, {"<< /Kids [4 0 R] /Nums [0 << /S /R >>] >>"}))),
              std::vector<std::string>{"I"});
}

TEST(DisplayDate, Forms) {
    // Twelve digits are enough for a display form. Seconds and the time zone are dropped without
    // any conversion, and a repeated D: prefix is skipped. The digits are not checked as a
    // calendar date: 202413991200 becomes month 13, day 99. A value with too few digits, such as
    // D:2024, comes back unchanged, prefix included.
    const std::pair<const char*, const char*> cases[] = {
        {"D:20240131235959+01'00'", "2024-01-31 23:59"},
        {"D:D:20240131235959Z", "2024-01-31 23:59"},
        {"D:2024", "D:2024"},
        {"202413991200", "2024-13-99 12:00"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(display_date(in), out) << in;
}

TEST(Outline, LoopsStopAndActionsGivePages) {
    // The pages are objects 3 and 4, the outline root is 5 and its items are 6 and 7. Item 6 has a
    // /Dest that names nothing, so its page must come from the /A action. Item 7 points back to 6
    // through /Next and to itself through /First, two loops that would make the walk endless if
    // visited items were not remembered.
    const std::string pdf = doc_pdf("/Outlines 5 0 R", 2, {},
                                    {
                                        "<< /First 6 0 R /Count 2 >>",
                                        "<< /Title (One) /Dest (nowhere) /A << /S /GoTo /D [4 0 R /Fit] >> /Next 7 0 R >>",
                                        "<< /Title (\\000 Two \\000) /Dest [3 0 R /Fit] /Next 6 0 R /First 7 0 R >>",
                                    });
    const DocumentReport r = report_of(pdf);
    // Two entries mean that both loops were cut. The ASSERT also guards the indexing below.
    ASSERT_EQ(r.outline.size(), 2u);
    EXPECT_EQ(r.outline[0].title, "One");
    EXPECT_EQ(r.outline[0].page, 1u);
    EXPECT_EQ(r.outline[1].title, "Two");
    EXPECT_EQ(r.outline[1].page, 0u);
    EXPECT_TRUE(r.outline[1].children.empty());  // its /First was seen already
}

TEST(Annotations, SortedListsAndLinks) {
    // The places in this array matter, since an annotation's index counts the entries that the
    // lists leave out too: 0 link, 1 popup, 2 text, 3 widget, 4 file attachment, 5 free text, 6 to
    // 8 links. The link to (missing) and the one without a /Rect must not show up in the report.
    const std::string annots =
        "/Annots [ << /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (https://a.example/) >> >>"
        " << /Subtype /Popup >> << /Subtype /Text /Rect [0 500 10 510] /F 132 /M (D:20240131235959) >>"
        " << /Subtype /Widget >> << /Subtype /FileAttachment /Rect [0 700 10 710] /Contents (notes)"
        "    /FS << /F (../../etc/evil.txt) /EF << /F 5 0 R >> >> >>"
        " << /Subtype /FreeText /Rect [612 792 0 0] /C [1 0 0] /DA (x 0.5 1 rg /Helv 12 Tf) /QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12] >>"
        " << /Subtype /Link /Rect [0 0 1 1] /A << /S /JavaScript /JS (1) >> >>"
        " << /Subtype /Link /Rect [0 0 1 1] /Dest (missing) >>"
        " << /Subtype /Link /A << /S /URI /URI (x) >> >> ]";
    // Object 5 is the embedded file. It claims a /Size of 1000 but holds the five bytes of hello,
    // so the checks can tell the reported size, taken from /Params, from the bytes that the reader
    // delivers.
    const std::string pdf = doc_pdf("", 2, {annots, "/Annots [<< /Subtype /Link /Rect [0 0 5 5] /Dest [3 0 R] >>]"},
                                    {"<< /Length 5 /Params << /Size 1000 >> >>\nstream\nhello\nendstream"});
    const DocumentReport r = report_of(pdf);
    // Three links remain: the URI and the JavaScript action of page 0, then the link of page 1.
    // The links come in page order and are not sorted by height as the comments are.
    ASSERT_EQ(r.links.size(), 3u);
    EXPECT_EQ(r.links[0].target.kind, LinkTarget::Kind::Uri);
    EXPECT_EQ(r.links[0].target.text, "https://a.example/");
    EXPECT_EQ(r.links[1].target.kind, LinkTarget::Kind::Action);
    EXPECT_EQ(r.links[1].target.text, "JavaScript");
    EXPECT_TRUE(r.links[1].target.named.empty());
    EXPECT_EQ(r.links[2].page, 1u);
    EXPECT_EQ(r.links[2].target.page, 0u);
    EXPECT_TRUE(r.has_javascript);

    // Comments on a page are ordered by their top edge, highest first: 792, 710, 510. Links,
    // popups and widgets are not among them.
    ASSERT_EQ(r.annotations.size(), 3u);
    EXPECT_EQ(r.annotations[0].subtype, "FreeText");  // top 792
    // The /Rect was written as [612 792 0 0]; the report puts the smaller coordinates first.
    EXPECT_EQ(r.annotations[0].rect, (Box{0, 0, 612, 792}));
    // The rg operands in /DA win over the red of /C, and the operand x, which is no number, counts
    // as 0.
    EXPECT_EQ(r.annotations[0].color, (std::array<float, 3>{0, 0.5f, 1}));
    // Each quadrilateral takes eight numbers. The twelve in the file make one, and the four left
    // over are dropped.
    EXPECT_EQ(r.annotations[0].quad_points.size(), 1u);
    EXPECT_EQ(r.annotations[1].subtype, "FileAttachment");
    EXPECT_EQ(r.annotations[1].index, 4u);
    EXPECT_EQ(r.annotations[2].subtype, "Text");
    EXPECT_EQ(r.annotations[2].index, 2u);
    // The /F value 132 is 128 + 4, and 128 is the PDF flag for a locked annotation.
    EXPECT_TRUE(r.annotations[2].locked);
    EXPECT_EQ(r.annotations[2].modified, "2024-01-31 23:59");

    ASSERT_EQ(r.attachments.size(), 1u);
    EXPECT_EQ(r.attachments[0].name, "../../etc/evil.txt");  // data only; savers must clean it
    EXPECT_EQ(r.attachments[0].size, 1000u);
    auto bytes = read_attachment(to_bytes(pdf), std::nullopt, r.attachments[0]);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "hello");

    AttachmentInfo wrong = r.attachments[0];
    // The steps below build on one another: the annotation index stays at 99 while the page is set
    // to 7, so the second error shows that the page is looked up before the annotation. The last
    // source names an embedded file in a document whose catalog has no /Names at all.
    wrong.source.annotation = 99;
    EXPECT_EQ(read_attachment(to_bytes(pdf), std::nullopt, wrong).error(), "annotation not found");
    wrong.source.page = 7;
    EXPECT_EQ(read_attachment(to_bytes(pdf), std::nullopt, wrong).error(), "page not found");
    wrong.source = AttachmentSource::embedded_file("x");
    EXPECT_EQ(read_attachment(to_bytes(pdf), std::nullopt, wrong).error(), "no /Names");
}

TEST(Annotations, ManyPagesListInPageOrderWhicheverWayTheyAreRead) {
    // Read from the bytes (only the entries the report reads) and through a model (whole objects).
    constexpr std::size_t kPages = 700;
    std::vector<std::string> extra, more;
    for (std::size_t i = 0; i < kPages; ++i) {
        // The notes follow the pages, so the first one is object 3 + 700 = 703. The number must be
        // taken before the push_back below, while more.size() still counts the earlier notes
        // alone.
        const std::size_t note = 3 + kPages + more.size();
        // The tops vary between 10 and 16 from page to page. If comments were sorted by height
        // across the whole document rather than within a page, the page order checked below would
        // break.
        more.push_back(fmt::format("<< /Subtype /Text /Rect [0 {} 10 {}] /Contents (note {}) >>", i % 7, i % 7 + 10, i));
        // Each page links to the next and the last one back to the first. Pages 99, 199 and so on
        // to 699 carry a second link with a script, which comes after the first in the array.
        extra.push_back(fmt::format("/Annots [<< /Subtype /Link /Rect [0 0 5 5] /Dest [{} 0 R /Fit] >> {} 0 R{}]",
                                    3 + (i + 1) % kPages, note,
                                    i % 100 == 99 ? " << /Subtype /Link /Rect [0 0 1 1] /A << /S /JavaScript /JS (1) >> >>" : ""));
    }
    const std::string pdf = doc_pdf("", kPages, extra, more);
    const DocumentReport fresh = report_of(pdf);
    auto model = cos::Document::load(to_bytes(pdf));
    ASSERT_TRUE(model);
    auto through_model = inspect_document(*model, std::nullopt);
    ASSERT_TRUE(through_model);
    // The cast gives both list elements the same type; without it the braces would mix a const and
    // a non-const pointer, and the loop's type could not be deduced.
    for (const DocumentReport* r : {&fresh, static_cast<const DocumentReport*>(&*through_model)}) {
        // 700 page links and 7 script links make 707.
        ASSERT_EQ(r->links.size(), kPages + kPages / 100);
        ASSERT_EQ(r->annotations.size(), kPages);
        EXPECT_TRUE(r->has_javascript);
        // k is the position of the first link of page i. It moves on by two after a page with a
        // script link, so that link is counted but its target is not compared here.
        std::size_t k = 0;
        for (std::size_t i = 0; i < kPages; ++i) {
            EXPECT_EQ(r->links[k].page, i);
            EXPECT_EQ(r->links[k].target.page, (i + 1) % kPages);
            k += i % 100 == 99 ? 2 : 1;
            EXPECT_EQ(r->annotations[i].page, i);
            EXPECT_EQ(r->annotations[i].contents, fmt::format("note {}", i));
        }
    }
}

TEST(Annotations, FreeTextColours) {
    // /C is red in each file, so blue or a green and blue mix can only have come from /DA.
    // Operands are taken from the front, and those not given are 0: a lone 1 before rg is red.
    const std::pair<const char*, std::array<float, 3>> cases[] = {
        {"(0 0 1 rg /Helv 12 Tf)", {0, 0, 1}},
        {"(1 rg)", {1, 0, 0}},
        {"(x 0.5 1 rg)", {0, 0.5f, 1}},
    };
    for (const auto& [da, colour] : cases) {
        const DocumentReport r = report_of(
            doc_pdf("", 1, {fmt::format("/Annots [<< /Subtype /FreeText /C [1 0 0] /DA {} >>]", da)}));
        ASSERT_EQ(r.annotations.size(), 1u);
        EXPECT_EQ(r.annotations[0].color, colour) << da;
    }
    // Two numbers in /C make no RGB colour, and the optional stays empty rather than being filled
    // up with zeros.
    EXPECT_FALSE(report_of(doc_pdf("", 1, {"/Annots [<< /Subtype /Square /C [1 0] >>]"})).annotations[0].color);
}

TEST(EmbeddedFiles, NameTreeAndReadingOrder) {
    // /F and /UF differ: the report sizes /F, the reader delivers /UF.
    const std::string pdf = doc_pdf(
        "/Names << /EmbeddedFiles << /Names [(a.txt) << /UF (a.txt) /EF << /F 4 0 R /UF 5 0 R >> >>"
        " (a.txt) << /EF << /F 5 0 R >> >>] >> /JavaScript << >> >>",
        1, {}, {"<< /Length 3 >>\nstream\nabc\nendstream", "<< /Length 5 >>\nstream\nfirst\nendstream"});
    // Object 4 has 3 bytes and object 5 has 5, so a size of 3 can only come from the /F entry of
    // the first file. The two equal keys are both listed; the tree is not reduced to distinct
    // names.
    const DocumentReport r = report_of(pdf);
    ASSERT_EQ(r.attachments.size(), 2u);
    EXPECT_EQ(r.attachments[0].size, 3u);
    // The second file specification holds neither /F nor /UF as a name, so the key of the tree is
    // used.
    EXPECT_EQ(r.attachments[1].name, "a.txt");
    // An empty /JavaScript tree in /Names is enough to set the flag; no script needs to be found
    // in it.
    EXPECT_TRUE(r.has_javascript);
    auto bytes = read_attachment(to_bytes(pdf), std::nullopt, r.attachments[1]);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "first");
}

TEST(EmbeddedFiles, TreeNodesEnteredOnceAndKeysThatAreNoText) {
    // The kid leads back to the root: its pair is listed once. A name key lists the file unnamed.
    const std::string pdf = doc_pdf("/Names << /EmbeddedFiles 4 0 R >>", 1, {},
                                    {"<< /Names [(a.txt) << /F (a.txt) >> /k << >>] /Kids [5 0 R] >>",
                                     "<< /Names [(b.txt) << /UF (b.txt) >>] /Kids [4 0 R] >>"});
    const DocumentReport r = report_of(pdf);
    // A node's own pairs come before those of its kids: a.txt and the unnamed file from object 4,
    // then b.txt from object 5. A fourth entry would mean that the way back to object 4 had been
    // taken.
    ASSERT_EQ(r.attachments.size(), 3u);
    EXPECT_EQ(r.attachments[0].name, "a.txt");
    EXPECT_EQ(r.attachments[1].name, "");
    EXPECT_EQ(r.attachments[2].name, "b.txt");
    // The specification of b.txt has a name but no /EF. It is listed all the same, and reading it
    // must explain that the bytes are elsewhere.
    auto bytes = read_attachment(to_bytes(pdf), std::nullopt, r.attachments[2]);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), "the file is not embedded (external reference)");
    // Looking for a name that is absent takes the search through the whole looping tree, so this
    // also shows that the reader's own walk ends.
    bytes = read_attachment(to_bytes(pdf), std::nullopt, AttachmentInfo{.source = AttachmentSource::embedded_file("c")});
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), "attachment not found");
}

TEST(EmbeddedFiles, AnAttachmentCommentsFileAsTheListAndTheReaderTakeIt) {
    // One page with a file attachment comment whose /FS is `spec`; object 4 follows the page.
    struct Case {
        std::string spec, name;
        std::optional<std::uint64_t> size;
        std::string read;  // the bytes, or the error
    };
    // Object 4 is the stream hello and object 5 a plain string. A specification with no /EF counts
    // as an external reference, while an empty /EF is a different error. Where no stream can be
    // reached the size is left out, not reported as 0. For a /FS that is a bare string the list
    // takes the comment's text, note, as the name and the reader refuses it.
    const std::vector<Case> cases = {
        {"<< /F (a.txt) /EF << /F 4 0 R >> >>", "a.txt", 5, "hello"},
        {"<< /UF (u.txt) /EF << /UF 4 0 R >> >>", "u.txt", 5, "hello"},
        {"<< /F (a.txt) >>", "a.txt", std::nullopt, "the file is not embedded (external reference)"},
        {"<< /F (a.txt) /EF << >> >>", "a.txt", std::nullopt, "no embedded stream"},
        {"<< /F (a.txt) /EF << /F 5 0 R >> >>", "a.txt", std::nullopt, "expected a stream, found a string"},
        {"(a.txt)", "note", std::nullopt, "bad file specification"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const std::string pdf =
            doc_pdf("", 1, {fmt::format("/Annots [<< /Subtype /FileAttachment /Rect [0 0 9 9] /Contents (note) /FS {} >>]", c.spec)},
                    {"<< /Length 5 >>\nstream\nhello\nendstream", "(not a stream)"});
        const DocumentReport r = report_of(pdf);
        // Even a comment whose file cannot be read must be listed, since the error comes up when
        // its bytes are asked for.
        ASSERT_EQ(r.attachments.size(), 1u);
        EXPECT_EQ(r.attachments[0].name, c.name);
        EXPECT_EQ(r.attachments[0].size, c.size);
        const auto bytes = read_attachment(to_bytes(pdf), std::nullopt, r.attachments[0]);
        // Content and error text share one expected string, so a row fails if the reader succeeds
        // where it should refuse, or the other way round.
        EXPECT_EQ(bytes ? std::string(bytes->begin(), bytes->end()) : bytes.error(), c.read);
    }
}

TEST(Fields, RowsOfTheFormModelsWalk) {
    // The tree is the form model's: a direct field is no field, /Ff may be a whole real, a /T
    // kid found only by value is none; a node without /FT still gets a row, as Other.
    const std::string pdf = doc_pdf(
        "/AcroForm << /Fields [5 0 R 6 0 R << /T (direct) /FT /Tx /Rect [0 0 1 1] >> 7 0 R] >>", 1,
        {"/Annots [8 0 R]"},
        {"", "<< /T (push) /FT /Btn /Ff 65536.0 /Rect [0 0 5 5] >>", "<< /T (bare) /Rect [0 0 1 1] /V /Off >>",
         "<< /T (c) /FT /Ch /Kids [8 0 R << /T (lost) >>] /V (x) >>", "<< /Rect [1 2 3 4] /P 3 0 R >>"});
    const DocumentReport r = report_of(pdf);
    // Of the four entries in /Fields three remain: the one written directly in the array is left
    // out, and so is (lost), a kid of field 7 that is no object of its own.
    ASSERT_EQ(r.fields.size(), 3u);
    EXPECT_EQ(r.fields[0].name, "push");
    // 65536 is the push button flag of /Ff. It is written as 65536.0 here, and reading whole
    // integers alone would miss it and give another kind of button.
    EXPECT_EQ(r.fields[0].kind, FieldKind::PushButton);
    // The field has no /P and is not in the page's /Annots, so its page stays unknown and must not
    // default to page 0.
    EXPECT_FALSE(r.fields[0].page);
    EXPECT_EQ(r.fields[1].name, "bare");
    EXPECT_EQ(r.fields[1].kind, FieldKind::Other);
    EXPECT_EQ(r.fields[1].value, "Off");
    EXPECT_EQ(r.fields[2].name, "c");
    EXPECT_EQ(r.fields[2].kind, FieldKind::ListBox);
    // Page and rectangle come from the widget, object 8, while name, kind and value come from its
    // parent.
    EXPECT_EQ(r.fields[2].page, 0u);
    EXPECT_EQ(r.fields[2].rect, (Box{1, 2, 3, 4}));
    EXPECT_EQ(r.fields[2].value, "x");
}

TEST(Fields, NamesKindsValues) {
    // Objects 5, 6 and 7 nest as a, b and c. Object 7 has no /FT and takes /Tx from the top of the
    // chain. Object 5 is also listed a second time at the end of /Fields.
    const std::string pdf = doc_pdf(
        "/AcroForm << /Fields [5 0 R 8 0 R 9 0 R 10 0 R 5 0 R] >>", 1,
        {"/Annots [7 0 R]"},
        {"", "<< /T (a) /FT /Tx /Kids [6 0 R] >>", "<< /T (b) /Kids [7 0 R] >>",
         "<< /T (c) /Rect [0 0 10 10] /V (hi) /TU (tip) >>",
         "<< /T (r) /FT /Btn /Ff 49152 /Rect [0 0 1 1] /P 3 0 R >>",
         "<< /T (s) /FT /Sig /V << >> /Rect [0 0 1 1] /AA << >> >>",
         "<< /T (l) /FT /Ch /V [(a) (b)] >>"});
    const DocumentReport r = report_of(pdf);
    // The repeated 5 0 R adds no row, so five entries give four fields.
    ASSERT_EQ(r.fields.size(), 4u);
    EXPECT_EQ(r.fields[0].name, "a.b.c");
    EXPECT_EQ(r.fields[0].kind, FieldKind::Text);
    EXPECT_EQ(r.fields[0].value, "hi");
    EXPECT_EQ(r.fields[0].tooltip, "tip");
    EXPECT_EQ(r.fields[0].page, 0u);  // found through the page's /Annots
    // 49152 is 32768 + 16384, the radio button flag and the one that keeps a chosen button from
    // being switched off.
    EXPECT_EQ(r.fields[1].kind, FieldKind::RadioButton);
    EXPECT_EQ(r.fields[1].page, 0u);
    // A signature field whose /V is a dictionary shows as signed, even where that dictionary is
    // empty.
    EXPECT_EQ(r.fields[2].value, "signed");
    EXPECT_TRUE(r.fields[2].has_actions);
    EXPECT_EQ(r.fields[3].kind, FieldKind::ListBox);
    // Several chosen values are joined with a comma and a space.
    EXPECT_EQ(r.fields[3].value, "a, b");
    // The /AA of the signature field is the one trace of actions in this file, so it alone raises
    // the flag for the document, though it is empty.
    EXPECT_TRUE(r.has_javascript);
}

TEST(Layers, VisibilityFromDefaultConfiguration) {
    struct Case {
        std::string d;
        std::vector<bool> visible;
    };
    // The first row starts with everything off and turns object 4 on. In the second, object 4 is
    // in both lists and ends up hidden: /OFF wins over /ON. Without a /D all layers are visible.
    const Case cases[] = {
        {"/D << /BaseState /OFF /ON [4 0 R] >>", {true, false}},
        {"/D << /OFF [4 0 R] /ON [4 0 R] >>", {false, true}},
        {"", {true, true}},
    };
    for (const Case& c : cases) {
        const DocumentReport r = report_of(doc_pdf(
            fmt::format("/OCProperties << /OCGs [4 0 R 5 0 R << /Name (direct) >>] {} >>", c.d), 1, {},
            {"<< /Type /OCG /Name (One) >>", "<< /Type /OCG >>"}));
        // The third group is written directly in the array, so no /ON or /OFF list could refer to
        // it, and it is not listed.
        ASSERT_EQ(r.layers.size(), 2u) << c.d;
        EXPECT_EQ(r.layers[0].name, "One");
        EXPECT_EQ(r.layers[1].name, "Layer");
        EXPECT_EQ(r.layers[0].visible, c.visible[0]) << c.d;
        EXPECT_EQ(r.layers[1].visible, c.visible[1]) << c.d;
    }
}

TEST(Fonts, SubsetsEmbeddingAndOrder) {
    // Fonts 5 to 8 are Arial with a subset prefix, Zeta, Arial with another prefix, and plain
    // Arial. Object 9 does not exist: a font counts as embedded because its descriptor has a font
    // file entry, and that entry is not followed.
    const std::string pdf = doc_pdf(
        "", 2,
        {"/Resources << /Font << /F2 6 0 R /F1 5 0 R /F3 << /Subtype /Type3 >> >> >>",
         "/Resources << /Font << /A 7 0 R /B 8 0 R /C << /Subtype /Type1 /BaseFont /abcdef+Arial >> >> >>"},
        {"<< /Subtype /TrueType /BaseFont /ABCDEF+Arial /FontDescriptor << /FontFile2 9 0 R >> >>",
         "<< /Subtype /Type0 /BaseFont /Zeta /Encoding /Identity-H /DescendantFonts [<< /FontDescriptor << /FontFile2 9 0 R >> >>] >>",
         "<< /Subtype /TrueType /BaseFont /GHIJKL+Arial /FontDescriptor << /FontFile2 9 0 R >> >>",
         "<< /Subtype /TrueType /BaseFont /Arial >>"});
    const DocumentReport r = report_of(pdf);
    // Six fonts are used but five are listed. Objects 5 and 7 differ in their six-letter prefix
    // alone, which is cut off, so they become one row. Names sort by byte value: the bracket of
    // (unnamed) comes before capitals, and capitals before small letters.
    ASSERT_EQ(r.fonts.size(), 5u);
    EXPECT_EQ(r.fonts[0].name, "(unnamed)");
    EXPECT_TRUE(r.fonts[0].embedded);  // Type3
    EXPECT_EQ(r.fonts[1].name, "Arial");
    // Of two rows with the same name, the embedded subset comes before the plain font.
    EXPECT_TRUE(r.fonts[1].subset && r.fonts[1].embedded);
    EXPECT_EQ(r.fonts[2].name, "Arial");
    EXPECT_FALSE(r.fonts[2].embedded);
    EXPECT_EQ(r.fonts[3].name, "Zeta");
    EXPECT_EQ(r.fonts[3].encoding, "Identity-H");
    EXPECT_TRUE(r.fonts[3].embedded);
    // A subset prefix has six capital letters; in small letters it is part of the name and stays.
    EXPECT_EQ(r.fonts[4].name, "abcdef+Arial");
}

TEST(Fonts, SharedResourcesFontListsAndFontsOfTheirOwn) {
    // Pages sharing a resources object and a font list by reference, fonts met twice, a reference
    // to a reference, and descriptors, descendants and encodings that are objects of their own.
    const std::string pdf = doc_pdf(
        "", 4, {"/Resources 7 0 R", "/Resources 7 0 R", "/Resources << /Font 8 0 R >>", "/Resources << /Font 8 0 R >>"},
        {"<< /Font << /A 9 0 R /B 10 0 R >> /XObject << /X 99 0 R >> /ProcSet [/PDF] >>",
         "<< /C 9 0 R /D 11 0 R /E 12 0 R /F 20 0 R >>",
         "<< /Subtype /TrueType /BaseFont /ABCDEF+Sans /FontDescriptor 13 0 R /Widths [1 2 3] >>",
         "<< /Subtype /Type1 /BaseFont /Serif /Encoding 14 0 R >>",
         "15 0 R",
         "<< /Subtype /Type0 /BaseFont /Mono /Encoding /Identity-H /DescendantFonts 16 0 R >>",
         "<< /Type /FontDescriptor /FontFile3 17 0 R /Flags 4 >>",
         "<< /Type /Encoding /Differences [1 /a] >>",
         "<< /Subtype /TrueType /BaseFont /Dup /FontDescriptor << /FontFile 17 0 R >> >>",
         "[18 0 R]",
         "<< /Length 0 >>",
         "<< /Subtype /CIDFontType2 /FontDescriptor 19 0 R >>",
         "<< /Type /FontDescriptor /FontFile2 17 0 R >>",
         "<< /Subtype /Type0 /BaseFont /Cmap /Encoding 21 0 R >>",
         "<< /Length 3 >>\nstream\nabc\nendstream"});
    auto model = cos::Document::load(to_bytes(pdf));
    ASSERT_TRUE(model);
    auto through_model = inspect_document(*model, std::nullopt);
    ASSERT_TRUE(through_model);
    const DocumentReport fresh = report_of(pdf);
    for (const DocumentReport* r : {static_cast<const DocumentReport*>(&*through_model), &fresh}) {
        struct Expected {
            const char* name;
            const char* subtype;
            std::optional<std::string> encoding;
            bool embedded, subset;
        };
        // An /Encoding that is a name is shown as it is. A dictionary of differences gives Custom,
        // a CMap stream Embedded CMap, and no entry leaves the optional empty. The font Cmap has
        // no descendant fonts and therefore no font program, so it is not embedded even though its
        // encoding is.
        const Expected expected[] = {{"Cmap", "Type0", "Embedded CMap", false, false},
                                     {"Dup", "TrueType", std::nullopt, true, false},
                                     {"Mono", "Type0", "Identity-H", true, false},
                                     {"Sans", "TrueType", std::nullopt, true, true},
                                     {"Serif", "Type1", "Custom", false, false}};
        ASSERT_EQ(r->fonts.size(), std::size(expected));
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(r->fonts[i].name, expected[i].name);
            EXPECT_EQ(r->fonts[i].subtype, expected[i].subtype);
            EXPECT_EQ(r->fonts[i].encoding, expected[i].encoding);
            EXPECT_EQ(r->fonts[i].embedded, expected[i].embedded);
            EXPECT_EQ(r->fonts[i].subset, expected[i].subset);
        }
    }
}

TEST(Fonts, ObjectsReadForAFewEntriesAsWholeObjectsReadThem) {
    // One page whose resources are object 4; each case gives objects 4 on and the fonts listed.
    struct Listed {
        const char* name;
        bool embedded;
    };
    // Each row is a place where a reader that picks out a few entries could part from one that
    // parses the whole object. In the first, /Font is set twice and the later value, with font 6,
    // counts; its /FontDescriptor is doubled too, and the later one, object 8, has no font
    // program, hence false. In the last, the array in object 5 is no font, while Desc has a string
    // for a descriptor and is embedded through its descendant, object 7.
    const struct Case {
        const char* what;
        std::vector<std::string> objects;
        std::vector<Listed> fonts;
    } cases[] = {
        {"a key set twice takes its last value",
         {"<< /Font << /A 5 0 R >> /ProcSet [/PDF] /Font << /B 6 0 R >> >>", "<< /Subtype /Type1 /BaseFont /Early >>",
          "<< /Subtype /TrueType /BaseFont /Late /FontDescriptor 7 0 R /FontDescriptor 8 0 R >>",
          "<< /FontFile2 9 0 R >>", "<< /Flags 4 >>", "<< /Length 0 >>"},
         {{"Late", false}}},
        {"a font listed twice under one name takes its last value",
         {"<< /Font << /A 5 0 R /B 6 0 R /A 6 0 R >> >>", "<< /Subtype /Type1 /BaseFont /Early >>",
          "<< /Subtype /Type1 /BaseFont /Late >>"},
         {{"Late", false}}},
        {"a program entry null or without a value is there",
         {"<< /Font << /A 5 0 R /B 6 0 R >> >>", "<< /Subtype /Type1 /BaseFont /Nulled /FontDescriptor 7 0 R >>",
          "<< /Subtype /Type1 /BaseFont /Bare /FontDescriptor 8 0 R >>", "<< /FontFile null >>", "<< /FontFile3 >>"},
         {{"Bare", true}, {"Nulled", true}}},
        {"a stream descriptor, a font that is a stream, resources that are a reference",
         {"5 0 R", "<< /Font << /A 6 0 R /B 7 0 R >> >>",
          "<< /Subtype /Type1 /BaseFont /Streamed /FontDescriptor 8 0 R >>",
          "<< /Subtype /Type1 /BaseFont /Itself /Length 0 >>\nstream\n\nendstream",
          "<< /FontFile 9 0 R /Length 0 >>\nstream\n\nendstream", "<< /Length 0 >>"},
         {{"Itself", false}, {"Streamed", true}}},
        {"entries that are no dictionary",
         {"<< /Font << /A 5 0 R /B 6 0 R /C 7 0 R >> >>", "[1 2]",
          "<< /Subtype /Type0 /BaseFont /Desc /FontDescriptor 8 0 R /DescendantFonts [7 0 R] >>",
          "<< /FontDescriptor << /FontFile2 9 0 R >> >>", "(text)"},
         {{"(unnamed)", true}, {"Desc", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DocumentReport r = report_of(doc_pdf("", 1, {"/Resources 4 0 R"}, c.objects));
        // The count matters as much as the names: an entry that should have been passed over, such
        // as Early, would show up as an additional row.
        ASSERT_EQ(r.fonts.size(), c.fonts.size());
        for (std::size_t i = 0; i < c.fonts.size(); ++i) {
            EXPECT_EQ(r.fonts[i].name, c.fonts[i].name) << i;
            EXPECT_EQ(r.fonts[i].embedded, c.fonts[i].embedded) << i;
        }
    }
}

TEST(Report, ObjectLayerReadsPageBoxesAsTheInterpreterDoes) {
    struct Case {
        std::string name;
        std::string pdf;
        bool object_layer;  // whether the boxes may come from the object layer alone
    };
    // The middle node of the nested case: its page, object 4, takes the rotation and crop box from
    // here and the media box from object 2, one level further up.
    const std::string inner =
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /Rotate 270 /CropBox [10 10 300 400] >>";
    // In the first row the crop box of the second page is object 6, whose last number is itself a
    // reference to object 7, giving [5 5 100 50]. The rows marked false are trees where the object
    // layer has to decline: a /Count above the number of kids, a null where an inherited value may
    // be meant, and pages that are each other's parent.
    const Case cases[] = {
        {"inherited and own", doc_pdf("", 3, {"/Rotate -90", "/MediaBox [612 792 0 0] /CropBox 6 0 R", "/Rotate 45.0"},
                                      {"[5 5 100 7 0 R]", "50"}),
         true},
        {"odd values", doc_pdf("", 3, {"/MediaBox [0 0 (a) 300]", "/MediaBox [0 0 300]", "/CropBox << >> /Rotate 540"}),
         true},
        {"nested node", build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 500 600] >>", inner,
                                   "<< /Type /Page /Parent 3 0 R >>"}),
         true},
        {"counts that do not add up", build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                 "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 500 600] >>",
                                                 "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 2 >>",
                                                 "<< /Type /Page /Parent 2 0 R /Rotate 90 >>",
                                                 "<< /Type /Page /Parent 3 0 R >>"}),
         false},
        {"null attribute", doc_pdf("", 1, {"/MediaBox null"}), false},
        // Pages sharing parents, each holding other keys of its own.
        {"shared parents", build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 6 /MediaBox [0 0 500 600] /Rotate 90 >>",
                                      "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R 7 0 R] /Count 3 /CropBox [10 10 300 400] >>",
                                      "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R 9 0 R 10 0 R] /Count 3 >>",
                                      "<< /Type /Page /Parent 3 0 R >>",
                                      "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 250] >>",
                                      "<< /Type /Page /Parent 3 0 R /Rotate 180 >>",
                                      "<< /Type /Page /Parent 4 0 R /CropBox [5 5 100 100] >>",
                                      "<< /Type /Page /Parent 4 0 R >>",
                                      "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 300 300] /Rotate 270 >>"}),
         true},
        {"null attribute of a shared parent", build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                         "<< /Type /Pages /Kids [3 0 R] /Count 2 /MediaBox [0 0 500 600] >>",
                                                         "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /CropBox null >>",
                                                         "<< /Type /Page /Parent 3 0 R /CropBox [0 0 9 9] >>",
                                                         "<< /Type /Page /Parent 3 0 R >>"}),
         false},
        {"parent loop", doc_pdf("", 2, {"/Parent 4 0 R /MediaBox 9 0 R", "/Parent 3 0 R"}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = to_bytes(c.pdf);
        auto doc = cos::Document::load(bytes);
        ASSERT_TRUE(doc);
        auto ours = detail::object_layer_boxes(*doc, pagetree::list_pages(*doc));
        // Declining is checked as strictly as answering. An answer for a row marked false is a
        // failure even if its boxes happen to be right.
        EXPECT_EQ(ours.has_value(), c.object_layer);
        // The last argument is true here because the boxes of the single pages are compared; the
        // tests that need the version and page count alone pass false.
        const detail::InterpreterView theirs = detail::open_for_inspection(bytes, std::nullopt, true);
        // Where the object layer declines there is nothing to compare, and the interpreter's
        // status does not matter for that row.
        if (!ours) continue;
        ASSERT_EQ(theirs.status, detail::InterpreterView::Status::Ok);
        ASSERT_EQ(ours->size(), theirs.pages.size());
        for (std::size_t i = 0; i < ours->size(); ++i) {
            const auto &a = (*ours)[i], &b = theirs.pages[i];
            EXPECT_EQ(a.quarter_turns, b.quarter_turns) << "page " << i + 1;
            for (std::size_t k = 0; k < 4; ++k) {
                // The values must be exactly equal, with no tolerance. NaN is unequal to itself,
                // so a coordinate that both sides read as NaN needs its own clause to count as a
                // match.
                EXPECT_TRUE(a.media[k] == b.media[k] || (std::isnan(a.media[k]) && std::isnan(b.media[k])))
                    << "page " << i + 1 << " media " << k << ": " << a.media[k] << " vs " << b.media[k];
                EXPECT_TRUE(a.crop[k] == b.crop[k] || (std::isnan(a.crop[k]) && std::isnan(b.crop[k])))
                    << "page " << i + 1 << " crop " << k << ": " << a.crop[k] << " vs " << b.crop[k];
            }
        }
    }
}

// A damaged page box is read as the interpreter shows the page: the first four elements, any that
// is no number as 0. The report's size is then that of the boxes' intersection, A4 where it has no
// width or height.
TEST(Report, DamagedPageBoxesReadAsThePageIsShown) {
    constexpr float kA4W = static_cast<float>(pagetree::kA4Width), kA4H = static_cast<float>(pagetree::kA4Height);
    struct Case {
        const char* media;
        const char* extra;
        // The size as the page is shown, after rotation: the row with /Rotate 90 swaps it to 792
        // by 612.
        std::array<float, 2> size;
        // The box before rotation, lower corner first. For [10 20 300 null] the null is 0 and the
        // edges are put in order, giving {10, 0, 300, 20} and a size of 290 by 20. A crop box of
        // [700 700 800 800] starts right of the media box's edge at 612, so the right side is
        // raised to 700, the width is 0 and the size becomes A4.
        Box box;
        bool drawn_so;  // the page is drawn at that size (the interpreter keeps the media box where the crop box misses it)
    } cases[] = {
        {"[0 0 612 792]", "", {612, 792}, {0, 0, 612, 792}, true},
        {"[Tr 0 612 792]", "", {612, 792}, {0, 0, 612, 792}, true},
        {"[612 0 Tr 792]", "", {612, 792}, {0, 0, 612, 792}, true},
        {"[10 20 300 null]", "", {290, 20}, {10, 0, 300, 20}, true},
        {"[0 0 Tr 612 792]", "", {kA4W, kA4H}, {0, 0, 0, 612}, true},
        {"[50 60 700]", "", {650, 60}, {50, 0, 700, 60}, true},
        {"[0 0 300]", "", {kA4W, kA4H}, {0, 0, 300, 0}, true},
        {"[0 0 200 300 5]", "", {200, 300}, {0, 0, 200, 300}, true},
        {"null", "", {kA4W, kA4H}, {0, 0, 0, 0}, true},
        {"5", "/CropBox [0 0 100 100]", {kA4W, kA4H}, {0, 0, 0, 0}, true},
        {"[Tr 0 612 792]", "/Rotate 90", {792, 612}, {0, 0, 612, 792}, true},
        {"[0 0 612 792]", "/CropBox [0 (a) 300 400]", {300, 400}, {0, 0, 300, 400}, true},
        {"[0 0 612 792]", "/CropBox [100 Tr 500 400]", {400, 400}, {100, 0, 500, 400}, true},
        {"[0 0 612 792]", "/CropBox [0 0 /x 300 400]", {kA4W, kA4H}, {0, 0, 0, 300}, false},
        {"[0 0 612 792]", "/CropBox [700 700 800 800]", {kA4W, kA4H}, {700, 700, 700, 792}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("/MediaBox {} {}", c.media, c.extra));
        const std::string pdf = testing::pages_pdf({{testing::show(72, 700, "Box"), c.media, c.extra}});
        const DocumentReport report = report_of(pdf);
        ASSERT_EQ(report.pages.size(), 1u);
        EXPECT_EQ(report.pages[0].size, c.size);
        EXPECT_EQ(report.pages[0].box, c.box);
        // The report is checked for every row, but a row marked false is not drawn, since the
        // interpreter would give another size there.
        if (!c.drawn_so) continue;
        auto doc = TextDocument::open(to_bytes(pdf), {});
        const PageTextResult drawn = doc.page_text(PageJob{0, 9, 0, 0, 0, 0, 0, 1.0f, JobKind::Render});
        ASSERT_FALSE(drawn.error) << *drawn.error;
        // A drawn page has whole pixels and rounds up so that no edge is cut: a width of 595.2756
        // becomes 596.
        EXPECT_EQ(drawn.width, static_cast<std::uint32_t>(std::ceil(c.size[0])));
        EXPECT_EQ(drawn.height, static_cast<std::uint32_t>(std::ceil(c.size[1])));
    }
}

TEST(Report, VersionAndPageCountAsTheInterpreterOpensThem) {
    struct Case {
        std::string name;
        std::string header;  // as long as "%PDF-1.7", so the offsets hold
        std::string catalog;
    };
    // No expected version is written down, as the interpreter's answer is the measure. The rows
    // mix headers that are out of range or not numeric with /Version entries of types other than a
    // plain name.
    const Case cases[] = {
        {"plain", "%PDF-1.7", ""},
        {"two", "%PDF-2.0", ""},
        {"one nine", "%PDF-1.9", ""},
        {"zero nine", "%PDF-0.9", ""},
        {"three", "%PDF-3.0", ""},
        {"odd header", "%PDF-1.x", ""},
        {"header without digits", "%PDF-abc", ""},
        {"catalog name", "%PDF-1.4", "/Version /2.0"},
        {"catalog long name", "%PDF-1.4", "/Version /1.10"},
        {"catalog string", "%PDF-1.4", "/Version (1.7)"},
        {"catalog reference", "%PDF-1.4", "/Version 5 0 R"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With two pages the extra object is number 5, the name that the last row's /Version
        // refers to.
        std::string pdf = doc_pdf(c.catalog, 2, {}, {"/1.6"});
        pdf.replace(0, c.header.size(), c.header);
        const Bytes bytes = to_bytes(pdf);
        const detail::InterpreterView theirs = detail::open_for_inspection(bytes, std::nullopt, false);
        ASSERT_EQ(theirs.status, detail::InterpreterView::Status::Ok);
        const DocumentReport ours = report_of(pdf);
        // The interpreter gives a number, such as 17, which becomes 1.7. Values below 10 or above
        // 99 have no such form and are expected as 1.0.
        EXPECT_EQ(ours.version, version_text(theirs.version));
        EXPECT_EQ(ours.pages.size(), static_cast<std::size_t>(theirs.page_count));
        // Over the loaded document, whose clean reading may leave the interpreter's open out.
        auto model = cos::Document::load(bytes);
        ASSERT_TRUE(model);
        auto through_model = inspect_document(*model, std::nullopt);
        ASSERT_TRUE(through_model) << to_string(through_model.error());
        EXPECT_EQ(through_model->version, ours.version);
        EXPECT_EQ(through_model->pages.size(), ours.pages.size());
    }
    // A count the kids do not reach: the pages are those the kids hold, drawn by their objects.
    const Bytes short_tree_bytes = to_bytes(build_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                       "<< /Type /Pages /Kids [3 0 R] /Count 2 >>",
                                                       "<< /Type /Page /Parent 2 0 R >>"}));
    // The tree claims two pages and holds one. The report follows the kids, and page_objects names
    // the object to draw for each page; here that is object 3.
    auto short_tree = inspect_document(short_tree_bytes, std::nullopt);
    ASSERT_TRUE(short_tree) << to_string(short_tree.error());
    EXPECT_EQ(short_tree->pages.size(), 1u);
    ASSERT_TRUE(short_tree->page_objects);
    ASSERT_EQ(short_tree->page_objects->size(), 1u);
    EXPECT_EQ(short_tree->page_objects->front().object, 3u);
}

// Calls `check(path, bytes)` for each committed seed of the fuzz targets that take whole files.
template <class F>
void for_each_seed(F check) {
    const std::filesystem::path seeds = std::filesystem::path(QW_SOURCE_DIR) / "fuzz" / "seeds";
    for (const char* target : {"inspect_fuzz", "loader_fuzz", "roundtrip_fuzz"}) {
        // A target without a seed directory is passed over, so the callback may not be called at
        // all. Callers count what they compared to notice that.
        if (!std::filesystem::is_directory(seeds / target)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(seeds / target)) {
            // Binary mode keeps the bytes as they are. Where text mode translates line ends, the
            // offsets in a PDF would no longer hold.
            std::ifstream in(entry.path(), std::ios::binary);
            check(entry.path(), to_bytes(std::string{std::istreambuf_iterator<char>(in), {}}));
        }
    }
}

TEST(Report, SeedsReportTheInterpretersVersionAndTheObjectLayersPages) {
    // Damaged, protected and odd files: a report has the version the interpreter's own open gives
    // and the pages the object layer lists, or where it lists none, the interpreter's count.
    int compared = 0;
    for_each_seed([&](const std::filesystem::path& path, const Bytes& bytes) {
        // With allow_no_pages a file without pages still yields a report, so its version and its
        // count can be compared too.
        auto report = inspect_document(bytes, std::nullopt, {.allow_no_pages = true});
        const detail::InterpreterView theirs = detail::open_for_inspection(bytes, std::nullopt, false);
        // Seeds that either side cannot open are left out; this test makes no claim about how they
        // fail.
        if (!report || theirs.status != detail::InterpreterView::Status::Ok) return;
        EXPECT_EQ(report->version, version_text(theirs.version)) << path;
        const PageObjects listed = object_layer_pages(bytes, std::nullopt);
        EXPECT_EQ(report->pages.size(), listed ? listed->size() : static_cast<std::size_t>(theirs.page_count)) << path;
        ++compared;
    });
    // A run that compared nothing is shown as skipped, so that it does not pass for a success.
    if (compared == 0) GTEST_SKIP() << "no seeds";
}

TEST(Report, SeedsReadCleanlyReportAsTheInterpretersOpenDoes) {
    // A seed the object layer reads cleanly is reported over its loaded document without the
    // interpreter's open: the same report, or the same open error, as with it.
    int compared = 0;
    for_each_seed([&](const std::filesystem::path& path, const Bytes& bytes) {
        auto model = cos::Document::load(bytes);
        // The gate under test: a seed goes on only if the model says that it can be reported
        // without the interpreter. A document let through wrongly would show up as a difference
        // below.
        if (!model || !reports_without_interpreter(*model)) return;
        const InspectOptions options{.allow_no_pages = true};
        auto opened = inspect_document(bytes, std::nullopt, options);
        auto answered = inspect_document(*model, std::nullopt, options);
        // A failed ASSERT leaves just the callback, so the walk goes on with the next seed.
        ASSERT_EQ(opened.has_value(), answered.has_value()) << path;
        // Counted before the error branch, since two equal errors are a comparison as well.
        ++compared;
        if (!opened) {
            EXPECT_EQ(to_string(answered.error()), to_string(opened.error())) << path;
            return;
        }
        EXPECT_EQ(answered->version, opened->version) << path;
        EXPECT_EQ(answered->warnings, opened->warnings) << path;
        ASSERT_EQ(answered->pages.size(), opened->pages.size()) << path;
        for (std::size_t i = 0; i < opened->pages.size(); ++i) {
            EXPECT_EQ(answered->pages[i].size, opened->pages[i].size) << path << " page " << i;
            EXPECT_EQ(answered->pages[i].rotation, opened->pages[i].rotation) << path << " page " << i;
        }
    });
    if (compared == 0) GTEST_SKIP() << "no seeds";
}

TEST(Report, FuzzSeedsOpenOrFailInOrder) {
    // The committed seeds of the inspection fuzz target: each gives a report or an open error.
    const std::filesystem::path dir = std::filesystem::path(QW_SOURCE_DIR) / "fuzz" / "seeds" / "inspect_fuzz";
    // A directory that is absent skips the test, but one that exists and is empty fails it at the
    // final count.
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no seeds";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string data{std::istreambuf_iterator<char>(in), {}};
        auto r = inspect_document(to_bytes(data), std::nullopt, {.allow_no_pages = true});
        if (r) {
            // Each page has to have some label, even if the file's /PageLabels are damaged.
            for (const auto& p : r->pages) EXPECT_FALSE(p.label.empty()) << entry.path();
        } else {
            EXPECT_FALSE(to_string(r.error()).empty()) << entry.path();
        }
        ++seen;
    }
    EXPECT_GT(seen, 0);
}

TEST(Report, PagesInfoAndOpenErrors) {
    // The pages are objects 3, 4 and 5 and the information dictionary is 6, which the trailer
    // entry passed last refers to.
    const std::string pdf =
        doc_pdf("/MarkInfo << /Marked true >>", 3,
                {"/Rotate 90", "/MediaBox [0 0 0.5 0.5]", "/CropBox [1000 1000 2000 2000]"},
                {"<< /Title <FEFF00540069> /Author (\\000 Me \\000) /Producer () >>"}, "/Info 6 0 R");
    const DocumentReport r = report_of(pdf);
    ASSERT_EQ(r.pages.size(), 3u);
    // The quarter turn swaps the size but leaves the box as it stands in the file.
    EXPECT_EQ(r.pages[0].size, (std::array<float, 2>{792, 612}));
    EXPECT_EQ(r.pages[0].box, (Box{0, 0, 612, 792}));
    EXPECT_EQ(r.pages[0].rotation, 90);
    // The half-unit sides are raised to 1, so a tiny page keeps a usable size.
    EXPECT_EQ(r.pages[1].size, (std::array<float, 2>{1, 1}));
    // The crop box lies wholly outside the media box; nothing is left of the page and it falls
    // back to A4.
    EXPECT_EQ(r.pages[2].size, (std::array<float, 2>{595.2756f, 841.8898f}));
    // The title is UTF-16 with a byte order mark: 0054 is T and 0069 is i.
    EXPECT_EQ(r.title, "Ti");
    EXPECT_EQ(r.author, "Me");
    // An empty /Producer counts as none, so the optional has no value rather than an empty text.
    EXPECT_FALSE(r.producer);
    EXPECT_TRUE(r.tagged);
    EXPECT_EQ(r.version, "1.7");
    EXPECT_EQ(r.file_size, pdf.size());

    auto junk = inspect_document(to_bytes("not a pdf at all"), std::nullopt);
    ASSERT_FALSE(junk);
    EXPECT_EQ(junk.error().kind, OpenError::Kind::NotReadable);
    EXPECT_TRUE(to_string(junk.error()).starts_with("the file is not a readable PDF: "));

    // Without allow_no_pages a well-formed file that has no pages is an open error, and the text
    // gives the reason.
    auto empty = inspect_document(to_bytes(doc_pdf("", 0)), std::nullopt);
    ASSERT_FALSE(empty);
    EXPECT_EQ(to_string(empty.error()), "the file is not a readable PDF: the document has no pages");
}

TEST(Destinations, DirectPagesAndIndirectionLimit) {
    // Named destinations /a0 -> /a1 -> ... in the catalog's /Dests; /a{n} holds the page itself.
    auto chain = [](int steps) {
        std::string dests;
        for (int k = 0; k < steps; ++k) dests += fmt::format("/a{} /a{} ", k, k + 1);
        dests += fmt::format("/a{} [3 0 R /Fit]", steps);
        return fmt::format("/Dests << {} >>", dests);
    };
    struct Case {
        std::string catalog, dest;
        std::optional<std::uint64_t> page;
    };
    // A page given as a number is a zero-based index and is not held against the page count: 3 is
    // reported although the file has one page. A negative number or an empty array leads nowhere.
    // chain(8) is one step longer than the limit, which is why its link has no page.
    const Case cases[] = {
        {"", "[3 /Fit]", 3},
        {"", "[-1 /Fit]", std::nullopt},
        {"", "[]", std::nullopt},
        {chain(7), "/a0", 0},  // the page array is reached through 8 indirections
        {chain(8), "/a0", std::nullopt},
        {"", "<< /D [3 0 R] >>", 0},
    };
    for (const Case& c : cases) {
        const DocumentReport r = report_of(
            doc_pdf(c.catalog, 1, {fmt::format("/Annots [<< /Subtype /Link /Rect [0 0 1 1] /Dest {} >>]", c.dest)}));
        if (!c.page) {
            // A link whose target cannot be found is missing from the list altogether; it is not
            // kept with an empty page.
            EXPECT_TRUE(r.links.empty()) << c.dest << " " << c.catalog;
            continue;
        }
        ASSERT_EQ(r.links.size(), 1u) << c.dest << " " << c.catalog;
        EXPECT_EQ(r.links[0].target.page, *c.page) << c.dest;
    }
}

TEST(Destinations, NameTreeFirstOfEqualNamesAndExactBytes) {
    // Pages 3, 4 and 5 are pages 0, 1 and 2; names are met in this order through the kids.
    const std::string tree =
        "/Names << /Dests << /Kids [<< /Names [(b) [4 0 R /Fit] (a) [3 0 R /Fit] (a\\000) [5 0 R /Fit]] >>"
        " << /Names [(a) [5 0 R /Fit] (ab) [5 0 R /Fit] /c [4 0 R /Fit] (b) [3 0 R /Fit]] >>] >> >>";
    struct Case {
        std::string dest;
        std::optional<std::uint64_t> page;
    };
    const Case cases[] = {
        {"(a)", 0}, {"(b)", 1},       // the first of equal names
        {"(ab)", 2}, {"(a\\000)", 2},  // longer names beside a prefix, a NUL byte kept
        {"/c", std::nullopt},         // a name object as a key is no entry
        {"(c)", std::nullopt}, {"/a", 0},  // strings and names look up the same bytes
        {"()", std::nullopt}, {"(A)", std::nullopt}, {"(abc)", std::nullopt}, {"(a\\000\\000)", std::nullopt},
    };
    for (const Case& c : cases) {
        const DocumentReport r = report_of(doc_pdf(
            tree, 3, {fmt::format("/Annots [<< /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D {} >> >>]", c.dest)}));
        if (!c.page) {
            EXPECT_TRUE(r.links.empty()) << c.dest;
            continue;
        }
        ASSERT_EQ(r.links.size(), 1u) << c.dest;
        EXPECT_EQ(r.links[0].target.page, *c.page) << c.dest;
    }
}

TEST(Destinations, OldDestsBeforeTheNameTree) {
    // Pages 3 and 4 are pages 0 and 1.
    struct Case {
        std::string catalog, dest;
        std::optional<std::uint64_t> page;
    };
    // The name a stands for page 1 in the old /Dests and for page 0 in the tree, so the page
    // number reveals which of the two was used.
    const std::string both = "/Dests << /a [4 0 R /Fit] >> /Names << /Dests << /Names [(a) [3 0 R /Fit] (b) [3 0 R]] >> >>";
    const Case cases[] = {
        {both, "(b)", 0},           // missing from the old /Dests: the tree
        {both, "(a)", 1},           // in both: the old /Dests
        {both, "/b", 0},
        {"/Dests 9 0 R /Names << /Dests << /Names [(a) [4 0 R]] >> >>", "(a)", 1},  // no old /Dests object
        {"/Names << /Dests << /Names [/a [4 0 R]] >> >>", "(a)", std::nullopt},    // a name key is skipped
    };
    for (const Case& c : cases) {
        const DocumentReport r = report_of(
            doc_pdf(c.catalog, 2, {fmt::format("/Annots [<< /Subtype /Link /Rect [0 0 1 1] /Dest {} >>]", c.dest)}));
        if (!c.page) {
            EXPECT_TRUE(r.links.empty()) << c.dest << " " << c.catalog;
            continue;
        }
        ASSERT_EQ(r.links.size(), 1u) << c.dest << " " << c.catalog;
        EXPECT_EQ(r.links[0].target.page, *c.page) << c.dest << " " << c.catalog;
    }
}

TEST(Destinations, NamesThatCrowdTheTableAreFoundAlike) {
    // 40 names and one repeat make a table of 128 slots: names hashing to one slot crowd it.
    auto names = [](bool crowded) {
        std::vector<std::string> out;
        // The mask 127 picks one of 128 slots. In the crowded run just the names that share the
        // slot of n are kept; with an evenly spread hash that is about one in 128, so some 5000
        // names are tried to get 40.
        const std::size_t slot = cos::name_hash("n") & 127;
        for (std::size_t i = 0; out.size() < 40; ++i) {
            std::string name = fmt::format("n{}", i);
            if (!crowded || (cos::name_hash(name) & 127) == slot) out.push_back(std::move(name));
        }
        return out;
    };
    for (const bool crowded : {false, true}) {
        const std::vector<std::string> list = names(crowded);
        cos::PackedNames met;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The value is the name's position in the list, so a lookup that stops at a neighbour
            // in the same slot returns a wrong number.
            met.add(list[i], cos::Object(static_cast<std::int64_t>(i)));
            if (i == 2) met.add(list[0], cos::Object(std::int64_t{99}));  // the first stays
        }
        NamedDestinations d(std::move(met));
        d.index();
        // 41 entries were added and 40 count: the repeat of the first name, with the value 99, is
        // dropped.
        ASSERT_EQ(d.size(), list.size()) << crowded;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::optional<cos::Object> v = d.find(list[i]);
            ASSERT_TRUE(v) << list[i];
            EXPECT_EQ(*v->as_integer(), static_cast<std::int64_t>(i)) << list[i];
        }
        // In the crowded run n falls into the very slot that the 40 names fill, so the search has
        // to pass all of them before it can say no. The others are an empty name, one with another
        // first letter and one with a trailing space.
        for (const std::string_view absent : {"", "n", "m0", "n0 "}) {
            EXPECT_FALSE(d.find(absent)) << absent;
            EXPECT_EQ(d.position(absent), NamedDestinations::npos) << absent;
        }
    }
}

// A destination object (5), named or linked to itself: read in place where it is a plain array or
// a dictionary whose /D holds one, the ordinary way otherwise; the same page either way.
TEST(Destinations, DestinationObjectsGiveTheirFirstItemsPage) {
    // Pages 3 and 4 are pages 0 and 1; object 6 is [4 0 R].
    struct Case {
        std::string object;
        std::optional<std::uint64_t> page;
    };
    // A first item that is a string gives no page, even if a page reference follows it. In the
    // last row object 5 is nothing but a reference to object 6 and still leads to page 1.
    const Case cases[] = {
        {"[4 0 R /XYZ 72 720.5 null]", 1},
        {"<< /S /GoTo /D [4 0 R /Fit] /Next (x) >>", 1},
        {"[4 0 R /XYZ word]", 1},             // a stray word, read as null
        {"[4 0 R [1 2]]", 1},                 // a nested array
        {"<< /D 6 0 R >>", 1},                // /D by reference
        {"<< /D [4 0 R] /D [3 0 R] >>", 0},   // a key twice: its last value
        {"<< /D [(x) 4 0 R] >>", std::nullopt},
        {"<< /S /GoTo >>", std::nullopt},
        {"[]", std::nullopt},
        {"[1 /Fit]", 1},
        {"6 0 R", 1},
    };
    for (const Case& c : cases) {
        // Each object is reached once directly by the link and once through the name (a). The two
        // ways must agree, including on the rows without a page.
        for (const std::string dest : {"5 0 R", "(a)"}) {
            const DocumentReport r = report_of(
                doc_pdf("/Names << /Dests << /Names [(a) 5 0 R] >> >>", 2,
                        {fmt::format("/Annots [<< /Subtype /Link /Rect [0 0 1 1] /Dest {} >>]", dest)},
                        {c.object, "[4 0 R]"}));
            if (!c.page) {
                EXPECT_TRUE(r.links.empty()) << c.object << " " << dest;
                continue;
            }
            ASSERT_EQ(r.links.size(), 1u) << c.object << " " << dest;
            EXPECT_EQ(r.links[0].target.page, *c.page) << c.object << " " << dest;
        }
    }
}

TEST(Destinations, NameSharedByLinksGivesEachItsPage) {
    // (a) is page 1 through object 6; (b) names an object that is not there; (c) leads on to (a).
    const std::string tree = "/Names << /Dests << /Names [(a) 6 0 R (b) 7 0 R (c) << /D (a) >>] >> >>";
    const std::string links =
        "/Annots [<< /Subtype /Link /Rect [0 0 1 1] /Dest (a) >> << /Subtype /Link /Rect [0 0 1 2] /Dest (b) >>"
        " << /Subtype /Link /Rect [0 0 1 3] /A << /S /GoTo /D (a) >> >> << /Subtype /Link /Rect [0 0 1 4] /Dest (b) >>"
        " << /Subtype /Link /Rect [0 0 1 5] /Dest (c) >>]";
    // The same five links stand on the first and the third page, so names that were resolved for
    // one page are asked for again on another.
    const DocumentReport r = report_of(doc_pdf(tree, 3, {links, "", links}, {"[4 0 R /Fit]"}));
    // On each of the two pages three of the five links lead to page 1; the two to (b) drop out
    // both times. The first three entries are then those of page 0, and entry 3 is the first one
    // of page 2.
    ASSERT_EQ(r.links.size(), 6u);
    for (const LinkInfo& link : r.links) {
        EXPECT_EQ(link.target.kind, LinkTarget::Kind::Page);
        EXPECT_EQ(link.target.page, 1u);
    }
    EXPECT_EQ(r.links[3].page, 2u);
}

TEST(Report, CountedReportLeavesNamedTargetsAndFontsOut) {
    // Two pages (3 and 4); a bookmark and a link to the named (a), a link to page 4 itself, a font.
    const std::string pdf = doc_pdf(
        "/Outlines 5 0 R /Names << /Dests << /Names [(a) [4 0 R /Fit]] >> >>", 2,
        {"/Resources << /Font << /F1 << /Subtype /Type1 /BaseFont /Helvetica >> >> >>"
         " /Annots [<< /Subtype /Link /Rect [0 0 1 1] /Dest (a) >> << /Subtype /Link /Rect [0 0 1 2] /Dest [4 0 R /Fit] >>]"},
        {"<< /First 6 0 R /Count 1 >>", "<< /Title (One) /Dest (a) >>"});
    const DocumentReport full = report_of(pdf);
    // With targets off, named destinations are not resolved, and with fonts off no font is
    // collected. The rest of the report must be the same as in the full one.
    auto counted = inspect_document(to_bytes(pdf), std::nullopt, {.fonts = false, .targets = false});
    ASSERT_TRUE(counted);
    ASSERT_EQ(full.outline.size(), 1u);
    EXPECT_EQ(full.outline[0].page, 1u);
    EXPECT_EQ(full.links.size(), 2u);
    EXPECT_EQ(full.fonts.size(), 1u);
    // The same bookmarks and as many links, the named one among those that lead nowhere.
    ASSERT_EQ(counted->outline.size(), 1u);
    EXPECT_EQ(counted->outline[0].title, "One");
    // The bookmark keeps its title but has no page, because its /Dest is a name. The link that
    // gives its page by reference still has one.
    EXPECT_FALSE(counted->outline[0].page);
    ASSERT_EQ(counted->links.size(), 1u);
    EXPECT_EQ(counted->links[0].target.page, 1u);
    // The named link moves to unlisted_links, so the sum of both lists still gives the number of
    // links in the file.
    EXPECT_EQ(counted->links.size() + counted->unlisted_links.size(), 2u);
    EXPECT_TRUE(counted->fonts.empty());
    EXPECT_EQ(labels_of(*counted), labels_of(full));
    EXPECT_EQ(counted->warnings, full.warnings);
}

TEST(Annotations, NamedActionsFlagsAndEqualTops) {
    const DocumentReport r = report_of(doc_pdf(
        "", 1,
        {"/Annots [<< /Subtype /Link /Rect [0 0 1 1] /A << /S /Named /N /NextPage >> >>"
         " << /Subtype /Square /Rect [0 0 1 500] /F 4 /NM (first) >> << /Subtype /Circle /Rect [0 0 1 500] /NM (second) >>"
         " << /Subtype /Ink /Rect [0 0 1 700] >>]"}));
    ASSERT_EQ(r.links.size(), 1u);
    EXPECT_EQ(r.links[0].target.kind, LinkTarget::Kind::Action);
    EXPECT_EQ(r.links[0].target.text, "Named");
    EXPECT_EQ(r.links[0].target.named, "NextPage");
    EXPECT_FALSE(r.has_javascript);
    ASSERT_EQ(r.annotations.size(), 3u);
    // Ink has the highest top, 700. The other two both end at 500 and keep the order they have in
    // the file, which needs a stable sort.
    EXPECT_EQ(r.annotations[0].subtype, "Ink");
    EXPECT_EQ(r.annotations[1].name, "first");
    // The value 4 in /F does not include 128, the flag for a locked annotation.
    EXPECT_FALSE(r.annotations[1].locked);
    EXPECT_EQ(r.annotations[2].name, "second");
}

TEST(Report, XfaKind) {
    struct Case {
        std::string catalog;
        std::optional<bool> xfa;
    };
    // No value means that the form has no /XFA. With /XFA the answer is false if the form also has
    // ordinary fields and the catalog does not ask for rendering; an empty /Fields or a true
    // /NeedsRendering makes it true.
    const Case cases[] = {
        {"/AcroForm << /Fields [4 0 R] /XFA 5 0 R >> /NeedsRendering false", false},
        {"/AcroForm << /Fields [] /XFA 5 0 R >>", true},
        {"/AcroForm << /Fields [4 0 R] /XFA 5 0 R >> /NeedsRendering true", true},
        {"/AcroForm << /Fields [4 0 R] >> /NeedsRendering true", std::nullopt},
    };
    for (const Case& c : cases) {
        const DocumentReport r =
            report_of(doc_pdf(c.catalog, 1, {}, {"<< /T (f) /FT /Tx /Rect [0 0 1 1] >>", "[(x) (y)]"}));
        EXPECT_EQ(r.xfa, c.xfa) << c.catalog;
    }
}

TEST(PageLabels, SameStartInTwoLeavesTakesTheLaterKid) {
    // The work list is last in, first out: the last kid is read first and its range is kept.
    const DocumentReport r = report_of(doc_pdf(
        "/PageLabels << /Kids [5 0 R 6 0 R] >>", 2, {},  // objects 3 and 4 are the pages
        {"<< /Nums [0 << /S /R >>] >>", "<< /Nums [0 << /S /a >>] >>"}));
    EXPECT_EQ(labels_of(r), (std::vector<std::string>{"a", "b"}));
}

TEST(PageLabels, ReportShowsTheRangesThePageOrganiserReads) {
    struct Case {
        std::string labels;  // the /PageLabels value
        std::size_t pages;
        std::vector<std::string> expected;
    };
    // In contrast to titles and other texts, a label prefix is not trimmed. The first expected
    // label has six bytes and begins with a NUL, so its length is given; a plain literal would end
    // at once. For the large start, the second page shows 4294967296, one past the clamped value,
    // so the count goes on beyond 32 bits.
    const Case cases[] = {
        // The prefix is the string's text as stored: NULs and spaces stay.
        {"<< /Nums [0 << /P (\\000 A- ) /S /D >>] >>", 1, {std::string("\0 A- 1", 6)}},
        {"<< /Nums [0 << /P ( ) >>] >>", 1, {" "}},
        // A name is no prefix.
        {"<< /Nums [0 << /P /Cover /S /D >>] >>", 1, {"1"}},
        // A real key without a fraction counts as that page.
        {"<< /Nums [1.0 << /S /r >>] >>", 2, {"1", "i"}},
        // Of two ranges on one page in one leaf, the first is kept.
        {"<< /Nums [0 << /S /R >> 0 << /S /a >>] >>", 2, {"I", "II"}},
        // Ranges listed out of order are sorted.
        {"<< /Nums [1 << /S /a >> 0 << /S /R >>] >>", 2, {"I", "a"}},
        // A start past the 32-bit range is clamped to it.
        {"<< /Nums [0 << /S /D /St 5000000000 >>] >>", 2, {"4294967295", "4294967296"}},
    };
    for (const Case& c : cases) {
        const std::string pdf = doc_pdf("/PageLabels " + c.labels, c.pages, {}, {"7"});
        EXPECT_EQ(labels_of(report_of(pdf)), c.expected) << c.labels;
    }
}

TEST(PageLabels, TreeDeeperThanTheLimitEndsTheWalk) {
    // The kid of the root is read before the deep chain under it is left; a node past level 32
    // ends the walk, so the sibling read after it is not read.
    std::vector<std::string> more;
    const std::size_t first = 4;  // catalog, pages, one page
    // The root is object 4, its first kid 5 holds the label range and its second kid 6 starts the
    // chain. Kids are taken from the end, so the chain is read first and object 5 would come after
    // it.
    more.push_back(fmt::format("<< /Kids [{} 0 R {} 0 R] >>", first + 1, first + 2));
    more.push_back("<< /Nums [0 << /S /R >>] >>");  // read last
    // Object 6 + d lists 7 + d as its kid, up to object 45, which lists the empty node 46.
    for (std::size_t d = 0; d < 40; ++d)
        more.push_back(fmt::format("<< /Kids [{} 0 R] >>", first + 3 + d));
    more.push_back("<< >>");
    // If the walk had merely skipped the deep node and gone on, object 5 would have labelled the
    // page I.
    EXPECT_EQ(labels_of(report_of(doc_pdf(fmt::format("/PageLabels {} 0 R", first), 1, {}, more))),
              std::vector<std::string>{"1"});
}

TEST(Report, EncryptedWhateverTheTrailerEncryptHolds) {
    struct Case {
        const char* trailer;
        bool encrypted;
    };
    // The flag depends on the trailer entry being there. A reference to an object that does not
    // exist, a number and a string all count, and the files must still open.
    const Case cases[] = {
        {"", false},
        {"/Encrypt 99 0 R", true},
        {"/Encrypt 5", true},
        {"/Encrypt (x)", true},
    };
    for (const Case& c : cases) EXPECT_EQ(report_of(doc_pdf("", 1, {}, {}, c.trailer)).encrypted, c.encrypted) << c.trailer;
}

TEST(Report, StructureWithoutCatalogKeepsEncryptionAndInfo) {
    // Loading always finds a catalog, so the document is built in memory without one.
    cos::Document doc = cos::Document::new_document();
    cos::Dictionary info;
    info.set("Title", cos::Object::string("Only info"));
    doc.set_trailer_entry("Info", cos::Object(doc.add_object(cos::Object(std::move(info)))));
    doc.set_trailer_entry("Encrypt", cos::Object(7));  // any value counts
    doc.remove_trailer_entry("Root");
    const InspectContext ctx = make_inspect_context(doc);
    // The structure step adds to a report that already has its pages, so one labelled page is set
    // up by hand to show that missing catalog entries leave the label as it was.
    DocumentReport r;
    r.pages.resize(1);
    r.pages[0].label = "1";
    inspect_structure(ctx, r);
    EXPECT_TRUE(r.encrypted);
    EXPECT_EQ(r.title, "Only info");
    EXPECT_FALSE(r.tagged);
    EXPECT_EQ(r.pages[0].label, "1");
}

TEST(Readers, TextValueTrimsPlainAndOtherTextAlike) {
    // NULs at the ends first, then white space; what lies between is kept as it is.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"\t\n\r Two  words \r\n", "Two  words"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {std::string(" \0x", 3), std::string("\0x", 2)},
        {std::string("\0\0", 2), std::nullopt},
        {"plain", "plain"},
        {std::string("\xFE\xFF\x30\x00\x00\x41\x30\x00", 8), "A"},  // ideographic spaces
        {std::string("\xFE\xFF\x00\x20\x00\xE9\x00\x20", 8), "\xC3\xA9"},  // one accented letter
        {std::string("\xFE\xFF\x30\x00", 4), std::nullopt},
    };
    cos::Document doc = cos::Document::new_document();
    for (const auto& [bytes, want] : cases) {
        cos::Dictionary d;
        d.set("T", cos::Object::string(bytes));
        EXPECT_EQ(text_value(doc, d, "T"), want) << bytes;
    }
}

TEST(Readers, TextValueTrimsAndRectNormalises) {
    cos::Document doc = cos::Document::new_document();
    cos::Dictionary d;
    d.set("T", cos::Object::string(std::string("\0 Title \0", 9)));
    d.set("E", cos::Object::string(std::string("\0  \0", 4)));
    // The byte FF is not valid UTF-8 and comes out as the three bytes of the replacement
    // character, so text in the report can still be encoded.
    d.set("N", cos::Object::name("Na\xffme"));
    EXPECT_EQ(text_value(doc, d, "T"), "Title");
    EXPECT_FALSE(text_value(doc, d, "E"));
    EXPECT_EQ(name_value(doc, d, "N"), "Na\xEF\xBF\xBDme");
    // The lookup is strict about the type: a string is not accepted where a name is asked for.
    EXPECT_FALSE(name_value(doc, d, "T"));
    const cos::Object r(cos::Array{cos::Object(612), cos::Object(792.0), cos::Object(0), cos::Object::name("x")});
    // The fourth element is no number and leaves bottom and top both at 792. That differs from a
    // damaged page box, where such an element counts as 0. An array with too few elements gives a
    // box of zeros.
    EXPECT_EQ(rect_of(r), (Box{0, 792, 612, 792}));
    EXPECT_EQ(rect_of(cos::Object(cos::Array{cos::Object(1)})), (Box{0, 0, 0, 0}));
}

}  // namespace
}  // namespace qw::render
