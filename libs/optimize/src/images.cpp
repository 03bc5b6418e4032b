/*
 * Turns an image stream into plain 8-bit samples, resizes such samples, and packs them into a new
 * stream. classify_image_filters picks the decoder, and decode_image_samples returns exactly width
 * x height x components bytes, which is the size resample_samples and the JPEG encoder insist on.
 * Failures come back as an empty optional, so a caller can keep the image it already has.
 */
#include "quirewell/optimize/images.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include <stb_image_resize.h>

#include "jpeg.hpp"
#include "quirewell/filters/stream.hpp"

namespace qw::optimize {
namespace {

// The short forms at the end are the abbreviations PDF allows for inline images; both spellings
// are accepted.
constexpr std::array<std::string_view, 10> kLosslessFilters = {
    "FlateDecode", "LZWDecode", "ASCII85Decode", "ASCIIHexDecode", "RunLengthDecode", "Fl", "LZW", "A85", "AHx", "RL",
};

bool is_lossless(std::string_view name) {
    return std::ranges::find(kLosslessFilters, name) != kLosslessFilters.end();
}

bool is_dct(std::string_view name) { return name == "DCTDecode" || name == "DCT"; }

// /Width or /Height: an Integer or an integral finite Real, as stored (a Reference is not followed).
std::optional<std::int64_t> dimension(const cos::Dictionary& dict, std::string_view key) {
    const cos::Object* value = dict.get(key);
    if (!value) return std::nullopt;
    return cos::integer_value(*value);
}

}  // namespace

// Sorts a filter chain by what can be decoded here. No Filter and an empty array both count as
// Lossless, [DCTDecode] is Jpeg, and [FlateDecode DCTDecode] is Unsupported because JPEG is
// accepted only as the sole filter.
FilterClass classify_image_filters(const cos::Dictionary& dict) {
    const cos::Object* filter = dict.get("Filter");
    if (!filter) return FilterClass::Lossless;
    if (const cos::Name* name = filter->as_name()) {
        if (is_lossless(name->bytes)) return FilterClass::Lossless;
        if (is_dct(name->bytes)) return FilterClass::Jpeg;
        return FilterClass::Unsupported;
    }
    if (const cos::Array* array = filter->as_array()) {
        // This pass must come first: the code below dereferences as_name() on the elements without
        // a null check.
        for (const cos::Object& element : *array)
            if (!element.is_name()) return FilterClass::Unsupported;
        if (array->size() == 1 && is_dct(array->front().as_name()->bytes)) return FilterClass::Jpeg;
        for (const cos::Object& element : *array)
            if (!is_lossless(element.as_name()->bytes)) return FilterClass::Unsupported;
        return FilterClass::Lossless;
    }
    return FilterClass::Unsupported;
}

// Takes 1 or 3 components and assumes 8 bits per sample; BitsPerComponent is not looked at here,
// so callers check it beforehand.
std::optional<Samples> decode_image_samples(const cos::Stream& image, int components) {
    if (components != 1 && components != 3) return std::nullopt;
    const auto width = dimension(image.dict, "Width");
    const auto height = dimension(image.dict, "Height");
    if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    const auto w = static_cast<std::uint64_t>(*width);
    const auto h = static_cast<std::uint64_t>(*height);
    // Each side is at most 2^30 here, so the product cannot wrap.
    if (w > kMaxDecodedImage || h > kMaxDecodedImage) return std::nullopt;
    const std::uint64_t needed = w * h * static_cast<std::uint64_t>(components);
    if (needed > kMaxDecodedImage) return std::nullopt;
    switch (classify_image_filters(image.dict)) {
    case FilterClass::Unsupported:
        return std::nullopt;
    case FilterClass::Lossless: {
        auto decoded = filters::decode_stream(image, kMaxDecodedImage);
        // Short data is refused and surplus bytes are cut off. A 4x2 RGB image needs 24 bytes: 23
        // fail, and 25 are trimmed to 24 so that later exact size checks pass.
        if (!decoded || decoded->size() < needed) return std::nullopt;
        decoded->resize(needed);
        return std::move(*decoded);
    }
    case FilterClass::Jpeg:
        return jpeg::decode(image.bytes(), components, w, h, kMaxJpegMemory);
    }
    return std::nullopt;
}

std::optional<cos::Stream> encode_image_samples(const cos::Dictionary& dict, std::span<const std::uint8_t> samples,
                                                int components, std::uint32_t width, std::uint32_t height,
                                                Compression compression, std::uint8_t quality, bool was_jpeg) {
    // Starting from a copy keeps entries such as ColorSpace and SMask. The keys removed next
    // describe the old encoded data and would be wrong for the new bytes.
    cos::Dictionary out = dict;
    for (std::string_view key : {"Filter", "DecodeParms", "Length", "DL"}) out.remove(key);
    out.set("Width", cos::Object(std::int64_t{width}));
    out.set("Height", cos::Object(std::int64_t{height}));
    out.set("BitsPerComponent", cos::Object(8));
    // Retain keeps the kind of encoding: a JPEG source is written as JPEG again, anything else
    // goes through compress_stream.
    bool use_jpeg = compression == Compression::Jpeg || (compression == Compression::Retain && was_jpeg);
    if (!use_jpeg) return filters::compress_stream(std::move(out), samples);
    // Retain ignores the quality argument and uses 80. Otherwise the value is clamped to 1..100,
    // so 0 becomes 1 and 250 becomes 100.
    const int q = compression == Compression::Retain ? 80 : std::clamp<int>(quality, 1, 100);
    if (width > kMaxJpegDimension || height > kMaxJpegDimension) return std::nullopt;
    auto encoded = jpeg::encode(samples, components, width, height, q);
    if (!encoded) return std::nullopt;
    out.set("Filter", cos::Object::name("DCTDecode"));
    return cos::Stream{std::move(out), cos::make_shared_bytes(std::move(*encoded))};
}

std::optional<Samples> resample_samples(std::span<const std::uint8_t> samples, int components, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t new_width, std::uint32_t new_height) {
    if (components != 1 && components != 3) return std::nullopt;
    if (width == 0 || height == 0 || new_width == 0 || new_height == 0) return std::nullopt;
    const auto c = static_cast<std::uint64_t>(components);
    // The buffer must match the stated size exactly, since stbir_resize reads by width, height and
    // stride and is never told the buffer's length.
    if (samples.size() != std::uint64_t{width} * height * c) return std::nullopt;
    // An enlarging option could ask for any size; the result obeys the same pixel limit as its source.
    if (std::uint64_t{new_width} * new_height > kMaxImagePixels) return std::nullopt;
    constexpr std::uint64_t kIntMax = std::numeric_limits<int>::max();
    // stbir_resize takes its row strides as int. A width of 800,000,000 fits an int, but with 3
    // components the stride would be 2,400,000,000, above 2,147,483,647.
    if (std::uint64_t{width} * c > kIntMax || std::uint64_t{new_width} * c > kIntMax) return std::nullopt;
    Samples out(std::uint64_t{new_width} * new_height * c);
    // Strides are in bytes, which equals samples per row for 8-bit data. The linear colour space
    // setting makes the filter work on the stored values without gamma conversion, and no channel
    // is treated as alpha.
    const int ok = stbir_resize(samples.data(), static_cast<int>(width), static_cast<int>(height),
                                static_cast<int>(width * c), out.data(), static_cast<int>(new_width),
                                static_cast<int>(new_height), static_cast<int>(new_width * c), STBIR_TYPE_UINT8,
                                components, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                                STBIR_FILTER_CATMULLROM, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace qw::optimize
