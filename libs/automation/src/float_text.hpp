// A single-precision value as the JSON serializer writes it once widened to double.
#pragma once

namespace qw::automation {

// Writes `v` (finite) as nlohmann's serializer writes static_cast<double>(v), shortest digits
// and format alike, at `out`, which has room for 32 characters; returns the end.
char* widened_float_text(char* out, float v);

}  // namespace qw::automation
