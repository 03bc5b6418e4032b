// Parses a direct object, then the same bytes as an indirect object.
// fuzz-deps: qw::cos_syntax
#include <cstddef>
#include <cstdint>

#include "quirewell/cos/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::cos;
    std::span<const std::uint8_t> bytes(data, size);
    Lexer lx(bytes);
    while (!lx.at_end()) {
        std::size_t before = lx.pos;
        auto r = parse_object(lx);
        if (r) {
            std::vector<ObjectId> refs;
            r->collect_references(refs);
        }
        if (lx.pos == before) ++lx.pos;
    }
    (void)parse_indirect_object(bytes, 0, [](std::uint32_t n, std::uint16_t) -> std::optional<std::int64_t> {
        return static_cast<std::int64_t>(n % 64);
    });
    if (auto r = parse_indirect_object(bytes, 0)) (void)decode_text_string(r->object.is_string() ? r->object.as_string()->bytes : "");
    return 0;
}
