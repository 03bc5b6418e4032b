// The Search body of the side panel: the query, its options, the summary and the hits in context.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/render/text.hpp"
#include "quirewell/ui/side_panel_lists.hpp"
#include "quirewell/ui/widgets.hpp"

namespace qw::ui::panels {

namespace {

using theme::Family;

// Counted in positions of the page text on each side of the hit, before white space is collapsed,
// so the visible context can be shorter.
constexpr std::size_t kContext = 36;
constexpr float kResultSize = 12.5f, kLineHeight = 17, kPad = 4;
constexpr theme::Colour kHitBackground{0x5A, 0x4C, 0x00, 0x5A};

struct Run {
    std::string text;
    Family family;
    theme::Colour colour;
    bool highlight;
};

// Position is relative to the top left of the laid-out text. Both text and run point into the
// vector of runs given to lay_out, so that vector must outlive the pieces and must not be resized
// meanwhile.
struct Piece {
    float x, y, w;
    std::string_view text;
    const Run* run;
};

// Lays the runs out word by word at `width`; returns the pieces and the height of the lines.
float lay_out(const std::vector<Run>& runs, float width, std::vector<Piece>& out) {
    // The pen position carries over from one run to the next, so the three runs of a hit flow as
    // one paragraph.
    float x = 0, y = 0;
    const float space_w = widgets::text_width(" ", Family::Proportional, kResultSize);
    for (const Run& run : runs) {
        std::string_view rest = run.text;
        while (!rest.empty()) {
            // Cuts at one space at a time: "ab cd" gives "ab" with a space after it, then "cd"
            // without. When no space is left, npos makes substr take the whole rest.
            const std::size_t cut = rest.find(' ');
            const std::string_view word = rest.substr(0, cut);
            const bool spaced = cut != std::string_view::npos;
            rest = spaced ? rest.substr(cut + 1) : std::string_view{};
            const float w = widgets::text_width(word, run.family, kResultSize);
            // The x > 0 test keeps a word wider than the line at the start of its line, where it
            // overflows, instead of leaving an empty line before it.
            if (x > 0 && x + w > width) {
                x = 0;
                y += kLineHeight;
            }
            // A run that begins with a space gives an empty word first; it needs no piece, but its
            // space still moves the pen.
            if (!word.empty()) out.push_back({x, y, w, word, &run});
            x += w;
            if (spaced) {
                // A highlighted space gets a piece without text, so the background runs unbroken
                // between the words of a match.
                if (run.highlight) out.push_back({x, y, space_w, {}, &run});
                x += space_w;
            }
        }
    }
    return y + kLineHeight;
}

// One hit as a full-width selectable line of three runs.
bool result_line(const HitContext& context, bool selected, std::size_t index, const theme::Palette& p) {
    // hit_context has already trimmed the parts, so the spaces around the match are put back here.
    // The ellipses appear even when the context reaches the start or end of the page.
    const std::vector<Run> runs = {
        {fmt::format("\u2026{} ", context.before), Family::Proportional, p.text_secondary, false},
        {context.match, Family::SemiBold, p.text, true},
        {fmt::format(" {}\u2026", context.after), Family::Proportional, p.text_secondary, false},
    };
    const float width = ImGui::GetContentRegionAvail().x;
    std::vector<Piece> pieces;
    // Layout comes first because the clickable needs the final height, which depends on how many
    // lines the text wraps to.
    const float height = lay_out(runs, std::max(width - 2 * kPad, 20.0f), pieces) + 2 * kPad;
    Node node;
    node.role = Role::Row;
    node.label = runs[0].text + runs[1].text + runs[2].text;
    node.selected = selected;
    const widgets::Response r =
        widgets::clickable(fmt::format("##hit{}", index), width, height, std::move(node), "Go to this result");
    if (!ImGui::IsRectVisible({r.x0, r.y0}, {r.x1, r.y1})) return r.clicked;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (selected || r.hovered)
        draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, theme::to_u32(selected ? p.selection : p.hover), 6);
    for (const Piece& piece : pieces) {
        const float x = r.x0 + kPad + piece.x, y = r.y0 + kPad + piece.y;
        // The background goes in before the word because later draw list entries paint over
        // earlier ones. One pixel less than the line height leaves a gap between highlighted
        // lines.
        if (piece.run->highlight)
            draw->AddRectFilled({x, y}, {x + piece.w, y + kLineHeight - 1}, theme::to_u32(kHitBackground));
        if (!piece.text.empty()) widgets::draw_text(x, y + 1, piece.text, piece.run->family, kResultSize, piece.run->colour);
    }
    return r.clicked;
}

}  // namespace

// Turns each inner stretch of white space into one space and drops it at both ends: "  a \n b "
// becomes "a b". A space is held in gap until the next visible character arrives, which is why
// trailing white space leaves nothing behind. Other characters are copied byte for byte, one UTF-8
// step at a time.
std::string collapse_whitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    for (std::size_t at = 0; at < text.size();) {
        const cos::Utf8Step step = cos::utf8_step(text, at);
        if (cos::is_white_space(step.value)) {
            gap = !out.empty();
        } else {
            if (gap) out.push_back(' ');
            gap = false;
            out.append(text.substr(at, step.length));
        }
        at += step.length;
    }
    return out;
}

// A blank query gives an empty string. With 3 of 10 pages searched and no hits it gives
// "Searching… 3 of 10 pages"; with 5 hits, "5 instances (searching… 3 of 10 pages)". Once the
// pages are done, no hits reads "0 instances" and one hit "1 instance".
std::string search_summary(const FindState& find, std::size_t searched, std::size_t page_count) {
    if (cos::trim_white_space(find.query).empty()) return {};
    const bool missing = searched < page_count;
    if (find.hits.empty() && missing) return fmt::format("Searching\u2026 {} of {} pages", searched, page_count);
    const std::size_t n = find.hits.size();
    return fmt::format("{} instance{}{}", n, n == 1 ? "" : "s",
                       missing ? fmt::format(" (searching\u2026 {} of {} pages)", searched, page_count) : "");
}

// Limits are clamped to the page length. With 80 positions and a hit from 50 to 55, the parts are
// 14 to 50, 50 to 55 and 55 to 80. A hit starting at 36 or below takes its context from 0, which
// avoids unsigned wraparound in the subtraction.
HitContext hit_context(const render::PageText& text, const FindHit& hit) {
    const std::size_t n = text.size();
    const std::size_t start = std::min(hit.start, n), end = std::min(hit.end, n);
    const std::size_t from = hit.start > kContext ? std::min(hit.start - kContext, n) : 0;
    const std::size_t to = std::min(end + kContext, n);
    return {collapse_whitespace(text.range_text(from, start)), collapse_whitespace(text.range_text(start, end)),
            collapse_whitespace(text.range_text(end, to))};
}

void search_options_row(FindState& find) {
    bool changed = widgets::check_box("Whole words only", find.whole_words);
    ImGui::SameLine();
    // The call stands before the || so that this box is still drawn when the first one has
    // changed.
    changed = widgets::check_box("Case-sensitive", find.match_case) || changed;
    // The query text is the same after a toggle, so clearing the searched one creates the mismatch
    // that makes search_panel start again. With an empty query the two stay equal and no search
    // starts.
    if (changed) find.searched_query.clear();
}

void search_panel(DocView& view, std::size_t page_count) {
    if (!view.find) return;
    const theme::Palette p = theme::palette();
    view.find->in_side_panel = true;

    ImGui::PushTextWrapPos(0);
    styled_label("What word or phrase would you like to search for?", Family::Proportional, 13, p.text_secondary);
    ImGui::PopTextWrapPos();
    // The focus call applies to the next widget, so nothing focusable may come between it and the
    // text field. Resetting the request stops the field from taking focus again on the next frame.
    if (view.find->focus_request) {
        ImGui::SetKeyboardFocusHere();
        view.find->focus_request = false;
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    widgets::text_field("##search_query", view.find->query, "Search");
    search_options_row(*view.find);
    // Placed after the field and the options so that a change to either takes effect in this
    // frame.
    if (view.find->query != view.find->searched_query) view.start_search();

    ImGui::Dummy({0, 6});
    // A page counts as searched once it has an entry in either container, including a page_text
    // entry that holds no text.
    const std::size_t searched = view.page_text.size() + view.text_unavailable.size();
    styled_label(search_summary(*view.find, searched, page_count), Family::SemiBold, 12.5f, p.text);
    ImGui::Dummy({0, 4});

    const FindState& find = *view.find;
    std::optional<std::uint64_t> heading;
    std::optional<std::size_t> clicked;
    const std::size_t shown = std::min(find.hits.size(), kListRowCap);
    for (std::size_t i = 0; i < shown; ++i) {
        const FindHit& hit = find.hits[i];
        // A heading appears when the page differs from that of the hit before, so hits of one page
        // must be adjacent to share it. The empty optional differs from every page, which gives
        // the first hit its heading.
        if (heading != hit.page) {
            heading = hit.page;
            ImGui::Dummy({0, 4});
            styled_label(fmt::format("Page {}", hit.page + 1), Family::Proportional, 12, p.text_muted);
        }
        const auto text = view.page_text.find(hit.page);
        if (text == view.page_text.end() || !text->second) continue;
        if (result_line(hit_context(*text->second, hit), find.current == i, i, p)) clicked = i;
    }
    // The click is acted on after the loop, so the hits are not disturbed while references into
    // them are in use.
    if (clicked && view.find && *clicked < view.find->hits.size()) {
        view.find->current = *clicked;
        view.reveal_page(view.find->hits[*clicked].page);
    }
}

}  // namespace qw::ui::panels
