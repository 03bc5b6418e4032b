// The sRGB display profile built in code, and the PDF/A output intent that carries it.
#pragma once

#include <cstdint>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/object.hpp"

namespace qw::preflight {

using IccBytes = std::vector<std::uint8_t>;

// An ICC v2.1 mntr RGB profile of 2,524 bytes; the same bytes on every call.
IccBytes srgb_icc_profile();

// Tag data blocks (unpadded).
IccBytes icc_text_description(std::string_view text);
IccBytes icc_text(std::string_view text);
IccBytes icc_xyz(double x, double y, double z);
IccBytes icc_srgb_curve();

// Adds the profile stream to the document and returns the catalog's new /OutputIntents array:
// the existing intents (when /OutputIntents resolves to an array) followed by the sRGB intent.
cos::Array add_srgb_output_intent(cos::Document& document, const cos::Dictionary& catalog);

}  // namespace qw::preflight
