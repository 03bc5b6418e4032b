// Puts the invisible text layer onto a page of a document.
#pragma once

#include <cstdint>
#include <span>

#include "quirewell/cos/document.hpp"
#include "quirewell/edit/error.hpp"
#include "quirewell/ocr/ocr.hpp"

namespace qw::ocr {

// text_layer(words) in front of the page's content as its "OCR" content layer.
edit::Result<void> add_text_layer(cos::Document& document, std::uint64_t page_index, std::span<const PlacedWord> words);

}  // namespace qw::ocr
