// The canvas tools' states between frames: the comment composer, the drags on the page surface,
// the marquee and the actions the page pass leaves for after it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "canvas/composer_state.hpp"

namespace qw::ui {

// A rectangle dragged on one page outside its text, from a start point in screen points.
struct AreaDrag {
    std::uint64_t page = 0;
    std::array<float, 2> start{};
    friend bool operator==(const AreaDrag&, const AreaDrag&) = default;
};

// Quadrilaterals (PDF QuadPoints order, user space) on one page.
struct PageQuads {
    std::uint64_t page = 0;
    std::vector<std::array<double, 8>> quads;
    friend bool operator==(const PageQuads&, const PageQuads&) = default;
};

// (page, index in the page's comments), both from 0.
struct CommentRef {
    std::uint64_t page = 0;
    std::size_t index = 0;
    friend bool operator==(const CommentRef&, const CommentRef&) = default;
};

// A comment being moved or resized on the page since a press; `change_counter` is the
// document's at the press.
struct CommentDrag {
    enum class Kind : std::uint8_t { Move, Resize };
    Kind kind = Kind::Move;
    CommentRef comment;
    std::array<float, 2> origin{};
    int horizontal = 0, vertical = 0;
    std::uint64_t change_counter = 0;
    friend bool operator==(const CommentDrag&, const CommentDrag&) = default;
};

// A path drawn with a comment tool on a page since a press, in PDF points.
struct DrawDrag {
    std::uint64_t page = 0;
    std::uint8_t tool = 0;
    std::vector<std::array<double, 2>> points;
    friend bool operator==(const DrawDrag&, const DrawDrag&) = default;
};

// A press on one page, its origin in screen points: a signature field or a crop.
struct PageDrag {
    std::uint64_t page = 0;
    std::array<float, 2> origin{};
    friend bool operator==(const PageDrag&, const PageDrag&) = default;
};

// A form-field widget being created, moved or resized on a page since a press.
struct FieldDrag {
    enum class State : std::uint8_t { None, Creating, Moving, Resizing };
    std::uint64_t page = 0;
    State state = State::None;
    std::array<std::uint8_t, 2> handle{};  // 1: the left edge moves (else the right), 1: the top (else the bottom)
    std::array<float, 2> start{};          // screen points: where a new field starts
    std::array<float, 2> grab{};           // screen points: where a move or resize was grabbed
    friend bool operator==(const FieldDrag&, const FieldDrag&) = default;
};

// Where the page's context menu was opened: a page and a PDF point of it.
struct ContextTarget {
    std::uint64_t page = 0;
    std::array<double, 2> point{};
    friend bool operator==(const ContextTarget&, const ContextTarget&) = default;
};

}  // namespace qw::ui

namespace qw::ui::canvas {

// What the page tools keep on a tab between frames.
struct CanvasToolsState {
    std::optional<canvas::CommentComposerState> composer;
    bool composer_origin = false;  // a composer's edit waits; the tool returns to Select once applied
    std::optional<canvas::ReplaceSelection> replace_selection;
    std::optional<canvas::PagePoint> attach_request;
    std::optional<CommentRef> appearance_default_request;
    std::optional<AreaDrag> marquee_drag;
    std::optional<canvas::MarqueeResult> marquee_result;
    std::optional<canvas::PendingButtonAction> pending_button_action;
    std::optional<AreaDrag> area_drag;
    // Marks left by the page pass for after it: a highlight or redaction marks by the mode.
    std::optional<PageQuads> pending_marks;
    // The primary drag on the page surface was under way in the last frame.
    bool surface_dragging = false;
    bool surface_double_press = false;  // the button went down as a double click
    std::optional<CommentDrag> comment_drag;
    std::optional<DrawDrag> draw_drag;
    std::optional<ContextTarget> context_target;
    // The signature field, crop and form-field drags since their press.
    std::optional<PageDrag> signature_drag, crop_drag;
    FieldDrag field_drag;
};

}  // namespace qw::ui::canvas
