// Resident memory of mapped bytes.
#pragma once

#include <cstddef>

#include "quirewell/cos/byte_block.hpp"

namespace qw::cos {

// A mapped file's pages leave this process's resident memory; reading them again maps them anew
// from the system's file cache, unchanged. Owned bytes stay as they are.
void release_resident(const ByteBlock& bytes);

// The pages of this process's loaded programs and libraries that are never written (their code and
// constant data) leave its resident memory; what runs next maps them again from the system's file
// cache. Written pages (relocated data, variables) stay. Returns the bytes of the ranges released.
std::size_t release_resident_code();

}  // namespace qw::cos
