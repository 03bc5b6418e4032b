// Shared by the PKCS #12 reader and its password-based cryptography.
#pragma once

#include "quirewell/sign/pkcs12.hpp"

namespace qw::sign::pkcs12 {

// The count a file asks for, refused above kMaxIterations before any derivation.
Result<std::uint32_t> checked_iterations(std::uint64_t count);

}  // namespace qw::sign::pkcs12
