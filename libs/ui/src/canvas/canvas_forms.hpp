// Form filling on the page: the widget under the pointer, the clicks on check boxes, radio
// buttons, buttons and signature fields, the in-place editor of text and choice fields with its
// Tab order, and the date picker's calendar rules. The rules are free of the toolkit; the editor
// and the picker are drawn by canvas_field_editor.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/engine/edit_op.hpp"
#include "quirewell/forms/model.hpp"
#include "canvas/canvas_geometry.hpp"
#include "canvas/canvas_text.hpp"
#include "core/doc_view.hpp"
#include "quirewell/ui/host.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::canvas {

// Field flags, counted from bit 1 as PDF does.
inline constexpr std::uint32_t kReadOnlyFlag = 1u << 0;
inline constexpr std::uint32_t kMultilineFlag = 1u << 12;
inline constexpr std::uint32_t kPasswordFlag = 1u << 13;
inline constexpr std::uint32_t kNoToggleToOffFlag = 1u << 14;
inline constexpr std::uint32_t kMultiSelectFlag = 1u << 21;

// Filling is allowed in an editable document that is not encrypted (`permissions` none) or whose
// permissions hold annotate and fill (32) or fill in form fields (256).
bool filling_allowed(bool editable, std::optional<std::uint32_t> permissions);

// The first widget on `page`, fields in order and widgets in order, whose screen box holds the
// point (edges included).
struct WidgetHit {
    std::size_t field = 0;
    std::size_t widget = 0;
    ScreenRect rect;
};
std::optional<ScreenRect> widget_screen_rect(const PageScreenGeometry& geometry, std::span<const render::PageInfo> pages,
                                             std::uint64_t page, const forms::Widget& widget);
std::optional<WidgetHit> widget_at(std::span<const forms::FormField> fields, const PageScreenGeometry& geometry,
                                   std::span<const render::PageInfo> pages, std::uint64_t page, ScreenPoint point);

// What a click or the pointer did on one page's widgets while filling.
struct FillOutcome {
    bool consumed = false;  // the pointer belongs to a field; comment tools leave this press alone
    std::optional<Cursor> cursor;
    std::optional<engine::EditOp> edit;  // a toggle, or the commit of the editor a click closed
    std::optional<std::string> notice;
};
FillOutcome form_fill_section(DocView& tab, std::span<const forms::FormField> fields,
                              const PageScreenGeometry& geometry, std::span<const render::PageInfo> pages,
                              std::uint64_t page, const PageInput& input, bool allowed);

// ---- the in-place editor ----
// The editor on widget `widget` of the field: its first value as the text, its values as the
// selected choices, the focus asked for.
FieldEditorState open_field_editor(const forms::FormField& field, std::size_t widget);
// Closes the tab's editor; the fill it makes when the value changed (a text field's text, a
// multi-select list's choices).
std::optional<engine::EditOp> commit_field_editor(DocView& tab, std::span<const forms::FormField> fields);
const forms::FormField* find_field(std::span<const forms::FormField> fields, std::string_view name);

// The size operand before the first "Tf" of a default appearance string, when it reads as a
// number above 0 (read in the classic locale).
std::optional<double> appearance_font_size(std::string_view default_appearance);
// The editor's text size in page points: the appearance's, else 0.6 × the widget's height
// within 6..12.
double editor_font_size(std::string_view default_appearance, double widget_height);
// On the screen: size × screen points per page point, within 6..64.
float editor_screen_size(double points, float scale);
// Rows of a multi-line editor: at least 1.
int editor_rows(float widget_height, float screen_size);

// Tab stops: fields in order that are not read-only and are text, combo or list fields, each
// widget on a page; sorted by tab position, stable.
struct TabStop {
    std::size_t field = 0;
    std::size_t tab_index = 0;
    std::size_t widget = 0;
};
std::vector<TabStop> tab_stops(std::span<const forms::FormField> fields);
// The stop after (or before) the editor's: same name and widget, else same name; none when the
// editor's field holds no stop.
std::optional<TabStop> next_stop(std::span<const forms::FormField> fields, std::string_view name, std::size_t widget,
                                 bool forward);
// Tab from the open editor: commits it, opens the next stop with its text selected and puts the
// commit's edit back afterwards. The page of the new widget, for the caller to show.
struct TabMove {
    std::optional<engine::EditOp> edit;
    std::optional<std::uint64_t> page;
};
TabMove move_field_editor(DocView& tab, std::span<const forms::FormField> fields, bool forward);

// ---- the date picker's calendar ----
struct MonthGrid {
    int offset = 0;  // weekday of the 1st, 0 Sunday
    int days = 0;
    int rows = 0;
};
MonthGrid month_grid(std::int32_t year, std::uint32_t month);
// The month before or after; month clamped to 1..12 first.
std::pair<std::int32_t, std::uint32_t> step_month(std::int32_t year, std::uint32_t month, bool forward);
std::string_view month_name(std::uint32_t month);
// The month the picker shows: the stored one, else the text's by the pattern, else today's.
std::pair<std::int32_t, std::uint32_t> shown_month(const FieldEditorState& editor, std::string_view pattern,
                                                   std::int32_t today_year, std::uint32_t today_month);
// The date pattern of the field's format, when it has a date format.
std::optional<std::string> date_pattern(const forms::FormField& field);

// ---- drawn after the pages ----
// The month calendar under a date field's editor (widget left and bottom on the screen); the
// chosen day formatted by the pattern. Nothing without an open editor.
struct Today {
    std::int32_t year = 2000;
    std::uint32_t month = 1, day = 1;
};
std::optional<std::string> date_picker(DocView& tab, std::string_view pattern, const Today& today, float left,
                                       float bottom);
// The field editor and its date picker over the tab's pages; the fill it leaves, applied by the
// caller.
std::optional<engine::EditOp> draw_field_editor(App& app, DocView& tab);

}  // namespace qw::ui::canvas
