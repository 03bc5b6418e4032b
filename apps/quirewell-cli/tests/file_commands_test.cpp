/*
 * Checks the file commands by calling their functions directly and comparing values, page counts
 * and exact error texts. The option tests need no files: arguments go in as strings and come back
 * as engine operations or a message. The tests that write files do so in a temporary folder named
 * by the process id, so two runs at once stay apart, and remove it at the end. The comparison over
 * damaged files needs the corpus folder and is skipped without it. One test points descriptor 1
 * elsewhere for a while, so the order of its flushes and restores matters.
 */
#include "file_commands.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli.hpp"
#include "quirewell/cos/file_writer.hpp"
#include "quirewell/engine/files.hpp"
#include "quirewell/organize/organize.hpp"

namespace qw::cli {
namespace {

// info opens through the engine: every damaged file of the corpus is refused by both or by neither,
// in the same words.
TEST(Info, RefusesWhatTheEngineRefusesInTheSameWords) {
    // QW_CORPUS_DIR is a path the build defines as a string.
    const std::filesystem::path folder = std::filesystem::path(QW_CORPUS_DIR) / "damaged";
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no corpus";
    std::size_t refused = 0, files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string path = entry.path().string();
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A new session for every file, so nothing kept from one damaged file can change how the
        // next one opens.
        engine::Session session;
        const auto opened = engine::open_document_guarded(
            session, path, path, cos::make_shared_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), std::nullopt);
        // The report goes to standard output; it is not what is compared here.
        std::fflush(stdout);
        // The swap is made on the descriptor, below stdio's buffer. The flush before it sends
        // earlier test output to the real target; without it that text would end up in /dev/null.
        const int saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        const std::vector<std::string> args{path};
        const Outcome shown = info(args);
        // Flushed while descriptor 1 still points at /dev/null; later, the buffered rest of the
        // report would appear in the test's output.
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        ::close(null);
        ++files;
        // The checks wait until standard output is restored: a failing ASSERT returns from the
        // test at once and would otherwise leave descriptor 1 on /dev/null, its message lost.
        ASSERT_EQ(shown.has_value(), opened.has_value()) << path;
        if (!opened) {
            ++refused;
            EXPECT_EQ(shown.error(), render::to_string(opened.error())) << path;
        }
    }
    // An empty folder would pass the loop without a single comparison.
    EXPECT_GT(files, 0u);
    std::printf("damaged corpus: %zu files, %zu refused by both\n", files, refused);
}

TEST(FileStem, DropsFolderAndLastExtension) {
    // A dot that starts the name does not begin an extension, so ".pdf" stays whole, while
    // ".hidden.pdf" loses its last part only. The extension's case does not matter.
    const std::pair<const char*, const char*> cases[] = {
        {"report.pdf", "report"},     {"dir/report.PDF", "report"}, {"a.b.pdf", "a.b"},
        {"noext", "noext"},           {".pdf", ".pdf"},             {"/x/y/.hidden.pdf", ".hidden"},
        {"./two words.pdf", "two words"},
    };
    for (const auto& [path, stem] : cases) EXPECT_EQ(file_stem(path), stem) << path;
}

// The argument strings end with this call while the tests read the operations afterwards, so
// nothing in the result may point into them.
std::expected<std::vector<engine::EditOp>, std::string> ops_of(std::vector<std::string> args) {
    return edit_operations(args);
}

TEST(EditOptions, MalformedOptionsGiveTheirMessage) {
    // The first argument is the input file. Pages count from 1, so 0 is refused. "2,,3" has an
    // empty entry between its commas, hence the message that ends in a blank. The twenty nines do
    // not fit in 64 bits and must be an error, not a wrapped angle. In the last case a good
    // --title does not hide the bad option after it.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"a.pdf", "--rotate", "1"}, "--rotate PAGES:DEGREES"},
        {{"a.pdf", "--rotate"}, "--rotate PAGES:DEGREES"},
        {{"a.pdf", "--rotate", "0:90"}, "bad page number 0"},
        {{"a.pdf", "--rotate", "1:ninety"}, "bad degrees"},
        {{"a.pdf", "--rotate", "1:+-90"}, "bad degrees"},
        {{"a.pdf", "--rotate", "1:"}, "bad degrees"},
        {{"a.pdf", "--rotate", "1:99999999999999999999"}, "bad degrees"},
        {{"a.pdf", "--move", "1"}, "--move PAGES:TO"},
        {{"a.pdf", "--move", "1:x"}, "bad target"},
        {{"a.pdf", "--move", "x:y"}, "bad target"},  // the target is read first
        {{"a.pdf", "--move", "x:1"}, "bad page number x"},
        {{"a.pdf", "--delete", "2,,3"}, "bad page number "},
        {{"a.pdf", "--insert-blank", "-1"}, "bad position"},
        {{"a.pdf", "--title", "T", "--rotate", "1"}, "--rotate PAGES:DEGREES"},
    };
    for (const auto& [args, message] : cases) {
        auto ops = ops_of(args);
        ASSERT_FALSE(ops) << args.back();
        EXPECT_EQ(ops.error(), message) << args.back();
    }
}

TEST(EditOptions, EveryOccurrenceInOrder) {
    // Seven operations come out: --out adds none, and both --rotate options count, at their own
    // places in the order.
    auto ops = ops_of({"a.pdf", "--out", "b.pdf", "--rotate", "1,3:-90", "--delete", "2", "--move", "1:0",
                       "--title", "--author", "--insert-blank", "+4", "--rotate", "2:+45"});
    ASSERT_TRUE(ops) << ops.error();
    ASSERT_EQ(ops->size(), 7u);
    auto* rotate = std::get_if<engine::RotatePages>(&(*ops)[0].value);
    ASSERT_TRUE(rotate);
    // Pages are typed from 1 and stored from 0: "1,3" becomes {0, 2}.
    EXPECT_EQ(rotate->pages, (engine::PageList{0, 2}));
    EXPECT_EQ(rotate->angle, -90);
    EXPECT_EQ(std::get<engine::DeletePages>((*ops)[1].value).pages, (engine::PageList{1}));
    // A move target of 0 is accepted, though 0 as a page number is not.
    EXPECT_EQ(std::get<engine::MovePages>((*ops)[2].value).to, 0u);
    // --title takes "--author" as its text, and --author is read as an option of its own too.
    EXPECT_EQ(std::get<engine::SetInfo>((*ops)[3].value).key, "Title");
    EXPECT_EQ(std::get<engine::SetInfo>((*ops)[3].value).value, "--author");
    EXPECT_EQ(std::get<engine::SetInfo>((*ops)[4].value).key, "Author");
    EXPECT_EQ(std::get<engine::SetInfo>((*ops)[4].value).value, "--insert-blank");
    const auto& blank = std::get<engine::InsertBlankPage>((*ops)[5].value);
    // The position is typed from 1 as well, and a plus sign is allowed: "+4" becomes 3.
    EXPECT_EQ(blank.position, 3u);
    // The size a blank page gets when the options name none.
    EXPECT_EQ((std::pair{blank.width, blank.height}), (std::pair{612.0, 792.0}));
    EXPECT_EQ(std::get<engine::RotatePages>((*ops)[6].value).angle, 45);
    // A text option as the last argument sets an empty text.
    auto last = ops_of({"a.pdf", "--title"});
    ASSERT_TRUE(last);
    EXPECT_EQ(std::get<engine::SetInfo>(last->at(0).value).value, "");
}

TEST(ReadInputs, NamesByStemAndStopsAtTheFirstUnreadable) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qw-inputs-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string a = (dir / "first.pdf").string(), b = (dir / "second.x.pdf").string();
    // Both streams are temporaries, closed at the end of their statements, so the contents are on
    // disk before read_inputs looks.
    std::ofstream(a) << "AA";
    std::ofstream(b) << "B";
    auto inputs = read_inputs({a, b});
    ASSERT_TRUE(inputs);
    ASSERT_EQ(inputs->size(), 2u);
    EXPECT_EQ((*inputs)[0].name, "first");
    EXPECT_EQ((*inputs)[1].name, "second.x");
    EXPECT_EQ((*inputs)[0].bytes->size(), 2u);
    // No page selection was given, which is an unset value and not an empty list.
    EXPECT_FALSE((*inputs)[1].pages);
    const std::string missing = (dir / "none.pdf").string();
    // The unreadable file stands between two good ones: the whole call fails, and the message
    // names that file.
    auto failed = read_inputs({a, missing, b});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), missing + ": No such file or directory");
    fs::remove_all(dir);
}

// combine leaves each combined document to the exit: in one process, every run still writes a
// whole file, also over a file an earlier run's document was read from or its own input.
TEST(Combine, RunsAgainInOneProcessOverEarlierInputsAndItsOwn) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qw-combine-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string a = (dir / "a.pdf").string(), b = (dir / "b.pdf").string(), c = (dir / "c.pdf").string();
    const engine::Session session;
    // The starting state for the runs below: a has 2 pages, b has 3.
    for (const auto& [path, pages] : {std::pair{a, 2u}, std::pair{b, 3u}}) {
        auto bytes = engine::blank_pdf(session, pages, 612, 792);
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(cos::write_file(path, {(*bytes)->span()}));
    }
    // Gives 0 for a file that does not load or whose pages cannot be counted. No run expects 0, so
    // a cut or damaged output fails the comparison.
    const auto pages_of = [](const std::string& path) -> std::size_t {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto doc = cos::Document::load(cos::make_shared_bytes(std::vector<std::uint8_t>(bytes)));
        if (!doc) return 0;
        auto n = organize::page_count(*doc);
        return n ? *n : 0;
    };
    // The runs build on each other and must stay in this order: c = 2 + 3 = 5, then c = 5 + 2 = 7,
    // then a = 3 + 7 = 10, then b = 10 + 10 = 20.
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::size_t pages;
    } runs[] = {
        {{a, b, "--out", c}, c, 5},
        {{c, a, "--out", c}, c, 7},  // over its own first input
        {{b, c, "--out", a}, a, 10},  // over an input of the run before
        {{a, a, "--out", b}, b, 20},
    };
    for (const auto& run : runs) {
        ASSERT_TRUE(combine(run.args)) << run.out;
        EXPECT_EQ(pages_of(run.out), run.pages) << run.out;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qw::cli
