/*
 * Checks the making of new PDFs: combining files, splitting and extracting the pages of an open
 * document, and turning images into pages. Splitting and extracting name a document by its id in a
 * Session, while combining and image conversion are handed their bytes and use the session for its
 * hooks. The results are read back by page count, bookmarks and info strings, with the session's
 * clock fixed so that dates can be compared. Where pdftotext and qpdf are installed, they also
 * check the words and the structure, mostly at the end of a test so that a skip loses just that
 * part.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "picture_fixture.hpp"
#include "quirewell/cos/serialize.hpp"
#include "quirewell/engine/document_access.hpp"
#include "quirewell/engine/files.hpp"
#include "quirewell/organize/operations.hpp"
#include "new_file_fixture.hpp"

namespace qw::engine {
namespace {

using namespace testing;

// A fixed time, so that a written ModDate can be compared exactly with cos::pdf_date(kClock).
constexpr std::int64_t kClock = 1'700'000'000;

Session clocked_session() {
    Session s;
    s.hooks.clock = [] { return kClock; };
    return s;
}

// Records a failed open and returns 0, since gtest's ASSERT macros can't be used in a function
// that returns a value.
DocId open_pdf(Session& s, const std::string& pdf, Password password = {}) {
    auto id = s.open("doc.pdf", std::nullopt, shared(pdf), std::move(password));
    EXPECT_TRUE(id) << (id ? "" : id.error().text);
    return id.value_or(0);
}

// Pages count from 1 here and both ends are included, so {1, 4} is four pages.
std::vector<std::pair<std::uint64_t, std::uint64_t>> spans(const std::vector<SplitPart>& parts) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const SplitPart& p : parts) out.emplace_back(p.first_page, p.last_page);
    return out;
}

// Top-level bookmarks of a file as (title, page) pairs, read by opening it.
std::vector<std::pair<std::string, std::uint64_t>> top_bookmarks(const cos::SharedBytes& bytes) {
    Session s;
    const auto id = s.open("x.pdf", std::nullopt, bytes, std::nullopt);
    std::vector<std::pair<std::string, std::uint64_t>> out;
    if (!id) return out;
    // Bookmark pages count from 0. One without a page shows as 999, which can't be mistaken for a
    // page of these short files.
    for (const render::OutlineItem& item : s.find(*id)->report().outline) out.emplace_back(item.title, item.page.value_or(999));
    return out;
}

// ---- combining ----

TEST(Combine, TakesEveryPageOfEachFileUnderItsBookmark) {
    const Session s = clocked_session();
    const CombineInput inputs[] = {{"A", shared(text_pages(numbered("A", 3))), std::nullopt},
                                   {"B", shared(text_pages(numbered("B", 2))), std::nullopt}};
    const auto combined = combine(s, inputs);
    ASSERT_TRUE(combined) << to_string(combined.error());
    EXPECT_EQ(page_count_of(*combined), 5u);
    // B's bookmark points at index 3, right behind A's three pages.
    EXPECT_EQ(top_bookmarks(*combined), (std::vector<std::pair<std::string, std::uint64_t>>{{"A", 0}, {"B", 3}}));
    if (!have_tool("pdftotext") || !have_tool("qpdf")) GTEST_SKIP() << "pdftotext or qpdf is not installed";
    EXPECT_TRUE(qpdf_clean(*combined));
    // pdftotext ends a page with a form feed, the last page too.
    EXPECT_EQ(pdftotext_words(*combined), "A1\fA2\fA3\fB1\fB2\f");
}

TEST(Combine, PageRangesOfEachInput) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    const Session s = clocked_session();
    const auto a = shared(text_pages(numbered("A", 3)));
    const auto b = shared(text_pages(numbered("B", 2)));
    // A blank range, even one of a tab and a no-break space, means the whole file, as does none at
    // all. Ranges count from 1: "2-1" runs backwards, a semicolon separates entries in the order
    // wanted, and "1-" runs to the last page. An error starts with the name of the input it
    // belongs to, B for page 9 of two.
    const struct {
        std::optional<std::string> a_pages, b_pages;
        std::string result;  // pdftotext's words, or the error
    } cases[] = {
        {"   ", std::nullopt, "A1\fA2\fA3\fB1\fB2\f"},
        {"\t\u00A0", "", "A1\fA2\fA3\fB1\fB2\f"},
        {"2-1", "2", "A2\fA1\fB2\f"},
        {" 3 ; 1 ", "1-", "A3\fA1\fB1\fB2\f"},
        {std::nullopt, "9", "B: page 9 is out of range (1\u20132)"},
        {"x", std::nullopt, "A: x is not a page number or label"},
    };
    for (const auto& c : cases) {
        const CombineInput inputs[] = {{"A", a, c.a_pages}, {"B", b, c.b_pages}};
        const auto combined = combine(s, inputs);
        if (combined) {
            EXPECT_EQ(pdftotext_words(*combined), c.result);
        } else {
            EXPECT_EQ(combined.error().kind, Error::Kind::Print);
            EXPECT_EQ(to_string(combined.error()), c.result);
        }
    }
}

// A file given again, or a copy of it, keeps its own range and bookmark.
TEST(Combine, AFileGivenAgain) {
    const Session s = clocked_session();
    const std::string pdf = text_pages(numbered("A", 3));
    const auto a = shared(pdf);
    // "copy" has equal bytes in a buffer of its own and "again" shares the buffer of "A". Neither
    // may be merged with the first, or its range and bookmark would be lost.
    const CombineInput inputs[] = {{"A", a, std::nullopt}, {"copy", shared(pdf), "2-3"},
                                   {"B", shared(text_pages(numbered("B", 2))), std::nullopt}, {"again", a, "1"}};
    const auto combined = combine(s, inputs);
    ASSERT_TRUE(combined) << to_string(combined.error());
    // The inputs give 3, 2, 2 and 1 pages, so the total is 8 and the bookmarks start at 0, 3, 5
    // and 7.
    EXPECT_EQ(page_count_of(*combined), 8u);
    EXPECT_EQ(top_bookmarks(*combined),
              (std::vector<std::pair<std::string, std::uint64_t>>{{"A", 0}, {"copy", 3}, {"B", 5}, {"again", 7}}));
    if (!have_tool("pdftotext") || !have_tool("qpdf")) GTEST_SKIP() << "pdftotext or qpdf is not installed";
    EXPECT_TRUE(qpdf_clean(*combined));
    EXPECT_EQ(pdftotext_words(*combined), "A1\fA2\fA3\fA2\fA3\fB1\fB2\fA1\f");
}

TEST(Combine, AFileThatCannotBeUsedIsReportedBeforeABadRange) {
    const Session s = clocked_session();
    const auto good = shared(text_pages(numbered("A", 2)));
    // Page 7 of the two-page first file is out of range, yet the error must name the second. So
    // all files have to be loaded before any range is judged.
    const CombineInput inputs[] = {{"first", good, "7"}, {"second", shared("not a PDF at all"), std::nullopt},
                                   {"third", good, "1"}};
    const auto combined = combine(s, inputs);
    ASSERT_FALSE(combined);
    EXPECT_EQ(combined.error().kind, Error::Kind::CouldNotUse);
    EXPECT_TRUE(to_string(combined.error()).starts_with("couldn't use second: ")) << to_string(combined.error());
}

TEST(Combine, ProtectedAndCrashingInputs) {
    Session s = clocked_session();
    const std::string plain = text_pages(numbered("A", 1));
    const std::string locked = encrypt_with_qpdf(plain, "user", "owner", "256");
    // Without an encrypted file this half is left out, while the throwing loader below is still
    // checked.
    if (!locked.empty()) {
        const CombineInput inputs[] = {{"locked", shared(locked), std::nullopt}};
        EXPECT_EQ(to_string(combine(s, inputs).error()), "couldn't use locked: it is password-protected");
    }
    // Set after the locked file has been tried, which needs the session's usual loader to find
    // that it is protected.
    s.hooks.loader = throwing_loader;
    const CombineInput inputs[] = {{"plain", shared(plain), std::nullopt}};
    EXPECT_EQ(to_string(combine(s, inputs).error()), "couldn't use plain: the file could not be read");
}

// ---- splitting ----

TEST(Split, PlansGivePartsInPageOrder) {
    Session s = clocked_session();
    using Spans = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // Every{4} cuts ten pages into 4, 4 and 2, and Every{0} acts as Every{1}. Before takes indexes
    // from 0, so 3 cuts between pages 3 and 4. In {0, 3, 3, 99} the 0 would leave an empty first
    // part, the second 3 an empty middle one, and 99 is past the end, so one cut remains. {4, 1}
    // is put in page order first, and no cuts at all give the whole document.
    const struct {
        std::size_t pages;
        SplitPlan plan;
        Spans parts;
    } cases[] = {
        {10, {SplitPlan::Every{4}}, {{1, 4}, {5, 8}, {9, 10}}},
        {3, {SplitPlan::Every{0}}, {{1, 1}, {2, 2}, {3, 3}}},
        {1, {SplitPlan::Every{1}}, {{1, 1}}},
        {5, {SplitPlan::Before{{0, 3, 3, 99}}}, {{1, 3}, {4, 5}}},
        {5, {SplitPlan::Before{{4, 1}}}, {{1, 1}, {2, 4}, {5, 5}}},
        {4, {SplitPlan::Before{}}, {{1, 4}}},
    };
    for (const auto& c : cases) {
        const DocId id = open_pdf(s, text_pages(numbered("P", c.pages)));
        const auto parts = split(s, id, c.plan);
        ASSERT_TRUE(parts) << to_string(parts.error());
        EXPECT_EQ(spans(*parts), c.parts) << c.pages;
        for (const SplitPart& part : *parts)
            EXPECT_EQ(page_count_of(part.bytes), part.last_page - part.first_page + 1);
    }
}

TEST(Split, PartsHoldTheirPagesAndTheClockDate) {
    Session s = clocked_session();
    // Pages and their contents fill two objects each from 4 on, so five pages end at object 13 and
    // the first extra object is 14. With another page count the /Info reference has to move too.
    const DocId id = open_pdf(s, text_pages(numbered("P", 5), "", {"<< /Title (Report) /Author (Ann) >>"}, "/Info 14 0 R"));
    const auto parts = split(s, id, SplitPlan{SplitPlan::Every{2}});
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 3u);
    for (const SplitPart& part : *parts) {
        auto loaded = cos::Document::load(part.bytes);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(organize::info_string(*loaded, "Title"), "Report");
        EXPECT_EQ(organize::info_string(*loaded, "Author"), "Ann");
        // The date must come from the session's clock, while title and author are carried over
        // from the source.
        EXPECT_EQ(organize::info_string(*loaded, "ModDate"), cos::pdf_date(kClock));
    }
    if (!have_tool("pdftotext") || !have_tool("qpdf")) GTEST_SKIP() << "pdftotext or qpdf is not installed";
    EXPECT_EQ(pdftotext_words((*parts)[1].bytes), "P3\fP4\f");
    EXPECT_TRUE(qpdf_clean((*parts)[2].bytes));
}

TEST(Split, UnsavedEditsAreSplit) {
    Session s = clocked_session();
    const DocId id = open_pdf(s, text_pages(numbered("P", 4)));
    // Deletes the first page straight in the session's document, without saving. The split must
    // work on that state, not on the bytes once opened: three parts, the first holding P2.
    ASSERT_TRUE(organize::delete_pages(DocumentAccess::edit_state(*s.find(id))->document, {0}));
    const auto parts = split(s, id, SplitPlan{SplitPlan::Every{1}});
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->size(), 3u);
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_EQ(pdftotext_words(parts->front().bytes), "P2\f");
}

TEST(SplitBySize, LimitsGiveTheGreedyCuts) {
    Session s = clocked_session();
    const DocId id = open_pdf(s, text_pages(numbered("P", 5)));
    // Each page weighs what a file of it alone weighs.
    std::vector<std::uint64_t> sizes;
    for (std::size_t page = 0; page < 5; ++page) {
        const std::size_t one[] = {page};
        sizes.push_back(extract_pages(s, id, one).value()->size());
    }
    using Spans = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // A page heavier than the limit still gets a part of its own, as limits 0 and 1 show. A part
    // weighs the sum of its pages' single weights. The pages differ in one digit and are taken to
    // weigh the same, so the first two's sum admits pairs and leaves page 5 alone, and one byte
    // less admits no pair.
    const struct {
        std::uint64_t limit;
        Spans parts;
    } cases[] = {
        {1, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {0, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {std::numeric_limits<std::uint64_t>::max(), {{1, 5}}},
        {sizes[0] + sizes[1] + sizes[2] + sizes[3] + sizes[4], {{1, 5}}},
        {sizes[0] + sizes[1], {{1, 2}, {3, 4}, {5, 5}}},  // a part may reach the limit exactly
        {sizes[0] + sizes[1] - 1, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
    };
    for (const auto& c : cases) {
        const auto parts = split_by_size(s, id, c.limit);
        ASSERT_TRUE(parts) << to_string(parts.error());
        EXPECT_EQ(spans(*parts), c.parts) << c.limit;
    }
}

// ---- bookmark cut points ----

TEST(BookmarkSplitPoints, FirstBookmarkOfAPageInPageOrder) {
    Session s;
    // Pages 0..5 are objects 4, 6, ... 14; the outline starts at 16.
    const std::vector<std::string> outline = {
        "<< /Type /Outlines /First 17 0 R /Last 21 0 R /Count 5 >>",
        "<< /Title (First) /Parent 16 0 R /Next 18 0 R /Dest [12 0 R /Fit] >>",
        "<< /Title (Second) /Parent 16 0 R /Prev 17 0 R /Next 19 0 R /Dest [12 0 R /Fit] >>",
        "<< /Title (No page) /Parent 16 0 R /Prev 18 0 R /Next 20 0 R >>",
        "<< /Title (Zero) /Parent 16 0 R /Prev 19 0 R /Next 21 0 R /Dest [4 0 R /Fit] >>",
        "<< /Title (Third) /Parent 16 0 R /Prev 20 0 R /Dest [8 0 R /Fit] >>",
    };
    // Objects 12, 4 and 8 are page indexes 4, 0 and 2. First and Second share index 4 and the
    // earlier in the outline wins; the bookmark without a destination is dropped; the rest come in
    // page order, not outline order.
    const DocId id = open_pdf(s, text_pages(numbered("P", 6), "/Outlines 16 0 R", outline));
    const auto points = bookmark_split_points(s, id);
    std::vector<std::pair<std::size_t, std::string>> got;
    for (const BookmarkSplitPoint& p : points) got.emplace_back(p.page, p.title);
    EXPECT_EQ(got, (std::vector<std::pair<std::size_t, std::string>>{{0, "Zero"}, {2, "Third"}, {4, "First"}}));
    // An unknown id gives an empty list, not an error.
    EXPECT_TRUE(bookmark_split_points(s, id + 1).empty());

    // Cutting before each point: the first page's point makes no empty part.
    std::vector<std::size_t> before;
    for (const BookmarkSplitPoint& p : points) before.push_back(p.page);
    // The cuts at 0, 2 and 4 can go to split as they are, since a cut before index 0 is ignored.
    const auto parts = split(s, id, SplitPlan{SplitPlan::Before{before}});
    ASSERT_TRUE(parts);
    EXPECT_EQ(spans(*parts), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 2}, {3, 4}, {5, 6}}));
}

// ---- extracting ----

TEST(SplitPartNames, SafeAndNeverTwice) {
    EXPECT_EQ(file_name_safe("Part: A/B"), "Part_ A_B");
    EXPECT_EQ(file_name_safe("R\u00e9sum\u00e9 (v2), \u00c4\u00d6-\u00fc.x"), "R\u00e9sum\u00e9 (v2), \u00c4\u00d6-\u00fc.x");
    // The backslash, the star and the byte that isn't valid UTF-8 turn into one underscore apiece.
    EXPECT_EQ(file_name_safe("a\\b*\xff"), "a_b__");
    const std::vector<SplitPart> parts = {{1, 1, {}}, {2, 3, {}}, {4, 4, {}}, {5, 5, {}}};
    // Points count pages from 0 and parts from 1, so the point at 1 names the part starting at
    // page 2. Page 1 has no bookmark and falls back to its part number. "A/B" names two parts, so
    // both get their number added; numbering just the later one would give "doc-A_B.pdf" instead.
    const std::vector<BookmarkSplitPoint> points = {{1, "Intro"}, {3, "A/B"}, {4, "A/B"}};
    EXPECT_EQ(split_part_names("doc", parts, points),
              (std::vector<std::string>{"doc-part1.pdf", "doc-Intro.pdf", "doc-A_B-part3.pdf", "doc-A_B-part4.pdf"}));
}

TEST(ExtractPages, ListedOrderAndTheTitle) {
    Session s = clocked_session();
    const DocId id = open_pdf(s, text_pages(numbered("P", 3), "", {"<< /Title (Minutes) /Producer (x) >>"}, "/Info 10 0 R"));
    const std::size_t pages[] = {2, 0};
    const auto extracted = extract_pages(s, id, pages);
    ASSERT_TRUE(extracted) << to_string(extracted.error());
    auto loaded = cos::Document::load(*extracted);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(organize::info_string(*loaded, "Title"), "Minutes");
    // The title is taken over but the source's producer isn't.
    EXPECT_EQ(organize::info_string(*loaded, "Producer"), std::nullopt);
    EXPECT_EQ(organize::info_string(*loaded, "ModDate"), cos::pdf_date(kClock));
    // Index 3 would be a fourth page; a missing page fails the call instead of being left out.
    const std::size_t missing[] = {3};
    EXPECT_EQ(extract_pages(s, id, missing).error().kind, Error::Kind::Pages);
    if (!have_tool("pdftotext") || !have_tool("qpdf")) GTEST_SKIP() << "pdftotext or qpdf is not installed";
    EXPECT_EQ(pdftotext_words(*extracted), "P3\fP1\f");
    EXPECT_TRUE(qpdf_clean(*extracted));
}

TEST(PageCopies, CommonChecksBeforeAnyWork) {
    Session s;
    const std::string plain = text_pages(numbered("P", 3));
    const std::size_t first[] = {0};
    const SplitPlan every{SplitPlan::Every{1}};
    EXPECT_EQ(extract_pages(s, 7, first).error(), Error::no_such_document());
    EXPECT_EQ(split(s, 7, every).error(), Error::no_such_document());
    EXPECT_EQ(split_by_size(s, 7, 10).error(), Error::no_such_document());

    // With a loader that throws, opening still gives an id, but the document is read-only and has
    // a reason. All three functions must answer with that reason.
    s.hooks.loader = throwing_loader;
    const DocId read_only = open_pdf(s, plain);
    const Error refused = Error::not_editable(*s.find(read_only)->read_only_reason());
    EXPECT_EQ(extract_pages(s, read_only, first).error(), refused);
    EXPECT_EQ(split(s, read_only, every).error(), refused);
    EXPECT_EQ(split_by_size(s, read_only, 10).error(), refused);
}

TEST(PageCopies, SecuritySettingsOfTheOpenDocument) {
    if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const std::string plain = text_pages(numbered("P", 3));
    // Taking pages out depends on the right to modify or to assemble, not on the rights to print
    // or to copy: the row with --extract=n is allowed. The owner password passes even with
    // --modify=none, and the 128-bit row shows that the rule isn't tied to one key length.
    const struct {
        std::string restrictions;  // qpdf options after the key length
        std::string password;
        bool allowed;
    } cases[] = {
        {"256 --modify=none", "user", false},
        {"256 --modify=none", "owner", true},
        {"256 --modify=assembly", "user", true},
        {"256 --modify=none --assemble=y", "user", true},
        {"256 --extract=n --print=none", "user", true},
        {"128 --use-aes=y --modify=none", "user", false},
    };
    for (const auto& c : cases) {
        Session s = clocked_session();
        const std::string locked = encrypt_with_qpdf(plain, "user", "owner", c.restrictions);
        ASSERT_FALSE(locked.empty()) << c.restrictions;
        const DocId id = open_pdf(s, locked, c.password);
        const std::size_t pages[] = {1};
        const auto extracted = extract_pages(s, id, pages);
        const auto parts = split(s, id, SplitPlan{SplitPlan::Every{2}});
        // No page fits in one byte, so an allowed document falls into three parts of one page.
        const auto sized = split_by_size(s, id, 1);
        EXPECT_EQ(extracted.has_value(), c.allowed) << c.restrictions << " " << c.password;
        EXPECT_EQ(parts.has_value(), c.allowed) << c.restrictions << " " << c.password;
        if (c.allowed) {
            EXPECT_EQ(sized.value().size(), 3u);
            continue;
        }
        EXPECT_EQ(to_string(extracted.error()),
                  "the document's security settings don't allow extracting pages; open it with the owner password to "
                  "make this change");
        // Both ways of splitting share one refusal text, which differs from that of extracting.
        EXPECT_EQ(parts.error(), Error::not_permitted("splitting the document"));
        EXPECT_EQ(sized.error(), Error::not_permitted("splitting the document"));
    }
}

// ---- images ----

TEST(ImagesToPdf, OnePagePerImageTitledByTheFirst) {
    const Session s = clocked_session();
    const std::vector<std::uint8_t> jpeg = fixture::jpeg_header(40, 20);
    const create::NamedFile images[] = {{"holiday.photo.jpg", jpeg}, {"b.jpg", jpeg}};
    const auto made = images_to_pdf(s, images);
    ASSERT_TRUE(made) << to_string(made.error());
    EXPECT_EQ(page_count_of(*made), 2u);
    auto loaded = cos::Document::load(*made);
    ASSERT_TRUE(loaded);
    // The title is the first file's name less its last extension, so the inner dot stays.
    EXPECT_EQ(organize::info_string(*loaded, "Title"), "holiday.photo");
    EXPECT_EQ(organize::info_string(*loaded, "ModDate"), cos::pdf_date(kClock));

    // An empty list is refused, so no PDF without pages is made.
    const auto none = images_to_pdf(s, {});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), Error::message("no images"));
    const std::vector<std::uint8_t> junk = {1, 2, 3};
    const create::NamedFile bad[] = {{"junk.png", junk}};
    // Three bytes that are no image fail in spite of the .png name.
    EXPECT_EQ(images_to_pdf(s, bad).error().kind, Error::Kind::Message);
}

}  // namespace
}  // namespace qw::engine
