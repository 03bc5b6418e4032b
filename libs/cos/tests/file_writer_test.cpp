#include "quirewell/cos/file_writer.hpp"
#include "quirewell/cos/resident.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qw::cos {
namespace {

namespace fs = std::filesystem;

class FileWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qw-writer-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }

    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void put(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    static ByteView view(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

    // Names in the folder other than the ones given: a leftover temporary file would show here.
    std::vector<std::string> extra_names(std::initializer_list<std::string> known) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (std::find(known.begin(), known.end(), n) == known.end()) out.push_back(n);
        }
        return out;
    }

    fs::path dir;
};

TEST_F(FileWriterTest, WritesPartsInOrderToANewFileWithTheDefaultMode) {
    const std::string header = "P7\n", body = "pixels";
    ASSERT_TRUE(write_file(path("out.pam"), {view(header), view(body)}));
    EXPECT_EQ(read(path("out.pam")), "P7\npixels");
    struct stat st{};
    ASSERT_EQ(::stat(path("out.pam").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, new_file_mode());
    EXPECT_TRUE(extra_names({"out.pam"}).empty());
}

TEST_F(FileWriterTest, NewFileModeIsTheProcessMaskApplied) {
    const mode_t mask = ::umask(027);
    const unsigned seen = new_file_mode();
    ::umask(mask);
    EXPECT_EQ(seen, 0640u);
}

TEST_F(FileWriterTest, ReplacingAFileKeepsItsMode) {
    for (mode_t mode : {0600, 0640, 0755, 0444}) {
        put(path("keep"), "old");
        ASSERT_EQ(::chmod(path("keep").c_str(), mode), 0);
        const std::string data = "new contents";
        ASSERT_TRUE(write_file(path("keep"), {view(data)}));
        struct stat st{};
        ASSERT_EQ(::stat(path("keep").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(read(path("keep")), data);
    }
    EXPECT_TRUE(extra_names({"keep"}).empty());
}

TEST_F(FileWriterTest, FailedWriteLeavesTheTargetAsItWasAndNoTemporary) {
    const std::string original = "original bytes\n";
    put(path("target"), original);
    // A file size limit makes the write fail part-way; run it in a child so the limit stays there.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(1 << 16, 'x');
        auto r = write_file(path("target"), {view(big)});
        ::_exit(!r && r.error().code == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(path("target")), original);
    EXPECT_TRUE(extra_names({"target"}).empty());
}

TEST_F(FileWriterTest, StreamedWriteGivesTheBytesHandedOnInOrder) {
    // Small pieces, one that fills past the sink's block and one larger than a block.
    const std::string small = "0123456789", large((3u << 20) + 17, 'L'), middle((1u << 20) - 5, 'm');
    put(path("out"), "old");
    auto r = write_file_streamed(path("out"), [&](FileSink& sink) {
        sink.write(small);
        sink.write(middle);
        sink.write(large);
        sink.write(small);
        EXPECT_EQ(sink.written(), 2 * small.size() + middle.size() + large.size());
        return true;
    });
    ASSERT_TRUE(r) << to_string(r.error());
    EXPECT_EQ(read(path("out")), small + middle + large + small);
    EXPECT_TRUE(extra_names({"out"}).empty());
}

TEST_F(FileWriterTest, StreamedWriteThatGivesUpOrFailsLeavesTheTargetAsItWas) {
    const std::string original = "original bytes\n";
    put(path("target"), original);
    // Given up after megabytes were already written to the temporary.
    const std::string block(3u << 20, 'x');
    auto given_up = write_file_streamed(path("target"), [&](FileSink& sink) {
        sink.write(block);
        return false;
    });
    ASSERT_FALSE(given_up);
    EXPECT_EQ(given_up.error().code, ECANCELED);
    EXPECT_EQ(read(path("target")), original);
    EXPECT_TRUE(extra_names({"target"}).empty());
    // A write that fails part-way (a file size limit, in a child so the limit stays there): the
    // failure is reported, later bytes are dropped, and the target stays.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit{1u << 20, 1u << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        bool failed_seen = false;
        auto r = write_file_streamed(path("target"), [&](FileSink& sink) {
            for (int i = 0; i < 4; ++i) sink.write(block);
            failed_seen = sink.failed();
            return true;
        });
        ::_exit(!r && r.error().code == EFBIG && failed_seen ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(path("target")), original);
    EXPECT_TRUE(extra_names({"target"}).empty());
}

TEST_F(FileWriterTest, MissingFolderAndDirectoryTargetFail) {
    const std::string data = "x";
    auto missing = write_file(path("no/such/file"), {view(data)});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_EQ(to_string(missing.error()), "No such file or directory");
    fs::create_directory(dir / "sub");
    auto folder = write_file(path("sub"), {view(data)});
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().code, EISDIR);
    EXPECT_TRUE(extra_names({"sub"}).empty());
}

TEST_F(FileWriterTest, SymbolicLinkIsFollowedAndKept) {
    struct Case {
        std::string link_text;  // what the link holds
        std::string target;     // the file it names, relative to the folder
        bool target_exists;
    };
    fs::create_directory(dir / "real");
    const Case cases[] = {
        {"real/a.pam", "real/a.pam", true},
        {"real/new.pam", "real/new.pam", false},  // a dangling link gets its file
        {"", "real/abs.pam", true},               // absolute link text
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string link = path("link" + std::to_string(i++));
        if (c.target_exists) put(path(c.target), "before");
        const std::string text = c.link_text.empty() ? path(c.target) : c.link_text;
        ASSERT_EQ(::symlink(text.c_str(), link.c_str()), 0);
        const std::string data = "after";
        ASSERT_TRUE(write_file(link, {view(data)}));
        struct stat st{};
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
        EXPECT_EQ(read(path(c.target)), data);
    }
    // A chain of two links ends at the file.
    ASSERT_EQ(::symlink("link0", path("chain").c_str()), 0);
    const std::string data = "chained";
    ASSERT_TRUE(write_file(path("chain"), {view(data)}));
    EXPECT_EQ(read(path("real/a.pam")), data);
    // A link to itself is a loop, not a hang.
    ASSERT_EQ(::symlink("self", path("self").c_str()), 0);
    auto loop = write_file(path("self"), {view(data)});
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().code, ELOOP);
}

TEST_F(FileWriterTest, FifoIsWrittenInPlace) {
    const std::string fifo = path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read(fifo); });
    const std::string header = "P7\n", body = "through the pipe";
    auto r = write_file(fifo, {view(header), view(body)}, {.special_in_place = true});
    reader.join();
    ASSERT_TRUE(r);
    EXPECT_EQ(received, "P7\nthrough the pipe");
    struct stat st{};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(extra_names({"pipe"}).empty());
}

TEST_F(FileWriterTest, DeviceIsWrittenInPlace) {
    // A private node of the null device stands in for /dev/stdout and its kind.
    const std::string node = path("null");
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device node here";
    const std::string data = "discarded";
    // Only where the caller allows a stream: a tool's path never leads to a device.
    auto refused = write_file(node, {view(data)});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FileError::Kind::NotRegular);
    EXPECT_EQ(to_string(refused.error()), "not a regular file");
    ASSERT_TRUE(write_file(node, {view(data)}, {.special_in_place = true}));
    struct stat st{};
    ASSERT_EQ(::lstat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_TRUE(extra_names({"null"}).empty());
    // Through a symbolic link too.
    ASSERT_EQ(::symlink("null", path("out").c_str()), 0);
    ASSERT_TRUE(write_file(path("out"), {view(data)}, {.special_in_place = true}));
    ASSERT_EQ(::lstat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(FileWriterTest, FolderThatRefusesTheTemporaryLeavesTheFileAsItWas) {
    fs::create_directory(dir / "locked");
    const std::string target = path("locked/file");
    put(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
    // Folder permissions do not bind the superuser: write as an ordinary user in a child then.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        const std::string data = "new";
        auto refused = write_file(target, {view(data)});
        if (refused || refused.error().kind != FileError::Kind::NoTemporary ||
            to_string(refused.error()) != "the folder does not allow a temporary file")
            ::_exit(3);
        auto fresh = write_file(path("locked/other"), {view(data)});
        ::_exit(!fresh && fresh.error().code == EACCES ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(target), "old");
    EXPECT_TRUE(extra_names({"locked"}).empty());
}

TEST_F(FileWriterTest, PrivateFileIsTheOwnersAloneAndReplacesALink) {
    const std::string data = "key";
    const mode_t old_mask = ::umask(022);
    // New, and over an existing file everyone could read.
    put(path("shared"), "old");
    ASSERT_EQ(::chmod(path("shared").c_str(), 0644), 0);
    for (const char* name : {"new", "shared"}) {
        ASSERT_TRUE(write_file(path(name), {view(data)}, {.private_file = true})) << name;
        struct stat st{};
        ASSERT_EQ(::stat(path(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
        EXPECT_EQ(read(path(name)), "key");
    }
    // A link at the target is replaced, and the file it named keeps its bytes.
    put(path("elsewhere"), "untouched");
    ASSERT_EQ(::symlink("elsewhere", path("link").c_str()), 0);
    ASSERT_TRUE(write_file(path("link"), {view(data)}, {.private_file = true}));
    struct stat st{};
    ASSERT_EQ(::lstat(path("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read(path("link")), "key");
    EXPECT_EQ(read(path("elsewhere")), "untouched");
    ::umask(old_mask);
    EXPECT_TRUE(extra_names({"new", "shared", "elsewhere", "link"}).empty());
}

TEST_F(FileWriterTest, BytesLetGoOfTheirResidentPagesReadTheSame) {
    // Three pages and a bit: the mapping's pages are read again from the file after release.
    std::string data(3 * 4096 + 100, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    put(path("mapped"), data);
    const int fd = ::open(path("mapped").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto mapped = ByteBlock::map(fd, data.size());
    ::close(fd);
    ASSERT_TRUE(mapped && mapped->mapped());
    const std::vector<std::uint8_t> expected(data.begin(), data.end());
    const ByteBlock owned(expected);
    for (const ByteBlock* block : {mapped.get(), &owned}) {
        EXPECT_TRUE(std::ranges::equal(block->span(), expected));
        release_resident(*block);
        EXPECT_TRUE(std::ranges::equal(block->span(), expected));
        release_resident(*block);
        EXPECT_EQ((*block)[block->size() - 1], expected.back());
    }
}

// Three windows of the kernel's mapping ahead (64 KB), so that the middle one is read by nothing
// but the test.
constexpr std::size_t kConstantBytes = std::size_t{3} << 16;
alignas(65536) constexpr auto kConstants = [] {
    std::array<std::uint8_t, kConstantBytes> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return out;
}();
const char* const kRelocated[] = {"first", "second"};  // pointers the loader wrote
int g_written = 5;

// Whether the page of `at` is mapped in; nothing where the system does not tell.
std::optional<bool> page_present(const void* at) {
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::uint64_t entry = 0;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const off_t where = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(at) / page * sizeof entry);
    const bool read = ::pread(fd, &entry, sizeof entry, where) == static_cast<ssize_t>(sizeof entry);
    ::close(fd);
    if (!read) return std::nullopt;
    return (entry >> 63) != 0;
}

// The program's constant data leaves resident memory and reads the same when read again; what
// was written after loading (variables, relocated pointers) is kept.
TEST(ResidentCode, ConstantPagesLeaveAndReadTheSameWrittenPagesStay) {
    const volatile std::uint8_t* middle = kConstants.data() + kConstantBytes / 2;
    ASSERT_EQ(*middle, static_cast<std::uint8_t>(kConstantBytes / 2 * 7 + 1));
    const auto* page = const_cast<const std::uint8_t*>(middle);
    if (!page_present(page)) GTEST_SKIP() << "the system does not tell which pages are mapped in";
    ASSERT_TRUE(*page_present(page));
    g_written = 7;
    EXPECT_GE(release_resident_code(), kConstantBytes / 2);
    EXPECT_EQ(page_present(page), false);
    const volatile std::uint8_t* all = kConstants.data();
    for (std::size_t i = 0; i < kConstantBytes; i += 4093) ASSERT_EQ(all[i], static_cast<std::uint8_t>(i * 7 + 1)) << i;
    EXPECT_EQ(g_written, 7);
    EXPECT_STREQ(kRelocated[1], "second");
    // Again, with the code just released running
    EXPECT_GT(release_resident_code(), 0u);
    EXPECT_EQ(*middle, static_cast<std::uint8_t>(kConstantBytes / 2 * 7 + 1));
}

TEST_F(FileWriterTest, MappedFileWithTailReadsAsOneAndKeepsItsTailThroughRelease) {
    // A size within a page, a whole number of pages, and a tail in the file's last page or after it
    for (const std::size_t size : {std::size_t{100}, std::size_t{2 * 4096}, std::size_t{3 * 4096 + 5}}) {
        std::string data(size, '\0');
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
        put(path("mapped"), data);
        const int fd = ::open(path("mapped").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        auto mapped = ByteBlock::map(fd, data.size());
        ::close(fd);  // the block maps the file again without it
        ASSERT_TRUE(mapped && mapped->mapped());
        std::vector<std::uint8_t> tail(5000);
        for (std::size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<std::uint8_t>('0' + i % 10);
        auto joined = ByteBlock::map_with_tail(*mapped, tail);
        ASSERT_TRUE(joined && joined->mapped()) << size;
        std::vector<std::uint8_t> expected(data.begin(), data.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_TRUE(std::ranges::equal(joined->span(), expected)) << size;
        EXPECT_EQ(joined->file_pages(), size / 4096 * 4096);
        release_resident(*joined);
        EXPECT_TRUE(std::ranges::equal(joined->span(), expected)) << size;
        // The same tail in parts, an empty one among them, crossing a page where the file ends
        const std::span<const std::uint8_t> whole(tail);
        const std::span<const std::uint8_t> parts[] = {whole.first(7), {}, whole.subspan(7, 4093), whole.subspan(4100)};
        auto pieced = ByteBlock::map_with_tail(*mapped, parts);
        ASSERT_TRUE(pieced && pieced->mapped()) << size;
        EXPECT_TRUE(std::ranges::equal(pieced->span(), expected)) << size;
        mapped.reset();  // the joined block holds its own mapping
        EXPECT_TRUE(std::ranges::equal(joined->span(), expected)) << size;
    }
    // Owned bytes are no mapped file: the caller copies
    const ByteBlock owned(std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_EQ(ByteBlock::map_with_tail(owned, std::vector<std::uint8_t>{4}), nullptr);
}

// The size the caller knows only sizes the buffer: the file is read whole (up to the limit) when
// it is smaller or larger than that, and when its size is not known.
TEST_F(FileWriterTest, ReadAllGivesTheWholeFileWhateverItsSizeHint) {
    std::string big(200000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
    struct Case {
        std::string text;
        std::size_t hint;
        std::size_t limit;
    };
    const Case cases[] = {
        {"", 0, SIZE_MAX},           {"x", 1, SIZE_MAX},         {"short script", 12, SIZE_MAX},
        {"short script", 3, SIZE_MAX}, {"short script", 500, SIZE_MAX}, {"short script", 0, SIZE_MAX},
        {big, big.size(), SIZE_MAX}, {big, 100, SIZE_MAX},       {big, 0, SIZE_MAX},
        {big, big.size(), 70000},    {"short script", 12, 5},
    };
    for (const Case& c : cases) {
        const std::string p = path("in");
        put(p, c.text);
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        auto data = read_all(fd, c.hint, c.limit);
        ::close(fd);
        ASSERT_TRUE(data) << c.hint;
        const std::string expected = c.text.substr(0, std::min(c.text.size(), c.limit));
        EXPECT_EQ(std::string(data->begin(), data->end()), expected) << c.text.size() << " bytes, hint " << c.hint;
    }
}

// A tail written part by part into room reserved ahead: each part that fits is kept, one past the
// room is refused and leaves what was written as it was, and the block is the file and the parts.
TEST_F(FileWriterTest, TailWriterKeepsThePartsThatFitItsRoom) {
    const std::string data(3 * 4096 + 5, 'f');
    put(path("room"), data);
    const int fd = ::open(path("room").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto mapped = ByteBlock::map(fd, data.size());
    ::close(fd);
    ASSERT_TRUE(mapped && mapped->mapped());
    TailWriter tail(*mapped, 10000);
    ASSERT_TRUE(tail.ok());
    const std::vector<std::uint8_t> part(6000, 'p'), more(4001, 'm'), last(4000, 'l');
    EXPECT_TRUE(tail.append(part));
    EXPECT_FALSE(tail.append(more));  // one byte past the room
    EXPECT_EQ(tail.tail_size(), 6000u);
    EXPECT_TRUE(tail.append(last));
    EXPECT_FALSE(tail.append(std::vector<std::uint8_t>{1}));
    auto block = tail.finish();
    ASSERT_TRUE(block && block->mapped());
    std::vector<std::uint8_t> expected(data.begin(), data.end());
    expected.insert(expected.end(), part.begin(), part.end());
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_TRUE(std::ranges::equal(block->span(), expected));
    EXPECT_EQ(block->file_pages(), 3u * 4096);
    mapped.reset();
    release_resident(*block);
    EXPECT_TRUE(std::ranges::equal(block->span(), expected));
    EXPECT_EQ(tail.finish(), nullptr);  // handed on once
    // A tail of many pages, its room taken ahead of the parts, to the room's last byte
    {
        const int again = ::open(path("room").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(again, 0);
        auto file = ByteBlock::map(again, data.size());
        ::close(again);
        ASSERT_TRUE(file);
        TailWriter large(*file, 700'000);
        ASSERT_TRUE(large.ok());
        std::vector<std::uint8_t> whole(data.begin(), data.end());
        for (int k = 0; k < 7; ++k) {
            const std::vector<std::uint8_t> piece(99'999, static_cast<std::uint8_t>('a' + k));
            EXPECT_TRUE(large.append(piece));
            whole.insert(whole.end(), piece.begin(), piece.end());
        }
        EXPECT_FALSE(large.append(std::vector<std::uint8_t>(8, 'z')));
        const std::vector<std::uint8_t> end(7, 'e');
        EXPECT_TRUE(large.append(end));
        whole.insert(whole.end(), end.begin(), end.end());
        auto written = large.finish();
        ASSERT_TRUE(written);
        EXPECT_TRUE(std::ranges::equal(written->span(), whole));
    }
    // Owned bytes have no file to write under
    const ByteBlock owned(std::vector<std::uint8_t>{1, 2, 3});
    TailWriter none(owned, 10);
    EXPECT_FALSE(none.ok());
    EXPECT_FALSE(none.append(std::vector<std::uint8_t>{4}));
    EXPECT_EQ(none.finish(), nullptr);
}

}  // namespace
}  // namespace qw::cos
