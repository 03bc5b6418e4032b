/*
 * Draws comment cards in immediate mode and turns clicks and typing into requests instead of
 * changing the comments. comment_card runs header, date, body, replies and composer in that order
 * over one shared Card. The header must come first, because it stores controls_left, which limits
 * both the date and the click rectangle. Save, Post and the checkmark button each put an engine
 * operation in Card::edit. Text being typed lives in the panel state, so it survives from frame to
 * frame.
 */
#include "comments/comment_card.hpp"

#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/annot/edit.hpp"
#include "quirewell/cos/unicode.hpp"
#include "shell/side_panel.hpp"
#include "widgets/icons.hpp"
#include "widgets/fitted.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::comments_panel {

namespace {

using theme::Colour;
using theme::Family;

// Subtypes outside the table, such as "Text", get the speech bubble.
std::string_view kind_icon(std::string_view subtype) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kIcons = {{
        {"Ink", "pencil"},         {"Line", "move-right"},       {"Squiggly", "spline"},
        {"FreeText", "type"},      {"PolyLine", "pen-tool"},     {"Polygon", "pen-tool"},
        {"Highlight", "highlighter"}, {"Underline", "underline"}, {"StrikeOut", "strikethrough"},
        {"FileAttachment", "paperclip"}, {"Stamp", "stamp"},     {"Caret", "text-select"},
        {"Square", "square"},      {"Circle", "circle"},         {"Redact", "rectangle-horizontal"},
    }};
    for (const auto& [name, icon] : kIcons)
        if (name == subtype) return icon;
    return "message-square-text";
}

// First letters of the first two words, upper-cased; "?" without words.
std::string initials(std::string_view author) {
    std::string out;
    std::size_t at = 0;
    bool in_word = false;
    int words = 0;
    while (at < author.size() && words < 2) {
        const cos::Utf8Step step = cos::utf8_step(author, at);
        const bool space = cos::is_white_space(step.value);
        if (!space && !in_word) {
            std::string piece;
            cos::append_utf8(piece, step.value);
            for (char& c : piece)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            out += piece;
            ++words;
        }
        in_word = !space;
        at += step.length;
    }
    return out.empty() ? "?" : out;
}

// The round badge with an icon or initials.
void avatar(const theme::Palette& p, std::optional<std::string_view> icon, std::optional<std::string_view> letters,
            Colour tint) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({26, 26});
    const ImVec2 centre{at.x + 13, at.y + 13};
    const std::uint8_t grey = p.dark ? 85 : 216;
    ImGui::GetWindowDrawList()->AddCircleFilled(centre, 12, theme::to_u32({grey, grey, grey, 255}));
    if (icon) {
        // On the light badge a bright tint would hardly show, so it is scaled to 55%. Yellow {255,
        // 255, 0} has a luminance of about 237, above 150, and becomes {140, 140, 0}.
        if (!p.dark && 0.2126 * tint.r + 0.7152 * tint.g + 0.0722 * tint.b > 150)
            tint = {static_cast<std::uint8_t>(tint.r * 0.55), static_cast<std::uint8_t>(tint.g * 0.55),
                    static_cast<std::uint8_t>(tint.b * 0.55), 255};
        icons::icon_image(centre.x - 7, centre.y - 7, centre.x + 7, centre.y + 7, *icon, tint, 13);
    }
    if (letters) {
        const float w = widgets::text_width(*letters, Family::SemiBold, 10.5f);
        widgets::draw_text(centre.x - w / 2, centre.y - 6.5f, *letters, Family::SemiBold, 10.5f, p.text);
    }
}

// A one-line text cut with an ellipsis to the width.
std::string fitted(std::string_view text, Family family, float size, float width) {
    std::string line(text.substr(0, text.find('\n')));
    if (line.size() < text.size()) line += "\u2026";
    return widgets::fitted_text(line, family, size, width);
}

// Slants the glyphs drawn since vertex `first`, each about its own foot: the italics of a comment
// without text, as the interface's faces have no italic.
void slant_since(int first) {
    constexpr float kSlant = 0.2f;  // about 11 degrees
    ImVector<ImDrawVert>& v = ImGui::GetWindowDrawList()->VtxBuffer;
    for (int q = first; q + 3 < v.Size; q += 4) {  // four corners to a glyph
        const float foot = std::max({v[q].pos.y, v[q + 1].pos.y, v[q + 2].pos.y, v[q + 3].pos.y});
        for (int k = q; k < q + 4; ++k) v[k].pos.x += (foot - v[k].pos.y) * kSlant;
    }
}

// A wrap position of 0 wraps at the right edge of the window's content region.
void wrapped_label(std::string_view text, Family family, float size, Colour colour) {
    ImGui::PushTextWrapPos(0.0f);
    panels::styled_label(text, family, size, colour);
    ImGui::PopTextWrapPos();
}

// A status outside the four draws nothing, not even the spacer, as the gap is added only after a
// match.
void status_chip(std::string_view status) {
    struct Chip {
        std::string_view name, icon;
        Colour colour;
    };
    static constexpr std::array<Chip, 4> kChips = {{
        {"Accepted", "thumbs-up", {45, 157, 91, 255}},
        {"Rejected", "thumbs-down", {211, 47, 47, 255}},
        {"Completed", "check", {45, 157, 91, 255}},
        {"Cancelled", "circle-x", {142, 142, 142, 255}},
    }};
    for (const Chip& chip : kChips) {
        if (chip.name != status) continue;
        ImGui::Dummy({0, 4});
        const ImVec2 at = ImGui::GetCursorScreenPos();
        icons::icon_image(at.x, at.y, at.x + 14, at.y + 14, chip.icon, chip.colour, 13);
        ImGui::Dummy({16, 14});
        ImGui::SameLine();
        panels::styled_label(chip.name, Family::Medium, 11.5f, chip.colour);
        return;
    }
}

// A 16-point icon with its hover text, at (x, top).
void state_icon(std::string_view name, std::string_view icon, Colour tint, float size, float x, float top) {
    Node n;
    n.role = Role::Image;
    n.label = std::string(name);
    widgets::clickable(fmt::format("##{}", name), 16, 16, std::move(n), name);
    icons::icon_image(x + 2, top + 2, x + 18, top + 18, icon, tint, size);
}

// Leaves the cursor below a row 26 high, and the left end of the controls in c.controls_left.
void card_header(Card& c) {
    const theme::Palette& p = c.palette;
    const float left = ImGui::GetCursorScreenPos().x;
    const float right = left + ImGui::GetContentRegionAvail().x - 8;
    const float top = ImGui::GetCursorScreenPos().y;
    avatar(p, kind_icon(c.comment.subtype), std::nullopt, c.accent);
    ImGui::SameLine();
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, top + 5});
    panels::styled_label(c.comment.author.value_or("Unknown author"), Family::SemiBold, 12, p.text);
    // The controls, right to left.
    float x = right;
    // Each call takes the next slot to the left and then a gap of 2. With right at 300, two
    // 22-wide buttons start at 278 and 254, and x ends at 252.
    auto place = [&](float w) {
        x -= w;
        ImGui::SetCursorScreenPos({x, top + 2});
        x -= 2;
    };
    // A selected card that can be commented on offers the checkmark as a toggle; other cards show
    // a plain icon, and only when marked.
    if (c.selected && c.can_comment) {
        place(22);
        const widgets::Response more = widgets::icon_button("ellipsis", false, "More", 22);
        if (more.clicked) {
            c.open_menu = true;
            c.menu_anchor = ImRect(more.x0, more.y0, more.x1, more.y1);
        }
        place(22);
        if (widgets::icon_button("circle-check", c.marked, c.marked ? "Remove checkmark" : "Mark with checkmark", 22)
                .clicked)
            c.edit = engine::SetCheckmark{c.comment.page, c.comment.index, !c.marked, std::string(c.author)};
    } else if (c.marked) {
        place(16);
        state_icon("Marked", "circle-check", p.accent, 14, x, top);
    }
    if (c.comment.locked) {
        place(16);
        state_icon("Locked", "lock", p.text_muted, 13, x, top);
    }
    c.controls_left = x;
    // Placing the controls moved the cursor about, so it returns to the row's start and one Dummy
    // of the avatar's height carries it to the body.
    ImGui::SetCursorScreenPos({left, top});
    ImGui::Dummy({right - left, 26});
}

// Fills the gap between author and controls. The name fallback, face and size must equal those in
// card_header, or the measured width no longer fits the drawn name. With left 0, a name 80 wide
// and controls at 250, the date starts at 122 and has 124 of room; at 12 or less it is left out.
void card_date(Card& c, float left, float top) {
    if (!c.comment.modified) return;
    const float from = left + 34 + widgets::text_width(c.comment.author.value_or("Unknown author"), Family::SemiBold, 12) + 8;
    const float room = c.controls_left - from - 4;
    if (room <= 12) return;
    widgets::draw_text(from, top + 6, fitted(*c.comment.modified, Family::Proportional, 11, room), Family::Proportional,
                       11, c.palette.text_muted);
}

void card_body(Card& c) {
    const theme::Palette& p = c.palette;
    // Page and index together identify the comment being edited, so just the matching card shows
    // the editor.
    if (c.state.editing && c.state.editing->page == c.comment.page && c.state.editing->index == c.comment.index) {
        ImGui::PushID("comment-edit");
        // The focus call applies to the next widget, so it must stay directly before the input. It
        // is skipped while some item is active, so as not to pull focus from a button being
        // pressed.
        if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
        ImGui::InputTextMultiline("##editor", &c.state.editing->text, {ImGui::GetContentRegionAvail().x, 72});
        Node n;
        n.role = Role::TextInput;
        n.label = "Edit comment";
        n.value = c.state.editing->text;
        registry().record(std::move(n));
        ImGui::PopID();
        const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
        if (widgets::dialog_button("Save", true).clicked) {
            InPlaceEdit taken = std::move(*c.state.editing);
            c.state.editing.reset();
            // The text is copied into `taken` before the next line moves it into the edit; swapped
            // round, the copy would be made from a moved-from string.
            c.state.taken = TakenText{TakenText::Field::Editor, taken.page, taken.index, taken.text};
            c.edit = engine::EditComment{taken.page, taken.index, std::move(taken.text)};
            return;
        }
        ImGui::SameLine();
        if (widgets::dialog_button("Cancel", false).clicked || escape) c.state.editing.reset();
        return;
    }
    const std::string contents = c.comment.contents.value_or("");
    const bool empty = contents.empty();
    // A comment without text shows its kind instead, muted and slanted. `text` may point into
    // `contents`, which therefore has to stay alive until the label is drawn.
    const std::string_view text = empty ? comments::display_kind(c.comment) : contents;
    const Colour colour = empty ? p.text_muted : p.text;
    // Read before the label adds its vertices, so that slant_since touches this label and nothing
    // drawn earlier.
    const int first = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    if (c.selected)
        wrapped_label(text, Family::Proportional, 13, colour);
    else
        panels::styled_label(fitted(text, Family::Proportional, 13, ImGui::GetContentRegionAvail().x),
                             Family::Proportional, 13, colour);
    if (empty) slant_since(first);
    if (c.status) status_chip(*c.status);
}

void reply_row(const Card& c, const Comment& reply) {
    const theme::Palette& p = c.palette;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The line is drawn upwards from the row's top, through the gap left above it, to tie the
    // reply to what precedes it.
    ImGui::GetWindowDrawList()->AddLine({at.x + 12, at.y - 14}, {at.x + 12, at.y - 2}, theme::to_u32(p.border), 1.5f);
    avatar(p, std::nullopt, initials(reply.author.value_or("?")), p.accent);
    ImGui::SameLine();
    // The group keeps name, date and text in one column to the right of the avatar.
    ImGui::BeginGroup();
    panels::styled_label(reply.author.value_or("Reply"), Family::SemiBold, 12, p.text);
    if (reply.modified) {
        ImGui::SameLine();
        panels::styled_label(fitted(*reply.modified, Family::Proportional, 11, ImGui::GetContentRegionAvail().x),
                             Family::Proportional, 11, p.text_muted);
    }
    ImGui::Dummy({0, 2});
    wrapped_label(reply.contents.value_or(""), Family::Proportional, 12, p.text);
    ImGui::EndGroup();
}

void reply_composer(Card& c) {
    ImGui::PushID("comment-reply");
    ImGui::SetNextItemWidth(std::max(40.0f, ImGui::GetContentRegionAvail().x - 56));
    widgets::text_field("##reply", c.state.reply_text, "Add a reply");
    // Reads the last item, so it must directly follow the field. Needing Enter in the same frame
    // keeps a click elsewhere, which also deactivates the field, from posting.
    const bool enter = ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter));
    ImGui::PopID();
    ImGui::SameLine();
    const std::string trimmed = cos::trim_white_space(c.state.reply_text);
    ImGui::BeginDisabled(trimmed.empty());
    const bool post = widgets::dialog_button("Post", true).clicked;
    ImGui::EndDisabled();
    // The disabled button can't stop Enter, hence the second test for blank text. `taken` keeps
    // the text as typed, while the reply carries the trimmed copy; both are made before or apart
    // from the cleared field.
    if ((post || enter) && !trimmed.empty()) {
        c.state.taken = TakenText{TakenText::Field::Reply, c.comment.page, c.comment.index, c.state.reply_text};
        c.state.reply_text.clear();
        c.edit = engine::Reply{c.comment.page, c.comment.index, trimmed, std::string(c.author)};
    }
}

}  // namespace

// The card's contents; returns its click rectangle.
ImRect comment_card(Card& c) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    card_header(c);
    card_date(c, start.x, start.y);
    card_body(c);
    // Must be read right after card_body, before replies and composer replace the last item.
    const float body_bottom = ImGui::GetItemRectMax().y;
    for (const Comment* reply : c.thread) {
        ImGui::Dummy({0, 8});
        reply_row(c, *reply);
    }
    if (c.selected && c.can_comment) {
        ImGui::Dummy({0, 8});
        reply_composer(c);
    }
    ImGui::EndGroup();
    const ImVec2 end = ImGui::GetItemRectMax();
    const bool editing = c.state.editing && c.state.editing->page == c.comment.page &&
                         c.state.editing->index == c.comment.index;
    // The selected card leaves out its buttons, editor and composer.
    if (c.selected) return ImRect(start, {std::min(end.x, c.controls_left - 2), editing ? start.y + 26 : body_bottom});
    return ImRect(start, end);
}

void group_label(std::string_view text, const theme::Palette& p) {
    ImGui::Dummy({0, 6});
    panels::styled_label(text, Family::SemiBold, 12.5f, p.text_secondary);
}

void page_group_header(const theme::Palette& p, std::span<const render::PageInfo> pages, std::uint64_t page,
                       std::size_t count) {
    ImGui::Dummy({0, 6});
    // `page` counts from zero, so page 0 without a label reads "Page 1". An index beyond `pages`
    // falls back to the number too.
    const bool labelled = page < pages.size() && !pages[page].label.empty();
    const std::string label =
        labelled ? fmt::format("Page {}", pages[page].label) : fmt::format("Page {}", page + 1);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetTextLineHeight();
    icons::icon_image(at.x, at.y, at.x + 14, at.y + line, "chevron-down", p.text_secondary, 14);
    ImGui::Dummy({18, line});
    ImGui::SameLine(0, 0);
    panels::styled_label(label, Family::SemiBold, 12, p.text_secondary);
    const std::string number = fmt::format("{}", count);
    // Measured while the cursor is back at the line's start; after SameLine only the room beyond
    // the label would be left.
    const float right = at.x + ImGui::GetContentRegionAvail().x;
    ImGui::SameLine();
    ImGui::SetCursorScreenPos({right - widgets::text_width(number, Family::Medium, 11.5f) - 10, at.y});
    panels::styled_label(number, Family::Medium, 11.5f, p.text_muted);
    ImGui::Dummy({0, 2});
}

void comments_empty_state(const theme::Palette& p, bool can_comment) {
    panels::empty_state(p, "message-square-text", "No comments yet.");
    if (can_comment) {
        const float width = ImGui::GetContentRegionAvail().x;
        const std::string_view hint = "Pick a tool in the quick bar, or type above.";
        const float w = widgets::text_width(hint, Family::Proportional, 12);
        // Centres the hint; in a panel narrower than the text the offset stays at 0 rather than
        // going negative.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - w) / 2));
        panels::styled_label(hint, Family::Proportional, 12, p.text_muted);
    }
}

}  // namespace qw::ui::comments_panel
