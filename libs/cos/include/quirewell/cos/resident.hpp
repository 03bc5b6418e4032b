// Resident memory of mapped bytes.
#pragma once

#include "quirewell/cos/byte_block.hpp"

namespace qw::cos {

// A mapped file's pages leave this process's resident memory; reading them again maps them anew
// from the system's file cache, unchanged. Owned bytes stay as they are.
void release_resident(const ByteBlock& bytes);

}  // namespace qw::cos
