// The marks drawn over a page after its text and comment outlines: comparison marks, the flash,
// form-field highlights and the comments' hover text; and the hover tooltip popup.
#pragma once

#include <optional>
#include <string>

#include "quirewell/forms/model.hpp"
#include "quirewell/render/inspect.hpp"
#include "canvas/canvas_comments.hpp"

namespace qw::ui::canvas {

inline constexpr double kFlashSeconds = 1.6;
inline constexpr Rgba kFieldHighlightFill{21, 27, 46, 48}, kFieldOutline{110, 142, 245, 255},
    kRequiredFieldOutline{227, 34, 34, 255}, kFieldHover{16, 92, 184, 204}, kFieldEditing{20, 115, 230, 255};

// A form field's widget on a page, as the marks read it.
struct FieldMark {
    std::uint64_t page = 0;
    render::Box rect{};
    bool required = false;
    bool hover_outline = false;  // editable, and neither a push button nor a signature
};
// The widgets of the page from the report's field rows and the document's fields.
std::vector<FieldMark> field_marks(std::span<const render::FormFieldRow> rows, std::span<const forms::FormField> fields,
                                   std::uint64_t page);

// A stored (premultiplied) colour as the toolkit draws it: straight alpha, packed.
std::uint32_t draw_colour(Rgba stored);
// A comparison mark's stored colour as drawn: every channel × 0.28.
Rgba comparison_fill(Rgba stored);
// The flash's alpha at `now`, starting its clock when it has not started; none once it is over.
std::optional<std::uint8_t> flash_alpha(Flash& flash, double now);
// "author" or the subtype without one, then a line feed and the contents when there are any.
std::string comment_tooltip_text(const render::AnnotationInfo& comment);
// The first top-level comment of the page whose rectangle holds the point; none while comments
// are hidden.
const render::AnnotationInfo* tooltip_comment(const comments::PageComments& context, ScreenPoint pointer);

// The hover text for this frame and where the pointer was.
struct HoverTooltip {
    ScreenPoint at{};
    std::string text;
};

// What the marks read of a page beside the comments.
struct PageMarks {
    std::span<const Highlight> comparison;
    std::span<const FieldMark> fields;
    bool highlight_fields = false;
    bool pointer_free = true;  // no drag under way: comment tooltips may show
    std::optional<render::Box> editing;  // the widget open in the field editor, when on this page
};
// The rectangle of the widget open in the field editor when it lies on `page`.
std::optional<render::Box> editing_widget(const DocView& tab, std::span<const forms::FormField> fields, std::uint64_t page);
// Draws the marks of the page; the flash is removed from the tab once over, and `repaint` set
// while it fades. Sets `tooltip` from a comment unless it is already set.
void page_marks(DocView& tab, const comments::PageComments& context, const PageMarks& marks,
                std::optional<ScreenPoint> pointer, double now, Painter& painter,
                std::optional<HoverTooltip>& tooltip, bool& repaint);

// Draws the hover tooltip beside the pointer: 320 points wide, wrapped.
void draw_hover_tooltip(const HoverTooltip& tooltip);

}  // namespace qw::ui::canvas
