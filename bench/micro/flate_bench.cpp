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
    std::mt19937 rng(1);
    std::string s;
    s.reserve(size + 128);
    const char* words[] = {"Lorem", "ipsum", "dolor", "sit", "amet", "quire", "well", "page", "stream", "filter"};
    while (s.size() < size) {
        s += fmt::format("BT /F{} {} Tf {}.{} {}.{} Td (", rng() % 4 + 1, rng() % 20 + 6, rng() % 600, rng() % 100,
                         rng() % 800, rng() % 100);
        for (int i = 0, n = static_cast<int>(rng() % 8 + 1); i < n; ++i) s += fmt::format("{} ", words[rng() % 10]);
        s += ") Tj ET\n";
        if (rng() % 5 == 0) s += fmt::format("{} {} {} {} re f\n", rng() % 600, rng() % 800, rng() % 200, rng() % 200);
    }
    s.resize(size);
    return Bytes(s.begin(), s.end());
}

const Bytes& plain(std::size_t size) {
    static std::map<std::size_t, Bytes> cache;
    auto& b = cache[size];
    if (b.empty()) b = content(size);
    return b;
}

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
        if (!out || out->size() != size) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The plain loop: inflate into a buffer of the known size.
void BM_ZlibInflate(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const Bytes& z = compressed(size);
    for (auto _ : state) {
        Bytes out(size);
        z_stream zs{};
        inflateInit(&zs);
        zs.next_in = const_cast<Bytef*>(z.data());
        zs.avail_in = static_cast<uInt>(z.size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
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
        Bytes out(deflateBound(&zs, p.size()));
        zs.next_in = const_cast<Bytef*>(p.data());
        zs.avail_in = static_cast<uInt>(p.size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        if (deflate(&zs, Z_FINISH) != Z_STREAM_END) state.SkipWithError("deflate failed");
        out.resize(zs.total_out);
        deflateEnd(&zs);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// 64 KiB is a typical page stream; 4 MiB a large one; 48 MiB passes the size kept before counting.
BENCHMARK(BM_FiltersFlateDecode)->Arg(64 << 10)->Arg(4 << 20)->Arg(48 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibInflate)->Arg(64 << 10)->Arg(4 << 20)->Arg(48 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FiltersFlateEncode)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibDeflate)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
