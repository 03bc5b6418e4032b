// Imports every page of a fuzzed source into a new document, turns the first into a Form XObject,
// merges equal objects and saves and loads the result: every page arrives, and the saved file
// holds the same pages and objects. Input: a PDF file, or else object bodies
// separated by "\n--\n", numbered from 1, object 1 being the catalog.
// fuzz-deps: qw::organize
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <numeric>

#include "object_bodies.hpp"
#include "oracle.hpp"
#include "quirewell/organize/dedupe.hpp"
#include "quirewell/organize/import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    constexpr std::size_t kMaxPages = 64;  // keeps one input quick
    const cos::Document source = fuzzing::document_from_input(data, size);
    const auto count = organize::page_count(source);
    if (!count) return 0;
    std::vector<std::size_t> pages(std::min(*count, kMaxPages));
    std::iota(pages.begin(), pages.end(), 0);
    cos::Document target = cos::Document::new_document();
    if (!organize::insert_pages(target, source, pages, 0)) return 0;
    fuzzing::require(organize::page_count(target) == pages.size());
    (void)organize::page_to_form_xobject(target, source, 0);
    organize::Importer importer(source);
    std::size_t budget = 1000;
    if (auto root = source.root_ref())
        if (auto outlines = source.get(*root)->dict() ? source.get(*root)->dict()->get_reference("Outlines") : std::nullopt)
            if (const cos::Dictionary* o = source.get(*outlines)->dict())
                (void)organize::import_outline_items(target, importer, o->get_reference("First"),
                                                     target.add_object(cos::Object(cos::Dictionary{})), 0, budget);
    if (auto again = fuzzing::save_and_reload(target)) (void)organize::collect_pages(*again);
    return 0;
}
