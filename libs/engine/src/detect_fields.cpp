/*
 * Proposes form fields for pages that have none drawn in yet, and can add them to the document.
 * Each page's words, its ruled lines and the widgets already on it go to the forms detector, whose
 * finds become candidates. Adding them turns the candidates into AddField edits and applies these
 * as one batch, so the session sees a single edit.
 */
#include "quirewell/engine/detect_fields.hpp"

#include "quirewell/engine/session.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::engine {

std::vector<forms::Word> form_words(std::span<const Word> words) {
    std::vector<forms::Word> out;
    out.reserve(words.size());
    for (const Word& w : words) out.push_back({w.text, {w.rect.x0, w.rect.y0, w.rect.x1, w.rect.y1}});
    return out;
}

// A widget that names no page is left out, so it doesn't block a candidate anywhere.
std::vector<forms::PageRect> widgets_on_page(const std::vector<forms::FormField>& fields, std::uint64_t page) {
    std::vector<forms::PageRect> out;
    for (const forms::FormField& field : fields)
        for (const forms::Widget& widget : field.widgets)
            if (widget.page && *widget.page == page)
                out.push_back({widget.rect[0], widget.rect[1], widget.rect[2], widget.rect[3]});
    return out;
}

AddField field_for(const FieldCandidate& candidate) {
    AddField add;
    add.page = candidate.page;
    add.rect = candidate.rect;
    add.name = candidate.name;
    // Height decides the text flag, and the comparison is strict: a box from 700 to 720 is 20 high
    // and sets it only if kMultiLineHeight is below 20.
    if (candidate.check_box)
        add.field = forms::NewField{forms::NewField::CheckBox{}};
    else
        add.field = forms::NewField{forms::NewField::Text{candidate.rect[3] - candidate.rect[1] > kMultiLineHeight}};
    return add;
}

std::vector<FieldCandidate> find_form_field_candidates(const Session& session, DocId id, const std::vector<std::uint64_t>& pages) {
    const OpenDocument* doc = session.find(id);
    if (!doc || !doc->edit_state()) return {};
    render::TextDocument handle = doc->default_render_handle();

    std::vector<std::string> in_use;
    for (const forms::FormField& field : *doc->fields()) in_use.push_back(field.name);
    // Made once, outside the page loop, from the names in use. Making it per page would start
    // every page from the existing names alone, and two pages could propose the same one.
    forms::FieldNames taken(in_use);

    const std::uint64_t count = doc->pages().size();
    std::vector<std::uint64_t> order;
    // An empty list means the whole document. In a given list, numbers past the end are dropped,
    // while order and repeats are kept.
    if (pages.empty()) {
        for (std::uint64_t p = 0; p < count; ++p) order.push_back(p);
    } else {
        for (const std::uint64_t p : pages)
            if (p < count) order.push_back(p);
    }

    // The page tree is walked once for all the pages' rules.
    const cos::Document& model = doc->edit_state()->document;
    const std::vector<pagetree::Page> listed = pagetree::list_pages(model);
    std::vector<FieldCandidate> found;
    for (const std::uint64_t p : order) {
        std::vector<Word> words;
        render::PageJob job;
        job.page_index = p;
        job.scale = 1.0f;
        job.kind = render::JobKind::Text;
        const render::PageTextResult text = handle.page_text(job);
        // A page whose text can't be read keeps an empty word list and is still searched by its
        // rules.
        if (!text.error && text.text) words = page_words(*text.text, page_geometry(doc->pages()[p]));
        const std::vector<forms::Word> labels = form_words(words);
        // The page count comes from the open document and this list from the model, so the index
        // is checked before use.
        const forms::FormRules rules = p < listed.size() ? forms::find_form_rules(model, listed[p].dictionary) : forms::FormRules{};
        const std::vector<forms::PageRect> occupied = widgets_on_page(*doc->fields(), p);
        for (forms::FieldCandidate& c : forms::detect_fields(labels, rules, occupied, taken)) {
            found.push_back({p, std::move(c.name), {c.rect.x0, c.rect.y0, c.rect.x1, c.rect.y1},
                             c.kind == forms::CandidateKind::CheckBox});
        }
    }
    return found;
}

Result<std::vector<std::string>> detect_form_fields(Session& session, DocId id, const std::vector<std::uint64_t>& pages) {
    const std::vector<FieldCandidate> candidates = find_form_field_candidates(session, id, pages);
    // Nothing found is a success with no names, and no edit is applied.
    if (candidates.empty()) return std::vector<std::string>{};
    Batch batch{"Detect form fields", {}};
    std::vector<std::string> names;
    for (const FieldCandidate& c : candidates) {
        batch.edits.push_back(EditOp{field_for(c)});
        names.push_back(c.name);
    }
    if (auto applied = session.apply(id, EditOp{std::move(batch)}); !applied) return std::unexpected(applied.error());
    return names;
}

}  // namespace qw::engine
