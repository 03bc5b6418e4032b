// Loads a document from the input and collects its form model.
// fuzz-deps: qw::forms
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>

#include "quirewell/forms/form.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    auto doc = cos::Document::load(cos::make_shared_bytes(std::span<const std::uint8_t>(data, size)));
    if (!doc) return 0;
    for (const forms::FormField& field : forms::collect_fields(*doc))
        for (const forms::Widget& w : field.widgets)
            if (w.rect[0] > w.rect[2] || w.rect[1] > w.rect[3]) __builtin_trap();
    return 0;
}
