// Loads a document from the input and runs every comment operation on every /Annots entry.
// fuzz-deps: qw::annot
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>

#include "../libs/annot/tests/exercise.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = qw::cos::Document::load(qw::cos::make_shared_bytes(std::span<const std::uint8_t>(data, size)));
    if (doc) qw::annot::exercise::run_all(std::move(*doc));
    return 0;
}
