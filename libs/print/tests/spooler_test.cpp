/*
 * Tests printing through lp and lpstat without a real spooler. The argument builder and the
 * printer-list parser are called directly, while the fixture's tests run shell scripts that stand
 * in for both programs. A test first writes the canned replies with answer(), then calls
 * submit_job or list_printers, and finally inspects what the script recorded and what is left in
 * the job folder. The scripts find their files through FAKE_DIR, so replies and records share the
 * fixture's root folder.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quirewell/print/print.hpp"

using namespace qw::print;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of its statement, so the script is complete on disk
// before it is made executable or run.
void write_script(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
}

// Fake lp and lpstat first on PATH, and a private TMPDIR; both restored afterwards.
class Spooler : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs apart. The path is worked out before
        // TMPDIR changes, because temp_directory_path consults that variable.
        root_ = fs::temp_directory_path() / fmt::format("qw-print-test-{}-{}", getpid(),
                                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "tmp");
        // Records each argument on its own line and whether the job file was readable.
        write_script(root_ / "bin" / "lp",
                     "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$FAKE_DIR/args\"; done\n"
                     "for a in \"$@\"; do last=\"$a\"; done\n"
                     "cp \"$last\" \"$FAKE_DIR/job.pdf\"\n"
                     "[ -f \"$FAKE_DIR/stdout\" ] && cat \"$FAKE_DIR/stdout\"\n"
                     "[ -f \"$FAKE_DIR/stderr\" ] && cat \"$FAKE_DIR/stderr\" >&2\n"
                     "exit $(cat \"$FAKE_DIR/status\" 2>/dev/null || echo 0)\n");
        write_script(root_ / "bin" / "lpstat", "cat \"$FAKE_DIR/lpstat\"\n");
        // The old values are copied into strings before setenv, which may invalidate the pointers
        // getenv returned.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        const char* tmp = std::getenv("TMPDIR");
        old_tmp_ = tmp ? std::optional<std::string>(tmp) : std::nullopt;
        // The old PATH stays behind the fake folder because the scripts still need cat, cp and
        // sleep.
        setenv("PATH", fmt::format("{}:{}", (root_ / "bin").string(), old_path_).c_str(), 1);
        setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        setenv("FAKE_DIR", root_.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        if (old_tmp_) setenv("TMPDIR", old_tmp_->c_str(), 1);
        else unsetenv("TMPDIR");
        fs::remove_all(root_);
    }
    // Has to match the folder name submit_job uses; the process id agrees because the tests call
    // it in their own process.
    fs::path job_folder() const { return root_ / "tmp" / fmt::format("quirewell-print-{}", getpid()); }
    void answer(const std::string& name, const std::string& text) { std::ofstream(root_ / name) << text; }
    // Gives an empty list when lp never ran, so callers that use back() rely on a recorded run. An
    // argument containing a line feed would appear as two entries.
    std::vector<std::string> recorded_args() const {
        std::vector<std::string> lines;
        std::ifstream in(root_ / "args");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path root_;
    std::string old_path_;
    std::optional<std::string> old_tmp_;
};

const std::vector<std::uint8_t> kPdf = {'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n'};

}  // namespace

// Copies are held between 1 and 999: 0 becomes 1 and 1500 becomes 999. Without a printer there is
// no -d, and the -- before the path ends option parsing. The title -x stays a plain value because
// it follows -t.
TEST(LpArguments, OrderAndClamping) {
    struct Case {
        JobOptions options;
        std::vector<std::string> expected;
    } cases[] = {
        {{"T", std::nullopt, 0, false, false, Sides::OneSided},
         {"-n", "1", "-t", "T", "-o", "collate=false", "-o", "sides=one-sided", "-o", "fit-to-page=false", "--", "/j.pdf"}},
        {{"T", "Office", 1500, true, true, Sides::TwoSidedLongEdge},
         {"-d", "Office", "-n", "999", "-t", "T", "-o", "collate=true", "-o", "sides=two-sided-long-edge", "-o",
          "print-color-mode=monochrome", "-o", "fit-to-page=false", "--", "/j.pdf"}},
        {{"-x", std::nullopt, 3, false, false, Sides::TwoSidedShortEdge},
         {"-n", "3", "-t", "-x", "-o", "collate=false", "-o", "sides=two-sided-short-edge", "-o", "fit-to-page=false",
          "--", "/j.pdf"}},
    };
    for (const auto& c : cases) EXPECT_EQ(lp_arguments(c.options, "/j.pdf"), c.expected);
}

// The default line may come after the printers it refers to. Invalid UTF-8 is replaced before
// names are compared, so Caf with a stray 0xff byte matches a default already spelled with U+FFFD.
// Lines without a name yield nothing, and a no-break space does not separate words.
TEST(ParsePrinters, DefaultAndOrder) {
    struct Case {
        std::string text;
        std::vector<Printer> expected;
    } cases[] = {
        {"printer Office is idle.  enabled since Mon\r\nprinter Lab disabled\nsystem default destination: Office\n",
         {{"Office", true}, {"Lab", false}}},
        {"printer Office is idle.\nprinter Lab idle\n", {{"Office", false}, {"Lab", false}}},
        {"printer \nprinter    \nsystem default destination:\n", {}},
        {"no destinations added.\n", {}},
        {"printer\u00a0Lab x\n", {}},
        {"printer Caf\xff x\nsystem default destination: Caf\xef\xbf\xbd\n", {{"Caf\xef\xbf\xbd", true}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_printers(c.text), c.expected) << c.text;
}

TEST_F(Spooler, SubmitsWithArgumentsAndRemovesTheJobFile) {
    answer("stdout", "request id is Office-7 (1 file(s))\n");
    JobOptions options{"Report; rm -rf /", "Office", 2, true, false, Sides::OneSided};
    auto result = submit_job(kPdf, options);
    ASSERT_TRUE(result) << to_string(result.error());
    EXPECT_EQ(*result, "request id is Office-7 (1 file(s))");
    auto args = recorded_args();
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[1], "Office");
    // The title arrives as one argument with its semicolon and spaces intact, which shows that no
    // shell split it.
    EXPECT_EQ(args[5], "Report; rm -rf /");
    EXPECT_EQ(args[args.size() - 2], "--");
    EXPECT_EQ(fs::path(args.back()).parent_path(), job_folder());
    // The script copied the file while lp was running, so the contents can be checked although the
    // original must be gone by now.
    EXPECT_EQ(slurp(root_ / "job.pdf"), std::string(kPdf.begin(), kPdf.end()));
    EXPECT_FALSE(fs::exists(args.back()));
    struct stat st {};
    // lstat does not follow links, so the mode belongs to the folder entry itself; the mask drops
    // the file-type bits.
    ASSERT_EQ(lstat(job_folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Spooler, RefusedJobs) {
    struct Case {
        std::string stderr_text;
        std::string message;
    } cases[] = {{"", "the print job was refused"}, {"bad\n", "bad"}, {"  lp: Unknown destination \xff\n", "lp: Unknown destination \xef\xbf\xbd"}};
    // An empty stderr falls back to a general message; otherwise the text is trimmed and its
    // invalid bytes replaced.
    for (const auto& c : cases) {
        answer("status", "1");
        answer("stderr", c.stderr_text);
        // The script appends to args, so without this a round in which lp did not run would pass
        // on the previous round's record.
        fs::remove(root_ / "args");
        auto result = submit_job(kPdf, {});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, Error::Kind::Spooler);
        EXPECT_EQ(to_string(result.error()), c.message);
        EXPECT_FALSE(fs::exists(recorded_args().back()));
        EXPECT_TRUE(fs::is_directory(job_folder()));
    }
}

TEST_F(Spooler, MissingLp) {
    // This folder holds no programs, so neither lp nor lpstat can be found; TearDown puts PATH
    // back.
    setenv("PATH", (root_ / "tmp").c_str(), 1);
    auto result = submit_job(kPdf, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(to_string(result.error()), "the print spooler is not available: No such file or directory");
    EXPECT_TRUE(list_printers().empty());
    EXPECT_TRUE(fs::is_empty(job_folder()));
}

// A spooler program that never answers is killed at the deadline and reaped: it is gone when the
// call returns, and the job file with it.
TEST_F(Spooler, HangingProgramsAreEnded) {
    // exec keeps the shell's process id, so the recorded number is that of the sleeping process
    // itself.
    for (const char* name : {"lp", "lpstat"})
        write_script(root_ / "bin" / name, fmt::format("echo $$ > \"$FAKE_DIR/{}.pid\"\nexec sleep 30\n", name));
    const auto started = std::chrono::steady_clock::now();
    auto result = submit_job(kPdf, {}, std::chrono::milliseconds(300));
    ASSERT_FALSE(result);
    EXPECT_EQ(to_string(result.error()), "the print spooler is not available: it did not answer in time");
    EXPECT_TRUE(list_printers(std::chrono::milliseconds(300)).empty());
    // The limit lies below the 30-second sleep, so a call that waited for the program to finish
    // would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_TRUE(fs::is_empty(job_folder()));
    for (const char* name : {"lp", "lpstat"}) {
        int pid = 0;
        std::ifstream(root_ / fmt::format("{}.pid", name)) >> pid;
        ASSERT_GT(pid, 0) << name;
        // Signal 0 only tests for existence. A killed but unreaped child would still be found, so
        // this checks the reaping too.
        EXPECT_NE(kill(pid, 0), 0) << name;
    }
}

TEST_F(Spooler, RefusesAPlantedFolder) {
    fs::create_directories(root_ / "elsewhere");
    struct Case {
        std::string name;
        std::function<void()> plant;
    } cases[] = {
        {"symlink", [&] { fs::create_directory_symlink(root_ / "elsewhere", job_folder()); }},
        {"open folder", [&] {
             fs::create_directory(job_folder());
             // Set explicitly because the umask would otherwise narrow the mode given at creation.
             fs::permissions(job_folder(), fs::perms::all);
         }},
        {"file", [&] { std::ofstream(job_folder()) << "x"; }},
    };
    for (const auto& c : cases) {
        // For a symlink this removes the link and leaves its target, so elsewhere survives for the
        // later check.
        fs::remove_all(job_folder());
        c.plant();
        auto result = submit_job(kPdf, {});
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind, Error::Kind::Spooler) << c.name;
        // No args file means lp was never started, and the empty elsewhere folder shows that no
        // job file was written through the link.
        EXPECT_FALSE(fs::exists(root_ / "args")) << c.name;
        EXPECT_TRUE(fs::is_empty(root_ / "elsewhere")) << c.name;
        fs::remove(job_folder());
    }
}

TEST_F(Spooler, ListsPrinters) {
    answer("lpstat", "printer Office is idle.  enabled since Thu\nprinter Lab now printing Lab-3.\nsystem default destination: Office\n");
    std::vector<Printer> expected = {{"Office", true}, {"Lab", false}};
    EXPECT_EQ(list_printers(), expected);
}
