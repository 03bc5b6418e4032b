// Edits a fuzzed document: deletes page 0, adds and moves a bookmark, rotates, combines it with
// itself and saves and loads the results. Input: a PDF file, or else object bodies separated by
// "\n--\n", numbered from 1, object 1 being the catalog.
// fuzz-deps: qw::organize
#include <cstddef>
#include <cstdint>
#include <memory>

#include "object_bodies.hpp"
#include "quirewell/organize/combine.hpp"
#include "quirewell/organize/operations.hpp"
#include "quirewell/organize/outline.hpp"

namespace {

using namespace qw;

void save_and_load(const cos::Document& doc) {
    if (auto saved = doc.save({}))
        if (auto again = cos::Document::load(cos::make_shared_bytes(saved->joined()))) (void)organize::collect_pages(*again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kMaxPages = 64;  // keeps one input quick
    const cos::Document original = fuzzing::document_from_input(data, size);
    const auto count = organize::page_count(original);
    if (!count || *count > kMaxPages) return 0;

    cos::Document doc = original.clone();
    (void)organize::delete_pages(doc, {0});
    (void)organize::add_bookmark(doc, {}, 0, "b", 0);
    (void)organize::add_bookmark(doc, {0}, 1, "c", 0);
    (void)organize::move_bookmark(doc, {0, 0}, {}, 5);
    (void)organize::rename_bookmark(doc, {1}, "d");
    (void)organize::rotate_pages(doc, {0, 0}, 270);
    (void)organize::duplicate_pages(doc, {0});
    (void)organize::delete_bookmark(doc, {0});
    save_and_load(doc);

    const auto shared = std::make_shared<const cos::Document>(original.clone());
    if (auto combined = organize::combine({{"a", shared, std::nullopt}, {"b", shared, std::nullopt}}))
        save_and_load(*combined);
    return 0;
}
