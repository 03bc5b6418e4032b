// Hostile packet text: property lookups, entity decoding and date conversion.
// fuzz-deps: qw::preflight
// fuzz-dict: xmp
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quirewell/preflight/metadata.hpp"
#include "quirewell/preflight/xmp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::string_view name : {"pdfaid:part", "pdfaid:conformance", "dc:title", "dc:creator", "x"})
        (void)qw::preflight::xmp::property(text, name);
    (void)qw::preflight::xmp::unescape(text);
    (void)qw::preflight::xmp::xmp_date(text);
    (void)qw::preflight::xml_escape(text);
    return 0;
}
