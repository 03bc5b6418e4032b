// Flate decode and encode through the filters next to plain zlib loops over the same data.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quirewell/filters/filters.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Page-content-like text: operators, coordinates and strings, compressing about 4:1.
Bytes content(std::size_t size) {
    // The fixed seed makes each call for a given size return the same bytes in one build. The
    // rng() calls inside one fmt::format are evaluated in an order the compiler chooses, so
    // another compiler may produce different text and slightly different ratios.
    std::mt19937 rng(1);
    std::string s;
    // One round of the loop appends at most 116 bytes (31 for the text setup, 56 for eight words,
    // 8 for the close, 21 for the rectangle) and starts below size, so 128 spare bytes rule out a
    // reallocation.
    s.reserve(size + 128);
    const char* words[] = {"Lorem", "ipsum", "dolor", "sit", "amet", "quire", "well", "page", "stream", "filter"};
    while (s.size() < size) {
        s += fmt::format("BT /F{} {} Tf {}.{} {}.{} Td (", rng() % 4 + 1, rng() % 20 + 6, rng() % 600, rng() % 100,
                         rng() % 800, rng() % 100);
        for (int i = 0, n = static_cast<int>(rng() % 8 + 1); i < n; ++i) s += fmt::format("{} ", words[rng() % 10]);
        s += ") Tj ET\n";
        if (rng() % 5 == 0) s += fmt::format("{} {} {} {} re f\n", rng() % 600, rng() % 800, rng() % 200, rng() % 200);
    }
    // The loop stops at or past size, so the text is cut to the exact length, perhaps in the
    // middle of an operator. The decode benchmark compares its output with this exact length.
    s.resize(size);
    return Bytes(s.begin(), s.end());
}

// Builds the text on the first request for a size and returns the kept copy afterwards. The
// returned reference stays valid while other sizes are added, because std::map does not move its
// elements. The map has no lock, which suits benchmarks that run on one thread.
const Bytes& plain(std::size_t size) {
    static std::map<std::size_t, Bytes> cache;
    auto& b = cache[size];
    if (b.empty()) b = content(size);
    return b;
}

// Derived from plain(size), so both decode benchmarks read the identical stream and their times
// differ by the decoder alone. The callers fetch it before their timed loop, which keeps the
// encoding out of the measurement.
const Bytes& compressed(std::size_t size) {
    static std::map<std::size_t, Bytes> cache;
    auto& b = cache[size];
    if (b.empty()) b = qw::filters::flate_encode(plain(size));
    return b;
}

void BM_FiltersFlateDecode(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const Bytes& z = compressed(size);
    const std::vector<qw::filters::FilterSpec> chain{{qw::filters::FilterKind(qw::filters::FilterKind::FlateDecode)}};
    for (auto _ : state) {
        auto out = qw::filters::decode(chain, z, qw::filters::kMaxDecodedStream);
        // Compares the length only, not the bytes, which keeps the check itself cheap inside the
        // timed loop.
        if (!out || out->size() != size) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out);
    }
    // Counts decoded bytes, not compressed ones, so the rate can be compared directly with the
    // encode benchmarks: 10 iterations at 64 KiB count as 655,360 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The plain loop: inflate into a buffer of the known size.
void BM_ZlibInflate(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const Bytes& z = compressed(size);
    for (auto _ : state) {
        // Allocating and zeroing the output belongs to the timed work, as each iteration must
        // deliver a buffer of its own.
        Bytes out(size);
        // The zeroed struct leaves zalloc, zfree and opaque null, which tells zlib to use its
        // default allocator. inflateInit reads these fields, so they have to be set before the
        // call.
        z_stream zs{};
        inflateInit(&zs);
        // zlib's next_in is not a pointer to const by default, but inflate only reads through it,
        // so the shared cached bytes stay unchanged.
        zs.next_in = const_cast<Bytef*>(z.data());
        zs.avail_in = static_cast<uInt>(z.size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        // Z_FINISH asks for the whole stream in a single call, which works because the output
        // buffer has the full decoded size. Z_STREAM_END also means that the checksum in the zlib
        // trailer matched.
        if (inflate(&zs, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
        inflateEnd(&zs);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_FiltersFlateEncode(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const Bytes& p = plain(size);
    for (auto _ : state) {
        auto out = qw::filters::flate_encode(p);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The plain loop: deflate at level 6 into a buffer of deflateBound's size.
void BM_ZlibDeflate(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const Bytes& p = plain(size);
    for (auto _ : state) {
        z_stream zs{};
        deflateInit(&zs, 6);
        // deflateBound comes after deflateInit because the bound depends on the stream's settings.
        // With that much room one Z_FINISH call is enough, and no loop for more output is needed.
        Bytes out(deflateBound(&zs, p.size()));
        zs.next_in = const_cast<Bytef*>(p.data());
        zs.avail_in = static_cast<uInt>(p.size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        if (deflate(&zs, Z_FINISH) != Z_STREAM_END) state.SkipWithError("deflate failed");
        // The bound is larger than the result, so the vector shrinks to the bytes really written.
        // total_out is read before deflateEnd releases the stream.
        out.resize(zs.total_out);
        deflateEnd(&zs);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Object-stream-like text: link annotations, page and font dictionaries, as a combine writes them.
Bytes objects(std::size_t size) {
    std::mt19937 rng(2);
    std::string s;
    s.reserve(size + 256);
    while (s.size() < size) {
        // Two of the four values lead to the annotation case, so about half the objects are links,
        // a quarter are pages and a quarter are font resources.
        switch (rng() % 4) {
            case 0:
            case 1:
                s += fmt::format("<</Type /Annot/Subtype /Link/Border [0 0 0]/H /I/C [1 0 0]/Rect [{}.{} {}.{} {}.{} {}.{}]"
                                 "/A <</S /GoTo/D [{} 0 R /XYZ {}.{} {}.{} null]>>/P {} 0 R>>\n",
                                 rng() % 600, rng() % 1000, rng() % 800, rng() % 1000, rng() % 600, rng() % 1000,
                                 rng() % 800, rng() % 1000, rng() % 90000, rng() % 600, rng() % 10, rng() % 800,
                                 rng() % 10, rng() % 90000);
                break;
            case 2:
                s += fmt::format("<</Type /Page/Contents {} 0 R/Resources {} 0 R/MediaBox [0 0 612 792]/Annots [{} 0 R {} 0 R]"
                                 "/Parent {} 0 R>>\n",
                                 rng() % 90000, rng() % 200, rng() % 90000, rng() % 90000, rng() % 100);
                break;
            default:
                s += fmt::format("<</Font <</F{} {} 0 R/F{} {} 0 R>>/ProcSet [/PDF /Text]>>\n", rng() % 40, rng() % 90000,
                                 rng() % 40, rng() % 90000);
                break;
        }
    }
    s.resize(size);
    return Bytes(s.begin(), s.end());
}

// Object streams as the save compresses them; the compressed size is reported beside the time.
void BM_FiltersFlateEncodeObjects(benchmark::State& state) {
    // Built on each call of the benchmark function, but before the timed loop, so its cost does
    // not show in the result.
    const Bytes p = objects(static_cast<std::size_t>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        auto out = qw::filters::flate_encode(p, qw::filters::FlateFor::Objects);
        // Overwritten in each iteration. The input does not change, so the last value stands for
        // all of them.
        size = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["out_bytes"] = static_cast<double>(size);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.size()));
}

// The same through zlib at level 5 with short matches filtered out, as object streams were before.
void BM_ZlibDeflateObjects(benchmark::State& state) {
    const Bytes p = objects(static_cast<std::size_t>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        z_stream zs{};
        // Window bits of 15 select the 32 KiB window with a zlib header, and 8 is zlib's default
        // memory level. At level 5, Z_FILTERED makes zlib drop matches of five bytes or fewer and
        // emit literals instead.
        deflateInit2(&zs, 5, Z_DEFLATED, 15, 8, Z_FILTERED);
        Bytes out(deflateBound(&zs, p.size()));
        zs.next_in = const_cast<Bytef*>(p.data());
        zs.avail_in = static_cast<uInt>(p.size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        if (deflate(&zs, Z_FINISH) != Z_STREAM_END) state.SkipWithError("deflate failed");
        out.resize(zs.total_out);
        size = out.size();
        deflateEnd(&zs);
        benchmark::DoNotOptimize(out);
    }
    state.counters["out_bytes"] = static_cast<double>(size);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.size()));
}

// 64 KiB is a typical page stream; 4 MiB a large one; 48 MiB passes the size kept before counting.
BENCHMARK(BM_FiltersFlateDecode)->Arg(64 << 10)->Arg(4 << 20)->Arg(48 << 20)->Unit(benchmark::kMicrosecond);
// The sizes equal those of the filter's decode benchmark, so each row here has a partner to
// compare with. The same pairing holds for the two encode benchmarks and the two object
// benchmarks.
BENCHMARK(BM_ZlibInflate)->Arg(64 << 10)->Arg(4 << 20)->Arg(48 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FiltersFlateEncode)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibDeflate)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMicrosecond);
// An object stream of the save holds about 100 objects, some 20 KiB of text.
BENCHMARK(BM_FiltersFlateEncodeObjects)->Arg(20 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibDeflateObjects)->Arg(20 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
