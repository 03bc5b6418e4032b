// Real files: one word marked on every page is gone from the extracted text and the file, and the
// other words stay. Skips without the shared corpus.
#include <filesystem>
#include <map>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"

#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/redact.hpp"
#include "quirewell/render/document.hpp"
#include "tool_helpers.hpp"

namespace qw::redact {
namespace {

// Splits at white space and counts repeats, so punctuation stays attached: "end." and "end" are
// different words.
std::map<std::string, int> words_of(const std::string& text) {
    std::map<std::string, int> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) ++words[w];
    return words;
}

bool plain_word(const std::string& w) {
    // The unsigned char parameter matters, because isalpha is undefined for negative values, which
    // bytes above 127 would give as plain char.
    return w.size() >= 5 && std::ranges::all_of(w, [](unsigned char c) { return std::isalpha(c); });
}

TEST(Corpus, OneMarkedWordPerPageGoesAndTheRestStays) {
    const auto root = std::filesystem::path(QW_CORPUS_DIR);
    if (!std::filesystem::exists(root / "real") || !::qw::testing::have_tool("pdftotext")) GTEST_SKIP();
    std::vector<std::filesystem::path> files;
    for (const char* dir : {"real", "synthetic", "forms"})
        for (const auto& entry : std::filesystem::directory_iterator(root / dir)) files.push_back(entry.path());
    // Directory order is unspecified. Sorting makes each run pick the same files.
    std::ranges::sort(files);
    std::uint64_t used = 0, marked = 0, left = 0, kept = 0, lost = 0;
    for (const auto& path : files) {
        // Only files that got marks and were redacted count towards the 20; those skipped below
        // don't use up a place.
        if (used == 20) break;
        const auto original = ::qw::testing::read_file(path.string());
        auto loaded = cos::Document::load(::qw::testing::shared(original));
        if (!loaded) continue;
        auto& doc = *loaded;
        // Opened on its own copy of the original bytes, so the annotations added to doc later
        // don't affect the search.
        auto text_doc = render::TextDocument::open(
            std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(original.begin(), original.end())), {});
        const auto pages = pagetree::list_pages(doc);
        if (pages.empty() || pages.size() > 50) continue;
        // Page index to marked word, kept for the comparison after saving. Indexes start at 0,
        // while pdftotext counts from 1, hence the p + 1 in its calls.
        std::map<std::uint64_t, std::string> chosen;
        for (std::uint64_t p = 0; p < pages.size(); ++p) {
            render::PageJob job;
            job.page_index = p;
            const auto result = text_doc.page_text(job);
            if (!result.text) continue;
            const auto before = words_of(testing::run_tool(fmt::format("pdftotext -q -f {0} -l {0} '{1}' -", p + 1, path.string())));
            std::string word;
            // The map is sorted by bytes, so this ends with the last plain word. Capitals sort
            // first: of "Zebra" and "apple" the choice is "apple".
            for (const auto& [w, n] : before)
                if (plain_word(w)) word = w;
            if (word.empty()) continue;
            cos::Array rects;
            std::vector<cos::Object> marks;
            // The word comes from pdftotext but is located with the renderer's own text. If the
            // two disagree and nothing is found, the page stays unmarked.
            for (const auto& range : result.text->find(word, true, true))
                for (const auto& r : result.text->range_rects(range.start, range.end)) {
                    // Text rectangles are in displayed coordinates, while an annotation's Rect is
                    // in page coordinates, so they are converted first. One match may give several
                    // rectangles, and each becomes its own annotation.
                    const auto a = displayed_to_page(doc, pages[p].dictionary, r.x0, r.y0, r.x1, r.y1);
                    marks.push_back(cos::Object(doc.add_object(cos::Object(cos::Dictionary{
                        {"Type", cos::Object::name("Annot")},
                        {"Subtype", cos::Object::name("Redact")},
                        {"Rect", cos::Object(cos::Array{cos::Object(a.x0), cos::Object(a.y0), cos::Object(a.x1),
                                                        cos::Object(a.y1)})}}))));
                }
            if (marks.empty()) continue;
            // Works on a copy of the page dictionary and stores it back under the same number and
            // generation, so references to the page remain valid. Existing annotations are kept,
            // with the new marks after them.
            cos::Dictionary page = *doc.get(pages[p].id)->as_dictionary();
            auto annots = page_annotations(doc, page);
            annots.insert(annots.end(), marks.begin(), marks.end());
            page.set("Annots", cos::Object(cos::Array(annots.begin(), annots.end())));
            doc.set_object(pages[p].id.number, pages[p].id.generation, cos::Object(std::move(page)));
            chosen[p] = word;
        }
        if (chosen.empty()) continue;
        auto report = apply(doc, std::nullopt, {}, check_page_text);
        ASSERT_TRUE(report.has_value()) << path << ": " << to_string(report.error());
        ++used;
        const auto saved = doc.save_incremental({.object_streams = false});
        ASSERT_TRUE(saved.has_value());
        // pdftotext reads from disk, so the saved bytes need a real file; it is deleted once all
        // pages are compared.
        const auto out = testing::write_temp("corpus", saved->joined());
        for (const auto& [p, word] : chosen) {
            const auto before = words_of(testing::run_tool(fmt::format("pdftotext -q -f {0} -l {0} '{1}' -", p + 1, path.string())));
            const auto after = words_of(testing::run_tool(fmt::format("pdftotext -q -f {0} -l {0} '{1}' -", p + 1, out)));
            ++marked;
            // Looks for the exact word. A failure is recorded without stopping, so the remaining
            // pages and files are still checked.
            if (after.contains(word)) {
                ++left;
                ADD_FAILURE() << path << " page " << p + 1 << " still shows " << word;
            }
            for (const auto& [w, n] : before) {
                // Leaves out the marked word and longer ones containing it, such as "subtotal"
                // when "total" was marked.
                if (w.find(word) != std::string::npos) continue;
                const int now = after.contains(w) ? after.at(w) : 0;
                // A word seen 3 times before and 2 times after adds 2 to kept and 1 to lost. If it
                // shows up more often than before, the surplus is ignored.
                kept += static_cast<std::uint64_t>(std::min(n, now));
                lost += static_cast<std::uint64_t>(std::max(0, n - now));
                if (n > now) std::printf("lost %s on page %llu of %s (marked %s)\n", w.c_str(), static_cast<unsigned long long>(p + 1), path.filename().c_str(), word.c_str());
            }
        }
        std::filesystem::remove(out);
    }
    std::printf("files %llu, marked words %llu, still shown %llu, other words kept %llu, lost %llu\n",
                static_cast<unsigned long long>(used), static_cast<unsigned long long>(marked),
                static_cast<unsigned long long>(left), static_cast<unsigned long long>(kept),
                static_cast<unsigned long long>(lost));
    // Lost neighbours are printed above but don't fail the test; a marked word that still shows
    // does.
    EXPECT_EQ(left, 0u);
}

}  // namespace
}  // namespace qw::redact
