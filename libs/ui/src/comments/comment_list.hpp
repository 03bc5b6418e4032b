// What the comments panel lists: kind labels, review and checkmark states read from replies,
// threads, search, the five filter lists, sort orders, group headers and the filter choices.
// Pure functions of the document's comment list; free of the toolkit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quirewell/render/inspect.hpp"
#include "core/app.hpp"
#include "comments/comments_panel_state.hpp"

namespace qw::ui::comments {

using Comment = render::AnnotationInfo;

// "Ink" → "Drawing", "Text" → "Note", …; any other subtype is its own label.
std::string_view kind_label(std::string_view subtype);
// The intent's label for a callout, typewriter or cloud, else the subtype's.
std::string_view display_kind(const Comment& comment);
// The comment tool whose look belongs to the comment; none for kinds no tool makes.
std::optional<CommentTool> markup_kind_of(const Comment& comment);

}  // namespace qw::ui::comments

namespace qw::ui::comments_panel {

using comments::Comment;

struct ColourChoice {
    std::string key;
    std::optional<std::array<float, 3>> colour;
    friend bool operator==(const ColourChoice&, const ColourChoice&) = default;
};
struct FilterChoices {
    std::vector<std::string> kinds, authors;
    std::vector<ColourChoice> colours;
};

// The comment list as the panel reads it: the report's annotations without links.
std::vector<Comment> comment_list(std::span<const render::AnnotationInfo> annotations);

// RRGGBB of the colour's channels × 255, clamped and truncated; empty without colour.
std::string colour_key(const Comment& comment);
// The first swatch within 0.02 of the colour on every channel, "#" and the key, or "No colour".
std::string colour_label(const ColourChoice& choice);

// Each named comment's replies in list order, built once per frame.
class ReplyIndex {
public:
    explicit ReplyIndex(std::span<const Comment> list);
    std::span<const Comment* const> replies(const Comment& comment) const;

private:
    std::unordered_map<std::string_view, std::vector<const Comment*>> by_name_;  // names in the list
};

// The latest review state among the replies, skipping "Marked" and "Unmarked"; none without one.
std::optional<std::string> review_status(std::span<const Comment* const> replies);
// The latest "Marked" or "Unmarked" reply is "Marked".
bool checkmark(std::span<const Comment* const> replies);
// The replies without a state, in list order.
std::vector<const Comment*> thread(std::span<const Comment* const> replies);

// The query when the field is open and holds some non-space character, as typed.
std::optional<std::string_view> effective_query(const std::optional<std::string>& search);
// Author, then contents, then display kind contains the lower-cased query.
bool matches_search(const Comment& comment, std::string_view query);
// The top-level comments that pass the query and the filter, in list order.
std::vector<const Comment*> visible_comments(std::span<const Comment> list, std::optional<std::string_view> query,
                                             const CommentFilter& filter, const ReplyIndex& replies);

bool by_author(const Comment& a, const Comment& b);
bool by_date(const Comment& a, const Comment& b);
bool by_kind(const Comment& a, const Comment& b);
bool by_colour(const Comment& a, const Comment& b);
// A stable sort by the key; Page keeps the list order.
void sort_comments(std::vector<const Comment*>& comments, SortKey key);
// The group text for Author, Type and Colour; none for Page and Date.
std::optional<std::string> group_text(SortKey key, const Comment& comment);
// Top-level comments of the whole list on the page.
std::size_t top_level_on_page(std::span<const Comment> list, std::uint64_t page);

FilterChoices filter_choices(std::span<const Comment> list);
// The filter checkbox's change: ticked removes every copy of the value, unticked appends it.
void set_hidden(std::vector<std::string>& hidden, std::string_view value, bool shown);

}  // namespace qw::ui::comments_panel
