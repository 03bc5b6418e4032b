// Validation of every signature of a signed file.
// fuzz-deps: qw::sign
// fuzz-dict: pdf
#include "sign_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qw::sign::fuzz::signed_file(data, size);
    return 0;
}
