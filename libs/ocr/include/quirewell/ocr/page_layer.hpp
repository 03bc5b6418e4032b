// Puts the invisible text layer onto a page of a document. Stands in for the editing library's
// content-layer operation until that library exists; callers go through this one function.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/error.hpp"
#include "quirewell/ocr/ocr.hpp"

namespace qw::ocr {

struct LayerError {
    enum class Kind { PageMissing, Pdf };
    Kind kind = Kind::PageMissing;
    std::uint64_t page_index = 0;  // PageMissing, as the caller gave it
    cos::Error pdf;                // Pdf

    friend bool operator==(const LayerError&, const LayerError&) = default;
};

// "page {} does not exist", or the PDF layer's text unchanged.
std::string to_string(const LayerError& error);

// Appends text_layer(words) to the page's /Contents as a compressed stream marked /QWMark /OCR,
// wrapping the page's own content between "q" and "Q" streams (marked /QWMark /Wrap) the first
// time, and defines QWHelv in the page's own copy of its resources.
std::expected<void, LayerError> add_text_layer(cos::Document& document, std::uint64_t page_index,
                                               std::span<const PlacedWord> words);

}  // namespace qw::ocr
