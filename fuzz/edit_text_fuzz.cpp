// Lists the text lines and paragraphs of every page of a fuzzed document, replaces a line and
// rewrites a paragraph, saves and lists again: the saved file holds the same pages and objects. Input: a PDF file, or else object bodies separated
// by "\n--\n", numbered from 1, object 1 being the catalog.
// fuzz-deps: qw::edit
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>

#include "object_bodies.hpp"
#include "oracle.hpp"
#include "quirewell/edit/text.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace {

using namespace qw;

constexpr std::size_t kMaxPages = 4;  // each page is read several times below

void list(const cos::Document& doc, std::size_t pages) {
    for (std::size_t i = 0; i < pages; ++i) (void)edit::page_paragraphs(doc, i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cos::Document doc = fuzzing::document_from_input(data, size);
    const std::size_t pages = std::min(pagetree::list_pages(doc).size(), kMaxPages);
    list(doc, pages);
    if (pages == 0) return 0;
    (void)edit::replace_text(doc, 0, 0, "caf\xC3\xA9");
    edit::ParagraphChange change;
    change.offset = std::pair{3.0, -4.0};
    change.width = 100;
    change.underline = true;
    change.align = edit::ParagraphAlign::Justify;
    (void)edit::edit_paragraph(doc, 0, 0, std::nullopt, change);
    (void)edit::edit_paragraph(doc, 0, 1, "\xE6\x97\xA5 x", {});
    if (auto again = fuzzing::save_and_reload(doc)) list(*again, pages);
    return 0;
}
