// The DER reader walked recursively, with OIDs, integers, strings and times.
// fuzz-deps: qw::sign
#include "sign_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qw::sign::fuzz::der_reader(data, size);
    return 0;
}
