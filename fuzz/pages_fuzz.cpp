// Edits a fuzzed document: deletes page 0, adds and moves a bookmark, rotates, combines it with
// itself and saves and loads the results: a deletion leaves one page fewer, a combination twice the
// pages, and each saved file holds the same pages and objects. Input: a PDF file, or else object bodies separated by
// "\n--\n", numbered from 1, object 1 being the catalog.
// fuzz-deps: qw::organize
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>
#include <memory>

#include "object_bodies.hpp"
#include "oracle.hpp"
#include "quirewell/organize/combine.hpp"
#include "quirewell/organize/operations.hpp"
#include "quirewell/organize/outline.hpp"

namespace {

using namespace qw;

void save_and_load(const cos::Document& doc) {
    if (auto again = fuzzing::save_and_reload(doc)) (void)organize::collect_pages(*again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kMaxPages = 64;  // keeps one input quick
    const cos::Document original = fuzzing::document_from_input(data, size);
    const auto count = organize::page_count(original);
    if (!count || *count > kMaxPages) return 0;

    cos::Document doc = original.clone();
    // A deleted page leaves one fewer, and the rest still save.
    if (organize::delete_pages(doc, {0})) fuzzing::require(organize::page_count(doc) == *count - 1);
    (void)organize::add_bookmark(doc, {}, 0, "b", 0);
    (void)organize::add_bookmark(doc, {0}, 1, "c", 0);
    (void)organize::move_bookmark(doc, {0, 0}, {}, 5);
    (void)organize::rename_bookmark(doc, {1}, "d");
    (void)organize::rotate_pages(doc, {0, 0}, 270);
    (void)organize::duplicate_pages(doc, {0});
    (void)organize::delete_bookmark(doc, {0});
    save_and_load(doc);

    const auto shared = std::make_shared<const cos::Document>(original.clone());
    if (auto combined = organize::combine({{"a", shared, std::nullopt}, {"b", shared, std::nullopt}})) {
        fuzzing::require(organize::page_count(*combined) == *count * 2);
        save_and_load(*combined);
    }
    return 0;
}
