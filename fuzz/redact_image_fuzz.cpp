// Image blanking over a fuzzed image dictionary ("<< ... >>" then "stream\n" then the data), with
// the stream also stored as object 3 so that masks can name it.
// fuzz-deps: qw::redact
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quirewell/cos/parser.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/redact/image.hpp"

// Splits the input at the first "stream\n" into dictionary text and data, then blanks two areas of
// the resulting image under three placements. Input without the marker, or whose first part is not
// a dictionary, ends early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find("stream\n");
    if (split == std::string_view::npos) return 0;
    cos::Lexer lexer(std::span(data, split));
    auto dict = cos::parse_object(lexer);
    if (!dict || !dict->is_dictionary()) return 0;
    // The 7 skips the marker itself; a marker that ends the input leaves empty data.
    cos::Stream stream{*dict->as_dictionary(), cos::make_shared_bytes(std::span(data + split + 7, size - split - 7))};
    auto doc = cos::Document::new_document();
    doc.add_object(cos::Object(stream));
    const std::vector<redact::Area> areas{{0, 0, 50, 50}, {60, 10, 70, 90}};
    // The unit square upright, then turned a quarter onto the same 100 by 100 square, then
    // stretched to extreme width and almost no height.
    const content::Matrix matrices[] = {{100, 0, 0, 100, 0, 0}, {0, 100, -100, 0, 100, 0}, {1e300, 0, 0, 1e-300, 0, 0}};
    for (const auto& m : matrices) {
        auto result = redact::image::redact_image(doc, stream, m, areas);
        if (auto* replaced = std::get_if<redact::image::Replaced>(&result)) {
            // Without a mask, the new image must be Flate coded or have no filter.
            if (replaced->image.dict.get_name("Filter") != "FlateDecode" && replaced->image.dict.contains_key("Filter") &&
                !replaced->mask)
                __builtin_trap();
            if (replaced->mask && replaced->mask_key != "SMask" && replaced->mask_key != "Mask") __builtin_trap();
        }
    }
    return 0;
}
