// Shared by the PKCS #12 reader and its password-based cryptography.
#pragma once

#include "quirewell/sign/pkcs12.hpp"

namespace qw::sign::pkcs12 {

// All derivations of one file together: a file of many protected items, each below the single
// limit, would otherwise still keep opening busy for hours.
inline constexpr std::uint64_t kMaxFileIterations = 4 * kMaxIterations;

struct IterationBudget {
    std::uint64_t spent = 0;
};

// The count a file asks for, refused above kMaxIterations (or above what is left of the file's
// budget) before any derivation.
Result<std::uint32_t> checked_iterations(std::uint64_t count, IterationBudget* budget);

Result<SecretBytes> decrypt_content(const der::Element& algorithm, std::string_view password, BytesView ciphertext,
                                    IterationBudget* budget);
Result<void> read_safe_contents(BytesView bytes, std::string_view password, std::vector<Bag>& bags,
                                IterationBudget* budget);

}  // namespace qw::sign::pkcs12
