// Replays the committed fuzz seeds (and any input that once crashed) through the fuzz entry points.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../../fuzz/sign_entry.hpp"
#include "tool.hpp"

namespace qw::sign {
namespace {

// The replay passes when the entry point returns for the seeds; what it makes of them is not
// checked here.
void replay(const char* target, void (*entry)(const std::uint8_t*, std::size_t)) {
    const std::filesystem::path dir = std::filesystem::path(QW_SOURCE_DIR) / "fuzz" / "seeds" / target;
    // The ASSERT leaves just this helper, so a missing directory fails the test but the remaining
    // targets are still replayed.
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int count = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
        const Bytes data = test::read_file(f.path().string());
        entry(data.data(), data.size());
        ++count;
    }
    // An empty directory would otherwise pass without running anything.
    EXPECT_GT(count, 0);
}

TEST(SignFuzzSeeds, Replay) {
    replay("sign_der_fuzz", fuzz::der_reader);
    replay("sign_pkcs8_fuzz", fuzz::pkcs8);
    replay("sign_spki_fuzz", fuzz::spki);
    replay("sign_verify_fuzz", fuzz::verify);
    replay("sign_certificate_fuzz", fuzz::certificate);
    replay("sign_cms_fuzz", fuzz::signed_data);
    replay("sign_certfile_fuzz", fuzz::certificate_file);
    replay("sign_pkcs12_fuzz", fuzz::digital_id);
    replay("sign_validation_fuzz", fuzz::signed_file);
    replay("sign_signing_fuzz", fuzz::sign_file);
}

// Guards the value of the seeds: if one no longer loaded as a signed document, replaying it would
// still pass but exercise far less code.
TEST(SignFuzzSeeds, SignedFileSeedsAreSigned) {
    const auto dir = std::filesystem::path(QW_SOURCE_DIR) / "fuzz" / "seeds" / "sign_validation_fuzz";
    for (const char* name : {"approval.pdf", "two.pdf", "certified-filled.pdf"}) {
        const cos::SharedBytes bytes = cos::make_shared_bytes(test::read_file((dir / name).string()));
        auto doc = cos::Document::load(bytes);
        ASSERT_TRUE(doc) << name;
        // A new cache for each file keeps results from one document out of the next.
        ValidationCache cache;
        const auto statuses = verify_signatures(*doc, bytes, {}, cache);
        // Without this check an empty list would skip the loop below and pass.
        ASSERT_FALSE(statuses.empty()) << name;
        for (const auto& s : statuses) EXPECT_TRUE(s.is_signed) << name;
    }
}

TEST(SignFuzzSeeds, PkcsSeedsAreReadableKeys) {
    const auto dir = std::filesystem::path(QW_SOURCE_DIR) / "fuzz" / "seeds" / "sign_pkcs8_fuzz";
    for (const char* name : {"p256.der", "p384.der", "rsa.der"}) {
        auto key = PrivateKey::from_pkcs8(test::read_file((dir / name).string()));
        EXPECT_TRUE(key) << name;
    }
}

// The seeds must open with the password pw, so the replay gets past the password check.
TEST(SignFuzzSeeds, DigitalIdSeedsOpen) {
    const auto dir = std::filesystem::path(QW_SOURCE_DIR) / "fuzz" / "seeds" / "sign_pkcs12_fuzz";
    for (const char* name : {"default.p12", "legacy.p12", "plain.p12"}) {
        auto id = pkcs12::read(test::read_file((dir / name).string()), "pw");
        // The error is read just on failure, because the message part of the macro is not
        // evaluated when the expectation holds.
        EXPECT_TRUE(id) << name << ": " << to_string(id.error());
    }
}

}  // namespace
}  // namespace qw::sign
