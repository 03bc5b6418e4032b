/*
 * Works out what the comments panel lists, from a flat annotation list in which replies and review
 * states are comments too. comment_list drops the links, ReplyIndex gathers replies under the name
 * they answer, and visible_comments uses both to apply search and filters before sort_comments
 * orders the result. The results are mostly pointers and views into the caller's list, so that
 * list must stay alive and unmoved while they are used.
 */
#include "comments/comment_list.hpp"

#include <algorithm>
#include <cmath>
#include <ranges>
#include <unordered_map>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {

namespace comments {

// An unknown subtype is returned as the very view passed in, so the result lives no longer than
// the argument's text.
std::string_view kind_label(std::string_view subtype) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kLabels = {{
        {"Ink", "Drawing"},
        {"Text", "Note"},
        {"Caret", "Insert text"},
        {"Square", "Rectangle"},
        {"Circle", "Oval"},
        {"FreeText", "Text box"},
        {"PolyLine", "Polyline"},
        {"StrikeOut", "Strikethrough"},
        {"FileAttachment", "Attachment"},
    }};
    for (const auto& [name, label] : kLabels)
        if (name == subtype) return label;
    return subtype;
}

// The intent is looked at first, whatever the subtype; other intents fall through to the subtype's
// label.
std::string_view display_kind(const Comment& comment) {
    if (comment.intent) {
        if (*comment.intent == "FreeTextCallout") return "Callout";
        if (*comment.intent == "FreeTextTypeWriter") return "Typewriter";
        if (*comment.intent == "PolygonCloud") return "Cloud";
    }
    return kind_label(comment.subtype);
}

// "FreeText" and "Polygon" are settled by intent before the table, which is why it lacks them. A
// typewriter text has no tool, and neither have subtypes missing from the table, such as "Stamp".
std::optional<CommentTool> markup_kind_of(const Comment& comment) {
    using T = CommentTool;
    const std::string_view s = comment.subtype;
    const std::string_view intent = comment.intent ? std::string_view(*comment.intent) : std::string_view();
    if (s == "FreeText") {
        if (intent == "FreeTextCallout") return T::Callout;
        if (intent == "FreeTextTypeWriter") return std::nullopt;
        return T::Freetext;
    }
    if (s == "Polygon") return intent == "PolygonCloud" ? T::Cloud : T::Polygon;
    static constexpr std::array<std::pair<std::string_view, CommentTool>, 12> kKinds = {{
        {"Text", T::Note},
        {"Highlight", T::Highlight},
        {"Underline", T::Underline},
        {"StrikeOut", T::Strikeout},
        {"Squiggly", T::Squiggly},
        {"Ink", T::Ink},
        {"Line", T::Line},
        {"Square", T::Square},
        {"Circle", T::Circle},
        {"PolyLine", T::Polyline},
        {"Caret", T::Caret},
        {"FileAttachment", T::Attach},
    }};
    for (const auto& [name, tool] : kKinds)
        if (name == s) return tool;
    return std::nullopt;
}

}  // namespace comments

namespace comments_panel {

namespace {

// These two reply states carry the checkmark; any other state counts as a review status.
constexpr std::string_view kMarked = "Marked", kUnmarked = "Unmarked";

bool listed_in(const std::vector<std::string>& list, std::string_view value) {
    return std::ranges::find(list, value) != list.end();
}

bool top_level(const Comment& c) { return !c.in_reply_to; }

// The words that hidden_checks is compared with, so the filter's entries must be spelled the same.
std::string check_text(bool marked) { return marked ? "Checked" : "Unchecked"; }

// The lower-cased author, contents and display kind contain the lower-cased query.
bool lowered_match(const Comment& c, std::string_view lowered_query) {
    if (c.author && cos::to_lower(*c.author).find(lowered_query) != std::string::npos) return true;
    if (c.contents && cos::to_lower(*c.contents).find(lowered_query) != std::string::npos) return true;
    return cos::to_lower(comments::display_kind(c)).find(lowered_query) != std::string::npos;
}

}  // namespace

// Must test each list of the filter, so a newly added list belongs here as well.
bool CommentFilter::active() const {
    return !hidden_kinds.empty() || !hidden_authors.empty() || !hidden_statuses.empty() || !hidden_colours.empty() ||
           !hidden_checks.empty();
}

void CommentFilter::clear() { *this = CommentFilter{}; }

// Returns copies in report order. That order decides which reply counts as latest and how ties are
// sorted.
std::vector<Comment> comment_list(std::span<const render::AnnotationInfo> annotations) {
    std::vector<Comment> out;
    out.reserve(annotations.size());
    for (const render::AnnotationInfo& a : annotations)
        if (a.subtype != "Link") out.push_back(a);
    return out;
}

// The filter, the colour sort and the group text share this key. {1, 0.5, 0} gives "FF7F00", as
// 127.5 is cut to 127. A channel that is not finite counts as 0, because converting NaN to an
// integer is undefined.
std::string colour_key(const Comment& comment) {
    if (!comment.color) return {};
    std::string out;
    for (const float channel : *comment.color) {
        const float scaled = std::isfinite(channel) ? std::clamp(channel * 255.0f, 0.0f, 255.0f) : 0.0f;
        out += fmt::format("{:02X}", static_cast<unsigned>(scaled));
    }
    return out;
}

// 0.02 is about 5 steps of 255, so a colour slightly off a swatch still gets its name.
std::string colour_label(const ColourChoice& choice) {
    if (!choice.colour) return "No colour";
    const std::array<float, 3>& c = *choice.colour;
    for (const widgets::Swatch& s : widgets::SWATCHES)
        if (std::abs(c[0] - s.r) < 0.02 && std::abs(c[1] - s.g) < 0.02 && std::abs(c[2] - s.b) < 0.02)
            return std::string(s.name);
    return "#" + choice.key;
}

// Keys are views of the replies' in_reply_to strings and values point at the list's elements, so
// neither may move while the index is in use.
ReplyIndex::ReplyIndex(std::span<const Comment> list) {
    by_name_.reserve(list.size());
    for (const Comment& c : list)
        if (c.in_reply_to) by_name_[*c.in_reply_to].push_back(&c);
}

// Gives direct replies only: an answer to a reply is filed under that reply's name. The span
// points into the index and is empty for a comment without a name.
std::span<const Comment* const> ReplyIndex::replies(const Comment& comment) const {
    if (!comment.name) return {};
    const auto found = by_name_.find(*comment.name);
    if (found == by_name_.end()) return {};
    return found->second;
}

// Walks from the end because the last state in list order wins. For "Accepted", "Rejected",
// "Marked" the checkmark is skipped and the result is "Rejected".
std::optional<std::string> review_status(std::span<const Comment* const> replies) {
    for (const Comment* r : std::views::reverse(replies))
        if (r->state && *r->state != kMarked && *r->state != kUnmarked) return *r->state;
    return std::nullopt;
}

// The counterpart of review_status, skipping review states: "Marked" followed by "Accepted" is
// still marked. Without a checkmark reply the answer is false.
bool checkmark(std::span<const Comment* const> replies) {
    for (const Comment* r : std::views::reverse(replies))
        if (r->state && (*r->state == kMarked || *r->state == kUnmarked)) return *r->state == kMarked;
    return false;
}

// Replies with a state act as data for the two functions above, so they are not shown as
// conversation.
std::vector<const Comment*> thread(std::span<const Comment* const> replies) {
    std::vector<const Comment*> out;
    for (const Comment* r : replies)
        if (!r->state) out.push_back(r);
    return out;
}

// Trimming serves only the blank test; " ab" keeps its space and is searched with it. The view
// points into `search`, which must outlive it.
std::optional<std::string_view> effective_query(const std::optional<std::string>& search) {
    if (!search) return std::nullopt;
    if (cos::trim_white_space(*search).empty()) return std::nullopt;
    return std::string_view(*search);
}

bool matches_search(const Comment& comment, std::string_view query) {
    return lowered_match(comment, cos::to_lower(query));
}

// `replies` must be built from this same `list`, as the position of a reply in `match` is computed
// from its address.
std::vector<const Comment*> visible_comments(std::span<const Comment> list, std::optional<std::string_view> query,
                                             const CommentFilter& filter, const ReplyIndex& replies) {
    std::vector<const Comment*> out;
    // Each comment is lower-cased at most once, replies included.
    std::vector<std::int8_t> match;  // -1 not yet known
    std::string lowered;
    if (query) {
        lowered = cos::to_lower(*query);
        match.assign(list.size(), -1);
    }
    // Called only when a query is set; without one `match` is empty and must not be indexed.
    auto matches = [&](const Comment& c) {
        std::int8_t& m = match[static_cast<std::size_t>(&c - list.data())];
        if (m < 0) m = lowered_match(c, lowered) ? 1 : 0;
        return m == 1;
    };
    for (const Comment& c : list) {
        if (!top_level(c)) continue;
        const std::span<const Comment* const> rs = replies.replies(c);
        // A match in any direct reply keeps the parent, even when the parent's own text doesn't
        // match. State replies are searched as well.
        if (query && !matches(c) && std::ranges::none_of(rs, [&](const Comment* r) { return matches(*r); })) continue;
        // A value is only worked out while something of its kind is hidden.
        const auto hidden = [](const std::vector<std::string>& list, auto&& value) {
            return !list.empty() && listed_in(list, value());
        };
        if (hidden(filter.hidden_kinds, [&] { return comments::display_kind(c); })) continue;
        if (hidden(filter.hidden_authors, [&] { return c.author.value_or(""); })) continue;
        if (hidden(filter.hidden_statuses, [&] { return review_status(rs).value_or("None"); })) continue;
        if (hidden(filter.hidden_colours, [&] { return colour_key(c); })) continue;
        if (hidden(filter.hidden_checks, [&] { return check_text(checkmark(rs)); })) continue;
        out.push_back(&c);
    }
    return out;
}

bool by_author(const Comment& a, const Comment& b) {
    return cos::to_lower(a.author.value_or("")) < cos::to_lower(b.author.value_or(""));
}

// Larger dates come first and undated comments last. Two undated ones compare false both ways, as
// a strict ordering requires.
bool by_date(const Comment& a, const Comment& b) {
    if (!a.modified || !b.modified) return a.modified && !b.modified;
    return *a.modified > *b.modified;
}

bool by_kind(const Comment& a, const Comment& b) { return comments::display_kind(a) < comments::display_kind(b); }

bool by_colour(const Comment& a, const Comment& b) { return colour_key(a) < colour_key(b); }

// Each sort is stable, so equal keys keep the order they came in. Page returns at once and relies
// on the input being in list order already.
void sort_comments(std::vector<const Comment*>& comments, SortKey key) {
    if (comments.size() < 2 || key == SortKey::Page) return;
    if (key == SortKey::Date) {
        std::ranges::stable_sort(comments, [](const Comment* a, const Comment* b) { return by_date(*a, *b); });
        return;
    }
    if (key == SortKey::Author) {
        // Authors repeat: each distinct name is lower-cased once.
        std::unordered_map<std::string_view, std::string> lowered;
        std::vector<std::pair<const std::string*, const Comment*>> by_name;
        by_name.reserve(comments.size());
        for (const Comment* c : comments) {
            const auto [at, fresh] = lowered.try_emplace(c->author ? std::string_view(*c->author) : std::string_view());
            if (fresh) at->second = cos::to_lower(at->first);
            by_name.emplace_back(&at->second, c);
        }
        std::ranges::stable_sort(by_name, [](const auto& a, const auto& b) { return *a.first < *b.first; });
        for (std::size_t i = 0; i < by_name.size(); ++i) comments[i] = by_name[i].second;
        return;
    }
    // One key per comment, so formatting happens once each.
    std::vector<std::pair<std::string, const Comment*>> keyed;
    keyed.reserve(comments.size());
    for (const Comment* c : comments) {
        switch (key) {
            case SortKey::Type: keyed.emplace_back(std::string(comments::display_kind(*c)), c); break;
            // Page, Date and Author have returned above, which leaves Colour here. Comments
            // without colour have an empty key and come first.
            default: keyed.emplace_back(colour_key(*c), c); break;
        }
    }
    std::ranges::stable_sort(keyed, [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) comments[i] = keyed[i].second;
}

// Page and Date yield no text here, so a caller must handle those two keys separately.
std::optional<std::string> group_text(SortKey key, const Comment& comment) {
    switch (key) {
        case SortKey::Author: return comment.author.value_or("Unknown author");
        case SortKey::Type: return std::string(comments::display_kind(comment));
        case SortKey::Colour: return comment.color ? "#" + colour_key(comment) : "No colour";
        case SortKey::Page:
        case SortKey::Date: return std::nullopt;
    }
    return std::nullopt;
}

// Counts without regard to search or filter, so the number can exceed the comments visible on the
// page.
std::size_t top_level_on_page(std::span<const Comment> list, std::uint64_t page) {
    return static_cast<std::size_t>(
        std::ranges::count_if(list, [&](const Comment& c) { return top_level(c) && c.page == page; }));
}

// Choices come from top-level comments only, matching what visible_comments filters. A comment
// without an author adds an empty entry.
FilterChoices filter_choices(std::span<const Comment> list) {
    FilterChoices out;
    for (const Comment& c : list) {
        if (!top_level(c)) continue;
        out.kinds.emplace_back(comments::display_kind(c));
        out.authors.push_back(c.author.value_or(""));
        out.colours.push_back({colour_key(c), c.color});
    }
    for (std::vector<std::string>* texts : {&out.kinds, &out.authors}) {
        // std::unique removes neighbours only, so the sort has to come first.
        std::ranges::sort(*texts);
        texts->erase(std::unique(texts->begin(), texts->end()), texts->end());
    }
    // Stable, so the pair kept for a key is its first in list order.
    std::ranges::stable_sort(out.colours, {}, &ColourChoice::key);
    const auto same_key = [](const ColourChoice& a, const ColourChoice& b) { return a.key == b.key; };
    // Colours that differ by less than a step can share a key and become one choice, since
    // filtering goes by key.
    out.colours.erase(std::unique(out.colours.begin(), out.colours.end(), same_key), out.colours.end());
    return out;
}

// Hiding a value twice stores it twice, which changes nothing for the lookup, and showing it again
// removes both.
void set_hidden(std::vector<std::string>& hidden, std::string_view value, bool shown) {
    if (shown)
        std::erase(hidden, value);
    else
        hidden.emplace_back(value);
}

}  // namespace comments_panel
}  // namespace qw::ui
