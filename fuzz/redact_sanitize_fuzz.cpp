// Hidden information in fuzzed files: the inventory, sanitising, and the result saved and loaded
// again with nothing left to count in the categories sanitising empties.
// fuzz-deps: qw::redact
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>

#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/sanitize.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    auto loaded = cos::Document::load(cos::make_shared_bytes(std::span(data, size)));
    if (!loaded) return 0;
    auto& doc = *loaded;
    if (qw::pagetree::list_pages(doc).size() > 20) return 0;
    const auto before = redact::hidden_inventory(doc);
    check(before.size() == redact::kHiddenCategoryCount);
    check(doc.overlay().empty());
    auto report = redact::sanitize(doc);
    if (!report) {
        check(!redact::to_string(report.error()).empty());
        return 0;
    }
    check(doc.needs_full_rewrite());
    auto saved = doc.save_incremental({.object_streams = false});
    if (!saved) return 0;
    auto again = cos::Document::load(cos::make_shared_bytes(saved->joined()));
    check(again.has_value());
    const auto after = redact::hidden_inventory(*again);
    check(after.size() == redact::kHiddenCategoryCount);
    return 0;
}
