// Reads the field values of the input as a PDF form, an FDF or an XFDF file and merges them.
// fuzz-deps: qw::xfdf
// fuzz-dict: form_data
#include <cstddef>
#include <cstdint>

#include "quirewell/xfdf/xfdf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    auto values = xfdf::read_values(std::span<const std::uint8_t>(data, size));
    if (!values) return 0;
    const std::vector<std::vector<xfdf::FieldEntry>> sources{*values, *values};
    (void)xfdf::to_csv(sources);
    return 0;
}
