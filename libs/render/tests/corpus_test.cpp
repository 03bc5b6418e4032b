// Our words against pdftotext's on real files (skipped when the corpus or pdftotext is absent).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "quirewell/render/document.hpp"
#include "unicode.hpp"

// Two tests drive TextDocument over PDF files on disk. The first splits pdftotext's output into
// pages, asks for the text of the same page indexes, and compares both sides as word counts,
// ignoring where words stand on the page. run_capture supplies the outside output, and words_of
// puts both texts into one comparable form. The second test compares with no other program: it
// checks that text and rendering results are consistent in themselves.
extern char** environ;

namespace qw::render {
namespace {

// Runs a program with an argument vector (no shell) and returns its standard output.
std::optional<std::string> run_capture(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // The pointers borrow from args, which must stay unchanged until the spawn call returns; the
    // null entry ends the vector.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must give up its write end before reading, or read would never see end of file
    // and the loop below would hang.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    // The pipe is drained before waitpid: a child with more output than the pipe holds blocks
    // until someone reads, so waiting first could deadlock.
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Output from a child that was killed or exited nonzero is discarded, even if some arrived.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

// Bidirectional formatting marks pdftotext wraps around right-to-left text.
bool is_bidi_mark(char32_t c) {
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Words of a text without bidirectional marks. A word with right-to-left letters counts in
// either letter order: pdftotext writes such words as they are shown, we in logical order.
std::map<std::string, int> words_of(const std::string& text) {
    std::map<std::string, int> words;
    std::string clean;
    // Marks are dropped before splitting, so a word with a mark inside it stays one word.
    for (char32_t c : uni::utf8_codepoints(text))
        if (!is_bidi_mark(c)) uni::append_utf8(clean, c);
    std::istringstream in(clean);
    std::string w;
    while (in >> w) {
        std::vector<char32_t> cps = uni::utf8_codepoints(w);
        if (std::any_of(cps.begin(), cps.end(), uni::is_rtl)) {
            std::string reversed;
            for (auto it = cps.rbegin(); it != cps.rend(); ++it) uni::append_utf8(reversed, *it);
            // The smaller of the two spellings becomes the key, so U+05D0 U+05D1 and U+05D1 U+05D0
            // both count under the first.
            w = std::min(w, reversed);
        }
        ++words[w];
    }
    return words;
}

TEST(Corpus, WordsAgreeWithPdftotext) {
    const std::filesystem::path dir = std::filesystem::path(QW_CORPUS_DIR) / "real";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus";
    // A nonzero exit from the version call does not prove the program is absent, so a lookup on
    // the path gets the last say.
    if (!run_capture({"pdftotext", "-v"}) && !run_capture({"which", "pdftotext"})) GTEST_SKIP() << "no pdftotext";
    std::size_t common_total = 0, ours_total = 0, theirs_total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".pdf") continue;
        std::ifstream f(entry.path(), std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        auto bytes = std::make_shared<const cos::ByteBlock>(std::vector<std::uint8_t>(data.begin(), data.end()));
        auto doc = TextDocument::open(bytes, {});
        auto theirs_all = run_capture({"pdftotext", "-enc", "UTF-8", entry.path().string(), "-"});
        // A file that either side cannot read adds nothing to the totals.
        if (!theirs_all || !doc.parsed()) continue;
        std::vector<std::string> theirs_pages;
        std::string page;
        for (char c : *theirs_all) {
            // A form feed closes a page, so an empty page still takes its place and the indexes
            // stay in step with ours.
            if (c == '\f') {
                theirs_pages.push_back(page);
                page.clear();
            } else {
                page.push_back(c);
            }
        }
        std::size_t common = 0, ours_n = 0, theirs_n = 0;
        for (std::size_t i = 0; i < theirs_pages.size(); ++i) {
            PageTextResult r = doc.page_text(PageJob{i, 0, 0, 0, 0, 0, 0, 1.0f, JobKind::Text});
            EXPECT_FALSE(r.error) << entry.path() << " page " << i + 1;
            auto ours = words_of(r.text ? r.text->range_text(0, r.text->size()) : "");
            auto theirs = words_of(theirs_pages[i]);
            for (auto& [w, c] : ours) {
                ours_n += static_cast<std::size_t>(c);
                // A repeated word matches as often as both sides have it: 3 of ours against 2 of
                // theirs adds 2.
                if (auto it = theirs.find(w); it != theirs.end()) common += static_cast<std::size_t>(std::min(c, it->second));
            }
            for (auto& [w, c] : theirs) theirs_n += static_cast<std::size_t>(c);
        }
        // Twice the common words over the words of both sides: 100 ours, 80 theirs and 72 common
        // give 144 / 180 = 0.8. Two empty sides count as full agreement, which avoids dividing
        // zero by zero.
        const double ratio = ours_n + theirs_n == 0 ? 1.0 : 2.0 * static_cast<double>(common) / static_cast<double>(ours_n + theirs_n);
        std::printf("  %-60s words ours %5zu pdftotext %5zu agreement %.3f\n", entry.path().filename().c_str(), ours_n,
                    theirs_n, ratio);
        // Summing words rather than averaging ratios makes a long file weigh more than a short
        // one.
        common_total += common, ours_total += ours_n, theirs_total += theirs_n;
    }
    if (ours_total + theirs_total == 0) GTEST_SKIP() << "no readable files";
    const double overall = 2.0 * static_cast<double>(common_total) / static_cast<double>(ours_total + theirs_total);
    std::printf("  overall agreement %.3f (%zu common words)\n", overall, common_total);
    EXPECT_GT(overall, 0.9);
}

}  // namespace
}  // namespace qw::render

namespace qw::render {
namespace {

// Every page of every file answers, damaged or encrypted (skipped when the corpus is absent).
TEST(Corpus, EveryFileAnswersEveryPage) {
    const std::filesystem::path root(QW_CORPUS_DIR);
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "no corpus";
    constexpr std::size_t kMaxPages = 40;  // enough to reach every kind of page in these files
    std::size_t files = 0, answered = 0;
    for (const char* sub : {"damaged", "encrypted", "synthetic", "forms", "real"}) {
        if (!std::filesystem::exists(root / sub)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(root / sub)) {
            if (entry.path().extension() != ".pdf") continue;
            std::ifstream f(entry.path(), std::ios::binary);
            std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            auto bytes = std::make_shared<const cos::ByteBlock>(std::vector<std::uint8_t>(data.begin(), data.end()));
            auto doc = TextDocument::open(bytes, {});
            ++files;
            for (std::uint64_t i = 0; i < kMaxPages; ++i) {
                PageTextResult t = doc.page_text(PageJob{i, 0, 0, 0, 0, 0, 0, 1.0f, JobKind::Text});
                PageTextResult r = doc.page_text(PageJob{i, 0, 0, 0, 0, 0, 0, 0.1f, JobKind::Render});
                // Exactly one of error and text must be present.
                EXPECT_EQ(t.error.has_value(), !t.text) << entry.path();
                // Four bytes per pixel, with the product widened to size_t from its first factor.
                // A result without pixels must therefore have a zero width or height.
                EXPECT_EQ(r.pixels.size(), std::size_t{r.width} * r.height * 4) << entry.path();
                ++answered;
                // Only these two text errors end the file; after others the next page is still
                // tried. The request that ends it is already counted, so a first NotFound at index
                // 3 leaves 4 answered.
                if (t.error && (t.error->kind == FailureKind::NotFound || *t.error == "the document could not be parsed"))
                    break;
            }
        }
    }
    std::printf("  %zu files, %zu page requests answered\n", files, answered);
}

}  // namespace
}  // namespace qw::render
