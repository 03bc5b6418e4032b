// PKCS #8 private keys: reading, the public key written back, and one signature.
// fuzz-deps: qw::sign
#include "sign_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qw::sign::fuzz::pkcs8(data, size);
    return 0;
}
