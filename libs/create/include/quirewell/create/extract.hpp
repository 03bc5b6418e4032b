// Image XObjects written out as ordinary image files: JPEG data as stored, everything else as PNG,
// one image at a time or every image of chosen pages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/object.hpp"
#include "quirewell/create/create.hpp"

namespace qw::create::extract {

constexpr std::uint64_t kMaxExportPixels = 100'000'000;  // bounds one export's pixel buffer at 300 MB
constexpr std::uint64_t kMaxDecodedImage = 1ull << 30;   // image, soft mask and lookup data, each
constexpr std::uint64_t kMaxFormDepth = 12;              // resources of forms nested deeper are not searched
constexpr int kMaxColourSpaceDepth = 8;                  // an Indexed base inside a base is already invalid

struct ExtractedImage {
    std::string extension;  // "jpg" or "png"
    std::vector<std::uint8_t> bytes;
};

struct ImageColourSpace {
    enum class Kind { Gray, Rgb, Cmyk, Indexed };
    Kind kind = Kind::Gray;
    std::vector<std::uint8_t> lookup;  // Indexed only
    Kind base = Kind::Gray;            // Indexed only; never Indexed

    std::uint64_t components() const;
};

using ObjectIdSet = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;

// The image XObject with this number (the generation is not compared); "not an image" otherwise.
Result<ExtractedImage> export_image(const cos::Document& document, cos::ObjectId id);
// One image stream as a file; the document only resolves references.
Result<ExtractedImage> export_image_stream(const cos::Document& document, const cos::Stream& stream);
// The colour space the samples are read in, from a /ColorSpace value (null when there is none).
Result<ImageColourSpace> image_colour_space(const cos::Document& document, const cos::Object* value);

// The names of the first /Filter entry, in order: a Name, or the Names of an Array.
std::vector<cos::Bytes> filter_names(const cos::Dictionary& dictionary);
// False when any name is one of the image-codec filters the exporter cannot decode.
bool filters_are_decodable(std::span<const cos::Bytes> names);

// One byte per sample (16-bit samples keep their high byte, 1 to 4 bits their bare value); none
// when the data is shorter than height rows of ⌈width × components × bits / 8⌉ bytes.
std::optional<std::vector<std::uint8_t>> unpack_samples(std::span<const std::uint8_t> data, std::uint64_t width,
                                                        std::uint64_t height, std::uint64_t components,
                                                        std::uint64_t bits);
// Each value v becomes ⌊v × 255 / maximum⌋; maximum is never 0.
std::vector<std::uint8_t> scale_samples(std::vector<std::uint8_t> samples, std::uint32_t maximum);
// An 8-bit truecolour PNG (with alpha when given) holding only IHDR, IDAT and IEND; `level` is the
// zlib compression level (-1: zlib's default, 1: fastest).
Result<std::vector<std::uint8_t>> encode_png(std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> rgb,
                                             std::optional<std::span<const std::uint8_t>> alpha, int level = -1);

struct PageImage {
    std::vector<std::uint8_t> bytes;
    std::string extension;
    std::uint64_t page = 0;  // 0-based, the first page in the order given where it was found
    std::uint32_t number = 0;
    std::uint16_t generation = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct ImageFailure {
    std::uint64_t page = 0;
    std::uint32_t number = 0;
    std::uint16_t generation = 0;
    std::string message;
};

struct PageImages {
    std::vector<PageImage> images;
    std::vector<ImageFailure> failures;
};

// Every image the chosen pages can draw, each taken up once; images whose shorter side is below
// min_side are skipped. Never fails as a whole.
PageImages export_all_images(const cos::Document& document, std::span<const std::uint64_t> pages,
                             std::uint32_t min_side);
// Appends the image ids of a resource dictionary and of the forms it names, depth first.
void collect_image_ids(const cos::Document& document, const cos::Dictionary& resources, std::uint64_t depth,
                       ObjectIdSet& visited, std::vector<cos::ObjectId>& out);

}  // namespace qw::create::extract
