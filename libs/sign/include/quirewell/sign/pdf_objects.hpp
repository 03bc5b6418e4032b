// Object-model helpers with which signature fields are listed and revisions compared.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/object.hpp"

namespace qw::sign::pdf {

// One widget candidate of a signature field's /Kids.
struct WidgetRef {
    bool is_reference = false;
    cos::ObjectId id;  // meaningful only when is_reference
    cos::Dictionary dictionary;
};

using FormEntry = std::pair<cos::Bytes, cos::Object>;

// The References of an array, in order, duplicates kept; nothing is followed.
std::vector<cos::ObjectId> array_references(const cos::Array& elements);
// The references of the array an object resolves to; empty when it is not an array.
std::vector<cos::ObjectId> list_references(const cos::Document& document, const cos::Object& object);

// The kids that resolve to a dictionary or a stream, with a copy of that dictionary.
std::vector<WidgetRef> widget_dictionaries(const cos::Document& document, const cos::Array& kids);

// Every /AcroForm entry but /SigFlags and /Fields, copied, in stored order.
std::vector<FormEntry> other_form_entries(const cos::Dictionary& acroform);
// The same entries sorted by key bytes, so that stored order does not matter.
std::vector<FormEntry> form_settings(const cos::Dictionary& acroform);

// Pairwise, order-sensitive comparison of two entry lists of equal length.
bool dictionary_entries_equal(std::span<const cos::DictEntry> a, std::span<const cos::DictEntry> b);

}  // namespace qw::sign::pdf
