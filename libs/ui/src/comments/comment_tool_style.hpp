// The active comment tool's look in the tool bar: "Keep tool selected", colour, opacity and line
// thickness, written straight into the tool styles.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quirewell/annot/model.hpp"
#include "core/app.hpp"

namespace qw::ui::comments {

struct DefaultAuthor {
    std::string author;
    std::vector<CommentToolStyle> styles;
};
// The author from USER, USERNAME or LOGNAME ("Guest" without one), and the comment tool styles.
DefaultAuthor default_author();

// Ink, line, arrow, rectangle, oval, polygon, connected lines and cloud.
bool drawing_kind(CommentTool kind);
// The first style of the kind, or none.
CommentToolStyle* style_of(std::vector<CommentToolStyle>& styles, CommentTool kind);
// The slider's value for an opacity, rounded halves away from zero.
int opacity_percent(double opacity);
// A slider value snapped to 10, 15, … 100, as the opacity it stores (0.1 … 1).
double opacity_from_percent(int percent);
double clamp_line_width(double width);
// A new comment's fill, colour, opacity and width from the tool's style, or the fallback look.
void apply_tool_style(annot::NewComment& comment, std::span<const CommentToolStyle> styles, CommentTool tool);

// The controls, drawn down the tool bar's column; changes apply at once.
void appearance_popup(CommentTool kind, std::vector<CommentToolStyle>& styles, bool& keep_tool_selected);
void appearance_colour_menu(CommentTool kind, std::vector<CommentToolStyle>& styles);
void appearance_opacity_menu(CommentTool kind, std::vector<CommentToolStyle>& styles);
void appearance_thickness_menu(CommentTool kind, std::vector<CommentToolStyle>& styles);

}  // namespace qw::ui::comments
