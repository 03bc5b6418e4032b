// Field actions read from action dictionaries and from short button scripts.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "quirewell/cos/document.hpp"
#include "quirewell/forms/model.hpp"

namespace qw::forms {

// A push button's activation action: /A, else /AA /U, of the field and then of each widget.
std::optional<ButtonAction> decode_button_action(const cos::Document& document, const cos::Dictionary& field,
                                                 std::span<const cos::ObjectId> widgets);

// One trigger's action; none when it is not an action dictionary or a GoTo leads to no page.
std::optional<FieldAction> decode_field_action(const cos::Document& document, const cos::Object& action);

// The index in the page list of the page a destination names explicitly.
std::optional<std::size_t> destination_page(const cos::Document& document, const cos::Object& destination);

}  // namespace qw::forms

namespace qw::forms::af {

// A well-known one-call button script as its action; any other script stays JavaScript.
ButtonAction simple_action(std::string_view script);

}  // namespace qw::forms::af
