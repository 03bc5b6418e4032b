// Reads the boxes and rules of a page whose content stream is the input.
// fuzz-deps: qw::forms
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>

#include "quirewell/forms/detect.hpp"

// Wraps the input as the content stream of a one-page document, finds the page's rules and boxes,
// and passes them to field detection without words, widgets or names.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    cos::Document doc = cos::Document::new_document();
    cos::Stream content{cos::Dictionary{}, cos::make_shared_bytes(std::span<const std::uint8_t>(data, size))};
    const cos::ObjectId stream = doc.add_object(cos::Object(std::move(content)));
    const cos::ObjectId page = doc.add_object(cos::Object(cos::Dictionary{
        {"Type", cos::Object::name("Page")}, {"Parent", cos::Object(cos::ObjectId{1, 0})}, {"Contents", cos::Object(stream)}}));
    // Set after the page because Kids needs the id that add_object returned; the page already
    // names object 1 as its parent.
    doc.set_object(1, 0, cos::Object(cos::Dictionary{{"Type", cos::Object::name("Pages")},
                                                     {"Kids", cos::Object(cos::Array{cos::Object(page)})},
                                                     {"Count", cos::Object(1)}}));
    const forms::FormRules rules = forms::find_form_rules(doc, 0);
    // A rule must be flat, with y0 equal to y1. NaN never equals itself, so the second test lets a
    // rule with NaN in y0 pass.
    for (const forms::PageRect& r : rules.rules)
        if (!(r.y0 == r.y1) && r.y0 == r.y0) __builtin_trap();
    (void)forms::detect_fields({}, rules, {}, {});
    return 0;
}
