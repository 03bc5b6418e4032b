// Form-data exchange: field values and comments written as XFDF and FDF, values also as XML, CSV
// and tab-separated text; imports recognised by their content; many data files merged into one table.
// Imports change the document they are given in place; callers keep a copy to drop on failure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/content/content.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/cos/error.hpp"

namespace qw::xfdf {

// ---- formats, records and errors ----

struct Format {
    enum Kind : std::uint8_t { Xfdf = 0, Fdf = 1, Xml = 2, Csv = 3, Text = 4 };
    Kind kind = Xfdf;

    constexpr Format(Kind k) : kind(k) {}  // NOLINT: Format::Csv reads as a format
    // "xfdf", "fdf", "xml", "csv", "txt", "tab", "tsv" in any case; none for anything else.
    static std::optional<Format> from_extension(std::string_view extension);
    friend bool operator==(const Format&, const Format&) = default;
};

// One field's data as a reader found it.
struct FieldEntry {
    std::string name;                 // full name, parents first, joined with "."
    std::vector<std::string> values;  // possibly empty
    friend bool operator==(const FieldEntry&, const FieldEntry&) = default;
};

// A value the form refused, and why.
struct Refusal {
    std::string name;
    std::string reason;
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

struct ImportSummary {
    std::vector<std::string> not_filled;  // matched a field, but the form refused the value
    std::uint64_t comments = 0;
    std::uint64_t filled = 0;
    std::vector<std::string> unmatched;  // names in the file that match no field of the document
    std::vector<Refusal> refused;        // the refused values of `not_filled`, with the form's reason
    // A file attachment comment was added or replaced, or a form widget replaced: more than the
    // comment list and the field values changed.
    bool beyond_comments = false;
    friend bool operator==(const ImportSummary&, const ImportSummary&) = default;
};

struct Error {
    enum class Kind { UnknownFormat, Read, NoMatch, Pdf };

    Kind kind = Kind::UnknownFormat;
    std::string text;  // Read
    cos::Error pdf;    // Pdf

    static Error unknown_format() { return {Kind::UnknownFormat}; }
    static Error read(std::string text) { return {Kind::Read, std::move(text)}; }
    static Error no_match() { return {Kind::NoMatch}; }
    static Error from_pdf(cos::Error error) { return {Kind::Pdf, {}, std::move(error)}; }

    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);

template <typename T>
using Result = std::expected<T, Error>;

// Names and values one read of a file may yield: nested names repeat their parents' names, so a
// small file could otherwise ask for quadratic memory.
constexpr std::size_t kMaxEntryBytes = std::size_t{256} << 20;

// ---- shared tables ----

struct CommentKind {
    std::string_view element;  // XFDF element name
    std::string_view subtype;  // PDF annotation subtype
};
inline constexpr std::array<CommentKind, 17> COMMENT_KINDS{{
    {"text", "Text"}, {"freetext", "FreeText"}, {"line", "Line"}, {"square", "Square"},
    {"circle", "Circle"}, {"polygon", "Polygon"}, {"polyline", "PolyLine"}, {"highlight", "Highlight"},
    {"underline", "Underline"}, {"squiggly", "Squiggly"}, {"strikeout", "StrikeOut"}, {"stamp", "Stamp"},
    {"caret", "Caret"}, {"ink", "Ink"}, {"fileattachment", "FileAttachment"}, {"sound", "Sound"},
    {"redact", "Redact"},
}};

struct AnnotationFlag {
    std::uint32_t bit;
    std::string_view name;
};
inline constexpr std::array<AnnotationFlag, 9> ANNOTATION_FLAGS{{
    {1, "invisible"}, {2, "hidden"}, {4, "print"}, {8, "nozoom"}, {16, "norotate"},
    {32, "noview"}, {64, "readonly"}, {128, "locked"}, {256, "togglenoview"},
}};

struct TextAttribute {
    std::string_view key;        // annotation dictionary key
    std::string_view attribute;  // XFDF attribute
};
inline constexpr std::array<TextAttribute, 9> TEXT_ATTRIBUTES{{
    {"NM", "name"}, {"T", "title"}, {"Subj", "subject"}, {"M", "date"}, {"CreationDate", "creationdate"},
    {"RT", "replyType"}, {"State", "state"}, {"StateModel", "statemodel"}, {"Name", "icon"},
}};

// The comment kind of an XFDF element name (already lower case) or of a PDF subtype.
const CommentKind* kind_by_element(std::string_view element);
const CommentKind* kind_by_subtype(std::string_view subtype);

// ---- text forms shared by the writers and readers ----

// & < > " as entities, CR as &#13;, tab and LF kept, other controls and U+FFFE/U+FFFF dropped;
// invalid UTF-8 becomes U+FFFD.
std::string escape_xml(std::string_view text);
// Four decimals, trailing zeros and point removed; -0 and non-finite values give "0".
using content::format_number;
// Pieces split at "," ";" and space, trimmed; pieces that are not finite decimal numbers skipped.
std::vector<double> parse_numbers(std::string_view text);
// "#RRGGBB" (blanks around and extra leading "#" allowed) as three channels in 0..1.
std::optional<std::array<double, 3>> parse_color(std::string_view text);

// ---- XFDF export ----

// The name-component tree of the exported fields. Nodes live in one list so that deeply dotted
// names cost no stack; node 0 is the root.
struct FieldNode {
    std::vector<std::string> values;
    std::vector<std::pair<std::string, std::size_t>> children;  // component, node index
};
struct FieldTree {
    std::vector<FieldNode> nodes{1};
    // The node for a full name, created along the way; components are split at every ".".
    std::size_t insert(std::string_view full_name);

private:
    std::vector<std::pair<std::string, std::size_t>>::iterator find_child(std::size_t parent, std::string_view name);
};

std::vector<std::uint8_t> export_xfdf(const cos::Document& document, bool comments, bool fields,
                                      std::string_view document_name);
// One line per exported comment.
void annots_to_xfdf(const cos::Document& document, std::string& out);
// The node's `field` element with its values and, nested, its children.
void write_field_tree(const FieldTree& tree, std::size_t node, std::string_view name, std::string& out);
// The numbers of an array (elements resolved); empty for anything else.
std::vector<double> number_array(const cos::Document& document, const cos::Object* value);
// A String as a text string, a Name as UTF-8; none otherwise.
std::optional<std::string> text_value(const cos::Document& document, const cos::Dictionary& entries,
                                      std::string_view key);

// ---- XFDF import ----

Result<ImportSummary> read_xfdf(cos::Document& document, std::string_view text);

// Lists the dictionary on the page as a new object, replacing the page's comments of the same /NM
// (and their pop-ups), and draws its appearance. Fails only when the page is not a dictionary.
cos::Result<cos::ObjectId> add_comment_to_page(cos::Document& document, std::uint32_t page_number,
                                               std::uint16_t page_generation, cos::Dictionary annotation);

// ---- FDF ----

constexpr int kMaxFdfFieldDepth = 32;    // Kids levels below /Fields read (33 levels in all)
constexpr int kMaxInlineDepth = 16;      // nesting plus references followed when inlining
// Objects visited by one read of the field tree or one inlining: a small file naming the same
// object many times on every level would otherwise expand without end.
constexpr std::size_t kMaxFdfNodes = 1'000'000;
// Objects inlined by one FDF export or import in all: many comments sharing a deep graph would
// otherwise each copy up to kMaxFdfNodes.
constexpr std::size_t kMaxInlinedTotal = 16'000'000;

std::vector<std::uint8_t> export_fdf(const cos::Document& document, bool comments, bool fields,
                                     std::string_view file_name);
// The text as a PDF string token.
std::string pdf_string(std::string_view text);
// The /FDF dictionary of a loaded FDF file.
Result<cos::Dictionary> fdf_catalog(const cos::Document& fdf);
void read_fdf_fields(const cos::Document& fdf, std::span<const cos::Object> elements, std::string_view prefix,
                     std::vector<FieldEntry>& out, int depth);
// A copy with references replaced by what they name and streams by null.
cos::Object inline_object(const cos::Document& fdf, const cos::Object& object, int depth);

struct FdfImport {
    std::vector<FieldEntry> entries;
    ImportSummary summary;  // comments counted
};
// Adds the comments of an FDF file (bytes starting "%FDF") and returns its field entries.
Result<FdfImport> import_fdf(cos::Document& document, std::span<const std::uint8_t> bytes);

// ---- XML, CSV and tab-separated text ----

// Fields only: Format::Xml, Format::Csv, anything else tab-separated.
std::vector<std::uint8_t> export_values(const cos::Document& document, Format format);
std::string xml_element_name(std::string_view full_name);
// Quoted for LF, a double quote or a comma.
std::string csv_quote(std::string_view text);
Result<std::vector<FieldEntry>> read_flat(std::string_view text);

// ---- import ----

Result<ImportSummary> import(cos::Document& document, std::span<const std::uint8_t> bytes);
void apply_values(cos::Document& document, std::span<const FieldEntry> entries, ImportSummary& summary);

// ---- collecting and merging ----

// The field values of a PDF form, an FDF or an XFDF file.
Result<std::vector<FieldEntry>> read_values(std::span<const std::uint8_t> bytes);
// One column per distinct name, one row per source.
std::string to_csv(std::span<const std::vector<FieldEntry>> sources);
// Quoted for LF, CR, a double quote or a comma.
std::string csv_quote_merge(std::string_view text);

}  // namespace qw::xfdf
