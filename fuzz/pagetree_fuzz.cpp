// Walks a page tree built from the input's objects and reads every page's geometry. Input: object
// bodies separated by "\n--\n", numbered from 1; object 1 is the catalog.
// fuzz-deps: qw::pagetree
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "object_bodies.hpp"
#include "quirewell/pagetree/pagetree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    const cos::Document doc =
        fuzzing::document_from_bodies(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const pagetree::Page& page : pagetree::list_pages(doc)) {
        const pagetree::Rect box = pagetree::visible_box(page.dictionary, doc);
        if (!(box.x0 <= box.x1 && box.y0 <= box.y1)) __builtin_trap();
        (void)pagetree::page_geometry(page.dictionary, doc);
        (void)pagetree::page_size(page.dictionary, doc);
        (void)pagetree::read_rect(doc, page.dictionary.get("ArtBox"));
    }
    return 0;
}
