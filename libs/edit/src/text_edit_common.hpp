// Pieces shared by line replacement and paragraph editing.
#pragma once

#include <string>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/edit/text.hpp"

namespace qw::edit::detail {

// The page's /Resources and its /Font, resolved and copied (empty when absent or not dictionaries).
struct PageFonts {
    cos::Dictionary resources;
    cos::Dictionary fonts;
};
PageFonts page_fonts(const cos::Document& document, const pagetree::Page& page);

// The font named `name` in `fonts`, analysed; none when absent or not a dictionary.
std::optional<fonts::FontInfo> own_font(const cos::Document& document, const cos::Dictionary& fonts,
                                        std::string_view name);

// Stores the operations as a new Flate stream with the old element's dictionary (less /Length)
// and returns the page's new content list with that element replaced.
std::vector<cos::Object> replace_stream(cos::Document& document, const std::vector<ContentStream>& streams,
                                        std::size_t index, std::span<const content::Operation> operations);

}  // namespace qw::edit::detail
