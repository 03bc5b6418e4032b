// Pictures inside edits: picture files placed as drawable objects, picture stamps, button images,
// image edits with their matrices, and added images sized to the page.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "quirewell/annot/model.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/edit/images.hpp"
#include "quirewell/edit/stamps.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/error.hpp"

namespace qw::engine {

// A picture as the document now holds it: a Form XObject for a PDF page, an image XObject else.
struct PlacedPicture {
    cos::ObjectId object;
    std::array<double, 2> size{};  // width and height in points
    bool is_image = false;
};

// "%PDF-" at the start, or anywhere with all five bytes within the first 1024 bytes.
bool is_pdf_file(std::span<const std::uint8_t> bytes);

// Adds the picture to the document. A PDF is read through the guarded load with no password;
// `loader` replaces the reader in tests.
Result<PlacedPicture> place_picture(cos::Document& document, const PictureSource& source, const Loader& loader = {});

// The stamp rectangle: a click (a side under 1 point) centres the picture, at most 200 points on
// its longer side and never enlarged, on (x0, y0); a dragged box is kept.
Rect picture_stamp_rect(std::array<double, 2> picture_size, const Rect& rect);

// Places the stamp's picture and adds it as a stamp comment under the given name and date.
Result<void> add_picture_stamp(cos::Document& document, const AddStamp& stamp, const annot::EditContext& name_and_date,
                               const Loader& loader = {});

// Embeds the image and shows it on the push button.
Result<void> set_field_image(cos::Document& document, const SetFieldImage& edit);

// The change that maps rectangle `from` onto rectangle `to`.
edit::Matrix move_matrix(const Rect& from, const Rect& to);
// Mirrors about the rectangle's centre: left-right when `horizontal`, else top-bottom.
edit::Matrix flip_matrix(const Rect& rect, bool horizontal);

// The change an image action makes to an image placed at `rect` (Replace embeds the new image).
Result<edit::ImageChange> image_change(cos::Document& document, const Rect& rect, const ImageAction& action);

// Moves, turns, flips, replaces or deletes one image drawn on a page.
Result<void> edit_image(cos::Document& document, const EditImage& edit);

// A w × h picture centred on a W × H page, scaled to at most 80 % of each side and never enlarged.
Rect centred_image_rect(double w, double h, double page_width, double page_height);

// Embeds the image and adds it to the page as an item, centred when no rectangle is given.
Result<void> add_image_item(cos::Document& document, const AddImageItem& edit);

// Gives an added image item a new picture, keeping its rectangle, crop, rotation and flips.
Result<void> replace_item_image(cos::Document& document, const ReplaceItemImage& edit);

// Places the optional picture of a watermark or background into the stamp settings' picture.
Result<void> place_stamp_picture(cos::Document& document, const std::optional<PictureSource>& source,
                                 edit::Picture& picture, const Loader& loader = {});

}  // namespace qw::engine
