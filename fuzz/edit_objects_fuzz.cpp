// Lists the placed images and added items of a fuzzed document, changes an image, adds, updates
// and deletes items, flattens comments and fields, saves and lists again: the saved file loads with
// the same pages, objects and items. Input: a PDF file, or
// else object bodies separated by "\n--\n", numbered from 1, object 1 being the catalog.
// fuzz-deps: qw::edit
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "object_bodies.hpp"
#include "oracle.hpp"
#include "quirewell/edit/flatten.hpp"
#include "quirewell/edit/images.hpp"
#include "quirewell/edit/items.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace {

using namespace qw;

constexpr std::size_t kMaxPages = 4;  // each page is read several times below

void list(const cos::Document& doc, std::size_t pages) {
    for (std::size_t i = 0; i < pages; ++i) (void)edit::page_images(doc, i);
    for (const edit::ListedItem& item : edit::list_items(doc)) (void)item.item.with_rect({0, 0, 10, 10});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cos::Document doc = fuzzing::document_from_input(data, size);
    const std::size_t pages = std::min(pagetree::list_pages(doc).size(), kMaxPages);
    list(doc, pages);
    if (pages > 0) {
        (void)edit::change_image(doc, 0, 0, edit::ImageTransform{edit::image_matrix({0, 0, 10, 20}, 1, true, false)});
        (void)edit::change_image(doc, 0, 1, edit::ImageReplace{{2, 0}});
        edit::TextItem text;
        text.text = "caf\xC3\xA9 text\n\nthat wraps around";
        text.rect = {10, 10, 60, 40};
        text.align = 3;
        (void)edit::add_item(doc, 0, edit::Item{text});
        edit::ImageItem image;
        image.rect = {0, 0, 50, 50};
        image.image = {3, 0};
        image.rotate = 1;
        image.crop = {0.6, 0.1, -1, 0};
        (void)edit::add_item(doc, 0, edit::Item{image});
        (void)edit::update_item(doc, 0, 0, edit::Item{text}.with_rect({5, 5, 100, 100}));
        (void)edit::delete_item(doc, 0, 1);
    }
    std::vector<std::uint64_t> all(pages);
    std::iota(all.begin(), all.end(), 0);
    (void)edit::flatten(doc, all, true, false);
    (void)edit::flatten(doc, all, false, true);
    if (auto again = fuzzing::save_and_reload(doc)) {
        list(*again, pages);
        fuzzing::require(edit::list_items(*again).size() == edit::list_items(doc).size());
    }
    return 0;
}
