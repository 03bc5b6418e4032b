// Load, full save, load, incremental save, load: the page count and every object that could be read
// (reachable from the trailer, for the full save) must survive each step; the full save writes the
// page tree as the walk reads it, and no more, and the same bytes when the objects are kept packed.
// fuzz-deps: qw::cos qw::pagetree
// fuzz-dict: pdf
#include <cmath>
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>

#include "oracle.hpp"
#include "quirewell/cos/document.hpp"

namespace {

using namespace qw;
using fuzzing::GraphCompare;
using fuzzing::catalog_root;
using fuzzing::page_count;
using fuzzing::reload;
using fuzzing::same_trailer_graph;
using fuzzing::with_tree_repaired;
using fuzzing::kMaxCompared;

void check(bool ok) { fuzzing::require(ok); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto first = cos::Document::load(cos::make_shared_bytes(std::span<const std::uint8_t>(data, size)));
    if (!first) return 0;
    const cos::WriteOptions options;

    auto full = first->save(options);
    if (!full) return 0;
    auto second = reload(*full);
    check(second.has_value());
    // The same objects stored packed are written from their packed bytes: the same file.
    {
        cos::Document packed = first->clone();
        std::size_t stored = 0;
        for (std::uint32_t n : first->object_numbers()) {
            if (++stored > kMaxCompared) break;
            auto read = first->try_get(n);
            if (!read || (*read)->is_null() || (*read)->is_stream()) continue;
            packed.set_object(n, first->generation_of(n), cos::Object(**read));
        }
        packed.pack_objects();
        auto again = packed.save(options);
        check(again.has_value() && again->bytes == full->bytes);
    }
    if (!catalog_root(*first)) return 0;
    check(page_count(*first) == page_count(*second));
    check(same_trailer_graph(with_tree_repaired(*first), *second));
    check(cos::page_tree_repairs(*second).empty());

    // One change, so the update has something to write.
    const cos::ObjectId added = second->add_object(cos::Object(cos::Dictionary{{"Kept", cos::Object(1)}}));
    auto incremental = second->save_incremental(options);
    check(incremental.has_value());
    auto third = reload(*incremental);
    check(third.has_value());
    check(page_count(*second) == page_count(*third));
    check(same_trailer_graph(*second, *third));

    // An update (not a fallback to a full rewrite) keeps every number, so every object must read the same.
    // It always appends; a rewrite of a small file can reproduce it byte for byte but never extend it.
    const auto old = second->data();
    const auto update = incremental->joined();
    if (update.size() <= old.size() || !std::equal(old.begin(), old.end(), update.begin())) return 0;
    const cos::ObjectRef kept = third->get(added.number);
    check(kept->is_dictionary() && kept->as_dictionary()->get_integer("Kept") == 1);
    GraphCompare by_number(*second, *third);
    std::size_t compared = 0;
    for (std::uint32_t n : second->object_numbers()) {
        if (++compared > kMaxCompared) break;
        if (!second->try_get(n)) continue;
        const cos::Object ref(cos::ObjectId{n, 0});
        check(by_number.roots(ref, ref));
    }
    return 0;
}
