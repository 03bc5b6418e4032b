/*
 * Builds a complete sRGB ICC profile in memory and wraps it in a PDF/A output intent. The put
 * helpers append big-endian values to a growing byte buffer, the icc_ functions use them to make
 * the data of one tag each, and srgb_icc_profile lays header, tag table and tag data behind one
 * another. Nothing in the profile varies between calls, so its bytes are the same each time.
 * add_srgb_output_intent compresses it, adds it to the document and returns the list of intents
 * for the caller to store.
 */
#include "quirewell/preflight/icc.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "objects.hpp"
#include "quirewell/filters/stream.hpp"

namespace qw::preflight {

namespace {

constexpr std::string_view kDescription = "sRGB (Quirewell)";
constexpr std::string_view kCopyright = "No copyright, use freely";
constexpr std::string_view kCondition = "sRGB IEC61966-2.1";
constexpr std::size_t kHeaderSize = 128;
// Seven tags with data of their own plus the green and blue curves, which share the red one's. The
// offsets are computed from this number, so it must match the entries written to the table.
constexpr std::uint32_t kTagCount = 9;
constexpr std::uint32_t kCurveEntries = 1024;

void put_u32(IccBytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void put_u16(IccBytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void put_text(IccBytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
void put_zeros(IccBytes& out, std::size_t n) { out.insert(out.end(), n, 0); }

// Halves away from zero, saturated to the signed 32-bit range, NaN as 0.
std::int32_t s15_fixed16(double value) {
    // The value in 16.16 fixed point: 1.0 gives 65536 and 0.9642 gives 63190. The range checks
    // come before the cast, since converting a double that is out of range is undefined.
    const double scaled = std::round(value * 65536.0);
    if (std::isnan(scaled)) return 0;
    if (scaled >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (scaled <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(scaled);
}

void put_xyz(IccBytes& out, double x, double y, double z) {
    for (double v : {x, y, z}) put_u32(out, static_cast<std::uint32_t>(s15_fixed16(v)));
}

}  // namespace

// The count includes the closing zero: 16 characters give a count of 17 and 107 bytes in all. The
// empty Unicode and ScriptCode parts are fixed fields and cannot be left out.
IccBytes icc_text_description(std::string_view text) {
    IccBytes out;
    put_text(out, "desc");
    put_zeros(out, 4);
    put_u32(out, static_cast<std::uint32_t>(text.size() + 1));
    put_text(out, text);
    put_zeros(out, 1);
    put_zeros(out, 8);   // Unicode language code and count
    put_zeros(out, 70);  // ScriptCode code, count and field
    return out;
}

IccBytes icc_text(std::string_view text) {
    IccBytes out;
    put_text(out, "text");
    put_zeros(out, 4);
    put_text(out, text);
    put_zeros(out, 1);
    return out;
}

IccBytes icc_xyz(double x, double y, double z) {
    IccBytes out;
    put_text(out, "XYZ ");
    put_zeros(out, 4);
    put_xyz(out, x, y, z);
    return out;
}

IccBytes icc_srgb_curve() {
    IccBytes out;
    put_text(out, "curv");
    put_zeros(out, 4);
    put_u32(out, kCurveEntries);
    for (std::uint32_t i = 0; i < kCurveEntries; ++i) {
        // Dividing by 1023 makes the last entry exactly 1.0, thus 65535. Entries 0 to 41 fall on
        // the straight part (41 gives 203), the rest on the power curve.
        const double c = static_cast<double>(i) / (kCurveEntries - 1);
        const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        const double entry = std::clamp(std::round(linear * 65535.0), 0.0, 65535.0);
        put_u16(out, static_cast<std::uint16_t>(entry));
    }
    return out;
}

IccBytes srgb_icc_profile() {
    struct Tag {
        std::string_view signature;
        IccBytes data;
    };
    const Tag tags[] = {
        {"desc", icc_text_description(kDescription)},
        {"cprt", icc_text(kCopyright)},
        {"wtpt", icc_xyz(0.9642, 1.0, 0.8249)},
        {"rXYZ", icc_xyz(0.4361, 0.2225, 0.0139)},
        {"gXYZ", icc_xyz(0.3851, 0.7169, 0.0971)},
        {"bXYZ", icc_xyz(0.1431, 0.0606, 0.7141)},
        {"rTRC", icc_srgb_curve()},
    };

    IccBytes table, data;
    // Offsets count from the start of the profile: 128 + 4 + 9 * 12 = 240 for the first tag.
    std::uint32_t offset = kHeaderSize + 4 + kTagCount * 12;
    std::uint32_t curve_offset = 0, curve_size = 0;
    for (const Tag& tag : tags) {
        const auto size = static_cast<std::uint32_t>(tag.data.size());
        put_text(table, tag.signature);
        put_u32(table, offset);
        put_u32(table, size);
        if (tag.signature == "rTRC") curve_offset = offset, curve_size = size;
        data.insert(data.end(), tag.data.begin(), tag.data.end());
        // Tags start on multiples of four: 107 bytes are padded to 108, which puts the second tag
        // at 348. The table keeps the unpadded size.
        const std::uint32_t padded = (size + 3) & ~3u;
        put_zeros(data, padded - size);
        offset += padded;
    }
    for (std::string_view signature : {"gTRC", "bTRC"}) {
        put_text(table, signature);
        put_u32(table, curve_offset);
        put_u32(table, curve_size);
    }

    IccBytes out;
    const auto total = static_cast<std::uint32_t>(kHeaderSize + 4 + table.size() + data.size());
    // The fields from here up to the tag count must add up to exactly 128 bytes, because the
    // offsets above assume it.
    put_u32(out, total);
    put_zeros(out, 4);
    out.insert(out.end(), {0x02, 0x10, 0x00, 0x00});
    put_text(out, "mntr");
    put_text(out, "RGB ");
    put_text(out, "XYZ ");
    put_zeros(out, 12);  // date and time
    put_text(out, "acsp");
    put_zeros(out, 4 + 4 + 4 + 4 + 8);  // platform, flags, manufacturer, model, attributes
    put_u32(out, 0);                    // perceptual
    put_xyz(out, 0.9642, 1.0, 0.8249);
    put_zeros(out, 4 + 44);  // creator, identifier and reserved
    put_u32(out, kTagCount);
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

cos::Array add_srgb_output_intent(cos::Document& document, const cos::Dictionary& catalog) {
    const IccBytes profile = srgb_icc_profile();
    cos::Dictionary profile_dict;
    profile_dict.set("N", cos::Object(3));
    const cos::ObjectId profile_id = document.add_object(filters::compress_stream(std::move(profile_dict), profile));

    cos::Dictionary intent;
    intent.set("Type", cos::Object::name("OutputIntent"));
    // GTS_PDFA1 is the subtype for parts 2 and 3 as well.
    intent.set("S", cos::Object::name("GTS_PDFA1"));
    intent.set("OutputConditionIdentifier", cos::Object::string(cos::encode_text_string(kCondition)));
    intent.set("Info", cos::Object::string(cos::encode_text_string(kCondition)));
    intent.set("DestOutputProfile", cos::Object(cos::ObjectId{profile_id.number, 0}));

    cos::Array intents;
    // Existing intents are kept and the new one goes last; a value that is not an array counts as
    // an empty list.
    const auto existing = detail::hold(document, catalog.get("OutputIntents"));
    if (const cos::Array* array = existing->as_array()) intents = *array;
    intents.emplace_back(std::move(intent));
    return intents;
}

}  // namespace qw::preflight
