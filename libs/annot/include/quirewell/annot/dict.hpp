// Small readers and writers of annotation dictionaries, arrays and geometry that every comment and
// link operation shares. Readers never fail: malformed input gives an absent or empty result.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/annot/error.hpp"
#include "quirewell/annot/model.hpp"
#include "quirewell/content/content.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/cos/object.hpp"

namespace qw::annot {

// Number text of every content stream, /DA and style string this library writes.
using content::fmt_number;

// min x, min y, max x, max y
using Box = std::array<double, 4>;

// ---- writers ----

// Sets `key` to a String holding `bytes` (already a text string or a date).
void dict_set_string(cos::Dictionary& dict, cos::BytesView key, cos::BytesView bytes);
// /BS << /W w /S /S >>, w = 0 unless above 0.
void set_border_width(cos::Dictionary& dict, double width);
// A copy of the object's dictionary; empty when it is neither a dictionary nor a stream.
cos::Dictionary dictionary_of(const cos::Document& document, std::uint32_t number);
// A page's new /Annots: an indirect array is rewritten in place, else the page gets a direct array
// (or loses /Annots when the list is empty).
Result<void> set_page_annots(cos::Document& document, cos::ObjectId page, std::vector<cos::Object> items);
Result<void> link_popup(cos::Document& document, std::uint32_t annotation, std::uint32_t popup);
Result<void> move_popup_rect(cos::Document& document, cos::ObjectId id, double dx, double dy);
Result<void> join_replacement(cos::Document& document, cos::ObjectId caret, cos::ObjectId strike_out);
Result<void> store_ink(cos::Document& document, cos::ObjectId id, std::span<const Stroke> strokes, const Box& rect,
                       const EditContext& context);
cos::Object type1_font(std::string_view base_font);
cos::Object colour_array(double r, double g, double b);
cos::Object real_array(std::span<const double> values);

// Loads an annotation (or page) to rewrite it: its dictionary must exist, else "object {} is not a
// dictionary" for `id`. `change` edits the dictionary; the object is stored back under `id`.
template <typename F>
Result<void> rewrite_object(cos::Document& document, cos::ObjectId id, F&& change) {
    auto updated = document.update_dictionary(id, std::forward<F>(change));
    if (!updated) return std::unexpected(Error::from_pdf(std::move(updated.error())));
    return {};
}

// ---- readers ----

// A text entry: string decoded as a text string, or name as UTF-8; trimmed of NUL then white space.
std::optional<std::string> dict_text(const cos::Document& document, const cos::Dictionary& dict, cos::BytesView key);
// The resolved array's resolved elements as floats, non-numbers as 0; empty for a non-array.
std::vector<float> floats_of_key(const cos::Dictionary& dict, const cos::Document& document, cos::BytesView key);
// The unresolved value as an array of numbers only.
std::optional<std::vector<double>> numbers_of_key(const cos::Dictionary& dict, cos::BytesView key);
std::optional<std::vector<double>> numbers_of_array(std::span<const cos::Object> items);
std::vector<double> numbers_in(std::span<const cos::Object> items);
std::optional<std::vector<cos::Bytes>> names_in(std::span<const cos::Object> items);
std::optional<cos::Array> array_items(const cos::Object& object);
NoteIcon note_icon_of(const cos::Dictionary& dict);
// The zero-based page a destination names: a page reference among `pages`, or a non-negative integer.
std::optional<std::size_t> destination_page(const cos::Document& document, std::span<const cos::ObjectId> pages,
                                            const cos::Object& destination);
bool has_line_endings(const cos::Object& object);
bool has_unsupported_endings(std::span<const cos::Bytes> names);
std::optional<std::vector<double>> positive_pair(std::optional<std::vector<double>> numbers);
std::optional<std::vector<double>> non_negative_quad(std::optional<std::vector<double>> numbers);

// ---- geometry and text ----

// The running box grown by each point; NaN coordinates never replace a number.
std::optional<Box> points_bounds(std::span<const Point> points, std::optional<Box> box);
std::optional<Box> strokes_bounds(std::span<const Stroke> strokes, std::optional<Box> box);
// Numbers moved by (dx, dy): all of them by position parity, or only the first four.
std::optional<cos::Object> offset_numbers(const cos::Object& array, double dx, double dy, bool all);
std::string alnum_only(std::string_view text);
// One line as an XHTML paragraph: <p dir="ltr">escaped</p>.
std::string rich_text_paragraph(std::string_view line);

// The number of a resolved object as a double (Integer or Real).
std::optional<double> number_of(const cos::Document& document, const cos::Object& object);

}  // namespace qw::annot
