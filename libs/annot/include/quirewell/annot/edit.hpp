// Comment edits: adding, replies and states, moving and resizing, restyling, erasing, deleting, details.
// Every refusal comes before the comment is changed; the caller discards its copy on any error.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/annot/error.hpp"
#include "quirewell/annot/model.hpp"
#include "quirewell/cos/document.hpp"

namespace qw::annot {

// Request numbers are sane below this magnitude.
constexpr double kMaxCoordinate = 10'000'000;
// Points an erase may write back: sampling can multiply a stroke 2,000-fold.
constexpr std::size_t kMaxErasedPoints = 10'000'000;

using Rect4 = std::array<double, 4>;

// ---- adding (returns the new comment's /Annots position) ----
Result<std::size_t> add_comment(cos::Document& document, const NewComment& comment, const EditContext& context);

cos::Dictionary new_note_dictionary(std::string_view subtype, const Rect4& rect, cos::ObjectId page,
                                    std::string_view contents, std::string_view author, const EditContext& context);
Result<std::size_t> reply(cos::Document& document, std::size_t page, std::size_t index, std::string_view text,
                          std::string_view author, const EditContext& context);
Result<std::size_t> set_review_state(cos::Document& document, std::size_t page, std::size_t index, ReviewState state,
                                     std::string_view author, const EditContext& context);
Result<std::size_t> set_checkmark(cos::Document& document, std::size_t page, std::size_t index, bool marked,
                                  std::string_view author, const EditContext& context);

// Strike-out and caret style for a text replacement.
struct MarkupLook {
    std::optional<Rgb> fill;
    Rgb color{};
    double opacity = 1;
    double width = 1;
};
Result<std::size_t> replace_text_markup(cos::Document& document, std::size_t page, std::span<const Quad> quads,
                                        std::string_view replacement, std::string_view author,
                                        const MarkupLook& strike_out, const MarkupLook& caret,
                                        const EditContext& context);

// ---- changing ----
Result<void> set_locked(cos::Document& document, std::size_t page, std::size_t index, bool locked);
Result<void> edit_comment(cos::Document& document, std::size_t page, std::size_t index, std::string_view text,
                          const EditContext& context);
Result<void> move_comment(cos::Document& document, std::size_t page, std::size_t index, const EditContext& context,
                          double dx, double dy);
Result<void> resize_comment(cos::Document& document, std::size_t page, std::size_t index, const Rect4& rect,
                            const EditContext& context);
Result<void> set_box_rect(cos::Document& document, cos::ObjectId annotation, const Rect4& rect,
                          const EditContext& context);
Result<void> set_properties(cos::Document& document, std::size_t page, std::size_t index, std::optional<Rgb> colour,
                            std::optional<double> opacity, std::optional<double> width, const EditContext& context);
Result<void> set_subject_and_icon(cos::Document& document, std::size_t page, std::size_t index,
                                  std::optional<std::string> author, std::optional<std::string> subject,
                                  std::optional<NoteIcon> icon, const EditContext& context);
Result<void> delete_comment(cos::Document& document, std::size_t page, std::size_t index);
// True when anything was erased; an empty path erases nothing.
Result<bool> erase_ink(cos::Document& document, std::size_t page, std::size_t index, std::span<const Point> path,
                       double width, const EditContext& context);

// Sets /M to the context's date when it has one.
void set_modified(cos::Dictionary& dict, const EditContext& context);

// ---- reading ----
struct CommentDetails {
    std::string subtype;
    std::optional<Rgb> colour;
    std::optional<double> border_width;
    std::optional<std::string> author;
    std::optional<std::string> subject;
    std::optional<std::string> modified;
    double opacity = 1;
    bool restylable = false;
    bool locked = false;
    std::optional<NoteIcon> icon;
};
// None for every failure; never writes.
std::optional<CommentDetails> comment_details(const cos::Document& document, std::size_t page, std::size_t index);

}  // namespace qw::annot
