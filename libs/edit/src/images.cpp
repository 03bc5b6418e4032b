/*
 * Lists the images a page draws and rewrites the operation that draws one of them. page_images
 * walks the decoded content streams and notes, for each image, its matrix, its stream and its
 * operation index. change_image lists the page again, decodes the same streams the same way and
 * uses those two positions to swap one operation, so an image index refers to the page's present
 * content. image_matrix builds a matrix for turning and mirroring a box in place.
 */
#include <cmath>

#include <fmt/format.h>

#include "quirewell/content/walk.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/edit/images.hpp"
#include "text_edit_common.hpp"

namespace qw::edit {

namespace {

constexpr std::size_t kMaxSavedMatrices = 1024;  // deeper q nesting is counted, not stored

// Gives 0 for a missing, fractional, non-positive or too large value: 640 and 640.0 give 640,
// 640.5 gives 0. The range is checked before the cast, since converting an out-of-range double is
// undefined.
std::uint32_t pixel_count(const cos::Object* value) {
    if (!value) return 0;
    if (const std::int64_t* n = value->as_integer()) return *n >= 1 && *n <= UINT32_MAX ? static_cast<std::uint32_t>(*n) : 0;
    if (const double* r = value->as_real())
        return std::isfinite(*r) && std::trunc(*r) == *r && *r >= 1 && *r <= UINT32_MAX ? static_cast<std::uint32_t>(*r) : 0;
    return 0;
}

// Each image XObject the page's content draws, with where it is drawn.
class ImageList final : public content::Processor {
public:
    void xobject(const content::XObject& x, const content::WalkState& state) override {
        if (x.kind != content::XObject::Kind::Image) return;
        const cos::Stream& stream = *x.stream();
        // An image fills the unit square, so its box is that square under the current matrix: 200
        // 0 0 100 50 60 gives 50, 60, 250, 160.
        const content::Rect r = content::transform_rect(state.ctm, {0, 0, 1, 1});
        images.push_back({cos::utf8_lossy(x.name), {r.x0, r.y0, r.x1, r.y1}, state.ctm, state.stream, state.index, x.id,
                          pixel_count(stream.dict.get("Width")), pixel_count(stream.dict.get("Height"))});
    }

    std::vector<PlacedImage> images;
};

}  // namespace

Result<std::vector<PlacedImage>> page_images(const cos::Document& document, std::uint64_t page_index) {
    Result<pagetree::Page> page = page_at(document, page_index);
    if (!page) return std::unexpected(page.error());
    cos::Dictionary xobjects;
    const cos::Resolved resources = document.lookup(page->dictionary.get("Resources"));
    if (const cos::Dictionary* r = resources->dict()) {
        if (const cos::Object* entry = r->get("XObject")) {
            const cos::Resolved table = document.lookup(*entry, resources);
            if (const cos::Dictionary* t = table->dict()) xobjects = *t;
        }
    }
    const std::vector<ContentStream> streams = page_content_streams(document, page->dictionary);
    std::vector<std::vector<content::Operation>> ops;
    ops.reserve(streams.size());
    // Each stream is decoded on its own, as in change_image, which looks an operation up by stream
    // and then by index.
    for (const ContentStream& stream : streams) ops.push_back(content::decode(stream.data));
    ImageList list;
    content::WalkOptions options;
    options.limits.saved_states = kMaxSavedMatrices;
    options.matrix_operands = content::MatrixOperands::AsInterpreter;
    options.enter_forms = false;  // the page's own placements only
    content::WalkRecord record;
    content::Walker(document, list, options, record).walk(std::span<const std::vector<content::Operation>>(ops),
                                                          cos::Dictionary{{"XObject", cos::Object(std::move(xobjects))}},
                                                          content::kIdentity);
    return std::move(list.images);
}

Result<void> change_image(cos::Document& document, std::uint64_t page_index, std::uint64_t image_index,
                          const ImageChange& change) {
    Result<std::vector<PlacedImage>> images = page_images(document, page_index);
    if (!images) return std::unexpected(images.error());
    if (image_index >= images->size())
        return std::unexpected(Error::message(fmt::format("page {} has no image {}", page_index + 1, image_index + 1)));
    const PlacedImage& image = (*images)[image_index];
    Result<pagetree::Page> page = page_at(document, page_index);
    if (!page) return std::unexpected(page.error());
    const std::vector<ContentStream> streams = page_content_streams(document, page->dictionary);
    if (image.stream >= streams.size()) return std::unexpected(Error::message("the page's content changed"));
    const std::vector<content::Operation> ops = content::decode(streams[image.stream].data);
    if (image.op >= ops.size()) return std::unexpected(Error::message("the page's content changed"));

    // Stays empty for a change that is neither a transform nor a replacement, and the drawing
    // operation is then simply dropped.
    std::vector<content::Operation> replacement;
    std::optional<cos::Dictionary> resources;
    if (const ImageTransform* t = std::get_if<ImageTransform>(&change)) {
        const Matrix& m = image.matrix;
        const std::optional<Matrix> inverse = content::invert(m);
        if (!inverse) return std::unexpected(Error::message("the image has no area"));
        // The transform is given in page space but cm acts before the current matrix m, so the
        // operand is m * t * inverse(m), which followed by m leaves m * t. For m = 200 0 0 100 50
        // 60 and a move by 10 to the right, this is a move by 0.05 in image units.
        const Matrix x = content::multiply(content::multiply(m, t->matrix), *inverse);
        std::vector<cos::Object> operands;
        for (double v : x) operands.push_back(number_operand(v));
        // q and Q keep the added matrix from reaching the operations after the image.
        replacement.push_back(content::Operation::make("q"));
        replacement.push_back(content::Operation::make("cm", std::move(operands)));
        replacement.push_back(ops[image.op]);
        replacement.push_back(content::Operation::make("Q"));
    } else if (const ImageReplace* r = std::get_if<ImageReplace>(&change)) {
        // The name comes from the object number, so using one image twice on a page gives the same
        // entry.
        const std::string name = fmt::format("QWImg{}", r->object.number);
        cos::Dictionary res;
        const cos::Resolved current = document.lookup(page->dictionary.get("Resources"));
        // Works on a copy that is stored on the page itself, so a dictionary shared with other
        // pages keeps its entries.
        if (const cos::Dictionary* d = current->dict()) res = *d;
        cos::Dictionary xobjects;
        if (const cos::Object* entry = res.get("XObject")) {
            const cos::Resolved table = document.lookup(*entry, current);
            if (const cos::Dictionary* t = table->dict()) xobjects = *t;
        }
        xobjects.set(name, cos::Object(r->object));
        res.set("XObject", cos::Object(std::move(xobjects)));
        resources = std::move(res);
        replacement.push_back(content::Operation::make("Do", {cos::Object::name(name)}));
    }
    std::vector<content::Operation> rewritten;
    rewritten.reserve(ops.size() + replacement.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (i == image.op)
            rewritten.insert(rewritten.end(), replacement.begin(), replacement.end());
        else
            rewritten.push_back(ops[i]);
    }
    std::vector<cos::Object> contents = detail::replace_stream(document, streams, image.stream, rewritten);
    auto stored = document.update_dictionary(page->id, [&](cos::Dictionary& d) {
        if (contents.size() == 1)
            d.set("Contents", std::move(contents.front()));
        else
            d.set("Contents", cos::Object(std::move(contents)));
        // Set for a replacement only; a transform keeps the drawn name and needs no new entry.
        if (resources) d.set("Resources", cos::Object(std::move(*resources)));
    });
    if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    return {};
}

// Turns clockwise by quarter turns about the centre of rect, then mirrors; the last two entries
// keep the centre fixed. For the box 0 0 100 50 and one turn it gives 0 -1 1 0 25 75, which puts
// the corner 100, 50 at 75, -25. The tables hold exact values, with no rounding from cos and sin.
Matrix image_matrix(const Box& rect, std::uint32_t quarter_turns, bool mirror_h, bool mirror_v) {
    static constexpr double kCos[4] = {1, 0, -1, 0};
    static constexpr double kSin[4] = {0, 1, 0, -1};
    const double c = kCos[quarter_turns % 4], s = kSin[quarter_turns % 4];
    const double sx = mirror_h ? -1 : 1, sy = mirror_v ? -1 : 1;
    const double cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
    const double a = sx * c, b = -sy * s, cc = sx * s, d = sy * c;
    return {a, b, cc, d, cx - a * cx - cc * cy, cy - b * cx - d * cy};
}

}  // namespace qw::edit
