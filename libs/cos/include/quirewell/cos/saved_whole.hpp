// An incremental save as one buffer, for callers that keep the whole file.
#pragma once

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/serialize.hpp"

namespace qw::cos {

// The bytes save_incremental(options).joined() gives, with the update written straight after a
// copy of the loaded file instead of into a buffer of its own that is then copied.
Result<ByteBuffer> save_incremental_joined(const Document& document, const WriteOptions& options);

}  // namespace qw::cos
