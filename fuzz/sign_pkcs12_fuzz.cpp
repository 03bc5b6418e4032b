// PKCS #12 digital IDs with a fixed password, written and read again.
// fuzz-deps: qw::sign
#include "sign_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qw::sign::fuzz::digital_id(data, size);
    return 0;
}
