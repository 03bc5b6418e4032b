#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "fixtures.hpp"
#include "image.hpp"
#include "quirewell/fonts/metrics.hpp"

using namespace qw::ocr;
using namespace qw::ocr::testing;

TEST(Recognize, InputChecks) {
    const Engine& engine = shared_engine();
    struct Case {
        std::size_t bytes;
        std::uint32_t width, height;
        std::optional<std::string> error;  // none: accepted
    } cases[] = {
        {300, 10, 10, std::nullopt},
        {400, 10, 10, std::nullopt},
        {100, 10, 10, std::nullopt},
        {200, 10, 10, "text recognition failed: channel count is not 1, 3 or 4"},
        {250, 10, 10, "text recognition failed: data length is not a multiple of `width * height`"},
        {500, 10, 10, "text recognition failed: channel count is not 1, 3 or 4"},
        {100, 0, 10, "the image is empty"},
        {100, 10, 0, "the image is empty"},
        {0, 10, 10, "the image is empty"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> pixels(c.bytes, 0xFF);
        auto result = recognize(engine, pixels, c.width, c.height);
        if (c.error) {
            ASSERT_FALSE(result) << c.bytes;
            EXPECT_EQ(to_string(result.error()), *c.error);
        } else {
            ASSERT_TRUE(result) << c.bytes << ": " << to_string(result.error());
            EXPECT_TRUE(result->empty());
        }
    }
}

// Recognising a blank picture and a page of text, then ending the process with the engine still
// held (as the document engine holds it), writes nothing to standard error: the recogniser's own
// messages and its exit-time complaints about live instances go nowhere.
TEST(Recognize, NothingReachesStandardError) {
    const qw::render::PageSuccess page = render_first_page(hello_pdf());
    ASSERT_FALSE(page.pixels.empty());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's own notes (a library's thread still running at exit) go to the test's
        // log, not into the pipe that holds what the recognizer wrote.
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(::dup(STDERR_FILENO))));
#endif
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        static std::optional<Engine> kept;
        auto loaded = Engine::load();
        if (!loaded) ::_exit(3);
        kept.emplace(std::move(*loaded));
        const std::vector<std::uint8_t> blank(400 * 300, 0xFF);
        auto none = recognize(*kept, blank, 400, 300);
        auto words = recognize(*kept, page.pixels, page.width, page.height);
        std::exit(none && words && !words->empty() ? 0 : 4);
    }
    ::close(fds[1]);
    std::string err;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(err, "");
}

TEST(Recognize, SizesFromHugeDimensionsDoNotOverflow) {
    // 2^32-1 squared times 4 would wrap in 64 bits; none of these may pass as an image.
    constexpr std::uint32_t kMax = 0xFFFFFFFF;
    EXPECT_EQ(channel_count(400, kMax, kMax).error().kind, Error::Kind::Failed);
    EXPECT_EQ(channel_count(std::size_t{kMax} * 4, kMax, 1).error(),
              Error::failed("the image is too large (at most 32767 pixels a side and 268435456 pixels)"));
    EXPECT_EQ(channel_count(std::size_t{20'000} * 20'000, 20'000, 20'000).error().kind, Error::Kind::Failed);
    EXPECT_EQ(channel_count(std::size_t{16'384} * 16'384 * 4, 16'384, 16'384).value(), 4);
}

TEST(Recognize, LinesSplitIntoWordsAtSpaces) {
    auto ch = [](char32_t c, int l, int r) { return Char{c, l, 10, r, 20}; };
    std::vector<Line> lines;
    // Two spaces between words: two words, each boxed by its own characters only.
    const Char two_words[] = {ch(U'a', 0, 5), ch(U'b', 6, 9), ch(U' ', 10, 30), ch(U' ', 10, 30),
                              ch(U'c', 31, 35), ch(U'\u00e9', 36, 40)};
    add_line(two_words, lines);
    // Spaces only, a whitespace-only word (U+3000) and nothing at all: no line.
    const Char spaces[] = {ch(U' ', 0, 5), ch(U' ', 6, 9)};
    add_line(spaces, lines);
    const Char ideographic[] = {ch(U'\u3000', 0, 5), ch(U' ', 6, 9), ch(U'\u00a0', 10, 12)};
    add_line(ideographic, lines);
    add_line({}, lines);
    // A word with whitespace inside keeps it untrimmed.
    const Char kept[] = {ch(U'\u00a0', 0, 5), ch(U'x', 6, 9)};
    add_line(kept, lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (Line{{"ab", 0, 10, 9, 20}, {"c\u00e9", 31, 10, 40, 20}}));
    EXPECT_EQ(lines[1], (Line{{"\u00a0x", 0, 10, 9, 20}}));
}

namespace {

void expect_hello_world(const std::vector<Line>& lines) {
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 2u);
    EXPECT_EQ(lines[0][0].text, "Hello");
    EXPECT_EQ(lines[0][1].text, "World");
    // The drawn text: from x 72 for the string's width, from the cap height down to the baseline.
    const double tolerance = 3;
    const double x0 = 72 * kScale, x1 = (72 + qw::fonts::helvetica_width("Hello World", 24)) * kScale;
    const double top = (792 - 700 - 24 * 0.75) * kScale, baseline = (792 - 700) * kScale;
    for (const Word& w : lines[0]) {
        EXPECT_GE(w.left, x0 - tolerance) << w.text;
        EXPECT_LE(w.right, x1 + tolerance) << w.text;
        EXPECT_GE(w.top, top - tolerance) << w.text;
        EXPECT_LE(w.bottom, baseline + tolerance) << w.text;
        EXPECT_LT(w.left, w.right);
        EXPECT_LT(w.top, w.bottom);
    }
    EXPECT_LE(lines[0][0].right, lines[0][1].left);
}

}  // namespace

TEST(Recognize, HelloWorldAt300Dpi) {
    auto page = render_first_page(hello_pdf());
    ASSERT_EQ(page.pixels.size(), std::size_t{page.width} * page.height * 4);
    auto lines = recognize(shared_engine(), page.pixels, page.width, page.height);
    ASSERT_TRUE(lines) << to_string(lines.error());
    expect_hello_world(*lines);

    // The same page as RGB and as gray gives the same words.
    std::vector<std::uint8_t> rgb, gray;
    for (std::size_t i = 0; i < page.pixels.size(); i += 4) {
        rgb.insert(rgb.end(), {page.pixels[i], page.pixels[i + 1], page.pixels[i + 2]});
        gray.push_back(page.pixels[i + 1]);
    }
    for (const auto* pixels : {&rgb, &gray}) {
        auto again = recognize(shared_engine(), *pixels, page.width, page.height);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *lines);
    }
}

TEST(Recognize, TwoThreadsShareOneEngine) {
    auto page = render_first_page(hello_pdf());
    const Engine& engine = shared_engine();
    std::vector<Line> results[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&, t] {
            for (int round = 0; round < 2; ++round) {
                auto lines = recognize(engine, page.pixels, page.width, page.height);
                if (lines) results[t] = std::move(*lines);
            }
        });
    for (auto& t : threads) t.join();
    expect_hello_world(results[0]);
    EXPECT_EQ(results[0], results[1]);
}
