// Applying redaction to fuzzed files: a mark is added over the middle of the first page (beside any
// the file has), applied, and the result saved and loaded again.
// fuzz-deps: qw::redact
#include <cstddef>
#include <cstdint>

#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/redact.hpp"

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
    auto pages = pagetree::list_pages(doc);
    if (pages.empty() || pages.size() > 20) return 0;
    const auto mark = doc.add_object(cos::Object(cos::Dictionary{
        {"Type", cos::Object::name("Annot")},
        {"Subtype", cos::Object::name("Redact")},
        {"Rect", cos::Object(cos::Array{cos::Object(100), cos::Object(100), cos::Object(400), cos::Object(500)})},
        {"IC", cos::Object(cos::Array{cos::Object(0), cos::Object(0), cos::Object(0)})},
        {"OverlayText", cos::Object(cos::String{"Redacted"})},
        {"Repeat", cos::Object(true)}}));
    cos::Dictionary page = pages[0].dictionary;
    if (const auto* current = doc.get(pages[0].id)->as_dictionary()) page = *current;
    auto annots = redact::page_annotations(doc, page);
    annots.push_back(cos::Object(mark));
    page.set("Annots", cos::Object(cos::Array(annots.begin(), annots.end())));
    doc.set_object(pages[0].id.number, pages[0].id.generation, cos::Object(std::move(page)));

    auto report = redact::apply(doc);
    if (!report) {
        check(!redact::to_string(report.error()).empty());
        return 0;
    }
    check(report->marks >= 1 && doc.needs_full_rewrite());
    auto saved = doc.save_incremental({.object_streams = false});
    if (!saved) return 0;
    auto again = cos::Document::load(cos::make_shared_bytes(saved->joined()));
    check(again.has_value());
    return 0;
}
