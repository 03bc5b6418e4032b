// X.509 certificates, and their PEM form read back.
// fuzz-deps: qw::sign
#include "sign_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qw::sign::fuzz::certificate(data, size);
    return 0;
}
