/*
 * Runs the optimization of a document in place: images first, then the cleanup steps chosen in the
 * options. Each drawn image is measured for its effective resolution, and recompress_image decides
 * whether to shrink or re-encode it, replacing it only when the result takes fewer bytes. Soft
 * masks are resized together with the image that owns them, not as images of their own. Counts and
 * byte totals gather in one OptimizeReport, which is returned at the end.
 */
#include "quirewell/optimize/optimize.hpp"

#include <algorithm>
#include <cmath>

#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/optimize/cleanup.hpp"

namespace qw::optimize {
namespace {

using IdSet = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;

// 1 for gray, 3 for colour, 0 for any colour space the pass leaves alone.
int colour_components(const cos::Document& document, const cos::Dictionary& dict) {
    const cos::Object* space = dict.get("ColorSpace");
    if (!space) return 0;
    const cos::ObjectRef resolved = document.resolve(*space);
    // A plain name is matched in its full or its inline-image spelling. Others, DeviceCMYK among
    // them, give 0 and leave the image as it is.
    if (const cos::Name* name = resolved->as_name()) {
        if (name->bytes == "DeviceGray" || name->bytes == "G") return 1;
        if (name->bytes == "DeviceRGB" || name->bytes == "RGB") return 3;
        return 0;
    }
    const cos::Array* array = resolved->as_array();
    if (!array || array->empty()) return 0;
    const cos::Name* family = array->front().as_name();
    if (!family) return 0;
    if (family->bytes == "CalGray") return 1;
    if (family->bytes == "CalRGB") return 3;
    // An ICC profile is judged only by its component count N: 1 and 3 are handled, while 4 or a
    // missing N gives 0.
    if (family->bytes != "ICCBased" || array->size() < 2) return 0;
    const cos::ObjectRef profile = document.resolve((*array)[1]);
    const cos::Stream* stream = profile->as_stream();
    if (!stream) return 0;
    const auto n = stream->dict.get_integer("N");
    return n == 1 || n == 3 ? static_cast<int>(*n) : 0;
}

// True for images whose samples cannot be treated as ordinary gray or RGB values: Decode remaps
// them, Mask may compare them with colour keys or point to a stencil, and ImageMask makes them a
// stencil. An ImageMask that is a name instead of a boolean counts as set.
bool masked(const cos::Dictionary& dict) {
    if (dict.contains_key("Decode") || dict.contains_key("Mask")) return true;
    const cos::Object* mask = dict.get("ImageMask");
    if (!mask) return false;
    const bool* flag = mask->as_bool();
    return (flag && *flag) || mask->is_name();
}

// /Width or /Height as the low 32 bits of its integer value.
std::optional<std::uint32_t> low_dimension(const cos::Dictionary& dict, std::string_view key) {
    const auto value = dict.get_integer(key);
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(*value));
}

// Rounds to the nearest pixel and keeps the result within 1..4294967295. 1001 at scale 0.5 gives
// 501, and 3 at 0.1 gives 1 instead of 0. The negated comparison also sends NaN to 1.
std::uint32_t scaled(std::uint32_t size, double scale) {
    const double v = std::round(static_cast<double>(size) * scale);
    if (!(v >= 1)) return 1;
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(v);
}

// Decides whether an image is worth decoding at all. Jpeg skips only small images that keep their
// size; Flate takes downsampled images and larger ones now stored as JPEG; Retain acts only when
// downsampling.
bool touched(const ImageClassOptions& options, bool downsample, std::uint64_t pixels, FilterClass filter) {
    switch (options.compression) {
    case Compression::Jpeg:
        return !(pixels < kSmallImagePixels && !downsample);
    case Compression::Flate:
        return downsample || (pixels >= kSmallImagePixels && filter == FilterClass::Jpeg);
    case Compression::Retain:
        return downsample;
    }
    return false;
}

// The soft mask re-encoded at the image's new size, or none when it cannot follow.
std::optional<cos::Stream> resize_soft_mask(const cos::Stream& mask, std::uint32_t width, std::uint32_t height) {
    const cos::Dictionary& dict = mask.dict;
    // A mask with Matte belongs to colours already blended with it, and Decode remaps its values,
    // so neither is resized. A missing BitsPerComponent fails the comparison too.
    if (dict.get_integer("BitsPerComponent") != 8 || dict.contains_key("Matte") || dict.contains_key("Decode"))
        return std::nullopt;
    const auto w = dict.get_integer("Width");
    const auto h = dict.get_integer("Height");
    // Each side is tested alone before the product, so oversized values are turned away before
    // they are multiplied or narrowed to 32 bits.
    if (!w || !h || *w <= 0 || *h <= 0 || static_cast<std::uint64_t>(*w) > kMaxImagePixels ||
        static_cast<std::uint64_t>(*h) > kMaxImagePixels ||
        static_cast<std::uint64_t>(*w) * static_cast<std::uint64_t>(*h) > kMaxImagePixels)
        return std::nullopt;
    const auto samples = decode_image_samples(mask, 1);
    if (!samples) return std::nullopt;
    const auto resized = resample_samples(*samples, 1, static_cast<std::uint32_t>(*w), static_cast<std::uint32_t>(*h),
                                          width, height);
    if (!resized) return std::nullopt;
    // Masks are written losslessly whatever the image's own compression, so JPEG artefacts do not
    // end up in the transparency.
    return encode_image_samples(dict, *resized, 1, width, height, Compression::Flate, 0, false);
}

// Handles one image from start to finish. Nothing in the document changes until both the image
// and, where needed, its mask are ready and found to be smaller; each earlier return leaves the
// original as it was.
void recompress_image(cos::Document& document, const Candidate& candidate, const OptimizeOptions& options,
                      OptimizeReport& report) {
    const cos::ObjectRef object = document.get(candidate.id.number);
    const cos::Stream* image = object->as_stream();
    if (!image) return;
    // Counted before the checks below, so report.images includes images that are then left alone.
    ++report.images;
    const cos::Dictionary& dict = image->dict;
    const int components = colour_components(document, dict);
    if (components == 0 || masked(dict)) return;
    if (dict.get_integer("BitsPerComponent") != 8) return;
    const FilterClass filter = classify_image_filters(dict);
    if (filter == FilterClass::Unsupported) return;
    const auto width = low_dimension(dict, "Width");
    const auto height = low_dimension(dict, "Height");
    if (!width || !height || *width == 0 || *height == 0) return;
    const std::uint64_t pixels = std::uint64_t{*width} * *height;
    if (pixels > kMaxImagePixels) return;

    const ImageClassOptions& chosen = components == 1 ? options.gray : options.color;
    const double r = candidate.resolution;
    // An infinite or NaN resolution never triggers downsampling. The threshold above_ppi is
    // separate from the target ppi, so images only slightly above the target can be left at their
    // size.
    const bool downsample = std::isfinite(r) && chosen.downsample && r > chosen.above_ppi && chosen.ppi > 0;
    if (!touched(chosen, downsample, pixels, filter)) return;
    std::uint32_t new_width = *width, new_height = *height;
    if (downsample) {
        // With a target of 150 and a measured 300 ppi the scale is 0.5, so 2000x1000 becomes
        // 1000x500.
        const double scale = chosen.ppi / r;
        new_width = scaled(*width, scale);
        new_height = scaled(*height, scale);
    }
    auto samples = decode_image_samples(*image, components);
    if (!samples) return;
    // Compared after rounding: a scale close to 1 can leave both sides unchanged, and then neither
    // the samples nor the mask are resampled.
    const bool resized = new_width != *width || new_height != *height;
    if (resized) {
        samples = resample_samples(*samples, components, *width, *height, new_width, new_height);
        if (!samples) return;
    }
    auto replacement = encode_image_samples(dict, *samples, components, new_width, new_height, chosen.compression,
                                            chosen.quality, filter == FilterClass::Jpeg);
    // Frees the raw pixels before the mask is decoded, which keeps peak memory down.
    samples.reset();
    if (!replacement) return;

    std::optional<cos::ObjectId> mask_id;
    std::optional<cos::Stream> new_mask;
    // The new dictionary still refers to the mask by the same id, so a resized mask has to replace
    // the old one under that id. If the mask cannot follow, the image is not changed either.
    if (const auto mask_ref = dict.get_reference("SMask")) {
        const cos::ObjectRef mask = document.get(mask_ref->number);
        const cos::Stream* mask_stream = mask->as_stream();
        if (!mask_stream) return;
        if (resized) {
            new_mask = resize_soft_mask(*mask_stream, new_width, new_height);
            if (!new_mask) return;
            mask_id = *mask_ref;
        }
    }
    const std::uint64_t old_length = image->bytes().size();
    const std::uint64_t new_length = replacement->bytes().size();
    const std::uint64_t old_mask_length = mask_id ? stream_data_len(document, mask_id) : 0;
    const std::uint64_t new_mask_length = new_mask ? new_mask->bytes().size() : 0;
    // Image and mask are weighed together, and a tie keeps the original. An image going from
    // 40,000 to 25,000 bytes with a mask going from 5,000 to 6,000 passes, since 31,000 is below
    // 45,000.
    if (new_length + new_mask_length >= old_length + old_mask_length) return;

    report.image_bytes_before += old_length;
    report.image_bytes_after += new_length;
    // Must run before the move below, which empties the replacement's dictionary.
    if (replacement->dict.get_integer("Width") == dict.get_integer("Width") &&
        replacement->dict.get_integer("Height") == dict.get_integer("Height"))
        ++report.images_recompressed;
    else
        ++report.images_resampled;
    document.replace_object(candidate.id, cos::Object(std::move(*replacement)));
    if (new_mask) document.replace_object(*mask_id, cos::Object(std::move(*new_mask)));
}

}  // namespace

std::string to_string(const OptimizeError& error) {
    switch (error.kind) {
    case OptimizeError::Kind::NoPageTree:
        return "the document has no page tree";
    case OptimizeError::Kind::Pdf:
        return cos::to_string(error.pdf);
    }
    return {};
}

std::vector<Candidate> candidate_images(const ResolutionMap& resolution, const IdSet& skip) {
    std::vector<Candidate> out;
    for (const auto& [id, r] : resolution)
        if (!skip.contains(id)) out.push_back({id, r});
    // Sorting by id makes the processing order independent of how the map happens to iterate.
    std::ranges::sort(out, {}, &Candidate::id);
    return out;
}

// Length of the stream's data as stored, still encoded. No id, or an object that is not a stream,
// counts as 0.
std::uint64_t stream_data_len(const cos::Document& document, std::optional<cos::ObjectId> id) {
    if (!id) return 0;
    const cos::ObjectRef object = document.get(id->number);
    const cos::Stream* stream = object->as_stream();
    return stream ? stream->bytes().size() : 0;
}

// Edits the document directly. A step that fails returns its error at once, with the edits of the
// earlier steps already made and the report dropped.
Result<OptimizeReport> optimize(cos::Document& document, const OptimizeOptions& options) {
    const auto pages = pagetree::page_ids(document);
    if (!pages) return std::unexpected(OptimizeError::no_page_tree());
    OptimizeReport report;

    {
        const ResolutionMap resolution = measure_image_resolution(document, *pages);
        // Collected before any image is changed, so a mask that is also drawn as an image is not
        // recompressed separately from its owner.
        IdSet soft_masks;
        for (const auto& [id, r] : resolution) {
            const cos::ObjectRef object = document.get(id.number);
            if (const cos::Stream* stream = object->as_stream())
                if (auto mask = stream->dict.get_reference("SMask")) soft_masks.insert(*mask);
        }
        for (const Candidate& candidate : candidate_images(resolution, soft_masks))
            recompress_image(document, candidate, options, report);
    }

    if (options.discard_thumbnails)
        if (auto done = discard_thumbnails(document, *pages, report); !done) return std::unexpected(done.error());
    if (options.discard_alternate_images) discard_alternate_images(document, report);
    if (options.discard_tags)
        if (auto done = discard_tags(document, *pages, report); !done) return std::unexpected(done.error());
    if (options.discard_print_settings)
        if (auto done = discard_print_settings(document, report); !done) return std::unexpected(done.error());
    if (options.remove_invalid_links)
        if (auto done = remove_invalid_links(document, *pages, report); !done) return std::unexpected(done.error());
    if (options.remove_unreferenced_dests)
        if (auto done = remove_unreferenced_dests(document, report); !done) return std::unexpected(done.error());
    // Comes last, so it works on the document as the other steps have left it.
    if (options.flate_unencoded) flate_unencoded(document, report);
    return report;
}

}  // namespace qw::optimize
