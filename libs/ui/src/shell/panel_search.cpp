// The Search body of the side panel: the query, its options, the summary and the hits in context.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <memory>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/render/text.hpp"
#include "shell/side_panel_lists.hpp"
#include "widgets/row_skip.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::panels {

namespace {

using theme::Family;

// Counted in positions of the page's text on either side of the hit, before white space is
// collapsed, so the context shown can be shorter.
constexpr std::size_t kContext = 36;
constexpr float kResultSize = 12.5f, kLineHeight = 17, kPad = 4;
constexpr theme::Colour kHitBackground{0x5A, 0x4C, 0x00, 0x5A};

// A word (or a highlighted space) of a result line: its place, width and run.
struct Piece {
    // Relative to the padded corner of the result line; `w` leaves out the space that follows the
    // word.
    float x, y, w;
    // Byte offsets rather than views, since the row and its strings are moved after layout and a
    // view into a short string would dangle. A length of 0 marks a highlighted space.
    std::uint32_t from, length;  // within the run's text
    std::uint8_t run;
};

// Indexed by run, in step with SearchRow::runs and the colours in result_line.
constexpr std::array<Family, 3> kRunFamilies = {Family::Proportional, Family::SemiBold, Family::Proportional};
constexpr std::size_t kMatchRun = 1;

// Lays the runs out word by word at `width`; returns the pieces and the height of the lines.
float lay_out(const std::array<std::string, 3>& runs, float width, std::vector<Piece>& out) {
    // The place carries on from run to run, so the match follows the words before it on the same
    // line.
    float x = 0, y = 0;
    const float space_w = widgets::text_width(" ", Family::Proportional, kResultSize);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::string_view text = runs[r];
        const bool highlight = r == kMatchRun;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t cut = text.find(' ', at);
            const bool spaced = cut != std::string_view::npos;
            const std::string_view word = text.substr(at, spaced ? cut - at : std::string_view::npos);
            const float w = widgets::text_width(word, kRunFamilies[r], kResultSize);
            // A word wraps only if something stands before it on the line. At width 100 with x at
            // 80, a word 30 wide moves to x 0 and y 17; a word wider than the whole line stays at
            // its start and runs over.
            if (x > 0 && x + w > width) {
                x = 0;
                y += kLineHeight;
            }
            const auto piece = [&](std::size_t from, std::size_t length, float piece_w) {
                out.push_back({x, y, piece_w, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(length),
                               static_cast<std::uint8_t>(r)});
            };
            // The word is empty where a space opens the run or follows another space; then only
            // the space is counted.
            if (!word.empty()) piece(at, word.size(), w);
            x += w;
            if (spaced) {
                // Spaces of the match get a piece of their own so that its background runs
                // unbroken across words. In the other runs a space only moves x on.
                if (highlight) piece(cut, 0, space_w);
                x += space_w;
            }
            at = spaced ? cut + 1 : text.size();
        }
    }
    // y is the top of the last line, so its height is added; empty runs still give one line.
    return y + kLineHeight;
}

}  // namespace

// One listed hit: the page heading above it, and its result line when its page's text is there.
struct SearchRow {
    // An index into the listed hits; it also names the row's widget and is compared with the
    // current hit.
    std::size_t hit = 0;
    bool heading = false;
    // False when the page had no text at layout. Such a row gives its heading at most.
    bool shown = false;
    std::array<std::string, 3> runs;  // before, match, after
    std::vector<Piece> pieces;
    float height = 0;  // of the result line
};

// The listed hits laid out, kept until the hits, their pages' texts, the width or the fonts change.
struct SearchRows {
    std::vector<FindHit> hits;
    // Null where a page had no text, so a text that arrives later differs here and has the rows
    // laid out again.
    std::vector<std::pair<std::uint64_t, const render::PageText*>> texts;  // each listed page's, in order
    float width = 0;
    std::uint64_t fonts = 0;  // theme::atlas_generation
    std::vector<SearchRow> rows;
    float heading_advance = 0;  // as last drawn; 0 until one is
};

namespace {

// Null both for a page without an entry and for an entry that holds nothing. The view keeps
// ownership.
const render::PageText* text_of(const DocView& view, std::uint64_t page) {
    const auto found = view.page_text.find(page);
    return found == view.page_text.end() ? nullptr : found->second.get();
}

// Run on each drawing of the list, so it measures no text: it compares the stored keys and, page
// by page, the addresses of the texts.
bool rows_current(const SearchRows& rows, const DocView& view, std::span<const FindHit> hits, float width) {
    if (rows.width != width || rows.fonts != theme::atlas_generation() || !std::ranges::equal(rows.hits, hits))
        return false;
    return std::ranges::all_of(rows.texts, [&](const auto& t) { return text_of(view, t.first) == t.second; });
}

std::shared_ptr<SearchRows> lay_out_rows(const DocView& view, std::span<const FindHit> hits, float width) {
    auto out = std::make_shared<SearchRows>();
    out->hits.assign(hits.begin(), hits.end());
    out->width = width;
    out->fonts = theme::atlas_generation();
    out->rows.reserve(hits.size());
    // The floor keeps a very narrow panel from giving a zero or negative line: a width of 10 would
    // leave 2, and 20 is used.
    const float line_width = std::max(width - 2 * kPad, 20.0f);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const FindHit& hit = hits[i];
        SearchRow row;
        row.hit = i;
        // A heading opens wherever the page differs from the previous hit's. Hits on pages 2, 2
        // and 5 give headings on the first and third, which relies on hits of one page standing
        // together.
        if (out->texts.empty() || out->texts.back().first != hit.page) {
            row.heading = true;
            out->texts.emplace_back(hit.page, text_of(view, hit.page));
        }
        if (const render::PageText* text = out->texts.back().second) {
            HitContext context = hit_context(*text, hit);
            row.shown = true;
            // The joining spaces belong to the outer runs, so the highlight covers the match
            // alone.
            row.runs = {fmt::format("\u2026{} ", context.before), std::move(context.match),
                        fmt::format(" {}\u2026", context.after)};
            row.height = lay_out(row.runs, line_width, row.pieces) + 2 * kPad;
        }
        out->rows.push_back(std::move(row));
    }
    return out;
}

// One hit as a full-width selectable line of three runs.
bool result_line(const SearchRow& row, float width, bool selected, const theme::Palette& p) {
    Node node;
    node.role = Role::Row;
    node.label = row.runs[0] + row.runs[1] + row.runs[2];
    node.selected = selected;
    // The item is submitted before the visibility test, so a clipped row skips its drawing but
    // still takes its room in the list.
    const widgets::Response r =
        widgets::clickable(fmt::format("##hit{}", row.hit), width, row.height, std::move(node), "Go to this result");
    if (!ImGui::IsRectVisible({r.x0, r.y0}, {r.x1, r.y1})) return r.clicked;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (selected || r.hovered)
        draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, theme::to_u32(selected ? p.selection : p.hover), 6);
    const std::array<theme::Colour, 3> colours = {p.text_secondary, p.text, p.text_secondary};
    for (const Piece& piece : row.pieces) {
        const float x = r.x0 + kPad + piece.x, y = r.y0 + kPad + piece.y;
        // Painted before the word so that it lies under it, and one unit short of the line so that
        // highlights on neighbouring lines stay apart.
        if (piece.run == kMatchRun)
            draw->AddRectFilled({x, y}, {x + piece.w, y + kLineHeight - 1}, theme::to_u32(kHitBackground));
        if (piece.length > 0)
            widgets::draw_text(x, y + 1, std::string_view(row.runs[piece.run]).substr(piece.from, piece.length),
                               kRunFamilies[piece.run], kResultSize, colours[piece.run]);
    }
    return r.clicked;
}

void page_heading(std::uint64_t page, const theme::Palette& p) {
    // This gap of 4 and the 12-point size are repeated in the estimate in result_rows; change them
    // together.
    ImGui::Dummy({0, 4});
    styled_label(fmt::format("Page {}", page + 1), Family::Proportional, 12, p.text_muted);
}

// The listed hits; rows out of view are stepped over by their height. The clicked hit, if any.
std::optional<std::size_t> result_rows(DocView& view, const theme::Palette& p) {
    const FindState& find = *view.find;
    // The cap limits the rows alone; the summary still counts all hits.
    const std::span<const FindHit> hits(find.hits.data(), std::min(find.hits.size(), kListRowCap));
    const float width = ImGui::GetContentRegionAvail().x;
    if (!find.rows || !rows_current(*find.rows, view, hits, width)) {
        std::shared_ptr<SearchRows> fresh = lay_out_rows(view, hits, width);
        // The measured heading height outlives a new layout, so the list need not fall back on the
        // estimate.
        if (find.rows) fresh->heading_advance = find.rows->heading_advance;
        view.find->rows = std::move(fresh);
    }
    SearchRows& rows = *view.find->rows;
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // Until a heading was drawn: its gap, one line of 12-point text and the spacing after each.
    const ImFont* heading_font = theme::font(Family::Proportional, 12);
    const float heading_line = heading_font ? heading_font->FontSize : ImGui::GetTextLineHeight();
    // With a spacing of 4 and a 12-unit line the estimate is 4 + 4 + 12 + 4 = 24.
    const float heading = rows.heading_advance > 0 ? rows.heading_advance : 4 + spacing + heading_line + spacing;
    std::optional<std::size_t> clicked;
    widgets::RowSkip skip;
    for (const SearchRow& row : rows.rows) {
        // This must equal the distance the row moves the cursor when drawn, or the rows below
        // would jump as it scrolls in or out. A result of two lines is 2 * 17 + 8 = 42 high, plus
        // the spacing.
        if (!skip.shows((row.heading ? heading : 0) + (row.shown ? row.height + spacing : 0))) continue;
        if (row.heading) {
            const float before = ImGui::GetCursorScreenPos().y;
            page_heading(hits[row.hit].page, p);
            // Measured from the cursor, spacing included; it serves from the next drawing on, as
            // `heading` is already fixed for this one.
            rows.heading_advance = ImGui::GetCursorScreenPos().y - before;
        }
        if (row.shown && result_line(row, width, find.current == row.hit, p)) clicked = row.hit;
    }
    skip.finish();
    return clicked;
}

}  // namespace

// Turns each stretch of white space into one space and drops it at both ends: "  a \n b " becomes
// "a b". A gap is only noted when met and written once another character follows, which is what
// drops the trailing one.
std::string collapse_whitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    for (std::size_t at = 0; at < text.size();) {
        const cos::Utf8Step step = cos::utf8_step(text, at);
        if (cos::is_white_space(step.value)) {
            // With nothing written yet the gap is ignored, so no leading space appears.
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

// Empty for a blank query. With 3 of 10 pages searched, no hits give "Searching… 3 of 10 pages"
// and one hit gives "1 instance (searching… 3 of 10 pages)"; "0 instances" appears only when the
// search is complete.
std::string search_summary(const FindState& find, std::size_t searched, std::size_t page_count) {
    if (cos::trim_white_space(find.query).empty()) return {};
    const bool missing = searched < page_count;
    if (find.hits.empty() && missing) return fmt::format("Searching\u2026 {} of {} pages", searched, page_count);
    const std::size_t n = find.hits.size();
    return fmt::format("{} instance{}{}", n, n == 1 ? "" : "s",
                       missing ? fmt::format(" (searching\u2026 {} of {} pages)", searched, page_count) : "");
}

// Positions past the end of the text are cut to its length and give empty strings. A hit at 100 to
// 105 in a text of 120 takes its context from 64 to 100 and from 105 to 120.
HitContext hit_context(const render::PageText& text, const FindHit& hit) {
    const std::size_t n = text.size();
    const std::size_t start = std::min(hit.start, n), end = std::min(hit.end, n);
    // The test comes before the subtraction because the positions are unsigned: a hit at 10 would
    // wrap round instead of starting at 0.
    const std::size_t from = hit.start > kContext ? std::min(hit.start - kContext, n) : 0;
    const std::size_t to = std::min(end + kContext, n);
    return {collapse_whitespace(text.range_text(from, start)), collapse_whitespace(text.range_text(start, end)),
            collapse_whitespace(text.range_text(end, to))};
}

// Clearing the searched query makes it differ from a typed one, which search_panel takes as the
// sign to search again. It must therefore be called before that comparison.
void search_options_row(FindState& find) {
    bool changed = widgets::check_box("Whole words only", find.whole_words);
    ImGui::SameLine();
    // The check box stands left of the `||` so that it is drawn even when the first one has just
    // changed.
    changed = widgets::check_box("Case-sensitive", find.match_case) || changed;
    if (changed) find.searched_query.clear();
}

void search_panel(DocView& view, std::size_t page_count) {
    if (!view.find) return;
    const theme::Palette p = theme::palette();
    view.find->in_side_panel = true;

    ImGui::PushTextWrapPos(0);
    styled_label("What word or phrase would you like to search for?", Family::Proportional, 13, p.text_secondary);
    ImGui::PopTextWrapPos();
    // Focus goes to the next widget, so this must stay directly ahead of the query field's. The
    // request is cleared so that it takes the keyboard once.
    if (view.find->focus_request) {
        ImGui::SetKeyboardFocusHere();
        view.find->focus_request = false;
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    widgets::text_field("##search_query", view.find->query, "Search");
    search_options_row(*view.find);
    // Both a typed change and a changed option arrive here.
    if (view.find->query != view.find->searched_query) view.start_search();

    ImGui::Dummy({0, 6});
    // Pages whose text cannot be had count as searched, or the summary would never finish: 8 texts
    // and 2 unavailable make 10 of 10.
    const std::size_t searched = view.page_text.size() + view.text_unavailable.size();
    styled_label(search_summary(*view.find, searched, page_count), Family::SemiBold, 12.5f, p.text);
    ImGui::Dummy({0, 4});

    const std::optional<std::size_t> clicked = result_rows(view, p);
    // The click is acted on after the rows are drawn, so the hits stay put while the list is
    // walked; the index is checked against them again.
    if (clicked && view.find && *clicked < view.find->hits.size()) {
        view.find->current = *clicked;
        view.reveal_page(view.find->hits[*clicked].page);
    }
}

}  // namespace qw::ui::panels
