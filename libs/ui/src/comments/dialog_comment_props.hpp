// The comment properties dialog: its record, its Appearance, General and Review History tabs and its run.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "comments/comment_list.hpp"
#include "core/property_edits.hpp"
#include "dialogs/dialog_kit.hpp"
#include <string_view>

namespace qw::ui::comments {

// The dialog's record while it is open; the property edits build their edit from it.
std::shared_ptr<CommentPropsState>& comment_props(App& app);
const std::shared_ptr<CommentPropsState>& comment_props(const App& app);

// Opens the comment properties dialog on the active document's comment.
void edit_comment(App& app, std::uint64_t page, std::uint64_t index);
// "Accepted — Ann  2024-01-02 09:00" for each review reply of the comment, in document order.
std::vector<std::string> review_history(std::span<const Comment> list, const Comment& comment);
// The dialog's body on the dialog layer; OK sets the outcome's request.
void properties_dialog(App& app, dialogs::DialogOutcome& out);
// OK: the changes as one edit or one batch; nothing without a change.
void run_comment_props(App& app);

}  // namespace qw::ui::comments

