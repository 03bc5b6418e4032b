// The Number Pages dialog: a label style, prefix and start for a range of pages.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "dialogs/dialog_number_pages.hpp"
#include "dialogs/dialog_page_span.hpp"
#include "dialogs/page_dialogs_common.hpp"

namespace qw::ui::dialogs {

namespace {

using organize::PageLabelStyle;

// The list's order; the labels stand in value order.
constexpr std::array<PageLabelStyle, 6> kStyleList = {PageLabelStyle::Decimal,    PageLabelStyle::LowerRoman,
                                                      PageLabelStyle::UpperRoman, PageLabelStyle::LowerAlpha,
                                                      PageLabelStyle::UpperAlpha, PageLabelStyle::None};
constexpr std::array<const char*, 6> kStyleLabels = {"1, 2, 3",  "I, II, III", "i, ii, iii",
                                                     "A, B, C", "a, b, c",   "None (prefix only)"};

// Looks the label up by the enum's numeric value, not by the style's place in kStyleList; a value
// past the table falls back to the first label.
const char* style_label(PageLabelStyle style) {
    const auto i = static_cast<std::size_t>(style);
    return kStyleLabels[i < kStyleLabels.size() ? i : 0];
}

// The number arrives in 64 bits and is capped at the largest 32-bit value before it is formatted,
// so a high start plus a long range stays at that cap instead of wrapping to a small number.
std::string label_of(const NumberPagesState& s, std::uint64_t number) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(number, std::numeric_limits<std::uint32_t>::max()));
    return s.prefix + organize::format_label_number(s.style, n);
}

}  // namespace

NumberPagesState& number_pages_settings(App& app) { return app.dialog_records.get<NumberPagesState>(); }
const NumberPagesState& number_pages_settings(const App& app) { return app.dialog_records.get<NumberPagesState>(); }

void clamp_number_range(NumberPagesState& s, std::uint64_t page_count) {
    // A count of 0 is taken as 1, so both ends have a valid page to land on. `to` must be settled
    // first because it is the cap for `from`: with 10 pages, 8..20 becomes 8..10, and 8..5 becomes
    // 5..5.
    const std::uint64_t n = std::max<std::uint64_t>(page_count, 1);
    s.to = std::min(std::max<std::uint64_t>(s.to, 1), n);
    s.from = std::min(std::max<std::uint64_t>(s.from, 1), s.to);
}

std::string number_pages_preview(const NumberPagesState& s) {
    const std::uint64_t start = s.start_number;
    // One label for a single page, otherwise the first, second and last. Pages 3 to 7 in decimal
    // with prefix "A-" and start 1 end at "A-5", since the last number is 1 + (7 - 3). The
    // subtraction is unsigned, so `from` must not exceed `to`.
    const std::string labels =
        s.from == s.to ? label_of(s, start)
                       : fmt::format("{}, {} \u2026 {}", label_of(s, start), label_of(s, start + 1),
                                     label_of(s, start + (s.to - s.from)));
    return fmt::format("Labels: {}. Later pages keep their labels.", labels);
}

engine::NumberPages number_pages_edit(const NumberPagesState& s) {
    // The dialog counts pages from 1 and the edit from 0, hence the subtractions; `from` and `to`
    // must be at least 1 here or they would wrap.
    return engine::NumberPages{s.from - 1, s.to - 1, s.style, s.prefix, s.start_number};
}

void number_pages_body(App& app, DialogOutcome& out) {
    if (!app.active_document()) {
        out.close = true;
        return;
    }
    NumberPagesState& s = number_pages_settings(app);
    const std::uint64_t n = std::max<std::uint64_t>(detail::page_count(app, 1), 1);
    clamp_number_range(s, n);
    if (detail::begin_grid("##number_grid")) {
        detail::grid_row("Pages");
        page_span_fields("##number", s.from, s.to, n);
        ImGui::SameLine(0, 6);
        coloured_label(out.palette.text_muted, fmt::format("of {}", n));
        detail::grid_row("Style");
        ImGui::SetNextItemWidth(180);
        if (widgets::begin_combo("##style", style_label(s.style))) {
            for (PageLabelStyle st : kStyleList)
                if (widgets::row(style_label(st), st == s.style)) s.style = st;
            widgets::end_combo();
        }
        detail::grid_row("Prefix");
        ImGui::SetNextItemWidth(160);
        widgets::text_field("##prefix", s.prefix);
        detail::grid_row("Start");
        std::uint64_t start = s.start_number;
        ImGui::SetNextItemWidth(100);
        if (widgets::drag_uint("##start", start, 1, 99999)) s.start_number = static_cast<std::uint32_t>(start);
        ImGui::EndTable();
    }
    // The fields are edited independently, so `from` may have just passed `to`. Raising `to` (9..5
    // becomes 9..9) has to come before the preview and the edit, which both rely on the order.
    s.to = std::max(s.to, s.from);
    ImGui::Dummy({0, 8});
    coloured_label(out.palette.text_muted, number_pages_preview(s));
    out.number_pages_edit = engine::EditOp{number_pages_edit(s)};
    ImGui::Dummy({0, 8});
}

}  // namespace qw::ui::dialogs

namespace qw::ui::dialogs {

void number_pages_footer(App&, DialogOutcome& o) { ok_close_row(o.number_pages_ok, o.close); }

}  // namespace qw::ui::dialogs
