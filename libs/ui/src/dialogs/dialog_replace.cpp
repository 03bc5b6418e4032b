// The Replace Pages dialog over the replacement file the file choice left, and its opener.
#include <imgui.h>

#include <algorithm>

#include <fmt/format.h>

#include "quirewell/engine/page_source.hpp"

#include "dialogs/dialog_replace.hpp"
#include "dialogs/dialog_page_span.hpp"
#include "dialogs/page_dialogs_common.hpp"

namespace qw::ui::dialogs {

// An empty optional means no replacement file is waiting: the dialog body then closes itself and
// `run_replace_pages` does nothing.
std::optional<ReplaceSource>& replace_source(App& app) { return app.dialog_records.get<std::optional<ReplaceSource>>(); }
const std::optional<ReplaceSource>& replace_source(const App& app) {
    return app.dialog_records.get<std::optional<ReplaceSource>>();
}

// The file is opened before the record is written, so an unusable one posts a notice and leaves
// both the record and the current dialog as they were.
void prepare_replace_pages(App& app, const std::string& name, cos::SharedBytes bytes) {
    const DocView* tab = app.active_view();
    if (!tab) return;
    auto count = engine::open_page_source(name, bytes);
    if (!count) {
        app.post(fmt::format("Couldn't use {}: {}", name, engine::to_string(count.error())));
        return;
    }
    // Tab pages are 0-based and the record's are 1-based. A selection becomes one span from its
    // first to its last page: indices 2 and 5 give pages 3 to 6, with the pages between them
    // included.
    std::uint64_t from = tab->current_page + 1, to = from;
    if (!tab->selected_pages.empty()) {
        from = *tab->selected_pages.begin() + 1;
        to = *tab->selected_pages.rbegin() + 1;
    }
    replace_source(app) = ReplaceSource{name, std::move(bytes), *count, from, to, 1};
    app.dialog = Dialog{Dialog::Kind::ReplacePages};
}

// `to` is clamped first because it is the upper bound for `from`, which keeps the count at 1 or
// more. Replacing pages 4 to 6 from a file of 5 pages gives a count of 3 and a largest start of 3,
// since 3 to 5 is the last span that fits. With a file of 2 pages `ok` is false and the start is
// held at 1.
ReplaceLimits clamp_replace(ReplaceSource& src, std::uint64_t page_count) {
    // `std::clamp` needs a lower bound no greater than the upper one, so a page count of 0 is
    // treated as 1.
    const std::uint64_t n = std::max<std::uint64_t>(page_count, 1);
    src.to = std::clamp<std::uint64_t>(src.to, 1, n);
    src.from = std::clamp<std::uint64_t>(src.from, 1, src.to);
    ReplaceLimits l;
    l.count = src.to - src.from + 1;
    l.ok = src.page_count >= l.count;
    l.largest_start = l.ok ? src.page_count - l.count + 1 : 1;
    src.first_source_page = std::clamp<std::uint64_t>(src.first_source_page, 1, l.largest_start);
    return l;
}

void replace_pages_body(App& app, DialogOutcome& out) {
    if (!replace_source(app)) {
        out.close = true;
        return;
    }
    ReplaceSource& src = *replace_source(app);
    const std::uint64_t n = detail::page_count(app, 1);
    // Clamping runs on each drawn frame before the fields, so the limits below rest on values
    // already in range.
    const ReplaceLimits limits = clamp_replace(src, n);
    const theme::Palette& p = out.palette;
    ImGui::AlignTextToFramePadding();
    widgets::label("Original: replace pages");
    ImGui::SameLine(0, 6);
    page_span_fields("##original", src.from, src.to, n);
    ImGui::SameLine(0, 6);
    coloured_label(p.text_secondary, fmt::format("of {}", n));

    ImGui::AlignTextToFramePadding();
    widgets::label(fmt::format("Replacement: pages of {}", src.name));
    ImGui::SameLine(0, 6);
    ImGui::SetNextItemWidth(70);
    widgets::drag_uint("##source_start", src.first_source_page, 1, limits.largest_start);
    ImGui::SameLine(0, 6);
    widgets::label(fmt::format("to {}", src.first_source_page + limits.count - 1));
    ImGui::SameLine(0, 6);
    coloured_label(p.text_secondary, fmt::format("of {}", src.page_count));

    ImGui::Dummy({0, 6});
    coloured_label(p.text_muted, limits.ok ? "Only the page content changes: links, comments, form fields and "
                                               "bookmarks on the original pages stay."
                                             : "The replacement file doesn't have that many pages.");
    ImGui::Dummy({0, 10});
    // The primary button rightmost, as in every dialog.
    const auto clicked = detail::buttons_to_right({{"Cancel"}, {"OK", true, limits.ok}});
    // The result is the button's position in the list above: 0 is Cancel, 1 is OK.
    if (clicked == 1u) out.replace_pages = out.close = true;
    if (clicked == 0u) out.close = true;
}

}  // namespace qw::ui::dialogs

namespace qw::ui::dialogs {

// Moves the record out and empties it before the edit, so the file's bytes don't stay behind in
// the dialog's record and a second call without a new file does nothing.
void run_replace_pages(App& app) {
    if (!replace_source(app)) return;
    ReplaceSource src = std::move(*replace_source(app));
    replace_source(app).reset();
    engine::ReplacePages edit;
    // A start of 0 would wrap around in `i - 1` below, and an end before the start would give no
    // pages.
    const std::uint64_t from = std::max<std::uint64_t>(src.from, 1), to = std::max(src.to, from);
    // Pairs each original page with its source page, both turned to 0-based. Pages 4 to 6 with a
    // source start of 2 give originals 3, 4, 5 and sources 1, 2, 3.
    for (std::uint64_t i = from; i <= to; ++i) {
        edit.pages.push_back(i - 1);
        edit.source_pages.push_back(src.first_source_page - 1 + (i - from));
    }
    edit.source_name = std::move(src.name);
    edit.source_bytes = std::move(src.bytes);
    app.apply_edit(engine::EditOp{std::move(edit)});
}

}  // namespace qw::ui::dialogs
