// The form model: the terminal fields of /AcroForm, collected afresh from the document's objects.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/forms/model.hpp"

namespace qw::forms {

constexpr int kMaxFieldDepth = 64;  // field trees are read this many levels below a root

// Never fails: no readable form gives the empty list.
std::vector<FormField> collect_fields(const cos::Document& document);

// A field's full name and the entries its kids inherit, its own replacing its ancestors'.
struct FieldInheritance {
    std::string name;
    std::optional<cos::Bytes> ft;
    std::optional<std::int64_t> ff;
    std::optional<cos::Object> v;
    std::optional<cos::Object> dv;
    std::optional<std::string> da;
    std::optional<std::int64_t> q;
    std::optional<std::uint64_t> max_length;
};

// A terminal node of the field tree, borrowed for the visit.
struct FieldNode {
    cos::ObjectId id;
    const cos::Dictionary& dict;
    const FieldInheritance& entries;
    std::span<const cos::ObjectId> kids;  // its /Kids references: its widgets unless it holds /Rect
};

// The walk of collect_fields over the form's /Fields: every terminal node once, depth first in
// /Kids order, those without a valid /FT included. Every reader of the field tree goes through it.
void walk_field_tree(const cos::Document& document, const cos::Dictionary& form,
                     const std::function<void(const FieldNode&)>& visit);

// The kind /FT and the flags give; none for a missing or unknown /FT.
std::optional<FieldKind> field_kind(const std::optional<cos::Bytes>& type, std::uint32_t flags);

// A copy of /Root /AcroForm's entries.
std::optional<cos::Dictionary> acroform_entries(const cos::Document& document);
// The same dictionary borrowed, for readers that run per field: `keep` holds what it lies in.
const cos::Dictionary* acroform_dictionary(const cos::Document& document, cos::ObjectRef& keep);

// /V or /DV as texts. "Off" is the empty value only for check boxes and radio groups, so that a
// text field holding the word keeps it.
std::vector<std::string> decode_field_value(const cos::Document& document, const cos::Object* value, FieldKind kind);
// A field's value as one text, as lists of fields show it: a check box's or radio group's state
// ("Off" when it has none), the others' values joined with ", ", none when they have none.
std::optional<std::string> listed_value_text(FieldKind kind, const std::vector<std::string>& value);

// The first field with this full name.
const FormField* find_field(const std::vector<FormField>& fields, std::string_view name);

}  // namespace qw::forms
