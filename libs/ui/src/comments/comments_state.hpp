// The comment tools' records: the tools, their styles and the comments part of the application
// record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/engine/summary.hpp"

namespace qw::ui {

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

// The comment tools' styles and last-used tools and the summary's order.
struct CommentsState {
    std::vector<CommentToolStyle> comment_styles;
    std::array<CommentTool, 3> comment_tool_slots{CommentTool::Note, CommentTool::Highlight, CommentTool::Ink};
    bool keep_tool_selected = false;  // a comment tool stays active after its comment
    engine::SummarySort summary_sort = engine::SummarySort::Page;
};

}  // namespace qw::ui
