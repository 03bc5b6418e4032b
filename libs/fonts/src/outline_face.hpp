// Glyph outlines of any font face; the public functions apply these to the built-in faces.
#pragma once

#include <expected>
#include <string_view>

#include "quirewell/fonts/faces.hpp"
#include "quirewell/fonts/outline.hpp"

namespace qw::fonts::detail {

std::expected<Glyph, GlyphError> face_glyph(const FontFace& face, char32_t character);
TextOutline face_text(const FontFace& face, std::string_view text);

}  // namespace qw::fonts::detail
