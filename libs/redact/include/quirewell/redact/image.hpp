// Blanking the pixels of an image XObject whose centres lie under redaction areas.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>

#include "quirewell/content/content.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/redact/redact.hpp"

namespace qw::redact::image {

constexpr std::uint64_t kMaxImagePixels = 1ull << 26;  // larger images are removed whole, not examined
constexpr std::uint64_t kMaxImageBytes = 1ull << 30;   // decoded samples never exceed 1 GiB

struct Unchanged {};
struct RemoveWhole {};
// The new image stream, and when its /SMask or stencil /Mask had to be blanked as well, the new
// mask stream that the caller adds to the document and names under mask_key in the image.
struct Replaced {
    cos::Stream image;
    std::optional<cos::Stream> mask;
    std::string mask_key;  // "SMask" or "Mask"
};
using ImageRedaction = std::variant<Unchanged, RemoveWhole, Replaced>;

// Never adds to the document; an image that cannot be examined is RemoveWhole.
ImageRedaction redact_image(const cos::Document& document, const cos::Stream& image, const content::Matrix& ctm,
                            std::span<const Area> areas);

}  // namespace qw::redact::image
