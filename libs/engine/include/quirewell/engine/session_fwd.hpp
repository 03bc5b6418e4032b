// The session's name, its document identifiers and the name of an edit, for headers that declare
// operations on them.
#pragma once

#include <cstdint>

namespace qw::engine {

struct Session;
struct OpenDocument;

// Positive; next_id + 1 when opened; never reused within a session.
using DocId = std::uint64_t;

struct EditOp;  // edit_op.hpp

// How much of an open document's derived state an edit makes stale.
enum class ChangeKind : std::uint8_t { Document = 0, Comments = 1, FieldValues = 2 };

}  // namespace qw::engine
