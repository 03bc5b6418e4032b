// Validating every signature of a 200 MB file with three signatures: with an empty cache (cold),
// with the cache of an earlier validation (warm), and the peer `pdfsig -nocert` in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "quirewell/sign/pdf.hpp"
#include "quirewell/sign/validation.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qw;
using namespace qw::sign;

constexpr std::size_t kBig = 200u << 20;  // 200 MB of page content

const DigitalId& signer() {
    // The key and certificate are made once per process, on first use, and every later call
    // returns the same identity.
    static const DigitalId id = [] {
        PrivateKey key = *generate_ec_key();
        Certificate cert = *self_signed_certificate(encode_name("Bench Signer", "", "Quirewell", "", "DE"), key,
                                                    {2024, 1, 1, 0, 0, 0}, 5, Bytes{0x01});
        return DigitalId{std::move(key), std::move(cert), {}, std::nullopt};
    }();
    return id;
}

// One page whose content stream holds 200 MB, signed three times.
const fs::path& signed_file() {
    // Building the file is slow, so the path is kept for the process and the file itself stays in
    // the temporary folder for later runs.
    static const fs::path path = [] {
        const fs::path dir = fs::temp_directory_path() / "qw-bench";
        fs::create_directories(dir);
        const fs::path p = dir / "validation-200mb-3sig.pdf";
        // The content alone takes kBig bytes, so a complete file is always larger. One cut short
        // at or below that size is built again.
        if (fs::exists(p) && fs::file_size(p) > kBig) return p;
        cos::Document doc = cos::Document::new_document();
        std::vector<std::uint8_t> data(kBig);
        // A xorshift generator with a fixed seed fills the stream with the same letters each time.
        // The seed must not be zero, as the generator would then stay at zero.
        std::uint32_t x = 2463534242u;
        for (auto& b : data) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = static_cast<std::uint8_t>('a' + x % 26);
        }
        cos::Stream content;
        content.data = cos::make_shared_bytes(std::move(data));
        const cos::ObjectId c = doc.add_object(cos::Object(std::move(content)));
        const cos::ObjectId page = doc.add_object(cos::Object(cos::Dictionary{
            {"Type", cos::Object::name("Page")}, {"Parent", cos::Object(cos::ObjectId{1, 0})}, {"Contents", cos::Object(c)}}));
        // Object 1 becomes the page tree. The page above already names it as its parent, which
        // works because references go by number.
        doc.set_object(1, 0,
                       cos::Object(cos::Dictionary{{"Type", cos::Object::name("Pages")},
                                                   {"Kids", cos::Object(cos::Array{cos::Object(page)})},
                                                   {"Count", cos::Object(1)}}));
        cos::WriteOptions options;
        options.object_streams = false;
        std::vector<std::uint8_t> bytes = doc.save(options)->joined();
        // Each pass loads and signs what the pass before it produced, so the later signatures are
        // added to a file that already holds the earlier ones.
        for (int i = 0; i < 3; ++i) {
            auto loaded = cos::Document::load(cos::make_shared_bytes(std::move(bytes)));
            SignRequest request;
            // The pass number fills a single digit of the day, so this form holds for at most nine
            // passes.
            request.signing_time = fmt::format("D:2026030{}120000Z", i + 1);
            // The signature boxes are 50 points high and stacked with gaps of 10: 10–60, 70–120
            // and 130–180.
            request.rect = std::array<double, 4>{10, 10.0 + 60 * i, 210, 60.0 + 60 * i};
            bytes = *pdf::sign_document(*loaded, signer(), request);
        }
        // The stream closes when the lambda returns, so the file is complete before anyone gets
        // its path.
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }();
    return path;
}

struct Loaded {
    cos::SharedBytes bytes;
    cos::Document document;
};

// Reading and parsing 200 MB happens once per process. Both benchmarks call this before their
// loops, so neither times it.
const Loaded& loaded() {
    static const Loaded l = [] {
        std::ifstream in(signed_file(), std::ios::binary);
        auto bytes = cos::make_shared_bytes(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
        // The document is loaded from the same shared buffer that is handed to the verification
        // beside it, so the two always describe the same bytes.
        return Loaded{bytes, *cos::Document::load(bytes)};
    }();
    return l;
}

void check(benchmark::State& state, const std::vector<SignatureStatus>& statuses) {
    if (statuses.size() != 3) state.SkipWithError("expected three signatures");
    // Only an Invalid verdict fails the run; any other status passes, so this is not a test of
    // trust in the signer.
    for (const auto& s : statuses)
        if (s.status == Validity::Invalid) state.SkipWithError("a signature did not validate");
}

void BM_ValidateCold(benchmark::State& state) {
    const Loaded& l = loaded();
    for (auto _ : state) {
        // A new cache in each pass keeps the run cold, as nothing carries over from the pass
        // before.
        ValidationCache cache;
        check(state, verify_signatures(l.document, l.bytes, {signer().certificate}, cache));
    }
    // The rate counts the file once per pass, not once per signature, though three signatures are
    // checked.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * l.bytes->size()));
}
BENCHMARK(BM_ValidateCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ValidateWarm(benchmark::State& state) {
    const Loaded& l = loaded();
    ValidationCache cache;
    // This untimed call fills the cache that all the timed passes share.
    check(state, verify_signatures(l.document, l.bytes, {signer().certificate}, cache));
    for (auto _ : state) check(state, verify_signatures(l.document, l.bytes, {signer().certificate}, cache));
    // The totals include the filling call. If they grow with the number of iterations, the timed
    // passes are not being served from the cache.
    state.counters["digests"] = static_cast<double>(cache.digests_computed());
    state.counters["loads"] = static_cast<double>(cache.revisions_loaded());
}
BENCHMARK(BM_ValidateWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer, including its process start and reading the file.
void BM_PdfsigPeer(benchmark::State& state) {
    // Asking for the path here builds the file, if needed, before timing starts.
    const std::string cmd = "pdfsig -nocert '" + signed_file().string() + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("pdfsig failed");
}
// The work is done in a child process, which this process's CPU time does not include, so wall
// time is used.
BENCHMARK(BM_PdfsigPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
