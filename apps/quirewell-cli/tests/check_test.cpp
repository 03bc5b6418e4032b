#include "check.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>

#include <gtest/gtest.h>

namespace qw::cli {
namespace {

namespace fs = std::filesystem;

TEST(CheckTest, ShortErrorTakesFourLowerCaseWords) {
    // Letters beyond ASCII are lowered too, a number counts as a word, and punctuation only
    // separates. Fewer than four words are not padded, and a message without words gives an empty
    // string.
    const std::pair<std::string, std::string> cases[] = {
        {"the document is protected by a password", "the-document-is-protected"},
        {"the file is not a readable PDF: no xref", "the-file-is-not"},
        {"Ünïcode Wörds, 2 and more", "ünïcode-wörds-2-and"},
        {"  -- !! ", ""},
        {"one two", "one-two"},
    };
    for (const auto& [message, expected] : cases) EXPECT_EQ(short_error(message), expected) << message;
}

TEST(CheckTest, CountsAreWrittenInKeyOrderWithEscapes) {
    EXPECT_EQ(format_counts({}), "{}");
    EXPECT_EQ(format_counts({{"ok", 2}, {"crash", 1}, {"a\"b\\", 3}}), "{\"a\\\"b\\\\\": 3, \"crash\": 1, \"ok\": 2}");
}

TEST(CheckTest, PathsCompareByComponent) {
    // Compared as plain text the order would be the reverse, since '.' sorts before '/'. By
    // component, "a" is a prefix of "a.b.pdf" and comes first.
    EXPECT_TRUE(path_less("a/b.pdf", "a.b.pdf"));
    EXPECT_TRUE(path_less("x/a.pdf", "x/b.pdf"));
    // Neither is less than the other, here and in the next line: doubled slashes and "." do not
    // count, so the two spellings are equal in the order.
    EXPECT_FALSE(path_less("x//./a.pdf", "x/a.pdf"));
    EXPECT_FALSE(path_less("x/a.pdf", "x//./a.pdf"));
    EXPECT_TRUE(path_less("/z.pdf", "a.pdf"));
}

// Gives each test an empty folder of its own; the process id and test name in its path keep tests
// running at the same time apart.
class CheckFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / fs::path("qw-check-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string touch(const std::string& name) {
        const fs::path p = root_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        return p.string();
    }
    fs::path root_;
};

TEST_F(CheckFolder, WalkKeepsPdfNamesSortedAndEntersEachFolderOnce) {
    for (const char* name : {"a.pdf", "b.PDF", "c.txt", ".pdf", "x/b.pdf", "x/a.pdf", "a/b.pdf", "a.b.pdf", "d/e/f.Pdf"})
        touch(name);
    fs::create_directory_symlink("..", root_ / "d" / "e" / "up");   // a link to a folder above
    fs::create_directory_symlink(".", root_ / "x" / "self");        // a link to the folder itself
    fs::create_directory_symlink("../x", root_ / "d" / "x-again");  // a link elsewhere is followed
    const std::string r = root_.string();
    // The links "up" and "self" lead back to folders already being walked and add nothing, while
    // the files of x appear twice, under d/x-again and under x. "c.txt" and the bare ".pdf" are
    // left out, and the extension matches in either case.
    const std::vector<std::string> expected = {
        r + "/a/b.pdf", r + "/a.b.pdf", r + "/a.pdf", r + "/b.PDF", r + "/d/e/f.Pdf",
        r + "/d/x-again/a.pdf", r + "/d/x-again/b.pdf", r + "/x/a.pdf", r + "/x/b.pdf",
    };
    EXPECT_EQ(collect_pdf_paths({r}), expected);
    // Named paths: a missing .pdf is kept; duplicates stay.
    EXPECT_EQ(collect_pdf_paths({r + "/a.pdf", r + "/missing.pdf", r + "/a.pdf", r + "/c.txt"}),
              (std::vector<std::string>{r + "/a.pdf", r + "/a.pdf", r + "/missing.pdf"}));
}

// The count includes the descriptor the iterator itself holds on the folder, so it means something
// only when compared with another count taken the same way.
std::size_t open_descriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

struct Captured {
    std::string text;
    CheckResults results;
};

Captured check(const CheckRun& run, const std::vector<std::string>& files) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* sink = open_memstream(&buffer, &size);
    Captured out;
    out.results = check_files(run, files, sink);
    // open_memstream sets the buffer and size for good only on a flush or close, so the stream is
    // closed before they are read. The buffer then belongs to the caller and is freed below.
    std::fclose(sink);
    out.text.assign(buffer, size);
    std::free(buffer);
    return out;
}

TEST(CheckTest, ChildOutcomesBecomeRecordsAndCounts) {
    const std::size_t descriptors = open_descriptors();
    CheckRun run{.executable = QW_CHECK_STANDIN, .timeout_seconds = 20, .dpi = "36"};
    const std::vector<std::string> files = {"ok.pdf", "segv.pdf", "exit1.pdf", "number.pdf", "abort.pdf",
                                            "long.pdf", "big.pdf", "garbage.pdf", "protected.pdf"};
    const Captured got = check(run, files);
    const auto& records = got.results.records;
    // Asserted, since the lines below index one record per file, in the order given.
    ASSERT_EQ(records.size(), files.size());
    EXPECT_EQ(records[0]["status"], "ok");
    EXPECT_EQ(records[1], (CheckRecord{{"detail", "child exited with signal: 11 (SIGSEGV)"}, {"file", "segv.pdf"},
                                       {"status", "crash"}}));
    EXPECT_EQ(records[2]["detail"], "child exited with exit status: 1");
    // 42 is valid JSON but no object: it is kept as the record and, having no status, counted as
    // "?".
    EXPECT_EQ(records[3], CheckRecord(42));
    EXPECT_EQ(records[4]["status"], "ok") << "a record printed before the crash counts";
    EXPECT_EQ(records[5]["detail"].get<std::string>().size(), 500u) << "the record keeps the whole detail";
    EXPECT_EQ(records[6]["dpi"], "36") << "output larger than a pipe holds is read whole";
    EXPECT_EQ(records[7]["status"], "crash") << "text after the value is no record";
    // The nine files add up: segv, exit1 and garbage are crashes, ok, abort and big are ok, and
    // protected counts under the part of its status before the colon.
    EXPECT_EQ(format_counts(got.results.counts), "{\"?\": 1, \"crash\": 3, \"ok\": 3, \"open-error\": 1, \"page-errors\": 1}");

    // Files 1, 5 and 7 are ok and print no line. The detail is cut to 160 characters here, though
    // the record keeps all 500, and a status wider than its column pushes the file name along.
    const std::string expected_lines =
        "[2/9] crash                        segv.pdf  child exited with signal: 11 (SIGSEGV)\n"
        "[3/9] crash                        exit1.pdf  child exited with exit status: 1\n"
        "[4/9] ?                            number.pdf  \n"
        "[6/9] page-errors                  long.pdf  " + std::string(160, 'x') + "\n"
        "[8/9] crash                        garbage.pdf  child exited with exit status: 0\n"
        "[9/9] open-error:the-document-is-protected protected.pdf  the document is protected by a password\n";
    EXPECT_EQ(got.text, expected_lines);
    EXPECT_EQ(open_descriptors(), descriptors);
    // Cleared so that ECHILD can only come from the call below. That error means no child at all,
    // whether running or waiting to be reaped; a running one would give 0.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "no child is left behind";
}

TEST(CheckTest, ChildOverTheLimitIsKilledAndReaped) {
    const std::size_t descriptors = open_descriptors();
    CheckRun run{.executable = QW_CHECK_STANDIN, .timeout_seconds = 0, .dpi = "36"};
    const Captured got = check(run, {"sleep.pdf"});
    ASSERT_EQ(got.results.records.size(), 1u);
    EXPECT_EQ(got.results.records[0], (CheckRecord{{"detail", "exceeded 0s"}, {"file", "sleep.pdf"}, {"status", "timeout"}}));
    EXPECT_EQ(got.text, "[1/1] timeout                      sleep.pdf  exceeded 0s\n");
    EXPECT_EQ(open_descriptors(), descriptors);
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(CheckTest, ProgramThatCannotStartIsAHarnessError) {
    CheckRun run{.executable = "/nonexistent/quirewell-cli", .timeout_seconds = 20, .dpi = "36"};
    const Captured got = check(run, {"a.pdf"});
    // The detail is the system's own text for the failed start, and the status differs from
    // "crash", so a missing program is not counted against the file.
    EXPECT_EQ(got.results.records[0],
              (CheckRecord{{"detail", "No such file or directory"}, {"file", "a.pdf"}, {"status", "harness-error"}}));
    EXPECT_EQ(format_counts(got.results.counts), "{\"harness-error\": 1}");
}

}  // namespace
}  // namespace qw::cli
