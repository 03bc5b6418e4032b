// Arbitrary bytes through the image file reader; small images that read also become a document that
// must save and load again.
// fuzz-deps: qw::create
#include <cstddef>
#include <cstdint>

#include "quirewell/create/create.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    constexpr std::uint64_t kMaxPixelsToSave = 1 << 16;  // keeps each run short
    const std::span<const std::uint8_t> bytes(data, size);
    auto images = create::read_image_file("in", bytes);
    if (!images) {
        if (images.error().display().empty()) __builtin_trap();
        return 0;
    }
    std::uint64_t pixels = 0;
    for (const create::ImportedImage& image : *images) {
        if (image.width == 0 || image.height == 0) __builtin_trap();
        pixels += std::uint64_t{image.width} * image.height;
    }
    if (pixels > kMaxPixelsToSave) return 0;
    const create::NamedFile files[] = {{"in", bytes}};
    auto doc = create::from_images(files);
    if (!doc) return 0;
    auto saved = doc->save(cos::WriteOptions{});
    if (!saved) __builtin_trap();
    auto loaded = cos::Document::load(cos::make_shared_bytes(saved->joined()));
    if (!loaded || loaded->warnings().size() != 0) __builtin_trap();
    return 0;
}
