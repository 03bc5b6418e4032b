/*
 * Draws the appearances of the chosen annotations into the page content, then takes those
 * annotations off the page. For each page, flatten picks widgets and comments as its two switches
 * say, maps each appearance onto the annotation's rectangle and collects the drawing in a
 * PageWork, which is then written out as one marked stream. Widget ids gather in a set that spans
 * all the given pages. Only after the last page is the form's field tree pruned against that set,
 * so a field with widgets on several pages is judged once, with everything removed already known.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "quirewell/edit/flatten.hpp"
#include "quirewell/edit/marks.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::edit {

namespace {

// Comment is the catch-all kind. Link and Popup are kept apart because flatten selects neither by
// kind; a popup goes only as a companion of an annotation that goes.
enum class AnnotKind { Link, Popup, Widget, Comment };

// Any other subtype, and a missing one, counts as Comment, so an annotation such as a Highlight or
// one of a custom type follows the comments switch.
AnnotKind kind_of(const cos::Dictionary& annot) {
    const cos::Object* subtype = annot.get("Subtype");
    if (subtype && subtype->is_name("Link")) return AnnotKind::Link;
    if (subtype && subtype->is_name("Popup")) return AnnotKind::Popup;
    if (subtype && subtype->is_name("Widget")) return AnnotKind::Widget;
    return AnnotKind::Comment;
}

// Hidden annotations are neither drawn nor selected for removal, since drawing them would make
// visible what a viewer does not show. Bits 2 (Hidden) and 32 (NoView) of /F count: 34 has both,
// while 4 has neither and is shown.
bool hidden(const cos::Document& document, const cos::Dictionary& annot) {
    const cos::Resolved flags = document.lookup(annot.get("F"));
    std::int64_t f = 0;
    if (const std::int64_t* i = flags->as_integer()) {
        f = *i;
    } else if (const double* r = flags->as_real()) {
        // A whole real such as 2.0 is read like the integer 2; 2.5, an infinity or NaN counts as
        // no flags.
        if (!std::isfinite(*r) || std::trunc(*r) != *r) return false;
        // Clamped before the cast, because converting a double outside the int64 range is
        // undefined behaviour.
        f = *r >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
                         : *r <= -9.2e18 ? std::numeric_limits<std::int64_t>::min() : static_cast<std::int64_t>(*r);
    }
    return (f & 2) != 0 || (f & 32) != 0;
}

// The appearance stream the annotation shows: a reference to a stream.
std::optional<cos::ObjectId> appearance_of(const cos::Document& document, const cos::Dictionary& annot) {
    // /N is either a reference to one stream or a table of streams by state, as check boxes have;
    // in the second case /AS names the entry to show. A result is always a reference, because
    // flatten stores it as an entry of the page's /XObject resources.
    const cos::Resolved ap = document.lookup(annot.get("AP"));
    const cos::Dictionary* ap_dict = ap->as_dictionary();
    if (!ap_dict) return std::nullopt;
    const cos::Object* normal = ap_dict->get("N");
    if (!normal) return std::nullopt;
    auto stream_ref = [&](const cos::Object& value) -> std::optional<cos::ObjectId> {
        const cos::ObjectId* id = value.as_reference();
        if (!id || !document.get(*id)->is_stream()) return std::nullopt;
        return *id;
    };
    if (std::optional<cos::ObjectId> direct = stream_ref(*normal)) return direct;
    const cos::Resolved states = document.lookup(*normal, ap);
    const cos::Object* state = annot.get("AS");
    if (!state || !state->is_name() || !states->as_dictionary()) return std::nullopt;
    const cos::Object* chosen = states->as_dictionary()->get(state->as_name()->bytes);
    return chosen ? stream_ref(*chosen) : std::nullopt;
}

// What one page gathers before it is written. Annotations stored directly in /Annots have no
// object id to remember, so they are tracked by their position in the array instead.
struct PageWork {
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> removed;
    std::unordered_set<std::size_t> removed_positions;
    std::vector<std::pair<std::string, cos::ObjectId>> xobjects;
    std::string content;
};

}  // namespace

// All or nothing: one element that is no number rejects the array, whereas read_numbers would skip
// it and shift the later values into wrong places. An empty array gives an empty vector, so
// callers must check the size before indexing.
std::optional<std::vector<double>> read_number_array(const cos::Document& document, const cos::Object* object) {
    if (!object) return std::nullopt;
    const cos::Resolved resolved = document.lookup(*object);
    const cos::Array* array = resolved->as_array();
    if (!array) return std::nullopt;
    std::vector<double> out;
    for (const cos::Object& element : *array) {
        const cos::Resolved value = document.lookup(element, resolved);
        std::optional<double> n = value->number();
        if (!n) return std::nullopt;
        out.push_back(*n);
    }
    return out;
}

namespace {

// Whether the field keeps any kid once the removed widgets are gone below them; its /Kids is
// rewritten without the kids that go.
bool prune_kids(cos::Document& document, cos::ObjectId field, const WidgetSet& widgets, std::uint32_t depth,
                PrunedFields& pruned) {
    // The kids are copied out first because the recursion below may rewrite objects of the
    // document while the loop runs. A field without a /Kids array has nothing to lose here and
    // stays.
    cos::Array kids;
    {
        const cos::Resolved object = document.lookup(field.number);
        const cos::Dictionary* dict = object->as_dictionary();
        if (!dict) return true;
        const cos::Object* entry = dict->get("Kids");
        if (!entry) return true;
        const cos::Resolved resolved = document.lookup(*entry, object);
        if (!resolved->as_array()) return true;
        kids = *resolved->as_array();
    }
    cos::Array kept;
    for (const cos::Object& kid : kids) {
        const cos::ObjectId* id = kid.as_reference();
        // A kid stored directly cannot be in the widget set, which holds object ids, so it is
        // kept.
        if (!id || prune_field(document, *id, widgets, depth + 1, pruned)) kept.push_back(kid);
    }
    // Written only when a kid went, so untouched fields are not rewritten. If two widgets hang
    // below a field and one is flattened, /Kids shrinks to one entry and the field stays; with
    // both gone it returns false and the caller drops the field.
    if (kept.size() != kids.size() && document.lookup(field.number)->as_dictionary())
        (void)document.update_dictionary(field, [&](cos::Dictionary& d) { d.set("Kids", cos::Object(kept)); });
    return !kept.empty();
}

}  // namespace

// Returns whether the field stays. A field that is itself a removed widget goes at once; otherwise
// its kids decide. Beyond kMaxFieldDepth the branch is kept unexamined, which bounds the
// recursion.
bool prune_field(cos::Document& document, cos::ObjectId field, const WidgetSet& widgets, std::uint32_t depth,
                 PrunedFields& pruned) {
    if (depth > kMaxFieldDepth) return true;
    if (widgets.contains(field)) return false;
    // The provisional true ends cycles: if A lists B and B lists A, the second visit to A finds
    // the entry and returns instead of recursing. The real answer replaces it below, so a field
    // reached by two paths is worked out once.
    const auto [met, first] = pruned.try_emplace(field, true);
    if (!first) return met->second;
    const bool stays = prune_kids(document, field, widgets, depth, pruned);
    pruned[field] = stays;
    return stays;
}

Result<std::uint64_t> flatten(cos::Document& document, std::span<const std::uint64_t> indices, bool comments, bool fields) {
    const std::vector<pagetree::Page> pages = pagetree::list_pages(document);
    // All indices are checked before the first change, so a missing page leaves the document as it
    // was.
    for (std::uint64_t index : indices)
        if (index >= pages.size()) return std::unexpected(Error::page_missing(index));
    WidgetSet widgets;
    std::uint64_t counter = 0;
    for (std::uint64_t index : indices) {
        const cos::ObjectId page_id = pages[index].id;
        // The record as it is now: an earlier entry of the list may have changed this page.
        pagetree::Page page{pages[index].dictionary, page_id};
        if (const cos::Dictionary* now = document.lookup(page_id.number)->dict()) {
            cos::Dictionary fresh = *now;
            // Page attributes can be inherited from the page tree, so keys absent from the page's
            // own dictionary are filled in from the listed record. Without /Resources the names in
            // use would be missed, and the resources written back later would lack the page's
            // fonts and images.
            for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"})
                if (!fresh.contains_key(key) && page.dictionary.get(key)) fresh.set(key, *page.dictionary.get(key));
            page.dictionary = std::move(fresh);
        }
        const cos::Object* annots_entry = page.dictionary.get("Annots");
        if (!annots_entry) continue;
        cos::Array annots;
        {
            const cos::Resolved resolved = document.lookup(*annots_entry);
            if (!resolved->as_array()) continue;
            annots = *resolved->as_array();
        }
        // Names already among the page's XObjects are never reused.
        cos::Dictionary existing;
        {
            const cos::Resolved resources = document.lookup(page.dictionary.get("Resources"));
            if (const cos::Dictionary* r = resources->dict()) {
                if (const cos::Object* x = r->get("XObject")) {
                    const cos::Resolved table = document.lookup(*x, resources);
                    if (const cos::Dictionary* t = table->dict()) existing = *t;
                }
            }
        }
        PageWork work;
        for (std::size_t i = 0; i < annots.size(); ++i) {
            const cos::Resolved annot_object = document.lookup(annots[i]);
            const cos::Dictionary* annot = annot_object->dict();
            if (!annot) continue;
            const AnnotKind kind = kind_of(*annot);
            const bool selected = (kind == AnnotKind::Widget && fields) || (kind == AnnotKind::Comment && comments);
            // Links and popups fail this test whatever the switches say.
            if (!selected || hidden(document, *annot)) continue;
            std::optional<std::vector<double>> rect = read_number_array(document, annot->get("Rect"));
            std::optional<cos::ObjectId> appearance = appearance_of(document, *annot);
            if (rect && rect->size() == 4 && appearance) {
                // /Rect may name any two opposite corners, so they are sorted before sizes are
                // taken.
                const double rx0 = std::min((*rect)[0], (*rect)[2]), rx1 = std::max((*rect)[0], (*rect)[2]);
                const double ry0 = std::min((*rect)[1], (*rect)[3]), ry1 = std::max((*rect)[1], (*rect)[3]);
                const cos::ObjectRef stream = document.get(*appearance);
                const cos::Dictionary* sd = stream->dict();
                std::optional<std::vector<double>> bbox = sd ? read_number_array(document, sd->get("BBox")) : std::nullopt;
                if (bbox && bbox->size() == 4) {
                    content::Matrix m{1, 0, 0, 1, 0, 0};
                    if (std::optional<std::vector<double>> given = read_number_array(document, sd->get("Matrix"));
                        given && given->size() == 6)
                        m = {(*given)[0], (*given)[1], (*given)[2], (*given)[3], (*given)[4], (*given)[5]};
                    const auto& b = *bbox;
                    // The bounds of the appearance box after its /Matrix, found from all four
                    // corners because a rotation can move any of them to an edge. BBox [0 0 100
                    // 50] turned by [0 1 -1 0 0 0] spans x -50..0 and y 0..100.
                    double minx = INFINITY, maxx = -INFINITY, miny = INFINITY, maxy = -INFINITY;
                    for (auto [x, y] : {std::pair{b[0], b[1]}, {b[2], b[1]}, {b[0], b[3]}, {b[2], b[3]}}) {
                        const double px = m[0] * x + m[2] * y + m[4], py = m[1] * x + m[3] * y + m[5];
                        minx = std::min(minx, px), maxx = std::max(maxx, px);
                        miny = std::min(miny, py), maxy = std::max(maxy, py);
                    }
                    // A box without width or height would make the divisions below blow up. Such
                    // an appearance is not drawn, but its annotation is still removed.
                    if (maxx - minx >= 1e-9 && maxy - miny >= 1e-9) {
                        // Scale and shift that lay those bounds onto /Rect. For the turned box
                        // above and Rect [10 20 60 120], both scales are 1 and the shift is 10 -
                        // (-50) = 60 and 20 - 0 = 20. The form's /Matrix is left out of the cm
                        // operands because Do applies it itself.
                        const double sx = (rx1 - rx0) / (maxx - minx), sy = (ry1 - ry0) / (maxy - miny);
                        std::string name = fmt::format("QWFl{}", counter);
                        // With counter at 3 and QWFl3 taken, the name becomes QWFl4. Adding it to
                        // the local table makes the next annotation, which starts from 4, move on
                        // to QWFl5.
                        for (std::uint64_t n = counter; existing.contains_key(name);) name = fmt::format("QWFl{}", ++n);
                        existing.set(name, cos::Object(*appearance));
                        work.content += fmt::format("q {} 0 0 {} {} {} cm /{} Do Q\n", fmt_number(sx), fmt_number(sy),
                                                    fmt_number(rx0 - minx * sx), fmt_number(ry0 - miny * sy), name);
                        work.xobjects.emplace_back(std::move(name), *appearance);
                        // Counts drawn appearances, not removed annotations; this is the number
                        // flatten returns.
                        ++counter;
                    }
                }
            }
            // Reached for every selected annotation, drawn or not, so one without a usable
            // appearance simply disappears. Only referenced widgets matter for the field tree,
            // which is matched by object id.
            if (const cos::ObjectId* id = annots[i].as_reference()) {
                work.removed.insert(*id);
                if (kind == AnnotKind::Widget) widgets.insert(*id);
            } else {
                work.removed_positions.insert(i);
            }
        }
        if (work.removed.empty() && work.removed_positions.empty()) continue;
        // Popups of removed annotations and replies to them (/IRT) go as well, or they would point
        // at something no longer on the page. This applies whatever their kind or flags. The set
        // grows during the pass, so a chain of replies listed in order goes whole.
        for (const cos::Object& element : annots) {
            const cos::ObjectId* id = element.as_reference();
            if (!id) continue;
            const cos::ObjectRef related = document.get(*id);
            const cos::Dictionary* dict = related->as_dictionary();
            if (!dict) continue;
            const cos::Object* parent = dict->get("Parent");
            const cos::Object* subtype = dict->get("Subtype");
            if (parent && parent->is_reference() && work.removed.contains(*parent->as_reference()) && subtype &&
                subtype->is_name("Popup")) {
                work.removed.insert(*id);
            } else if (const cos::Object* irt = dict->get("IRT");
                       irt && irt->is_reference() && work.removed.contains(*irt->as_reference())) {
                work.removed.insert(*id);
            }
        }
        cos::Array kept;
        for (std::size_t i = 0; i < annots.size(); ++i) {
            const cos::ObjectId* id = annots[i].as_reference();
            if (work.removed_positions.contains(i) || (id && work.removed.contains(*id))) continue;
            kept.push_back(annots[i]);
        }
        if (!work.content.empty()) {
            // The resources are copied and stored on the page itself, so a dictionary shared with
            // other pages or inherited from the tree does not change. They are stored before the
            // stream that uses the new names is added.
            cos::Dictionary resources;
            const cos::Resolved current = document.lookup(page.dictionary.get("Resources"));
            if (const cos::Dictionary* r = current->dict()) resources = *r;
            cos::Dictionary xobjects;
            if (const cos::Object* x = resources.get("XObject")) {
                const cos::Resolved table = document.lookup(*x, current);
                if (const cos::Dictionary* t = table->dict()) xobjects = *t;
            }
            for (auto& [name, id] : work.xobjects) xobjects.set(name, cos::Object(id));
            resources.set("XObject", cos::Object(std::move(xobjects)));
            auto stored = document.update_dictionary(
                page_id, [&](cos::Dictionary& d) { d.set("Resources", cos::Object(std::move(resources))); });
            if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
            const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(work.content.data()), work.content.size());
            if (auto added = add_marked_stream(document, page_id, "Flattened", bytes, false); !added)
                return std::unexpected(added.error());
        }
        // Looked up again because the resources and the new stream may have changed the page since
        // its record was read.
        const cos::Resolved object = document.lookup(page_id.number);
        const cos::Object* current_annots = object->dict() ? object->dict()->get("Annots") : nullptr;
        // An array held as its own object is replaced under the same id, even when it ends up
        // empty, so the page's reference stays valid. Otherwise the list goes into the page
        // dictionary, and an empty one removes the key.
        if (current_annots && current_annots->is_reference() && document.lookup(*current_annots)->is_array()) {
            const cos::ObjectId id = *current_annots->as_reference();
            document.replace_object(id, cos::Object(std::move(kept)));
        } else {
            auto stored = document.update_dictionary(page_id, [&](cos::Dictionary& d) {
                if (kept.empty())
                    d.remove("Annots");
                else
                    d.set("Annots", cos::Object(std::move(kept)));
            });
            if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
        }
    }
    if (widgets.empty()) return counter;
    const std::optional<cos::ObjectId> root = document.root_ref();
    if (!root) return counter;
    // A copy, since form_entry points into it and is still used after pruning has changed the
    // document.
    cos::Object catalog = *document.lookup(root->number);
    if (!catalog.as_dictionary()) return counter;
    const cos::Object* form_entry = catalog.as_dictionary()->get("AcroForm");
    if (!form_entry) return counter;
    cos::Dictionary form;
    if (const cos::Dictionary* d = document.lookup(*form_entry)->as_dictionary()) form = *d;
    cos::Array fields_list;
    if (const cos::Object* list = form.get("Fields")) {
        const cos::Resolved resolved = document.lookup(*list);
        if (const cos::Array* a = resolved->as_array()) fields_list = *a;
    }
    cos::Array kept_fields;
    // Shared by all top-level fields, so a verdict reached under one of them holds for the others.
    PrunedFields pruned;
    for (const cos::Object& field : fields_list) {
        const cos::ObjectId* id = field.as_reference();
        if (!id || prune_field(document, *id, widgets, 0, pruned)) kept_fields.push_back(field);
    }
    form.set("Fields", cos::Object(std::move(kept_fields)));
    // The form goes back where it came from: under its own id if the catalog refers to it, else
    // inside the catalog. Its entries other than /Fields are carried over unchanged.
    if (const cos::ObjectId* id = form_entry->as_reference()) {
        document.replace_object(*id, cos::Object(std::move(form)));
    } else {
        auto stored = document.update_dictionary(
            *root, [&](cos::Dictionary& d) { d.set("AcroForm", cos::Object(std::move(form))); });
        if (!stored) return std::unexpected(Error::from_pdf(std::move(stored.error())));
    }
    return counter;
}

}  // namespace qw::edit
