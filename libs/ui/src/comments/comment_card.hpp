// The comment cards of the Comments panel: a card's header, body, replies and reply field, and the
// group headers and empty state around them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "quirewell/engine/edit_op.hpp"
#include "comments/comment_list.hpp"
#include "comments/comments_panel_state.hpp"
#include "widgets/theme.hpp"

namespace qw::ui::comments_panel {

// Everything the card reads and writes.
struct Card {
    const theme::Palette& palette;
    const Comment& comment;
    theme::Colour accent;
    bool selected = false;
    bool can_comment = false;
    bool marked = false;
    std::optional<std::string> status;
    std::vector<const Comment*> thread;
    std::string_view author;
    PanelState& state;
    std::optional<engine::EditOp> edit;
    bool open_menu = false;
    std::optional<ImRect> menu_anchor;
    float controls_left = 0;
};

// Draws one card and returns the rectangle a click selects it by.
ImRect comment_card(Card& c);

void group_label(std::string_view text, const theme::Palette& p);
void page_group_header(const theme::Palette& p, std::span<const render::PageInfo> pages, std::uint64_t page,
                       std::size_t count);
void comments_empty_state(const theme::Palette& p, bool can_comment);

}  // namespace qw::ui::comments_panel
