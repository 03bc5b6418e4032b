/*
 * Rewrites a document in place towards PDF/A and returns the findings it could not cure.
 * convert_pdfa edits a private copy of the catalog and stores it in one step, then lists the pages
 * and hands that list to fix_objects and drop_forbidden_actions, which walk the document's
 * objects. The document is the only state the steps share, and changes reach it by id through
 * store or update. The closing check decides whether the metadata may keep naming the level.
 */
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "objects.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/preflight/icc.hpp"
#include "quirewell/preflight/pdfa.hpp"

namespace qw::preflight {

namespace {

using detail::hold;
using detail::name_of;
using detail::stored_id;

void store(cos::Document& document, cos::ObjectId id, cos::Object object) {
    document.replace_object(stored_id(document, id), std::move(object));
}

// Changes the dictionary stored under the id; "not a dictionary" names the id as referenced.
template <typename F>
cos::Result<void> update(cos::Document& document, cos::ObjectId id, F&& change) {
    if (!document.get(id)->dict()) return std::unexpected(cos::Error::not_dictionary(id));
    return document.update_dictionary(stored_id(document, id), std::forward<F>(change));
}

// Expects `annotation` to be a stored id, because each reference is brought to its stored form
// before the comparison. Only references are matched; a dictionary written directly in Annots
// stays. The annotation object itself is not deleted.
cos::Result<void> remove_from_pages(cos::Document& document, const std::vector<pagetree::Page>& pages,
                                    cos::ObjectId annotation) {
    const auto listed = [&](const cos::Object& o) {
        return o.as_reference() && stored_id(document, *o.as_reference()) == annotation;
    };
    for (const pagetree::Page& page : pages) {
        // Read afresh on each call, so that removing a second annotation from a page starts from
        // the list the first removal left.
        const cos::ObjectRef current = document.get(page.id);
        if (current == nullptr || current->dict() == nullptr)
            return std::unexpected(cos::Error::not_dictionary(page.id));
        const auto annots = hold(document, current->dict()->get("Annots"));
        const cos::Array* array = annots->as_array();
        if (array == nullptr || std::ranges::none_of(*array, listed)) continue;
        cos::Array kept;
        for (const cos::Object& element : *array)
            if (!listed(element)) kept.push_back(element);
        // The shortened list goes into the page as a direct array, even when Annots was a
        // reference; the array object it pointed to is left as it was.
        cos::Object object = *current;
        object.dict()->set("Annots", cos::Object(std::move(kept)));
        store(document, page.id, std::move(object));
    }
    return {};
}

// Annotations and form fields lose their additional and forbidden actions; annotations print.
bool fix_annotation(const cos::Document& document, cos::Dictionary& dict, std::optional<std::string_view> type,
                    std::optional<std::string_view> subtype) {
    bool changed = dict.remove("AA").has_value();
    if (const cos::Object* action = dict.get("A"); action && is_forbidden_action(document, *action)) {
        dict.remove("A");
        changed = true;
    }
    if (type == "Annot" && subtype != "Popup") {
        const std::int64_t flags = dict.get_integer("F").value_or(0);
        // Clears the bits 1, 2, 4 and 32 (invisible, hidden, print, no view) and sets print again:
        // 35 becomes 4, while 28 stays 28 and reports no change.
        const std::int64_t wanted = (flags & ~std::int64_t{0x27}) | 4;
        if (wanted != flags) {
            dict.set("F", cos::Object(wanted));
            changed = true;
        }
    }
    return changed;
}

bool fix_image(cos::Dictionary& dict) {
    bool changed = false;
    if (const cos::Object* interpolate = dict.get("Interpolate");
        interpolate && interpolate->as_bool() && *interpolate->as_bool()) {
        dict.set("Interpolate", cos::Object(false));
        changed = true;
    }
    // Compound assignment does not short-circuit, so OPI is removed even when Alternates already
    // counted as a change.
    changed |= dict.remove("Alternates").has_value();
    changed |= dict.remove("OPI").has_value();
    return changed;
}

// Works on a copy of each object and stores it only when something changed. The first matching
// branch settles an object. Streams pass the dict test too, which is why later branches ask
// explicitly for a dictionary or a stream.
cos::Result<void> fix_objects(cos::Document& document, PdfaLevel level, const std::vector<pagetree::Page>& pages) {
    for (const auto& [id, shared] : document_objects(document)) {
        if (shared->dict() == nullptr) continue;
        cos::Object object = *shared;
        cos::Dictionary& dict = *object.dict();
        const auto type = name_of(dict, "Type");
        const auto subtype = name_of(dict, "Subtype");

        // Tested before the general annotation branch, which would otherwise take these and merely
        // adjust their flags and actions.
        if (type == "Annot" && subtype && detail::listed(MULTIMEDIA_SUBTYPES, *subtype)) {
            if (auto removed = remove_from_pages(document, pages, id); !removed) return removed;
            continue;
        }
        // A form field that is not typed as an annotation is recognised by FT; fix_annotation then
        // strips its actions but leaves the flags alone.
        if (object.is_dictionary() && (type == "Annot" || dict.contains_key("FT"))) {
            if (fix_annotation(document, dict, type, subtype)) store(document, id, std::move(object));
            continue;
        }
        if (object.is_stream() && subtype == "Image") {
            if (fix_image(dict)) store(document, id, std::move(object));
            continue;
        }
        // Only part 3 admits embedded files of any kind and asks for their relationship to the
        // document; a value already present is kept.
        if (level == PdfaLevel::A3b && object.is_dictionary() && type == "Filespec" && dict.contains_key("EF") &&
            !dict.contains_key("AFRelationship")) {
            dict.set("AFRelationship", cos::Object::name("Unspecified"));
            store(document, id, std::move(object));
        }
    }
    return {};
}

cos::Object metadata_stream(const cos::Document& document, std::optional<PdfaLevel> level) {
    const std::string packet = build_xmp_packet(document, level);
    cos::Dictionary dict;
    dict.set("Type", cos::Object::name("Metadata"));
    dict.set("Subtype", cos::Object::name("XML"));
    return cos::Object(cos::Stream{std::move(dict), cos::make_shared_bytes(std::span<const std::uint8_t>(
                                                        reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()))});
}

// The catalog and the pages are never taken for actions, whatever keys a damaged file gives them:
// dropping one would lose the document or a page.
void drop_forbidden_actions(cos::Document& document, cos::ObjectId catalog, const std::vector<pagetree::Page>& pages) {
    std::unordered_set<std::uint32_t> kept{catalog.number};
    for (const pagetree::Page& page : pages) kept.insert(page.id.number);
    for (const auto& [id, object] : document_objects(document)) {
        const cos::Dictionary* dict = object->as_dictionary();
        if (dict == nullptr || kept.contains(id.number)) continue;
        // The object becomes null instead of vanishing, and is_forbidden_action counts a reference
        // to that null as forbidden.
        if (detail::forbidden_action_type(*dict)) store(document, id, cos::Object());
    }
}

}  // namespace

// Meant for values in an action position, such as A or OpenAction, so S alone decides and Type is
// not consulted, unlike in forbidden_action_type. A null or dangling reference counts as
// forbidden, which lets the caller drop the entry; any other non-dictionary does not.
bool is_forbidden_action(const cos::Document& document, const cos::Object& object) {
    const auto held = hold(document, &object);
    if (held->is_null()) return true;
    const cos::Dictionary* dict = held->as_dictionary();
    if (dict == nullptr) return false;
    const auto action = name_of(*dict, "S");
    return action && detail::listed(FORBIDDEN_ACTIONS, *action);
}

std::string to_string(const Error& error) {
    switch (error.kind) {
        case Error::Kind::NoCatalog: return "syntax error at byte 0: no catalog";
        case Error::Kind::Pdf: break;
    }
    return cos::to_string(error.pdf);
}

Result<std::vector<Finding>> convert_pdfa(cos::Document& document, PdfaLevel level) {
    if (document.trailer().contains_key("Encrypt")) document.remove_encryption();

    const cos::Object* root = document.trailer().get("Root");
    if (root == nullptr || !root->is_reference()) return std::unexpected(Error::no_catalog());
    const cos::ObjectId catalog_id = *root->as_reference();
    // A copy: until the update below stores it, the document still shows the old catalog to
    // has_pdfa_output_intent.
    cos::Dictionary catalog = catalog_dictionary(document);

    catalog.remove("AA");

    if (const cos::Object* open = catalog.get("OpenAction")) {
        // OpenAction may also be a destination array, which is kept. The dictionary test also
        // keeps a null away from is_forbidden_action, which would report it as forbidden.
        const auto action = hold(document, open);
        if (action->is_dictionary() && is_forbidden_action(document, *action)) catalog.remove("OpenAction");
    }

    {
        const auto names = hold(document, catalog.get("Names"));
        if (const cos::Dictionary* dict = names->dict()) {
            cos::Dictionary copy = *dict;
            if (copy.remove("JavaScript")) catalog.set("Names", cos::Object(std::move(copy)));
        }
    }

    if (const cos::Object* form = catalog.get("AcroForm")) {
        // A referenced form is edited in its own object, so other references to it see the change;
        // a direct one has to be replaced within the catalog copy.
        if (const cos::ObjectId* ref = form->as_reference()) {
            auto updated = update(document, *ref, [](cos::Dictionary& d) { d.remove("NeedAppearances"); });
            if (!updated) return std::unexpected(updated.error());
        } else if (const cos::Dictionary* dict = form->as_dictionary()) {
            cos::Dictionary copy = *dict;
            if (copy.remove("NeedAppearances")) catalog.set("AcroForm", cos::Object(std::move(copy)));
        }
    }

    if (!has_pdfa_output_intent(document))
        catalog.set("OutputIntents", cos::Object(add_srgb_output_intent(document, catalog)));

    const cos::ObjectId metadata = document.add_object(metadata_stream(document, level));
    catalog.set("Metadata", cos::Object(cos::ObjectId{metadata.number, 0}));

    if (auto updated = update(document, catalog_id, [&](cos::Dictionary& d) { d = std::move(catalog); }); !updated)
        return std::unexpected(updated.error());

    const std::vector<pagetree::Page> pages = pagetree::list_pages(document);
    for (const pagetree::Page& page : pages) {
        auto updated = update(document, page.id, [](cos::Dictionary& d) { d.remove("AA"); });
        if (!updated) return std::unexpected(updated.error());
    }

    if (auto fixed = fix_objects(document, level, pages); !fixed) return std::unexpected(fixed.error());
    drop_forbidden_actions(document, catalog_id, pages);

    // What is left (a font without its program, say) keeps the file from being PDF/A: it is
    // returned, and the metadata does not claim the level.
    std::vector<Finding> remaining = check_pdfa(document, level);
    // Replaced under the same id, so the catalog's Metadata entry stays valid.
    if (!remaining.empty()) store(document, metadata, metadata_stream(document, std::nullopt));
    return remaining;
}

}  // namespace qw::preflight
