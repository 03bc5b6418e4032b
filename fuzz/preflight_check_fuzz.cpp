// Loads a document from the input and runs the PDF/A checks for both levels and the identification.
// fuzz-deps: qw::preflight
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>

#include "quirewell/preflight/pdfa.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = qw::cos::Document::load(qw::cos::make_shared_bytes(std::span<const std::uint8_t>(data, size)));
    if (!doc) return 0;
    (void)qw::preflight::check_pdfa(*doc, qw::preflight::PdfaLevel::A2b);
    (void)qw::preflight::check_pdfa(*doc, qw::preflight::PdfaLevel::A3b);
    (void)qw::preflight::identify(*doc);
    return 0;
}
