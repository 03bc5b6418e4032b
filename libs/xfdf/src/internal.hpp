// Shared between the readers of this library.
#pragma once

#include <string_view>
#include <vector>

#include "quirewell/xfdf/xfdf.hpp"

namespace qw::xfdf {

inline constexpr std::string_view kTooManyEntries =
    "its fields pass the reader's limits (1,000,000 objects, 256 MiB of names and values)";

// The /Fields entries of a loaded FDF file's /FDF dictionary; false when a limit was reached.
bool fdf_field_entries(const cos::Document& fdf, const cos::Dictionary& catalog, std::vector<FieldEntry>& out);

}  // namespace qw::xfdf
