// The font files built into the program.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace qw::fonts {

struct FontFace {
    std::string_view family;
    std::string_view style;
    std::span<const std::string_view> scripts;  // ISO 15924 tags such as "Jpan"
    std::span<const std::uint8_t> data;         // the complete font file
    unsigned face_index = 0;                    // the face's index when the file is a collection
};

// Row 0 of the face table: the Japanese fallback face.
const FontFace& japanese_face();
// Dancing Script Regular, for typed signatures.
const FontFace& script_face();

// The following are defined in the qw::fontdata_ui target, which carries the other faces.

// The six embedded faces, in table order.
std::span<const FontFace> embedded_faces();
// The faces the desktop interface registers as Japanese fallbacks, in registration order.
std::vector<std::reference_wrapper<const FontFace>> ui_font_faces();

}  // namespace qw::fonts
