// Reads the page list, boxes, labels, initial view and information of a fuzzed document, applies
// one edit of each kind, saves and loads the result: the same pages, objects, labels and title (labels as
// read once the page tree is repaired as the full save writes it). Input: a PDF file, or else object bodies
// separated by "\n--\n", numbered from 1, object 1 being the catalog.
// fuzz-deps: qw::organize
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>

#include "object_bodies.hpp"
#include "oracle.hpp"
#include "quirewell/organize/boxes.hpp"
#include "quirewell/organize/labels.hpp"
#include "quirewell/organize/organize.hpp"
#include "quirewell/organize/view.hpp"

namespace {

using namespace qw;

void read_all(const cos::Document& doc) {
    if (auto pages = organize::collect_pages(doc)) {
        for (const organize::PageEntry& page : *pages)
            (void)organize::dict_rect(doc, page.attributes, "MediaBox");
    }
    if (auto boxes = organize::page_boxes(doc)) {
        for (const organize::PageBoxes& b : *boxes)
            if (!(b.media.x0 <= b.media.x1 && b.media.y0 <= b.media.y1)) __builtin_trap();
    }
    for (const organize::LabelRange& range : organize::read_page_labels(doc))
        (void)organize::format_label_number(range.style, range.start);
    (void)organize::initial_view(doc);
    (void)organize::display_doc_title(doc);
    (void)organize::info_string(doc, "Title");
}

void edit(cos::Document& doc) {
    auto pages = organize::collect_pages(doc);
    if (!pages) return;
    (void)organize::set_info_string(doc, "Title", " T\xC3\xA9 ");
    if (pages->empty()) return;
    (void)organize::write_page_tree(doc, *pages);
    (void)organize::set_page_boxes(doc, {0}, organize::BoxKind::CropBox, organize::BoxChange::margins(1, 2, 3, 4));
    (void)organize::number_pages(doc, 0, 0, organize::PageLabelStyle::UpperRoman, "p", 4000);
    organize::InitialView view = organize::initial_view(doc);
    view.open_page = 0;
    (void)organize::set_initial_view(doc, view);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cos::Document doc = fuzzing::document_from_input(data, size);
    if (!doc.trailer().contains_key("Info")) doc.set_trailer_entry("Info", cos::Object(cos::ObjectId{2, 0}));
    read_all(doc);
    edit(doc);
    read_all(doc);
    if (auto again = fuzzing::save_and_reload(doc)) {
        read_all(*again);
        // The save writes the page tree as the walk reads it; a label tree running through its
        // nodes reads the kids the walk kept.
        fuzzing::require(organize::read_page_labels(*again) == organize::read_page_labels(fuzzing::with_tree_repaired(doc)));
        fuzzing::require(organize::info_string(*again, "Title") == organize::info_string(doc, "Title"));
    }
    return 0;
}
