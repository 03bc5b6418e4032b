// The cryptography library as quirewell-cli calls it: loaded at the first call into it, each call
// arriving with its arguments, those on the stack and a structure returned included.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/params.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

#define QW_TEXT(x) #x
#define QW_VALUE_TEXT(x) QW_TEXT(x)

bool library_loaded() {
    void* library = dlopen("libcrypto.so." QW_VALUE_TEXT(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_NOLOAD);
    if (library) dlclose(library);
    return library != nullptr;
}

std::string hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

std::string sha256(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) return "failed";
    return hex(digest, size);
}

constexpr std::string_view kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// First in the file: a run of the whole binary has called nothing yet.
TEST(CryptoOnDemand, LoadsTheLibraryAtTheFirstCall) {
#ifndef QW_CRYPTO_ON_DEMAND
    GTEST_SKIP() << "this build links the library's archive";
#else
    ASSERT_FALSE(library_loaded());
    EXPECT_EQ(sha256("abc"), kAbcSha256);
    EXPECT_TRUE(library_loaded());
#endif
}

TEST(CryptoOnDemand, FirstCallsOnManyThreadsAtOnceAllArrive) {
    constexpr int kThreads = 8;
    std::atomic<int> waiting{kThreads};
    std::vector<std::string> digests(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            digests[t] = sha256("abc");
        });
    for (std::thread& thread : threads) thread.join();
    for (const std::string& digest : digests) EXPECT_EQ(digest, kAbcSha256);
}

TEST(CryptoOnDemand, ArgumentsOnTheStackAndStructuresReturnedArrive) {
    // Eight arguments, the last two on the stack (RFC 6070, two iterations).
    unsigned char key[20];
    ASSERT_EQ(PKCS5_PBKDF2_HMAC("password", 8, reinterpret_cast<const unsigned char*>("salt"), 4, 2, EVP_sha1(),
                                sizeof key, key),
              1);
    EXPECT_EQ(hex(key, sizeof key), "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
    // A structure returned through the caller's memory.
    std::size_t value = 42;
    const OSSL_PARAM param = OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &value);
    EXPECT_STREQ(param.key, OSSL_MAC_PARAM_SIZE);
    EXPECT_EQ(param.data, &value);
    EXPECT_EQ(param.data_size, sizeof value);
}

}  // namespace
