// The comment composer: the small window that takes a new comment's text, or an existing one's,
// and turns it into one edit; and the comment tools that open it with a click or a drag.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quirewell/engine/edit_op.hpp"
#include "core/app.hpp"
#include "canvas/canvas_comments.hpp"
#include "canvas/composer_state.hpp"

namespace qw::ui::canvas {

inline constexpr double kMinCallout = 8.0;
inline constexpr float kComposerWidth = 260, kComposerGap = 12;

std::string_view composer_title(ComposerKind kind);
std::string_view composer_hint(ComposerKind kind);

// The box of a text of `size` points with its top-left corner at (x, y): x0, y0, x1, y1.
std::array<double, 4> text_box_rect(double x, double y, std::string_view text, double size);
// The knee of a callout's leader line from `tip` to `box` (x0, y0, x1, y1).
std::array<double, 2> callout_knee(const std::array<double, 4>& box, std::array<double, 2> tip);
// Post is allowed: a text that is not blank, or any text of an edited comment.
bool post_enabled(const CommentComposerState& state);
// The text without the white space that ends it.
std::string trim_end(std::string_view text);

// Opens the composer (replacing an open one) with the focus asked for.
void open_composer(DocView& tab, ComposerKind kind, std::uint64_t page, std::array<double, 2> anchor,
                   std::array<double, 2> target = {});
// The edit that posting the composer commits; none for a replacement without selected text.
std::optional<engine::EditOp> composer_edit(const App& app, const CommentComposerState& state,
                                            std::optional<ReplaceSelection> replace);
// After the composer's frame: Cancel wins; Post takes the state out and gives its edit. An edited
// comment's text is dropped when the document changed since opening (`change_counter`).
std::optional<engine::EditOp> finish_composer(const App& app, DocView& tab, bool post, bool cancel,
                                              std::uint64_t change_counter = 0);

// Draws the tab's composer beside its page when the page is laid out in this frame, and gives
// the edit it committed.
std::optional<engine::EditOp> draw_composer(App& app, DocView& tab);

// What the click-placed comment tools leave.
struct PlacedOutcome {
    std::optional<Cursor> cursor;
    bool pointer_taken = false;
};
// Note, text box, caret and attach clicks and the callout drag on one page: each opens the
// composer, or leaves the attach request.
PlacedOutcome placed_comment_section(DocView& tab, const comments::PageComments& context, const PageInput& input,
                                     CommentTool tool);

}  // namespace qw::ui::canvas
