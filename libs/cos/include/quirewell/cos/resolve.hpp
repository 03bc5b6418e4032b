// Borrowing resolution: reading through a reference without copying direct values.
#pragma once

#include "quirewell/cos/document.hpp"

namespace qw::cos {

// The value itself, or the object a reference names; `holder` keeps a fetched object alive.
inline const Object& resolved(const Document& document, const Object& value, ObjectRef& holder) {
    if (value.is_reference()) {
        holder = document.resolve(value);
        return *holder;
    }
    return value;
}

}  // namespace qw::cos
