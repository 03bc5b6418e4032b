// Signature verification with hostile keys, digests and signatures.
// fuzz-deps: qw::sign
#include "sign_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qw::sign::fuzz::verify(data, size);
    return 0;
}
