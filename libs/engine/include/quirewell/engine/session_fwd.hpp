// The session's name and its document identifiers, for headers that declare operations on it.
#pragma once

#include <cstdint>

namespace qw::engine {

struct Session;
struct OpenDocument;

// Positive; next_id + 1 when opened; never reused within a session.
using DocId = std::uint64_t;

}  // namespace qw::engine
