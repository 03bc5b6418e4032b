/*
 * Decides what was done to a document after a signature was made, by comparing it with the signed
 * revision object by object. classify_changes first collects what the signed revision used (pages,
 * annotations, signed fields, security store), then gives each object that differs a category,
 * mostly through Classifier. Lists sorts the categories into permitted and not permitted for the
 * kind of signature. The order of the tests matters: the strict ones for signed fields come before
 * those that lead to a permitted category. A last pass checks that signed fields and their widgets
 * are still in place.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "quirewell/annot/annot.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/sign/pdf.hpp"
#include "quirewell/sign/pdf_objects.hpp"
#include "quirewell/sign/validation.hpp"

namespace qw::sign {
namespace {

using IdSet = std::unordered_set<cos::ObjectId, cos::ObjectIdHash>;
using NumberSet = std::unordered_set<std::uint32_t>;

// These texts serve both as the keys that Lists and Classifier compare and as the wording in the
// report, so changing one changes the output.
constexpr std::string_view kSignature = "signature";
constexpr std::string_view kSecurityStore = "document security store";
constexpr std::string_view kMetadata = "metadata";
constexpr std::string_view kFormFill = "form fill";
constexpr std::string_view kComments = "comments";
constexpr std::string_view kPageContent = "page content";
constexpr std::string_view kStructure = "document structure";
constexpr std::string_view kPages = "pages added or removed";
constexpr std::string_view kLinks = "links";
constexpr std::string_view kOther = "other changes";

// Collects categories without duplicates, in the order first found. Whether a category is allowed
// depends on the signature being judged, so one object serves one report.
class Lists {
public:
    Lists(bool certification, std::uint8_t level) : certification_(certification), level_(level) {}

    void add(std::string_view category) {
        auto& list = permitted(category) ? permitted_ : not_permitted_;
        if (std::find(list.begin(), list.end(), category) == list.end()) list.emplace_back(category);
    }

    // A single category that is not permitted decides the result, and the permitted ones are then
    // left out. With nothing collected the result is Permitted with an empty list; Unmodified is
    // not produced here. The lists are moved out, hence the rvalue qualifier.
    ChangeReport report() && {
        if (!not_permitted_.empty()) return {ChangeReport::Kind::NotPermitted, std::move(not_permitted_)};
        return {ChangeReport::Kind::Permitted, std::move(permitted_)};
    }

private:
    // The level counts only for a certification: at level 1 neither form filling nor comments are
    // allowed, at 2 form filling, at 3 both. An ordinary signature allows both whatever the level.
    // Page content, structure, pages, links and other changes are refused in all cases.
    bool permitted(std::string_view category) const {
        if (category == kSignature || category == kSecurityStore || category == kMetadata) return true;
        if (category == kFormFill) return !certification_ || level_ == 2 || level_ == 3;
        if (category == kComments) return !certification_ || level_ == 3;
        return false;
    }

    bool certification_;
    std::uint8_t level_;
    std::vector<std::string> permitted_;
    std::vector<std::string> not_permitted_;
};

// Sorting makes two dictionaries comparable whatever the order of their keys, so a writer that
// merely reorders entries causes no difference.
std::vector<cos::DictEntry> sorted_without(const cos::Dictionary& dict, std::span<const std::string_view> excluded) {
    std::vector<cos::DictEntry> out;
    for (const cos::DictEntry& e : dict.entries())
        if (std::find(excluded.begin(), excluded.end(), e.key) == excluded.end()) out.push_back(e);
    std::stable_sort(out.begin(), out.end(), [](const cos::DictEntry& a, const cos::DictEntry& b) { return a.key < b.key; });
    return out;
}

// A key missing on both sides is equal, and on one side a difference. Values are compared as they
// are written, so a reference to a rewritten object still counts as the same.
bool entry_differs(const cos::Dictionary& a, const cos::Dictionary& b, std::string_view key) {
    const cos::Object* x = a.get(key);
    const cos::Object* y = b.get(key);
    if (!x || !y) return x != y;
    return !(*x == *y);
}

// The objects of the document security store: the dictionary the catalog's /DSS names, whatever
// its /Type, and what its entries lead to (the /Certs, /OCSPs and /CRLs arrays, /VRI and the
// entries and arrays of each VRI dictionary), a few levels deep.
NumberSet security_store(const cos::Document& document) {
    NumberSet out;
    const auto root = document.root_ref();
    if (!root) return out;
    const cos::ObjectRef catalog = document.get(root->number);
    const cos::Dictionary* dict = catalog->dict();
    const cos::Object* dss = dict ? dict->get("DSS") : nullptr;
    if (!dss) return out;
    constexpr int kDepth = 4;  // DSS, VRI, a VRI entry, its arrays
    std::function<void(const cos::Object&, const cos::Resolved&, int)> walk = [&](const cos::Object& value,
                                                                                const cos::Resolved& container,
                                                                                int depth) {
        // The number is recorded before going deeper, and one seen already is not followed again,
        // which stops cycles.
        if (const cos::ObjectId* id = value.as_reference())
            if (!out.insert(id->number).second) return;
        // From /DSS at depth 0 the walk meets /VRI at 1, one of its entries at 2, that entry's
        // array at 3 and the streams at 4. Those are recorded but no longer opened.
        if (depth >= kDepth) return;
        const cos::Resolved held = document.lookup(value, container);
        // A stream belongs to the store, but what its dictionary refers to does not.
        if (held->is_stream()) return;
        if (const cos::Array* array = held->as_array())
            for (const cos::Object& element : *array) walk(element, held, depth + 1);
        else if (const cos::Dictionary* d = held->as_dictionary())
            for (const cos::DictEntry& entry : d->entries()) walk(entry.value, held, depth + 1);
    };
    walk(*dss, document.lookup(root->number), 0);
    return out;
}

// Whether a changed object of the store is store data in `document`: an array of references to
// streams (certificates, responses, lists), or a dictionary holding only the store's own keys
// (those of the DSS and VRI dictionaries, and the hexadecimal keys of /VRI). Pages, annotations,
// resources and rewritten streams never are, whatever the store lists.
bool store_kind(const cos::Document& document, const cos::Object& object) {
    // An empty array passes as store data, since no element contradicts it.
    if (const cos::Array* array = object.as_array())
        return std::ranges::all_of(*array, [&](const cos::Object& e) {
            return e.as_reference() && document.lookup(e)->is_stream();
        });
    const cos::Dictionary* dict = object.as_dictionary();
    if (!dict) return false;
    static constexpr std::string_view kKeys[] = {"Type", "Certs", "OCSPs", "CRLs", "VRI", "Cert", "OCSP", "CRL", "TU", "TS"};
    for (const cos::DictEntry& e : dict->entries()) {
        if (std::ranges::find(kKeys, std::string_view(e.key)) != std::end(kKeys)) continue;
        const bool hash = !e.key.empty() && std::ranges::all_of(e.key, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
        if (!hash) return false;
    }
    // A dictionary without /Type is accepted on its keys alone; with one, the type must fit as
    // well.
    const auto type = dict->get_name("Type");
    return !type || *type == "DSS" || *type == "VRI";
}

// "major.minor" of a version name such as /2.0, or of the header's version text.
std::optional<std::pair<int, int>> parse_version(std::string_view text) {
    const auto dot = text.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    int major = 0, minor = 0;
    const auto a = std::from_chars(text.data(), text.data() + dot, major);
    const auto b = std::from_chars(text.data() + dot + 1, text.data() + text.size(), minor);
    // Both halves must be read to their last character: "1.7" gives (1, 7), while "1.x" and "1.7a"
    // give nothing.
    if (a.ec != std::errc() || a.ptr != text.data() + dot || b.ec != std::errc() || b.ptr != text.data() + text.size())
        return std::nullopt;
    // As a pair, versions compare part by part, so 1.10 ranks above 1.9, which a decimal number
    // would get wrong.
    return std::pair{major, minor};
}

// Gives nothing both when /Version is absent and when it cannot be parsed; a caller that must tell
// these apart has to look for the key.
std::optional<std::pair<int, int>> catalog_version(const cos::Dictionary& catalog) {
    const auto name = catalog.get_name("Version");
    return name ? parse_version(*name) : std::nullopt;
}

// A page tree that cannot be read gives an empty list instead of an error.
std::vector<cos::ObjectId> page_ids(const cos::Document& document) {
    auto pages = pagetree::page_ids(document);
    return pages ? std::move(*pages) : std::vector<cos::ObjectId>{};
}

// The streams the signed revision's pages draw: /Contents references and the references of its array.
NumberSet content_streams(const cos::Document& document, const std::vector<cos::ObjectId>& pages) {
    NumberSet out;
    for (const cos::ObjectId& page : pages) {
        const cos::ObjectRef object = document.get(page.number);
        const cos::Dictionary* dict = object->dict();
        const cos::Object* contents = dict ? dict->get("Contents") : nullptr;
        if (!contents) continue;
        if (const cos::ObjectId* ref = contents->as_reference()) {
            // The reference may name a stream or an array of streams. Its own number is recorded
            // in either case, so rewriting the array counts as page content too.
            out.insert(ref->number);
            for (const cos::ObjectId& id : pdf::list_references(document, *contents)) out.insert(id.number);
        } else if (const cos::Array* array = contents->as_array()) {
            for (const cos::ObjectId& id : pdf::array_references(*array)) out.insert(id.number);
        }
    }
    return out;
}

// The annotations every page lists, and the numbers of the /Annots arrays that are objects of their own.
struct PageAnnots {
    IdSet annotations;
    NumberSet indirect_arrays;
};

PageAnnots page_annots(const cos::Document& document, const std::vector<cos::ObjectId>& pages) {
    PageAnnots out;
    for (const cos::ObjectId& page : pages) {
        const cos::ObjectRef object = document.get(page.number);
        const cos::Dictionary* dict = object->dict();
        const cos::Object* annots = dict ? dict->get(annot::kAnnotsKey) : nullptr;
        if (!annots) continue;
        // An array object carries no type of its own, so its number is remembered here to
        // recognise it when it turns up changed.
        if (const cos::ObjectId* ref = annots->as_reference()) out.indirect_arrays.insert(ref->number);
        for (const cos::ObjectId& id : pdf::list_references(document, *annots)) out.annotations.insert(id);
    }
    return out;
}

// Fields signed in the signed revision, with their widgets.
struct SignedFields {
    std::vector<SignatureField> fields;
    NumberSet numbers;  // the fields' and widgets' objects
};

// A field counts as signed when its /V resolves to a dictionary. The widgets are recorded next to
// the field because they may be separate objects, and a change to either touches the signature.
SignedFields signed_fields(const cos::Document& document) {
    SignedFields out;
    for (SignatureField& field : signature_fields(document)) {
        const cos::Object* v = field.dict.get("V");
        if (!v || !document.lookup(*v)->dict()) continue;
        if (field.id) out.numbers.insert(field.id->number);
        for (const SignatureWidget& w : field.widgets)
            if (w.id) out.numbers.insert(w.id->number);
        out.fields.push_back(std::move(field));
    }
    return out;
}

// The appearance objects of a widget: an indirect /AP dictionary, its streams and the
// dictionaries of appearance states that are objects of their own.
void appearance_objects(const cos::Document& document, const cos::Dictionary& widget, NumberSet& out) {
    const cos::Object* ap = widget.get("AP");
    if (!ap) return;
    if (const cos::ObjectId* id = ap->as_reference()) out.insert(id->number);
    const cos::Resolved appearances = document.lookup(ap);
    const cos::Dictionary* dict = appearances->as_dictionary();
    if (!dict) return;
    for (const cos::DictEntry& entry : dict->entries()) {
        if (const cos::ObjectId* id = entry.value.as_reference()) out.insert(id->number);
        // An entry may be an appearance stream or a dictionary of states. Just the second is
        // opened, and its streams are added one level down.
        const cos::Resolved state = document.lookup(entry.value, appearances);
        if (const cos::Dictionary* states = state->as_dictionary())
            for (const cos::DictEntry& s : states->entries())
                if (const cos::ObjectId* id = s.value.as_reference()) out.insert(id->number);
    }
}

// Fields signed since the signed version, and the appearance objects their widgets had already
// then and still use: a signer that draws its appearance into the empty field's own objects.
struct LaterSignatures {
    bool any = false;
    NumberSet reused_appearances;
};

// Compares the signature fields of both documents. A field signed now but not then sets any; if it
// already existed empty, its widgets are matched by object id, and the appearance objects they had
// then and still use are collected.
LaterSignatures later_signatures(const cos::Document& current, const cos::Document& signed_version,
                                 const SignedFields& signed_set) {
    LaterSignatures out;
    std::unordered_map<cos::ObjectId, const SignatureField*, cos::ObjectIdHash> before;
    const std::vector<SignatureField> then = signature_fields(signed_version);
    for (const SignatureField& f : then)
        if (f.id) before.emplace(*f.id, &f);
    // Appearances drawn by fields that were already signed are kept apart, so an object shared
    // with such a field is not excused as the later signer's own.
    NumberSet signed_appearances;
    for (const SignatureField& f : signed_set.fields)
        for (const SignatureWidget& w : f.widgets) appearance_objects(signed_version, w.dict, signed_appearances);
    for (const SignatureField& f : signature_fields(current)) {
        const cos::Object* v = f.dict.get("V");
        if (!v || !current.lookup(*v)->dict()) continue;
        if (f.id && signed_set.numbers.contains(f.id->number)) continue;
        // A field without an object of its own cannot be matched by number, so its name decides.
        if (!f.id && std::ranges::any_of(signed_set.fields, [&](const SignatureField& s) { return s.name == f.name; }))
            continue;
        out.any = true;
        const auto empty = f.id ? before.find(*f.id) : before.end();
        // A field that did not exist then has no earlier appearance objects to reuse.
        if (empty == before.end()) continue;
        for (const SignatureWidget& w : f.widgets) {
            const auto was = std::ranges::find_if(empty->second->widgets, [&](const SignatureWidget& o) {
                return o.id && w.id && *o.id == *w.id;
            });
            if (was == empty->second->widgets.end()) continue;
            NumberSet now_objects, then_objects;
            appearance_objects(current, w.dict, now_objects);
            appearance_objects(signed_version, was->dict, then_objects);
            // Being in both sets means the object was rewritten in place or left alone, not newly
            // added for the signature.
            for (std::uint32_t n : now_objects)
                if (then_objects.contains(n) && !signed_appearances.contains(n)) out.reused_appearances.insert(n);
        }
    }
    return out;
}

// Keeps the order of the current list. Entries that have gone are not reported here; for signed
// fields and widgets classify_changes looks for them at the end.
std::vector<cos::ObjectId> added_ids(const std::vector<cos::ObjectId>& now, const std::vector<cos::ObjectId>& before) {
    std::vector<cos::ObjectId> out;
    for (const cos::ObjectId& id : now)
        if (std::find(before.begin(), before.end(), id) == before.end()) out.push_back(id);
    return out;
}

// A cheap test that avoids loading the object: the signed revision is the beginning of the same
// file, so an entry pointing to the same place stands for the same bytes. False does not mean
// changed, just that the contents have to be compared.
bool same_entry(const cos::Document& current, const cos::Document& signed_version, std::uint32_t number) {
    // An edit held in memory has not reached the cross-reference table, so equal entries would
    // hide it.
    if (current.has_pending_change(number)) return false;
    const auto a = current.xref_entry(number);
    const auto b = signed_version.xref_entry(number);
    if (!a || !b || a->kind != b->kind) return false;
    if (a->kind == cos::XrefEntry::Kind::InUse) return a->offset == b->offset && a->generation == b->generation;
    if (a->kind != cos::XrefEntry::Kind::Compressed || a->stream != b->stream || a->index != b->index) return false;
    // A compressed object is unchanged only if the stream that holds it is, so that stream is
    // tested for pending edits and for an equal entry as well.
    if (current.has_pending_change(a->stream)) return false;
    const auto sa = current.xref_entry(a->stream);
    const auto sb = signed_version.xref_entry(a->stream);
    return sa && sb ? *sa == *sb : !sa && !sb;
}

// Gives one category for one object, from its current and signed form. It keeps references to both
// documents, which must outlive it. Whether the category is permitted is left to Lists, so no test
// here depends on the certification level.
class Classifier {
public:
    Classifier(const cos::Document& current, const cos::Document& signed_version, bool later_signer)
        : current_(current), signed_(signed_version), later_signer_(later_signer) {}

    // The catalog: with a previous version, what changed outside the form and signature entries.
    std::string_view catalog(const cos::Dictionary& now, const cos::Dictionary* before, std::string_view no_previous) {
        if (!before) return no_previous;
        // These entries are set aside for the closer tests below; a difference in any other entry
        // is a change of structure.
        std::vector<std::string_view> own = {"AcroForm", "DSS", "Perms", "Metadata", "NeedsRendering"};
        // A later signer may declare the extensions and version its signature needs.
        const bool declared = (entry_differs(now, *before, "Extensions") || entry_differs(now, *before, "Version")) &&
                              extensions_declared(now, *before);
        // When the declaration does not qualify, the two keys stay in the comparison and so count
        // as structure.
        if (declared) own.insert(own.end(), {"Extensions", "Version"});
        if (sorted_without(now, own) != sorted_without(*before, own)) return kStructure;
        // A certification's /Perms may be added with it, never changed or taken away.
        if (before->contains_key("Perms") && entry_differs(now, *before, "Perms")) return kOther;
        // No previous form is passed, so the signed one is loaded. Adding nothing but signature
        // fields stays a signature; other changes to the form are form filling.
        if (entry_differs(now, *before, "AcroForm"))
            return form_change_kind(current_, signed_, pdf::acroform_entries(current_).value_or(cos::Dictionary{}),
                                    std::nullopt) == kSignature
                       ? kSignature
                       : kFormFill;
        if (entry_differs(now, *before, "Perms") || declared) return kSignature;
        // What is left is /DSS, /Metadata, /NeedsRendering or a different order of keys.
        return kMetadata;
    }

    // With a signature made after the signed version: the catalog's /Extensions keep every
    // extension they had (an extension's array may grow) and /Version is not lowered.
    bool extensions_declared(const cos::Dictionary& now, const cos::Dictionary& before) const {
        if (!later_signer_) return false;
        const cos::Resolved now_ext = current_.lookup(now.get("Extensions"));
        const cos::Resolved old_ext = signed_.lookup(before.get("Extensions"));
        if (before.contains_key("Extensions") && !extensions_kept(*now_ext, *old_ext)) return false;
        // With no extensions before there is nothing to keep, but what was added must at least be
        // a dictionary.
        if (!before.contains_key("Extensions") && now.contains_key("Extensions") && !now_ext->as_dictionary())
            return false;
        if (!entry_differs(now, before, "Version")) return true;
        const auto raised = catalog_version(now);
        // Without a /Version in the signed catalog the header's version is the one to beat: from a
        // 1.7 header to /2.0 is a raise. Removing /Version makes the new version unreadable and so
        // fails.
        const auto previous = before.contains_key("Version") ? catalog_version(before) : parse_version(signed_.version());
        return raised && previous && *raised >= *previous;
    }

    // The extensions dictionary object itself rewritten by a later signer.
    bool extensions_object(std::uint32_t number, const cos::Object& now, const cos::Object& before) const {
        if (!later_signer_) return false;
        const auto catalog_ref = [](const cos::Document& d) -> std::optional<std::uint32_t> {
            const auto root = d.root_ref();
            if (!root) return std::nullopt;
            const cos::ObjectRef catalog = d.get(root->number);
            const cos::Dictionary* dict = catalog->dict();
            const cos::Object* ext = dict ? dict->get("Extensions") : nullptr;
            const cos::ObjectId* id = ext ? ext->as_reference() : nullptr;
            return id ? std::optional(id->number) : std::nullopt;
        };
        // The object must be what both catalogs name as /Extensions; being reachable in just one
        // of them is not enough.
        return catalog_ref(current_) == number && catalog_ref(signed_) == number && extensions_kept(now, before);
    }

    // Each old key must still be there with an equal value, or with an array that starts with the
    // old one: [a] may become [a b] but not [b a]. New keys are not examined, so adding an
    // extension passes.
    static bool extensions_kept(const cos::Object& now, const cos::Object& before) {
        const cos::Dictionary* a = now.as_dictionary();
        const cos::Dictionary* b = before.as_dictionary();
        if (!a || !b) return false;
        for (const cos::DictEntry& old : b->entries()) {
            const cos::Object* value = a->get(old.key);
            if (!value) return false;
            if (*value == old.value) continue;
            const cos::Array* grown = value->as_array();
            const cos::Array* was = old.value.as_array();
            if (!grown || !was || grown->size() < was->size() || !std::equal(was->begin(), was->end(), grown->begin()))
                return false;
        }
        return true;
    }

    // The tests go from the most to the least certain sign: first /Type, then /Subtype, then
    // telltale keys. A null before means the object is new, which for several kinds leads to a
    // milder category than changing one that was there.
    std::string_view dictionary(const cos::Dictionary& now, const cos::Dictionary* before) {
        std::optional<cos::Bytes> type = now.get_name("Type");
        if (type) {
            if (*type == "DSS" || *type == "VRI") return kSecurityStore;
            // A signature needs new dictionaries of these types, but rewriting an existing one
            // touches a signature already made.
            if (*type == "Sig" || *type == "SigRef" || *type == "DocTimeStamp" || *type == "TransformParams")
                return before ? kOther : kSignature;
            if (*type == "Metadata") return kMetadata;
            if (*type == "Page") return page(now, before);
            // A rewritten node of the page tree means pages came or went; a new node is a change
            // of structure.
            if (*type == "Pages") return before ? kPages : kStructure;
            if (*type == "Catalog") return catalog(now, before, kFormFill);
        }
        if (auto subtype = now.get_name("Subtype")) {
            if (*subtype == "Link") return kLinks;
            // The field type is read from the widget itself, so a widget that inherits it from its
            // parent counts as form filling.
            if (*subtype == "Widget") return now.get_name("FT") == "Sig" ? kSignature : kFormFill;
            if (type == "Annot" || now.contains_key("Rect")) return kComments;
        }
        if (now.get_name("FT") == "Sig") return kSignature;
        if (now.contains_key("Fields"))
            return form_change_kind(current_, signed_, now, before ? std::optional(*before) : std::nullopt) == kSignature
                       ? kSignature
                       : kFormFill;
        if (now.contains_key("FT")) return kFormFill;
        if (now.contains_key("T") && now.contains_key("Kids")) return kFormFill;
        if (now.contains_key("DR")) return kFormFill;
        if (now.contains_key("Producer") || now.contains_key("ModDate") || now.contains_key("CreationDate"))
            return kMetadata;
        // Nothing identifies the dictionary: a new one is taken for a by-product of form filling,
        // a changed one is refused.
        return before ? kOther : kFormFill;
    }

    std::string_view page(const cos::Dictionary& now, const cos::Dictionary* before) {
        // The new page itself counts as comments; a signed /Pages node rewritten to list it adds
        // kPages by itself.
        if (!before) return kComments;
        constexpr std::string_view kAnnots[] = {annot::kAnnotsKey};
        // Anything that differs apart from the annotation list, such as /Resources, /MediaBox or
        // /Rotate, is page content.
        if (sorted_without(now, kAnnots) != sorted_without(*before, kAnnots)) return kPageContent;
        return annots_added(field_ids(current_, now.get(annot::kAnnotsKey)),
                            field_ids(signed_, before->get(annot::kAnnotsKey)));
    }

    // What was added to a list of annotations decides; nothing added counts as comments.
    std::string_view annots_added(const std::vector<cos::ObjectId>& now, const std::vector<cos::ObjectId>& before) {
        const std::string kind = added_objects_kind(current_, added_ids(now, before));
        return kind == kSignature ? kSignature : kind == kFormFill ? kFormFill : kComments;
    }

private:
    const cos::Document& current_;
    const cos::Document& signed_;
    bool later_signer_;
};

}  // namespace

// Serves any list of references, form fields as well as a page's annotations; a missing entry is
// an empty list.
std::vector<cos::ObjectId> field_ids(const cos::Document& document, const cos::Object* fields) {
    return fields ? pdf::list_references(document, *fields) : std::vector<cos::ObjectId>{};
}

// One odd object decides for the whole group: a signature widget added alone is a signature, with
// a text field's widget it is form filling, and with a note it is comments. An empty list gives
// comments.
std::string added_objects_kind(const cos::Document& current, const std::vector<cos::ObjectId>& ids) {
    if (ids.empty()) return std::string(kComments);
    bool all_widgets = true;
    bool all_signature_widgets = true;
    for (const cos::ObjectId& id : ids) {
        const cos::ObjectRef object = current.get(id.number);
        const cos::Dictionary* dict = object->dict();
        const bool widget = dict && dict->get_name("Subtype") == "Widget";
        all_widgets = all_widgets && widget;
        // The dictionary is read only after widget has shown that it exists.
        all_signature_widgets = all_signature_widgets && widget && dict->get_name("FT") == "Sig";
    }
    if (all_signature_widgets) return std::string(kSignature);
    if (all_widgets) return std::string(kFormFill);
    return std::string(kComments);
}

// Gives signature or form filling and no third answer. The form before is the one passed in, else
// that of the signed version, else an empty one. A changed setting is form filling whatever fields
// were added.
std::string form_change_kind(const cos::Document& current, const cos::Document& signed_version,
                             const cos::Dictionary& entries, const std::optional<cos::Dictionary>& previous) {
    const std::optional<cos::Dictionary> reference = previous ? previous : pdf::acroform_entries(signed_version);
    const cos::Dictionary empty;
    const cos::Dictionary& before = reference ? *reference : empty;
    if (pdf::form_settings(entries) != pdf::form_settings(before)) return std::string(kFormFill);
    const auto added = added_ids(field_ids(current, entries.get("Fields")), field_ids(signed_version, before.get("Fields")));
    // With equal settings and no new field, the form counts as touched by signing alone.
    if (added.empty()) return std::string(kSignature);
    // A field whose widgets are separate objects is not a widget itself, so the group is called
    // comments; inside a form that becomes form filling.
    return added_objects_kind(current, added) == kSignature ? std::string(kSignature) : std::string(kFormFill);
}

// Runs over all object numbers of both versions and adds a category for each real difference, then
// checks that what was signed is still in place. Without a readable signed version nothing can be
// compared, so the answer is not permitted.
ChangeReport classify_changes(const cos::Document& current, const cos::Result<cos::Document>& signed_result,
                              bool certification, std::uint8_t permissions) {
    if (!signed_result) return {ChangeReport::Kind::NotPermitted, {"the signed version could not be read"}};
    const cos::Document& before = *signed_result;
    Lists lists(certification, permissions);

    const std::vector<cos::ObjectId> signed_pages = page_ids(before);
    const NumberSet contents = content_streams(before, signed_pages);
    const PageAnnots signed_annots = page_annots(before, signed_pages);
    const SignedFields signed_set = signed_fields(before);
    // Must come after the signed fields are known, since a field counts as later only if it is not
    // among them.
    const LaterSignatures later = later_signatures(current, before, signed_set);
    const NumberSet store_now = security_store(current);
    const NumberSet store_before = security_store(before);
    Classifier classify(current, before, later.any);

    const std::vector<std::uint32_t> now_numbers = current.object_numbers();
    const std::vector<std::uint32_t> old_numbers = before.object_numbers();
    std::vector<std::uint32_t> numbers;
    // The union and the binary searches below rely on both number lists being in ascending order.
    std::set_union(now_numbers.begin(), now_numbers.end(), old_numbers.begin(), old_numbers.end(),
                   std::back_inserter(numbers));

    const std::optional<cos::ObjectId> root = current.root_ref();
    const std::optional<cos::ObjectId> old_root = before.root_ref();

    for (std::uint32_t number : numbers) {
        if (!std::binary_search(now_numbers.begin(), now_numbers.end(), number)) {
            // Freed since signing: nothing may disappear from the signed version.
            lists.add(contents.contains(number) ? kPageContent : kOther);
            continue;
        }
        const bool is_root = root && root->number == number;
        // If /Root now names an object that already existed, its entry is unchanged and the
        // shortcut would pass it over. It then has to be compared with the catalog that was in use
        // before.
        const bool root_moved = is_root && (!old_root || old_root->number != number);
        if (!root_moved && same_entry(current, before, number)) continue;
        const cos::ObjectRef now = current.get(number);

        if (is_root) {
            // The catalog is judged against the signed catalog, whatever numbers the two have.
            const cos::ObjectRef old_catalog = old_root ? before.get(old_root->number) : cos::ObjectRef();
            if (old_catalog && *old_catalog == *now) continue;
            const cos::Dictionary* now_dict = now->dict();
            lists.add(now_dict ? classify.catalog(*now_dict, old_catalog ? old_catalog->dict() : nullptr, kStructure)
                               : kStructure);
            continue;
        }

        auto previous = before.try_get(number);
        // A number that could not be read or held null in the signed version counts as new.
        const bool is_new = !previous || (*previous)->is_null();
        // Writing an object again with equal contents is no change, even though its position in
        // the file is different.
        if (!is_new && **previous == *now) continue;
        const cos::Object* old_object = is_new ? nullptr : previous->get();

        if (old_object && signed_set.numbers.contains(number)) {
            // This comes before the store and appearance tests below, which could otherwise give
            // the object a permitted category.
            lists.add(kOther);  // a signed field or its widget was changed
            continue;
        }
        // The security store is named by the catalog; a changed object must have been part of it.
        if (store_now.contains(number) && !contents.contains(number) && !signed_annots.indirect_arrays.contains(number) &&
            (!old_object || (store_before.contains(number) && store_kind(current, *now) && store_kind(before, *old_object)))) {
            // A new object qualifies by being reached from /DSS. One that changed must also have
            // been reached before and look like store data both times. Streams the signed pages
            // draw and their annotation arrays are excluded, so listing them in the store does not
            // change how they are judged.
            lists.add(kSecurityStore);
            continue;
        }
        if (old_object && !contents.contains(number) &&
            (later.reused_appearances.contains(number) || classify.extensions_object(number, *now, *old_object))) {
            // Covers two things a later signer may rewrite in place: the appearance of the
            // formerly empty field and the extensions dictionary.
            lists.add(kSignature);
            continue;
        }
        if (old_object && now->is_array() && signed_annots.indirect_arrays.contains(number)) {
            const cos::Array* old_array = old_object->as_array();
            // If the object was not an array before, all its present entries count as added.
            lists.add(classify.annots_added(pdf::array_references(*now->as_array()),
                                            old_array ? pdf::array_references(*old_array) : std::vector<cos::ObjectId>{}));
            continue;
        }
        if (const cos::Dictionary* dict = now->as_dictionary()) {
            lists.add(classify.dictionary(*dict, old_object ? old_object->dict() : nullptr));
        } else if (const cos::Stream* stream = now->as_stream()) {
            // Drawn content is tested first, so a /Type in the stream's dictionary cannot move it
            // to another category. A new stream of no special kind adds nothing by itself; the
            // object that refers to it is classified instead.
            if (contents.contains(number))
                lists.add(kPageContent);
            else if (stream->dict.get_name("Type") == "XRef" || stream->dict.get_name("Type") == "ObjStm")
                continue;
            else if (stream->dict.get_name("Type") == "Metadata")
                lists.add(kMetadata);
            else if (old_object)
                lists.add(kOther);
        } else if (old_object) {
            // A changed array, number or string has nothing to identify it. A new one is passed
            // over, as it matters only through what refers to it.
            lists.add(kOther);
        }
    }

    // The loop judges the catalog when it meets its number, so a root that is missing or not among
    // the objects has to be caught here.
    if (old_root && (!root || !std::binary_search(now_numbers.begin(), now_numbers.end(), root->number)))
        lists.add(kStructure);

    // A signed field must stay in the form and its widgets on their pages.
    if (!signed_set.fields.empty()) {
        IdSet current_fields;
        for (const SignatureField& f : signature_fields(current))
            if (f.id) current_fields.insert(*f.id);
        // The pages are walked again in the current document, because a widget can vanish from a
        // page while its object stays unchanged in the file.
        const PageAnnots current_annots = page_annots(current, page_ids(current));
        for (const SignatureField& f : signed_set.fields) {
            if (f.id && !current_fields.contains(*f.id)) lists.add(kOther);
            // A widget is missed only if a page listed it at signing; one that was on no page then
            // is not expected now.
            for (const SignatureWidget& w : f.widgets)
                if (w.id && signed_annots.annotations.contains(*w.id) && !current_annots.annotations.contains(*w.id))
                    lists.add(kOther);
        }
    }
    return std::move(lists).report();
}

}  // namespace qw::sign
