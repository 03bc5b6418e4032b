/*
 * Checks the step from a PDF stream dictionary to filter specs and decoded bytes, and the way back
 * through compression. Small dictionaries are parsed from text and joined with data, then run
 * through the decoder under a chosen limit. Memory use on oversized output is measured in a forked
 * child, so the peak of the other tests does not count. The last test hands the decoder to the
 * cross-reference reader as a callback, tying both libraries together.
 */
#include "quirewell/filters/stream.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/xref.hpp"
#include "test_util.hpp"

namespace qw::filters {
namespace {

using test::Bytes;

// Uses EXPECT, since gtest's ASSERT macros need a function returning void. A parse error marks the
// test failed and yields an empty dictionary.
cos::Dictionary parse_dict(std::string_view text) {
    cos::Lexer lx(cos::as_bytes(text));
    auto r = cos::parse_object(lx);
    EXPECT_TRUE(r && r->is_dictionary());
    return r ? *r->as_dictionary() : cos::Dictionary{};
}

cos::Stream make_stream(std::string_view dict, const Bytes& data) {
    cos::Stream s;
    s.dict = parse_dict(dict);
    s.data = cos::make_shared_bytes(std::span<const std::uint8_t>(data));
    return s;
}

// The parameter array is matched by position. /Crypt yields no spec but still uses up its slot,
// the null, so /FlateDecode gets the second entry.
TEST(FilterSpecs, NamesTakeTheirParameterSlots) {
    auto chain = filter_specs(parse_dict("<< /Filter [/Crypt /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 4 >>] >>"));
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].kind, FilterKind(FilterKind::FlateDecode));
    EXPECT_EQ(chain[0].predictor, 12);
    EXPECT_EQ(chain[0].columns, 4);
    EXPECT_EQ(chain[0].colors, 1);

    // Unlike /Crypt, the 5 is not a name and takes no slot: /LZW reads the second dictionary, not
    // a missing third one. A real with a whole value, 3.0, counts as the integer 3.
    chain = filter_specs(parse_dict("<< /Filter [/AHx 5 /LZW] /DecodeParms [<< /Columns 9 >> << /EarlyChange 0 /Colors 3.0 /BitsPerComponent 4.5 >>] >>"));
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].columns, 9);  // parameters are read for every name; only some filters use them
    EXPECT_EQ(chain[1].early_change, 0);
    EXPECT_EQ(chain[1].colors, 3);
    EXPECT_EQ(chain[1].bits_per_component, 8);  // a fraction gives the default

    chain = filter_specs(parse_dict("<< /Filter /Fl /DecodeParms << /Predictor 2 >> >>"));
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].predictor, 2);

    // A string is not accepted in place of a name, so no filter is found.
    EXPECT_TRUE(filter_specs(parse_dict("<< /Filter (FlateDecode) >>")).empty());
    EXPECT_TRUE(filter_specs(parse_dict("<< /Filter /Crypt >>")).empty());
}

// The limit of 10 applies to filter output only. With no filter to run, all 300 bytes come back.
TEST(DecodeStream, UnfilteredDataComesBackWhateverItsLength) {
    Bytes data(300, 'x');
    auto r = decode_stream(make_stream("<< /Length 300 >>", data), 10);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, data);
    r = decode_stream(make_stream("<< /Filter /Crypt >>", data), 10);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, data);
}

TEST(DecodeStream, ChainFailuresBecomeDecodeErrors) {
    struct Case {
        std::string_view dict;
        std::string message;
        cos::Failure failure;
    } cases[] = {
        {"<< /Filter [/FlateDecode /DCTDecode] >>", "unsupported filter: DCTDecode", cos::Failure::Unsupported},
        {"<< /Filter /DCT >>", "unsupported filter: DCTDecode", cos::Failure::Unsupported},
        {"<< /Filter /Foo >>", "unsupported filter: Foo", cos::Failure::Unsupported},
        {"<< /Filter /FlateDecode >>", "decoded output exceeds the limit of 100 bytes", cos::Failure::Limit},
    };
    // One byte over the limit of 100 used below. The first case would also break that limit in its
    // Flate step, yet must report the unsupported filter, so that error takes precedence.
    Bytes data = test::zlib_compress(Bytes(101, 'a'));
    for (const auto& c : cases) {
        auto r = decode_stream(make_stream(c.dict, data), 100);
        ASSERT_FALSE(r) << c.dict;
        EXPECT_EQ(r.error(), cos::Error::decode(c.message, c.failure));
        EXPECT_EQ(r.error().failure, c.failure) << c.dict;
    }
    // The largest possible limit must work as a plain "no smaller limit" and not overflow.
    auto r = decode_stream(make_stream("<< /Filter /FlateDecode >>", data), UINT64_MAX);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 101u);
}

// The data is taken as already decoded: the old /ASCIIHexDecode entry is replaced, not applied.
// Four entries become three, with /Filter still at index 1. A /Predictor 12 left behind would make
// the decoder undo row filtering that was never done, and the round trip would fail.
TEST(CompressStream, ReplacesFilterInPlaceAndDropsParameters) {
    cos::Dictionary dict = parse_dict("<< /Type /X /Filter /ASCIIHexDecode /DecodeParms << /Predictor 12 >> /Length 9 >>");
    Bytes data(5000, 'z');
    cos::Stream s = compress_stream(dict, data);
    ASSERT_EQ(s.dict.size(), 3u);
    EXPECT_EQ(s.dict.entries()[1].key, "Filter");
    EXPECT_TRUE(s.dict.entries()[1].value.is_name("FlateDecode"));
    EXPECT_FALSE(s.dict.contains_key("DecodeParms"));
    EXPECT_EQ(s.dict.get_integer("Length"), 9);  // left for the serializer
    auto back = decode_stream(s, kMaxDecodedStream);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, data);

    // With no /Filter to replace, one is added.
    cos::Stream t = compress_stream(cos::Dictionary{}, data);
    EXPECT_TRUE(t.dict.get("Filter")->is_name("FlateDecode"));
}

// Runs a bomb in a child, which reports how far its peak memory grew past what it inherited.
struct ChildRun {
    bool failed_as_expected = false;
    long peak_kib = 0;
};

// The child sends its growth through the pipe and its verdict through the exit status. The parent
// needs both, as a decoder can fail correctly and still use too much memory.
ChildRun bomb_in_child(const Bytes& bomb, std::uint64_t limit) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        auto r = decode(std::vector{FilterSpec{FilterKind(FilterKind::FlateDecode)}}, bomb, limit);
        getrusage(RUSAGE_SELF, &after);
        long grown = after.ru_maxrss - before.ru_maxrss;
        // A limit above kMaxDecodedStream is cut down to it, and the error must name the lowered
        // value.
        bool ok = !r && r.error() == Error::limit_exceeded(std::min(limit, kMaxDecodedStream));
        if (write(fds[1], &grown, sizeof grown) != sizeof grown) ok = false;
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be flushed twice.
        _exit(ok ? 0 : 1);
    }
    // With the parent's write end closed, the read below sees end of file if the child dies before
    // reporting, instead of blocking forever.
    close(fds[1]);
    ChildRun run;
    if (read(fds[0], &run.peak_kib, sizeof run.peak_kib) != sizeof run.peak_kib) run.peak_kib = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.failed_as_expected = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

TEST(Bomb, FailsBeforeStoringMuchOfIt) {
    // 160 MiB of zeros against a 128 MiB limit: the output past a small part is counted, not kept.
    Bytes bomb = test::flate_bomb((160u << 20) / 258);
    ChildRun run = bomb_in_child(bomb, 128u << 20);
    EXPECT_TRUE(run.failed_as_expected);
    // Catches the -1 that stands for a missing report, which would pass the upper bound below.
    EXPECT_GE(run.peak_kib, 0);
    // 96 MiB is under the 128 MiB limit, so a decoder that stored everything up to the limit would
    // fail here.
    EXPECT_LT(run.peak_kib, 96 * 1024) << "peak grew by " << run.peak_kib << " KiB";
    RecordProperty("peak_kib", std::to_string(run.peak_kib));
}

// Opt-in: the real limit (run with --gtest_also_run_disabled_tests).
TEST(Bomb, DISABLED_TwoGibibytesAtTheRealLimit) {
    Bytes bomb = test::flate_bomb((2ull << 30) / 258);
    ChildRun run = bomb_in_child(bomb, UINT64_MAX);
    EXPECT_TRUE(run.failed_as_expected);
    EXPECT_LT(run.peak_kib, 256 * 1024);
    std::printf("2 GiB bomb: %zu input bytes, peak memory grew by %ld KiB\n", bomb.size(), run.peak_kib);
}

// A cross-reference stream as writers make them: Flate with the PNG Up predictor.
TEST(XrefStream, DecodesThroughTheFilters) {
    // Field widths add up to four bytes per row, which /Columns 4 has to match.
    const unsigned w[3] = {1, 2, 1};
    const std::uint32_t rows[][3] = {{0, 0, 255}, {1, 15, 0}, {1, 300, 0}, {2, 5, 0}, {2, 5, 1}, {1, 600, 0}};
    Bytes raw, prev(4, 0);
    for (const auto& r : rows) {
        Bytes row = {static_cast<std::uint8_t>(r[0]), static_cast<std::uint8_t>(r[1] >> 8),
                     static_cast<std::uint8_t>(r[1]), static_cast<std::uint8_t>(r[2])};
        raw.push_back(2);
        // Each byte is stored as its difference from the row above, modulo 256. Row {2, 5, 0} is 2
        // 0 5 0 and follows 1 1 44 0, so it is stored as 1 255 217 0.
        for (int i = 0; i < 4; ++i) raw.push_back(static_cast<std::uint8_t>(row[i] - prev[i]));
        prev = row;
    }
    Bytes data = test::zlib_compress(raw);
    std::string head = fmt::format("5 0 obj\n<< /Type /XRef /Size 6 /W [{} {} {}] /Filter /FlateDecode "
                                   "/DecodeParms << /Predictor 12 /Columns 4 >> /Length {} >>\nstream\n",
                                   w[0], w[1], w[2], data.size());
    Bytes file(head.begin(), head.end());
    file.insert(file.end(), data.begin(), data.end());
    std::string tail = "\nendstream\nendobj\n";
    file.insert(file.end(), tail.begin(), tail.end());

    cos::XrefMap map;
    // The object starts the buffer, hence offset 0.
    auto r = cos::read_xref_section(file, 0, map, decode_stream);
    ASSERT_TRUE(r) << cos::to_string(r.error());
    EXPECT_TRUE(r->was_stream);
    EXPECT_EQ(r->trailer.get_integer("Size"), 6);
    // The first field picks the kind: 0 free, 1 in use, 2 compressed. Without /Index, rows number
    // objects from 0.
    EXPECT_EQ(map, (cos::XrefMap{{0, cos::XrefEntry::free(255)},
                                 {1, cos::XrefEntry::in_use(15, 0)},
                                 {2, cos::XrefEntry::in_use(300, 0)},
                                 {3, cos::XrefEntry::compressed(5, 0)},
                                 {4, cos::XrefEntry::compressed(5, 1)},
                                 {5, cos::XrefEntry::in_use(600, 0)}}));
}

}  // namespace
}  // namespace qw::filters
