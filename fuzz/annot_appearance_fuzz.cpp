// Builds the appearance of an annotation dictionary parsed from the input; the answer is none, or a
// stream whose content uses only the operators the drawings write, with finite numbers.
// fuzz-deps: qw::annot
// fuzz-dict: pdf
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "quirewell/annot/appearance.hpp"
#include "quirewell/content/content.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/filters/stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    static const std::set<std::string> kOperators{"gs", "RG", "rg", "w", "J", "j", "d", "m", "l", "c", "h", "re",
                                                  "S",  "f",  "f*", "B", "n", "W", "BT", "ET", "Tf", "Tm", "Tj",
                                                  "q",  "Q",  "cm", "Do"};
    cos::Lexer lexer(std::span<const std::uint8_t>(data, size));
    auto object = cos::parse_object(lexer);
    if (!object || !object->dict()) return 0;
    auto stream = annot::build_appearance(*object->dict());
    if (!stream) return 0;
    if (!stream->is_stream()) std::abort();
    auto decoded = filters::decode_stream(*stream->as_stream(), 1ull << 30);
    if (!decoded) std::abort();
    for (const content::Operation& op : content::decode(*decoded)) {
        if (!kOperators.contains(op.op)) std::abort();
        for (const cos::Object& operand : op.operands)
            if (auto n = operand.number(); n && !std::isfinite(*n)) std::abort();
    }
    return 0;
}
