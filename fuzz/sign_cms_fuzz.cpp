// CMS SignedData as found in a signature's /Contents.
// fuzz-deps: qw::sign
#include "sign_entry.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qw::sign::fuzz::signed_data(data, size);
    return 0;
}
