// Readers of widgets, options and action targets, shared by the form model and the field operations.
// None changes the document.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/forms/model.hpp"

namespace qw::forms {

using PageIndex = std::unordered_map<cos::ObjectId, std::size_t, cos::ObjectIdHash>;

// One Widget per id that names a dictionary, in list order; tab_index is left absent.
std::vector<Widget> read_widgets(const cos::Document& document, std::span<const cos::ObjectId> ids,
                                 const PageIndex& pages, FieldKind kind);

// /Opt elements: a text or name gives both texts, an array's first two texts give (export, display).
std::vector<ChoiceOption> read_options(const cos::Document& document, std::span<const cos::Object> elements);

std::vector<std::string_view> option_display_texts(std::span<const ChoiceOption> options);

// A ResetForm /Fields list: a reference gives the field's own /T, a text or name itself.
std::vector<std::string> reset_form_field_names(const cos::Document& document,
                                                std::span<const cos::Object> items);

// The Integer and Real elements as numbers; others (references too) skipped unresolved.
std::vector<double> array_numbers(std::span<const cos::Object> elements);

// References to ids in `moving` are replaced, in array order, by the ids of `order` while it lasts.
std::vector<cos::Object> reorder_annots(std::span<const cos::Object> annots,
                                        const std::unordered_set<cos::ObjectId, cos::ObjectIdHash>& moving,
                                        std::span<const cos::ObjectId> order);

std::vector<cos::Object> text_string_array(std::span<const std::string> texts);

// A text string decoded, or a name's bytes as UTF-8; else none. The object is not resolved.
std::optional<std::string> text_of_direct(const cos::Object& object);

}  // namespace qw::forms
