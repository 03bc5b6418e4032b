// Borrowing resolution: reading through a reference without copying direct values.
#pragma once

#include "quirewell/cos/document.hpp"

namespace qw::cos {

// Document::lookup with the object kept alive in `holder`: the value itself when it is direct,
// else what its reference chain ends at (Null when missing, cyclic or too long).
inline const Object& resolved(const Document& document, const Object& value, ObjectRef& holder) {
    const Resolved found = document.lookup(value);
    if (found.keep()) holder = found.keep();
    return *found;
}

}  // namespace qw::cos
