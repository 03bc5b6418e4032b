// Loads the input as a PDF and prints its first pages in each layout; the print file must load again.
// fuzz-deps: qw::print qw::cos
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>

#include "quirewell/cos/document.hpp"
#include "quirewell/print/print.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    auto doc = cos::Document::load(cos::make_shared_bytes(std::span(data, size)));
    if (!doc) return 0;
    print::Layout layouts[] = {print::Layout{print::SizeLayout{}}, print::Layout::multiple(4),
                               print::Layout{print::BookletLayout{}}, print::Layout{print::PosterLayout{}}};
    for (const auto& layout : layouts) {
        print::PrintOptions options;
        options.layout = layout;
        options.pages = {0, 1, 2, 0};
        auto out = print::build_document(*doc, options);
        if (!out) continue;
        auto again = cos::Document::load(cos::make_shared_bytes(std::move(*out)));
        if (!again) __builtin_trap();
    }
    return 0;
}
