// Splits the input at its first 0 byte into an old and a new text, compares their words, and
// checks that every word is accounted for; the rest of the input also makes two small images.
// fuzz-deps: qw::compare
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "quirewell/compare/compare.hpp"

namespace {

std::vector<qw::compare::Token> words(std::string_view text) {
    std::vector<qw::compare::Token> out;
    double x = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
        if (end > at) out.push_back({std::string(text.substr(at, end - at)), out.size() / 7, {x, x, x + 5, x + 9}});
        x += text[at] % 13;
        at = end + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::compare;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const auto old_tokens = words(input.substr(0, split));
    const auto new_tokens = words(split < size ? input.substr(split + 1) : std::string_view());
    // A weak hash makes collisions common, so the text comparison behind equal hashes is exercised.
    for (HashFunction hash : {HashFunction(token_hash), HashFunction([](std::string_view t) -> std::uint64_t {
                                  return t.empty() ? 0 : std::uint8_t(t[0]) % 4;
                              })}) {
        const TextDiff diff = diff_text(old_tokens, new_tokens, hash);
        for (const DiffRun& run : diff.changes)
            if (run.old_side.text.empty() && run.new_side.text.empty()) __builtin_trap();
        (void)report_text(diff, "a", "b");
    }
    if (size >= 4) {
        const std::uint32_t w1 = data[0] % 40, h1 = data[1] % 40, w2 = data[2] % 40, h2 = data[3] % 40;
        const std::span<const std::uint8_t> rest(data + 4, size - 4);
        const auto rects = diff_pixels({rest, w1, h1}, {rest.subspan(rest.size() / 2), w2, h2}, data[0]);
        for (const PixelRect& r : rects)
            if (r.x0 >= r.x1 || r.y0 >= r.y1 || r.x1 > w1 || r.y1 > h1) __builtin_trap();
    }
    return 0;
}
