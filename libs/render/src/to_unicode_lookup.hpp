// A font's glyphs-to-Unicode map made from only the codes its ToUnicode map can hold
// (to_unicode_lookup.cpp).
#pragma once

#include <vector>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

namespace qw::render::detail {

struct CodeSpan {
    unsigned int low, high;
};

// The codes that a range of the map, or of the maps it uses, holds: merged, in order. Only for a
// map read whole (its ranges sorted, no tree left).
std::vector<CodeSpan> codes_held(const pdf_cmap* cmap);
// The encoding is ranges alone, in order and apart.
bool encoding_can_be_cut(const pdf_cmap* encoding);
// A new map of the encoding's ranges cut to `held`, in the same order; null when it cannot be made.
pdf_cmap* cut_encoding(fz_context* ctx, const pdf_cmap* encoding, const std::vector<CodeSpan>& held);

}  // namespace qw::render::detail
