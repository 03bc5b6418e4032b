// Writing cross-reference sections (classic table or stream) and the file identifier.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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

// Appends write_xref_table's section, "trailer" and `trailer`, then startxref pointing at the
// section and %%EOF. `base` is the file offset of out's first byte.
void write_classic_section(ByteBuffer& out, const XrefTable& table, const Dictionary& trailer, bool add_object_zero,
                           std::uint64_t base = 0);

// One object of an appended update, written under its number and generation.
struct UpdatedObject {
    std::uint32_t number = 0;
    std::uint16_t generation = 0;
    const Object* object = nullptr;
};

// Appends one update to `out`, which holds the whole file: a line break, `objects` in the order
// given, a classic table of them with a free object 0, and `trailer`. When objects are written its
// /Size becomes at least the highest number + 1, as one entry at its end; `prev`, the offset of the
// file's newest cross-reference section, becomes its /Prev.
void append_update(ByteBuffer& out, std::span<const UpdatedObject> objects, Dictionary trailer,
                   std::optional<std::uint64_t> prev);

// Appends cross-reference stream `number` describing `table`, then startxref and %%EOF. The table
// gains the stream's own entry (and a free object 0 when the trailer has no /Prev); the trailer
// gets /Size number + 1. Rows are Flate-compressed with the PNG Up predictor when `flate` is given,
// and stored plainly otherwise. `base` is the file offset of out's first byte (an update appended
// to bytes kept elsewhere).
void write_xref_stream(ByteBuffer& out, Dictionary& trailer, XrefTable& table, std::uint32_t number,
                       const FlateEncoder& flate, std::uint64_t base = 0);
// The same for an entry for every number below `number`, by number, without a /Prev: the stream's
// own entry is added and entry 0 becomes the free object 0.
void write_xref_stream(ByteBuffer& out, Dictionary& trailer, std::vector<XrefEntry>& entries, std::uint32_t number,
                       const FlateEncoder& flate, std::uint64_t base = 0);

// Gives the trailer an /ID from the seed and sampled bytes of the file the document came from,
// unless its /ID is already an array of two elements.
void generate_file_id(Dictionary& trailer, std::uint64_t seed, std::span<const std::uint8_t> file);

}  // namespace qw::cos
