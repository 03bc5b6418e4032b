// Loads a document from the input, lists its document scripts, and for every field reads its
// actions, appearance settings and check style and redraws it. Nothing drawn may hold inf or nan.
// fuzz-deps: qw::forms
// fuzz-dict: pdf
#include <cstddef>
#include <cstdint>

#include "quirewell/filters/stream.hpp"
#include "quirewell/forms/author.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/forms/scripts.hpp"

// Collects the fields of a loaded document, runs the readers on each one, then redraws it in the
// same document. For push buttons the new normal appearance is fetched again from the document,
// decoded and searched as text for inf and nan. Input that does not load ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    auto loaded = cos::Document::load(cos::make_shared_bytes(std::span<const std::uint8_t>(data, size)));
    if (!loaded) return 0;
    cos::Document& doc = *loaded;
    (void)forms::document_scripts(doc);
    const std::vector<forms::FormField> fields = forms::collect_fields(doc);
    for (const forms::FormField& field : fields) {
        (void)forms::field_actions(doc, field.name);
        (void)forms::field_appearance(doc, field);
        (void)forms::field_check_style(doc, field);
        // The redraw changes doc, so the appearance is looked up only after it; a field that
        // cannot be redrawn has nothing new to check.
        if (!forms::update_field_appearance(doc, field.name)) continue;
        for (const forms::Widget& widget : field.widgets) {
            const cos::Dictionary* dict = doc.get(widget.id.number)->dict();
            const cos::Object* ap = dict ? dict->get("AP") : nullptr;
            const cos::Object* normal = ap && ap->as_dictionary() ? ap->as_dictionary()->get("N") : nullptr;
            const cos::ObjectId* ref = normal ? normal->as_reference() : nullptr;
            // Other kinds are redrawn too, but their content is not searched. A normal appearance
            // not held by reference is also passed over.
            if (!ref || field.kind != forms::FieldKind::PushButton) continue;
            const cos::ObjectRef stream = doc.get(ref->number);
            if (!stream->as_stream()) continue;
            auto content = filters::decode_stream(*stream->as_stream(), cos::kMaxDecodedStream);
            if (!content) continue;
            const std::string_view text(reinterpret_cast<const char*>(content->data()), content->size());
            if (text.find("inf") != std::string_view::npos || text.find("nan") != std::string_view::npos) __builtin_trap();
        }
    }
    return 0;
}
