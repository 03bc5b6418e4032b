// Load, convert to PDF/A, save, load again: the converted file must be readable.
// fuzz-deps: qw::preflight
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "quirewell/preflight/pdfa.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = qw::cos::Document::load(qw::cos::make_shared_bytes(std::span<const std::uint8_t>(data, size)));
    if (!doc) return 0;
    if (!qw::preflight::convert_pdfa(*doc, qw::preflight::PdfaLevel::A3b)) return 0;
    qw::cos::WriteOptions options;
    options.mod_date.reset();
    auto saved = doc->save(options);
    if (!saved) return 0;
    auto again = qw::cos::Document::load(qw::cos::make_shared_bytes(saved->joined()));
    if (!again) std::abort();
    (void)qw::preflight::check_pdfa(*again, qw::preflight::PdfaLevel::A3b);
    return 0;
}
