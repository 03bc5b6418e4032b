// The form model: the terminal fields of /AcroForm, collected afresh from the document's objects.
#pragma once

#include <optional>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/forms/model.hpp"

namespace qw::forms {

constexpr int kMaxFieldDepth = 64;  // field trees are read this many levels below a root

// Never fails: no readable form gives the empty list.
std::vector<FormField> collect_fields(const cos::Document& document);

// A copy of /Root /AcroForm's entries.
std::optional<cos::Dictionary> acroform_entries(const cos::Document& document);
// The same dictionary borrowed, for readers that run per field: `keep` holds what it lies in.
const cos::Dictionary* acroform_dictionary(const cos::Document& document, cos::ObjectRef& keep);

// /V or /DV as texts. "Off" is the empty value only for check boxes and radio groups, so that a
// text field holding the word keeps it.
std::vector<std::string> decode_field_value(const cos::Document& document, const cos::Object* value, FieldKind kind);

// The first field with this full name.
const FormField* find_field(const std::vector<FormField>& fields, std::string_view name);

}  // namespace qw::forms
