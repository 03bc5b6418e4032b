// One image XObject to a JPEG (as stored) or a PNG file.
#include <algorithm>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/create/extract.hpp"
#include "quirewell/filters/stream.hpp"

namespace qw::create::extract {

namespace {

using Kind = ImageColourSpace::Kind;
using u128 = unsigned __int128;

std::unexpected<Error> fail(std::string_view message) { return std::unexpected(Error::text(message)); }

bool supported_bits(std::uint64_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// Largest value a sample can have after unpack_samples. Bits are capped at 8 because 16-bit
// samples are cut to their high byte there: 4 bits give 15, 16 bits give 255.
std::uint32_t max_value(std::uint64_t bits) { return (1u << std::min<std::uint64_t>(bits, 8)) - 1; }

// A missing entry counts as 0. A negative one turns into a huge unsigned number, so products of
// these sizes need more than 64 bits.
std::uint64_t direct_size(const cos::Dictionary& dict, cos::BytesView key) {
    return static_cast<std::uint64_t>(dict.get_integer(key).value_or(0));
}

// Runs the stream's filters with kMaxDecodedImage as the limit and turns a filter error into this
// library's text error.
Result<std::vector<std::uint8_t>> decode(const cos::Stream& stream) {
    auto data = filters::decode_stream(stream, kMaxDecodedImage);
    if (!data) return fail(cos::to_string(data.error()));
    return std::move(*data);
}

// Accepts the short names as well as the full ones. The Gray returned along with found = false is
// only a filler, so callers must test found first.
Kind device_kind(std::string_view name, bool& found) {
    found = true;
    if (name == "G" || name == "DeviceGray" || name == "CalGray") return Kind::Gray;
    if (name == "RGB" || name == "DeviceRGB" || name == "CalRGB") return Kind::Rgb;
    if (name == "CMYK" || name == "DeviceCMYK") return Kind::Cmyk;
    found = false;
    return Kind::Gray;
}

std::string not_yet(std::string_view name) {
    // A name holds raw bytes from the file, which needn't be valid UTF-8, hence the lossy
    // conversion before it enters a message.
    return fmt::format("{} images can't be exported yet", cos::utf8_lossy(name));
}

// Handles a plain name or an array whose first element names the family. Only an indexed space
// recurses, for its base, and depth bounds that recursion when a damaged file nests or loops. A
// null value is an ordinary error here, so callers may pass a failed lookup straight in.
Result<ImageColourSpace> colour_space(const cos::Document& doc, const cos::Object* value, int depth) {
    if (!value) return fail("the image has no colour space");
    if (depth > kMaxColourSpaceDepth) return fail("a damaged colour space");
    // holder keeps the resolved object alive while v, array and family refer into it.
    const cos::ObjectRef holder = doc.resolve(*value);
    const cos::Object& v = *holder;
    if (const auto* name = v.as_name()) {
        bool found = false;
        const Kind kind = device_kind(name->bytes, found);
        if (!found) return fail(not_yet(name->bytes));
        return ImageColourSpace{kind, {}, Kind::Gray};
    }
    const cos::Array* array = v.as_array();
    if (!array || array->empty() || !(*array)[0].is_name()) return fail("a damaged colour space");
    const std::string_view family = (*array)[0].as_name()->bytes;
    if (family == "CalGray") return ImageColourSpace{Kind::Gray, {}, Kind::Gray};
    if (family == "CalRGB") return ImageColourSpace{Kind::Rgb, {}, Kind::Gray};
    if (family == "ICCBased") {
        const cos::ObjectRef profile = array->size() > 1 ? doc.resolve((*array)[1]) : nullptr;
        if (!profile || !profile->is_stream()) return fail("a damaged ICC colour space");
        // The profile itself isn't interpreted; its component count N alone picks the device
        // space, with 3 read as RGB. A missing N becomes 0 and ends in the default case.
        switch (profile->as_stream()->dict.get_integer("N").value_or(0)) {
            case 1: return ImageColourSpace{Kind::Gray, {}, Kind::Gray};
            case 3: return ImageColourSpace{Kind::Rgb, {}, Kind::Gray};
            case 4: return ImageColourSpace{Kind::Cmyk, {}, Kind::Gray};
            default: return fail("an ICC colour space with an unusual number of components");
        }
    }
    if (family == "I" || family == "Indexed") {
        auto base = colour_space(doc, array->size() > 1 ? &(*array)[1] : nullptr, depth + 1);
        if (!base) return std::unexpected(base.error());
        // to_rgb turns a table entry directly into colour by its base kind, so the base can't
        // itself be a table.
        if (base->kind == Kind::Indexed) return fail("nested indexed colour spaces aren't valid");
        const cos::ObjectRef table = array->size() > 3 ? doc.resolve((*array)[3]) : nullptr;
        ImageColourSpace out{Kind::Indexed, {}, base->kind};
        // The table may be a string or a filtered stream. Its length isn't checked against the
        // number of colours here; to_rgb tests each index instead.
        if (table && table->is_string()) {
            const cos::Bytes& bytes = table->as_string()->bytes;
            out.lookup.assign(bytes.begin(), bytes.end());
        } else if (table && table->is_stream()) {
            auto data = decode(*table->as_stream());
            if (!data) return std::unexpected(data.error());
            out.lookup = std::move(*data);
        } else {
            return fail("an indexed colour space without a lookup table");
        }
        return out;
    }
    return fail(not_yet(family));
}

// Compares the first two /Decode numbers; a missing or non-number element is lower than any number.
bool decode_inverted(const cos::Document& doc, const cos::Dictionary& dict) {
    const cos::Resolved decode = doc.lookup(dict.get("Decode"));
    const cos::Array* array = decode->as_array();
    if (!array) return false;
    const auto element = [&](std::size_t i) -> std::optional<double> {
        if (i >= array->size()) return std::nullopt;
        const cos::Object& e = (*array)[i];
        if (const auto* n = e.as_integer()) return static_cast<double>(*n);
        if (const auto* r = e.as_real()) return *r;
        return std::nullopt;
    };
    // [0 1] is not inverted and [1 0] is. An array with only a first number counts as inverted,
    // and one without a usable first number doesn't.
    const auto first = element(0);
    const auto second = element(1);
    if (!first) return false;
    if (!second) return true;
    return *first > *second;
}

// Both inputs must be at most 255, or the unsigned subtractions wrap. Ink 51 with black 0 gives
// 204 * 255 / 255 = 204, and full black gives 0 whatever the ink.
std::uint8_t cmyk_channel(std::uint32_t c, std::uint32_t k) { return static_cast<std::uint8_t>((255 - c) * (255 - k) / 255); }

// Builds three bytes per pixel from samples that unpack_samples has already spread to one per
// byte. Gray, RGB and CMYK values go through a scaling table, while indexed samples stay raw
// because they are positions in the lookup table.
std::vector<std::uint8_t> to_rgb(const std::vector<std::uint8_t>& samples, const ImageColourSpace& space,
                                 std::uint64_t bits, bool inverted, std::uint64_t pixels) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(pixels * 3);
    const std::uint32_t max = max_value(bits);
    std::uint8_t scaled[256];
    for (std::uint32_t s = 0; s < 256; ++s) {
        // The division is exact for each supported depth, as 1, 3, 15 and 255 all divide 255: a
        // 4-bit 10 becomes 2550 / 15 = 170. The min only keeps table slots above max, which no
        // unpacked sample reaches, within a byte.
        const std::uint32_t v = std::min<std::uint32_t>(s, max) * 255 / max;
        scaled[s] = static_cast<std::uint8_t>(inverted ? 255 - v : v);
    }
    const std::size_t n = samples.size();
    switch (space.kind) {
        case Kind::Gray:
            for (std::size_t i = 0; i < n; ++i) rgb.insert(rgb.end(), 3, scaled[samples[i]]);
            break;
        case Kind::Rgb:
            // The i + 3 <= n test drops an incomplete last group instead of reading past the
            // samples.
            for (std::size_t i = 0; i + 3 <= n; i += 3)
                for (int c = 0; c < 3; ++c) rgb.push_back(scaled[samples[i + c]]);
            break;
        case Kind::Cmyk: {
            // scaled[] already holds 255 - v when inverted, so both cases share the formula on the
            // plain values: inverted, (255 - (255 - C)) (255 - (255 - K)) / 255 = C × K / 255.
            for (std::size_t i = 0; i + 4 <= n; i += 4) {
                const std::uint32_t k = scaled[samples[i + 3]];
                for (int c = 0; c < 3; ++c) rgb.push_back(cmyk_channel(scaled[samples[i + c]], k));
            }
            break;
        }
        case Kind::Indexed: {
            const std::size_t width = space.base == Kind::Gray ? 1 : space.base == Kind::Rgb ? 3 : 4;
            const auto& table = space.lookup;
            for (std::size_t i = 0; i < n; ++i) {
                // Entries lie back to back, width bytes each: with an RGB base, sample 5 starts at
                // byte 15.
                const std::size_t at = std::size_t{samples[i]} * width;
                std::uint8_t e[4] = {0, 0, 0, 0};
                // An index past the table leaves e at zero, which comes out black for a Gray or
                // RGB base and white for CMYK, where zero means no ink.
                if (at + width <= table.size()) std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(at), width, e);
                if (space.base == Kind::Gray)
                    rgb.insert(rgb.end(), 3, e[0]);
                else if (space.base == Kind::Rgb)
                    rgb.insert(rgb.end(), e, e + 3);
                else
                    for (int c = 0; c < 3; ++c) rgb.push_back(cmyk_channel(e[c], e[3]));
            }
            break;
        }
    }
    return rgb;
}

// The alpha plane of a qualifying soft mask; none, silently, in every other case.
std::optional<std::vector<std::uint8_t>> soft_mask(const cos::Document& doc, const cos::Dictionary& dict,
                                                   std::uint64_t width, std::uint64_t height) {
    const cos::Object* entry = dict.get("SMask");
    if (!entry || !entry->is_reference()) return std::nullopt;
    const cos::ObjectRef object = doc.get(entry->as_reference()->number);
    const cos::Stream* mask = object ? object->as_stream() : nullptr;
    if (!mask) return std::nullopt;
    const auto w = mask->dict.get_integer("Width");
    const auto h = mask->dict.get_integer("Height");
    // The mask must match the image pixel for pixel, since its samples are used as the alpha plane
    // without resampling.
    if (!w || !h || static_cast<std::uint64_t>(*w) != width || static_cast<std::uint64_t>(*h) != height)
        return std::nullopt;
    const auto bits = static_cast<std::uint64_t>(mask->dict.get_integer("BitsPerComponent").value_or(8));
    // The filters are checked before decoding, so a mask held in one of the refused image codecs
    // is dropped rather than failing the export.
    if (!supported_bits(bits) || !filters_are_decodable(filter_names(mask->dict))) return std::nullopt;
    auto data = filters::decode_stream(*mask, kMaxDecodedImage);
    if (!data) return std::nullopt;
    auto samples = unpack_samples(*data, width, height, 1, bits);
    if (!samples) return std::nullopt;
    // Brings the mask to the 0 to 255 range; a 1-bit mask becomes 0 or 255. max_value is never 0
    // for the supported depths, as the division requires.
    return scale_samples(std::move(*samples), max_value(bits));
}

}  // namespace

// Samples stored per pixel. An indexed pixel holds a single index however many components its base
// has, so it falls under the default of 1.
std::uint64_t ImageColourSpace::components() const {
    switch (kind) {
        case Kind::Rgb: return 3;
        case Kind::Cmyk: return 4;
        default: return 1;
    }
}

Result<ImageColourSpace> image_colour_space(const cos::Document& document, const cos::Object* value) {
    return colour_space(document, value, 0);
}

// Returns the names in file order, which is the order the filters are undone, so the last one is
// the codec nearest to the pixels. A single name gives one element, no filter gives an empty list,
// and array elements that aren't names are skipped.
std::vector<cos::Bytes> filter_names(const cos::Dictionary& dictionary) {
    std::vector<cos::Bytes> names;
    const cos::Object* filter = dictionary.get("Filter");
    if (!filter) return names;
    if (const auto* name = filter->as_name()) {
        names.push_back(name->bytes);
    } else if (const auto* array = filter->as_array()) {
        for (const cos::Object& element : *array)
            if (const auto* n = element.as_name()) names.push_back(n->bytes);
    }
    return names;
}

// An empty list passes, so an unfiltered mask is accepted.
bool filters_are_decodable(std::span<const cos::Bytes> names) {
    return std::ranges::none_of(names, [](const cos::Bytes& n) {
        return n == "JBIG2Decode" || n == "JPXDecode" || n == "DCTDecode" || n == "CCITTFaxDecode";
    });
}

// Spreads packed samples to one byte each without scaling them, and returns nothing when data is
// too short. Zero width or height gives an empty vector instead, so callers can tell an empty
// image from a truncated one.
std::optional<std::vector<std::uint8_t>> unpack_samples(std::span<const std::uint8_t> data, std::uint64_t width,
                                                        std::uint64_t height, std::uint64_t components,
                                                        std::uint64_t bits) {
    // 128-bit products: the sizes come from the file and must not wrap.
    const u128 per_row = u128{width} * components;
    // Each row starts on a new byte: 10 one-bit samples take (10 + 7) / 8 = 2 bytes.
    const u128 stride = (per_row * bits + 7) / 8;
    // Comparing against size / height means a passing stride * height fits in the data, so the
    // narrowing casts and row pointers below stay in range. For 10 rows of 2 bytes, 19 bytes give
    // 19 / 10 = 1 and are refused, while 20 pass.
    if (height != 0 && stride > u128{data.size()} / height) return std::nullopt;
    if (per_row * height == 0) return std::vector<std::uint8_t>{};
    const auto row_bytes = static_cast<std::size_t>(stride);
    const auto count = static_cast<std::size_t>(per_row);
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(per_row * height));
    for (std::uint64_t y = 0; y < height; ++y) {
        const std::uint8_t* row = data.data() + y * row_bytes;
        if (bits == 8) {
            out.insert(out.end(), row, row + count);
        } else if (bits == 16) {
            // 16-bit samples are stored high byte first, so index 2 * k keeps the upper eight
            // bits.
            for (std::size_t k = 0; k < count; ++k) out.push_back(row[2 * k]);
        } else {
            const unsigned b = static_cast<unsigned>(bits);
            const unsigned mask = (1u << b) - 1;
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t bit = k * b;
                // Samples fill a byte from the top: at 2 bits, k = 1 starts at bit 2 and is
                // shifted right by 8 - 2 - 2 = 4.
                out.push_back(static_cast<std::uint8_t>((row[bit / 8] >> (8 - b - bit % 8)) & mask));
            }
        }
    }
    return out;
}

// maximum must not be 0, and samples must not exceed it or the result no longer fits a byte. The
// vector is taken by value, so a caller that moves its samples in has them rewritten in place.
std::vector<std::uint8_t> scale_samples(std::vector<std::uint8_t> samples, std::uint32_t maximum) {
    for (std::uint8_t& v : samples) v = static_cast<std::uint8_t>(std::uint64_t{v} * 255 / maximum);
    return samples;
}

// Looks the object up by number alone and insists on an image stream before handing over. object
// stays in scope for the whole call because stream points into it.
Result<ExtractedImage> export_image(const cos::Document& document, cos::ObjectId id) {
    const cos::ObjectRef object = document.get(id.number);
    const cos::Stream* stream = object ? object->as_stream() : nullptr;
    if (!stream) return fail("not an image");
    const cos::Object* subtype = stream->dict.get("Subtype");
    if (!subtype || !subtype->is_name("Image")) return fail("not an image");
    return export_image_stream(document, *stream);
}

// Picks the output by the last filter: a lone JPEG filter means the stored bytes are returned as
// they are, and the refused codecs end early. Everything else is decoded, unpacked, converted to
// RGB and written as PNG, with the soft mask as alpha if it qualifies. The JPEG path returns
// before size, colour space, Decode or mask are looked at.
Result<ExtractedImage> export_image_stream(const cos::Document& document, const cos::Stream& stream) {
    const cos::Dictionary& dict = stream.dict;
    const std::vector<cos::Bytes> names = filter_names(dict);
    if (!names.empty()) {
        const cos::Bytes& last = names.back();
        if (last == "JPXDecode") return fail("JPEG 2000 images can't be exported yet");
        if (last == "JBIG2Decode") return fail("JBIG2 images can't be exported yet");
        if (last == "CCITTFaxDecode" || last == "CCF") return fail("CCITT fax images can't be exported yet");
        if (last == "DCTDecode" || last == "DCT") {
            // With another filter in front, the stored bytes wouldn't be a JPEG file by
            // themselves.
            if (names.size() > 1) return fail("JPEG images inside other filters can't be exported yet");
            const auto raw = stream.bytes();
            return ExtractedImage{"jpg", {raw.begin(), raw.end()}};
        }
    }
    const std::uint64_t width = direct_size(dict, "Width");
    const std::uint64_t height = direct_size(dict, "Height");
    // The limit is tested before decoding, and in 128 bits so that a huge side can't wrap to a
    // small product.
    if (u128{width} * height > kMaxExportPixels) return fail(fmt::format("{} × {} is too large to export", width, height));

    auto data = decode(stream);
    if (!data) return std::unexpected(data.error());

    const cos::Resolved image_mask = document.lookup(dict.get("ImageMask"));
    // A stencil mask always has one bit per sample and no colour space of its own, so both
    // dictionary entries are ignored for it.
    const bool stencil = image_mask->as_bool() && *image_mask->as_bool();
    const std::uint64_t bits =
        stencil ? 1 : static_cast<std::uint64_t>(dict.get_integer("BitsPerComponent").value_or(8));
    // A negative depth was cast to a huge unsigned value, so it fails this test as well.
    if (!supported_bits(bits)) return fail(fmt::format("{} bits per component isn't supported", bits));

    ImageColourSpace space;
    if (!stencil) {
        auto found = image_colour_space(document, dict.get("ColorSpace"));
        if (!found) return std::unexpected(found.error());
        space = std::move(*found);
    }
    auto samples = unpack_samples(*data, width, height, space.components(), bits);
    if (!samples) return fail("the image data is shorter than its size says");
    *data = {};

    // A stencil flips the meaning of Decode: without the entry, sample 0 scales to 255 and 1 to 0,
    // and [1 0] turns that round. Indexed images are left out because their samples are table
    // positions, not intensities.
    const bool inverted = space.kind != Kind::Indexed && (decode_inverted(document, dict) != stencil);
    const std::vector<std::uint8_t> rgb = to_rgb(*samples, space, bits, inverted, width * height);
    *samples = {};
    const auto alpha = soft_mask(document, dict, width, height);
    // The span only views alpha, which therefore has to live until the encoder returns.
    auto png = encode_png(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), rgb,
                          alpha ? std::optional<std::span<const std::uint8_t>>(*alpha) : std::nullopt);
    if (!png) return std::unexpected(png.error());
    return ExtractedImage{"png", std::move(*png)};
}

}  // namespace qw::create::extract
