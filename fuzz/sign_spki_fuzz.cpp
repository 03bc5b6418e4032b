// SubjectPublicKeyInfo: reading, and writing back what was read.
// fuzz-deps: qw::sign
#include "sign_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qw::sign::fuzz::spki(data, size);
    return 0;
}
