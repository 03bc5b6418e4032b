/*
 * Measures how densely each image is drawn, in pixels per inch. For each page the content is
 * decoded and joined, the resources are found, and a content walker reports each drawn image with
 * its current matrix. One ScanState serves all pages, so the map ends up with the lowest
 * resolution found for an image across its placements. Pages without a dictionary or Contents are
 * skipped, and streams that fail to decode count as empty.
 */
#include "quirewell/optimize/resolution.hpp"

#include <cmath>
#include <limits>

#include "quirewell/filters/stream.hpp"
#include "quirewell/optimize/images.hpp"

namespace qw::optimize {
namespace {

constexpr double kMinDrawnSize = 0.000001;  // points; thinner placements say nothing about resolution
constexpr double kPointsPerInch = 72;

std::vector<std::uint8_t> decode_or_empty(const cos::Stream& stream) {
    auto decoded = filters::decode_stream(stream, kMaxDecodedImage);
    if (!decoded) return {};
    return std::move(*decoded);
}

// The page's own /Resources, else the nearest ancestor's, climbing at most kMaxResourceClimb nodes.
cos::Dictionary page_resources(const cos::Document& document, std::uint32_t page) {
    std::uint32_t number = page;
    for (std::size_t examined = 0; examined < kMaxResourceClimb; ++examined) {
        const cos::ObjectRef node = document.get(number);
        const cos::Dictionary* dict = node->dict();
        if (!dict) return {};
        // The first Resources entry met ends the climb, even when it is not a dictionary; then the
        // result is empty. The bounded loop also stops a Parent chain that runs in a circle.
        if (const cos::Object* resources = dict->get("Resources")) {
            const cos::ObjectRef resolved = document.resolve(*resources);
            if (const cos::Dictionary* d = resolved->dict()) return *d;
            return {};
        }
        const auto parent = dict->get_reference("Parent");
        if (!parent) return {};
        number = parent->number;
    }
    return {};
}

// An image fills the unit square, so the lengths of the matrix's two axis vectors are its drawn
// width and height in points, whatever the rotation.
void measure(const cos::Stream& image, cos::ObjectId id, const content::Matrix& m, ResolutionMap& map) {
    const double width = static_cast<double>(image.dict.get_integer("Width").value_or(0));
    const double height = static_cast<double>(image.dict.get_integer("Height").value_or(0));
    const double w = std::hypot(m[0], m[1]);
    const double h = std::hypot(m[2], m[3]);
    // Written as a negated condition so that a NaN from the matrix is rejected as well.
    if (!(width > 0 && height > 0 && w > kMinDrawnSize && h > kMinDrawnSize)) return;
    // The weaker axis counts. 600x300 pixels drawn at 144x144 points are 300 ppi across and 150
    // ppi down, giving 150.
    const double r = std::min(width / (w / kPointsPerInch), height / (h / kPointsPerInch));
    // Starting from infinity lets the first placement win the min. Keeping the lowest value means
    // the largest placement decides, so downsampling is judged by where the pixels are needed
    // most.
    auto [it, inserted] = map.try_emplace(id, std::numeric_limits<double>::infinity());
    it->second = std::min(it->second, r);
}

}  // namespace

// Makes sure an unread byte is available, moving on through the array as needed. After true,
// position_ is inside buffer_; false means that the elements are used up. Elements that are not
// streams are passed over.
bool ContentBytes::fill() {
    while (position_ >= buffer_.size()) {
        if (index_ >= elements_.size()) return false;
        const cos::ObjectRef element = document_->resolve(elements_[index_++]);
        buffer_.clear();
        position_ = 0;
        if (const cos::Stream* stream = element->as_stream()) {
            buffer_ = decode_or_empty(*stream);
            // The line break keeps tokens of neighbouring streams apart: "10" followed by "20"
            // would otherwise read as 1020.
            buffer_.push_back('\n');
        }
    }
    return true;
}

std::optional<std::uint8_t> ContentBytes::next() {
    if (!fill()) return std::nullopt;
    return buffer_[position_++];
}

// Shares its read position with next(), so it returns only what has not been read yet and leaves
// the reader at the end.
std::vector<std::uint8_t> ContentBytes::collect() {
    std::vector<std::uint8_t> out;
    while (fill()) {
        out.insert(out.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(position_), buffer_.end());
        position_ = buffer_.size();
    }
    return out;
}

// A null value or one that is not an array leaves the result as constructed. An array is Malformed
// until six numbers have been read; the matrix is stored only then, so a partly filled one never
// gets out.
MatrixResult read_matrix(cos::ObjectRef value) {
    MatrixResult result;
    const cos::Array* array = value ? value->as_array() : nullptr;
    if (!array) return result;
    result.state = MatrixResult::State::Malformed;
    if (array->size() != 6) return result;
    content::Matrix m{};
    for (std::size_t i = 0; i < 6; ++i) {
        const auto n = (*array)[i].number();
        if (!n) return result;
        m[i] = *n;
    }
    result.state = MatrixResult::State::Matrix;
    result.matrix = m;
    return result;
}

namespace {

// Measures each image XObject the walk draws.
class Measure final : public content::Processor {
public:
    explicit Measure(ResolutionMap& map) : map_(map) {}
    void xobject(const content::XObject& x, const content::WalkState& state) override {
        // The stream is dereferenced only for the Image kind; other XObjects are ignored here.
        if (x.kind == content::XObject::Kind::Image) measure(*x.stream(), x.id, state.ctm, map_);
    }

private:
    ResolutionMap& map_;
};

content::WalkOptions scan_options(const ScanState& state) {
    content::WalkOptions options;
    options.limits.depth = kMaxContentDepth;
    options.limits.repeat_depth = kRepeatFormDepth;
    options.limits.self_drawing = true;  // the depth rules above bound a form drawing itself
    options.limits.operations = state.budget;
    options.limits.decoded_bytes = kMaxDecodedImage;
    options.limits.cached_bytes = kFormCacheBytes;
    return options;
}

}  // namespace

void scan_content_images(const cos::Document& document, std::span<const std::uint8_t> content,
                         const cos::Dictionary& resources, const content::Matrix& matrix, std::size_t depth,
                         ScanState& state) {
    // Measure holds a reference to state.map, so results add to those of earlier calls made with
    // the same state.
    Measure measure(state.map);
    content::Walker(document, measure, scan_options(state), state.walked).walk(content, resources, matrix, depth);
}

ResolutionMap measure_image_resolution(const cos::Document& document, std::span<const cos::ObjectId> pages,
                                       std::uint64_t budget) {
    ScanState state;
    state.budget = budget;
    for (const cos::ObjectId& id : pages) {
        const cos::ObjectRef page = document.get(id.number);
        const cos::Dictionary* dict = page->dict();
        if (!dict) continue;
        const cos::Object* contents = dict->get("Contents");
        if (!contents) continue;
        const cos::Dictionary resources = page_resources(document, id.number);
        const cos::ObjectRef resolved = document.resolve(*contents);
        std::vector<std::uint8_t> bytes;
        if (const cos::Stream* stream = resolved->as_stream()) {
            bytes = decode_or_empty(*stream);
        } else if (const cos::Array* array = resolved->as_array()) {
            // A Contents array is read as one continuous content stream, since graphics state and
            // even single operations may run on from one element to the next.
            bytes = ContentBytes(document, *array).collect();
        }
        // Starting from the identity matrix at depth 0 leaves the measured lengths in page units,
        // which measure() takes as 72 to the inch.
        scan_content_images(document, bytes, resources, content::kIdentity, 0, state);
    }
    return std::move(state.map);
}

ResolutionMap measure_image_resolution(const cos::Document& document, std::span<const cos::ObjectId> pages) {
    return measure_image_resolution(document, pages, kScanWorkBudget);
}

}  // namespace qw::optimize
