// Helpers the form tools share.
#pragma once

#include <string_view>

#include "quirewell/automation/contract.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/forms/model.hpp"

namespace qw::automation::forms::detail {

// The field with exactly that full name.
inline const qw::forms::FormField* find_field(const engine::OpenDocument& document, std::string_view name) {
    // A linear, case-sensitive scan; if two fields share a name, the first in the list wins. The
    // result points at the list's own element, not a copy.
    for (const qw::forms::FormField& field : *document.fields())
        if (field.name == name) return &field;
    return nullptr;
}

// The NotFound cause lets a caller tell a missing field from other failures.
inline ToolError no_field(std::string_view name) {
    return ToolError::failed(fmt::format("there is no field named {} (see form_fields)", cos::quoted(name)),
                             engine::Cause::NotFound);
}

}  // namespace qw::automation::forms::detail
