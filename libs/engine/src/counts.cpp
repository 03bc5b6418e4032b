#include "quirewell/engine/counts.hpp"

#include <array>
#include <string_view>

#include "quirewell/cos/parallel.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::engine {

std::optional<DocumentCounts> model_counts(const OpenDocument& doc) {
    if (!doc.edit_state()) return std::nullopt;
    DocumentCounts counts;
    const cos::Document& model = doc.edit_state()->document;
    static constexpr std::array<std::string_view, 1> kAnnots{"Annots"};
    static constexpr std::array<std::string_view, 1> kSubtype{"Subtype"};
    for (const pagetree::PageNode& page : pagetree::list_page_nodes(model, kAnnots)) {
        const cos::Object* value = page.get("Annots");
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

DocumentCounts document_counts(const OpenDocument& doc, const std::optional<DocumentCounts>& walked) {
    const render::DocumentReport& report = doc.report();
    DocumentCounts counts;
    if (walked) {
        counts = *walked;
    } else {
        counts.links = report.links.size() + report.unlisted_links.size();
        counts.annotations = report.annotations.size() + counts.links;
    }
    counts.pages = doc.pages().size();
    counts.fields = report.fields.size();
    return counts;
}

DocumentCounts document_counts(const OpenDocument& doc) { return document_counts(doc, model_counts(doc)); }

DocumentCounts counts_beside_report(const OpenDocument& doc,
                                    const std::function<void(const render::DocumentReport&)>& with_report) {
    std::optional<DocumentCounts> walked;
    const std::size_t threads = doc.pages().size() >= kPagesCountedAside ? 2 : 1;
    cos::run_parallel(2, threads, 1, [&](std::size_t part) {
        if (part == 1) {
            walked = model_counts(doc);
            return;
        }
        const render::DocumentReport& report = doc.report();
        if (with_report) with_report(report);
    });
    return document_counts(doc, walked);
}

}  // namespace qw::engine
