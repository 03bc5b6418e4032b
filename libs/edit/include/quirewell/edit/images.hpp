// The image XObjects a page draws, where each is placed, and changes to one placement.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/edit/error.hpp"
#include "quirewell/edit/text.hpp"

namespace qw::edit {

struct PlacedImage {
    std::string name;
    Box rect{0, 0, 0, 0};
    Matrix matrix{1, 0, 0, 1, 0, 0};
    std::size_t stream = 0;
    std::size_t op = 0;
    cos::ObjectId object;
    std::uint32_t width = 0, height = 0;
};

struct ImageTransform {
    Matrix matrix;  // applied after the current placement
};
struct ImageReplace {
    cos::ObjectId object;
};
struct ImageDelete {};
using ImageChange = std::variant<ImageTransform, ImageReplace, ImageDelete>;

// In content order; one CTM is carried across the page's content streams.
Result<std::vector<PlacedImage>> page_images(const cos::Document& document, std::uint64_t page_index);

Result<void> change_image(cos::Document& document, std::uint64_t page_index, std::uint64_t image_index,
                          const ImageChange& change);

// Quarter turns (clockwise as seen) and mirrors about the rectangle's centre.
Matrix image_matrix(const Box& rect, std::uint32_t quarter_turns, bool mirror_h, bool mirror_v);

}  // namespace qw::edit
