// The byte form of PDF objects as this system writes them, and PDF dates.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quirewell/cos/object.hpp"

namespace qw::cos {

// A growable output buffer: a file being saved, an object stream's body, a content stream.
using ByteBuffer = std::vector<std::uint8_t>;

void append(ByteBuffer& out, std::string_view bytes);

// Compact forms: no line breaks inside an object, the same bytes for the same object every time.
void write_object(const Object& object, ByteBuffer& out);
// The same bytes as write_object of a copy whose references were replaced by what `renumbered`
// gives them (null where it gives none), without making the copy.
void write_object(const Object& object, const std::function<std::optional<ObjectId>(ObjectId)>& renumbered,
                  ByteBuffer& out);
void write_name(BytesView name, ByteBuffer& out);  // name without the leading slash
void write_dictionary(const Dictionary& dictionary, ByteBuffer& out);
void write_indirect_object(std::uint32_t number, std::uint16_t generation, const Object& object, ByteBuffer& out);

// Single values, for callers that assemble text themselves.
void write_integer(std::int64_t value, ByteBuffer& out);
void write_real(double value, ByteBuffer& out);
void write_string(const String& string, ByteBuffer& out);
void write_string(BytesView bytes, bool hex, ByteBuffer& out);

// The same single values written at `at`, which has room for them (the bounds below), for
// writers that keep their own cursor; each returns the end of what it wrote.
constexpr std::size_t kIntegerRoom = 20;  // the longest integer
constexpr std::size_t kRealRoom = 350;    // the longest real: 323 zeros after the point, 17 digits
inline std::size_t name_room(BytesView name) { return 1 + 3 * name.size(); }
inline std::size_t string_room(BytesView bytes) { return 2 + 4 * bytes.size(); }
std::uint8_t* put_integer(std::uint8_t* at, std::int64_t value);
std::uint8_t* put_real(std::uint8_t* at, double value);
std::uint8_t* put_name(std::uint8_t* at, BytesView name);
std::uint8_t* put_string(std::uint8_t* at, BytesView bytes, bool hex);

// "D:YYYYMMDDHHmmSSZ" of seconds since 1970-01-01T00:00:00 UTC, proleptic Gregorian calendar.
std::string pdf_date(std::int64_t seconds);

}  // namespace qw::cos
