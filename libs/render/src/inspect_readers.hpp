// The structure readers behind inspect_structure, for the library's own sources and tests.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/forms/form.hpp"
#include "quirewell/render/inspect.hpp"

namespace qw::render {

// ---- value readers: never fail, anything unusable is absent ----

// A name as UTF-8 or a decoded text string, trimmed of NULs and then white space; empty is absent.
std::optional<std::string> text_value(const cos::Document& document, const cos::Dictionary& dict,
                                      std::string_view key);
// text_value() of a value already looked up.
std::optional<std::string> text_of(const cos::Object& value);
// Only a name counts; its bytes as UTF-8 with replacement, untrimmed.
std::optional<std::string> name_value(const cos::Document& document, const cos::Dictionary& dict,
                                      std::string_view key);
// Normalised rectangle of a four-element array of direct numbers, else all zeros.
Box rect_of(const cos::Object& object);
// The entry resolved to a dictionary (or a stream's) or an array; null for anything else.
const cos::Dictionary* lookup_dictionary(const cos::Document& document, const cos::Dictionary& dict,
                                         std::string_view key, cos::Resolved& keep);
const cos::Array* lookup_array(const cos::Document& document, const cos::Dictionary& dict, std::string_view key,
                               cos::Resolved& keep);
// A number inside an array, used directly: integers converted, anything else 0.
float direct_number(const cos::Object& object);
// The bytes of a string object, after resolving.
std::optional<std::string> string_bytes(const cos::Document& document, const cos::Object& object);

// A file specification resolved, and the /EF dictionary in it (none for a file kept outside the
// document): what the attachment list and the attachment reader both read.
struct FileSpecification {
    cos::Resolved keep_spec, keep_ef;
    const cos::Dictionary* spec = nullptr;
    const cos::Dictionary* ef = nullptr;
};
FileSpecification read_file_specification(const cos::Document& document, const cos::Object& specification);
// The /EF entry `first`, else `second`, resolved; null without /EF or either entry. `keep` holds it.
const cos::Object* embedded_file(const cos::Document& document, const FileSpecification& fs, std::string_view first,
                                 std::string_view second, cos::Resolved& keep);

// An embedded file's name-tree key as the report lists it: a text string decoded, else empty.
std::string embedded_file_key(const cos::Object& key);

// The old /Dests dictionary and the /Names /Dests tree, as make_inspect_context collects them.
NamedDestinations document_destinations(const cos::Document& document);
// make_inspect_context with the named destinations already collected, or collected now when none.
InspectContext make_inspect_context(const cos::Document& document, std::vector<pagetree::PageNode> pages,
                                    std::optional<NamedDestinations> destinations);
std::optional<std::uint64_t> destination_page(const InspectContext& context, const cos::Object& destination,
                                              std::uint32_t depth);

// The bookmarks from `first` on, through organize's walk of the outline.
std::vector<OutlineItem> read_outline(const InspectContext& context, const cos::Object& first);
// read_outline of the whole outline, the items' pages and titles worked out on several threads
// once the walk has found them; the same items. Without `entries`, the items without their titles
// and pages, unless the walk's reads failed.
std::vector<OutlineItem> read_whole_outline(const InspectContext& context, const cos::Object& first,
                                            bool entries = true);
// The items of the whole outline without their titles and pages, as read_whole_outline gives them
// where no read fails; it needs the document alone.
std::vector<OutlineItem> read_outline_shape(const cos::Document& document, const cos::Object& first);

// The report's row of a terminal field the form model's walk reached.
// `form_values`: with the value text the form model lists for it (InspectOptions::form_values).
FormFieldRow field_row(const InspectContext& context, const forms::FieldNode& node, bool form_values = false);

// ---- sections of inspect_structure ----
void read_page_labels(const InspectContext& context, const cos::Dictionary& catalog, DocumentReport& report);
// `keep_read`: the annotations read stay in the document's cache, for readers after the report.
// `reader`, when given, is begun and handed each annotation read; ending it is the caller's.
// `links`: list the links (InspectOptions::links).
void read_annotations(const InspectContext& context, DocumentReport& report, bool comments = true, bool keep_read = true,
                      AnnotationReader* reader = nullptr, bool links = true);
constexpr std::size_t kPagesPerAnnotationReader = 4;  // pages a thread reads the annotations of, at least
// What the sections of a report without fonts cost, in instructions: each page's annotation walk
// and boxes, and each /Annots entry read (measured on manuals of 160 to 2,000 pages).
constexpr std::size_t kPageWork = 7'000;
constexpr std::size_t kAnnotationWork = 8'000;
// A helper thread of a short command costs about 0.4 ms, as much as a million instructions of this
// work: starting it, and the atomic counts and locks every object and allocation then takes
// (info of a 194-page manual, in line against on two helpers: 0.3 ms faster on two processors and
// on fifteen). A helper is given at least twice that, so that it saves more than it costs.
constexpr std::size_t kWorkPerHelper = 2'000'000;
// The threads the annotations and the other sections are read on: for a report without fonts, as
// many as its pages and annotations give work for; with fonts, by its pages alone.
std::size_t section_readers(const InspectContext& context, bool fonts);
// read_annotations with the pages on up to `threads` threads, their reads quiet; throws when a read
// failed, the annotations then to be read in order.
void read_annotations_ahead(const InspectContext& context, DocumentReport& report, bool comments, bool keep_read,
                            AnnotationReader* reader, bool links, std::size_t threads);
void read_layers(const InspectContext& context, const cos::Dictionary& catalog, DocumentReport& report);
void read_fonts(const InspectContext& context, DocumentReport& report);
// The fonts of pages [first, last), each once, in the order the pages use them.
std::vector<FontEntry> page_fonts(const InspectContext& context, std::size_t first, std::size_t last);
using fonts::joined_fonts;
// Adds the fonts to the report's list, sorted by name.
void add_fonts(DocumentReport& report, std::vector<FontEntry> fonts);

}  // namespace qw::render
