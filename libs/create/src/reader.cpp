// Format detection, the JPEG marker scan and the JPEG 2000 readers: headers only, never decoding.
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "internal.hpp"

namespace qw::create {

using detail::be16;
using detail::be32;

std::string Error::display() const {
    return kind == Kind::File ? fmt::format("{}: {}", name, message) : message;
}

namespace detail {

// Multiplies the factors with overflow checks and gives nothing if the product overflows or passes
// kMaxCodecAlloc. Callers may use it purely as a size check before allocating.
std::optional<std::uint64_t> alloc_size(std::initializer_list<std::uint64_t> factors) {
    std::uint64_t total = 1;
    for (std::uint64_t f : factors) {
        if (__builtin_mul_overflow(total, f, &total)) return std::nullopt;
    }
    if (total > kMaxCodecAlloc) return std::nullopt;
    return total;
}

cos::Dictionary colour_dictionary(std::string_view colour_space, int bits) {
    cos::Dictionary dict;
    dict.set("ColorSpace", cos::Object::name(colour_space));
    dict.set("BitsPerComponent", cos::Object(bits));
    return dict;
}

}  // namespace detail

namespace {

constexpr std::string_view kUnknownFormat = "use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image";
constexpr std::uint32_t kMaxJp2Side = 100000;  // larger sizes are taken as damage

bool starts_with(std::span<const std::uint8_t> d, std::initializer_list<std::uint8_t> sig) {
    return d.size() >= sig.size() && std::equal(sig.begin(), sig.end(), d.begin());
}

// Walks the marker segments up to the first frame header and returns there, so the resolution and
// the Adobe marker count only if they come before it.
Result<ImportedImage> read_jpeg(std::string_view name, std::span<const std::uint8_t> d) {
    // Also keeps the subtraction in the loop condition from wrapping: p starts at 2 and never
    // passes d.size().
    if (d.size() <= 3) return std::unexpected(Error::file(name, "not a JPEG file"));
    double dpi_x = 72, dpi_y = 72;
    bool adobe = false;
    std::size_t p = 2;
    while (d.size() - p >= 4) {
        // Not at a marker, so move one byte at a time until the next 0xFF.
        if (d[p] != 0xFF) {
            ++p;
            continue;
        }
        const std::uint8_t code = d[p + 1];
        // These markers stand alone, with no length field after them.
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {
            p += 2;
            continue;
        }
        const std::size_t length = be16(d, p + 2);
        // The length counts its own two bytes but not the marker. With p = 2 and length 16, the
        // payload is the 14 bytes from 6 to 19 and the next marker is at 20.
        const std::size_t end = p + 2 + length;
        if (length < 2 || end > d.size()) return std::unexpected(Error::file(name, "truncated"));
        const auto payload = d.subspan(p + 4, length - 2);
        if (code == 0xE0) {
            // Twelve bytes reach to the end of the vertical density at offsets 10 and 11.
            if (payload.size() >= 12 && std::memcmp(payload.data(), "JFIF\0", 5) == 0) {
                const double hx = be16(payload, 8), vy = be16(payload, 10);
                if (hx != 0 && vy != 0) {
                    // Unit 1 is dots per inch and unit 2 dots per centimetre, so 118 becomes
                    // 299.72. Other units give only an aspect ratio, and 72 stays.
                    if (payload[7] == 1) {
                        dpi_x = hx;
                        dpi_y = vy;
                    } else if (payload[7] == 2) {
                        dpi_x = hx * 2.54;
                        dpi_y = vy * 2.54;
                    }
                }
            }
        } else if (code == 0xEE) {
            if (payload.size() >= 5 && std::memcmp(payload.data(), "Adobe", 5) == 0) adobe = true;
        } else if (code == 0xDA) {
            // Compressed scan data starts here. No frame header has been seen, so the result is
            // "no image size".
            break;
        } else if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            // The frame header holds the precision in byte 0, the height in 1 and 2, the width in
            // 3 and 4, and the component count in byte 5.
            if (payload.size() <= 5) return std::unexpected(Error::file(name, "bad frame header"));
            const std::uint32_t height = be16(payload, 1), width = be16(payload, 3);
            if (width == 0 || height == 0) break;
            const int components = payload[5];
            std::string_view space;
            switch (components) {
                case 1: space = "DeviceGray"; break;
                case 3: space = "DeviceRGB"; break;
                case 4: space = "DeviceCMYK"; break;
                default:
                    return std::unexpected(
                        Error::file(name, fmt::format("{} colour components are not supported", components)));
            }
            ImportedImage image;
            // Adobe software stores CMYK inverted in JPEG files. The Decode array 1 0, repeated
            // for the four components, turns the values back when the page is drawn.
            if (components == 4 && adobe) {
                cos::Array decode;
                for (int i = 0; i < 4; ++i) {
                    decode.emplace_back(1);
                    decode.emplace_back(0);
                }
                image.dictionary.set("Decode", cos::Object(std::move(decode)));
            }
            image.dictionary.set("ColorSpace", cos::Object::name(space));
            image.dictionary.set("BitsPerComponent", cos::Object(8));
            image.dictionary.set("Filter", cos::Object::name("DCTDecode"));
            // The file is stored byte for byte, so the picture loses no quality and the DCTDecode
            // filter reads it as it is.
            image.data.assign(d.begin(), d.end());
            image.width = width;
            image.height = height;
            image.dpi_x = dpi_x;
            image.dpi_y = dpi_y;
            image.encoded = true;
            return image;
        }
        p = end;
    }
    return std::unexpected(Error::file(name, "no image size"));
}

// Gives the first match or null. The pointer leads into the caller's vector, which must outlive
// it.
const Jp2Box* find_box(const std::vector<Jp2Box>& boxes, std::string_view type) {
    for (const Jp2Box& box : boxes) {
        if (box.type == type) return &box;
    }
    return nullptr;
}

// Pixels per inch from a resd/resc payload, or 72 × 72.
std::pair<double, double> jp2_resolution(const std::vector<Jp2Box>& header) {
    const Jp2Box* res = find_box(header, "res ");
    if (!res) return {72, 72};
    for (const Jp2Box& box : jp2_boxes(res->payload)) {
        if (box.type != "resd" && box.type != "resc") continue;
        const auto p = box.payload;
        // Two fractions of four bytes each and two exponent bytes.
        if (p.size() < 10) break;
        const double vrn = be16(p, 0), vrd = be16(p, 2), hrn = be16(p, 4), hrd = be16(p, 6);
        // The exponents are signed bytes: 0xFE means -2.
        const int vre = static_cast<std::int8_t>(p[8]), hre = static_cast<std::int8_t>(p[9]);
        // The file gives points per metre as a fraction times a power of ten: 11811 / 1 × 10^0 ×
        // 0.0254 is just under 300 per inch. A zero denominator yields 0, which fails the test
        // below and leads to 72 × 72.
        const double v = vrd == 0 ? 0 : vrn / vrd * std::pow(10.0, vre) * 0.0254;
        const double h = hrd == 0 ? 0 : hrn / hrd * std::pow(10.0, hre) * 0.0254;
        // The box stores vertical before horizontal, while the result is horizontal first.
        if (v > 1 && h > 1) return {h, v};
        break;
    }
    return {72, 72};
}

}  // namespace

// Splits one level of boxes; a box that holds others is opened by calling this again on its
// payload. The payloads are views into data, so data must outlive the result. Damage ends the list
// early instead of raising an error.
std::vector<Jp2Box> jp2_boxes(std::span<const std::uint8_t> data) {
    std::vector<Jp2Box> boxes;
    std::size_t at = 0;
    while (data.size() - at >= 8) {
        std::uint64_t length = be32(data, at);
        std::string type(reinterpret_cast<const char*>(data.data() + at + 4), 4);
        std::size_t header = 8;
        // Length 1 announces a 64-bit length after the type, which makes the header 16 bytes.
        // Length 0 means the box runs to the end of the data.
        if (length == 1) {
            if (data.size() - at < 16) break;
            length = (std::uint64_t{be32(data, at + 8)} << 32) | be32(data, at + 12);
            header = 16;
        } else if (length == 0) {
            length = data.size() - at;
        }
        std::uint64_t end = 0;
        // A box that claims more than is left, or whose end overflows, is cut at the end of the
        // data.
        if (__builtin_add_overflow(std::uint64_t{at}, length, &end) || end > data.size()) end = data.size();
        // A length below the header size would make the payload size wrap. Past this line, at
        // grows with each round, so the loop ends.
        if (length < header || end <= at) break;
        boxes.push_back({std::move(type), data.subspan(at + header, end - at - header)});
        at = end;
    }
    return boxes;
}

// Takes the size from a bare codestream or from the ihdr box. No ColorSpace is set, because PDF
// lets a JPXDecode image carry its own.
Result<ImportedImage> read_jpeg2000(std::string_view name, std::span<const std::uint8_t> d) {
    ImportedImage image;
    std::uint32_t width = 0, height = 0;
    if (starts_with(d, {0xFF, 0x4F, 0xFF, 0x51})) {
        if (d.size() < 24) return std::unexpected(Error::file(name, "a damaged JPEG 2000 codestream"));
        const std::uint32_t xsiz = be32(d, 8), ysiz = be32(d, 12), xo = be32(d, 16), yo = be32(d, 20);
        // Keeps both subtractions from wrapping. The image is the grid minus its offset: 1100 with
        // offset 100 gives 1000.
        if (!(xo < xsiz && yo < ysiz)) return std::unexpected(Error::file(name, "a damaged JPEG 2000 codestream"));
        width = xsiz - xo;
        height = ysiz - yo;
    } else {
        const auto top = jp2_boxes(d);
        const Jp2Box* jp2h = find_box(top, "jp2h");
        if (!jp2h) return std::unexpected(Error::file(name, "a JPEG 2000 file without a header"));
        const auto header = jp2_boxes(jp2h->payload);
        const Jp2Box* ihdr = find_box(header, "ihdr");
        if (!ihdr) return std::unexpected(Error::file(name, "a JPEG 2000 file without image size"));
        std::tie(image.dpi_x, image.dpi_y) = jp2_resolution(header);
        if (ihdr->payload.size() < 8) return std::unexpected(Error::file(name, "bad image header"));
        // The ihdr box stores the height before the width.
        height = be32(ihdr->payload, 0);
        width = be32(ihdr->payload, 4);
    }
    if (width < 1 || width > kMaxJp2Side || height < 1 || height > kMaxJp2Side)
        return std::unexpected(Error::file(name, "unusual JPEG 2000 image size"));
    image.dictionary.set("Filter", cos::Object::name("JPXDecode"));
    image.data.assign(d.begin(), d.end());
    image.width = width;
    image.height = height;
    image.encoded = true;
    return image;
}

// Picks the reader from the leading bytes; the name serves only for messages, so a JPEG called
// .png still works. Only TIFF can give more than one image.
Result<std::vector<ImportedImage>> read_image_file(std::string_view name, std::span<const std::uint8_t> d) {
    auto one = [](Result<ImportedImage> r) -> Result<std::vector<ImportedImage>> {
        if (!r) return std::unexpected(std::move(r.error()));
        std::vector<ImportedImage> list;
        list.push_back(std::move(*r));
        return list;
    };
    if (starts_with(d, {0xFF, 0xD8})) return one(read_jpeg(name, d));
    if (starts_with(d, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) return one(detail::read_png(name, d));
    // The two byte orders of TIFF, little-endian first.
    if (starts_with(d, {0x49, 0x49, 0x2A, 0x00}) || starts_with(d, {0x4D, 0x4D, 0x00, 0x2A}))
        return detail::read_tiff(name, d);
    if (starts_with(d, {0x42, 0x4D})) return one(decode_with_codec(name, d, CodecFormat::Bmp));
    if (starts_with(d, {'G', 'I', 'F', '8', '7', 'a'}) || starts_with(d, {'G', 'I', 'F', '8', '9', 'a'}))
        return one(decode_with_codec(name, d, CodecFormat::Gif));
    if (starts_with(d, {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A}) ||
        starts_with(d, {0xFF, 0x4F, 0xFF, 0x51}))
        return one(read_jpeg2000(name, d));
    return std::unexpected(Error::file(name, kUnknownFormat));
}

Result<ImportedImage> decode_with_codec(std::string_view name, std::span<const std::uint8_t> data,
                                        CodecFormat format) {
    return format == CodecFormat::Bmp ? detail::read_bmp(name, data) : detail::read_gif(name, data);
}

}  // namespace qw::create
