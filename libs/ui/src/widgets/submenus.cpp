/*
 * Draws menus in immediate mode and turns a click into a value in the caller's slot. Nothing here
 * applies an edit: the status and colour menus build an engine edit from page and index, while the
 * stamp menu stores a bare index. In a frame without a click the slot is left as it was, so the
 * caller has to empty it after taking the value.
 */
#include "widgets/submenus.hpp"

#include <imgui.h>

#include <string>

#include "widgets/widgets.hpp"

namespace qw::ui {
namespace comments {

using annot::ReviewState;

const std::array<std::pair<std::string_view, ReviewState>, 5> STATUS_ENTRIES = {{
    {"None", ReviewState::None},
    {"Accepted", ReviewState::Accepted},
    {"Cancelled", ReviewState::Cancelled},
    {"Completed", ReviewState::Completed},
    {"Rejected", ReviewState::Rejected},
}};

engine::EditOp status_edit(std::uint64_t page, std::uint64_t index, std::string_view author, ReviewState state) {
    // The author is copied into the edit, which can therefore outlive the view passed in.
    return engine::SetReviewState{page, index, state, std::string(author)};
}

engine::EditOp colour_edit(std::uint64_t page, std::uint64_t index, const std::array<double, 3>& colour) {
    engine::CommentStyle style;
    // Only the colour is set; the other style fields keep their defaults.
    style.colour = colour;
    return engine::SetCommentStyle{page, index, style};
}

void card_status_menu(std::optional<engine::EditOp>& slot, std::uint64_t page, std::uint64_t index,
                      std::string_view author) {
    // The label is copied to a std::string because a string_view promises no terminating null; the
    // temporary lives until the call returns.
    for (const auto& [label, state] : STATUS_ENTRIES)
        if (widgets::menu_item(std::string(label).c_str())) {
            slot = status_edit(page, index, author, state);
            ImGui::CloseCurrentPopup();
        }
}

void status_submenu_button(std::optional<engine::EditOp>& slot, std::uint64_t page, std::uint64_t index,
                           std::string_view author) {
    card_status_menu(slot, page, index, author);
}

void comment_submenus(bool editable, std::optional<engine::EditOp>& slot, std::uint64_t page, std::uint64_t index,
                      std::string_view author, std::optional<std::array<double, 3>> colour) {
    // Must be matched by EndDisabled on every path, so it stays outside the menu conditions.
    ImGui::BeginDisabled(!editable);
    if (widgets::begin_menu("Set status")) {
        status_submenu_button(slot, page, index, author);
        // Called only when begin_menu returned true, inside its branch.
        widgets::end_menu();
    }
    if (widgets::begin_menu("Colour")) {
        colour_submenu_button(colour, slot, page, index);
        widgets::end_menu();
    }
    ImGui::EndDisabled();
}

void colour_submenu_button(std::optional<std::array<double, 3>> current, std::optional<engine::EditOp>& slot,
                           std::uint64_t page, std::uint64_t index) {
    // An empty result means no pick this frame, and the slot stays untouched.
    if (const auto picked = widgets::colour_swatches(current)) {
        slot = colour_edit(page, index, *picked);
        ImGui::CloseCurrentPopup();
    }
}

}  // namespace comments

namespace stamps_ui {

void delete_stamp_menu(std::optional<std::size_t>& slot, std::size_t stamp) {
    if (widgets::menu_item("Delete stamp")) {
        // Index 0 is a valid choice; test the optional for a value, not the number.
        slot = stamp;
        ImGui::CloseCurrentPopup();
    }
}

}  // namespace stamps_ui
}  // namespace qw::ui
