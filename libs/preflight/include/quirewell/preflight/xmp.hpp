// XMP packets: property lookup, entity decoding and PDF-to-XMP dates.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qw::preflight::xmp {

// The value of one property, "prefix:name" with a prefix of pdfaid, pdfuaid, dc, xmp, pdf or rdf
// matched by its namespace name, whatever prefix the packet binds it to: the first attribute or
// element of that name in document order; an element gives the first item of its rdf:Alt, rdf:Seq
// or rdf:Bag, else its text trimmed of White_Space. None when the packet is not well-formed XML
// or has a document type declaration.
std::optional<std::string> property(std::string_view xmp, std::string_view name);
// The same, found only where the packet writes the property with the prefix asked for (a schema
// whose prefix is fixed, such as the PDF/A identification's pdfaid).
std::optional<std::string> prefixed_property(std::string_view xmp, std::string_view name);

// Decodes the five predefined entities, &amp; last so that nothing is decoded twice.
std::string unescape(std::string_view text);

// "D:20230102030405+05'30'" -> "2023-01-02T03:04:05+05:30". None with fewer than four leading
// digits, or when a field or the zone is out of range.
std::optional<std::string> xmp_date(std::string_view pdf_date);

}  // namespace qw::preflight::xmp
