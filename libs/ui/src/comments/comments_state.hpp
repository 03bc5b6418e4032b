// The comment tools' records: the tools, their styles, the stamp being made and the comments part
// of the application record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/object.hpp"
#include "quirewell/engine/summary.hpp"

namespace qw::ui {

namespace comments {
struct CommentPropsState;
}

namespace stamps_ui {
// A custom stamp in the making, until Create Custom Stamp files it.
struct NewStampState {
    std::string file_name;
    std::string category;
    std::string name;
    cos::SharedBytes contents;
};
}  // namespace stamps_ui

enum class CommentTool : std::uint8_t {
    Note = 0, Freetext, Highlight, Underline, Strikeout, Squiggly, Ink, Line, Arrow, Square, Circle,
    Polygon, Polyline, Cloud, Callout, Caret, Replace, Attach, Eraser,
};
constexpr std::size_t kCommentTools = 19;
std::string_view to_string(CommentTool tool);

struct Rgb {
    double r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct CommentToolStyle {
    CommentTool tool = CommentTool::Note;
    std::optional<Rgb> interior;
    Rgb colour;
    double opacity = 1.0;
    double width = 1.0;
    friend bool operator==(const CommentToolStyle&, const CommentToolStyle&) = default;
};

// The comment tools' styles and last-used tools, the stamp being made and the comment dialogs.
struct CommentsState {
    std::vector<CommentToolStyle> comment_styles;
    std::array<CommentTool, 3> comment_tool_slots{CommentTool::Note, CommentTool::Highlight, CommentTool::Ink};
    bool keep_tool_selected = false;  // a comment tool stays active after its comment
    stamps_ui::NewStampState pending_stamp;
    std::shared_ptr<comments::CommentPropsState> comment_props;  // the comment properties dialog's
    engine::SummarySort summary_sort = engine::SummarySort::Page;
};

}  // namespace qw::ui
