#include "canvas/canvas_forms.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/cos/date.hpp"
#include "quirewell/cos/parser.hpp"
#include "quirewell/forms/af.hpp"

namespace qw::ui::canvas {

bool filling_allowed(bool editable, std::optional<std::uint32_t> permissions) {
    return editable && (!permissions || (*permissions & (32u | 256u)) != 0);
}

std::optional<ScreenRect> widget_screen_rect(const PageScreenGeometry& geometry, std::span<const render::PageInfo> pages,
                                             std::uint64_t page, const forms::Widget& widget) {
    const auto& r = widget.rect;
    return page_to_screen(geometry, pages, page,
                          {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
                           static_cast<float>(r[3])});
}

namespace {

bool editor_kind(forms::FieldKind kind) {
    return kind == forms::FieldKind::Text || kind == forms::FieldKind::Combo || kind == forms::FieldKind::List;
}

std::string_view first_value(const forms::FormField& field) {
    return field.value.empty() ? std::string_view{} : std::string_view(field.value.front());
}

}  // namespace

std::optional<WidgetHit> widget_at(std::span<const forms::FormField> fields, const PageScreenGeometry& geometry,
                                   std::span<const render::PageInfo> pages, std::uint64_t page, ScreenPoint point) {
    for (std::size_t f = 0; f < fields.size(); ++f)
        for (std::size_t w = 0; w < fields[f].widgets.size(); ++w) {
            const forms::Widget& widget = fields[f].widgets[w];
            if (widget.page != page) continue;
            const auto rect = widget_screen_rect(geometry, pages, page, widget);
            if (rect && contains(*rect, point)) return WidgetHit{f, w, *rect};
        }
    return std::nullopt;
}

FillOutcome form_fill_section(DocView& tab, std::span<const forms::FormField> fields,
                              const PageScreenGeometry& geometry, std::span<const render::PageInfo> pages,
                              std::uint64_t page, const PageInput& input, bool allowed) {
    FillOutcome out;
    if (!input.pointer || !on_page(geometry, *input.pointer)) return out;
    const auto hit = widget_at(fields, geometry, pages, page, *input.pointer);
    if (!hit) return out;
    const forms::FormField& field = fields[hit->field];
    using K = forms::FieldKind;
    const bool read_only = (field.flags & kReadOnlyFlag) != 0;
    if (!allowed) out.cursor = Cursor::NotAllowed;
    else if (read_only) out.cursor = field.kind == K::Signature ? Cursor::Hand : Cursor::NotAllowed;
    else if (field.kind == K::Text) out.cursor = Cursor::Text;
    else if (field.kind == K::PushButton) out.cursor = Cursor::NotAllowed;
    else out.cursor = Cursor::Hand;
    out.consumed = input.primary_down;
    if (!input.clicked) return out;
    out.consumed = true;
    if (!allowed) {
        out.notice = "The document's security settings don't allow filling in form fields";
        return out;
    }
    if (read_only) {
        out.notice = fmt::format("{} is read-only", field.name);
        return out;
    }
    const auto fill = [&](forms::FieldValue value) { out.edit = engine::FillField{field.name, std::move(value)}; };
    switch (field.kind) {
        case K::Text:
        case K::Combo:
        case K::List:
            if (tab.field_editor && tab.field_editor->field == field.name && tab.field_editor->widget == hit->widget)
                break;
            out.edit = commit_field_editor(tab, fields);
            tab.field_editor = open_field_editor(field, hit->widget);
            break;
        case K::CheckBox:
            tab.field_editor.reset();
            fill({forms::FieldValue::Check{first_value(field).empty()}});
            break;
        case K::Radio: {
            tab.field_editor.reset();
            const std::optional<std::string>& on = field.widgets[hit->widget].on_state;
            const std::string_view current = first_value(field);
            if (!on) {
                if (!current.empty()) fill({forms::FieldValue::Radio{std::nullopt}});
            } else if (current.empty() || current != *on) {
                fill({forms::FieldValue::Radio{*on}});
            } else if ((field.flags & kNoToggleToOffFlag) == 0) {
                fill({forms::FieldValue::Radio{std::nullopt}});
            }
            break;
        }
        case K::PushButton:
            if (!field.action) out.notice = fmt::format("{} has no action", field.name);
            else tab.pending_button = field.name;
            break;
        case K::Signature: tab.pending_signature_field = field.name; break;
    }
    return out;
}

// ---- the in-place editor ----

const forms::FormField* find_field(std::span<const forms::FormField> fields, std::string_view name) {
    const auto it = std::ranges::find(fields, name, &forms::FormField::name);
    return it == fields.end() ? nullptr : &*it;
}

FieldEditorState open_field_editor(const forms::FormField& field, std::size_t widget) {
    FieldEditorState s;
    s.field = field.name;
    s.text = std::string(first_value(field));
    s.choices = field.value;
    s.widget = widget;
    s.focus_request = true;
    s.select_all = false;
    return s;
}

std::optional<engine::EditOp> commit_field_editor(DocView& tab, std::span<const forms::FormField> fields) {
    if (!tab.field_editor) return std::nullopt;
    const FieldEditorState editor = std::move(*tab.field_editor);
    tab.field_editor.reset();
    const forms::FormField* field = find_field(fields, editor.field);
    if (!field) return std::nullopt;
    if (field->kind == forms::FieldKind::Text) {
        if (editor.text == first_value(*field)) return std::nullopt;
        return engine::FillField{field->name, {forms::FieldValue::Text{editor.text}}};
    }
    if (field->kind == forms::FieldKind::List && (field->flags & kMultiSelectFlag) != 0) {
        if (editor.choices == field->value) return std::nullopt;
        return engine::FillField{field->name, {forms::FieldValue::Choice{editor.choices}}};
    }
    return std::nullopt;
}

std::optional<double> appearance_font_size(std::string_view da) {
    std::optional<std::string_view> previous;
    std::size_t at = 0;
    while (at < da.size()) {
        while (at < da.size() && cos::is_whitespace(static_cast<std::uint8_t>(da[at]))) ++at;
        std::size_t end = at;
        while (end < da.size() && !cos::is_whitespace(static_cast<std::uint8_t>(da[end]))) ++end;
        if (end == at) break;
        const std::string_view token = da.substr(at, end - at);
        if (token == "Tf") {
            if (!previous) return std::nullopt;
            // from_chars never looks at the locale.
            std::string_view number = *previous;
            if (!number.empty() && number.front() == '+') number.remove_prefix(1);
            double size = 0;
            const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), size);
            if (ec != std::errc{} || ptr != number.data() + number.size() || !std::isfinite(size) || !(size > 0))
                return std::nullopt;
            return size;
        }
        previous = token;
        at = end;
    }
    return std::nullopt;
}

double editor_font_size(std::string_view default_appearance, double widget_height) {
    if (const auto size = appearance_font_size(default_appearance)) return *size;
    const double automatic = 0.6 * widget_height;
    return std::isfinite(automatic) ? std::clamp(automatic, 6.0, 12.0) : 12.0;
}

float editor_screen_size(double points, float scale) {
    const double s = points * scale;
    return std::isfinite(s) ? static_cast<float>(std::clamp(s, 6.0, 64.0)) : 64.0f;
}

int editor_rows(float widget_height, float screen_size) {
    const float rows = widget_height / (1.3f * screen_size);
    return std::isfinite(rows) ? std::max(1, static_cast<int>(std::min(rows, 10000.0f))) : 1;
}

std::vector<TabStop> tab_stops(std::span<const forms::FormField> fields) {
    std::vector<TabStop> stops;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const forms::FormField& field = fields[f];
        if ((field.flags & kReadOnlyFlag) != 0 || !editor_kind(field.kind)) continue;
        for (std::size_t w = 0; w < field.widgets.size(); ++w)
            if (field.widgets[w].page)
                stops.push_back({f, field.widgets[w].tab_index.value_or(0), w});
    }
    std::ranges::stable_sort(stops, {}, &TabStop::tab_index);
    return stops;
}

std::optional<TabStop> next_stop(std::span<const forms::FormField> fields, std::string_view name, std::size_t widget,
                                 bool forward) {
    const std::vector<TabStop> stops = tab_stops(fields);
    auto current = std::ranges::find_if(
        stops, [&](const TabStop& s) { return fields[s.field].name == name && s.widget == widget; });
    if (current == stops.end())
        current = std::ranges::find_if(stops, [&](const TabStop& s) { return fields[s.field].name == name; });
    if (current == stops.end()) return std::nullopt;
    const auto i = static_cast<std::size_t>(current - stops.begin());
    return stops[forward ? (i + 1) % stops.size() : (i + stops.size() - 1) % stops.size()];
}

TabMove move_field_editor(DocView& tab, std::span<const forms::FormField> fields, bool forward) {
    TabMove move;
    if (!tab.field_editor) return move;
    const std::string name = tab.field_editor->field;
    const std::size_t widget = tab.field_editor->widget;
    move.edit = commit_field_editor(tab, fields);
    const auto stop = next_stop(fields, name, widget, forward);
    if (!stop) return move;
    const forms::FormField& field = fields[stop->field];
    tab.field_editor = open_field_editor(field, stop->widget);
    tab.field_editor->focus_request = true;
    tab.field_editor->select_all = true;
    const std::optional<std::size_t> page = field.widgets[stop->widget].page;
    if (page && std::ranges::none_of(tab.pages_on_screen, [&](const PageOnScreen& p) { return p.page == *page; }))
        move.page = *page;
    return move;
}

// ---- the date picker's calendar ----

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                     "July",    "August",   "September", "October", "November", "December"};

}  // namespace

MonthGrid month_grid(std::int32_t year, std::uint32_t month) {
    month = std::clamp<std::uint32_t>(month, 1, 12);
    MonthGrid g;
    g.days = static_cast<int>(cos::days_in_month(year, month));
    // 1970-01-01 was a Thursday.
    const std::int64_t days = cos::unix_from_civil({.year = year, .month = month, .day = 1}) / 86400;
    g.offset = static_cast<int>(((days % 7) + 7 + 4) % 7);
    g.rows = (g.offset + g.days + 6) / 7;
    return g;
}

std::pair<std::int32_t, std::uint32_t> step_month(std::int32_t year, std::uint32_t month, bool forward) {
    month = std::clamp<std::uint32_t>(month, 1, 12);
    if (forward) return month == 12 ? std::pair{year + 1, 1u} : std::pair{year, month + 1};
    return month == 1 ? std::pair{year - 1, 12u} : std::pair{year, month - 1};
}

std::string_view month_name(std::uint32_t month) { return kMonths[std::clamp<std::uint32_t>(month, 1, 12) - 1]; }

std::pair<std::int32_t, std::uint32_t> shown_month(const FieldEditorState& editor, std::string_view pattern,
                                                   std::int32_t today_year, std::uint32_t today_month) {
    if (editor.shown_month) return *editor.shown_month;
    if (const auto date = forms::af::parse_date(editor.text, pattern)) return {date->year, date->month};
    return {today_year, today_month};
}

std::optional<std::string> date_pattern(const forms::FormField& field) {
    if (!field.scripts.format) return std::nullopt;
    if (const auto* date = std::get_if<forms::af::NativeFormat::Date>(&field.scripts.format->value))
        return date->pattern;
    return std::nullopt;
}

}  // namespace qw::ui::canvas
