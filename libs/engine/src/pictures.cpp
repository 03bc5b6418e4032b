/*
 * Brings pictures into a document and attaches them as stamp comments, button field images, page
 * items or replacements for images already on a page. The bytes first become an object of the
 * document: place_picture imports a page when they hold a PDF and embeds an image otherwise, while
 * the paths that take plain images go straight to embed. The id of that object then goes, with a
 * rectangle or a matrix, to the annotation, form or edit library. The rectangle and matrix helpers
 * are pure arithmetic on page coordinates. Errors of the libraries are turned into engine errors
 * at the point where they occur.
 */
#include "quirewell/engine/pictures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "quirewell/annot/edit.hpp"
#include "quirewell/create/create.hpp"
#include "quirewell/edit/items.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/organize/import.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::engine {
namespace {

constexpr std::size_t kPdfMarkerWindow = 1024;     // a PDF's "%PDF-" lies this close to the start
constexpr double kLargestStampSide = 200;          // a clicked picture stamp is at most this long
constexpr double kClickSize = 1;                   // a dragged box thinner than this is a click
constexpr double kSmallestSide = 1e-6;             // moving an image never divides by zero
constexpr double kAddedImageShare = 0.8;           // an added image covers at most 80 % of the page

// A null pointer becomes an empty span, so callers can pass a picture without bytes on and let the
// format check or the embedding deal with it.
std::span<const std::uint8_t> bytes_of(const cos::SharedBytes& bytes) {
    if (!bytes) return {};
    return {bytes->data(), bytes->size()};
}

// The id in the result names an object inside this document, so it must not be used with another
// one. Callers run their cheap checks first, because a successful call has already added to the
// document.
Result<create::EmbeddedImage> embed(cos::Document& document, std::string_view name, const cos::SharedBytes& bytes) {
    auto image = create::embed_image(document, name, bytes_of(bytes));
    if (!image) return std::unexpected(Error::message(image.error().display()));
    return *image;
}

// A pixel size read from an image dictionary: the integer when it is a positive 32-bit one, else 1.
std::uint32_t pixel_size(const cos::Dictionary& dict, std::string_view key) {
    const auto value = dict.get_integer(key);
    // The range is tested before the cast: 4294967296 would otherwise narrow to 0, while here it
    // gives 1.
    if (!value || *value < 1 || *value > std::numeric_limits<std::uint32_t>::max()) return 1;
    return static_cast<std::uint32_t>(*value);
}

}  // namespace

// The marker may start anywhere in the window, so leading bytes before it are accepted. It must
// fit in whole: starting at offset 1019 it ends exactly at 1024 and is found, starting at 1020 it
// is not. Empty input gives false.
bool is_pdf_file(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view kMarker = "%PDF-";
    const std::size_t window = std::min(bytes.size(), kPdfMarkerWindow);
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), window);
    return head.find(kMarker) != std::string_view::npos;
}

// The content decides between image and PDF; the source's name is used for embedding and for error
// texts. The size in the result is in pixels for an image and in the page's own width and height
// for a PDF, and the last member tells later code which of the two it got.
Result<PlacedPicture> place_picture(cos::Document& document, const PictureSource& source, const Loader& loader) {
    const auto bytes = bytes_of(source.bytes);
    if (!is_pdf_file(bytes)) {
        auto image = embed(document, source.name, source.bytes);
        if (!image) return std::unexpected(image.error());
        return PlacedPicture{image->id, {image->width, image->height}, true};
    }
    // The second argument is the password. None is passed, so a picture file that needs one ends
    // in the error branch below.
    auto picture = load_guarded(source.bytes, std::nullopt, loader);  // a PDF has bytes
    if (!picture) {
        // The error is a variant: a cos::Error can explain itself, and the other case gets a
        // general sentence.
        const auto* refused = std::get_if<cos::Error>(&picture.error());
        const std::string why = refused ? cos::to_string(*refused) : "the file could not be read";
        return std::unexpected(Error::could_not_use(fmt::format("{}: {}", source.name, why)));
    }
    // The page is copied into the target document as a form object, so the loaded picture file is
    // needed just until this function returns.
    auto page = organize::page_to_form_xobject(document, *picture, source.page);
    if (!page) return std::unexpected(Error::pages(page.error()));
    return PlacedPicture{page->id, {page->width, page->height}, false};
}

// Gives a clicked stamp a size from the picture and leaves a dragged box as it is. A 400 by 100
// picture clicked at (300, 300) has k = 200 / 400 = 0.5, so half sizes of 100 and 25, and the
// result is {200, 275, 400, 325}.
Rect picture_stamp_rect(std::array<double, 2> picture_size, const Rect& rect) {
    // Sides below 1 are raised to 1, which keeps the division for k away from zero.
    const double w = std::max(picture_size[0], 1.0), h = std::max(picture_size[1], 1.0);
    // The cap of 1 keeps small pictures at their own size; they are not enlarged to 200.
    const double k = std::min(kLargestStampSide / std::max(w, h), 1.0);
    const double hw = w * k / 2, hh = h * k / 2;
    const auto [x0, y0, x1, y1] = rect;
    // One thin side is enough to count as a click, and the first corner then becomes the centre.
    // The differences are taken as absolute values, so a box dragged leftwards or downwards still
    // counts as a drag and comes back with its corners in that order.
    if (std::abs(x1 - x0) < kClickSize || std::abs(y1 - y0) < kClickSize) return {x0 - hw, y0 - hh, x0 + hw, y0 + hh};
    return rect;
}

// The picture is placed first because both the rectangle and the comment need its size and object
// id.
Result<void> add_picture_stamp(cos::Document& document, const AddStamp& stamp, const annot::EditContext& name_and_date,
                               const Loader& loader) {
    auto placed = place_picture(document, stamp.picture, loader);
    if (!placed) return std::unexpected(placed.error());
    const Rect rect = picture_stamp_rect(placed->size, stamp.rect);
    annot::NewComment comment;
    comment.author = stamp.author;
    comment.page = stamp.page;
    comment.kind = annot::PictureStamp{
        placed->is_image, annot::RectCorners{{rect[0], rect[1]}, {rect[2], rect[3]}}, placed->object, placed->size,
        stamp.name};
    if (auto added = annot::add_comment(document, comment, name_and_date); !added)
        return std::unexpected(Error::comments(added.error()));
    return {};
}

// The pixel size is read back from the stored image's stream dictionary. If the object is not a
// stream, the size stays 1 by 1.
Result<void> set_field_image(cos::Document& document, const SetFieldImage& edit) {
    auto image = embed(document, edit.field, edit.image_bytes);
    if (!image) return std::unexpected(image.error());
    std::uint32_t width = 1, height = 1;
    const auto object = document.get(image->id);
    if (const auto* stream = object->as_stream()) {
        width = pixel_size(stream->dict, "Width");
        height = pixel_size(stream->dict, "Height");
    }
    if (auto set = forms::set_button_image(document, edit.field, image->id, width, height); !set)
        return std::unexpected(Error::forms(set.error()));
    return {};
}

// Scales and shifts so that one rectangle lands on the other; the last two numbers are the shift.
// From {10, 10, 20, 30} to {100, 100, 150, 140}: sx = 50 / 10 = 5, sy = 40 / 20 = 2, shift (100 -
// 50, 100 - 20) = (50, 80), so x = 20 goes to 150 and y = 30 to 140. The corners of from must be
// ordered, as a negative side is replaced by the smallest one too.
edit::Matrix move_matrix(const Rect& from, const Rect& to) {
    const double sx = (to[2] - to[0]) / std::max(from[2] - from[0], kSmallestSide);
    const double sy = (to[3] - to[1]) / std::max(from[3] - from[1], kSmallestSide);
    return {sx, 0, 0, sy, to[0] - from[0] * sx, to[1] - from[1] * sy};
}

// Mirrors about the rectangle's own centre, so the image stays in place. For x from 10 to 30, cx
// is 20 and the new x is 40 - x, which swaps 10 and 30.
edit::Matrix flip_matrix(const Rect& rect, bool horizontal) {
    const double cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
    if (horizontal) return {-1, 0, 0, 1, 2 * cx, 0};
    return {1, 0, 0, -1, 0, 2 * cy};
}

// Translates the user's action into the change that edit::change_image takes. The rectangle is
// where the image lies now. Replace is the one branch that touches the document, by embedding the
// new picture.
Result<edit::ImageChange> image_change(cos::Document& document, const Rect& rect, const ImageAction& action) {
    using A = ImageAction;
    if (const auto* move = std::get_if<A::Move>(&action.value))
        return edit::ImageTransform{move_matrix(rect, move->rect)};
    if (const auto* rotate = std::get_if<A::Rotate>(&action.value)) {
        // The remainder of a negative number is negative in C++, hence the added 4: -1 turns
        // becomes 3, and 5 becomes 1.
        const auto turns = static_cast<std::uint32_t>(((rotate->quarter_turns % 4) + 4) % 4);
        return edit::ImageTransform{edit::image_matrix(rect, turns, false, false)};
    }
    if (const auto* flip = std::get_if<A::Flip>(&action.value))
        return edit::ImageTransform{flip_matrix(rect, flip->horizontal)};
    if (const auto* replace = std::get_if<A::Replace>(&action.value)) {
        auto image = embed(document, replace->file_name, replace->bytes);
        if (!image) return std::unexpected(image.error());
        return edit::ImageReplace{image->id};
    }
    // Reached by whatever the tests above did not match, so a new kind of action needs its own
    // branch before this line or it would delete the image.
    return edit::ImageDelete{};
}

Result<void> edit_image(cos::Document& document, const EditImage& edit) {
    auto images = edit::page_images(document, edit.page);
    if (!images) return std::unexpected(Error::edit(images.error()));
    // Checked before image_change, which may embed a picture and relies on a valid index for the
    // rectangle. Indexes count from 0, the message from 1.
    if (edit.image >= images->size())
        return std::unexpected(Error::edit(
            edit::Error::message(fmt::format("page {} has no image {}", edit.page + 1, edit.image + 1))));
    auto change = image_change(document, (*images)[edit.image].rect, edit.action);
    if (!change) return std::unexpected(change.error());
    if (auto changed = edit::change_image(document, edit.page, edit.image, *change); !changed)
        return std::unexpected(Error::edit(changed.error()));
    return {};
}

// Shrinks to the tighter of the two page limits, keeps the proportions and centres the result. A
// 1000 by 500 image on a 600 by 800 page has s = min(480 / 1000, 640 / 500, 1) = 0.48, so it
// measures 480 by 240 and lies at {60, 280, 540, 520}.
Rect centred_image_rect(double w, double h, double page_width, double page_height) {
    const double s = std::min({kAddedImageShare * page_width / w, kAddedImageShare * page_height / h, 1.0});
    const double dw = w * s, dh = h * s;
    return {(page_width - dw) / 2, (page_height - dh) / 2, (page_width + dw) / 2, (page_height + dh) / 2};
}

Result<void> add_image_item(cos::Document& document, const AddImageItem& edit) {
    // Filled just when the caller gives no rectangle, the same condition under which it is
    // dereferenced below. With a rectangle, a bad page index is left for add_item to report.
    std::optional<std::pair<double, double>> page_size;
    if (!edit.rect) {
        // Checked before embedding, so a missing page leaves the document as it was.
        const auto pages = pagetree::list_pages(document);
        if (edit.page >= pages.size()) return std::unexpected(Error::edit(edit::Error::page_missing(edit.page)));
        page_size = pagetree::page_size(pages[edit.page].dictionary, document);
    }
    auto image = embed(document, edit.file_name, edit.bytes);
    if (!image) return std::unexpected(image.error());
    // Without a rectangle, one pixel counts as one page unit before any shrinking.
    const Rect rect = edit.rect ? *edit.rect
                                : centred_image_rect(image->width, image->height, page_size->first, page_size->second);
    edit::ImageItem item;
    item.rect = rect;
    item.image = image->id;
    if (auto added = edit::add_item(document, edit.page, edit::Item{item}); !added)
        return std::unexpected(Error::edit(added.error()));
    return {};
}

// Swaps the picture inside an existing item. The item is copied, its image id changed and the
// whole written back, so its rectangle and other settings stay.
Result<void> replace_item_image(cos::Document& document, const ReplaceItemImage& edit) {
    std::optional<edit::ImageItem> current;
    std::uint64_t position = 0;
    for (const auto& listed : edit::list_items(document)) {
        if (listed.page != edit.page) continue;
        // The index counts items on this page alone, so position advances after the page test. The
        // loop stops at the wanted item even if it is not an image; current then stays empty, as
        // it does for an index past the end, and both give the same error.
        if (position++ != edit.index) continue;
        if (const auto* image = std::get_if<edit::ImageItem>(&listed.item.value)) current = *image;
        break;
    }
    if (!current) return std::unexpected(Error::edit(edit::Error::message("that item is not an image")));
    auto image = embed(document, edit.file_name, edit.bytes);
    if (!image) return std::unexpected(image.error());
    current->image = image->id;
    if (auto updated = edit::update_item(document, edit.page, edit.index, edit::Item{*current}); !updated)
        return std::unexpected(Error::edit(updated.error()));
    return {};
}

// Without a source this succeeds and leaves the picture as it was. Otherwise it fills in the
// object's number and generation, the size, and kind as 1 for an image or 0 for an imported page;
// on failure nothing is written to picture.
Result<void> place_stamp_picture(cos::Document& document, const std::optional<PictureSource>& source,
                                 edit::Picture& picture, const Loader& loader) {
    if (!source) return {};
    auto placed = place_picture(document, *source, loader);
    if (!placed) return std::unexpected(placed.error());
    picture.object_number = placed->object.number;
    picture.generation = placed->object.generation;
    picture.width = placed->size[0];
    picture.height = placed->size[1];
    picture.kind = placed->is_image ? 1 : 0;
    return {};
}

}  // namespace qw::engine
