/*
 * Feeds operations to a Processor while keeping the current matrix, the saved states and the open
 * marks in step, and follows Do into form XObjects. The walk() overloads and rewrite() all end in
 * run(), which looks up the target of a Do and calls draw(); draw() reads the form and walks it
 * one level deeper. The record holds the operation count, the forms met and the cached forms
 * across levels, and the limits are tested against it. begin_form() and end_form() keep the same
 * list of open forms for a form that is not entered through draw().
 */
#include "quirewell/content/walk.hpp"

#include <algorithm>

#include "quirewell/filters/stream.hpp"

namespace qw::content {

namespace {

XObject find_xobject(const cos::Document& document, const cos::Dictionary& xobjects, cos::BytesView name) {
    const cos::Object* value = xobjects.get(name);
    const cos::ObjectId* ref = value ? value->as_reference() : nullptr;
    // A name that is not listed and an entry that is not a reference both count as missing.
    if (!ref) return {XObject::Kind::Missing, cos::Bytes(name), {}, {}};
    // Stays Other when the object is no stream or has a different Subtype, so Image and Form both
    // guarantee a stream.
    XObject found{XObject::Kind::Other, cos::Bytes(name), *ref, document.get(ref->number)};
    if (const cos::Stream* stream = found.object->as_stream()) {
        const auto subtype = stream->dict.get_name("Subtype");
        if (subtype == "Image") found.kind = XObject::Kind::Image;
        else if (subtype == "Form") found.kind = XObject::Kind::Form;
    }
    return found;
}

}  // namespace

// Under the looser rule, operands that are not numbers are passed over, numbers after the sixth
// are ignored and absent ones stay 0: "2 /x 3" gives 2 3 0 0 0 0.
std::optional<Matrix> cm_matrix(std::span<const cos::Object> operands, MatrixOperands rule) {
    if (rule == MatrixOperands::Exactly) return operands_as_matrix(operands);
    Matrix m{};
    std::size_t found = 0;
    for (const cos::Object& operand : operands)
        if (const auto v = operand.number(); v && found < m.size()) m[found++] = *v;
    return m;
}

std::optional<Matrix> form_matrix(const cos::Object& value) {
    const cos::Array* array = value.as_array();
    if (!array) return std::nullopt;
    return operands_as_matrix(*array);
}

// Needs an XObject that holds a stream, as it is dereferenced unchecked; draw() calls it for forms
// only.
std::shared_ptr<const FormContent> Walker::form_content(const XObject& form) {
    if (auto it = record_.forms.find(form.id); it != record_.forms.end()) return it->second;
    const cos::Stream& stream = *form.stream();
    auto read = std::make_shared<FormContent>();
    if (const cos::Object* m = stream.dict.get("Matrix"))
        read->matrix = form_matrix(*document_.resolve(*m)).value_or(kIdentity);
    if (const cos::Object* r = stream.dict.get("Resources")) read->resources = cos::dictionary_of(*document_.resolve(*r));
    auto decoded = filters::decode_stream(stream, options_.limits.decoded_bytes);
    // A stream that cannot be decoded becomes an empty form. That result can be cached too, which
    // avoids decoding it again.
    const std::vector<std::uint8_t> bytes = decoded ? std::move(*decoded) : std::vector<std::uint8_t>{};
    read->operations = decode(bytes);
    // The limit counts decoded bytes, not the parsed operations. A form that does not fit is still
    // returned, but is decoded anew at its next draw.
    if (record_.cached_bytes + bytes.size() <= options_.limits.cached_bytes) {
        record_.cached_bytes += bytes.size();
        record_.forms.emplace(form.id, read);
    }
    return read;
}

void Walker::draw(const XObject& xobject, const cos::Dictionary& resources, WalkState& state) {
    processor_.xobject(xobject, state);
    if (xobject.kind != XObject::Kind::Form || !options_.enter_forms) return;
    const WalkLimits& limits = options_.limits;
    // Recorded at any depth, before the tests that may turn the form away. With a repeat_depth of
    // 2, draws at depths 0 and 1 may enter a form again, while from depth 2 on only a form not met
    // before is entered.
    const bool first = record_.forms_met.insert(xobject.id).second;
    if (!(state.depth < limits.repeat_depth || first)) return;
    // The list holds the forms open on the current path, so this stops a form that draws itself,
    // directly or through another.
    if (!limits.self_drawing && std::ranges::find(*entered_, xobject.id) != entered_->end()) return;
    if (record_.operations >= limits.operations || state.depth + 1 > limits.depth) return;
    const auto form = form_content(xobject);
    const Matrix matrix = multiply(form->matrix, state.ctm);
    // When the processor declines, the content is not walked and leave_form() is not called.
    if (!processor_.enter_form(xobject, matrix, state)) return;
    entered_->push_back(xobject.id);
    // A form without its own Resources uses those of the content that draws it. The local shared
    // pointer keeps the operations alive during the walk even if they were not cached.
    walk(form->operations, form->resources ? *form->resources : resources, matrix, state.depth + 1);
    entered_->pop_back();
    processor_.leave_form(xobject, state);
}

void Walker::walk(std::span<const Operation> operations, const cos::Dictionary& resources, const Matrix& matrix,
                  std::size_t depth) {
    const std::span<const Operation> one[] = {operations};
    run(one, resources, matrix, depth);
}

void Walker::rewrite(std::span<Operation> operations, const cos::Dictionary& resources, const Matrix& matrix) {
    const std::span<const Operation> one[] = {operations};
    run(one, resources, matrix, depth_, true);
}

// On success a given form stays on the list of open forms until end_form() is called for it. A
// nullopt adds nothing to the list, so it needs no end_form().
std::optional<std::vector<std::uint8_t>> Walker::begin_form(const cos::Stream& stream,
                                                            std::optional<cos::ObjectId> form) {
    const WalkLimits& limits = options_.limits;
    if (form && !limits.self_drawing && std::ranges::find(*entered_, *form) != entered_->end()) return std::nullopt;
    if (depth_ + 1 > limits.depth || record_.operations >= limits.operations) return std::nullopt;
    // Charged before decoding, so a stream that fails to decode also counts towards the limit.
    record_.operations += limits.form_cost;
    auto decoded = filters::decode_stream(stream, limits.decoded_bytes);
    if (!decoded) return std::nullopt;
    if (form) entered_->push_back(*form);
    return std::move(*decoded);
}

void Walker::end_form(std::optional<cos::ObjectId> form) {
    // Removes the form only if it is the innermost one, so a call out of turn leaves the other
    // entries in place.
    if (form && !entered_->empty() && entered_->back() == *form) entered_->pop_back();
}

void Walker::walk(std::span<const std::vector<Operation>> streams, const cos::Dictionary& resources,
                  const Matrix& matrix, std::size_t depth) {
    const std::vector<std::span<const Operation>> spans(streams.begin(), streams.end());
    run(spans, resources, matrix, depth);
}

void Walker::run(std::span<const std::span<const Operation>> streams, const cos::Dictionary& resources,
                 const Matrix& matrix, std::size_t depth, bool rewriting) {
    if (depth > options_.limits.depth) return;
    // A missing or unusable XObject entry becomes an empty dictionary, so every name looked up in
    // it is reported as missing.
    const cos::Dictionary xobjects = [&] {
        const cos::Object* entry = resources.get("XObject");
        if (!entry) return cos::Dictionary();
        const cos::ObjectRef resolved = document_.resolve(*entry);
        const cos::Dictionary* d = resolved->dict();
        return d ? *d : cos::Dictionary();
    }();
    std::unordered_map<cos::Bytes, XObject> targets;
    // A plain walk counts all its operations before the first one runs, so a form drawn early is
    // already measured against the whole. Rewriting counts them one by one in the loop.
    if (!rewriting)
        for (const auto& operations : streams) record_.operations += operations.size();
    // Set up once for all streams, so a q or BMC in one stream can be closed in a later one.
    WalkState state{matrix, depth, 0, 0, {}};
    std::vector<Matrix> saved;
    std::size_t overflow = 0;
    for (std::size_t s = 0; s < streams.size(); ++s) {
        for (std::size_t i = 0; i < streams[s].size(); ++i) {
            const Operation& op = streams[s][i];
            if (rewriting) ++record_.operations;
            state.stream = s;
            state.index = i;
            // The processor sees each operation before it takes effect: at cm, state.ctm is still
            // the old matrix.
            processor_.operation(op, state);
            const cos::BytesView name = op.op;
            if (name == "q") {
                // With a limit of 2 and Counted, the third of "q q q Q Q Q" is only counted, the
                // first Q pays it back and the other two restore. Otherwise the third q is ignored
                // and the first Q already restores.
                if (saved.size() < options_.limits.saved_states) {
                    saved.push_back(state.ctm);
                    processor_.save(state);
                } else if (options_.saved_past == SavedPast::Counted) {
                    ++overflow;
                }
            } else if (name == "Q") {
                if (overflow > 0) {
                    --overflow;
                } else if (!saved.empty()) {
                    // Set back before restore() is called, so the processor gets the restored
                    // matrix.
                    state.ctm = saved.back();
                    saved.pop_back();
                    processor_.restore(state);
                }
            } else if (name == "cm") {
                // The new matrix goes in front of the current one. Operands that give no matrix
                // leave it unchanged.
                if (auto m = cm_matrix(op.operands, options_.matrix_operands)) state.ctm = multiply(*m, state.ctm);
            } else if (name == "BMC" || name == "BDC") {
                // The marks point into the operations being walked, so these must stay in place
                // during the run. Q does not touch the marks.
                state.marks.push_back(&op);
            } else if (name == "EMC") {
                if (!state.marks.empty()) state.marks.pop_back();
            } else if (name == "Do" && !op.operands.empty() && op.operands.front().is_name()) {
                const cos::Bytes& key = op.operands.front().as_name()->bytes;
                auto found = targets.find(key);
                if (found == targets.end()) found = targets.emplace(key, find_xobject(document_, xobjects, key)).first;
                draw(found->second, resources, state);
            }
            // Only content handed to rewrite() comes here, and it is the caller's to change.
            if (rewriting) processor_.rewrite(const_cast<Operation&>(op), state);
        }
    }
}

void Walker::walk(std::span<const std::uint8_t> content, const cos::Dictionary& resources, const Matrix& matrix,
                  std::size_t depth) {
    // run() tests the depth as well, but here it also saves the decoding.
    if (depth > options_.limits.depth) return;
    walk(std::span<const Operation>(decode(content)), resources, matrix, depth);
}

// Each call starts with a new record, so counts and cached forms do not carry over to the next.
void walk(const cos::Document& document, std::span<const Operation> operations, const cos::Dictionary& resources,
          Processor& processor, const WalkOptions& options, const Matrix& matrix) {
    WalkRecord record;
    Walker(document, processor, options, record).walk(operations, resources, matrix);
}

}  // namespace qw::content
