// Arbitrary bytes through the interpreter: page text of the first pages and a tiny render.
// fuzz-deps: qw::render
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>

#include "quirewell/render/document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::render;
    auto bytes = std::make_shared<const qw::cos::ByteBlock>(std::vector<std::uint8_t>(data, data + size));
    auto doc = TextDocument::open(bytes, {});
    for (std::uint64_t i = 0; i < 3; ++i) {
        PageTextResult t = doc.page_text(PageJob{i, 0, 0, 0, 0, 0, 0, 1.0f, JobKind::Text});
        if (t.error.has_value() == static_cast<bool>(t.text)) __builtin_trap();
    }
    PageTextResult r = doc.page_text(PageJob{0, 0, 0, 0, 0, 0, 0, 0.05f, JobKind::Render});
    if (r.pixels.size() != std::size_t{r.width} * r.height * 4) __builtin_trap();
    return 0;
}
