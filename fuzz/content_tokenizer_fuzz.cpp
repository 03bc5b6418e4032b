// Tokenizes content, writes it back and checks that writing is a fixed point; the same for
// fuzz-deps: qw::content qw::cos_syntax
// fuzz-dict: pdf
// the object serializer over the input read as an indirect object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "quirewell/content/content.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/serialize.hpp"

namespace {

using namespace qw;

void check(bool ok) {
    if (!ok) std::abort();
}

void check_content(std::span<const std::uint8_t> bytes) {
    const auto ops = content::decode(bytes);
    for (const auto& op : ops) {
        check(op.start <= op.end && op.end <= bytes.size());
        check(!op.op.empty());
        check(op.inline_image.has_value() == (op.op == "BI"));
        (void)content::operands_as_matrix(op.operands);
        // Two numbers before an operator R are written as "1 0 R", which reads back as a reference.
        if (op.op == "R") return;
    }
    const cos::ByteBuffer once = content::encode(ops);
    const auto again = content::decode(once);
    check(again.size() == ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
        check(again[i].op == ops[i].op);
        check(again[i].operands.size() == ops[i].operands.size());
    }
    check(content::encode(again) == once);
}

void check_object(std::span<const std::uint8_t> bytes) {
    auto parsed = cos::parse_indirect_object(bytes, 0);
    if (!parsed) return;
    cos::ByteBuffer once;
    cos::write_indirect_object(parsed->id.number, parsed->id.generation, parsed->object, once);
    auto back = cos::parse_indirect_object(once, 0);
    check(back.has_value());
    check(back->id == parsed->id);
    cos::ByteBuffer twice;
    cos::write_indirect_object(back->id.number, back->id.generation, back->object, twice);
    check(twice == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    check_content(bytes);
    check_object(bytes);
    if (size >= 4) {
        const auto m = content::transform_rect(
            {double(data[0]) - 128, double(data[1]) - 128, double(data[2]) - 128, double(data[3]) - 128, 1, 2},
            {0, 0, double(size), 3});
        check(m.x0 <= m.x1 && m.y0 <= m.y1);
    }
    return 0;
}
