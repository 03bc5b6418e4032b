// Small menus that leave their edit or index in a slot their caller owns.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "quirewell/annot/model.hpp"
#include "quirewell/engine/edit_op.hpp"

namespace qw::ui {

namespace comments {
// The status entries in menu order, with the state each stores.
extern const std::array<std::pair<std::string_view, annot::ReviewState>, 5> STATUS_ENTRIES;

// A comment's review-state edit by its page and index on the page.
engine::EditOp status_edit(std::uint64_t page, std::uint64_t index, std::string_view author, annot::ReviewState state);
// A comment's colour edit, opacity and border unchanged.
engine::EditOp colour_edit(std::uint64_t page, std::uint64_t index, const std::array<double, 3>& colour);

// The five states; a click replaces what `slot` held with the comment's status edit.
void card_status_menu(std::optional<engine::EditOp>& slot, std::uint64_t page, std::uint64_t index,
                      std::string_view author);
// The page context menu's "Set status": the same five states, the edit left in its request slot.
void status_submenu_button(std::optional<engine::EditOp>& slot, std::uint64_t page, std::uint64_t index,
                           std::string_view author);
// The colour swatches, `current` marked; a pick replaces what `slot` held with the colour edit.
void colour_submenu_button(std::optional<std::array<double, 3>> current, std::optional<engine::EditOp>& slot,
                           std::uint64_t page, std::uint64_t index);
// The page context menu's "Set status" and "Colour" submenu buttons for one comment, dimmed and
// unresponsive unless `editable`; a choice replaces what `slot` held.
void comment_submenus(bool editable, std::optional<engine::EditOp>& slot, std::uint64_t page, std::uint64_t index,
                      std::string_view author, std::optional<std::array<double, 3>> colour);
}  // namespace comments

namespace stamps_ui {
// "Delete stamp": a click stores the stamp's index.
void delete_stamp_menu(std::optional<std::size_t>& slot, std::size_t stamp);
}  // namespace stamps_ui

}  // namespace qw::ui
