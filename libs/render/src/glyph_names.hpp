// Glyph numbers by name for the fonts page text loads (src/glyph_names.cpp).
#pragma once

#include <optional>

#include <ft2build.h>
#include FT_FREETYPE_H

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace qw::render::detail {

// Starts a font load whose name lookups are answered from tables; false when one is under way
// on this thread (its tables serve) and nothing is to be ended.
bool begin_name_tables();
// Lets go of the tables made since begin_name_tables.
void end_name_tables();
// FreeType's answer for the name from the face's table, or none when FreeType is to be asked.
std::optional<FT_UInt> tabled_name_index(FT_Face face, const char* name);

}  // namespace qw::render::detail
