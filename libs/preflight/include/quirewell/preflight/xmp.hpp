// A small text scanner for XMP packets: property lookup, entity decoding and PDF-to-XMP dates.
// No XML parser: every search is a plain substring search, so hostile text costs linear time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qw::preflight::xmp {

// The value of one property, tried as name="…", then name='…', then <name>…</name> (first
// rdf:li item of a container). Attribute values are entity-decoded as they stand; element values
// are trimmed of White_Space first. None when the first form found is unterminated.
std::optional<std::string> property(std::string_view xmp, std::string_view name);

// Decodes the five predefined entities, &amp; last so that nothing is decoded twice.
std::string unescape(std::string_view text);

// "D:20230102030405+05'30'" -> "2023-01-02T03:04:05+05:30". None with fewer than four leading
// digits, or when a field or the zone is out of range.
std::optional<std::string> xmp_date(std::string_view pdf_date);

}  // namespace qw::preflight::xmp
