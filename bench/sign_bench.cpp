// Digests, signing, verification and key generation of the signature library. Peers run in the
// same session: sha256sum over the same 200 MB, and `openssl speed ecdsap256 rsa2048`.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "quirewell/sign/signature.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qw::sign;

// Times SHA-256 over a large buffer, signing and verifying with P-256 and RSA-2048 keys, and
// RSA-4096 key generation. The buffer, its copy on disk and the two keys are function-local
// statics, made at first use and shared by later runs. The sha256sum process reads the same bytes
// as the in-process digest, so their throughput can be compared.
constexpr std::size_t kBig = 200u << 20;  // 200 MB

const Bytes& big_buffer() {
    static const Bytes data = [] {
        Bytes d(kBig);
        std::uint32_t x = 2463534242u;
        for (auto& b : d) {
            // A xorshift generator with a fixed seed gives the same bytes in each run. The seed
            // must not be zero, because zero would stay zero.
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = static_cast<std::uint8_t>(x);
        }
        return d;
    }();
    return data;
}

const fs::path& big_file() {
    static const fs::path path = [] {
        const fs::path dir = fs::temp_directory_path() / "qw-bench";
        fs::create_directories(dir);
        fs::path p = dir / "sign-200mb.bin";
        // A file left by an earlier run is reused when its size matches; its content is not
        // compared, so delete it after changing the generator. The existence test comes first
        // because file_size throws for a missing file.
        if (!fs::exists(p) || fs::file_size(p) != kBig) {
            std::ofstream out(p, std::ios::binary);
            const auto& d = big_buffer();
            out.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
        }
        return p;
    }();
    return path;
}

void BM_Sha256TwoPieces200MB(benchmark::State& state) {
    const auto& d = big_buffer();
    const BytesView all(d);
    // The halves meet at byte 104,857,600 and together cover the buffer exactly once.
    for (auto _ : state) benchmark::DoNotOptimize(digest(DigestAlgorithm::Sha256, {all.first(kBig / 2), all.subspan(kBig / 2)}));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
}
BENCHMARK(BM_Sha256TwoPieces200MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sumPeer200MB(benchmark::State& state) {
    // Built before the loop, so writing the file is not timed. The quotes keep a path with spaces
    // in one piece.
    const std::string cmd = "sha256sum '" + big_file().string() + "' >/dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("sha256sum failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
}
BENCHMARK(BM_Sha256sumPeer200MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The key is made while the arguments of sign_bench or verify_bench are evaluated, before their
// loops start.
const PrivateKey& p256_key() {
    static const PrivateKey key = *generate_ec_key();
    return key;
}
const PrivateKey& rsa2048_key() {
    static const PrivateKey key = *generate_rsa_key(2048);
    return key;
}

const Bytes kMessage(64, 0x5A);

void sign_bench(benchmark::State& state, const PrivateKey& key) {
    for (auto _ : state) benchmark::DoNotOptimize(sign_message(key, DigestAlgorithm::Sha256, kMessage));
}
// The signature and the hash are made once up front, so the loop times the check of a ready
// digest, while sign_bench passes the whole message each time.
void verify_bench(benchmark::State& state, const PrivateKey& key, SignatureScheme scheme) {
    const Bytes sig = *sign_message(key, DigestAlgorithm::Sha256, kMessage);
    const Bytes hash = digest(DigestAlgorithm::Sha256, {kMessage});
    for (auto _ : state) {
        auto ok = verify_digest(key.public_key, scheme, DigestAlgorithm::Sha256, hash, sig);
        // The first test catches a check that could not be carried out, the second a signature
        // that was refused.
        if (!ok || !*ok) state.SkipWithError("did not verify");
    }
}

void BM_SignP256(benchmark::State& state) { sign_bench(state, p256_key()); }
// The scheme has to fit the signature sign_message makes for this kind of key, otherwise the run
// is reported as an error.
void BM_VerifyP256(benchmark::State& state) { verify_bench(state, p256_key(), SignatureScheme::Ecdsa); }
void BM_SignRsa2048(benchmark::State& state) { sign_bench(state, rsa2048_key()); }
void BM_VerifyRsa2048(benchmark::State& state) { verify_bench(state, rsa2048_key(), SignatureScheme::RsaPkcs1v15); }
BENCHMARK(BM_SignP256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifyP256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignRsa2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifyRsa2048)->Unit(benchmark::kMicrosecond);

void BM_GenerateRsa4096(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(generate_rsa_key(4096));
}
// The search for primes takes a varying time, so the figure is a mean over a fixed five keys.
BENCHMARK(BM_GenerateRsa4096)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
