// The redaction interpreter over fuzzed pages: a PDF's first pages with their own resources, or
// bare content with fixed resources; fixed areas, in removal, counting and hidden-content modes.
// fuzz-deps: qw::redact
// fuzz-dict: pdf
// fuzz-max-len: 1024
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/redact/interp.hpp"

namespace {

using namespace qw;

// Interprets content streams in three modes over one document, so objects added by one run are
// still there for the next. Input starting with "%PDF" supplies its own pages and resources; other
// input becomes the content of a made-up page. Both paths meet in the function that checks each
// outcome.
constexpr std::uint64_t kFuzzBudget = 5'000;  // operations per interpretation: five form entries, enough for every seed

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void run_modes(cos::Document& doc, std::span<const std::vector<std::uint8_t>> streams,
               const cos::Dictionary& resources) {
    const std::vector<redact::Area> areas{{100, 100, 300, 300}, {0, 700, 612, 720}};
    // Mode 0 removes, mode 1 only counts, and mode 2 adds a page box and hidden groups.
    for (int mode = 0; mode < 3; ++mode) {
        redact::ApplyReport report;
        redact::interp::Context context{.areas = areas, .report = report};
        context.count_only = mode == 1;
        context.operation_budget = kFuzzBudget;
        if (mode == 2) {
            context.page_box = redact::Area{0, 0, 612, 792};
            context.hidden_groups = {{5, 0}, {6, 0}};
        }
        auto outcome = redact::interp::interpret(doc, context, streams, resources, redact::interp::kIdentity);
        // One entry comes back per input stream, whether or not it was rewritten.
        check(outcome.streams.size() == streams.size());
        if (mode == 1) {
            // Hidden groups are set only in mode 2, so here each entry must be empty: counting
            // rewrites nothing.
            for (const auto& s : outcome.streams) check(!s.has_value() || !context.hidden_groups.empty());
            check(outcome.added_xobjects.empty());
        }
        // An added name must already refer to a stream stored in the document.
        for (const auto& [name, id] : outcome.added_xobjects) check(doc.get(id)->is_stream());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.starts_with("%PDF")) {
        auto loaded = cos::Document::load(cos::make_shared_bytes(std::span(data, size)));
        if (!loaded) return 0;
        auto pages = pagetree::list_pages(*loaded);
        // Pages with unreadable contents are skipped but still count towards the three.
        for (std::size_t i = 0; i < pages.size() && i < 3; ++i) {
            auto contents = redact::page_contents(*loaded, pages[i].dictionary, i);
            if (!contents) continue;
            cos::Dictionary resources;
            // Resources that are absent or do not resolve leave the dictionary empty, and the page
            // still runs.
            if (const auto* r = pages[i].dictionary.get("Resources"))
                if (auto d = redact::resolve_dictionary(*loaded, *r)) resources = std::move(*d);
            run_modes(*loaded, contents->decoded, resources);
        }
        return 0;
    }
    auto doc = cos::Document::new_document();
    // The same bytes serve as page content and as form Fm1, so input that draws Fm1 makes the form
    // draw itself.
    const auto form_id = doc.add_object(cos::Object(cos::Stream{
        cos::Dictionary{{"Subtype", cos::Object::name("Form")}},
        cos::make_shared_bytes(std::span(data, size))}));
    cos::Dictionary resources{
        {"Font", cos::Object(cos::Dictionary{{"F1", cos::Object(cos::Dictionary{{"Subtype", cos::Object::name("Type1")}})}})},
        {"XObject", cos::Object(cos::Dictionary{{"Fm1", cos::Object(form_id)}})}};
    const std::vector<std::vector<std::uint8_t>> streams{std::vector<std::uint8_t>(data, data + size)};
    run_modes(doc, streams, resources);
    return 0;
}
