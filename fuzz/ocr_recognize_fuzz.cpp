// Recognises small images made of the input: the first two bytes give the width and height
// (0 to 63 each), the rest are the pixels in whatever layout their count makes.
// fuzz-deps: qw::ocr
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "quirewell/ocr/ocr.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    static const auto engine = ocr::Engine::load();
    // Without its models the target would test nothing: say so and stop.
    if (!engine) {
        std::fprintf(stderr, "ocr_recognize: the recognition models did not load\n");
        std::abort();
    }
    if (size < 2) return 0;
    const std::uint32_t width = data[0] & 63, height = data[1] & 63;
    auto lines = ocr::recognize(*engine, std::span(data + 2, size - 2), width, height);
    if (lines)
        for (const auto& line : *lines)
            if (line.empty()) __builtin_trap();
    return 0;
}
