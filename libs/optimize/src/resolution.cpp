#include "quirewell/optimize/resolution.hpp"

#include <cmath>
#include <limits>

#include "quirewell/filters/stream.hpp"
#include "quirewell/optimize/images.hpp"

namespace qw::optimize {
namespace {

constexpr content::Matrix kIdentity{1, 0, 0, 1, 0, 0};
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

std::optional<double> operand_number(const cos::Object& operand) { return operand.number(); }

void measure(const cos::Stream& image, cos::ObjectId id, const content::Matrix& m, ResolutionMap& map) {
    const double width = static_cast<double>(image.dict.get_integer("Width").value_or(0));
    const double height = static_cast<double>(image.dict.get_integer("Height").value_or(0));
    const double w = std::hypot(m[0], m[1]);
    const double h = std::hypot(m[2], m[3]);
    if (!(width > 0 && height > 0 && w > kMinDrawnSize && h > kMinDrawnSize)) return;
    const double r = std::min(width / (w / kPointsPerInch), height / (h / kPointsPerInch));
    auto [it, inserted] = map.try_emplace(id, std::numeric_limits<double>::infinity());
    it->second = std::min(it->second, r);
}

}  // namespace

bool ContentBytes::fill() {
    while (position_ >= buffer_.size()) {
        if (index_ >= elements_.size()) return false;
        const cos::ObjectRef element = document_->resolve(elements_[index_++]);
        buffer_.clear();
        position_ = 0;
        if (const cos::Stream* stream = element->as_stream()) {
            buffer_ = decode_or_empty(*stream);
            buffer_.push_back('\n');
        }
    }
    return true;
}

std::optional<std::uint8_t> ContentBytes::next() {
    if (!fill()) return std::nullopt;
    return buffer_[position_++];
}

std::vector<std::uint8_t> ContentBytes::collect() {
    std::vector<std::uint8_t> out;
    while (fill()) {
        out.insert(out.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(position_), buffer_.end());
        position_ = buffer_.size();
    }
    return out;
}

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

// What a name in a resource dictionary's /XObject draws.
struct XObjectTarget {
    enum class Kind { None, Image, Form } kind = Kind::None;
    cos::ObjectId id;
    cos::ObjectRef object;
};

XObjectTarget find_xobject(const cos::Document& document, const cos::Dictionary& xobjects, cos::BytesView name) {
    const cos::Object* value = xobjects.get(name);
    const cos::ObjectId* ref = value ? value->as_reference() : nullptr;
    if (!ref) return {};
    cos::ObjectRef object = document.get(ref->number);
    const cos::Stream* stream = object->as_stream();
    if (!stream) return {};
    const auto subtype = stream->dict.get_name("Subtype");
    if (subtype == "Image") return {XObjectTarget::Kind::Image, *ref, std::move(object)};
    if (subtype == "Form") return {XObjectTarget::Kind::Form, *ref, std::move(object)};
    return {};
}

std::shared_ptr<const FormContent> form_content(const cos::Document& document, const XObjectTarget& form,
                                                ScanState& state) {
    if (auto it = state.forms.find(form.id); it != state.forms.end()) return it->second;
    const cos::Stream& stream = *form.object->as_stream();
    auto read = std::make_shared<FormContent>();
    if (const cos::Object* m = stream.dict.get("Matrix")) {
        const MatrixResult matrix = read_matrix(document.resolve(*m));
        if (matrix.state == MatrixResult::State::Matrix) read->matrix = matrix.matrix;
    }
    if (const cos::Object* r = stream.dict.get("Resources")) read->resources = cos::dictionary_of(*document.resolve(*r));
    const std::vector<std::uint8_t> bytes = decode_or_empty(stream);
    read->operations = content::decode(bytes);
    if (state.cached_bytes + bytes.size() <= kFormCacheBytes) {
        state.cached_bytes += bytes.size();
        state.forms.emplace(form.id, read);
    }
    return read;
}

void walk(const cos::Document& document, std::span<const content::Operation> operations,
          const cos::Dictionary& resources, const content::Matrix& matrix, std::size_t depth, ScanState& state) {
    if (depth > kMaxContentDepth) return;
    const cos::Dictionary xobjects = [&] {
        const cos::Object* entry = resources.get("XObject");
        if (!entry) return cos::Dictionary();
        const cos::ObjectRef resolved = document.resolve(*entry);
        const cos::Dictionary* d = resolved->dict();
        return d ? *d : cos::Dictionary();
    }();
    std::unordered_map<cos::Bytes, XObjectTarget> targets;
    state.work += operations.size();
    std::vector<content::Matrix> stack{matrix};
    for (const content::Operation& op : operations) {
        if (op.op == "q") {
            stack.push_back(stack.back());
        } else if (op.op == "Q") {
            if (stack.size() > 1) stack.pop_back();
        } else if (op.op == "cm") {
            if (op.operands.size() != 6) continue;
            content::Matrix m{};
            bool numeric = true;
            for (std::size_t i = 0; i < 6 && numeric; ++i) {
                const auto n = operand_number(op.operands[i]);
                numeric = n.has_value();
                if (n) m[i] = *n;
            }
            if (numeric) stack.back() = content::multiply(m, stack.back());
        } else if (op.op == "Do") {
            if (op.operands.empty() || xobjects.empty()) continue;
            const cos::Name* name = op.operands.front().as_name();
            if (!name) continue;
            auto found = targets.find(name->bytes);
            if (found == targets.end())
                found = targets.emplace(name->bytes, find_xobject(document, xobjects, name->bytes)).first;
            const XObjectTarget& target = found->second;
            if (target.kind == XObjectTarget::Kind::Image) {
                measure(*target.object->as_stream(), target.id, stack.back(), state.map);
            } else if (target.kind == XObjectTarget::Kind::Form) {
                const bool first = state.visited_forms.insert(target.id).second;
                if (!(depth < kRepeatFormDepth || first)) continue;
                if (state.work >= state.budget) continue;
                const auto form = form_content(document, target, state);
                walk(document, form->operations, form->resources ? *form->resources : resources,
                     content::multiply(form->matrix, stack.back()), depth + 1, state);
            }
        }
    }
}

}  // namespace

void scan_content_images(const cos::Document& document, std::span<const std::uint8_t> content,
                         const cos::Dictionary& resources, const content::Matrix& matrix, std::size_t depth,
                         ScanState& state) {
    if (depth > kMaxContentDepth) return;
    walk(document, content::decode(content), resources, matrix, depth, state);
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
            bytes = ContentBytes(document, *array).collect();
        }
        scan_content_images(document, bytes, resources, kIdentity, 0, state);
    }
    return std::move(state.map);
}

ResolutionMap measure_image_resolution(const cos::Document& document, std::span<const cos::ObjectId> pages) {
    return measure_image_resolution(document, pages, kScanWorkBudget);
}

}  // namespace qw::optimize
