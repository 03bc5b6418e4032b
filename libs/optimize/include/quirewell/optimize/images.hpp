// Image samples: whether stored data can be decoded, decoding to 8-bit gray or RGB, resampling and
// re-encoding as JPEG or Flate. Nothing here reads the document.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quirewell/cos/object.hpp"

namespace qw::optimize {

constexpr std::uint64_t kMaxDecodedImage = 1ull << 30;     // filter output per image stream, 1 GiB
constexpr std::uint64_t kMaxJpegMemory = 512ull << 20;     // decoded JPEG plus the codec's own memory
constexpr std::uint64_t kMaxImagePixels = 80'000'000;      // images larger than this are never decoded
constexpr std::uint32_t kMaxJpegDimension = 65'535;        // the JPEG frame header holds 16-bit sizes

enum class FilterClass : std::uint8_t { Lossless = 0, Jpeg = 1, Unsupported = 2 };

enum class Compression : std::uint8_t { Jpeg = 0, Flate = 1, Retain = 2 };

// Samples are rows top down, components interleaved, one byte each: width * height * components.
using Samples = std::vector<std::uint8_t>;

FilterClass classify_image_filters(const cos::Dictionary& dict);

// The samples as 8-bit gray (components 1) or RGB (3); none when they cannot be had.
std::optional<Samples> decode_image_samples(const cos::Stream& image, int components);

// A new image stream of the samples; none when the encoder refuses them. `samples` must hold
// width * height * components bytes.
std::optional<cos::Stream> encode_image_samples(const cos::Dictionary& dict, std::span<const std::uint8_t> samples,
                                                int components, std::uint32_t width, std::uint32_t height,
                                                Compression compression, std::uint8_t quality, bool was_jpeg);

// Catmull-Rom resampling of 1 or 3 interleaved channels; none when the input length does not match
// or the result would pass kMaxImagePixels.
std::optional<Samples> resample_samples(std::span<const std::uint8_t> samples, int components, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t new_width, std::uint32_t new_height);

}  // namespace qw::optimize
