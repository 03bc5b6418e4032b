// Resident memory of mapped bytes.
#pragma once

#include "quirewell/cos/byte_block.hpp"

namespace qw::cos {

// A mapped file's pages leave this process's resident memory; reading them again maps them anew
// from the system's file cache, unchanged. Owned bytes stay as they are.
void release_resident(const ByteBlock& bytes);

// The same for the code and constants of this program and the libraries it loaded (their segments
// that are never written): a long run touches code it needed only once, and the pages it still
// runs are mapped again at once.
void release_program_resident();

}  // namespace qw::cos
