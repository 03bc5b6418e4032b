// First byte: page count; the rest: the typed range text, tried with and without labels.
// fuzz-deps: qw::print
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/print/print.hpp"

// Parses one range text under each page subset, once with labels and once with an empty span. A
// parsed selection must hold at least one index, each below the page count, and a refusal must
// have a message.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::print;
    if (size == 0) return 0;
    std::size_t count = data[0];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> labels;
    // Mixes plain and prefixed labels: a count of 4 gives "0", "A-1", "A-2", "3", so some labels
    // are themselves digits.
    for (std::size_t i = 0; i < count; ++i) labels.push_back(i % 3 == 0 ? std::to_string(i) : "A-" + std::to_string(i));
    for (auto subset : {PageSubset::All, PageSubset::Odd, PageSubset::Even}) {
        for (const auto* l : {&labels, static_cast<std::vector<std::string>*>(nullptr)}) {
            std::span<const std::string> span = l ? std::span<const std::string>(*l) : std::span<const std::string>();
            // The last flag is on only for the even subset.
            auto r = parse_page_ranges(count, text, span, subset, subset == PageSubset::Even);
            if (r) {
                if (r->empty()) __builtin_trap();
                for (std::size_t p : *r)
                    if (p >= count) __builtin_trap();
            } else if (to_string(r.error()).empty()) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
