// Helpers shared by the readers of this library.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quirewell/create/create.hpp"

namespace qw::create::detail {

// Gives the image readers one calling shape: a file name for messages, the whole file as a span,
// and a Result with the image or an error. The big-endian helpers index the span unchecked, so
// callers must first make sure that two or four bytes exist at the offset.
inline std::uint32_t be16(std::span<const std::uint8_t> d, std::size_t at) {
    return (std::uint32_t{d[at]} << 8) | d[at + 1];
}
// Bytes 00 00 01 02 give 258.
inline std::uint32_t be32(std::span<const std::uint8_t> d, std::size_t at) {
    return (be16(d, at) << 16) | be16(d, at + 2);
}

// Checked product of sizes; none when it overflows or passes kMaxCodecAlloc.
std::optional<std::uint64_t> alloc_size(std::initializer_list<std::uint64_t> factors);

cos::Dictionary colour_dictionary(std::string_view colour_space, int bits);
cos::Dictionary soft_mask_dictionary(std::uint32_t width, std::uint32_t height);

Result<ImportedImage> read_png(std::string_view name, std::span<const std::uint8_t> data);
// The only reader here that returns a list, so one file can yield several images.
Result<std::vector<ImportedImage>> read_tiff(std::string_view name, std::span<const std::uint8_t> data);
Result<ImportedImage> read_bmp(std::string_view name, std::span<const std::uint8_t> data);
Result<ImportedImage> read_gif(std::string_view name, std::span<const std::uint8_t> data);

}  // namespace qw::create::detail
