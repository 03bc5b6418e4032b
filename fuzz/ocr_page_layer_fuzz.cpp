// Loads the input as a PDF, lays words taken from its first bytes over the first page, saves and
// loads the result again; the saved file must load and its last content stream must decode to the layer.
// fuzz-deps: qw::ocr qw::edit qw::cos qw::filters qw::pagetree
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/ocr/page_layer.hpp"
#include "quirewell/pagetree/pagetree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    auto doc = cos::Document::load(cos::make_shared_bytes(std::span(data, size)));
    if (!doc) return 0;
    // Words from the file's first bytes: any UTF-8 or none, with odd axes among them.
    std::vector<ocr::PlacedWord> words;
    const std::string head(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 48));
    for (std::size_t i = 0; i < head.size(); i += 12) {
        const double v = static_cast<std::int8_t>(head[i]);
        words.push_back({head.substr(i, 12), {v, v * 7}, {v * 3, 1 / (v + 0.5)}, {-v, 12}});
    }
    const std::string layer = ocr::text_layer(words);
    auto added = ocr::add_text_layer(*doc, 0, words);
    if (!added) return 0;
    auto saved = doc->save({});
    if (!saved) return 0;
    auto again = cos::Document::load(cos::make_shared_bytes(saved->joined()));
    if (!again) __builtin_trap();
    const auto pages = pagetree::list_pages(*again);
    if (pages.empty()) __builtin_trap();
    const cos::Object* contents = pages[0].dictionary.get("Contents");
    const cos::Array* items = contents ? contents->as_array() : nullptr;
    if (!items || items->empty()) __builtin_trap();
    auto last = again->lookup(items->back());
    const cos::Stream* stream = last->as_stream();
    if (!stream) __builtin_trap();
    auto decoded = filters::decode_stream(*stream, 1u << 24);
    if (!decoded || std::string(decoded->begin(), decoded->end()) != layer) __builtin_trap();
    return 0;
}
