// Proposes fields from words, boxes, rules, widget boxes and names in use read from the input: each
// record is a kind byte, then four coordinates (a tag byte each: odd takes eight raw bytes, so any
// double can arrive, even takes two bytes as a signed number of quarter points), then for words and
// names a length byte and that many text bytes.
// fuzz-deps: qw::forms
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quirewell/forms/detect.hpp"

namespace {

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    bool more() const { return pos < size; }
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    double number() {
        const std::uint8_t tag = byte();
        if (tag & 1) {
            std::uint8_t raw[8]{};
            for (std::uint8_t& b : raw) b = byte();
            double v;
            std::memcpy(&v, raw, sizeof v);
            return v;
        }
        const auto hi = byte(), lo = byte();
        return static_cast<std::int16_t>((hi << 8) | lo) / 4.0;
    }
    std::string text() {
        const std::size_t n = byte();
        std::string out;
        for (std::size_t i = 0; i < n && more(); ++i) out += static_cast<char>(byte());
        return out;
    }
    qw::forms::PageRect rect() {
        const double x0 = number(), y0 = number(), x1 = number(), y1 = number();
        return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw::forms;
    Reader in{data, size};
    std::vector<Word> words;
    FormRules rules;
    std::vector<PageRect> widgets;
    std::vector<std::string> names;
    while (in.more()) {
        switch (in.byte() % 5) {
            case 0: {
                const PageRect r = in.rect();
                words.push_back({in.text(), r});
                break;
            }
            case 1: rules.boxes.push_back(in.rect()); break;
            case 2: {
                PageRect r = in.rect();
                r.y1 = r.y0;
                rules.rules.push_back(r);
                break;
            }
            case 3: widgets.push_back(in.rect()); break;
            default: names.push_back(in.text()); break;
        }
    }
    const auto found = detect_fields(words, rules, widgets, names);
    for (std::size_t i = 0; i < found.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            if (found[i].name == found[k].name) __builtin_trap();
    return 0;
}
