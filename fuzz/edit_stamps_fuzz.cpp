// Stamps headers and footers, watermarks and backgrounds on a fuzzed document, lists and removes
// them, saves and loads the result: it holds the same pages, objects and kinds of stamp. Input: a PDF file, or else object bodies separated by "\n--\n",
// numbered from 1, object 1 being the catalog.
// fuzz-deps: qw::edit
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "object_bodies.hpp"
#include "oracle.hpp"
#include "quirewell/edit/stamps.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace {

using namespace qw;

constexpr std::size_t kMaxStampedPages = 8;  // enough to reach shared and inherited resources

void stamp(cos::Document& doc) {
    const std::size_t count = std::min(pagetree::list_pages(doc).size(), kMaxStampedPages);
    std::vector<std::uint64_t> pages(count);
    std::iota(pages.begin(), pages.end(), 0);
    if (!pages.empty()) pages.push_back(0);  // a page listed twice
    edit::HeaderFooterSettings hf;
    hf.texts[0] = "<<Page 1 of n>>";
    hf.texts[5] = "<<Bates Number#8#100#A#>>\n<<mmmm d, yyyy>>";
    hf.underline = true;
    (void)edit::add_header_footer(doc, pages, hf, true, {2024, 3, 5});
    edit::WatermarkSettings wm;
    wm.text = "W\nX";
    (void)edit::add_watermark(doc, pages, wm, false);
    edit::BackgroundSettings bg;
    bg.picture = {4, 0, 10, 20, 1};
    (void)edit::add_background(doc, pages, bg, true);
    const std::uint8_t layer[] = "BT /QWCour 9 Tf (x) Tj ET";
    if (!pages.empty()) (void)edit::add_content_layer(doc, 0, "OCR", layer);
    (void)edit::stamp_kinds(doc);
    (void)edit::remove_stamps(doc, pages, edit::StampKind::Watermark);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cos::Document doc = fuzzing::document_from_input(data, size);
    (void)edit::stamp_kinds(doc);
    stamp(doc);
    if (auto again = fuzzing::save_and_reload(doc)) {
        {
            fuzzing::require(edit::stamp_kinds(*again) == edit::stamp_kinds(doc));
            const std::vector<std::uint64_t> first{0};
            (void)edit::remove_stamps(*again, first, edit::StampKind::HeaderFooter);
        }
    }
    return 0;
}
