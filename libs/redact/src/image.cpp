/*
 * Blanks the pixels of an image that fall under redaction areas and tells the caller whether to
 * keep the image, replace it or remove it whole. The image stream is checked for readable filters,
 * measured, decoded, changed in place and compressed again. Then its soft mask or stencil mask
 * goes through the same steps on its own pixel grid, placed by the same matrix. An image or mask
 * that cannot be laid out with certainty leads to removal of the whole image, so doubt removes
 * more and not less.
 */
#include "quirewell/redact/image.hpp"

#include <cmath>

#include "quirewell/filters/stream.hpp"

namespace qw::redact::image {

namespace {

// How the decoded samples lie in memory. Rows start on a byte boundary, and fill_bit is the value
// given to each bit of a blanked pixel.
struct Layout {
    std::uint64_t width = 0, height = 0;
    std::uint64_t bits_per_pixel = 0;
    std::uint64_t row_bytes = 0;
    int fill_bit = 0;
};

// A missing, zero or negative size gives none, which layout_of turns into an image that cannot be
// examined.
std::optional<std::uint64_t> positive_size(const cos::Dictionary& dict, cos::BytesView key) {
    auto v = dict.get_integer(key);
    if (!v || *v <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(*v);
}

// Components of a colour space; none for one that cannot be examined.
std::optional<std::uint64_t> components(const cos::Document& document, const cos::Object* space) {
    if (!space) return std::nullopt;
    auto resolved = document.resolve(*space);
    const cos::Name* name = resolved->as_name();
    const cos::Array* array = resolved->as_array();
    // A colour space is either a bare name or an array that starts with one, such as an ICCBased
    // entry with its profile stream.
    if (array) {
        if (array->empty()) return std::nullopt;
        name = (*array)[0].as_name();
    }
    if (!name) return std::nullopt;
    const auto& n = name->bytes;
    // An Indexed image stores one palette index per pixel, so it counts as one component whatever
    // its base space is.
    if (n == "DeviceGray" || n == "G" || n == "CalGray" || n == "Indexed" || n == "I" || n == "Separation") return 1;
    if (n == "DeviceRGB" || n == "RGB" || n == "CalRGB" || n == "Lab") return 3;
    if (n == "DeviceCMYK" || n == "CMYK") return 4;
    if (n == "ICCBased" && array && array->size() >= 2) {
        auto profile = document.resolve((*array)[1]);
        const auto* stream = profile->as_stream();
        if (!stream) return std::nullopt;
        // Only the component counts a profile can have; anything else cannot be laid out safely.
        auto count = stream->dict.get_integer("N");
        if (count && (*count == 1 || *count == 3 || *count == 4)) return static_cast<std::uint64_t>(*count);
    }
    return std::nullopt;
}

bool decodable_filters(const cos::Document& document, const cos::Dictionary& dict) {
    const auto* filter = dict.get("Filter");
    // Without a filter the data is stored raw and needs no decoding.
    if (!filter) return true;
    auto resolved = document.resolve(*filter);
    if (const auto* name = resolved->as_name()) return is_decodable_filter(name->bytes);
    if (const auto* array = resolved->as_array()) {
        // One unreadable filter in the chain makes the whole stream unreadable. An element that is
        // not a direct name counts as unreadable too.
        for (const auto& element : *array) {
            const auto* name = element.as_name();
            if (!name || !is_decodable_filter(name->bytes)) return false;
        }
        return true;
    }
    return false;
}

bool is_stencil(const cos::Dictionary& dict) {
    const auto* mask = dict.get("ImageMask");
    return mask && mask->as_bool() && *mask->as_bool();
}

std::optional<Layout> layout_of(const cos::Document& document, const cos::Dictionary& dict, bool soft_mask) {
    Layout l;
    auto w = positive_size(dict, "Width");
    auto h = positive_size(dict, "Height");
    // Each side is tested before the two are multiplied, which keeps the product within 64 bits.
    if (!w || !h || *w > kMaxImagePixels || *h > kMaxImagePixels || *w * *h > kMaxImagePixels) return std::nullopt;
    l.width = *w;
    l.height = *h;
    std::uint64_t comps = 1, bits = 1;
    if (is_stencil(dict) && !soft_mask) {
        const auto* decode = dict.get("Decode");
        auto resolved = decode ? document.resolve(*decode) : nullptr;
        const auto* array = resolved ? resolved->as_array() : nullptr;
        bool inverted = false;
        if (array && !array->empty()) {
            const auto& first = (*array)[0];
            inverted = (first.as_integer() && *first.as_integer() == 1) || (first.as_real() && *first.as_real() == 1.0);
        }
        // In a stencil mask a sample of 0 paints and 1 leaves the page as it is, unless Decode
        // starts with 1 and swaps them. The fill bit is the value that paints nothing.
        l.fill_bit = inverted ? 0 : 1;
    } else {
        // A soft mask is always one gray component, whatever its /ColorSpace says.
        auto c = soft_mask ? std::optional<std::uint64_t>(1) : components(document, dict.get("ColorSpace"));
        auto b = dict.get_integer("BitsPerComponent");
        if (!c || !b || !(*b == 1 || *b == 2 || *b == 4 || *b == 8 || *b == 16)) return std::nullopt;
        comps = *c;
        bits = static_cast<std::uint64_t>(*b);
    }
    // width <= 2^26, bits per pixel <= 64: no overflow below.
    l.bits_per_pixel = comps * bits;
    // Rounds a row up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes, and 10 RGB
    // pixels of 8 bits take 30.
    l.row_bytes = (l.bits_per_pixel * l.width + 7) / 8;
    if (l.row_bytes * l.height > kMaxImageBytes) return std::nullopt;
    return l;
}

// The box around the line through the pixel centres of one row. An unrotated row gives a box of no
// height, so it is widened slightly to have an extent in both directions.
content::Rect overlap_box(const content::Matrix& m, double v) {
    auto box = content::transform_rect(m, {0, v, 1, v});
    return {box.x0 - 0.01, box.y0 - 0.01, box.x1 + 0.01, box.y1 + 0.01};
}


// Sets the pixels whose centres lie in an area to the fill bit; returns how many.
std::uint64_t blank(std::vector<std::uint8_t>& data, const Layout& l, const content::Matrix& m,
                    std::span<const Area> areas) {
    std::uint64_t count = 0;
    for (std::uint64_t y = 0; y < l.height; ++y) {
        // Rows are stored from the top, while the unit square the matrix places has its origin at
        // the bottom. With 4 rows, row 0 has v = 0.875 and row 3 has v = 0.125.
        const double v = 1.0 - (static_cast<double>(y) + 0.5) / static_cast<double>(l.height);
        auto line = overlap_box(m, v);
        if (!overlaps_any(areas, line)) continue;
        for (std::uint64_t x = 0; x < l.width; ++x) {
            const double u = (static_cast<double>(x) + 0.5) / static_cast<double>(l.width);
            const double px = m[0] * u + m[2] * v + m[4];
            const double py = m[1] * u + m[3] * v + m[5];
            bool inside = false;
            // The edges are included, so a pixel whose centre lies exactly on the border of an
            // area is blanked.
            for (const auto& a : areas) inside = inside || (a.x0 <= px && px <= a.x1 && a.y0 <= py && py <= a.y1);
            if (!inside) continue;
            ++count;
            // The pixel's position in bits. With 2-byte rows of 1-bit pixels, x = 3 and y = 1 give
            // 3 + 16 = 19, which is byte 2 with mask 0x10.
            const std::uint64_t first = x * l.bits_per_pixel + y * 8 * l.row_bytes;
            // Samples under 8 bits share a byte with their neighbours, so the bits are set one at
            // a time and the others keep their value.
            for (std::uint64_t bit = first; bit < first + l.bits_per_pixel; ++bit) {
                auto& byte = data[bit / 8];
                const auto mask = static_cast<std::uint8_t>(0x80u >> (bit % 8));
                byte = l.fill_bit ? (byte | mask) : (byte & ~mask);
            }
        }
    }
    return count;
}

// Tells a stream that was examined and needed no change, with an empty member, from one that could
// not be examined, for which blank_stream returns none.
struct Blanked {
    std::optional<cos::Stream> stream;  // none when no pixel was blanked
};

// The stream with its pixels under the areas blanked; none when it cannot be examined.
std::optional<Blanked> blank_stream(const cos::Document& document, const cos::Stream& stream,
                                    const content::Matrix& ctm, std::span<const Area> areas, bool soft_mask) {
    if (!decodable_filters(document, stream.dict)) return std::nullopt;
    auto layout = layout_of(document, stream.dict, soft_mask);
    if (!layout) return std::nullopt;
    auto decoded = filters::decode_stream(stream, kMaxImageBytes);
    // The blanking loop writes by computed position without a bounds test, so data shorter than
    // the layout must be refused here.
    if (!decoded || decoded->size() < layout->row_bytes * layout->height) return std::nullopt;
    if (blank(*decoded, *layout, ctm, areas) == 0) return Blanked{};
    cos::Dictionary dict = stream.dict;
    // Both entries describe the old encoding and would not fit the newly compressed data.
    dict.remove("Length");
    dict.remove("DecodeParms");
    return Blanked{filters::compress_stream(std::move(dict), *decoded)};
}

}  // namespace

ImageRedaction redact_image(const cos::Document& document, const cos::Stream& image, const content::Matrix& ctm,
                            std::span<const Area> areas) {
    auto main = blank_stream(document, image, ctm, areas, false);
    if (!main) return RemoveWhole{};
    // A soft mask or stencil mask keeps the removed shape in its alpha: blank it on its own grid too.
    std::optional<cos::Stream> mask;
    std::string mask_key;
    // The soft mask comes first, and the break below means that Mask is not looked at when a soft
    // mask stream was handled.
    for (const char* key : {"SMask", "Mask"}) {
        const auto* entry = image.dict.get(key);
        if (!entry) continue;
        auto resolved = document.resolve(*entry);
        if (resolved->is_array() || resolved->is_null()) continue;  // colour-key masking keeps no shape
        const auto* stream = resolved->as_stream();
        if (!stream) return RemoveWhole{};
        const bool soft = std::string_view(key) == "SMask";
        if (!soft && !is_stencil(stream->dict)) return RemoveWhole{};
        auto blanked = blank_stream(document, *stream, ctm, areas, soft);
        if (!blanked) return RemoveWhole{};
        if (blanked->stream) {
            mask = std::move(blanked->stream);
            mask_key = key;
        }
        break;
    }
    if (!main->stream && !mask) return Unchanged{};
    cos::Stream out;
    if (main->stream) {
        out = std::move(*main->stream);
    } else {
        // Only the mask changed, so the image data is copied as stored, with its filters. The copy
        // is needed because the caller writes the new mask's reference into its dictionary.
        out = image;
        out.dict.remove("Length");
    }
    // The mask is not an object yet. The caller adds it and puts its reference under mask_key,
    // which is empty when there is no new mask.
    return Replaced{std::move(out), std::move(mask), std::move(mask_key)};
}

}  // namespace qw::redact::image
