// The file-size reduction pass: re-encodes and downsamples drawn images, then runs the clean-ups.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/error.hpp"
#include "quirewell/optimize/images.hpp"
#include "quirewell/optimize/resolution.hpp"

namespace qw::optimize {

constexpr std::uint64_t kSmallImagePixels = 4'096;  // smaller images are touched only when downsampled

struct ImageClassOptions {
    double ppi = 150;
    double above_ppi = 225;  // downsample only above this
    Compression compression = Compression::Jpeg;
    std::uint8_t quality = 60;
    bool downsample = true;
};

struct OptimizeOptions {
    ImageClassOptions color;
    ImageClassOptions gray;
    bool discard_thumbnails = true;
    bool discard_alternate_images = true;
    bool discard_tags = false;
    bool discard_print_settings = false;
    bool flate_unencoded = true;
    bool remove_invalid_links = true;
    bool remove_unreferenced_dests = true;
};

struct OptimizeReport {
    std::uint64_t images = 0;
    std::uint64_t images_resampled = 0;
    std::uint64_t images_recompressed = 0;
    std::uint64_t image_bytes_before = 0;
    std::uint64_t image_bytes_after = 0;
    std::uint64_t thumbnails = 0;
    std::uint64_t alternate_images = 0;
    std::uint64_t print_settings_removed = 0;
    std::uint64_t streams_compressed = 0;
    std::uint64_t invalid_links = 0;
    std::uint64_t invalid_bookmarks = 0;
    std::uint64_t unreferenced_dests = 0;
    bool tags_removed = false;
};

struct OptimizeError {
    enum class Kind { NoPageTree, Pdf };
    Kind kind = Kind::NoPageTree;
    cos::Error pdf;  // Pdf

    static OptimizeError no_page_tree() { return {Kind::NoPageTree, {}}; }
    static OptimizeError from(cos::Error error) { return {Kind::Pdf, std::move(error)}; }
    friend bool operator==(const OptimizeError&, const OptimizeError&) = default;
};

std::string to_string(const OptimizeError& error);

template <typename T>
using Result = std::expected<T, OptimizeError>;

// Changes the document in place; on an error, changes already made stay and the caller drops the copy.
Result<OptimizeReport> optimize(cos::Document& document, const OptimizeOptions& options);

struct Candidate {
    cos::ObjectId id;
    double resolution = 0;
};

// The measured images not in `skip`, by ascending object number.
std::vector<Candidate> candidate_images(const ResolutionMap& resolution,
                                        const std::unordered_set<cos::ObjectId, cos::ObjectIdHash>& skip);

// The stored (still encoded) data length of the object when it is a stream, else 0.
std::uint64_t stream_data_len(const cos::Document& document, std::optional<cos::ObjectId> id);

}  // namespace qw::optimize
