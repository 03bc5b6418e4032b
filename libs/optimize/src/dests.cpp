#include "quirewell/optimize/dests.hpp"

#include <deque>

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
    std::unordered_set<cos::ObjectId, cos::ObjectIdHash> seen;
    std::deque<std::pair<cos::Object, std::size_t>> queue;
    queue.emplace_back(root, 0);
    while (!queue.empty()) {
        auto [node, depth] = std::move(queue.front());
        queue.pop_front();
        if (depth > kMaxNameTreeDepth) {
            result.truncated = true;
            continue;
        }
        if (const cos::ObjectId* ref = node.as_reference())
            if (!seen.insert(*ref).second) continue;
        const cos::ObjectRef resolved = document.resolve(node);
        const cos::Dictionary* dict = resolved->dict();
        if (!dict) continue;
        if (const cos::Object* names = dict->get("Names")) {
            const cos::ObjectRef array_ref = document.resolve(*names);
            if (const cos::Array* array = array_ref->as_array()) {
                for (std::size_t i = 0; i + 1 < array->size(); i += 2) {
                    const cos::ObjectRef key = document.resolve((*array)[i]);
                    const cos::String* text = key->as_string();
                    if (!text) continue;
                    result.entries.push_back({text->bytes, (*array)[i + 1].clone()});
                }
            }
        }
        if (const cos::Object* kids = dict->get("Kids")) {
            const cos::ObjectRef array_ref = document.resolve(*kids);
            if (const cos::Array* array = array_ref->as_array())
                for (const cos::Object& kid : *array) queue.emplace_back(kid.clone(), depth + 1);
        }
    }
    return result;
}

std::optional<cos::Object> link_destination(const cos::Document& document, const cos::Dictionary& dict) {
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
        if (const std::int64_t* n = first.as_integer()) return *n >= 0 && static_cast<std::uint64_t>(*n) < page_count;
        return false;
    }
    if (const cos::Name* name = destination.as_name()) return names.contains(name->bytes);
    if (const cos::String* string = destination.as_string()) return names.contains(string->bytes);
    return false;
}

}  // namespace qw::optimize
