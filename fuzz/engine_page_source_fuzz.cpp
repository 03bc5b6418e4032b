// Uses the input as another PDF file whose pages go into a small fixed document: the checks before
// copying, the page count, inserting every page, replacing page 0, taking page 0 as a form (as a
// stamp does), then saving and loading the result: every page arrives, and the saved file holds the
// same pages and objects.
// fuzz-deps: qw::engine
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "oracle.hpp"
#include "quirewell/engine/page_source.hpp"
#include "quirewell/organize/import.hpp"
#include "quirewell/organize/operations.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    constexpr std::size_t kMaxPages = 64;  // keeps one input quick
    const cos::SharedBytes bytes = cos::make_shared_bytes(std::span<const std::uint8_t>(data, size));
    const auto count = engine::open_page_source("fuzz.pdf", bytes);
    auto source = engine::load_page_source("fuzz.pdf", bytes);
    if (!source || !count || *count == 0 || *count > kMaxPages) return 0;

    cos::Document target = cos::Document::new_document();
    if (!organize::insert_blank_page(target, 0, 612, 792)) return 0;
    std::vector<std::size_t> pages(*count);
    std::iota(pages.begin(), pages.end(), std::size_t{0});
    // Every page of the source arrives after the blank one.
    if (organize::insert_pages(target, *source, pages, 1)) fuzzing::require(organize::page_count(target) == *count + 1);
    (void)organize::replace_pages(target, {0}, *source, {0});
    (void)organize::page_to_form_xobject(target, *source, 0);
    (void)fuzzing::save_and_reload(target);
    return 0;
}
