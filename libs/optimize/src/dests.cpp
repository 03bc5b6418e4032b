/*
 * Finds link destinations and the catalog's named destinations in a PDF, and decides whether a
 * destination still leads to a page. Results are handed out as clones, so a caller does not depend
 * on the resolved objects they were read from. A target obtained through link_destination can be
 * judged by destination_is_valid, which knows only the page set, page count and name set it is
 * given.
 */
#include "quirewell/optimize/dests.hpp"

#include "quirewell/organize/import.hpp"

namespace qw::optimize {

cos::Object resolve_owned(const cos::Document& document, const cos::Object& value) {
    return document.resolve(value)->clone();
}

std::optional<cos::Object> named_destinations_tree(const cos::Document& document, const cos::Dictionary& catalog) {
    const cos::Object* names = catalog.get("Names");
    if (!names) return std::nullopt;
    const cos::ObjectRef resolved = document.resolve(*names);
    const cos::Dictionary* dict = resolved->dict();
    if (!dict) return std::nullopt;
    const cos::Object* dests = dict->get("Dests");
    if (!dests) return std::nullopt;
    return dests->clone();
}

NameTreeEntries name_tree_entries(const cos::Document& document, const cos::Object& root) {
    NameTreeEntries result;
    const auto keep = [&](const cos::Object& key, const cos::Object& value) {
        if (const cos::String* text = key.as_string()) result.entries.push_back({text->bytes, value.clone()});
    };
    // The walk's result is stored inverted: a false return marks the entries as truncated, so the
    // list cannot be taken as complete.
    result.truncated = !organize::walk_name_tree(document, root, keep, {kMaxNameTreeDepth, true});
    return result;
}

std::optional<cos::Object> link_destination(const cos::Document& document, const cos::Dictionary& dict) {
    // Dest wins when both Dest and A are present. An action counts only when it is a GoTo with a D
    // entry; other kinds yield none.
    if (const cos::Object* dest = dict.get("Dest")) return resolve_owned(document, *dest);
    const cos::Object* action = dict.get("A");
    if (!action) return std::nullopt;
    const cos::ObjectRef resolved = document.resolve(*action);
    const cos::Dictionary* a = resolved->dict();
    if (!a) return std::nullopt;
    const cos::Object* kind = a->get("S");
    if (!kind || !kind->is_name("GoTo")) return std::nullopt;
    const cos::Object* d = a->get("D");
    if (!d) return std::nullopt;
    return resolve_owned(document, *d);
}

bool destination_is_valid(const cos::Object& destination, const PageSet& pages, std::uint64_t page_count,
                          const NameSet& names) {
    if (const cos::Array* array = destination.as_array()) {
        if (array->empty()) return false;
        const cos::Object& first = array->front();
        if (const cos::ObjectId* ref = first.as_reference()) return pages.contains(*ref);
        // Page numbers count from zero: with page_count 5, 0 to 4 are valid, while 5 and -1 are
        // not.
        if (const std::int64_t* n = first.as_integer()) return *n >= 0 && static_cast<std::uint64_t>(*n) < page_count;
        return false;
    }
    // Names and strings are looked up by their bytes in the same set, so /Intro and (Intro) are
    // the same destination here.
    if (const cos::Name* name = destination.as_name()) return names.contains(name->bytes);
    if (const cos::String* string = destination.as_string()) return names.contains(string->bytes);
    return false;
}

}  // namespace qw::optimize
