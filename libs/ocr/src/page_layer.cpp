/*
 * Renders the words with text_layer and passes the bytes on by pointer and length, so layer must
 * outlive the add_content_layer call.
 */
#include "quirewell/ocr/page_layer.hpp"

#include "quirewell/edit/marks.hpp"

namespace qw::ocr {

edit::Result<void> add_text_layer(cos::Document& document, std::uint64_t page_index, std::span<const PlacedWord> words) {
    const std::string layer = text_layer(words);
    return edit::add_content_layer(document, page_index, "OCR",
                                   {reinterpret_cast<const std::uint8_t*>(layer.data()), layer.size()});
}

}  // namespace qw::ocr
