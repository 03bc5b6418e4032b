// Redaction marks: reading Redact annotations into records, removing them unapplied, and the
// small readers of PDF values that the redaction modules share.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quirewell/content/content.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/cos/error.hpp"
#include "quirewell/cos/object.hpp"
#include "quirewell/cos/serialize.hpp"
#include "quirewell/edit/error.hpp"

namespace qw::forms {
struct Error;
}

namespace qw::redact {

// A rectangle in page space, x0 <= x1 and y0 <= y1 for ordinary numbers.
using Area = content::Rect;

enum class MarkFont : std::uint8_t { Helvetica = 0, Times = 1, Courier = 2 };

struct RedactionMark {
    std::uint64_t page = 0;  // from 0, page-tree order
    cos::ObjectId annotation;
    std::vector<Area> areas;
    std::optional<std::array<double, 3>> interior_colour;
    std::string overlay_text;  // UTF-8
    double font_size = 0;      // 0: chosen automatically
    std::array<double, 3> text_colour{1, 0, 0};
    std::uint8_t quadding = 1;  // 0 left, 1 centre, 2 right
    std::uint8_t font = 0;      // MarkFont
    bool repeat = false;
    friend bool operator==(const RedactionMark&, const RedactionMark&) = default;
};

struct ApplyReport {
    std::uint64_t marks = 0;
    std::uint64_t pages = 0;
    std::uint64_t glyphs_removed = 0;
    std::uint64_t images_removed = 0;
    std::uint64_t images_redacted = 0;
    std::uint64_t paths_removed = 0;
    std::uint64_t paths_clipped = 0;
    std::uint64_t forms_rewritten = 0;
    std::uint64_t forms_removed = 0;
    std::uint64_t annotations_removed = 0;
    std::uint64_t fields_removed = 0;
    std::uint64_t structure_elements_updated = 0;
    bool structure_tree_removed = false;  // the structure tree could not be updated and was removed
    std::uint64_t glyphs_partly_outside = 0;  // of glyphs_removed, those reaching out of every area
    std::vector<std::string> marked_words;    // the page text under the marks, before removal
    std::vector<std::string> still_elsewhere;  // places outside the pages that still hold one of them
    friend bool operator==(const ApplyReport&, const ApplyReport&) = default;
};

struct Error {
    enum class Kind { NoMarks, UnreadablePage, NotVerified, Pdf, Edit, Forms, TextRemains, StillReachable };
    Kind kind = Kind::NoMarks;
    // UnreadablePage, TextRemains, StillReachable: page number from 1; NotVerified: items found
    std::uint64_t value = 0;
    cos::Error pdf;      // Pdf
    edit::Error edit;    // Edit
    std::string forms;   // Forms: the forms library's message
    Area area;           // TextRemains: the mark's area

    static Error no_marks() { return {Kind::NoMarks}; }
    static Error unreadable_page(std::uint64_t page_number) { return {Kind::UnreadablePage, page_number}; }
    static Error not_verified(std::uint64_t found) { return {Kind::NotVerified, found}; }
    static Error from_pdf(cos::Error e) { return {Kind::Pdf, 0, std::move(e)}; }
    static Error from_edit(edit::Error e) { return {Kind::Edit, 0, {}, std::move(e)}; }
    static Error from_forms(const forms::Error& e);
    static Error text_remains(std::uint64_t page_number, Area area) {
        return {Kind::TextRemains, page_number, {}, {}, {}, area};
    }
    static Error still_reachable(std::uint64_t page_number) { return {Kind::StillReachable, page_number}; }
    friend bool operator==(const Error&, const Error&) = default;
};

std::string to_string(const Error& error);
// "{n} glyphs partly outside the marks were removed"; none when every removed glyph lay inside.
std::optional<std::string> partly_outside_note(const ApplyReport& report);
// Where the marked words still stand outside the page content, and what clears them; none when
// nowhere.
std::optional<std::string> elsewhere_note(const ApplyReport& report);

template <typename T>
using Result = std::expected<T, Error>;

// Every Redact annotation with a usable area, in page order and then /Annots order. Never fails.
std::vector<RedactionMark> collect_marks(const cos::Document& document);

// Removes the marks (and their pop-ups) of the listed pages, or of all pages; returns how many.
Result<std::uint64_t> remove_marks(cos::Document& document,
                                   std::optional<std::span<const std::uint64_t>> pages = std::nullopt);

struct PageContents {
    std::vector<cos::Object> entries;                // the /Contents entries, unresolved
    std::vector<std::vector<std::uint8_t>> decoded;  // one buffer per entry
};

// The page's content streams decoded; UnreadablePage (page_index + 1) when one cannot be read.
Result<PageContents> page_contents(const cos::Document& document, const cos::Dictionary& page,
                                   std::uint64_t page_index);

// Four finite numbers (elements resolved), normalised.
std::optional<Area> read_rect(const cos::Document& document, const cos::Object* object);
// Four direct numbers, normalised, with no finiteness test.
std::optional<Area> read_number_rect(const cos::Document& document, const cos::Object& object);
std::vector<cos::Object> page_annotations(const cos::Document& document, const cos::Dictionary& page);
std::optional<cos::Dictionary> resolve_dictionary(const cos::Document& document, const cos::Object& object);
std::optional<content::Matrix> read_matrix(const cos::Document& document, const cos::Object& object);
bool is_decodable_filter(cos::BytesView name);
// Whether the object (a group reference or a membership dictionary) names only listed groups.
bool ocg_listed(std::span<const cos::ObjectId> groups, const cos::Document& document, const cos::Object& object);
bool inside_any_area(std::span<const Area> areas, const Area& rect);
// Whether the rectangles share more than an edge.
bool overlaps(const Area& a, const Area& b);
bool overlaps_any(std::span<const Area> areas, const Area& rect);

// ---- applying marks ----

constexpr std::uint64_t kMaxOverlayRepeats = 10'000;  // copies of repeated overlay text in one area

// Replaces the number of items the verification pass finds on a page (index from 0); for tests.
using VerificationHook = std::function<std::uint64_t(std::uint64_t page, std::uint64_t found)>;
// A check of the redacted document, before the overlays are painted, that shares nothing with
// the content interpreter; its error fails the apply.
using IndependentCheck = std::function<Result<void>(const cos::Document& document,
                                                    std::span<const RedactionMark> marks)>;

// Removes everything under the marks of the listed pages (all pages with marks when none are
// listed), with the annotations and fields there and the marks themselves, paints the overlays,
// verifies, and makes the next save a full rewrite. On error the document is left half changed.
Result<ApplyReport> apply(cos::Document& document, std::optional<std::span<const std::uint64_t>> pages = std::nullopt,
                          const VerificationHook& verification_hook = {}, const IndependentCheck& check = {});

// How a page is displayed: the box the interpreter shows it in, size and rotation; read once for all of a page's rectangles.
struct PageView {
    std::array<float, 4> box;
    float width = 0, height = 0;
    std::uint16_t rotation = 0;
};
PageView page_view(const cos::Document& document, const cos::Dictionary& page);

// A rectangle in points from the top-left of the displayed page, in page space.
Area displayed_to_page(const PageView& view, float x0, float y0, float x1, float y1);
Area displayed_to_page(const cos::Document& document, const cos::Dictionary& page, float x0, float y0, float x1,
                       float y1);

// The independent check: the document is written out and each marked page's text extracted by the
// render library; a character whose box has its centre inside a mark's area is TextRemains. A
// page the render library cannot read is not checked.
Result<void> check_page_text(const cos::Document& document, std::span<const RedactionMark> marks);
// The words of the page text whose characters have their centres inside the marks' areas, each
// once, in reading order (runs cut at blanks and at characters outside every area).
std::vector<std::string> marked_words(const cos::Document& document, std::span<const RedactionMark> marks);
// The places outside the page content that hold one of `words` (case ignored, words of fewer than
// three characters skipped), in this order: "document information", "XMP metadata", "bookmarks",
// "comment texts", "form values", "attachment names".
std::vector<std::string> places_holding(const cos::Document& document, std::span<const std::string> words);

// The overlay drawing (fill, then overlay text) of one page's marks; empty when none has a fill.
std::string overlay_content(std::span<const RedactionMark> marks);
// Three decimals at most, trailing zeros and point removed.
std::string fmt_number(double value);

// The decoded streams that are not overlays painted by apply.
std::vector<std::vector<std::uint8_t>> verification_streams(const cos::Document& document,
                                                            const PageContents& contents);
// (widget id, full field name) for every widget of every field.
std::vector<std::pair<cos::ObjectId, std::string>> widget_field_names(const cos::Document& document);

struct StructureUpdate {
    std::uint64_t elements = 0;  // structure elements changed
    bool tree_removed = false;   // part of the tree could not be walked, so the whole tree was removed
};

// Strips /Alt, /ActualText and /E from the structure elements whose marked content on the page
// changed, and unlinks marked content that no longer shows anything.
Result<StructureUpdate> update_structure_elements(cos::Document& document, cos::ObjectId page,
                                                  std::span<const std::vector<std::uint8_t>> before,
                                                  std::span<const std::vector<std::uint8_t>> after);
// The buffers with one line feed between neighbours.
cos::ByteBuffer join_streams(std::span<const std::vector<std::uint8_t>> streams);

// Parses a default-appearance string into the mark's font, size and text colour.
void parse_default_appearance(std::string_view da, RedactionMark& mark);

}  // namespace qw::redact
