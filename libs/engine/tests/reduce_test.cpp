/*
 * Drives a session through file-size reduction, the search for web addresses, page-text extraction
 * and printing, mostly on PDFs assembled in memory. A typical test opens bytes with `open_pdf`,
 * keeps the returned id, hands it to a function such as `reduce_file_size` or `print`, and loads
 * the output again to look inside. Behaviour is steered through `Session::hooks`, which have to be
 * set before the call they are meant to influence: a loader before the open, an extractor before
 * the search. Checks that need qpdf or the pdfinfo and pdftotext programs are skipped where those
 * are absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>
#include <optional>
#include <utility>

#include "quirewell/cos/serialize.hpp"
#include "quirewell/engine/document_access.hpp"
#include "quirewell/engine/reduce.hpp"
#include "quirewell/organize/operations.hpp"
#include "new_file_fixture.hpp"

namespace qw::engine {
namespace {

using namespace testing;
using render::testing::PageSpec;
using render::testing::pages_pdf;
using render::testing::show;

// Fixed so that dates in the output can be predicted: 1,700,000,000 seconds after the start of
// 1970 is 2023-11-14 22:13:20 UTC.
constexpr std::int64_t kClock = 1'700'000'000;

// Uses EXPECT because googletest's ASSERT macros return without a value and don't compile in a
// function that returns one. A failed open is reported here and gives 0, and the calling test runs
// on with that id.
DocId open_pdf(Session& s, const std::string& pdf, Password password = {}) {
    auto id = s.open("doc.pdf", std::nullopt, shared(pdf), std::move(password));
    EXPECT_TRUE(id) << (id ? "" : id.error().text);
    return id.value_or(0);
}

// A scan: a 600 × 600 RGB picture stored raw and drawn over most of a page.
std::string scan_like() {
    std::string pixels;
    pixels.reserve(600 * 600 * 3);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x) {
            // The ramps reach both ends of a byte: x = 0 gives 0 and x = 599 gives 599 * 255 / 599
            // = 255. The third channel swings between 28 and 228, so no sample overflows a byte.
            pixels.push_back(static_cast<char>(x * 255 / 599));
            pixels.push_back(static_cast<char>(y * 255 / 599));
            pixels.push_back(static_cast<char>(128 + 100 * std::sin(x / 40.0)));
        }
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 5 0 R >> >> "
             "/Contents 4 0 R >>");
    // The matrix stretches the unit square to 100 × 100 points at (56, 600). With 600 samples over
    // 100 points the picture has 6 samples a point, or 432 an inch, which leaves detail to give
    // up.
    const std::string draw = "q 100 0 0 100 56 600 cm /Im0 Do Q";
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", draw.size(), draw));
    // No /Filter: the samples go in uncompressed, so the size of the input is known and large.
    b.add(5, fmt::format("<< /Type /XObject /Subtype /Image /Width 600 /Height 600 /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 /Length {} >>\nstream\n{}\nendstream",
                         pixels.size(), pixels));
    b.add(6, "<< /Title (Scan) /Author (Scanner) >>");
    // The trailer has to name object 6 as /Info, or the title and author would be an unreferenced
    // dictionary instead of the document's information.
    b.trailer = "/Root 1 0 R /Info 6 0 R";
    return b.build();
}

// ---- reducing ----

TEST(ReduceFileSize, ASmallerCopyOfAScan) {
    Session s;
    // The reduction stamps its output through this hook, so it must be in place before the call
    // for the ModDate check below to hold.
    s.hooks.clock = [] { return kClock; };
    const std::string pdf = scan_like();
    const DocId id = open_pdf(s, pdf);
    const cos::SharedBytes before = s.find(id)->bytes();
    const auto reduced = reduce_file_size(s, id, {}, {});
    ASSERT_TRUE(reduced) << to_string(reduced.error());
    // The samples alone take 600 × 600 × 3 = 1,080,000 bytes, so the copy must stay under roughly
    // 270,000. Tidying the few small objects could not save that much: the picture itself has to
    // shrink.
    EXPECT_LT(reduced->bytes->size(), pdf.size() / 4);
    EXPECT_TRUE(reduced->removed.empty());
    EXPECT_GE(reduced->summary.images, 1u);
    EXPECT_EQ(page_count_of(reduced->bytes), 1u);
    auto loaded = cos::Document::load(reduced->bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(organize::info_string(*loaded, "ModDate"), cos::pdf_date(kClock));
    // Reducing hands back a copy. The open document must keep its bytes, not become dirty and have
    // nothing in its overlay, so that a later save is not affected by it.
    EXPECT_EQ(s.find(id)->bytes(), before);
    EXPECT_FALSE(s.find(id)->dirty());
    EXPECT_TRUE(s.find(id)->edit_state()->document.overlay().empty());
    // Comes after the checks that need no tool, because GTEST_SKIP leaves the test at once.
    // Anything placed below it is lost on a machine without qpdf.
    if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    EXPECT_TRUE(qpdf_clean(reduced->bytes));
}

TEST(ReduceFileSize, HiddenInformationAndMergedObjects) {
    Session s;
    // Two pages with equal fonts of their own.
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    // The font number is the page number plus 3: page object 3 uses font 6 and page object 4 uses
    // font 7. The two fonts are separate objects with equal content, which is what merging looks
    // for.
    for (std::uint32_t page : {3u, 4u})
        b.add(page, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R "
                                "/Resources << /Font << /F1 {} 0 R >> >> >>",
                                page + 3));
    const std::string text = "BT /F1 12 Tf 20 100 Td (Hi) Tj ET";
    b.add(5, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", text.size(), text));
    b.add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.add(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.add(8, "<< /Title (Secret plans) /Author (Ann) >>");
    b.trailer = "/Root 1 0 R /Info 8 0 R";
    const DocId id = open_pdf(s, b.build());

    const auto plain = reduce_file_size(s, id, {}, {});
    ASSERT_TRUE(plain);
    // Fonts 6 and 7 account for the one merge asked for. A lower bound leaves room for other equal
    // objects to be merged as well.
    EXPECT_GE(plain->merged, 1u);
    EXPECT_TRUE(plain->removed.empty());
    EXPECT_EQ(organize::info_string(cos::Document::load(plain->bytes).value(), "Author"), "Ann");

    const HiddenCategory metadata[] = {HiddenCategory::Metadata};
    // Works on the same open document as the call before, which is possible because reducing
    // doesn't alter it. The author is therefore still there to be removed.
    const auto cleaned = reduce_file_size(s, id, {}, metadata);
    ASSERT_TRUE(cleaned) << to_string(cleaned.error());
    ASSERT_FALSE(cleaned->removed.empty());
    EXPECT_EQ(cleaned->removed.front().category, HiddenCategory::Metadata);
    // Expects nullopt and not an empty string: the entry itself has to be gone from the output.
    EXPECT_EQ(organize::info_string(cos::Document::load(cleaned->bytes).value(), "Author"), std::nullopt);
    EXPECT_EQ(page_count_of(cleaned->bytes), 2u);

    // A category the document does not hold removes nothing and the reduction goes on.
    const HiddenCategory attachments[] = {HiddenCategory::Attachments};
    const auto none = reduce_file_size(s, id, {}, attachments);
    ASSERT_TRUE(none) << to_string(none.error());
    EXPECT_TRUE(none->removed.empty());
    EXPECT_EQ(page_count_of(none->bytes), 2u);
}

TEST(ReduceFileSize, KeepsThePasswordOfAnAes256Document) {
    // The helper gives an empty string when it can't run qpdf, which is why the next line tests
    // the result and not the presence of the tool.
    const std::string locked = encrypt_with_qpdf(text_pages(numbered("P", 2)), "user", "owner", "256");
    if (locked.empty()) GTEST_SKIP() << "qpdf is not installed";
    Session s;
    const DocId id = open_pdf(s, locked, "user");
    const auto reduced = reduce_file_size(s, id, {}, {});
    ASSERT_TRUE(reduced) << to_string(reduced.error());
    // The two loads belong together. Failing without a password shows that the output is still
    // locked, and succeeding with "user" shows that the reason is the password and not a damaged
    // file.
    EXPECT_FALSE(cos::Document::load(reduced->bytes));
    auto opened = cos::Document::load(reduced->bytes, "user");
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->read_handler());
    EXPECT_EQ(organize::page_count(*opened).value_or(0), 2u);
    EXPECT_TRUE(qpdf_clean(reduced->bytes, "user"));
}

TEST(ReduceFileSize, RefusedWithoutTouchingTheDocument) {
    Session s;
    const std::string pdf = text_pages(numbered("P", 1));
    // Nothing has been opened yet, so 3 can't be the id of a document.
    EXPECT_EQ(reduce_file_size(s, 3, {}, {}).error(), Error::no_such_document());

    const DocId signed_id = open_pdf(s, pdf);
    OpenDocument& doc = *s.find(signed_id);
    // The PDF carries no signature; the status is put into the record by hand. The signed entry
    // stands second in the list, so a check that looked at the first entry alone would let the
    // rewrite through.
    sign::SignatureStatus signature;
    signature.is_signed = true;
    DocumentAccess::signatures(doc) = std::make_shared<const std::vector<sign::SignatureStatus>>(
        std::vector<sign::SignatureStatus>{sign::SignatureStatus{}, signature});
    DocumentAccess::file_signatures(doc) = DocumentAccess::signatures(doc);  // the file is what is signed
    // Taken after the status is planted, so the comparison below covers the refused call and
    // nothing else.
    const cos::SharedBytes before = doc.bytes();
    const auto refused = reduce_file_size(s, signed_id, {}, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(to_string(refused.error()),
              "this document is signed: rewriting it would invalidate its signatures (save it incrementally instead)");
    EXPECT_EQ(s.find(signed_id)->bytes(), before);
    EXPECT_TRUE(s.find(signed_id)->edit_state()->document.overlay().empty());

    // Set after the signed document was opened, so it affects the next open alone. With a loader
    // that throws, the document still opens but is read-only.
    s.hooks.loader = throwing_loader;
    const DocId read_only = open_pdf(s, pdf);
    EXPECT_EQ(reduce_file_size(s, read_only, {}, {}).error(),
              Error::not_editable(*s.find(read_only)->read_only_reason()));
}

// ---- web addresses ----

// A link annotation over [x0 y0 x1 y1].
std::string link(const std::string& rect) {
    // The link's own target, x.org, differs from the addresses in the page texts, so a result
    // can't have been read from the annotation by mistake.
    return "<< /Type /Annot /Subtype /Link /Rect " + rect + " /Border [0 0 0] /A << /S /URI /URI (https://x.org) >> >>";
}

TEST(FindWebAddresses, AnAddressWrappedOverTwoLines) {
    // Baselines 14 points apart make these two lines of one paragraph. The first ends in "/", so
    // the address goes on with "guide/start.html" and stops at the space before "today".
    const std::string content =
        show(72, 700, "Read https://example.com/manuals/") + show(72, 686, "guide/start.html today.");
    // `boxes` is the number of lines of the address that no link covers, and 0 means that the
    // address is not reported. The link is object 6 because `pages_pdf` numbers its additional
    // objects from 4 + 2 × pages, here 4 + 2 × 1.
    const struct {
        std::string extra;
        std::vector<std::string> more;
        std::size_t boxes;
    } cases[] = {
        {"", {}, 2},
        {"/Annots [6 0 R]", {link("[60 697 400 715]")}, 1},  // a link on the first line
        {"/Annots [6 0 R]", {link("[60 600 400 715]")}, 0},  // a link on both
    };
    for (const auto& c : cases) {
        Session s;
        const DocId id = open_pdf(s, pages_pdf({PageSpec{content, "[0 0 612 792]", c.extra}}, c.more));
        const std::vector<WebAddress> found = find_web_addresses(s, id);
        if (c.boxes == 0) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.extra;
        // The url stays whole even when a link covers its first line: the link takes away a box,
        // not a part of the address.
        EXPECT_EQ(found[0].url, "https://example.com/manuals/guide/start.html");
        EXPECT_EQ(found[0].page, 0u);
        ASSERT_EQ(found[0].rects.size(), c.boxes);
        // With two boxes the last one is the second line, and with one box it is the only one
        // left, so the same checks serve both cases.
        const auto& last = found[0].rects.back();  // the second line, in page space
        EXPECT_NEAR(last[0], 72, 0.5);
        // The baseline at 686 has to run through the box: the bottom lies below it to make room
        // for descenders and the top above it.
        EXPECT_LT(last[1], 686);
        EXPECT_GT(last[3], 686);
        if (c.boxes == 2) {
            // In page space y grows upwards, so the first line's box must lie above the second's.
            // The two may overlap by less than a point.
            EXPECT_GT(found[0].rects[0][1], last[3] - 1);
        }
    }
}

TEST(FindWebAddresses, RunsAndLinesThatEndAnAddress) {
    const struct {
        std::string content;
        std::vector<std::string> urls;
        double x0;  // of the first box
    } cases[] = {
        // A word, a gap, and the address drawn on its own.
        {"BT /F1 12 Tf 72 700 Td (Docs) Tj ET BT /F1 12 Tf 110 700 Td (www.example.org) Tj ET",
         {"http://www.example.org"}, 110},
        // A line ending in a letter ends the address.
        {show(72, 700, "see https://example.com") + show(72, 686, "for details"), {"https://example.com"}, 94.7},
        {show(72, 700, "mail to nobody, no address here"), {}, 0},
        {show(72, 700, "http://a.io and https://b.io/x"), {"http://a.io", "https://b.io/x"}, 72},
    };
    for (const auto& c : cases) {
        Session s;
        const DocId id = open_pdf(s, pages_pdf({PageSpec{c.content}}));
        const std::vector<WebAddress> found = find_web_addresses(s, id);
        // Comparing whole lists checks the number and the order of the addresses too. It also
        // covers the page without an address, which skips the box check below.
        std::vector<std::string> urls;
        for (const WebAddress& w : found) urls.push_back(w.url);
        EXPECT_EQ(urls, c.urls) << c.content;
        if (!found.empty()) {
            ASSERT_EQ(found[0].rects.size(), 1u);
            // 94.7 is where "https" starts after "see ": in 12-point Helvetica those four
            // characters are (500 + 556 + 556 + 278) / 1000 × 12 = 22.68 points wide, and 72 +
            // 22.68 = 94.68.
            EXPECT_NEAR(found[0].rects[0][0], c.x0, 1.0) << c.content;
        }
    }
}

// Twelve pages, enough for the workers; a web address on every third.
std::string twelve_pages() {
    std::vector<PageSpec> pages;
    // Pages 0, 3, 6 and 9 get an address that holds their own index, so four are found in total
    // and a result can be matched to its page by its url.
    for (int p = 0; p < 12; ++p)
        pages.push_back(PageSpec{p % 3 == 0 ? show(72, 700, fmt::format("see www.page{}.org now", p)) : show(72, 700, "plain")});
    return pages_pdf(pages);
}

// Page `failing` fails to extract; every extracted page is counted.
struct CountingExtractor {
    // Lock and list are held by shared pointers because assigning the extractor to the hook copies
    // it. The copy that the session runs and the one that the test keeps then record into the same
    // list.
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::uint64_t>> seen = std::make_shared<std::vector<std::uint64_t>>();
    // A plain value, unlike the two members above: it has to be set before the extractor is copied
    // into the hook, or the session's copy would not see it.
    std::optional<std::uint64_t> failing;

    render::PageTextResult operator()(render::TextDocument& handle, const render::PageJob& job) const {
        {
            // Held for the entry alone and released before the extraction below, so workers can
            // still extract at the same time. The entry is made before the failure check, so a
            // failing page counts as extracted.
            const std::lock_guard hold(*lock);
            seen->push_back(job.page_index);
        }
        if (failing && job.page_index == *failing) {
            render::PageTextResult failed;
            failed.job = job;
            failed.error = render::PageError{render::FailureKind::Damaged, "the page is damaged"};
            return failed;
        }
        return handle.page_text(job);
    }
    // Hands over what was recorded and starts a new count. Workers finish in no fixed order, so
    // the list is sorted before it can be compared.
    std::vector<std::uint64_t> take() const {
        const std::lock_guard hold(*lock);
        std::vector<std::uint64_t> out = std::move(*seen);
        // A moved-from vector is valid but its content is unspecified; clearing it makes the next
        // count start from nothing.
        seen->clear();
        std::ranges::sort(out);
        return out;
    }
};

TEST(FindWebAddresses, LinksForTheAddressesTakeTheDefaultStyle) {
    // The first address has two boxes, as a wrapped one would, and must become one link with both.
    // The second has no scheme and is passed on as it stands.
    const std::vector<WebAddress> found = {{{{1, 2, 3, 4}, {5, 6, 7, 8}}, 2, "https://a.io"}, {{{0, 0, 1, 1}}, 0, "b.io"}};
    const CreateLinks edit = links_for_addresses(found);
    ASSERT_EQ(edit.links.size(), 2u);
    EXPECT_EQ(edit.links[0].page, 2u);
    EXPECT_EQ(edit.links[0].rects, found[0].rects);
    EXPECT_EQ(edit.links[0].address, "https://a.io");
    EXPECT_EQ(edit.links[1].address, "b.io");
    EXPECT_EQ(edit.border.colour, (annot::Rgb{0, 0, 1}));
    EXPECT_EQ(edit.border.width, 1);
    EXPECT_EQ(edit.border.highlight, annot::LinkHighlight::Invert);
    EXPECT_FALSE(edit.border.visible);
    EXPECT_FALSE(edit.border.dashed);
    EXPECT_TRUE(links_for_addresses({}).links.empty());
}

TEST(FindWebAddresses, TheSameWithTheCacheFilledOrNot) {
    Session s;
    const DocId id = open_pdf(s, twelve_pages());
    const std::vector<WebAddress> fresh = find_web_addresses(s, id);
    std::vector<std::size_t> all(12);
    std::iota(all.begin(), all.end(), std::size_t{0});
    // Puts the text of pages 0 to 11 into the cache, so the second search can read it from there
    // while the first had to do without.
    ASSERT_TRUE(s.page_texts(id, all));
    const std::vector<WebAddress> cached = find_web_addresses(s, id);
    ASSERT_EQ(fresh.size(), 4u);
    ASSERT_EQ(cached.size(), fresh.size());
    for (std::size_t i = 0; i < cached.size(); ++i) {
        EXPECT_EQ(cached[i].url, fresh[i].url);
        EXPECT_EQ(cached[i].page, fresh[i].page);
        EXPECT_EQ(cached[i].rects, fresh[i].rects);
    }
    EXPECT_EQ(cached[3].url, "http://www.page9.org");
}

// A page whose text fails is skipped, and the others are extracted once each: no second pass.
TEST(FindWebAddresses, AFailedPageIsSkippedWithoutExtractingAgain) {
    for (const std::size_t parallelism : {1u, 4u}) {
        Session s;
        CountingExtractor extractor;
        // Page 3 is one of the four with an address, so a skipped page shows up as a missing
        // result and not just in the count.
        extractor.failing = 3;
        s.hooks.text_extraction.page_text = extractor;
        s.hooks.text_extraction.parallelism = parallelism;
        const DocId id = open_pdf(s, twelve_pages());
        const std::vector<WebAddress> found = find_web_addresses(s, id);
        ASSERT_EQ(found.size(), 3u) << parallelism;
        EXPECT_EQ(found[0].page, 0u);
        EXPECT_EQ(found[1].page, 6u);
        EXPECT_EQ(found[2].page, 9u);
        std::vector<std::uint64_t> once(12);
        std::iota(once.begin(), once.end(), std::uint64_t{0});
        // A second pass would show as repeated entries, such as 0, 0, 1, 1. The failing page is
        // expected here once as well, since a failed attempt is counted.
        EXPECT_EQ(extractor.take(), once) << parallelism;
    }
}

// The links are listed once for all the workers (they were listed by the first worker to ask, and
// several asking at once freed the list twice): addresses under a link are left out on every page.
TEST(FindWebAddresses, TheLinksOfEveryPageOnSeveralWorkers) {
    std::vector<PageSpec> pages;
    std::vector<std::string> links;
    for (int p = 0; p < 48; ++p) {
        PageSpec page{show(72, 700, fmt::format("see www.page{}.org now", p))};
        if (p % 2 == 1) {
            // Additional objects start at 4 + 48 × 2 = 100. The size is read before the link is
            // added, so page 1 refers to object 100, page 3 to 101, and so on.
            page.extra = fmt::format("/Annots [{} 0 R]", 4 + 48 * 2 + links.size());
            links.push_back(link("[60 690 400 715]"));
        }
        pages.push_back(std::move(page));
    }
    Session s;
    s.hooks.text_extraction.parallelism = 4;
    const DocId id = open_pdf(s, pages_pdf(pages, links));
    const std::vector<WebAddress> found = find_web_addresses(s, id);
    ASSERT_EQ(found.size(), 24u);
    // Odd pages have their address under a link, so result i must come from page 2i: the first
    // from page 0, the last from page 46.
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].page, 2 * i);
        EXPECT_EQ(found[i].url, fmt::format("http://www.page{}.org", 2 * i));
    }
}

TEST(EachPageText, VisitsEveryPositionOnceAndLeavesTheCacheAsItIs) {
    for (const std::size_t parallelism : {1u, 4u}) {
        Session s;
        CountingExtractor extractor;
        extractor.failing = 4;
        s.hooks.text_extraction.page_text = extractor;
        s.hooks.text_extraction.parallelism = parallelism;
        const DocId id = open_pdf(s, twelve_pages());
        const std::vector<std::size_t> first{0, 1};
        ASSERT_TRUE(s.page_texts(id, first));
        // Forgets the two extractions that filled the cache, so that what is recorded later
        // belongs to `each_page_text`.
        extractor.take();

        // Out of order and one past the end; a failed page reads as empty.
        const std::vector<std::size_t> pages{11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
        std::mutex hold;
        std::vector<int> visits(pages.size());
        std::vector<std::size_t> sizes(pages.size());
        // The callback gets the position in `pages`, not the page index: position 0 is page 11,
        // and position 5 is page index 4. With several workers it can run on different threads at
        // once, hence the lock.
        auto done = s.each_page_text(id, pages, FailedPageText::Empty, [&](std::size_t k, const render::PageText& t) {
            const std::lock_guard lock(hold);
            ++visits[k];
            sizes[k] = t.size();
        });
        ASSERT_TRUE(done) << parallelism;
        EXPECT_EQ(visits, std::vector<int>(pages.size(), 1)) << parallelism;
        EXPECT_EQ(sizes[5], 0u);   // page 5 failed
        EXPECT_EQ(sizes[12], 0u);  // no page 13
        // Position 0 is page 11, which has plain text. It shows that an empty text stands for a
        // failure and is not what the others get too.
        EXPECT_GT(sizes[0], 0u);
        // Pages 1 and 2 came from the cache; the rest were extracted and not kept.
        EXPECT_EQ(extractor.take(), (std::vector<std::uint64_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11})) << parallelism;
        const PageTextCache& cache = DocumentAccess::page_text_cache(*s.find(id));
        EXPECT_EQ(std::ranges::count_if(cache.pages, [](const SharedPageText& t) { return t != nullptr; }), 2);

        // Page index 4 would fail here as well, but the error names the index past the end.
        // Messages count pages from 1, so index 12 reads as page 13.
        auto failed = s.each_page_text(id, pages, FailedPageText::Fail, [](std::size_t, const render::PageText&) {});
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().text(), "page 13 has no text");
        const std::vector<std::size_t> in_range{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        failed = s.each_page_text(id, in_range, FailedPageText::Fail, [](std::size_t, const render::PageText&) {});
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().text(), "page 5: the page is damaged") << parallelism;
        // The session holds one document, so the next id is unknown. It is refused before a page
        // is visited, which is why an empty callback will do.
        EXPECT_EQ(s.each_page_text(id + 1, in_range, FailedPageText::Empty, {}).error(), Error::no_such_document());
    }
}

TEST(FindWebAddresses, PagesInOrderAndRotatedPagesInPageSpace) {
    Session s;
    const DocId id = open_pdf(s, pages_pdf({PageSpec{show(72, 700, "nothing")},
                                            PageSpec{show(72, 700, "www.one.org")},
                                            PageSpec{show(72, 700, "www.two.org"), "[0 0 612 792]", "/Rotate 90"}}));
    const std::vector<WebAddress> found = find_web_addresses(s, id);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].page, 1u);
    EXPECT_EQ(found[1].page, 2u);
    for (const WebAddress& w : found) {
        ASSERT_EQ(w.rects.size(), 1u);
        const auto& r = w.rects[0];
        // The same numbers must hold for the upright and the turned page: boxes are in the page's
        // own space, before /Rotate, where both texts start at x = 72 on the baseline 700.
        EXPECT_NEAR(r[0], 72, 0.5);
        EXPECT_TRUE(r[1] < 700 && r[3] > 700) << r[1] << " " << r[3];
        // At 12 points the two addresses are about 70 and 69 points wide, so the right edge lies
        // near 141 and 130 leaves some slack.
        EXPECT_GT(r[2], 130);
    }
    // An unknown document gives an empty list here, where the reducing and printing functions
    // return an error.
    EXPECT_TRUE(find_web_addresses(s, id + 1).empty());
}

// ---- printing ----

print::PrintOptions first_pages(std::size_t count) {
    // Page indices count from 0, so a count of 2 selects pages 0 and 1.
    print::PrintOptions options;
    for (std::size_t i = 0; i < count; ++i) options.pages.push_back(i);
    return options;
}

TEST(Print, SecuritySettingsDecideWhoMayPrint) {
    // The last argument carries an additional qpdf option behind the key length: the file is
    // locked and forbids printing to whoever opens it with the user password.
    const std::string locked = encrypt_with_qpdf(text_pages(numbered("P", 2)), "user", "owner", "256 --print=none");
    if (locked.empty()) GTEST_SKIP() << "qpdf is not installed";
    Session s;
    const DocId as_user = open_pdf(s, locked, "user");
    const auto refused = print(s, as_user, first_pages(2));
    ASSERT_FALSE(refused);
    EXPECT_EQ(to_string(refused.error()),
              "the document's security settings don't allow printing; open it with the owner password to make this "
              "change");
    // The same bytes are opened a second time in the same session. The password used to open them
    // is the sole difference between the refusal above and the success here.
    const DocId as_owner = open_pdf(s, locked, "owner");
    const auto printed = print(s, as_owner, first_pages(2));
    ASSERT_TRUE(printed) << to_string(printed.error());
    const auto bytes = cos::make_shared_bytes(std::vector<std::uint8_t>(*printed));
    EXPECT_EQ(page_count_of(bytes), 2u);
    EXPECT_TRUE(qpdf_clean(bytes));
}

TEST(Print, UnsavedEditsPrint) {
    Session s;
    const DocId id = open_pdf(s, text_pages(numbered("P", 3)));
    // Edits the document in memory directly and not through `apply`. The loaded bytes still have
    // three pages, so printing from them would bring page 2 back.
    ASSERT_TRUE(organize::delete_pages(DocumentAccess::edit_state(*s.find(id))->document, {1}));
    const auto printed = print(s, id, first_pages(2));
    ASSERT_TRUE(printed) << to_string(printed.error());
    EXPECT_EQ(print(s, id, {}).error(), Error::print("there are no pages to print"));
    EXPECT_EQ(print(s, id + 1, first_pages(2)).error(), Error::no_such_document());
    if (!have_tool("pdfinfo") || !have_tool("pdftotext")) GTEST_SKIP() << "pdfinfo or pdftotext is not installed";
    const auto bytes = cos::make_shared_bytes(std::vector<std::uint8_t>(*printed));
    const std::string info = tool_on(bytes_text(bytes), "pdfinfo {}");
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    // pdftotext ends each page with a form feed, so the string shows both which pages were printed
    // and their order.
    EXPECT_EQ(pdftotext_words(bytes), "P1\fP3\f");
}

TEST(Print, ReadOnlyDocumentsAreReadAgain) {
    const std::string pdf = text_pages(numbered("P", 2));
    Session s;
    // The loader throws at the open, which makes the document read-only, and throws again when
    // printing tries to read the bytes afresh.
    s.hooks.loader = throwing_loader;
    const DocId crashing = open_pdf(s, pdf);
    ASSERT_FALSE(s.find(crashing)->editable());
    const auto failed = print(s, crashing, first_pages(2));
    ASSERT_FALSE(failed);
    EXPECT_EQ(to_string(failed.error()), "the file could not be read");

    // A parser that fails once: the document opens read-only and prints from a fresh reading.
    auto calls = std::make_shared<int>(0);
    // The counter is shared with the lambda so that the test can set it back to 0 and make the
    // next load fail once more. The first call is the open, the second the reading that printing
    // does.
    s.hooks.loader = [calls](cos::SharedBytes bytes, std::optional<std::string_view> password) -> cos::Result<cos::Document> {
        if ((*calls)++ == 0) return std::unexpected(cos::Error::not_dictionary({1, 0}));
        return cos::Document::load(std::move(bytes), password);
    };
    const DocId once = open_pdf(s, pdf);
    ASSERT_FALSE(s.find(once)->editable());
    const auto printed = print(s, once, first_pages(2));
    ASSERT_TRUE(printed) << to_string(printed.error());
    EXPECT_EQ(page_count_of(cos::make_shared_bytes(std::vector<std::uint8_t>(*printed))), 2u);

    // The same security rule holds for a fresh reading.
    const std::string locked = encrypt_with_qpdf(pdf, "user", "owner", "256 --print=none");
    if (locked.empty()) GTEST_SKIP() << "qpdf is not installed";
    *calls = 0;
    const DocId locked_id = open_pdf(s, locked, "user");
    ASSERT_FALSE(s.find(locked_id)->editable());
    // The open fails in the loader and the document is read-only, yet the refusal names the
    // permission. Printing must check the permissions of the copy it has just read.
    EXPECT_EQ(print(s, locked_id, first_pages(2)).error(), Error::not_permitted("printing"));
}

}  // namespace
}  // namespace qw::engine
