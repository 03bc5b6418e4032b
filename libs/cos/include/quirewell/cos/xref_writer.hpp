// Writing cross-reference sections (classic table or stream) and the file identifier.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "quirewell/cos/object.hpp"
#include "quirewell/cos/serialize.hpp"
#include "quirewell/cos/xref.hpp"

namespace qw::cos {

// Written positions by object number; InUse offsets count from the first byte of the output.
using XrefTable = XrefMap;

// Compresses bytes in the zlib format. The filters library supplies one (filters::flate_encode);
// cos cannot call it directly because filters sits above cos.
using FlateEncoder = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)>;

// Appends "xref" and the table's entries, with a free object 0 (generation 65535) first when asked
// (it then stands for any object 0 in the table). Compressed entries have no table form and are left out.
void write_xref_table(ByteBuffer& out, const XrefTable& table, bool add_object_zero);

// Appends cross-reference stream `number` describing `table`, then startxref and %%EOF. The table
// gains the stream's own entry (and a free object 0 when the trailer has no /Prev); the trailer
// gets /Size number + 1. Rows are Flate-compressed with the PNG Up predictor when `flate` is given,
// and stored plainly otherwise. `base` is the file offset of out's first byte (an update appended
// to bytes kept elsewhere).
void write_xref_stream(ByteBuffer& out, Dictionary& trailer, XrefTable& table, std::uint32_t number,
                       const FlateEncoder& flate, std::uint64_t base = 0);

// Gives the trailer an /ID from the seed and sampled bytes of the file the document came from,
// unless its /ID is already an array of two elements.
void generate_file_id(Dictionary& trailer, std::uint64_t seed, std::span<const std::uint8_t> file);

}  // namespace qw::cos
