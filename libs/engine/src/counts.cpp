#include "quirewell/engine/counts.hpp"

#include <array>
#include <string_view>

#include "quirewell/engine/session.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::engine {

DocumentCounts document_counts(const OpenDocument& doc) {
    const render::DocumentReport& report = doc.report();
    DocumentCounts counts;
    counts.pages = doc.pages().size();
    counts.fields = report.fields.size();
    if (!doc.edit_state()) {
        counts.links = report.links.size();
        counts.annotations = report.annotations.size() + report.links.size();
        return counts;
    }
    const cos::Document& model = doc.edit_state()->document;
    static constexpr std::array<std::string_view, 1> kAnnots{"Annots"};
    static constexpr std::array<std::string_view, 1> kSubtype{"Subtype"};
    for (const pagetree::Page& page : pagetree::list_pages(model, kAnnots)) {
        const cos::Object* value = page.dictionary.get("Annots");
        if (!value) continue;
        const cos::ObjectRef annots = model.resolve(*value);
        const cos::Array* list = annots->as_array();
        if (!list) continue;
        for (const cos::Object& entry : *list) {
            const cos::ObjectId* ref = entry.as_reference();
            const cos::ObjectRef annotation = ref ? model.get_keys(ref->number, kSubtype) : model.resolve(entry);
            const cos::Dictionary* dict = annotation->dict();
            if (!dict) continue;
            ++counts.annotations;
            if (const cos::Object* subtype = dict->get("Subtype"); subtype && subtype->is_name("Link")) ++counts.links;
        }
    }
    return counts;
}

}  // namespace qw::engine
