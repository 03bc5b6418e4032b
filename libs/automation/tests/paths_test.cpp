/*
 * Checks that file paths stay confined to one root folder, and tests the reading and atomic
 * writing that go with it, on a real temporary directory tree. The fixture builds files, folders
 * and symbolic links anew for each test. Resolving turns a caller's text into a path; the reader
 * and writer then hold that path to the root once more, since links can change in between. Errors
 * are mostly compared by full message, and files outside the root are inspected afterwards to show
 * that nothing reached them. The last tests cover paths without a root, containment and file
 * extensions.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>

#include "quirewell/automation/paths.hpp"

namespace qw::automation {
namespace {

namespace fs = std::filesystem;

// DIR/r is the root; DIR/x.pdf and DIR/outside/ lie beside it, and links inside the root point out.
class ConfinedPaths : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qw-paths-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a mutable buffer, and the folder must
        // exist before canonical can resolve it.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Expected paths are built from this one while resolving follows links, so it must be free
        // of links itself. Otherwise a temporary folder reached through a link would make the same
        // file compare unequal.
        dir = fs::canonical(pattern);
        root = dir / "r";
        fs::create_directories(root / "docs");
        fs::create_directories(dir / "outside");
        // Its name begins with the root's name, so a plain text prefix test would wrongly take
        // DIR/rx for something inside DIR/r.
        fs::create_directories(dir / "rx");
        touch(root / "a.pdf");
        touch(dir / "outside" / "secret.pdf");
        fs::create_directory_symlink(dir / "outside", root / "out");
        // The target does not exist, so a write that followed this link would create it; tests
        // look for that file afterwards.
        fs::create_symlink(dir / "outside" / "planted.pdf", root / "dangling.pdf");
        fs::create_symlink("docs/later.pdf", root / "inner.pdf");
        // The two links name each other, so following either one ends in the system's error for
        // too many links.
        fs::create_symlink("loop2", root / "loop1");
        fs::create_symlink("loop1", root / "loop2");
    }
    // remove_all deletes links without following them, so neither the loop nor the outward links
    // hinder it.
    void TearDown() override { fs::remove_all(dir); }

    static void touch(const fs::path& p) { std::ofstream(p) << "%PDF-1.7\n"; }

    // The last argument says whether the path is meant for writing. Reading needs the whole path
    // to exist; writing needs only its front part to.
    Result<fs::path> read(std::string_view text) { return resolve_path(root, text, false); }
    Result<fs::path> write(std::string_view text) { return resolve_path(root, text, true); }
    // The message quotes the text as the caller gave it, not the path it resolved to.
    std::string outside(std::string_view text) {
        return fmt::format("{} is outside the allowed directory {}", text, root.string());
    }

    fs::path dir, root;
};

TEST_F(ConfinedPaths, ReadingResolvesInsideTheRoot) {
    EXPECT_EQ(read("a.pdf").value(), root / "a.pdf");
    // Reading accepts '..' as long as the result lies inside the root.
    EXPECT_EQ(read("./docs/../a.pdf").value(), root / "a.pdf");
    EXPECT_EQ(read((root / "a.pdf").string()).value(), root / "a.pdf");
    EXPECT_EQ(read("docs").value(), root / "docs");
}

TEST_F(ConfinedPaths, ReadingRefusals) {
    // Existence is settled before containment: the same text gives a not-found error until the
    // file is created, and the outside message after that.
    EXPECT_EQ(read("../x.pdf").error().fmt(), "../x.pdf: No such file or directory (os error 2)");
    touch(dir / "x.pdf");
    EXPECT_EQ(read("../x.pdf").error().fmt(), outside("../x.pdf"));
    EXPECT_TRUE(read("../x.pdf").error().is_failed());
    EXPECT_EQ(read("out/secret.pdf").error().fmt(), outside("out/secret.pdf"));
    EXPECT_EQ(read("/etc/hostname").error().fmt(), outside("/etc/hostname"));
    EXPECT_EQ(read("../rx").error().fmt(), outside("../rx"));
    // For reading, the link's missing target decides the message; writing to the same name reports
    // it as outside instead.
    EXPECT_EQ(read("dangling.pdf").error().fmt(), "dangling.pdf: No such file or directory (os error 2)");
}

TEST_F(ConfinedPaths, WritingResolvesTheDeepestExistingFolder) {
    struct Case {
        const char* text;
        fs::path expected;  // relative to the root
    };
    // Folders that do not exist are kept by name below the deepest existing one, so
    // sub/deeper/./out.pdf becomes sub/deeper/out.pdf. '..' works where the folder before it
    // exists, as in docs/../b.pdf. a.pdf/x resolves although a.pdf is a file; it is the writer
    // that fails on such a path.
    const Case cases[] = {
        {"new.pdf", "new.pdf"},
        {"sub/out.pdf", "sub/out.pdf"},
        {"sub/deeper/./out.pdf", "sub/deeper/out.pdf"},
        {"a.pdf", "a.pdf"},
        {"docs/../b.pdf", "b.pdf"},
        {"docs//c.pdf", "docs/c.pdf"},
        {"inner.pdf", "docs/later.pdf"},  // a dangling link inside names a file inside
        {"a.pdf/x", "a.pdf/x"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = write(c.text);
        ASSERT_TRUE(got) << got.error().fmt();
        // Joining an empty path would leave a trailing separator and compare unequal to root, so
        // that row is handled apart.
        EXPECT_EQ(*got, c.expected.empty() ? root : root / c.expected);
    }
    EXPECT_EQ(write((root / "docs" / "d.pdf").string()).value(), root / "docs" / "d.pdf");
}

TEST_F(ConfinedPaths, WritingRefusals) {
    struct Case {
        const char* text;
        std::string message;
    };
    // '..' behind a folder that does not exist cannot be resolved on disk, so it is refused
    // outright, even in new/.. which would lead back to the root.
    const Case cases[] = {
        {"new/../../x.pdf", "new/../../x.pdf: '..' is not allowed here"},
        {"new/..", "new/..: '..' is not allowed here"},
        {"../x.pdf", outside("../x.pdf")},
        {"out/new.pdf", outside("out/new.pdf")},
        {"out/secret.pdf", outside("out/secret.pdf")},
        {"dangling.pdf", outside("dangling.pdf")},  // the link would lead the write out
        {"/tmp/x.pdf", outside("/tmp/x.pdf")},
        {"/", outside("/")},
        {"../rx/f.pdf", outside("../rx/f.pdf")},
        {"loop1", "loop1: Too many levels of symbolic links (os error 40)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = write(c.text);
        ASSERT_FALSE(got) << got->string();
        EXPECT_EQ(got.error().fmt(), c.message);
        EXPECT_TRUE(got.error().is_failed());
    }
    // Resolving on its own must not create the file that the dangling link names.
    EXPECT_FALSE(fs::exists(dir / "outside" / "planted.pdf"));
}

TEST_F(ConfinedPaths, NulBytesAreRefusedEvenWithoutARoot) {
    // The explicit length of 14 keeps what follows the NUL; built from the bare literal, the
    // string would end at a.pdf. A system call would stop there too, and so would open something
    // other than the path that was checked.
    const std::string text("a.pdf\0/../../x", 14);
    for (bool writing : {false, true}) {
        EXPECT_EQ(resolve_path(root, text, writing).error().fmt(),
                  text + ": Invalid argument (os error 22)");
        EXPECT_FALSE(resolve_path(std::nullopt, text, writing));
    }
}

// A file that cannot be opened gives an empty string, so the comparison with known content fails
// instead of throwing.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST_F(ConfinedPaths, AtomicWriteCreatesFoldersAndReplacesWhole) {
    // Neither sub nor deeper exists yet, so the first write has to create both.
    const fs::path target = root / "sub" / "deeper" / "out.pdf";
    ASSERT_TRUE(write_file_atomic(root, target, bytes_of("first")));
    EXPECT_EQ(slurp(target), "first");
    // The mode is changed to 0640 between the writes, to show that the replacement keeps the old
    // file's permissions and does not get those of a new one.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(write_file_atomic(root, target, bytes_of("second, longer")));
    EXPECT_EQ(slurp(target), "second, longer");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(ConfinedPaths, AtomicWriteNeverFollowsALinkAtATemporaryName) {
    // A link planted where a fixed temporary name would be, pointing out of the root.
    const fs::path planted = root / ".new.pdf.quirewell-tmp";
    fs::create_symlink(dir / "outside" / "secret.pdf", planted);
    ASSERT_TRUE(write_file_atomic(root, root / "new.pdf", bytes_of("mine")));
    EXPECT_EQ(slurp(root / "new.pdf"), "mine");
    EXPECT_EQ(slurp(dir / "outside" / "secret.pdf"), "%PDF-1.7\n");
    // The link is still there, so the writer neither replaced nor removed it.
    EXPECT_TRUE(fs::is_symlink(planted));
}

TEST_F(ConfinedPaths, AtomicWriteFailures) {
    // None of these ends in a usable file name: the last component is missing, empty or '..'.
    for (const fs::path& bad : {fs::path("/"), root / "..", root / "docs" / "", fs::path("")}) {
        SCOPED_TRACE(bad.string());
        auto got = write_file_atomic(root, bad, bytes_of("x"));
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().fmt(), bad.string() + ": not a file path");
    }
    auto into_folder = write_file_atomic(root, root / "docs", bytes_of("x"));
    ASSERT_FALSE(into_folder);
    EXPECT_EQ(into_folder.error().fmt(), (root / "docs").string() + ": Is a directory (os error 21)");
    auto under_file = write_file_atomic(root, root / "a.pdf" / "x.pdf", bytes_of("x"));
    ASSERT_FALSE(under_file);
    // The message is fixed only up to the path and colon; the reason that follows is left open.
    EXPECT_TRUE(under_file.error().is_failed());
    EXPECT_TRUE(under_file.error().fmt().starts_with((root / "a.pdf" / "x.pdf").string() + ": "))
        << under_file.error().fmt();
    EXPECT_EQ(slurp(root / "a.pdf"), "%PDF-1.7\n");
}

// A tool resolves its output folder, then writes names it makes itself into it: links planted at
// those names, or in place of the folder, never lead the write out of the root.
TEST_F(ConfinedPaths, AtomicWriteReplacesLinksAndStaysBeneathTheRoot) {
    // A link at the name: replaced by the file, the file it named untouched.
    ASSERT_TRUE(write_file_atomic(root, root / "dangling.pdf", bytes_of("mine")));
    EXPECT_FALSE(fs::is_symlink(root / "dangling.pdf"));
    EXPECT_EQ(slurp(root / "dangling.pdf"), "mine");
    EXPECT_FALSE(fs::exists(dir / "outside" / "planted.pdf"));
    fs::create_symlink(dir / "outside" / "secret.pdf", root / "docs" / "part1.pdf");
    ASSERT_TRUE(write_file_atomic(root, root / "docs" / "part1.pdf", bytes_of("part")));
    EXPECT_EQ(slurp(dir / "outside" / "secret.pdf"), "%PDF-1.7\n");
    EXPECT_EQ(slurp(root / "docs" / "part1.pdf"), "part");
    // A folder on the way that leads out: refused, nothing written there.
    const auto through = write_file_atomic(root, root / "out" / "x.pdf", bytes_of("x"));
    ASSERT_FALSE(through);
    EXPECT_EQ(through.error().fmt(), (root / "out" / "x.pdf").string() + " is outside the allowed directory " +
                                         root.string());
    EXPECT_FALSE(fs::exists(dir / "outside" / "x.pdf"));
    // A FIFO at the name is not written to.
    ASSERT_EQ(::mkfifo((root / "pipe.pdf").c_str(), 0600), 0);
    const auto pipe = write_file_atomic(root, root / "pipe.pdf", bytes_of("x"));
    ASSERT_FALSE(pipe);
    EXPECT_EQ(pipe.error().fmt(), (root / "pipe.pdf").string() + ": not a regular file");
    // Relative links inside the root still lead where they point (paths reach the writer resolved,
    // so a link on the way is one planted since).
    fs::create_directory_symlink("docs", root / "alias");
    ASSERT_TRUE(write_file_atomic(root, root / "alias" / "y.pdf", bytes_of("y")));
    EXPECT_EQ(slurp(root / "docs" / "y.pdf"), "y");
}

// A path that was resolved inside the root, with a link swapped in on the way since: the read is
// opened from the root's descriptor and refused.
TEST_F(ConfinedPaths, ReadsStayBeneathTheRoot) {
    auto inside = read_file(std::optional<fs::path>(root), root / "a.pdf");
    ASSERT_TRUE(inside) << inside.error().fmt();
    // The result holds the bytes through a pointer-like handle, hence the two dereferences.
    EXPECT_EQ(std::string((*inside)->begin(), (*inside)->end()), "%PDF-1.7\n");
    // dangling.pdf is reported as outside although its target is missing, whereas resolving it for
    // reading says it was not found.
    for (const fs::path& swapped : {root / "out" / "secret.pdf", root / "dangling.pdf"}) {
        auto refused = read_file(std::optional<fs::path>(root), swapped);
        ASSERT_FALSE(refused) << swapped;
        EXPECT_EQ(refused.error().fmt(), swapped.string() + " is outside the allowed directory " + root.string());
    }
}

TEST(UnconfinedPaths, TextIsUsedAsGiven) {
    // Without a root nothing is normalised or looked up: even the empty text comes back unchanged.
    for (const char* text : {"../../x.pdf", "/etc/passwd", "rel/a.pdf", ""}) {
        EXPECT_EQ(resolve_path(std::nullopt, text, false).value(), fs::path(text));
        EXPECT_EQ(resolve_path(std::nullopt, text, true).value(), fs::path(text));
    }
}

TEST(UnconfinedPaths, InsideComparesWholeComponents) {
    struct Case {
        const char* path;
        const char* root;
        bool inside;
    };
    // /data/rep is a text prefix of /data/reports but not its parent. A folder counts as inside
    // itself, and a trailing slash on the root makes no difference.
    const Case cases[] = {
        {"/data/reports", "/data/rep", false}, {"/data/rep", "/data/rep", true}, {"/data/rep/x", "/data/rep", true},
        {"/data/x", "/data/", true},           {"/", "/data", false},            {"/data", "/", true},
        {"/datax/f", "/data", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_inside(c.path, c.root), c.inside) << c.path << " in " << c.root;
}

TEST(FileExtension, LastComponentOnly) {
    struct Case {
        std::string_view path, extension;
    };
    // Letter case is kept. The last dot decides, but a leading dot begins a hidden name and not an
    // extension, so .rtf has none while .x.docx gives docx.
    const Case cases[] = {{"a/b.CSV", "CSV"}, {"x.tar.gz", "gz"}, {"dir.d/name", ""}, {".rtf", ""},
                          {"a/..", ""},      {"a/", ""},         {"a/b.", ""},         {"a/.x.docx", "docx"}};
    for (const Case& c : cases) EXPECT_EQ(file_extension(c.path), c.extension) << c.path;
}

}  // namespace
}  // namespace qw::automation
