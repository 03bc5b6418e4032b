// The report's sections read on helper threads give what one reading in order gives.
#include <sched.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "inspect_pages.hpp"
#include "inspect_readers.hpp"
#include "pdf_fixture.hpp"
#include "quirewell/cos/parallel.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/render/inspect.hpp"

namespace qw::render {
namespace {

using testing::doc_pdf;
using testing::to_bytes;

constexpr std::size_t kPages = 2100;  // enough for the fonts to be read in four parts
constexpr std::size_t kOnThreads = 0;  // objects_read_here: every section on a helper thread

// A document of kPages pages (objects 3 ...) whose other objects are numbered from more_number().
std::string pages_pdf(const std::string& catalog_extra, const std::vector<std::string>& page_extra,
                      const std::vector<std::string>& more) {
    return doc_pdf(catalog_extra, kPages, page_extra, more);
}

constexpr std::size_t more_number(std::size_t k) { return 3 + kPages + k; }

TEST(InspectAhead, FontsOfManyPagesAsOneReadingInOrderListsThem) {
    // Fonts used only by the first pages, only by the last, by both, and a second object with the
    // same name, kind and embedding as one met earlier.
    const std::vector<std::string> fonts = {
        "<< /Type /Font /Subtype /Type1 /BaseFont /Zeta >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial /FontDescriptor " +
            fmt::format("{} 0 R", more_number(7)) + " >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type3 /Encoding << /Type /Encoding >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Late >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Wide /Encoding /Identity-H /DescendantFonts [" +
            fmt::format("{} 0 R", more_number(8)) + "] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Zeta /Widths [1 2 3] >>",
        "<< /Type /FontDescriptor /FontFile2 9 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /FontDescriptor " + fmt::format("{} 0 R", more_number(7)) + " >>",
    };
    std::vector<std::string> page_extra;
    for (std::size_t i = 0; i < kPages; ++i) {
        const bool late = i >= kPages / 2;
        const std::size_t a = late ? 4 + i % 3 : i % 4, b = i % 2 ? 2 : 0;
        page_extra.push_back(fmt::format("/Resources << /Font << /F{} {} 0 R /G {} 0 R >> >>", i % 5, more_number(a),
                                         more_number(b)));
    }
    const std::string pdf = pages_pdf("", page_extra, fonts);
    auto report = inspect_document(to_bytes(pdf), std::nullopt, {.objects_read_here = kOnThreads});
    ASSERT_TRUE(report);

    auto doc = cos::Document::load(to_bytes(pdf));
    ASSERT_TRUE(doc);
    DocumentReport serial;
    read_fonts(make_inspect_context(*doc), serial);
    ASSERT_EQ(report->fonts.size(), serial.fonts.size());
    ASSERT_GE(serial.fonts.size(), 6u);
    for (std::size_t i = 0; i < serial.fonts.size(); ++i) {
        EXPECT_EQ(report->fonts[i].name, serial.fonts[i].name) << i;
        EXPECT_EQ(report->fonts[i].subtype, serial.fonts[i].subtype) << i;
        EXPECT_EQ(report->fonts[i].encoding, serial.fonts[i].encoding) << i;
        EXPECT_EQ(report->fonts[i].embedded, serial.fonts[i].embedded) << i;
        EXPECT_EQ(report->fonts[i].subset, serial.fonts[i].subset) << i;
    }
}

TEST(InspectAhead, DamageMetOnHelperThreadsIsReportedInReadingOrder) {
    // Broken objects behind the named destinations, the outline, an annotation, a form field and a
    // font on an early and on a late page: reported as the report's sections read them, one after
    // the other.
    const std::string broken = "<< /A [1 >>";
    const std::vector<std::string> more = {
        broken,                                               // destinations
        broken,                                               // first outline item
        broken,                                               // annotation
        broken,                                               // font of page 5
        broken,                                               // font of page 900
        "<< /Type /Font /Subtype /Type1 /BaseFont /Fine >>",  // the other pages' font
        broken,                                               // second form field
        "<< /FT /Tx /T (good) >>",                            // first form field
    };
    std::vector<std::string> page_extra(kPages, fmt::format("/Resources << /Font << /F {} 0 R >> >>", more_number(5)));
    page_extra[0] += fmt::format(" /Annots [{} 0 R]", more_number(2));
    page_extra[5] = fmt::format("/Resources << /Font << /F {} 0 R >> >>", more_number(3));
    page_extra[900] = fmt::format("/Resources << /Font << /F {} 0 R >> >>", more_number(4));
    const std::string pdf =
        pages_pdf(fmt::format("/Names << /Dests {} 0 R >> /Outlines << /First {} 0 R >> /AcroForm << /Fields [{} 0 R {} 0 R] >>",
                              more_number(0), more_number(1), more_number(7), more_number(6)),
                  page_extra, more);
    std::vector<std::string> expected;
    for (std::size_t k : {0, 1, 2, 6, 3, 4})
        expected.push_back(fmt::format("object {0} cannot be read and reads as null: object {0} is missing", more_number(k)));
    // On helper threads, and read one after another on this one.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const std::size_t read_here = round == 0 ? kObjectsReadHere : kOnThreads;
        auto model = cos::Document::load(to_bytes(pdf));
        ASSERT_TRUE(model);
        const std::size_t at_load = model->warnings().size();
        auto report = inspect_document(*model, std::nullopt, {.comments = false, .objects_read_here = read_here});
        ASSERT_TRUE(report);
        const std::vector<std::string> warnings = model->warnings();
        ASSERT_EQ(warnings.size(), at_load + expected.size());
        EXPECT_EQ(std::vector<std::string>(warnings.begin() + static_cast<std::ptrdiff_t>(at_load), warnings.end()), expected);
        ASSERT_EQ(report->fonts.size(), 1u);
        EXPECT_EQ(report->fonts[0].name, "Fine");
        ASSERT_EQ(report->fields.size(), 1u);
        EXPECT_EQ(report->fields[0].name, "good");
    }
}

TEST(InspectAhead, AnnotationsOfManyPagesAsOneReadingInOrderListsThem) {
    // Comments whose order on a page is their top edge, links to pages and addresses, scripts and
    // an attachment, spread over the pages.
    std::vector<std::string> page_extra(kPages);
    for (std::size_t i = 0; i < kPages; i += 7) {
        page_extra[i] = fmt::format(
            "/Annots [<< /Subtype /Text /Rect [0 0 10 {0}] /Contents (a{1}) >> "
            "<< /Subtype /Link /Rect [1 1 2 2] /Dest [{2} 0 R /Fit] >> "
            "<< /Subtype /Square /Rect [0 0 10 {3}] /T (b{1}) >> "
            "<< /Subtype /Link /Rect [3 3 4 4] /A << /S /URI /URI (https://example.invalid/{1}) >> >> {4}]",
            100 + i % 3, i, 3 + (i * 13) % kPages, 200 - i % 5,
            i % 70 == 0 ? "<< /Subtype /Link /Rect [5 5 6 6] /A << /S /JavaScript /JS (1) >> >> "
                          "<< /Subtype /FileAttachment /Rect [0 0 1 1] /FS << /F (f.txt) >> >>"
                        : "");
    }
    const std::string pdf = pages_pdf("", page_extra, {});
    auto model = cos::Document::load(to_bytes(pdf));
    ASSERT_TRUE(model);
    auto report = inspect_document(*model, std::nullopt, {.objects_read_here = kOnThreads});
    ASSERT_TRUE(report);

    auto doc = cos::Document::load(to_bytes(pdf));
    ASSERT_TRUE(doc);
    DocumentReport serial;
    read_annotations(make_inspect_context(*doc), serial);
    ASSERT_GT(serial.annotations.size(), 500u);
    ASSERT_EQ(report->annotations.size(), serial.annotations.size());
    for (std::size_t i = 0; i < serial.annotations.size(); ++i) {
        EXPECT_EQ(report->annotations[i].page, serial.annotations[i].page) << i;
        EXPECT_EQ(report->annotations[i].index, serial.annotations[i].index) << i;
        EXPECT_EQ(report->annotations[i].contents, serial.annotations[i].contents) << i;
        EXPECT_EQ(report->annotations[i].author, serial.annotations[i].author) << i;
    }
    ASSERT_EQ(report->links.size(), serial.links.size());
    for (std::size_t i = 0; i < serial.links.size(); ++i) {
        EXPECT_EQ(report->links[i].page, serial.links[i].page) << i;
        EXPECT_EQ(report->links[i].target.kind, serial.links[i].target.kind) << i;
        EXPECT_EQ(report->links[i].target.page, serial.links[i].target.page) << i;
    }
    EXPECT_EQ(report->attachments.size(), serial.attachments.size());
    EXPECT_EQ(report->has_javascript, serial.has_javascript);
    EXPECT_TRUE(serial.has_javascript);
}

TEST(InspectAhead, ReportWithoutFontsTakesHelpersForItsAnnotationsNotForFewPages) {
    // A report without fonts starts helpers only for work that pays for them: 200 plain pages are
    // read on this thread (a report with fonts still reads them on helpers), 40 pages of 60 links
    // each on helpers, and what they list is what one reading in order lists, damage included (an
    // annotation that cannot be read in place of a script).
    constexpr std::size_t kPlainPages = 200, kLinkedPages = 40, kLinksPerPage = 60;
    const bool several = cos::available_processors() > 1;
    auto plain = cos::Document::load(to_bytes(doc_pdf("", kPlainPages)));
    ASSERT_TRUE(plain);
    const InspectContext plain_ctx = make_inspect_context(*plain);
    EXPECT_EQ(section_readers(plain_ctx, false), 1u);
    EXPECT_EQ(section_readers(plain_ctx, true) > 1, several);

    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged);
        std::vector<std::string> page_extra(kLinkedPages);
        for (std::size_t i = 0; i < kLinkedPages; ++i) {
            std::string annots;
            for (std::size_t k = 0; k < kLinksPerPage; ++k)
                annots += fmt::format("<< /Subtype /Link /Rect [{0} 1 {1} 2] /Dest [{2} 0 R /Fit] >> ", k, k + 1,
                                      3 + (i + k) % kLinkedPages);
            if (i == 7) annots += "<< /Subtype /Text /Rect [0 0 10 10] /Contents (a) >> ";
            if (i == 31) annots += fmt::format("{} 0 R ", 3 + kLinkedPages + (damaged ? 1 : 0));
            page_extra[i] = "/Annots [" + annots + "]";
        }
        const std::string pdf = doc_pdf("", kLinkedPages, page_extra,
                                        {"<< /Subtype /Link /Rect [5 5 6 6] /A << /S /JavaScript /JS (1) >> >>",
                                         "<< /A [1 >>"});
        auto model = cos::Document::load(to_bytes(pdf));
        auto serial_model = cos::Document::load(to_bytes(pdf));
        ASSERT_TRUE(model && serial_model);
        EXPECT_EQ(section_readers(make_inspect_context(*model), false) > 1, several);
        auto counted = inspect_document(*model, std::nullopt, {.fonts = false, .targets = false, .bookmark_entries = false});
        ASSERT_TRUE(counted);
        DocumentReport serial;
        read_annotations(make_inspect_context(*serial_model), serial);
        EXPECT_EQ(counted->links.size(), serial.links.size());
        EXPECT_EQ(counted->unlisted_links.size(), serial.unlisted_links.size());
        ASSERT_EQ(counted->annotations.size(), serial.annotations.size());
        for (std::size_t i = 0; i < serial.annotations.size(); ++i)
            EXPECT_EQ(counted->annotations[i].page, serial.annotations[i].page) << i;
        EXPECT_EQ(counted->has_javascript, !damaged);
        EXPECT_EQ(serial.has_javascript, !damaged);
        EXPECT_EQ(model->warnings(), serial_model->warnings());
        EXPECT_EQ(model->warnings().empty(), !damaged);
    }
}

TEST(InspectAhead, ReportWithoutLinksStillNotesScriptsAndListsTheRest) {
    // Links to a page, an address and a script on every page, a comment and an attachment.
    std::vector<std::string> page_extra(kPages);
    for (std::size_t i = 0; i < kPages; ++i)
        page_extra[i] = fmt::format(
            "/Annots [<< /Subtype /Link /Rect [1 1 2 2] /Dest [{0} 0 R /Fit] >> "
            "<< /Subtype /Link /Rect [3 3 4 4] /A << /S /URI /URI (https://example.invalid/{1}) >> >> "
            "<< /Subtype /Link /Rect [4 4 5 5] /Dest (nowhere) >> "
            "<< /Subtype /Text /Rect [0 0 10 10] /Contents (a{1}) >> {2}]",
            3 + (i * 13) % kPages, i,
            i == kPages - 1 ? "<< /Subtype /Link /Rect [5 5 6 6] /A << /S /JavaScript /JS (1) >> >> "
                              "<< /Subtype /FileAttachment /Rect [0 0 1 1] /FS << /F (f.txt) >> >>"
                            : "");
    const std::string pdf = pages_pdf("", page_extra, {});
    for (const std::size_t read_here : {kObjectsReadHere, kOnThreads}) {
        SCOPED_TRACE(read_here);
        auto model = cos::Document::load(to_bytes(pdf));
        ASSERT_TRUE(model);
        auto listed = inspect_document(*model, std::nullopt, {.objects_read_here = read_here});
        auto counted = inspect_document(*model, std::nullopt, {.links = false, .objects_read_here = read_here});
        ASSERT_TRUE(listed && counted);
        EXPECT_EQ(listed->links.size(), 2 * kPages + 1);
        EXPECT_EQ(listed->unlisted_links.size(), kPages);
        EXPECT_TRUE(counted->links.empty());
        EXPECT_TRUE(counted->unlisted_links.empty());
        EXPECT_TRUE(listed->has_javascript);
        EXPECT_TRUE(counted->has_javascript);
        EXPECT_EQ(counted->annotations.size(), listed->annotations.size());
        EXPECT_EQ(counted->annotations.size(), kPages + 1);
        EXPECT_EQ(counted->attachments.size(), 1u);
    }
}

TEST(InspectAhead, LinksOnlyCountedNoteScriptsAsListedLinksDo) {
    // One link (object 4) on one page; object 5 cannot be read. A link's script counts when it has a
    // rectangle and no destination, whatever their values.
    struct Case {
        const char* link;
        bool script;
    };
    const Case cases[] = {
        {"<< /Subtype /Link /Rect [1 1 2 2] /A << /S /JavaScript /JS (1) >> >>", true},
        {"<< /Subtype /Link /Rect 5 0 R /A << /S /JavaScript /JS (1) >> >>", true},
        {"<< /Subtype /Link /Rect (odd) /A 6 0 R >>", true},
        {"<< /Subtype /Link /Rect [1 1 2 2] /Dest [3 0 R /Fit] /A << /S /JavaScript >> >>", false},
        {"<< /Subtype /Link /Rect [1 1 2 2] /Dest 5 0 R /A << /S /JavaScript >> >>", false},
        {"<< /Subtype /Link /A << /S /JavaScript /JS (1) >> >>", false},
        {"<< /Subtype /Link /Rect [1 1 2 2] /A << /S /URI /URI (https://example.invalid) >> >>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string pdf =
            doc_pdf("", 1, {"/Annots [4 0 R]"}, {c.link, "<< /A [1 >>", "<< /S /JavaScript /JS (2) >>"});
        auto model = cos::Document::load(to_bytes(pdf));
        ASSERT_TRUE(model);
        auto listed = inspect_document(*model, std::nullopt, {});
        auto counted = inspect_document(*model, std::nullopt, {.comments = false, .links = false});
        ASSERT_TRUE(listed && counted);
        EXPECT_EQ(listed->has_javascript, c.script);
        EXPECT_EQ(counted->has_javascript, c.script);
        EXPECT_TRUE(counted->links.empty() && counted->annotations.empty());
    }
}

// An outline of `chapters` items of five children each (objects from 3 + 20, after 20 pages):
// pages by direct, named and action destinations, titles direct and indirect, open and closed;
// the last chapter's last child leads back to the first chapter, where reading stops. `damaged`:
// one item's title is an object that cannot be read.
std::string outline_pdf(std::size_t chapters, bool damaged) {
    constexpr std::size_t kOutlinePages = 20, kChildren = 5;
    const std::size_t first = 3 + kOutlinePages;
    const std::size_t title = first + chapters * (kChildren + 1);  // an indirect title, then a broken object
    std::vector<std::string> more;
    auto item = [&](std::size_t k, std::size_t chapter, std::size_t child) {
        const std::size_t page = 3 + k % kOutlinePages;
        std::string dest;
        switch (k % 4) {
            case 0: dest = fmt::format("/Dest [{} 0 R /Fit]", page); break;
            case 1: dest = fmt::format("/Dest /n{}", k % kOutlinePages); break;
            case 2: dest = fmt::format("/A << /S /GoTo /D [{} 0 R /XYZ 0 0 0] >>", page); break;
            default: dest = "/Dest (nowhere)"; break;
        }
        std::string t = fmt::format("/Title (item {}.{})", chapter, child);
        if (k % 9 == 0) t = fmt::format("/Title {} 0 R", title);
        if (damaged && k == first + 50) t = fmt::format("/Title {} 0 R", title + 1);
        return fmt::format("{} {} /Count {}", dest, t, k % 3 == 0 ? -2 : 3);
    };
    for (std::size_t c = 0; c < chapters; ++c) {
        const std::size_t at = first + c * (kChildren + 1);
        const std::string next = c + 1 < chapters ? fmt::format("/Next {} 0 R", at + kChildren + 1) : "";
        more.push_back(fmt::format("<< {} /First {} 0 R /Last {} 0 R {} >>", item(at, c, 0), at + 1, at + kChildren, next));
        for (std::size_t j = 1; j <= kChildren; ++j) {
            std::string sibling;
            if (j < kChildren) sibling = fmt::format("/Next {} 0 R", at + j + 1);
            else if (c + 1 == chapters) sibling = fmt::format("/Next {} 0 R", first);
            more.push_back(fmt::format("<< {} {} >>", item(at + j, c, j), sibling));
        }
    }
    more.push_back("(indirect title)");
    more.push_back("<< /A [1 >>");
    std::string dests;
    for (std::size_t p = 0; p < kOutlinePages; ++p) dests += fmt::format("/n{} [{} 0 R /Fit] ", p, 3 + p);
    return doc_pdf(fmt::format("/Outlines << /First {} 0 R >> /Dests << {} >>", first, dests), kOutlinePages, {}, more);
}

void expect_same_outline(const std::vector<OutlineItem>& got, const std::vector<OutlineItem>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].title, want[i].title) << i;
        EXPECT_EQ(got[i].page, want[i].page) << i;
        EXPECT_EQ(got[i].open, want[i].open) << i;
        expect_same_outline(got[i].children, want[i].children);
    }
}

// The same items as `want`; with its titles and pages when `filled`, else without.
void expect_same_shape(const std::vector<OutlineItem>& got, const std::vector<OutlineItem>& want, bool filled) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].title, filled ? want[i].title : std::string()) << i;
        EXPECT_EQ(got[i].page, filled ? want[i].page : std::nullopt) << i;
        expect_same_shape(got[i].children, want[i].children, filled);
    }
}

TEST(InspectAhead, OutlineWalkedFirstAndFilledOnThreadsAsOneReadingInOrderListsIt) {
    constexpr std::size_t kChapters = 120;
    const cos::Object first(cos::ObjectId{3 + 20, 0});
    for (const bool damaged : {false, true}) {
        const std::string pdf = outline_pdf(kChapters, damaged);
        auto model = cos::Document::load(to_bytes(pdf));
        auto serial_model = cos::Document::load(to_bytes(pdf));
        ASSERT_TRUE(model && serial_model);
        const InspectContext ctx = make_inspect_context(*model);
        const InspectContext serial_ctx = make_inspect_context(*serial_model);
        const std::vector<OutlineItem> want = read_outline(serial_ctx, first);
        ASSERT_EQ(want.size(), kChapters);
        ASSERT_EQ(want.back().children.size(), 5u);  // its last child's /Next was seen already
        EXPECT_EQ(want[1].children[0].title, "item 1.1");
        expect_same_outline(read_whole_outline(ctx, first), want);
        // The damage is reported once, as reading in order reports it.
        EXPECT_EQ(model->warnings(), serial_model->warnings());
        EXPECT_EQ(serial_model->warnings().empty(), !damaged);
        // Only counted: the same items without their entries, whose damaged title goes unread.
        auto counted_model = cos::Document::load(to_bytes(pdf));
        ASSERT_TRUE(counted_model);
        const InspectContext counted_ctx = make_inspect_context(*counted_model);
        expect_same_shape(read_whole_outline(counted_ctx, first, false), want, false);
        EXPECT_TRUE(counted_model->warnings().empty());
    }
}

TEST(InspectAhead, OutlineCountedOrFilledHasTheItemsOfTheWholeReadingInOddForms) {
    // Items from object 4 on (object 3 is the page); the outline's /First is 4 0 R.
    struct Case {
        const char* name;
        std::vector<std::string> items;
        bool damaged = false;  // read again in order, its titles then filled in
    };
    const std::vector<Case> cases = {
        {"direct child", {"<< /Title (a) /First << /Title (b) /Next 5 0 R >> /Next 6 0 R >>", "<< /Title (c) >>",
                          "<< /Title (d) >>"}},
        {"reference to a reference", {"<< /Title (a) /Next 5 0 R >>", "6 0 R", "<< /Title (b) /First 4 0 R >>"}},
        {"no dictionary", {"<< /Title (a) /Next 5 0 R /First 6 0 R >>", "[1 2]", "<< /Title (b) /Next 4 0 R >>"}},
        {"absent object", {"<< /Title (a) /Next 40 0 R >>"}},
        {"broken object", {"<< /Title (a) /Next 5 0 R >>", "<< /Title (b) /First 6 0 R >>", "<< /A [1 >>"}, true},
        {"cycle", {"<< /Title (a) /Next 5 0 R >>", "<< /Title (b) /First 4 0 R /Next 5 0 R >>"}},
        {"repeated key", {"<< /Title (a) /Next 6 0 R /First 5 0 R /Next 5 0 R >>", "<< /Title (b) >>", "<< /Title (c) >>"}},
        {"direct next", {"<< /Title (a) /Next << /Title (b) /Next 5 0 R >> >>", "<< /Title (c) /First 6 0 R >>",
                         "<< /Title (d) >>"}},
    };
    const cos::Object first(cos::ObjectId{4, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = doc_pdf("/Outlines << /First 4 0 R >>", 1, {}, c.items);
        auto whole_model = cos::Document::load(to_bytes(pdf));
        auto counted_model = cos::Document::load(to_bytes(pdf));
        ASSERT_TRUE(whole_model && counted_model);
        const std::vector<OutlineItem> want = read_outline(make_inspect_context(*whole_model), first);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(whole_model->warnings().empty(), !c.damaged);
        expect_same_shape(read_whole_outline(make_inspect_context(*counted_model), first, false), want, c.damaged);
        EXPECT_EQ(counted_model->warnings(), whole_model->warnings());
        // Filled: the walk for the entries alone stops where the whole reading stops.
        auto filled_model = cos::Document::load(to_bytes(pdf));
        ASSERT_TRUE(filled_model);
        expect_same_outline(read_whole_outline(make_inspect_context(*filled_model), first), want);
        EXPECT_EQ(filled_model->warnings(), whole_model->warnings());
    }
}

TEST(InspectAhead, OutlineTitlesAndActionsOfTheirOwnReadAsTheirObjectsWhetherCachedOrNot) {
    // The item is object 4 (object 3 the page); its /Title and /A name the objects from 5 on.
    struct Case {
        const char* name;
        std::vector<std::string> objects;  // 4 ...
        std::string title;
        std::optional<std::uint64_t> page;
        bool damaged = false;
    };
    const std::vector<Case> cases = {
        {"string and action", {"<< /Title 5 0 R /A 6 0 R >>", "(chapter)", "<< /S /GoTo /D [3 0 R /Fit] >>"}, "chapter", 0},
        {"references to references",
         {"<< /Title 5 0 R /A 6 0 R >>", "7 0 R", "8 0 R", "<FEFF00640065006500700020>", "<< /D [3 0 R /Fit] >>"},
         "deep", 0},
        {"name, repeated /D", {"<< /Title 5 0 R /A 6 0 R >>", "/Named", "<< /D (nowhere) /D [3 0 R /Fit] >>"}, "Named", 0},
        {"no dictionary", {"<< /Title 5 0 R /A 6 0 R >>", "[(a)]", "[3 0 R /Fit]"}, "", std::nullopt},
        {"absent", {"<< /Title 40 0 R /A 41 0 R >>"}, "", std::nullopt},
        {"broken", {"<< /Title 5 0 R /A 6 0 R >>", "(t)", "<< /D [3 0 R /Fit"}, "t", std::nullopt, true},
        {"destination first", {"<< /Title (d) /Dest [3 0 R] /A 5 0 R >>", "<< /D [9 0 R] >>"}, "d", 0},
    };
    const cos::Object first(cos::ObjectId{4, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = doc_pdf("/Outlines << /First 4 0 R >>", 1, {}, c.objects);
        for (const bool cached : {false, true}) {
            SCOPED_TRACE(cached ? "cached" : "read in place");
            auto model = cos::Document::load(to_bytes(pdf));
            ASSERT_TRUE(model);
            if (cached) {
                for (std::uint32_t n = 4; n < 4 + c.objects.size(); ++n) model->get(n);
            }
            const std::size_t before = model->warnings().size();
            const std::vector<OutlineItem> got = read_whole_outline(make_inspect_context(*model), first);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].title, c.title);
            EXPECT_EQ(got[0].page, c.page);
            if (!cached) {
                EXPECT_EQ(model->warnings().size() > before, c.damaged);
            }
        }
    }
}

TEST(InspectAhead, CountedOutlineReadBesideThePageTreeIsTheOneReadAfterIt) {
    // The report that only counts bookmarks reads them while the page tree is read (enough pages
    // for the sections to be read side by side): the same items, and where an item cannot be read,
    // the outline read again in order with the same damage reported.
    constexpr std::size_t kFewPages = 10;  // items from object 13 on
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken);
        const std::string pdf = doc_pdf("/Outlines << /First 13 0 R >>", kFewPages, {},
                                        {"<< /Title (a) /Dest [3 0 R /Fit] /Next 14 0 R /First 16 0 R >>",
                                         "<< /Title (b) /Next 15 0 R >>", broken ? "<< /A [1 >>" : "<< /Title (c) >>",
                                         "<< /Title (a1) /Next 17 0 R >>", "<< /Title (a2) >>"});
        auto counted_model = cos::Document::load(to_bytes(pdf));
        auto whole_model = cos::Document::load(to_bytes(pdf));
        ASSERT_TRUE(counted_model && whole_model);
        const std::size_t at_load = counted_model->warnings().size();
        auto counted = inspect_document(*counted_model, std::nullopt, {.bookmark_entries = false});
        auto whole = inspect_document(*whole_model, std::nullopt, {});
        ASSERT_TRUE(counted && whole);
        ASSERT_EQ(whole->outline.size(), broken ? 2u : 3u);
        ASSERT_EQ(whole->outline[0].children.size(), 2u);
        expect_same_shape(counted->outline, whole->outline, broken);
        EXPECT_EQ(counted_model->warnings().size() > at_load, broken);
        EXPECT_EQ(counted_model->warnings(), whole_model->warnings());
    }
}

TEST(InspectAhead, NamedDestinationsReadBesideThePageTreeAreThoseReadAfterIt) {
    // A short document whose sections are read side by side reads its named destinations while
    // its page tree is read: the links' pages are the same, and a kid of the page tree and a node
    // of the name tree that cannot be read are reported as on one processor, where the two are
    // read one after the other. A level of 100 pages is read by two threads, the broken kid among
    // the first or the last pages.
    const std::string broken = "<< /A [1 >>";
    for (const std::size_t pages : {24, 100}) {
        std::vector<std::string> page_extra(pages);
        for (std::size_t i = 0; i < pages; ++i)
            page_extra[i] = fmt::format("/Annots [<< /Subtype /Link /Rect [0 0 9 9] /Dest (n{}) >>]", i % 3);
        for (const int damaged : {0, 1, 2}) {  // none, the broken kid first, last
            SCOPED_TRACE(fmt::format("{} pages, damaged {}", pages, damaged));
            // The pages, then the name tree's root and leaves, then the page tree's broken kid.
            std::vector<std::string> objs{fmt::format("<< /Type /Catalog /Pages 2 0 R /Names << /Dests {} 0 R >> >>", 3 + pages),
                                          ""};
            const std::string broken_kid = fmt::format("{} 0 R ", 6 + pages);
            std::string kids = damaged == 1 ? broken_kid : "";
            for (std::size_t i = 0; i < pages; ++i) {
                kids += fmt::format("{} 0 R ", 3 + i);
                objs.push_back(fmt::format("<< /Type /Page /Parent 2 0 R {} >>", page_extra[i]));
            }
            if (damaged == 2) kids += broken_kid;
            objs[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 10 10] >>", kids, pages);
            objs.push_back(fmt::format("<< /Kids [{} 0 R {} 0 R] >>", 4 + pages, 5 + pages));
            objs.push_back("<< /Limits [(n0) (n1)] /Names [(n0) [5 0 R /Fit] (n1) [9 0 R /Fit]] >>");
            objs.push_back(damaged ? broken : "<< /Limits [(n2) (n2)] /Names [(n2) [12 0 R /Fit]] >>");
            objs.push_back(broken);
            const std::string text = testing::build_pdf(objs);
            auto read = [&](bool one_processor) {
                std::optional<std::pair<std::vector<std::string>, std::vector<std::uint64_t>>> out;
                std::thread([&] {
                    if (one_processor) {
                        cpu_set_t one;
                        CPU_ZERO(&one);
                        CPU_SET(sched_getcpu(), &one);
                        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
                    }
                    auto model = cos::Document::load(to_bytes(text));
                    ASSERT_TRUE(model);
                    const std::size_t at_load = model->warnings().size();
                    auto report = inspect_document(*model, std::nullopt, {});
                    ASSERT_TRUE(report) << to_string(report.error());
                    std::vector<std::uint64_t> pages;
                    for (const LinkInfo& link : report->links) pages.push_back(link.target.page);
                    const std::vector<std::string>& warnings = model->warnings();
                    out.emplace(std::vector<std::string>(warnings.begin() + static_cast<std::ptrdiff_t>(at_load), warnings.end()),
                                std::move(pages));
                }).join();
                return out;
            };
            const auto alone = read(true);
            ASSERT_TRUE(alone);
            EXPECT_EQ(alone->first.size(), damaged ? 2u : 0u);
            EXPECT_EQ(alone->second.size(), damaged ? pages - pages / 3 : pages);  // the links to n2 left out
            for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE(round);
                const auto beside = read(false);
                ASSERT_TRUE(beside);
                EXPECT_EQ(beside->first, alone->first);
                EXPECT_EQ(beside->second, alone->second);
            }
        }
    }
}

TEST(InspectAhead, PageBoxesOfManyPagesAsTheInterpreterReadsThem) {
    std::vector<std::string> page_extra;
    for (std::size_t i = 0; i < kPages; ++i) {
        std::string e;
        if (i % 3 == 1) e += fmt::format("/MediaBox [0 0 {} {}] ", 300 + i, 400 + i % 7);
        if (i % 5 == 2) e += "/CropBox [10 20 200.5 300] ";
        if (i % 4 == 3) e += fmt::format("/Rotate {} ", static_cast<int>(i % 8) * 90 - 270);
        if (i == 700) e += fmt::format("/MediaBox {} 0 R ", more_number(0));
        page_extra.push_back(e);
    }
    const std::string pdf = pages_pdf("", page_extra, {"[0 0 500 500]"});
    const Bytes bytes = to_bytes(pdf);
    auto doc = cos::Document::load(bytes);
    ASSERT_TRUE(doc);
    const std::vector<pagetree::Page> pages = pagetree::list_pages(*doc);
    ASSERT_EQ(pages.size(), kPages);
    const auto boxes = detail::object_layer_boxes(*doc, pages);
    ASSERT_TRUE(boxes);
    const detail::InterpreterView view = detail::open_for_inspection(bytes, std::nullopt, true);
    ASSERT_EQ(view.pages.size(), kPages);
    for (std::size_t i = 0; i < kPages; ++i) {
        EXPECT_EQ((*boxes)[i].media, view.pages[i].media) << i;
        EXPECT_EQ((*boxes)[i].crop, view.pages[i].crop) << i;
        EXPECT_EQ((*boxes)[i].quarter_turns, view.pages[i].quarter_turns) << i;
    }

    // A late page the object layer cannot vouch for leaves the boxes to the interpreter; a broken
    // box value is reported once, as reading in order reports it, and leaves them too.
    page_extra[1000] += "/MediaBox null";
    auto refused = cos::Document::load(to_bytes(pages_pdf("", page_extra, {"[0 0 500 500]"})));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(detail::object_layer_boxes(*refused, pagetree::list_pages(*refused)));
    page_extra[1000].clear();
    page_extra[300] += fmt::format("/CropBox {} 0 R", more_number(1));
    auto damaged = cos::Document::load(to_bytes(pages_pdf("", page_extra, {"[0 0 500 500]", "<< /A [1 >>"})));
    ASSERT_TRUE(damaged);
    const std::size_t at_load = damaged->warnings().size();
    EXPECT_FALSE(detail::object_layer_boxes(*damaged, pagetree::list_pages(*damaged)));
    const std::vector<std::string> warnings = damaged->warnings();
    ASSERT_EQ(warnings.size(), at_load + 1);
    EXPECT_EQ(warnings.back(), fmt::format("object {0} cannot be read and reads as null: object {0} is missing", more_number(1)));
}

TEST(InspectAhead, PageTreeReadOnThreadsReportsBrokenPagesInReadingOrder) {
    // One level of pages read ahead by several threads, two of them broken, one early and one
    // late: reported as reading them one after another reports them, each round.
    constexpr std::size_t kLevel = 600;
    constexpr std::uint32_t kEarly = 3 + 5, kLate = 3 + kLevel - 5;
    std::vector<std::string> objs{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (std::uint32_t number = 3; number < 3 + kLevel; ++number) {
        kids += fmt::format("{} 0 R ", number);
        objs.push_back(number == kEarly || number == kLate ? "<< /A [1 >>" : "<< /Type /Page /Parent 2 0 R >>");
    }
    objs[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 10 10] >>", kids, kLevel);
    const Bytes bytes = to_bytes(testing::build_pdf(objs));
    auto in_order = cos::Document::load(bytes);
    ASSERT_TRUE(in_order);
    const std::size_t at_load = in_order->warnings().size();
    for (std::uint32_t number : {kEarly, kLate}) (void)in_order->get(number);
    const std::vector<std::string> expected = in_order->warnings();
    ASSERT_EQ(expected.size(), at_load + 2);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        auto doc = cos::Document::load(bytes);
        ASSERT_TRUE(doc);
        detail::TreeReader tree(*doc);
        tree.read_ahead();
        EXPECT_EQ(tree.size(), kLevel + 1);
        EXPECT_EQ(doc->warnings(), expected);
    }
}

TEST(InspectAhead, PageBoxesReadBesideTheSectionsReportDamageBeforeThem) {
    // A page's crop box, the first bookmark and a comment behind objects that cannot be read: the
    // boxes are read while the sections are, on whichever thread is free, yet their damage comes
    // first, as it did when they were read after the sections, and the pages are the same.
    constexpr std::size_t kFewPages = 64;
    const std::string broken = "<< /A [1 >>";
    std::vector<std::string> page_extra(kFewPages);
    for (std::size_t i = 0; i < kFewPages; i += 3) page_extra[i] = fmt::format("/MediaBox [0 0 {} 500] ", 300 + i);
    page_extra[40] += fmt::format("/CropBox {} 0 R ", 3 + kFewPages);
    page_extra[2] += fmt::format("/Annots [{} 0 R]", 5 + kFewPages);
    const std::string pdf = doc_pdf(fmt::format("/Outlines << /First {} 0 R >>", 4 + kFewPages), kFewPages, page_extra,
                                    {broken, broken, broken});
    std::vector<std::string> expected;
    for (std::size_t k : {3, 4, 5})
        expected.push_back(fmt::format("object {0} cannot be read and reads as null: object {0} is missing", k + kFewPages));
    for (const std::size_t read_here : {kObjectsReadHere, kOnThreads}) {
        SCOPED_TRACE(read_here);
        auto model = cos::Document::load(to_bytes(pdf));
        ASSERT_TRUE(model);
        const std::size_t at_load = model->warnings().size();
        auto report = inspect_document(*model, std::nullopt, {.objects_read_here = read_here});
        ASSERT_TRUE(report);
        const std::vector<std::string> warnings = model->warnings();
        ASSERT_GE(warnings.size(), at_load);
        EXPECT_EQ(std::vector<std::string>(warnings.begin() + static_cast<std::ptrdiff_t>(at_load), warnings.end()), expected);
        ASSERT_EQ(report->pages.size(), kFewPages);
        for (std::size_t i = 0; i < kFewPages; ++i) {
            const float width = i % 3 == 0 ? static_cast<float>(300 + i) : 612.0f;
            EXPECT_EQ(report->pages[i].size[0], width) << i;
        }
    }
}

TEST(InspectAhead, FormValuesReadWithTheRowsAreThoseOfTheCollectedFields) {
    // Enough pages for the fields to be read on a helper: each row's form value is the one the
    // form model's own field of that name lists, and a field of no kind has none.
    constexpr std::size_t kFewPages = 12;
    const std::uint32_t first = 3 + kFewPages;
    const std::string pdf = doc_pdf(
        fmt::format("/AcroForm << /Fields [{} 0 R {} 0 R {} 0 R {} 0 R] >>", first, first + 1, first + 2, first + 3),
        kFewPages, {},
        {"<< /FT /Tx /T (name) /V (Ann) /Rect [0 0 10 10] >>", "<< /FT /Btn /T (box) /Rect [0 0 10 10] >>",
         fmt::format("<< /FT /Ch /Ff 2097152 /T (group) /V [(a) (c)] /Kids [{} 0 R] >>", first + 4),
         "<< /T (plain) /V (x) /Rect [0 0 10 10] >>", fmt::format("<< /Parent {} 0 R /T (kid) /Rect [0 0 10 10] >>", first + 2)});
    auto model = cos::Document::load(to_bytes(pdf));
    ASSERT_TRUE(model);
    std::map<std::string, std::optional<std::string>> collected;
    for (const forms::FormField& f : forms::collect_fields(*model))
        collected.try_emplace(f.name, forms::listed_value_text(f.kind, f.value));
    ASSERT_EQ(collected.size(), 3u);
    for (const std::size_t read_here : {kObjectsReadHere, kOnThreads}) {
        SCOPED_TRACE(read_here);
        auto report = inspect_document(*model, std::nullopt, {.form_values = true, .objects_read_here = read_here});
        ASSERT_TRUE(report);
        ASSERT_EQ(report->fields.size(), 4u);
        for (const FormFieldRow& row : report->fields) {
            const auto it = collected.find(row.name);
            EXPECT_EQ(row.form_field, it != collected.end()) << row.name;
            if (it != collected.end()) {
                EXPECT_EQ(row.form_value, it->second) << row.name;
            }
        }
    }
}

TEST(InspectAhead, InterpreterOpenStartedAheadIsTakenOnlyForTheSameBytesAndPassword) {
    const std::string three = doc_pdf("", 3, {"/Rotate 90"});
    const Bytes bytes = to_bytes(three);
    std::string older = three;
    older.replace(0, 8, "%PDF-1.4");  // another version in the same layout
    const Bytes other = to_bytes(older);
    const Bytes broken = to_bytes("%PDF-1.7\nnot a document\n");
    struct Case {
        const char* what;
        Bytes started, inspected;
        std::optional<std::string> started_password;
    };
    const Case cases[] = {
        {"same bytes", bytes, bytes, std::nullopt},
        {"other bytes", other, bytes, std::nullopt},
        {"other password", bytes, bytes, std::string("secret")},
        {"unreadable bytes", broken, broken, std::nullopt},
        {"unreadable started", broken, bytes, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto alone = inspect_document(c.inspected, std::nullopt);
        auto model = cos::Document::load(c.inspected);
        InspectionStart started(c.started, c.started_password);
        const auto ahead = model ? inspect_document(*model, std::nullopt, {}, started)
                                 : inspect_document(c.inspected, std::nullopt, {}, started);
        ASSERT_EQ(alone.has_value(), ahead.has_value());
        if (!alone) {
            EXPECT_EQ(alone.error(), ahead.error());
            continue;
        }
        EXPECT_EQ(ahead->version, alone->version);
        EXPECT_EQ(ahead->warnings, alone->warnings);
        ASSERT_EQ(ahead->pages.size(), alone->pages.size());
        for (std::size_t i = 0; i < alone->pages.size(); ++i) EXPECT_EQ(ahead->pages[i].rotation, alone->pages[i].rotation) << i;
    }
}

// Records what the report's walk hands a caller's reader of the annotations.
class RecordingReader final : public AnnotationReader {
public:
    void begin(std::size_t pages) override {
        ++begun;
        seen.assign(pages, {});
    }
    void read(const cos::Document&, std::size_t page, std::size_t index, const cos::Dictionary& annotation) override {
        const cos::Object* subtype = annotation.get("Subtype");
        const cos::Name* name = subtype ? subtype->as_name() : nullptr;
        seen.at(page).push_back(fmt::format("{}:{}", index, name ? std::string(name->bytes) : "-"));
    }
    void end() override { ++ended; }

    int begun = 0, ended = 0;
    std::vector<std::vector<std::string>> seen;  // per page: "index:subtype"
};

TEST(InspectAhead, CallersReaderGetsEveryAnnotationOfTheKeptWalkOnce) {
    // Every element that is a dictionary, whatever its subtype; the index counts the others too.
    // A broken annotation on a late page refuses the reading ahead: the walk is begun again in order.
    const std::string annots =
        "/Annots [<< /Subtype /Link /Rect [0 0 1 1] >> 7 << /Subtype /Popup >> << /Subtype /Widget >> "
        "<< /Rect [0 0 1 1] >> << /Subtype /Text /Rect [0 0 5 5] >> " + fmt::format("{} 0 R", more_number(0)) + "]";
    const std::vector<std::string> expected = {"0:Link", "2:Popup", "3:Widget", "4:-", "5:Text", "6:Square"};
    for (const bool damaged : {false, true}) {
        std::vector<std::string> page_extra(kPages);
        for (std::size_t i = 0; i < kPages; i += 100) page_extra[i] = annots;
        if (damaged) page_extra[kPages - 1] = fmt::format("/Annots [{} 0 R]", more_number(1));
        const std::string pdf = pages_pdf("", page_extra, {"<< /Subtype /Square >>", "<< /A [1 >>"});
        auto model = cos::Document::load(to_bytes(pdf));
        ASSERT_TRUE(model);
        RecordingReader reader;
        auto report = inspect_document(*model, std::nullopt, {.comments = false, .annotations = &reader, .objects_read_here = kOnThreads});
        ASSERT_TRUE(report);
        EXPECT_EQ(reader.ended, 1) << damaged;
        EXPECT_EQ(reader.begun, damaged ? 2 : 1) << damaged;  // begun again in order after the refusal
        ASSERT_EQ(reader.seen.size(), kPages);
        for (std::size_t i = 0; i < kPages; ++i)
            EXPECT_EQ(reader.seen[i], i % 100 == 0 ? expected : std::vector<std::string>()) << damaged << " page " << i;
        EXPECT_EQ(report->links.size(), 0u);  // no target
        EXPECT_EQ(report->unlisted_links.size(), kPages / 100 + (kPages % 100 != 0));
    }
    // Over bytes alone the walk reads only the entries the report needs: the reader is not used.
    std::vector<std::string> page_extra(kPages);
    page_extra[0] = annots;
    RecordingReader reader;
    ASSERT_TRUE(inspect_document(to_bytes(pages_pdf("", page_extra, {"<< /Subtype /Square >>"})), std::nullopt,
                                 {.annotations = &reader}));
    EXPECT_EQ(reader.begun, 0);
    EXPECT_EQ(reader.ended, 0);
}

// A reader that reads comments whole, as the engine's does; links it is handed, or told of.
class LinkCountingReader final : public AnnotationReader {
public:
    explicit LinkCountingReader(bool links_whole) : links_whole_(links_whole) {}
    void begin(std::size_t pages) override { seen.assign(pages, {}); }
    void read(const cos::Document&, std::size_t page, std::size_t index, const cos::Dictionary& annotation) override {
        const cos::Object* subtype = annotation.get("Subtype");
        seen.at(page).push_back(fmt::format("{}:{}", index, subtype && subtype->is_name() ? subtype->as_name()->bytes : "-"));
    }
    bool reads_whole(const cos::Dictionary& annotation) const override {
        const cos::Object* subtype = annotation.get("Subtype");
        return !(subtype && subtype->is_name("Link"));
    }
    bool reads_links_whole() const override { return links_whole_; }
    void read_link(std::size_t page, std::size_t index) override { seen.at(page).push_back(fmt::format("{}:Link", index)); }
    void end() override {}

    std::vector<std::vector<std::string>> seen;

private:
    bool links_whole_;
};

std::vector<std::string> listed_links(const DocumentReport& report) {
    std::vector<std::string> out;
    for (const LinkInfo& l : report.links)
        out.push_back(fmt::format("{} {} {} {} {} [{} {} {} {}]", l.page, static_cast<int>(l.target.kind), l.target.page,
                                  l.target.text, l.target.named, l.rect[0], l.rect[1], l.rect[2], l.rect[3]));
    for (const UnlistedLink& l : report.unlisted_links)
        out.push_back(fmt::format("{} {} {} [{} {} {} {}]", l.page, l.before, l.note, l.rect[0], l.rect[1], l.rect[2], l.rect[3]));
    for (const AnnotationInfo& a : report.annotations) out.push_back(fmt::format("{} {} {}", a.page, a.index, a.subtype));
    for (const AttachmentInfo& a : report.attachments) out.push_back(a.name);
    out.push_back(report.has_javascript ? "javascript" : "-");
    return out;
}

TEST(InspectAhead, LinksReadInPlaceListAsTheirDictionariesDo) {
    // Links of every kind of target, some broken, among comments and an attachment: read from
    // their few entries in place, or handed whole to the reader, the report is the same.
    const std::size_t first = 3 + 3;  // the objects after three pages
    const std::vector<std::string> more = {
        "<< /Type /Annot /Border[0 0 0]/H/I/C[0 1 1] /Rect [ 266.063 590.8 301.774 600.789 ]\n"
        " /Subtype/Link/A<</Type/Action/S/URI/URI(https://example.org/a\\)b)>> >>",
        "<< /Subtype /Link /Rect [10 10 20 20] /A << /S /GoTo /D (chapter.1) >> >>",
        "<< /Subtype /Link /Rect [30 30 20 20] /Dest [4 0 R /Fit] >>",
        "<< /Subtype /Link /Rect [1 2 3 4] /Dest /missing >>",
        "<< /Subtype /Link /A << /S /JavaScript /JS (app.alert(1)) >> >>",  // no rectangle
        fmt::format("<< /Subtype /Link /Rect [0 0 5 5] /Rect [5 5 9 9] /A {} 0 R >>", first + 10),
        "<< /Subtype /Link /Rect [0 0 5 5] /A << /S /Named /N /NextPage >> >>",
        fmt::format("<< /Subtype {} 0 R /Rect [0 0 5 5] /Dest [3 0 R /Fit] >>", first + 11),  // by reference
        "<< /Subtype /Text /Rect [0 0 5 5] /Contents (a note) /T (someone) >>",
        "<< /Subtype /FileAttachment /Rect [0 0 5 5] /FS << /F (a.txt) >> /Contents (the file) >>",
        "<< /S /Launch >>",
        "/Link",
        "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D (chapter.2) >> >> extra",
        "<< /Kids [] >>",
    };
    std::string annots = "/Annots [";
    for (std::size_t k = 0; k < more.size(); ++k)
        if (k != 10 && k != 11) annots += fmt::format("{} 0 R ", first + k);
    annots += "<< /Subtype /Link /Rect [0 0 2 2] /Dest [5 0 R /Fit] >>]";
    const std::string pdf = doc_pdf(fmt::format("/Names << /Dests << /Names [(chapter.1) [5 0 R /Fit]] >> >>"), 3,
                                    {annots, "", annots}, more);
    auto model = cos::Document::load(to_bytes(pdf));
    ASSERT_TRUE(model);
    for (const bool comments : {false, true}) {
        LinkCountingReader whole(true), in_place(false);
        auto a = inspect_document(*model, std::nullopt, {.comments = comments, .annotations = &whole});
        auto b = inspect_document(*model, std::nullopt, {.comments = comments, .annotations = &in_place});
        auto c = inspect_document(to_bytes(pdf), std::nullopt, {.comments = comments});
        ASSERT_TRUE(a && b && c);
        EXPECT_EQ(listed_links(*b), listed_links(*a)) << comments;
        EXPECT_EQ(listed_links(*c), listed_links(*a)) << comments;
        EXPECT_EQ(in_place.seen, whole.seen) << comments;
        EXPECT_EQ(a->links.size(), 2 * 7u) << comments;
    }
}

TEST(InspectAhead, ActionsReadInPlaceListAsTheirDictionariesDo) {
    // One link (object 4) on one page whose direct /A is read in place: a second /A, a repeated or
    // escaped /S, indirect values, nested dictionaries. Listed, and only counted, it reads as the
    // dictionary does when the reader is handed it whole.
    const char* links[] = {
        "<< /Subtype /Link /Rect [1 1 2 2] /A << /S /GoTo /D [3 0 R /Fit] >> /A 6 0 R >>",
        "<< /Subtype /Link /Rect [1 1 2 2] /A 6 0 R /A << /S /URI /URI (u) >> >>",
        "<< /Subtype /Link /Rect [1 1 2 2] /A << /S /JavaScript /JS (1) >> /A << /URI (u) >> >>",
        "<< /Subtype /Link /Rect [1 1 2 2] /A << /S /GoTo /S /URI /URI (u) >> >>",
        "<< /Subtype /Link /Rect [1 1 2 2] /A << /S 7 0 R /URI 8 0 R >> >>",
        "<< /Subtype /Link /Rect [1 1 2 2] /A << /#53 /Named /N /FirstPage >> >>",
        "<< /Subtype /Link /Rect [1 1 2 2] /A << /S /Named /N 9 0 R >> >>",
        "<< /Subtype /Link /Rect [1 1 2 2] /A << >> >>",
        "<< /Subtype /Link /Rect [1 1 2 2] /A << /S /GoTo /D << /D [3 0 R /Fit] >> >> >>",
        "<< /Subtype /Link /Rect [1 1 2 2] /A << /Next << /S /JavaScript >> /S /GoTo /D (n) >> >>",
        "<< /Subtype /Link /Rect [1 1 2 2] /A << /S /GoTo /D (n) /D (none) >> >>",
        "<< /Subtype /Link /Rect [1 1 2 2] /A << /S /JavaScript >> /Dest [3 0 R /Fit] >>",
        "<< /Subtype /Widget /Rect [1 1 2 2] /A << /S /JavaScript >> >>",
        "<< /Subtype /FileAttachment /A << /S /GoTo >> /FS << /F (a.txt) >> /Contents (f) >>",
    };
    for (const char* link : links) {
        SCOPED_TRACE(link);
        const std::string pdf = doc_pdf("/Names << /Dests << /Names [(n) [3 0 R /Fit]] >> >>", 1, {"/Annots [4 0 R]"},
                                        {link, "<< >>", "<< /S /JavaScript /JS (2) >>", "/URI", "(https://example.invalid)",
                                         "/PrevPage"});
        auto model = cos::Document::load(to_bytes(pdf));
        ASSERT_TRUE(model);
        LinkCountingReader whole(true);
        auto a = inspect_document(*model, std::nullopt, {.annotations = &whole});
        auto b = inspect_document(to_bytes(pdf), std::nullopt, {});
        auto counted = inspect_document(to_bytes(pdf), std::nullopt, {.comments = false, .links = false});
        ASSERT_TRUE(a && b && counted);
        EXPECT_EQ(listed_links(*b), listed_links(*a));
        EXPECT_EQ(counted->has_javascript, a->has_javascript);
        EXPECT_EQ(counted->attachments.size(), a->attachments.size());
    }
}

}  // namespace
}  // namespace qw::render
