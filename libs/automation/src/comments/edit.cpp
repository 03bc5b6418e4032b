// The tools that change one comment (text, look, place, lock, check mark, replies, status,
// deletion) and the switch that hides comments when pages are drawn.
#include <cmath>
#include <utility>

#include "comments/comments.hpp"
#include "page_text.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/cos/unicode.hpp"

namespace qw::automation::comments {

namespace {

// Absent or null: true.
Result<bool> switch_arg(const json& args, std::string_view name) {
    // Two layers come back: the outer result holds an error for a bad argument, the inner optional
    // is empty when no value was given. Only the second case falls back to true, so a malformed
    // switch is reported instead of being taken as on.
    auto value = opt_bool(args, name);
    if (!value) return std::unexpected(std::move(value.error()));
    return value->value_or(true);
}

// Shared by the tools here that record who acted: check mark, reply and status. The fallback
// applies only when no author was given; an error from opt_str is passed on.
Result<std::string> author_arg(const json& args) {
    auto value = opt_str(args, "author");
    if (!value) return std::unexpected(std::move(value.error()));
    return std::string(value->value_or(kDefaultAuthor));
}

}  // namespace

// Collects the requested changes as separate edits, in the fixed order text, style, rectangle,
// move, and applies them only at the end. An error in any argument therefore returns before a
// single edit has been applied, even if earlier arguments were good.
Result<json> comment_edit(Server& server, const json& args) {
    auto target = comment_ref(server, args);
    if (!target) return std::unexpected(std::move(target.error()));
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // Incoming coordinates refer to the displayed page while the edits take PDF space, so the view
    // must belong to the page the comment is on, which is known only once the reference is
    // resolved.
    const ViewBox view = view_box(**doc, target->page);
    const auto [page, index] = *target;

    std::vector<engine::EditOp> edits;
    auto contents = opt_str(args, "contents");
    if (!contents) return std::unexpected(std::move(contents.error()));
    // The test asks whether a value is present, not whether the text has any length.
    if (*contents) edits.emplace_back(engine::EditComment{page, index, std::string(**contents)});

    engine::CommentStyle style;
    auto colour = opt_colour(args, "color");
    if (!colour) return std::unexpected(std::move(colour.error()));
    style.colour = *colour;
    // Opacity is read by hand so that anything but a finite number gets its own message. The range
    // from 0 to 1 appears in the catalogue schema and isn't tested at this point.
    const json* opacity = find_arg(args, "opacity");
    if (opacity && !(opacity->is_number() && std::isfinite(opacity->get<double>())))
        return std::unexpected(ToolError::invalid("opacity must be a number"));
    if (opacity) style.opacity = opacity->get<double>();
    auto width = opt_number(args, "width");
    if (!width) return std::unexpected(std::move(width.error()));
    style.width = *width;
    // Colour, opacity and line width travel in one edit, and those not given stay unset in it. A
    // width of 0 still counts as a change, since the test is for presence.
    if (style.colour || style.opacity || style.width) edits.emplace_back(engine::SetCommentStyle{page, index, style});

    auto rect = opt_rect(args);
    if (!rect) return std::unexpected(std::move(rect.error()));
    if (*rect) edits.emplace_back(engine::ResizeComment{page, index, rect_to_pdf(view, **rect)});

    auto move = opt_point(args, "move");
    if (!move) return std::unexpected(std::move(move.error()));
    if (*move) {
        // An offset can't be mapped like a position, because the mapping also shifts by the page's
        // origin. Mapping both [0, 0] and [dx, dy] and subtracting cancels that shift and keeps
        // the axis directions. On an unrotated page 792 points high with its origin at 0, [10, 20]
        // maps to (10, 772) and the origin to (0, 792), which gives a move of (10, -20).
        const Point2 origin = point_to_pdf(view, 0, 0);
        const Point2 moved = point_to_pdf(view, (**move)[0], (**move)[1]);
        edits.emplace_back(engine::MoveComment{page, index, moved[0] - origin[0], moved[1] - origin[1]});
    }

    if (edits.empty())
        return std::unexpected(ToolError::invalid("nothing to change: pass contents, color, opacity, width, rect or move"));
    // A single change is applied as itself; two or more go into one Batch so that they form one
    // undo step.
    if (edits.size() == 1) return server.apply_edit(args, std::move(edits.front()));
    return server.apply_edit(args, engine::Batch{"Edit comment", std::move(edits)});
}

Result<json> comment_lock(Server& server, const json& args) {
    auto target = comment_ref(server, args);
    if (!target) return std::unexpected(std::move(target.error()));
    auto locked = switch_arg(args, "locked");
    if (!locked) return std::unexpected(std::move(locked.error()));
    return server.apply_edit(args, engine::SetLocked{target->page, target->index, *locked});
}

// All three arguments are resolved before the edit is built, so a bad author leaves the check mark
// as it was.
Result<json> comment_mark(Server& server, const json& args) {
    auto target = comment_ref(server, args);
    if (!target) return std::unexpected(std::move(target.error()));
    auto marked = switch_arg(args, "marked");
    if (!marked) return std::unexpected(std::move(marked.error()));
    auto author = author_arg(args);
    if (!author) return std::unexpected(std::move(author.error()));
    return server.apply_edit(args, engine::SetCheckmark{target->page, target->index, *marked, std::move(*author)});
}

Result<json> comment_reply(Server& server, const json& args) {
    auto target = comment_ref(server, args);
    if (!target) return std::unexpected(std::move(target.error()));
    // The author is checked before the text, so when both are wrong the error names the author.
    auto author = author_arg(args);
    if (!author) return std::unexpected(std::move(author.error()));
    auto text = arg_str(args, "text");
    if (!text) return std::unexpected(std::move(text.error()));
    return server.apply_edit(args, engine::Reply{target->page, target->index, std::string(*text), std::move(*author)});
}

Result<json> comment_set_status(Server& server, const json& args) {
    auto target = comment_ref(server, args);
    if (!target) return std::unexpected(std::move(target.error()));
    auto status = arg_str(args, "status");
    if (!status) return std::unexpected(std::move(status.error()));
    // Turns the word into a review state and stops on an unknown one, quoting it in the message,
    // before the author is read or any edit is made.
    auto state = annot::review_state_from_name(*status);
    if (!state) return std::unexpected(ToolError::invalid(fmt::format("unknown status {}", cos::quoted(*status))));
    auto author = author_arg(args);
    if (!author) return std::unexpected(std::move(author.error()));
    return server.apply_edit(args, engine::SetReviewState{target->page, target->index, *state, std::move(*author)});
}

Result<json> comment_delete(Server& server, const json& args) {
    auto target = comment_ref(server, args);
    if (!target) return std::unexpected(std::move(target.error()));
    return server.apply_edit(args, engine::DeleteComment{target->page, target->index});
}

Result<json> comments_hide(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::DocId id = (*doc)->id();
    auto hidden = switch_arg(args, "hidden");
    if (!hidden) return std::unexpected(std::move(hidden.error()));
    // Goes to the session instead of apply_edit: hiding is a view setting kept per document
    // identifier, so no edit is made. The answer repeats the setting now in force, which tells a
    // caller who left out hidden that it was taken as true.
    server.session.set_comments_hidden(id, *hidden);
    return json{{"hidden", *hidden}};
}

}  // namespace qw::automation::comments
