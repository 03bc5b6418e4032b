// Digests, signing, verification and key generation of the signature library. Peers run in the
// same session: sha256sum over the same 200 MB, `openssl speed ecdsap256 rsa2048`, and
// `openssl pkcs12 -info -noout` on a digital ID of 600,000 iterations.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <openssl/evp.h>
#include <openssl/pkcs12.h>

#include "quirewell/sign/new_id.hpp"
#include "quirewell/sign/pkcs12.hpp"
#include "quirewell/sign/signature.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qw::sign;

// Exactly 209,715,200 bytes, which still fits the 32-bit unsigned type the shift is done in.
constexpr std::size_t kBig = 200u << 20;  // 200 MB

const Bytes& big_buffer() {
    static const Bytes data = [] {
        Bytes d(kBig);
        // A xorshift generator with a fixed start, so the buffer has the same bytes in each run,
        // which the reuse of the file in big_file depends on. The start must not be zero: zero
        // shifted and xored with itself stays zero, and the whole buffer would be zeros.
        std::uint32_t x = 2463534242u;
        for (auto& b : d) {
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
        // A file left by an earlier run is kept when its size is right; one cut short by an
        // interrupted write is made again. The contents are not compared, so a change to the
        // generator in big_buffer needs a new file name here.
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
    // Two views of 104,857,600 bytes over one buffer, with nothing joined or copied first. A PDF
    // signature is digested in the same way, over the bytes before and after its own value.
    for (auto _ : state) benchmark::DoNotOptimize(digest(DigestAlgorithm::Sha256, {all.first(kBig / 2), all.subspan(kBig / 2)}));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
}
BENCHMARK(BM_Sha256TwoPieces200MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sumPeer200MB(benchmark::State& state) {
    // Calling big_file here keeps the writing of the file out of the measured loop.
    const std::string cmd = "sha256sum '" + big_file().string() + "' >/dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("sha256sum failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBig));
}
BENCHMARK(BM_Sha256sumPeer200MB)->Unit(benchmark::kMillisecond)->UseRealTime();

const PrivateKey& p256_key() {
    // Generated at first use and shared by the signing and verifying benchmarks. Callers pass the
    // key as an argument, so generation is over before their loops start. The dereference relies
    // on generation having succeeded.
    static const PrivateKey key = *generate_ec_key();
    return key;
}
const PrivateKey& rsa2048_key() {
    static const PrivateKey key = *generate_rsa_key(2048);
    return key;
}

const Bytes kMessage(64, 0x5A);

void sign_bench(benchmark::State& state, const PrivateKey& key) {
    // sign_message gets the message itself, so the time includes hashing its 64 bytes.
    for (auto _ : state) benchmark::DoNotOptimize(sign_message(key, DigestAlgorithm::Sha256, kMessage));
}
// The signature and the digest are made once before the loop, so only the check itself is timed.
// The scheme has to suit the type of key: Ecdsa for the P-256 key, RsaPkcs1v15 for the RSA one.
void verify_bench(benchmark::State& state, const PrivateKey& key, SignatureScheme scheme) {
    const Bytes sig = *sign_message(key, DigestAlgorithm::Sha256, kMessage);
    const Bytes hash = digest(DigestAlgorithm::Sha256, {kMessage});
    for (auto _ : state) {
        // The result has two levels: an empty one means the check could not be carried out, a
        // false inside means the signature does not match. Either one ends the benchmark with an
        // error.
        auto ok = verify_digest(key.public_key, scheme, DigestAlgorithm::Sha256, hash, sig);
        if (!ok || !*ok) state.SkipWithError("did not verify");
    }
}

void BM_SignP256(benchmark::State& state) { sign_bench(state, p256_key()); }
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
// The search for primes takes a random number of tries, so the mean of five iterations can differ
// noticeably between runs.
BENCHMARK(BM_GenerateRsa4096)->Unit(benchmark::kMillisecond)->Iterations(5);

// The Sign dialog's "Save" on a new digital ID, all in the frame: key, self-signed certificate and
// PKCS #12 encryption, by the key table's row.
void BM_NewDigitalId(benchmark::State& state) {
    NewIdRequest request;
    request.name = "Bench Signer";
    // The argument is cast straight to the enum, so the DenseRange(0, 3) of the registration has
    // to follow the key kinds when they change.
    request.key = static_cast<KeyKind>(state.range(0));
    // A constant in place of the clock, so each run makes its request with the same time.
    request.now = 1797292800;
    for (auto _ : state) {
        auto id = create_digital_id(request);
        if (!id) state.SkipWithError("no digital ID");
        else benchmark::DoNotOptimize(pkcs12::write(*id, "bench-password"));
    }
}
BENCHMARK(BM_NewDigitalId)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(8);

// A digital ID made by openssl with 600,000 iterations for the keys and the MAC.
const fs::path& slow_digital_id() {
    static const fs::path path = [] {
        const fs::path dir = fs::temp_directory_path() / "qw-bench";
        fs::create_directories(dir);
        const fs::path p = dir / "iter600000.p12";
        // Checks for existence alone: after a change to the command below, an old file would still
        // be used unless its name changes too.
        if (!fs::exists(p)) {
            const std::string d = dir.string();
            // The steps are chained with &&, so a failing one stops those after it. The cd comes
            // first because the file names that follow are relative.
            const std::string cmd = "cd '" + d +
                                    "' && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out id-key.pem"
                                    " && openssl req -x509 -new -key id-key.pem -subj /CN=Bench -days 30 -out id-cert.pem"
                                    " && openssl pkcs12 -export -iter 600000 -inkey id-key.pem -in id-cert.pem"
                                    " -passout pass:pw -out iter600000.p12";
            // A failure is printed but does not stop the run. The path is returned all the same,
            // and the openssl peer then reports the error through its exit status.
            if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) std::fprintf(stderr, "could not make %s\n", p.c_str());
        }
        return p;
    }();
    return path;
}

void BM_OpenPkcs12Iter600000(benchmark::State& state) {
    std::ifstream in(slow_digital_id(), std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), {}};
    for (auto _ : state) {
        // The password must equal the one given to -passout when the file was made.
        auto id = pkcs12::read(file, "pw");
        if (!id) state.SkipWithError("could not open");
    }
}
BENCHMARK(BM_OpenPkcs12Iter600000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_OpensslPkcs12InfoPeer(benchmark::State& state) {
    const std::string cmd = "openssl pkcs12 -info -noout -passin pass:pw -in '" + slow_digital_id().string() + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("openssl failed");
}
BENCHMARK(BM_OpensslPkcs12InfoPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The MAC key derivation alone, ours and OpenSSL's, 600,000 rounds of SHA-256.
void BM_Pkcs12KdfSha256x600000(benchmark::State& state) {
    const auto pw = pkcs12::bmp_password("pw");
    const Bytes salt(16, 3);
    // The 3 before the rounds is the PKCS #12 purpose number for a MAC key, while the 3 in the
    // salt is just a fill byte. The 32 is the length of the derived key in bytes.
    for (auto _ : state) benchmark::DoNotOptimize(pkcs12::kdf(DigestAlgorithm::Sha256, pw, salt, 3, 600000, 32));
}
BENCHMARK(BM_Pkcs12KdfSha256x600000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpensslPkcs12KeyGenPeer(benchmark::State& state) {
    // PKCS12_key_gen_uni expects a password already converted to a BMPString, so both derivations
    // start from the same bytes. Its salt length and output length are passed as plain numbers and
    // must match the two buffers below.
    auto pw = pkcs12::bmp_password("pw");
    Bytes salt(16, 3), out(32);
    for (auto _ : state)
        PKCS12_key_gen_uni(pw.data(), static_cast<int>(pw.size()), salt.data(), 16, 3, 600000, 32, out.data(), EVP_sha256());
}
BENCHMARK(BM_OpensslPkcs12KeyGenPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
