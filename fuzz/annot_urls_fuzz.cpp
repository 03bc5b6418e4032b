// Web address detection on code points from the input: matches are ordered, do not overlap and lie
// inside the text.
// fuzz-deps: qw::annot
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quirewell/annot/links.hpp"
#include "quirewell/cos/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<char32_t> text =
        qw::cos::utf8_codepoints(std::string_view(reinterpret_cast<const char*>(data), size));
    std::size_t last_end = 0;
    for (const qw::annot::UrlMatch& m : qw::annot::detect_urls(text)) {
        if (m.start < last_end || m.start >= m.end || m.end > text.size() || m.address.empty()) std::abort();
        last_end = m.end;
    }
    return 0;
}
