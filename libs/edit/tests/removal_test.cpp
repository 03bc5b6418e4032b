/*
 * Checks that stamps can be taken off a page by kind and that the page's own content comes back as
 * it was. Pages are built by adding marked streams in front of or behind the content, stamps are
 * removed, and the remaining marks are compared in drawing order, with "-" for the page's own
 * content. The rule under test is that the pair of Wrap streams around the content stays while any
 * marked stream is in front and goes when none is left. Several results are also saved and passed
 * to qpdf.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quirewell/edit/stamps.hpp"

namespace qw::edit {
namespace {

using namespace testing;



// Builds page 0's /Contents from a list of marks ("-" for the own content) by adding streams in order.
cos::Document page_with(const std::vector<std::string>& front, const std::vector<std::string>& behind = {}) {
    // Front marks are added with false and behind marks with true. EXPECT is used in place of
    // ASSERT because GoogleTest's fatal checks only compile in functions that return void.
    cos::Document doc = load(pages_pdf(1));
    for (const std::string& kind : front) EXPECT_TRUE(add_marked_stream(doc, page_id(0), kind, bytes("n"), false));
    for (const std::string& kind : behind) EXPECT_TRUE(add_marked_stream(doc, page_id(0), kind, bytes("n"), true));
    return doc;
}

TEST(Removal, Table) {
    struct Case {
        std::vector<std::string> front, behind;
        StampKind removed;
        std::uint64_t count;
        std::vector<std::string> left;
    };
    // The count is of streams, not pages: two watermarks on one page give 2. "Added" and
    // "Flattened" are not stamps and are left alone, but they are in front of the content and so
    // keep the Wrap pair. A Background is behind it and needs no pair.
    const Case cases[] = {
        {{"Watermark"}, {}, StampKind::Watermark, 1, {"-"}},
        {{"Watermark", "HeaderFooter"}, {}, StampKind::Watermark, 1, {"Wrap", "-", "Wrap", "HeaderFooter"}},
        {{"HeaderFooter"}, {"Background"}, StampKind::HeaderFooter, 1, {"Background", "-"}},
        {{"Watermark", "Watermark"}, {}, StampKind::Watermark, 2, {"-"}},
        {{"Added"}, {}, StampKind::Watermark, 0, {"Wrap", "-", "Wrap", "Added"}},
        {{"Watermark", "Flattened"}, {}, StampKind::Watermark, 1, {"Wrap", "-", "Wrap", "Flattened"}},
        {{}, {"Background", "Background"}, StampKind::Background, 2, {"-"}},
    };
    for (const Case& c : cases) {
        // A fresh document per case, since removal changes the page that the marks are read from.
        cos::Document doc = page_with(c.front, c.behind);
        const std::uint64_t pages[] = {0};
        Result<std::uint64_t> removed = remove_stamps(doc, pages, c.removed);
        ASSERT_TRUE(removed);
        EXPECT_EQ(*removed, c.count);
        EXPECT_EQ(marks_of(doc, 3), c.left);
        SavedFile file(doc);
        expect_qpdf_clean(file);
    }
}

TEST(Removal, DanglingWrapperGoesOnAnyRemoval) {
    cos::Document doc = page_with({"Added"});
    // The front stream removed by other means: the page keeps a wrapper with nothing in front.
    cos::Dictionary page = *doc.lookup(3u)->dict();
    cos::Array items = *page.get("Contents")->as_array();
    // The array holds Wrap, the content, Wrap, Added, in that order; the last entry is the front
    // stream.
    items.pop_back();
    page.set("Contents", cos::Object(items));
    doc.set_object(3, 0, cos::Object(page));
    const std::uint64_t pages[] = {0};
    // The kind asked for isn't on the page at all. The count stays 0, yet the leftover pair is
    // still cleaned up.
    Result<std::uint64_t> removed = remove_stamps(doc, pages, StampKind::Background);
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, 0u);
    EXPECT_EQ(marks_of(doc, 3), (std::vector<std::string>{"-"}));
}

TEST(Removal, UntouchedPageAndMissingIndex) {
    cos::Document doc = load(pages_pdf(2));
    const std::uint64_t pages[] = {0, 1};
    const std::size_t overlay = doc.overlay().size();
    ASSERT_EQ(remove_stamps(doc, pages, StampKind::Watermark), 0u);
    // An unchanged overlay size shows that pages without the stamp are not written back.
    EXPECT_EQ(doc.overlay().size(), overlay);
    const std::uint64_t missing[] = {0, 2};
    Result<std::uint64_t> r = remove_stamps(doc, missing, StampKind::Watermark);
    ASSERT_FALSE(r);
    // The number in this message is the zero-based index as passed in: index 2 in a two-page
    // document.
    EXPECT_EQ(to_string(r.error()), "page 2 does not exist");
}

TEST(StampKinds, OrderOfFirstMeeting) {
    cos::Document doc = load(pages_pdf(3));
    EXPECT_TRUE(add_marked_stream(doc, page_id(2), "Background", bytes("n"), true));
    EXPECT_TRUE(add_marked_stream(doc, page_id(0), "Added", bytes("n"), false));
    EXPECT_TRUE(add_marked_stream(doc, page_id(0), "HeaderFooter", bytes("n"), false));
    EXPECT_TRUE(add_marked_stream(doc, page_id(1), "HeaderFooter", bytes("n"), false));
    // Pages are walked from the first, so Background comes last although it was added first, and
    // HeaderFooter is listed once for two pages. "Added" is not a stamp kind and is left out.
    EXPECT_EQ(stamp_kinds(doc), (std::vector<StampKind>{StampKind::HeaderFooter, StampKind::Background}));
    EXPECT_EQ(stamp_kinds(reload(doc)), (std::vector<StampKind>{StampKind::HeaderFooter, StampKind::Background}));
    EXPECT_TRUE(stamp_kinds(load(pages_pdf(1))).empty());
}

// Stamping, replacing and clearing every kind leaves a file qpdf accepts and no stamp behind.
TEST(Removal, StampReplaceClearCycle) {
    cos::Document doc = load(pages_pdf(3, "/Rotate 270"));
    const std::uint64_t pages[] = {0, 1, 2};
    HeaderFooterSettings hf;
    hf.texts[0] = "<<Page 1 of n>>";
    WatermarkSettings wm;
    wm.text = "W";
    BackgroundSettings bg;
    // The second round replaces what the first one added, so each page ends with one stamp of each
    // kind. That is why each removal below must count exactly 3 over three pages.
    for (bool replace : {false, true}) {
        ASSERT_TRUE(add_header_footer(doc, pages, hf, replace, {2024, 1, 1}));
        ASSERT_TRUE(add_watermark(doc, pages, wm, replace));
        ASSERT_TRUE(add_background(doc, pages, bg, replace));
        SavedFile file(doc);
        expect_qpdf_clean(file);
    }
    // Background leads because it is drawn before the page's content, whatever the order of the
    // calls.
    EXPECT_EQ(stamp_kinds(doc),
              (std::vector<StampKind>{StampKind::Background, StampKind::HeaderFooter, StampKind::Watermark}));
    for (StampKind kind : {StampKind::HeaderFooter, StampKind::Watermark, StampKind::Background})
        ASSERT_EQ(remove_stamps(doc, pages, kind), 3u);
    EXPECT_TRUE(stamp_kinds(doc).empty());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(marks_of(doc, page_id(i).number), (std::vector<std::string>{"-"}));
    SavedFile file(doc);
    expect_qpdf_clean(file);
}

}  // namespace
}  // namespace qw::edit
