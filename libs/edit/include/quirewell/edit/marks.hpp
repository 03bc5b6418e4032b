// Marked content streams on pages: what the editing library draws goes into streams of its own,
// tagged /QWMark, with the page's own content wrapped in q/Q once something is drawn in front of it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/content/content.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/cos/object.hpp"
#include "quirewell/pagetree/pagetree.hpp"
#include "quirewell/edit/error.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::edit {

enum class StampKind : std::uint8_t { HeaderFooter = 0, Watermark = 1, Background = 2 };

// "HeaderFooter", "Watermark", "Background": the /QWMark value and the artifact /Subtype.
std::string_view stamp_name(StampKind kind);

constexpr std::string_view kWrapMark = "Wrap";
constexpr std::string_view kOpenWrapper = "q %Quirewell\n";
constexpr std::string_view kCloseWrapper = "Q %Quirewell\n";

// Three decimals at most, never an exponent; see content::fmt_number.
inline std::string fmt_number(double value) { return content::fmt_number(value); }

// << /QWMark /kind >>
cos::Dictionary mark_dictionary(std::string_view kind);

// The /QWMark name of the stream an item of /Contents refers to (first entry, Name values only).
std::optional<std::string> stream_mark(const cos::Document& document, const cos::Object& item);

// The page's /Contents as a list of items. A direct stream is stored as a new object and referenced.
std::vector<cos::Object> page_contents(cos::Document& document, std::uint32_t page_number);

// Adds a Flate stream marked `kind` behind (at index 0) or in front of the page content, wrapping
// the page's own unmarked content in q/Q the first time something goes in front.
Result<void> add_marked_stream(cos::Document& document, cos::ObjectId page, std::string_view kind,
                               std::span<const std::uint8_t> content, bool behind);

// Gives the page its own direct resources with QWHelv (and QWTimes/QWCour when `content` names
// them) and, with an opacity, the state QWGS{percent}. Shared or inherited resources stay as they are.
Result<void> add_page_resources(cos::Document& document, const pagetree::Page& page,
                                std::optional<double> opacity, std::optional<std::string_view> content);

// A caller-built drawing (recognised text, redaction overlay) in front of the page at `page_index`.
Result<void> add_content_layer(cos::Document& document, std::uint64_t page_index, std::string_view kind,
                               std::span<const std::uint8_t> content);
// The same for a page record listed after the page last changed, so that a caller adding layers
// to many pages lists the page tree once.
Result<void> add_content_layer(cos::Document& document, const pagetree::Page& page, std::string_view kind,
                               std::span<const std::uint8_t> content);

// The opacity state's number: x * 100 rounded half away from zero, saturated; NaN gives 0.
std::int64_t opacity_percent(double opacity);

// "r g b rg", each component clamped to 0..1.
std::string fill_rgb(const std::array<double, 3>& colour);

// "1 0 0 1 x y Tm (text) Tj\n", the text in WinAnsiEncoding.
std::string show_text_at(std::string_view text, double x, double y);

// "q\n/Artifact <</Type /Pagination /Subtype /{kind} /QWMark /{mark}>> BDC\n{matrix} cm\n"
std::string begin_pagination_artifact(StampKind kind, std::string_view mark, const std::array<double, 6>& matrix);
constexpr std::string_view kEndPaginationArtifact = "EMC\nQ\n";

// The page's displayed-to-page matrix as six numbers.
std::array<double, 6> page_matrix(const cos::Document& document, const pagetree::Page& page);

}  // namespace qw::edit
