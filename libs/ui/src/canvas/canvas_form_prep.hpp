// Form preparation on the page: adding fields by click or drag, selecting, moving and resizing
// widgets, the boxes drawn over them, and the align, distribute and same-size arithmetic; free
// of the toolkit except the arrangement menu entries.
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

namespace qw::ui::prepare {

using WidgetRect = std::array<double, 4>;  // x0 y0 x1 y1, PDF user space

// One widget with its new rectangle.
struct ArrangedItem {
    std::string field;
    std::size_t widget = 0;
    WidgetRect rect{};
};

// The "Change field properties" edit that sets only one widget's rectangle.
engine::EditOp widget_rect_edit(const std::string& field, std::size_t widget, const WidgetRect& rect);
// The first field named `name` and its widget `widget`; none when missing.
const forms::Widget* find_widget(std::span<const forms::FormField> fields, std::string_view name, std::size_t widget);
// The edits for the items whose rectangle moved by more than 1e-6 pt, in item order.
std::vector<engine::EditOp> changed_rect_edits(std::span<const ArrangedItem> items,
                                               std::span<const forms::FormField> fields);
// Codes 0..5 align, 6 and 7 distribute, 8..10 match sizes with the anchor; none when nothing
// moves or there is nothing to arrange.
std::optional<engine::EditOp> arrange_rects(std::span<const forms::FormField> fields, const FieldRef& anchor,
                                            std::span<const FieldRef> selection, std::uint8_t code);

}  // namespace qw::ui::prepare

namespace qw::ui::canvas {

inline constexpr float kFieldHandleReach = 6.0f;
inline constexpr Rgba kFieldFill{27, 52, 84, 89};
inline constexpr Rgba kFieldBlue{20, 115, 230, 255};
inline constexpr Rgba kFieldGrey{90, 90, 90, 255};

// Width and height in points of a new field of form-field tool `kind` (text for an unknown kind).
std::array<double, 2> new_field_size(std::uint8_t kind);
// The text size of the field names over the boxes.
float prep_label_size(float page_screen_width, float page_width);

struct PrepInput {
    PageInput pointer;
    bool secondary_clicked = false;
    bool extend = false;          // Shift or the command key held
    bool modify_allowed = false;  // the contents-modification flag
    std::optional<std::uint8_t> add_kind;  // the add-field tool's kind while it is active
};
struct PrepOutcome {
    std::optional<Cursor> cursor;
    std::optional<engine::EditOp> edit;
    bool open_properties = false;
    bool select_new = false;  // a field was added on this page
    bool pointer_taken = false;
};
// The pointer on one page while a form is prepared.
PrepOutcome form_prep_section(DocView& tab, std::span<const forms::FormField> fields,
                              const PageScreenGeometry& geometry, std::span<const render::PageInfo> pages,
                              std::uint64_t page, const PrepInput& input);

// What the overlay draws on one page.
struct PrepBox {
    ScreenRect rect;
    enum class Style : std::uint8_t { Plain, Primary, Selected } style = Style::Plain;
    std::string_view name;
};
struct PrepOverlay {
    std::vector<PrepBox> boxes;
    std::optional<ScreenRect> primary;   // the selected widget's box: outline and handles
    std::optional<ScreenRect> creating;  // a new field being dragged
    float label_size = 9;
};
PrepOverlay prep_overlay(const DocView& tab, std::span<const forms::FormField> fields,
                         const PageScreenGeometry& geometry, std::span<const render::PageInfo> pages,
                         std::uint64_t page, std::optional<ScreenPoint> pointer);

// ---- the arrangement entries ----
struct ArrangeContext {
    bool modify_allowed = false;
    std::optional<engine::EditOp>* pending_edit = nullptr;
    std::span<const forms::FormField> fields;
    FieldRef anchor;
    std::vector<FieldRef> selection;
};
// One entry of the "Align", "Distribute" and "Set Fields to Same Size" submenus; a click leaves
// the arrangement (or none) in the pending edit and closes the menu.
void arrange_menu_entry(ArrangeContext& context, std::uint8_t code, const char* label);
// The entries of each submenu as (code, label), in display order.
struct ArrangeEntry {
    std::uint8_t code;
    const char* label;
};
enum class ArrangeMenu : std::uint8_t { Align, Distribute, SameSize };
std::span<const ArrangeEntry> arrange_entries(ArrangeMenu menu);
// The entries of "Align", "Distribute" and "Set Fields to Same Size".
void align_entries(ArrangeContext& context);
void distribute_entries(ArrangeContext& context);
void same_size_entries(ArrangeContext& context);
// The three submenus in their display order.
void arrange_submenus(ArrangeContext& context);

}  // namespace qw::ui::canvas
