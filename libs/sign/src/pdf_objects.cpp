/*
 * Collects references, widget dictionaries and form entries from PDF objects, and compares
 * dictionary entries. The document resolves indirect objects; those that do not resolve to the
 * wanted type are left out instead of raising an error.
 */
#include "quirewell/sign/pdf_objects.hpp"

#include <algorithm>

namespace qw::sign::pdf {

std::vector<cos::ObjectId> array_references(const cos::Array& elements) {
    std::vector<cos::ObjectId> out;
    for (const auto& e : elements)
        if (const auto* r = e.as_reference()) out.push_back(*r);
    return out;
}

std::vector<cos::ObjectId> list_references(const cos::Document& document, const cos::Object& object) {
    auto resolved = document.resolve(object);
    // An unresolvable object and one that is not an array both count as an empty list.
    if (!resolved || !resolved->is_array()) return {};
    return array_references(*resolved->as_array());
}

std::vector<WidgetRef> widget_dictionaries(const cos::Document& document, const cos::Array& kids) {
    std::vector<WidgetRef> out;
    for (const auto& kid : kids) {
        auto resolved = document.resolve(kid);
        const cos::Dictionary* dict = resolved ? resolved->dict() : nullptr;
        if (!dict) continue;
        const auto* ref = kid.as_reference();
        // A kid written directly in the array has no object number, so the flag tells a real id
        // from the default one.
        out.push_back(WidgetRef{ref != nullptr, ref ? *ref : cos::ObjectId{}, *dict});
    }
    return out;
}

std::vector<FormEntry> other_form_entries(const cos::Dictionary& acroform) {
    std::vector<FormEntry> out;
    for (const auto& entry : acroform.entries()) {
        if (entry.key == "SigFlags" || entry.key == "Fields") continue;
        out.emplace_back(entry.key, entry.value.clone());
    }
    return out;
}

std::vector<FormEntry> form_settings(const cos::Dictionary& acroform) {
    auto entries = other_form_entries(acroform);
    // Sorting by key hides differences in file order; stability keeps entries with equal keys in
    // their original sequence.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FormEntry& a, const FormEntry& b) { return a.first < b.first; });
    return entries;
}

bool dictionary_entries_equal(std::span<const cos::DictEntry> a, std::span<const cos::DictEntry> b) {
    // Order counts here: the same entries in another sequence compare unequal.
    return std::ranges::equal(a, b);
}

}  // namespace qw::sign::pdf
