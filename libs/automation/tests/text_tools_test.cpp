/*
 * Checks the tools that extract, search and list the text and images of PDF pages, and how
 * extracted page text is cached and spread over threads. The fixture wraps the extraction hook, so
 * a test can see which pages were really extracted and on which threads; a page missing from that
 * record was answered from the cache. Tools number pages from 1, while the hook sees indexes from
 * 0. The last test compares extracted words with those of pdftotext.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "page_text.hpp"
#include "quirewell/engine/document_access.hpp"
#include "quirewell/test_support/automation/tool_fixtures.hpp"

namespace qw::automation {
namespace {

namespace fs = std::filesystem;
using test::ToolTest;

// Records which pages were extracted on which thread, and fails one page when asked.
class TextToolTest : public ToolTest {
protected:
    // The hook may run on several worker threads at once, so the records are written under the
    // mutex. The lock ends before the extraction, which lets pages be extracted in parallel. The
    // value of failing is read without the lock, so change it only between tool calls.
    void SetUp() override {
        ToolTest::SetUp();
        server.session.hooks.text_extraction.page_text = [this](render::TextDocument& handle, const render::PageJob& job) {
            {
                std::lock_guard lock(mutex);
                extracted.push_back(job.page_index);
                threads.insert(std::this_thread::get_id());
            }
            // The failure is returned as a result that carries its job, not thrown, so it can be
            // matched to its page.
            if (failing && job.page_index == *failing) {
                render::PageTextResult failed;
                failed.job = job;
                failed.error = render::PageError{render::FailureKind::Damaged, "the page is damaged"};
                return failed;
            }
            return handle.page_text(job);
        };
    }

    // Returns the recorded page indexes and starts a new record. They are sorted because workers
    // may finish in any order. This also empties threads, so check threads first. It takes no
    // lock: call it between tool calls.
    std::vector<std::uint64_t> take_extracted() {
        std::vector<std::uint64_t> out = std::move(extracted);
        // A moved-from vector has no specified contents, so it is cleared before reuse.
        extracted.clear();
        threads.clear();
        std::ranges::sort(out);
        return out;
    }

    std::mutex mutex;
    std::vector<std::uint64_t> extracted;
    std::set<std::thread::id> threads;
    // Zero-based index of the page that should fail: 4 makes the tools report page 5.
    std::optional<std::uint64_t> failing;
};

// One-based and inclusive, as the tools take pages: page_list(1, 8) asks for the pages that
// range(0, 8) lists as indexes.
json page_list(int first, int last) {
    json pages = json::array();
    for (int p = first; p <= last; ++p) pages.push_back(p);
    return pages;
}

// Half-open, like the indexes in the record: range(4, 10) is 4 to 9.
std::vector<std::uint64_t> range(std::uint64_t first, std::uint64_t end) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t i = first; i < end; ++i) out.push_back(i);
    return out;
}

TEST_F(TextToolTest, ExtractKeepsTheRequestedOrder) {
    const auto doc = open("a.pdf", test::numbered_pdf(3));
    // A page listed again is answered once, where it was first listed.
    const json out = ok("text_extract", {{"doc", doc}, {"pages", {3, 1, 3}}});
    ASSERT_EQ(out["pages"].size(), 2u);
    EXPECT_EQ(out["pages"][0], (json{{"page", 3}, {"text", "Page 3\nalpha beta"}}));
    EXPECT_EQ(out["pages"][1]["page"], 1);
    EXPECT_EQ(out["pages"][1]["text"], "Page 1\nalpha beta");
    EXPECT_EQ(take_extracted(), (std::vector<std::uint64_t>{0, 2}));  // page 3 once
    // A hundred thousand mentions of one page still give a single entry.
    json many = json::array();
    for (int i = 0; i < 100000; ++i) many.push_back(1);
    EXPECT_EQ(ok("text_extract", {{"doc", doc}, {"pages", many}})["pages"].size(), 1u);

    // Null pages means the whole document. Pages 1 and 3 were extracted above, so just index 1 is
    // new.
    const json all = ok("text_extract", {{"doc", doc}, {"pages", nullptr}});
    ASSERT_EQ(all["pages"].size(), 3u);
    EXPECT_EQ(all["pages"][1]["page"], 2);
    EXPECT_EQ(take_extracted(), (std::vector<std::uint64_t>{1}));  // the others are cached

    const struct {
        json args;
        const char* message;
    } refused[] = {
        {{{"doc", doc}, {"pages", json::array()}}, "pages must list at least one page"},
        {{{"doc", doc}, {"pages", {4}}}, "page 4 is out of range: the document has 3 pages"},
        {{{"doc", doc}, {"pages", {1.5}}}, "pages must be an array of integers"},
        {{{"doc", 0}}, "doc must be positive"},
        {{{"doc", 99}}, "no open document with id 99 (see doc_list)"},
    };
    for (const auto& c : refused) EXPECT_EQ(fails("text_extract", c.args), c.message) << c.args.dump();
}

// The pages hold 3, 3 and 0 matches when case is ignored. Matches come in page order, and the
// limit counts matches, not pages.
TEST_F(TextToolTest, FindStopsAtTheLimit) {
    const auto doc = open("a.pdf", test::text_pdf({{{"alpha Alpha", "ALPHA"}}, {{"alpha alpha alpha"}}, {{"none"}}}));
    const struct {
        json limit;
        // The page of each expected match, in order; its length is the expected count.
        std::vector<int> pages;
    } cases[] = {
        {2, {1, 1}},
        {4, {1, 1, 1, 2}},  // stops in the middle of page 2
        {0, {1}},
        {-5, {1}},
        {nullptr, {1, 1, 1, 2, 2, 2}},
        {500, {1, 1, 1, 2, 2, 2}},
    };
    // Limits of 0 and -5 act as 1. Null uses a default that is large enough for the six matches
    // here.
    for (const auto& c : cases) {
        const json out = ok("text_find", {{"doc", doc}, {"query", "alpha"}, {"limit", c.limit}});
        std::vector<int> pages;
        for (const json& match : out["matches"]) pages.push_back(match["page"].get<int>());
        EXPECT_EQ(pages, c.pages) << c.limit;
        EXPECT_EQ(out["count"], c.pages.size());
        EXPECT_EQ(out["query"], "alpha");
    }
    // The phrase covers two lines on page 1, so that match has two rectangles, one for each line.
    const json one = ok("text_find", {{"doc", doc}, {"query", "ALPHA alpha alpha"}});
    ASSERT_EQ(one["count"], 2);  // across the line break on page 1, then once on page 2
    EXPECT_EQ(one["matches"][1]["page"], 2);
    EXPECT_EQ(one["matches"][0]["text"], "alpha Alpha\nALPHA");  // a line break matches a space
    EXPECT_EQ(one["matches"][0]["rects"].size(), 2u);
    // Left, top, right, bottom, measured down from the top of the page: the first line has a small
    // bottom value.
    const json& rect = one["matches"][0]["rects"][0];
    ASSERT_EQ(rect.size(), 4u);
    EXPECT_LT(rect[0].get<double>(), rect[2].get<double>());
    EXPECT_LT(rect[1].get<double>(), rect[3].get<double>());
    EXPECT_LT(rect[3].get<double>(), 100.0);  // near the top of the page

    // Fractions, strings and booleans are refused, not converted.
    for (const json& bad : {json(2.5), json("10"), json(true)})
        EXPECT_EQ(fails("text_find", {{"doc", doc}, {"query", "alpha"}, {"limit", bad}}), "limit must be an integer");
    EXPECT_EQ(fails("text_find", {{"doc", doc}}), "text_find: missing argument query");
    // One byte over the limit of 65536.
    EXPECT_EQ(fails("text_find", {{"doc", doc}, {"query", std::string(65537, 'a')}}),
              "query is longer than 65536 bytes");
}

// Seven missing pages stay on the calling thread and eight go to workers, so the switch lies
// between them when parallelism is 4.
TEST_F(TextToolTest, ManyMissingPagesGoToWorkersWithTheSameAnswer) {
    server.session.hooks.text_extraction.parallelism = 4;
    const auto doc = open("a.pdf", test::numbered_pdf(10));
    const auto caller = std::this_thread::get_id();

    ok("text_extract", {{"doc", doc}, {"pages", page_list(1, 7)}});
    EXPECT_EQ(threads, (std::set{caller}));
    EXPECT_EQ(take_extracted(), range(0, 7));

    // Empties the document's text cache. Without this, pages 1 to 7 would be answered from it and
    // only one page would be missing, too few for the workers.
    engine::DocumentAccess::page_text_cache(*server.session.find(static_cast<engine::DocId>(doc))) = {};
    const json pooled = ok("text_extract", {{"doc", doc}, {"pages", page_list(1, 8)}});
    EXPECT_FALSE(threads.contains(caller));
    EXPECT_EQ(take_extracted(), range(0, 8));

    engine::DocumentAccess::page_text_cache(*server.session.find(static_cast<engine::DocId>(doc))) = {};
    server.session.hooks.text_extraction.parallelism = 1;  // one processor: always on the calling thread
    const json serial = ok("text_extract", {{"doc", doc}, {"pages", page_list(1, 8)}});
    EXPECT_EQ(threads, (std::set{caller}));
    // The answer must not depend on the threads used, including the order of the pages.
    EXPECT_EQ(serial, pooled);
    EXPECT_EQ(serial["pages"][7]["text"], "Page 8\nalpha beta");
}

// Runs once on the calling thread and once with workers, as both ways must keep the same pages
// after a failure.
TEST_F(TextToolTest, AFailedPageKeepsTheEarlierOnes) {
    for (const std::size_t parallelism : {1u, 4u}) {
        server.session.hooks.text_extraction.parallelism = parallelism;
        const auto doc = open("a.pdf", test::numbered_pdf(10));
        failing = 4;
        auto result = raw("text_extract", {{"doc", doc}});
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().is_failed());
        EXPECT_EQ(result.error().fmt(), "page 5: the page is damaged");
        // Searching needs the text of the same page, so it stops with the same message.
        EXPECT_EQ(fails("text_find", {{"doc", doc}, {"query", "alpha"}}), "page 5: the page is damaged");
        // Drops the record of the failed calls, so the check below sees just the retry.
        take_extracted();

        failing.reset();
        const json all = ok("text_extract", {{"doc", doc}});
        EXPECT_EQ(all["pages"].size(), 10u);
        // Pages after the failed one are extracted again too, even if a worker had already
        // finished them: the cache keeps the unbroken run before the failure, indexes 0 to 3.
        EXPECT_EQ(take_extracted(), range(4, 10)) << parallelism;  // pages 1-4 came from the cache
    }
}

TEST_F(TextToolTest, AnEditMakesEveryPageComeAgain) {
    const auto doc = open("a.pdf", test::numbered_pdf(3));
    ok("text_find", {{"doc", doc}, {"query", "beta"}});
    EXPECT_EQ(take_extracted(), range(0, 3));
    // A different query on an unchanged document needs no new extraction, since the cache holds
    // page text and not search results.
    EXPECT_EQ(ok("text_find", {{"doc", doc}, {"query", "page"}})["count"], 3);
    EXPECT_TRUE(take_extracted().empty());
    // The edit changes document information, not page content, yet it still makes the cached text
    // stale.
    ok("doc_set_info", {{"doc", doc}, {"key", "Subject"}, {"value", "s"}});
    ok("text_extract", {{"doc", doc}, {"pages", {1}}});
    // Only the requested page is extracted again; the others wait until they are asked for.
    EXPECT_EQ(take_extracted(), range(0, 1));
    // The edit above left unsaved changes, so closing has to say that they may be dropped.
    ok("doc_close", {{"doc", doc}, {"discard_changes", true}});
    EXPECT_EQ(server.session.find(static_cast<engine::DocId>(doc)), nullptr);
}

TEST_F(TextToolTest, LinesAreListedAsDisplayed) {
    // One line at the bottom left of each page; the second page is turned a quarter clockwise.
    const auto doc = open("a.pdf", test::text_pdf({{{"Bottom line"}, 0, 20, 30}, {{"Bottom line"}, 90, 20, 30}}));
    const json upright = ok("text_lines", {{"doc", doc}, {"page", 1}});
    ASSERT_EQ(upright["count"], 1);
    EXPECT_EQ(upright["page"], 1);
    const json& line = upright["lines"][0];
    EXPECT_EQ(line["line"], 1);
    EXPECT_EQ(line["text"], "Bottom line");
    EXPECT_EQ(line["size"], 12.0);
    EXPECT_TRUE(line["font"].is_string());
    EXPECT_NEAR(line["rect"][0].get<double>(), 20, 1);
    // The text was placed 30 points above the bottom, and rectangles are measured from the top:
    // 792 - 30 = 762, less the height of the letters.
    EXPECT_GT(line["rect"][1].get<double>(), 740);  // bottom of a 792-point page

    const json turned = ok("text_lines", {{"doc", doc}, {"page", 2}});
    ASSERT_EQ(turned["count"], 1);
    const json& rect = turned["lines"][0]["rect"];
    // The bottom-left corner of the page is now its top-left corner.
    EXPECT_LT(rect[0].get<double>(), 50);
    EXPECT_LT(rect[1].get<double>(), 50);
    // Turning the page must not swap the corners: left stays below right, and top below bottom.
    EXPECT_LT(rect[0].get<double>(), rect[2].get<double>());
    EXPECT_LT(rect[1].get<double>(), rect[3].get<double>());
    // Coordinates are rounded to two decimals, so rounding them again changes nothing.
    for (const json& v : rect) EXPECT_EQ(v.get<double>(), std::round(v.get<double>() * 100) / 100);

    EXPECT_EQ(fails("text_lines", {{"doc", doc}, {"page", 3}}), "page 3 is out of range: the document has 2 pages");
}

TEST_F(TextToolTest, ParagraphsAndImages) {
    const auto doc = open("a.pdf", test::text_pdf({{{"First line of text", "second line of text"}}}));
    const json paragraphs = ok("text_paragraphs", {{"doc", doc}, {"page", 1}});
    // At least one, because how the two lines are grouped into paragraphs is left open.
    ASSERT_GE(paragraphs["count"].get<int>(), 1);
    EXPECT_EQ(paragraphs["count"], paragraphs["paragraphs"].size());
    const json& first = paragraphs["paragraphs"][0];
    EXPECT_EQ(first["paragraph"], 1);
    ASSERT_FALSE(first["lines"].empty());
    // Lines are named by number, counted from 1.
    EXPECT_EQ(first["lines"][0], 1);
    EXPECT_EQ(first["rect"].size(), 4u);
    EXPECT_EQ(ok("page_images", {{"doc", doc}, {"page", 1}}),
              (json{{"count", 0}, {"images", json::array()}, {"page", 1}}));

    // The image has 3 x 2 pixels of three bytes, 18 in all. It is drawn 60 wide and 40 high at
    // (10, 10) from the bottom left of a 200-point page, so its top is 200 - 50 = 150 and its
    // bottom 200 - 10 = 190.
    const auto pictured = open("i.pdf", test::image_pdf(3, 2, std::string(18, '\x7f'), "60 0 0 40 10 10", "0 0 200 200"));
    const json images = ok("page_images", {{"doc", pictured}, {"page", 1}});
    ASSERT_EQ(images["count"], 1);
    EXPECT_EQ(images["images"][0], (json{{"image", 1}, {"name", "Im1"}, {"pixels", {3, 2}}, {"rect", {10, 150, 70, 190}}}));
}

TEST_F(TextToolTest, AReadOnlyDocumentListsNothing) {
    // A loader that throws leaves the document open without its object model. The listing tools
    // then answer with a count of 0 instead of an error.
    server.session.hooks.loader = [](cos::SharedBytes, std::optional<std::string_view>) -> cos::Result<cos::Document> {
        throw std::runtime_error("no model");
    };
    const auto doc = open("a.pdf", test::text_pdf({{{"Some text"}}}));
    for (const char* tool : {"text_lines", "text_paragraphs", "page_images"})
        EXPECT_EQ(ok(tool, {{"doc", doc}, {"page", 1}})["count"], 0) << tool;
    EXPECT_EQ(ok("text_extract", {{"doc", doc}})["pages"][0]["text"], "Some text");  // text still reads
}

// Words outside the Basic Multilingual Plane (emoji, private use) are left out: the two tools
// map such glyphs differently.
std::multiset<std::string> words(const std::string& text) {
    // A multiset keeps repeated words, so a word found twice by one tool and once by the other
    // counts as a difference.
    std::multiset<std::string> out;
    std::istringstream in(text);
    // Splitting at white space makes differing spaces and line breaks irrelevant. In UTF-8, a byte
    // of 0xF0 or more starts a four-byte character; one such byte drops the whole word.
    for (std::string word; in >> word;)
        if (std::ranges::none_of(word, [](char c) { return static_cast<unsigned char>(c) >= 0xF0; })) out.insert(word);
    return out;
}

TEST_F(TextToolTest, WordsAgreeWithPdftotext) {
    if (!test::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    std::vector<fs::path> files;
    put("made.pdf", test::text_pdf({{{"Quick brown fox", "jumps over (the) lazy dog"}}, {{"Second page"}, 90}}));
    files.push_back(root / "made.pdf");
    const fs::path corpus = fs::path(QW_SOURCE_DIR) / "../shared/corpus/real";
    // The corpus files are optional. Those present are copied under the root, because doc_open
    // below is given a bare file name.
    for (const char* name : {"samplefiles__pdflatex-4-pages.pdf", "samplefiles__google-doc-document.pdf"})
        if (fs::exists(corpus / name)) fs::copy_file(corpus / name, root / name), files.push_back(root / name);
    for (const fs::path& file : files) {
        const auto doc = ok("doc_open", {{"path", file.filename().string()}})["doc"];
        const json pages = ok("text_extract", {{"doc", doc}})["pages"];
        for (std::size_t p = 0; p < pages.size(); ++p) {
            // The same number for first and last page limits the output to one page; pdftotext
            // counts from 1.
            const std::string theirs =
                testing::command_output(fmt::format("pdftotext -q -f {0} -l {0} '{1}' -", p + 1, file.string()));
            const auto ours = words(pages[p]["text"].get<std::string>());
            const auto peer = words(theirs);
            // Both multisets are sorted, as set_difference requires. No word can be left over on
            // both sides, so the two lists are equal only when both are empty, and a failure
            // prints the words each side has alone.
            std::vector<std::string> only_ours, only_theirs;
            std::ranges::set_difference(ours, peer, std::back_inserter(only_ours));
            std::ranges::set_difference(peer, ours, std::back_inserter(only_theirs));
            EXPECT_EQ(only_ours, only_theirs) << file.filename() << " page " << p + 1;
        }
    }
}

}  // namespace
}  // namespace qw::automation
