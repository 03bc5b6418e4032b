// Document metadata for PDF/A: the catalog copy, the XMP packet, Info strings, the declared
// conformance and the packet the conversion writes. Nothing here fails or changes the document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/object.hpp"

namespace qw::preflight {

struct PdfaLevel {
    enum Kind : std::uint8_t { A2b = 0, A3b = 1 };
    Kind kind = A2b;

    constexpr PdfaLevel(Kind k) : kind(k) {}  // NOLINT: PdfaLevel::A3b reads as a level
    // ASCII letters lower-cased, spaces, hyphens and slashes dropped, then "2b", "a2b", "pdfa2b",
    // "3b", "a3b" or "pdfa3b"; none for anything else.
    static std::optional<PdfaLevel> parse(std::string_view text);
    friend bool operator==(const PdfaLevel&, const PdfaLevel&) = default;
};

// "PDF/A-2b" or "PDF/A-3b".
std::string_view display_name(PdfaLevel level);
// 2 or 3.
int part_number(PdfaLevel level);
// The level for its index (0 or 1); none otherwise.
std::optional<PdfaLevel> level_from_index(int index);

struct Identification {
    std::vector<std::string> output_intents;                 // /OutputConditionIdentifier of each intent
    std::optional<std::pair<std::uint8_t, std::string>> pdfa;  // part, upper-cased conformance
    std::optional<std::uint8_t> pdfua;

    friend bool operator==(const Identification&, const Identification&) = default;
};

// The catalog's entries when the trailer's /Root is a reference to a dictionary or stream; else empty.
cos::Dictionary catalog_dictionary(const cos::Document& document);

// The catalog's /Metadata stream decoded, invalid UTF-8 replaced; none when absent or undecodable.
std::optional<std::string> metadata_text(const cos::Document& document);

// Escapes &, <, > and " for element content and drops characters XML 1.0 forbids.
std::string xml_escape(std::string_view text);

// A non-empty Info string entry as text.
std::optional<std::string> info_string(const cos::Document& document, std::string_view key);

Identification identify(const cos::Document& document);

// The packet the conversion stores: identification for the level (none: no identification) and
// the Info entries present.
std::string build_xmp_packet(const cos::Document& document, std::optional<PdfaLevel> level);

}  // namespace qw::preflight
