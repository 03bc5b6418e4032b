// Walks a page tree built from the input's objects and reads every page's geometry. Input: object
// bodies separated by "\n--\n", numbered from 1; object 1 is the catalog.
// fuzz-deps: qw::pagetree
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quirewell/cos/parser.hpp"
#include "quirewell/pagetree/pagetree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    constexpr std::uint32_t kMaxObjects = 64;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    cos::Document doc = cos::Document::new_document();
    doc.trailer.set("Root", cos::Object(cos::ObjectId{1, 0}));
    std::size_t start = 0;
    for (std::uint32_t number = 1; number <= kMaxObjects && start <= input.size(); ++number) {
        std::size_t sep = input.find("\n--\n", start);
        const std::string_view body = input.substr(start, sep == std::string_view::npos ? sep : sep - start);
        cos::Lexer lexer(cos::as_bytes(body));
        auto object = cos::parse_object(lexer);
        doc.set_object(number, 0, object ? std::move(*object) : cos::Object());
        if (sep == std::string_view::npos) break;
        start = sep + 4;
    }
    for (const pagetree::Page& page : pagetree::list_pages(doc)) {
        const pagetree::Rect box = pagetree::visible_box(page.dictionary, doc);
        if (!(box.x0 <= box.x1 && box.y0 <= box.y1)) __builtin_trap();
        (void)pagetree::page_geometry(page.dictionary, doc);
        (void)pagetree::page_size(page.dictionary, doc);
        (void)pagetree::read_rect(doc, page.dictionary.get("ArtBox"));
    }
    return 0;
}
