#include "canvas/canvas_form_prep.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "quirewell/forms/properties.hpp"
#include "canvas/canvas_forms.hpp"
#include "core/tool_vocabulary.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {

}  // namespace qw::ui

namespace qw::ui::prepare {

engine::EditOp widget_rect_edit(const std::string& field, std::size_t widget, const WidgetRect& rect) {
    forms::FieldProperties change;
    change.rect = forms::FieldProperties::WidgetRect{widget, rect};
    return engine::SetFieldProperties{field, std::move(change)};
}

const forms::Widget* find_widget(std::span<const forms::FormField> fields, std::string_view name, std::size_t widget) {
    const auto it = std::ranges::find(fields, name, &forms::FormField::name);
    if (it == fields.end() || widget >= it->widgets.size()) return nullptr;
    return &it->widgets[widget];
}

std::vector<engine::EditOp> changed_rect_edits(std::span<const ArrangedItem> items,
                                               std::span<const forms::FormField> fields) {
    std::vector<engine::EditOp> edits;
    for (const ArrangedItem& item : items) {
        const forms::Widget* w = find_widget(fields, item.field, item.widget);
        if (!w) continue;
        bool same = true;
        for (std::size_t i = 0; i < 4; ++i) same = same && std::abs(item.rect[i] - w->rect[i]) <= 1e-6;
        if (!same) edits.push_back(widget_rect_edit(item.field, item.widget, item.rect));
    }
    return edits;
}

std::optional<engine::EditOp> arrange_rects(std::span<const forms::FormField> fields, const FieldRef& anchor,
                                            std::span<const FieldRef> selection, std::uint8_t code) {
    if (code > 10) return std::nullopt;
    const forms::Widget* a = find_widget(fields, anchor.name, anchor.widget);
    if (!a) return std::nullopt;
    const WidgetRect A = a->rect;
    std::vector<ArrangedItem> items;
    for (const FieldRef& ref : selection)
        if (const forms::Widget* w = find_widget(fields, ref.name, ref.widget)) items.push_back({ref.name, ref.widget, w->rect});
    if (items.empty()) return std::nullopt;
    if (code == 6 || code == 7) {
        items.push_back({anchor.name, anchor.widget, A});
        const std::size_t n = items.size();
        if (n < 3) return std::nullopt;
        if (code == 6)
            std::ranges::stable_sort(items, [](const ArrangedItem& l, const ArrangedItem& r) {
                return std::strong_order(l.rect[0], r.rect[0]) < 0;
            });
        else
            std::ranges::stable_sort(items, [](const ArrangedItem& l, const ArrangedItem& r) {
                return std::strong_order(l.rect[3], r.rect[3]) > 0;
            });
        // Along x from the left edge, or down y from the top edge.
        const std::size_t lead = code == 6 ? 0 : 3, trail = code == 6 ? 2 : 1;
        const double dir = code == 6 ? 1 : -1;
        const double start = items.front().rect[lead], end = items.back().rect[trail];
        double sum = 0;
        for (const ArrangedItem& i : items) sum += dir * (i.rect[trail] - i.rect[lead]);
        const double gap = (dir * (end - start) - sum) / static_cast<double>(n - 1);
        double p = start;
        for (ArrangedItem& i : items) {
            const double extent = dir * (i.rect[trail] - i.rect[lead]);
            i.rect[lead] = p;
            i.rect[trail] = p + dir * extent;
            p = i.rect[trail] + dir * gap;
        }
    } else {
        const double aw = A[2] - A[0], ah = A[3] - A[1];
        const double cx = (A[0] + A[2]) * 0.5, cy = (A[1] + A[3]) * 0.5;
        for (ArrangedItem& item : items) {
            auto& [x0, y0, x1, y1] = item.rect;
            const double w = x1 - x0, h = y1 - y0;
            switch (code) {
                case 0: x0 = A[0], x1 = A[0] + w; break;
                case 1: x0 = A[2] - w, x1 = A[2]; break;
                case 2: y0 = A[3] - h, y1 = A[3]; break;
                case 3: y0 = A[1], y1 = A[1] + h; break;
                case 4: x0 = cx - w * 0.5, x1 = cx + w * 0.5; break;
                case 5: y0 = cy - h * 0.5, y1 = cy + h * 0.5; break;
                case 8: x1 = x0 + aw; break;
                case 9: y0 = y1 - ah; break;
                default: x1 = x0 + aw, y0 = y1 - ah; break;
            }
        }
    }
    std::vector<engine::EditOp> edits = changed_rect_edits(items, fields);
    if (edits.empty()) return std::nullopt;
    const char* label = code <= 5 ? "Align fields" : code <= 7 ? "Distribute fields" : "Match field sizes";
    return engine::Batch{label, std::move(edits)};
}

}  // namespace qw::ui::prepare

namespace qw::ui::canvas {

std::array<double, 2> new_field_size(std::uint8_t kind) {
    static constexpr std::array<std::array<double, 2>, 9> kSizes{{
        {144, 22}, {14, 14}, {14, 14}, {144, 22}, {144, 54}, {72, 22}, {144, 108}, {108, 22}, {180, 36},
    }};
    return kind < kSizes.size() ? kSizes[kind] : kSizes[0];
}

float prep_label_size(float page_screen_width, float page_width) {
    const float zoom = page_screen_width / std::max(page_width, 1.0f);
    const float z = std::isfinite(zoom) ? std::min(std::max(zoom, 0.5f), 3.0f) : 1.0f;
    return std::min(std::max(9 * z, 7.0f), 13.0f);
}

namespace {

float distance(ScreenPoint a, ScreenPoint b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// The selected widget's box on this page, when it exists and lies here.
std::optional<ScreenRect> selected_box(const DocView& tab, std::span<const forms::FormField> fields,
                                       const PageScreenGeometry& g, std::span<const render::PageInfo> pages,
                                       std::uint64_t page) {
    if (!tab.selected_field) return std::nullopt;
    const forms::Widget* w = prepare::find_widget(fields, tab.selected_field->name, tab.selected_field->widget);
    if (!w || w->page != page) return std::nullopt;
    return widget_screen_rect(g, pages, page, *w);
}

// The corner within reach, in the order top-left, top-right, bottom-left, bottom-right, as
// (left edge moves, top edge moves).
std::optional<std::array<std::uint8_t, 2>> handle_at(const ScreenRect& r, ScreenPoint p) {
    const std::array<std::pair<ScreenPoint, std::array<std::uint8_t, 2>>, 4> corners{{
        {{r.x0, r.y0}, {1, 1}}, {{r.x1, r.y0}, {0, 1}}, {{r.x0, r.y1}, {1, 0}}, {{r.x1, r.y1}, {0, 0}},
    }};
    for (const auto& [corner, handle] : corners)
        if (distance(corner, p) <= kFieldHandleReach) return handle;
    return std::nullopt;
}

// The box after the drag: shifted when moving, its handle's edges moved when resizing.
ScreenRect dragged(const ScreenRect& r, const FieldDrag& drag, ScreenPoint p) {
    const float dx = p[0] - drag.grab[0], dy = p[1] - drag.grab[1];
    if (drag.state == FieldDrag::State::Moving) return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
    ScreenRect b = r;
    (drag.handle[0] ? b.x0 : b.x1) += dx;
    (drag.handle[1] ? b.y0 : b.y1) += dy;
    return {std::min(b.x0, b.x1), std::min(b.y0, b.y1), std::max(b.x0, b.x1), std::max(b.y0, b.y1)};
}

std::optional<prepare::WidgetRect> to_pdf(const PageScreenGeometry& g, std::span<const render::PageInfo> pages,
                                          std::uint64_t page, ScreenPoint a, ScreenPoint b) {
    const auto p = screen_to_page_point(g, pages, page, a[0], a[1]);
    const auto q = screen_to_page_point(g, pages, page, b[0], b[1]);
    if (!p || !q) return std::nullopt;
    return prepare::WidgetRect{std::min((*p)[0], (*q)[0]), std::min((*p)[1], (*q)[1]), std::max((*p)[0], (*q)[0]),
                               std::max((*p)[1], (*q)[1])};
}

ScreenPoint clamp_to(const PageScreenGeometry& g, ScreenPoint p) {
    return {std::clamp(p[0], g.min_x, g.max_x), std::clamp(p[1], g.min_y, g.max_y)};
}

const forms::FormField* selected_form_field(const DocView& tab, std::span<const forms::FormField> fields) {
    return tab.selected_field ? find_field(fields, tab.selected_field->name) : nullptr;
}

// The field of the default size hanging right and down from the screen point.
std::optional<engine::EditOp> default_field(const DocView& tab, std::span<const forms::FormField> fields,
                                            const PageScreenGeometry& g, std::span<const render::PageInfo> pages,
                                            std::uint64_t page, ScreenPoint at, std::uint8_t kind) {
    const auto p = screen_to_page_point(g, pages, page, at[0], at[1]);
    if (!p) return std::nullopt;
    const auto [w, h] = new_field_size(kind);
    const auto [x, y] = *p;
    return engine::AddField{page, {x, y - h, x + w, y}, new_form_field(kind, selected_form_field(tab, fields)),
                            std::nullopt};
}

}  // namespace

PrepOutcome form_prep_section(DocView& tab, std::span<const forms::FormField> fields,
                              const PageScreenGeometry& geometry, std::span<const render::PageInfo> pages,
                              std::uint64_t page, const PrepInput& input) {
    PrepOutcome out;
    const PageInput& in = input.pointer;
    FieldDrag& drag = tab.tools.field_drag;
    if (drag.state != FieldDrag::State::None && drag.page == page) {
        out.pointer_taken = true;
        if (!in.drag_stopped && in.primary_down) return out;
        const FieldDrag ended = drag;
        drag.state = FieldDrag::State::None;
        if (!in.pointer) return out;
        const ScreenPoint p = *in.pointer;
        if (ended.state == FieldDrag::State::Creating) {
            if (!input.add_kind) return out;
            const ScreenPoint a = clamp_to(geometry, ended.start), b = clamp_to(geometry, p);
            if (std::abs(a[0] - b[0]) < 4 || std::abs(a[1] - b[1]) < 4) {
                out.edit = default_field(tab, fields, geometry, pages, page, ended.start, *input.add_kind);
            } else if (const auto rect = to_pdf(geometry, pages, page, a, b)) {
                out.edit = engine::AddField{page, *rect, new_form_field(*input.add_kind, selected_form_field(tab, fields)),
                                            std::nullopt};
            }
            if (out.edit) {
                tab.new_field_count = fields.size();
                out.select_new = true;
            }
            return out;
        }
        if (distance(p, ended.grab) < 1) return out;
        const auto box = selected_box(tab, fields, geometry, pages, page);
        if (!box) return out;
        const ScreenRect moved = dragged(*box, ended, p);
        if (const auto rect = to_pdf(geometry, pages, page, {moved.x0, moved.y0}, {moved.x1, moved.y1}))
            out.edit = prepare::widget_rect_edit(tab.selected_field->name, tab.selected_field->widget, *rect);
        return out;
    }
    if (!in.pointer || !on_page(geometry, *in.pointer) || !input.modify_allowed) return out;
    const ScreenPoint pointer = *in.pointer;

    if (input.add_kind) {
        out.cursor = Cursor::Crosshair;
        if (!in.clicked && !in.drag_started) return out;
        const ScreenPoint start = in.press_origin && on_page(geometry, *in.press_origin) ? *in.press_origin : pointer;
        drag = FieldDrag{page, FieldDrag::State::Creating, {}, start, {}};
        out.pointer_taken = true;
        if (!in.clicked) return out;
        drag.state = FieldDrag::State::None;
        out.edit = default_field(tab, fields, geometry, pages, page, start, *input.add_kind);
        if (out.edit) {
            tab.new_field_count = fields.size();
            out.select_new = true;
        }
        return out;
    }

    const auto under = [&](ScreenPoint p) -> std::optional<FieldRef> {
        const auto hit = widget_at(fields, geometry, pages, page, p);
        if (!hit) return std::nullopt;
        return FieldRef{fields[hit->field].name, hit->widget};
    };
    const std::optional<FieldRef> hovered = under(pointer);
    if (input.secondary_clicked && hovered) {
        const auto among = std::ranges::find(tab.selected_fields, *hovered);
        if (among != tab.selected_fields.end()) {
            FieldRef taken = tab.remove_selected_field(static_cast<std::size_t>(among - tab.selected_fields.begin()));
            if (tab.selected_field) tab.selected_fields.push_back(*tab.selected_field);
            tab.selected_field = std::move(taken);
        } else if (tab.selected_field != hovered) {
            tab.selected_field = hovered;
            tab.selected_fields.clear();
        }
    }
    const auto box = selected_box(tab, fields, geometry, pages, page);
    const auto handle = box ? handle_at(*box, pointer) : std::nullopt;
    // The corners' own diagonals: left and top move together on one, left and bottom on the other.
    if (handle) out.cursor = (*handle)[0] == (*handle)[1] ? Cursor::ResizeDiagonal : Cursor::ResizeAntiDiagonal;
    else if (hovered) out.cursor = Cursor::Move;

    if (in.drag_started) {
        const ScreenPoint grab = in.press_origin.value_or(pointer);
        if (const auto grabbed = box ? handle_at(*box, grab) : std::nullopt) {
            drag = FieldDrag{page, FieldDrag::State::Resizing, *grabbed, {}, grab};
            out.pointer_taken = true;
        } else if (const auto target = under(grab)) {
            tab.selected_field = target;
            drag = FieldDrag{page, FieldDrag::State::Moving, {}, {}, grab};
            out.pointer_taken = true;
        }
        return out;
    }
    if (in.double_clicked && hovered) {
        out.open_properties = true;
        out.pointer_taken = true;
        return out;
    }
    if (!in.clicked) return out;
    if (!hovered) {
        if (!handle) {
            tab.selected_field.reset();
            tab.selected_fields.clear();
        }
        return out;
    }
    out.pointer_taken = true;
    if (input.extend && tab.selected_field) {
        if (*tab.selected_field == *hovered) return out;
        const auto among = std::ranges::find(tab.selected_fields, *hovered);
        if (among != tab.selected_fields.end()) tab.remove_selected_field(static_cast<std::size_t>(among - tab.selected_fields.begin()));
        else tab.selected_fields.push_back(*hovered);
        return out;
    }
    tab.selected_field = hovered;
    tab.selected_fields.clear();
    return out;
}

PrepOverlay prep_overlay(const DocView& tab, std::span<const forms::FormField> fields,
                         const PageScreenGeometry& geometry, std::span<const render::PageInfo> pages,
                         std::uint64_t page, std::optional<ScreenPoint> pointer) {
    PrepOverlay out;
    out.label_size = prep_label_size(geometry.max_x - geometry.min_x, geometry.page_width);
    const FieldDrag& drag = tab.tools.field_drag;
    const bool dragging_here = drag.page == page && pointer &&
                               (drag.state == FieldDrag::State::Moving || drag.state == FieldDrag::State::Resizing);
    // The selected widget is known only when its field still exists.
    const bool primary_exists =
        tab.selected_field && prepare::find_widget(fields, tab.selected_field->name, tab.selected_field->widget);
    for (const forms::FormField& field : fields)
        for (std::size_t w = 0; w < field.widgets.size(); ++w) {
            if (field.widgets[w].page != page) continue;
            auto rect = widget_screen_rect(geometry, pages, page, field.widgets[w]);
            if (!rect) continue;
            const bool primary = primary_exists && tab.selected_field->name == field.name && tab.selected_field->widget == w &&
                                 &field == find_field(fields, field.name);
            if (primary && dragging_here) *rect = dragged(*rect, drag, *pointer);
            PrepBox box{*rect, PrepBox::Style::Plain, field.name};
            if (std::ranges::any_of(tab.selected_fields,
                                    [&](const FieldRef& r) { return r.name == field.name && r.widget == w; }))
                box.style = PrepBox::Style::Selected;
            else if (primary)
                box.style = PrepBox::Style::Primary;
            if (primary) out.primary = *rect;
            out.boxes.push_back(box);
        }
    if (drag.state == FieldDrag::State::Creating && drag.page == page && pointer) {
        const ScreenPoint a = clamp_to(geometry, drag.start), b = clamp_to(geometry, *pointer);
        out.creating = ScreenRect{std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
    }
    return out;
}

// ---- the arrangement entries ----

void arrange_menu_entry(ArrangeContext& context, std::uint8_t code, const char* label) {
    if (!widgets::menu_item(label, nullptr, false, context.modify_allowed)) return;
    if (context.pending_edit) *context.pending_edit = prepare::arrange_rects(context.fields, context.anchor, context.selection, code);
    ImGui::CloseCurrentPopup();
}

std::span<const ArrangeEntry> arrange_entries(ArrangeMenu menu) {
    static constexpr ArrangeEntry kAlign[] = {{0, "Left"}, {1, "Right"}, {2, "Top"}, {3, "Bottom"}, {5, "Vertically"}, {4, "Horizontally"}};
    static constexpr ArrangeEntry kDistribute[] = {{6, "Horizontally"}, {7, "Vertically"}};
    static constexpr ArrangeEntry kSize[] = {{9, "Height"}, {8, "Width"}, {10, "Both"}};
    switch (menu) {
        case ArrangeMenu::Align: return kAlign;
        case ArrangeMenu::Distribute: return kDistribute;
        case ArrangeMenu::SameSize: return kSize;
    }
    return kAlign;
}

namespace {

void entries(ArrangeContext& context, ArrangeMenu menu) {
    for (const ArrangeEntry& e : arrange_entries(menu)) arrange_menu_entry(context, e.code, e.label);
}

}  // namespace

void align_entries(ArrangeContext& context) { entries(context, ArrangeMenu::Align); }
void distribute_entries(ArrangeContext& context) { entries(context, ArrangeMenu::Distribute); }
void same_size_entries(ArrangeContext& context) { entries(context, ArrangeMenu::SameSize); }

void arrange_submenus(ArrangeContext& context) {
    const auto submenu = [&](const char* title, void (*draw)(ArrangeContext&)) {
        if (!widgets::begin_menu(title)) return;
        draw(context);
        widgets::end_menu();
    };
    submenu("Align", align_entries);
    submenu("Distribute", distribute_entries);
    submenu("Set Fields to Same Size", same_size_entries);
}

}  // namespace qw::ui::canvas
