// Walks each of the first 64 streams of a fuzzed document as content with its own /Resources, forms
// entered: forms are left in the order entered and the depth stays within the limit.
// fuzz-deps: qw::content qw::filters
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "object_bodies.hpp"
#include "quirewell/content/walk.hpp"
#include "quirewell/filters/stream.hpp"

namespace {

using namespace qw;

void check(bool ok) {
    if (!ok) std::abort();
}

// Keeps its own stack of the forms now open, to compare with the depth the walker reports at each
// operation and to match each leave with its enter.
class Checker final : public content::Processor {
public:
    explicit Checker(std::size_t max_depth) : max_depth_(max_depth) {}
    void operation(const content::Operation&, const content::WalkState& state) override {
        check(state.depth <= max_depth_ && state.depth == entered_.size());
    }
    bool enter_form(const content::XObject& x, const content::Matrix&, const content::WalkState& state) override {
        // The bound is strict because entering adds a level: with a limit of 6, a form may be
        // entered from depth 5 but not from depth 6, while operations may run at 6.
        check(x.kind == content::XObject::Kind::Form && x.stream() && state.depth < max_depth_);
        entered_.push_back(x.id);
        return true;
    }
    void leave_form(const content::XObject& x, const content::WalkState&) override {
        // Forms close innermost first: after A then B, B must leave before A. The empty test comes
        // first because back() on an empty vector is undefined.
        check(!entered_.empty() && entered_.back() == x.id);
        entered_.pop_back();
    }

private:
    std::size_t max_depth_;
    std::vector<cos::ObjectId> entered_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const cos::Document doc = fuzzing::document_from_input(data, size);
    content::WalkOptions options;
    options.limits.depth = 6;
    options.limits.operations = 200'000;
    options.limits.decoded_bytes = 1 << 22;
    options.limits.self_drawing = (size % 2) == 1;
    content::WalkRecord record;
    // One checker serves all streams and its stack is not cleared between them, so a form left
    // open by one walk would upset the depth comparison in the next.
    Checker checker(options.limits.depth);
    content::Walker walker(doc, checker, options, record);
    std::vector<std::uint32_t> numbers = doc.object_numbers();
    if (numbers.size() > 64) numbers.resize(64);
    for (const std::uint32_t n : numbers) {
        const cos::ObjectRef object = doc.get(n);
        const cos::Stream* stream = object->as_stream();
        if (!stream) continue;
        auto bytes = filters::decode_stream(*stream, 1 << 22);
        if (!bytes) continue;
        // Stays empty when /Resources is absent or does not resolve to a dictionary; the stream is
        // walked all the same.
        cos::Dictionary resources;
        if (const cos::Object* r = stream->dict.get("Resources"))
            if (auto d = cos::dictionary_of(*doc.resolve(*r))) resources = std::move(*d);
        walker.walk(std::span<const std::uint8_t>(*bytes), resources, content::kIdentity);
    }
    return 0;
}
