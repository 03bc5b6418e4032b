#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "cli.hpp"
#include "quirewell/cos/parallel.hpp"

namespace qw::cli {
namespace {

TEST(OptionGrammar, OptionsSwallowTheirValueAndFirstOccurrenceCounts) {
    const std::vector<std::string> args = {"--password", "a.pdf", "b.pdf", "--page", "2", "--page", "3", "--x=1", "c"};
    EXPECT_EQ(option_value(args, "--password"), "a.pdf");
    EXPECT_EQ(option_value(args, "--page"), "2");
    EXPECT_EQ(option_value(args, "--x=1"), "c");
    EXPECT_FALSE(option_value(args, "--dpi"));
    EXPECT_EQ(positional_args(args), (std::vector<std::string_view>{"b.pdf"}));

    const std::vector<std::string> last = {"a.pdf", "--password"};
    EXPECT_FALSE(option_value(last, "--password"));
    EXPECT_EQ(positional_args(last), (std::vector<std::string_view>{"a.pdf"}));
    // An option swallows the next argument even when it looks like an option.
    const std::vector<std::string> nested = {"--a", "--b", "x"};
    EXPECT_EQ(positional_args(nested), (std::vector<std::string_view>{"x"}));
}

// Resident pages of a mapping from its start, up to the first that is not.
std::size_t resident_pages(const char* at, std::size_t pages) {
    std::vector<unsigned char> in(pages);
    if (::mincore(const_cast<char*>(at), pages * 4096, in.data()) != 0) return SIZE_MAX;
    std::size_t n = 0;
    while (n < pages && (in[n] & 1)) ++n;
    return n;
}

TEST(HeapAhead, FaultsInHalfOfEachFileAtMostOnceAndWithinItsRoom) {
    if (qw::cos::available_processors() < 2) GTEST_SKIP() << "a file of 256 KB or more is faulted in beside";
    constexpr std::size_t kKB = 1024, kPages = 768;  // 3 MB
    struct Case {
        std::size_t room;                  // noted from one byte into the mapping; 0: none noted
        std::vector<std::uint64_t> files;  // file sizes, one call each
        std::size_t pages;                 // resident afterwards
    };
    const Case cases[] = {
        {0, {30'000 * kKB}, 0},
        {2048 * kKB, {30 * kKB}, 3},                 // 15 KB: whole pages only
        {2048 * kKB, {200 * kKB, 100 * kKB}, 25},    // a smaller file after a larger adds nothing
        {2048 * kKB, {100 * kKB, 200 * kKB}, 25},
        {2048 * kKB, {300 * kKB}, 128},              // 256 KB or more: at least 512 KB beside
        {2048 * kKB, {200 * kKB, 1'600 * kKB}, 200}, // half of it, beyond the first file's
        {3072 * kKB, {30'000 * kKB}, 256},           // at most 1 MB
        {64 * kKB, {30'000 * kKB}, 15},              // within the room, its first page partly used
    };
    for (const Case& c : cases) {
        void* at = ::mmap(nullptr, kPages * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(at, MAP_FAILED);
        char* heap = static_cast<char*>(at);
        if (c.room) note_heap_ahead(heap + 1, c.room);
        for (std::uint64_t size : c.files) fault_in_heap_for(size);
        note_heap_ahead(nullptr, 0);
        fault_in_heap_for(30'000 * kKB);  // none noted now: nothing
        wait_for_heap_ahead();
        EXPECT_EQ(resident_pages(heap, kPages), c.pages) << c.room << " " << c.files.size();
        ::munmap(at, kPages * 4096);
    }
}

TEST(OptionGrammar, WholeNumbers) {
    EXPECT_EQ(parse_whole_number("+12"), 12u);
    EXPECT_EQ(parse_whole_number("18446744073709551615"), UINT64_MAX);
    for (const char* bad : {"", "+", "-1", " 1", "1 ", "1a", "18446744073709551616", "++1"})
        EXPECT_FALSE(parse_whole_number(bad)) << bad;
}

TEST(OptionGrammar, PageLists) {
    EXPECT_EQ(parse_page_list(" 2, +3 "), (std::vector<std::uint64_t>{1, 2}));
    const std::pair<const char*, const char*> bad[] = {
        {"0", "bad page number 0"}, {"", "bad page number "}, {"1,,2", "bad page number "},
        {"1,", "bad page number "}, {"-1", "bad page number -1"}, {"1, x ", "bad page number  x "},
    };
    for (const auto& [text, message] : bad) {
        auto r = parse_page_list(text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error(), message);
    }
}

TEST(Entry, UsageAndVersionTexts) {
    const std::string u = usage();
    EXPECT_TRUE(u.starts_with("usage: quirewell-cli <info|render|text|edit|combine|extract|split|check|tools|run|mcp|ui> "
                              "\u2026  (see source header for options)\nhelp and feedback: "));
    auto v = version_lines();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], "quirewell-cli 0.2.1");
    EXPECT_TRUE(v[1].starts_with("Discord: ") && v[1].ends_with("  (help and feedback)"));
    EXPECT_TRUE(v[2].starts_with("Web:     "));
    EXPECT_TRUE(v[3].starts_with("Source:  "));
}

TEST(ReadFile, MapsInPlaceAndEndsCleanlyWhenTheFileShrinks) {
    const auto path = std::filesystem::temp_directory_path() / ("qw-cli-map-" + std::to_string(::getpid()) + ".pdf");
    const std::string content(3 * 4096 + 100, 'x');
    std::ofstream(path, std::ios::binary) << content;
    auto bytes = read_file(path.string());
    ASSERT_TRUE(bytes);
    EXPECT_TRUE((*bytes)->mapped());
    EXPECT_EQ(std::string((*bytes)->begin(), (*bytes)->end()), content);
    EXPECT_FALSE(read_file((path.string() + "-missing")));

    // Truncated by another program: the next read of a lost page ends the process with a message.
    EXPECT_EXIT(
        {
            end_on_file_fault();
            std::filesystem::resize_file(path, 0);
            volatile std::uint8_t last = (**bytes)[content.size() - 1];
            (void)last;
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "quirewell-cli: a file changed while it was being read");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace qw::cli
