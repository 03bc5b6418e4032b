/*
 * Draws the Comments panel and turns what the user does there into edits and requests. show draws
 * the search field, the new comment field and the cards from a ListedView, and returns at most one
 * edit for the caller to apply. Requests that need the whole App are parked in PanelState, and
 * finish_frame carries them out after the edit has been tried. finish_frame also puts typed text
 * back if that edit failed. Comments are named by page and index throughout, so such a reference
 * holds only while the numbering stays the same.
 */
#include "comments/comments_panel.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/annot/edit.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/session.hpp"
#include "shell/annotation_bar.hpp"
#include "comments/comment_card.hpp"
#include "comments/dialog_comment_props.hpp"
#include "comments/comment_tool_style.hpp"
#include "widgets/icons.hpp"
#include "shell/side_panel.hpp"
#include "widgets/submenus.hpp"
#include "widgets/fitted.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::comments_panel {

namespace {

using theme::Colour;
using theme::Family;

constexpr Colour kSelectedBar{1, 101, 221, 255};

Colour opaque(const std::array<float, 3>& c) {
    auto channel = [](float v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255));
    };
    return {channel(c[0]), channel(c[1]), channel(c[2]), 255};
}

// The comment tool that makes comments like this one.
std::optional<CommentTool> tool_of(const render::AnnotationInfo& c) {
    const std::string_view s = c.subtype;
    if (s == "Text") return CommentTool::Note;
    if (s == "FreeText") return c.intent == "FreeTextCallout" ? CommentTool::Callout : CommentTool::Freetext;
    if (s == "Highlight") return CommentTool::Highlight;
    if (s == "Underline") return CommentTool::Underline;
    if (s == "StrikeOut") return CommentTool::Strikeout;
    if (s == "Squiggly") return CommentTool::Squiggly;
    if (s == "Ink") return CommentTool::Ink;
    if (s == "Line") return CommentTool::Line;
    if (s == "Square") return CommentTool::Square;
    if (s == "Circle") return CommentTool::Circle;
    if (s == "Polygon") return c.intent == "PolygonCloud" ? CommentTool::Cloud : CommentTool::Polygon;
    if (s == "PolyLine") return CommentTool::Polyline;
    if (s == "Caret") return CommentTool::Caret;
    if (s == "FileAttachment") return CommentTool::Attach;
    return std::nullopt;
}

bool same(const std::optional<CommentRef>& selected, const Comment& c) {
    return selected && selected->page == c.page && selected->index == c.index;
}

void filter_checkbox(std::vector<std::string>& hidden, std::string_view value, std::string_view label) {
    bool shown = std::ranges::find(hidden, value) == hidden.end();
    // ImGui takes the text after ## into the id without showing it, so the id still tells entries
    // apart when their labels are equal.
    const std::string id = fmt::format("{}##{}", label, value);
    // The lists hold what is hidden, so a value that turns up for the first time is shown until it
    // is unticked.
    if (widgets::check_box(id.c_str(), shown)) set_hidden(hidden, value, shown);
}

}  // namespace

// Places the note 44 units from the right edge and 24 from the top of the page as displayed. u and
// v are fractions from the displayed top left, which the rotation then maps back to the unrotated
// box. An unrotated 612 by 792 page whose box starts at 0, 0 gives x 568 and y 768. Shown at 90
// degrees as 792 by 612, it gives x 24 and y 748, which is near the top right once turned.
std::array<double, 2> note_anchor(const render::PageInfo& page) {
    const double w = page.size[0], h = page.size[1];
    // Clamped, so a page smaller than the margins keeps the note on it.
    double u = std::clamp((w - 44) / std::max(w, 0.001), 0.0, 1.0);
    double v = std::clamp(24 / std::max(h, 0.001), 0.0, 1.0);
    switch (page.rotation) {
        // std::pair copies both values before the assignment, so changing u cannot disturb the
        // value worked out for v.
        case 90: std::tie(u, v) = std::pair(v, 1 - u); break;
        case 180: std::tie(u, v) = std::pair(1 - u, 1 - v); break;
        case 270: std::tie(u, v) = std::pair(1 - v, u); break;
        default: break;
    }
    const auto& [x0, y0, x1, y1] = page.box;
    // PDF y grows upwards while v counts down from the top, so v is taken off y1.
    return {x0 + (x1 - x0) * u, y1 - (y1 - y0) * v};
}

std::optional<engine::AddComment> new_note(std::string_view text, std::span<const render::PageInfo> pages,
                                           std::uint64_t current_page, const Defaults& defaults) {
    std::string trimmed = cos::trim_white_space(text);
    // The test for no pages must stay ahead of the next line, where size() - 1 would wrap round to
    // a huge number.
    if (trimmed.empty() || pages.empty()) return std::nullopt;
    // A current page past the end, as after pages were removed, falls back to the last page.
    const std::uint64_t page = std::min<std::uint64_t>(current_page, pages.size() - 1);
    annot::NewComment comment;
    comments::apply_tool_style(comment, defaults.styles, CommentTool::Note);
    comment.contents = std::move(trimmed);
    comment.author = std::string(defaults.author);
    const auto [x, y] = note_anchor(pages[page]);
    comment.kind = annot::StickyNote{annot::NoteIcon{}, annot::Point{x, y}};
    comment.page = page;
    return engine::AddComment{std::move(comment)};
}

// Copies the comment's colour alone into its tool's style; comment_appearance takes opacity and
// width as well. The returned text is the message to show, and nothing is returned for a comment
// that has no matching tool.
std::optional<std::string> make_default(const Comment& comment, std::vector<CommentToolStyle>& styles) {
    const std::optional<CommentTool> kind = comments::markup_kind_of(comment);
    if (!kind) return std::nullopt;
    const auto style = std::ranges::find(styles, *kind, &CommentToolStyle::tool);
    if (style != styles.end() && comment.color)
        style->colour = {(*comment.color)[0], (*comment.color)[1], (*comment.color)[2]};
    // The table is indexed by the enum's value, so its entries must stay in the order of
    // CommentTool.
    return fmt::format("New {} comments will look like this one",
                       cos::to_lower(COMMENT_TOOL_ENTRIES[static_cast<std::size_t>(*kind)].name));
}

void options_menu(SortKey& sort, bool comments_hidden, std::optional<std::string>& command) {
    ImGui::Dummy({220, 0});
    widgets::label("Sort by");
    // The position here is cast to and from SortKey, so both must keep the same order; a new key
    // needs its name in the same place.
    static constexpr std::array<std::string_view, 5> kSorts = {"Page", "Author", "Date", "Type", "Colour"};
    for (std::size_t i = 0; i < kSorts.size(); ++i)
        if (widgets::menu_item(std::string(kSorts[i]).c_str(), nullptr, static_cast<std::size_t>(sort) == i)) {
            sort = static_cast<SortKey>(i);
            ImGui::CloseCurrentPopup();
        }
    ImGui::Separator();
    const std::array<std::pair<std::string_view, std::string_view>, 4> commands = {{
        {comments_hidden ? "Show all comments" : "Hide all comments", "comment.hide_all"},
        {"Create PDF comment summary\u2026", "comment.summarize"},
        {"Export all to data file\u2026", "comment.export"},
        {"Import comments\u2026", "comment.import"},
    }};
    for (const auto& [label, id] : commands)
        if (widgets::menu_item(std::string(label).c_str())) {
            // The menu runs nothing itself: the chosen command's id travels back through
            // sort_and_filter for the caller to run.
            command = std::string(id);
            ImGui::CloseCurrentPopup();
        }
}

void filter_menu(const FilterChoices& choices, CommentFilter& filter) {
    ImGui::Dummy({200, 0});
    widgets::label("Type");
    for (const std::string& kind : choices.kinds) filter_checkbox(filter.hidden_kinds, kind, kind);
    ImGui::Separator();
    widgets::label("Author");
    // Comments without an author are filtered under the empty string; just the label is replaced.
    for (const std::string& author : choices.authors)
        filter_checkbox(filter.hidden_authors, author, author.empty() ? "Unknown author" : author);
    ImGui::Separator();
    widgets::label("Status");
    for (const char* status : {"None", "Accepted", "Rejected", "Cancelled", "Completed"})
        filter_checkbox(filter.hidden_statuses, status, status);
    ImGui::Separator();
    widgets::label("Colour");
    for (const ColourChoice& colour : choices.colours) {
        filter_checkbox(filter.hidden_colours, colour.key, colour_label(colour));
        if (colour.colour) {
            ImGui::SameLine();
            // Drawing into the draw list takes up no layout space, so the Dummy below reserves the
            // swatch's 12 by 16 pixels.
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImGui::GetWindowDrawList()->AddRectFilled({at.x, at.y + 4}, {at.x + 12, at.y + 16},
                                                      theme::to_u32(opaque(*colour.colour)), 2);
            ImGui::Dummy({12, 16});
        }
    }
    ImGui::Separator();
    widgets::label("Checkmark");
    for (const char* check : {"Checked", "Unchecked"}) filter_checkbox(filter.hidden_checks, check, check);
    if (filter.active()) {
        ImGui::Separator();
        if (widgets::menu_item("Show all")) filter.clear();
    }
}

// Draws the menu of the selected card. Changes to the document go into m.slot, which show passes
// as the card's edit and returns to its caller. Editing and the dialog requests go into the panel
// state instead, because they change the interface first.
void card_menu(CardMenu m) {
    const Comment& c = m.comment;
    ImGui::Dummy({160, 0});
    if (widgets::menu_item("Edit")) {
        // Starts the editor from a copy of the text, so the document stays unchanged until the
        // edit is handed over.
        m.state.editing = InPlaceEdit{c.page, c.index, c.contents.value_or("")};
        ImGui::CloseCurrentPopup();
    }
    if (widgets::begin_menu("Set status")) {
        comments::card_status_menu(m.slot, c.page, c.index, m.author);
        widgets::end_menu();
    }
    if (widgets::menu_item(m.marked ? "Remove checkmark" : "Mark with checkmark")) {
        m.slot = engine::SetCheckmark{c.page, c.index, !m.marked, std::string(m.author)};
        ImGui::CloseCurrentPopup();
    }
    if (widgets::menu_item("Copy text")) {
        ImGui::SetClipboardText(c.contents.value_or("").c_str());
        ImGui::CloseCurrentPopup();
    }
    if (widgets::menu_item("Properties\u2026")) {
        // The dialog needs the App, which is not at hand here, so finish_frame opens it.
        m.state.properties_request = CardRef{c.page, c.index};
        ImGui::CloseCurrentPopup();
    }
    if (widgets::menu_item("Make Current Properties Default", nullptr, false,
                           comments::markup_kind_of(c).has_value())) {
        m.state.make_default_request = CardRef{c.page, c.index};
        ImGui::CloseCurrentPopup();
    }
    ImGui::Separator();
    if (widgets::menu_item("Delete", nullptr, false, !c.locked)) {
        // The selection is a page and an index. Kept after a delete, it could point at whichever
        // comment takes over that index.
        m.selected.reset();
        m.slot = engine::DeleteComment{c.page, c.index};
        ImGui::CloseCurrentPopup();
    }
}

// Lays the buttons out from right to left, so the cursor must stand at the right end of the space
// on entry. The sort and filter are changed in place, and the next listed_view call notices the
// difference and rebuilds the rows.
std::optional<std::string> sort_and_filter(std::span<const Comment> list, DocView& view, bool comments_hidden) {
    std::optional<std::string> command;
    PanelState& s = view.comments;
    const float y = ImGui::GetCursorPosY();
    float x = ImGui::GetCursorPosX();
    auto tool = [&](std::string_view icon, bool selected, std::string_view hover) {
        // With a start at x = 300, the first button lies at 274 and the second at 246: 26 for the
        // button and 2 for the gap.
        x -= 26;
        ImGui::SetCursorPos({x, y});
        const widgets::Response r = widgets::icon_button(icon, selected, hover, 26);
        x -= 2;
        return r;
    };
    const widgets::Response more = tool("ellipsis", false, "More options");
    if (more.clicked) {
        ImGui::OpenPopup("##comment_options");
        ImGui::SetNextWindowPos({more.x0, more.y1 + 2});
    }
    if (widgets::begin_popup("##comment_options")) {
        options_menu(s.sort, comments_hidden, command);
        widgets::end_popup();
    }
    const widgets::Response filter = tool("filter", s.filter.active(), "Filter comments");
    if (filter.clicked) {
        ImGui::OpenPopup("##comment_filter");
        ImGui::SetNextWindowPos({filter.x0, filter.y1 + 2});
    }
    if (widgets::begin_popup("##comment_filter")) {
        filter_menu(filter_choices(list), s.filter);  // only while the menu shows
        widgets::end_popup();
    }
    // Leaves the cursor at the left of the buttons on the same row, so the caller can see how much
    // room remains.
    ImGui::SetCursorPos({x, y});
    return command;
}

// Draws the panel's content for one frame. The result holds one edit: a card's edit replaces a new
// note made in the same frame, and a later card's replaces an earlier one's. A click on a card
// fills `jump`, which is otherwise left untouched.
std::optional<engine::EditOp> show(const theme::Palette& p, std::span<const render::PageInfo> pages,
                                   const ListedView& listed, DocView& view, const Defaults& defaults,
                                   bool can_comment, std::optional<Jump>& jump) {
    PanelState& s = view.comments;
    std::optional<engine::EditOp> result;
    if (view.comment_search) {
        if (view.focus_comment_search) {
            // Focus goes to the next widget, so this must precede the text field. Clearing the
            // flag keeps the field from grabbing the focus again in later frames.
            ImGui::SetKeyboardFocusHere();
            view.focus_comment_search = false;
        }
        ImGui::SetNextItemWidth(-1);
        widgets::text_field("##comment_search", *view.comment_search, "Search comments");
        ImGui::Dummy({0, 6});
    }
    if (can_comment) {
        ImGui::SetNextItemWidth(-1);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {8, 6});
        widgets::text_field("##add_comment", s.new_comment, "Add a comment");
        ImGui::PopStyleVar();
        // The field also deactivates when the user clicks elsewhere or presses Tab; testing for
        // Enter keeps that from making a note, and the draft stays.
        if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)))
            if (auto note = new_note(s.new_comment, pages, view.current_page, defaults)) {
                // The text is kept aside before the field is cleared, so finish_frame can restore
                // it if the edit is not applied.
                s.taken = TakenText{TakenText::Field::NewComment, 0, 0, s.new_comment};
                s.new_comment.clear();
                result = std::move(*note);
            }
        ImGui::Dummy({0, 8});
    }
    // An empty list means the document has no comments to show, while empty rows below mean that
    // the search or filter hid them.
    if (listed.list.empty()) {
        ImGui::Dummy({0, 30});
        comments_empty_state(p, can_comment);
        return result;
    }
    if (listed.rows.empty()) {
        panels::styled_label("No comments match.", Family::Proportional, 13, p.text_secondary);
        return result;
    }
    // Only cards near the view are drawn; the others take their measured (or a guessed) height.
    constexpr float kGuessedHeight = 100, kMargin = 300;
    const float width = ImGui::GetContentRegionAvail().x;
    // Text wraps differently at another width, so the measured heights no longer hold and are
    // gathered afresh.
    if (s.card_width != width) {
        s.card_heights.clear();
        s.card_width = width;
    }
    const ImRect view_rect = ImGui::GetCurrentWindow()->ClipRect;
    for (const ListedRow& row : listed.rows) {
        const Comment* comment = row.comment;
        if (row.starts_group) {
            if (listed.sort == SortKey::Page)
                page_group_header(p, pages, comment->page, listed.top_level_on(comment->page));
            else
                group_label(row.group, p);
        }
        // Page in the high half and index in the low half: page 1, index 2 gives 4294967298. Keys
        // stay distinct as long as both numbers fit in 32 bits.
        const std::uint64_t key = (comment->page << 32) ^ comment->index;
        const float top = ImGui::GetCursorScreenPos().y;
        const bool editing = s.editing && s.editing->page == comment->page && s.editing->index == comment->index;
        // The selected card is drawn even far out of view, because scrolling to it happens in the
        // drawing code below. The card being edited is drawn so that its editor keeps being
        // submitted.
        if (!same(view.selected_comment, *comment) && !editing) {
            const auto known = s.card_heights.find(key);
            const float height = known == s.card_heights.end() ? kGuessedHeight : known->second;
            if (top + height < view_rect.Min.y - kMargin || top > view_rect.Max.y + kMargin) {
                // Moves on by the height the card would take, so cards further down and the scroll
                // bar stay in place. A wrong guess is corrected once the card has been drawn.
                ImGui::SetCursorPosY(ImGui::GetCursorPosY() + height);
                continue;
            }
        }
        const std::span<const Comment* const> rs = listed.replies.replies(*comment);
        Card card{p,
                  *comment,
                  comment->color ? opaque(*comment->color) : p.accent,
                  same(view.selected_comment, *comment),
                  can_comment,
                  checkmark(rs),
                  review_status(rs),
                  thread(rs),
                  defaults.author,
                  s,
                  std::nullopt,
                  false,
                  std::nullopt,
                  0};
        // Cards use the same widget names, so page and index go on the id stack to keep their
        // buttons, fields and popups apart. Both are popped at the end of the loop body.
        ImGui::PushID(static_cast<int>(comment->page));
        ImGui::PushID(static_cast<int>(comment->index));
        ImDrawList* draw = ImGui::GetWindowDrawList();
        // The background needs the card's height, known only once its content is drawn. The
        // content therefore goes into channel 1 and the background into channel 0 afterwards, and
        // merging puts the background underneath.
        draw->ChannelsSplit(2);
        draw->ChannelsSetCurrent(1);
        const ImVec2 frame_start = ImGui::GetCursorScreenPos();
        // The group turns the whole content into one item, so GetItemRectMax further down gives
        // the card's lower edge and not that of its last widget.
        ImGui::BeginGroup();
        ImGui::Dummy({0, 10});
        ImGui::Indent(10);
        ImRect click = comment_card(card);
        ImGui::Unindent(10);
        ImGui::Dummy({0, 10});
        ImGui::EndGroup();
        const float right = frame_start.x + ImGui::GetContentRegionAvail().x;
        const ImRect frame(frame_start, {right, ImGui::GetItemRectMax().y});
        draw->ChannelsSetCurrent(0);
        if (card.selected) {
            const Colour h = p.hover;
            // Takes 70 percent of the value and adds 0.5 so that the cast rounds: 101 gives 71.2,
            // stored as 71. Alpha is reduced too.
            auto dim = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(v * 0.7 + 0.5, 0.0, 255.0)); };
            draw->AddRectFilled(frame.Min, frame.Max, theme::to_u32({dim(h.r), dim(h.g), dim(h.b), dim(h.a)}), 6);
            draw->AddRectFilled(frame.Min, {frame.Min.x + 4, frame.Max.y}, theme::to_u32(kSelectedBar), 6,
                                ImDrawFlags_RoundCornersLeft);
        }
        draw->ChannelsMerge();
        // The request is dropped once it has been served, so the user can scroll away again. While
        // the selected comment is not among the rows, the request stays pending.
        if (card.selected && view.scroll_to_comment) {
            view.scroll_to_comment = false;
            ImGui::SetScrollHereY(0.5f);
        }
        draw->AddLine({frame.Min.x + 10, frame.Max.y + 2}, {frame.Max.x - 10, frame.Max.y + 2}, theme::to_u32(p.divider));
        ImGui::Dummy({0, 5});
        // The click area is placed over content already drawn, so the position below the card is
        // saved here and restored after it.
        const ImVec2 after = ImGui::GetCursorScreenPos();
        // Clicks on the card.
        if (!card.selected) click = frame;
        ImGui::SetCursorScreenPos(click.Min);
        const std::string_view kind = comments::display_kind(*comment);
        const std::string hover = fmt::format("{} \u2014 click to show it on the page", kind);
        Node n;
        n.role = Role::Button;
        n.label = hover;
        n.selected = card.selected;
        ImGui::SetItemAllowOverlap();
        const widgets::Response r =
            widgets::clickable("card", std::max(1.0f, click.GetWidth()), std::max(1.0f, click.GetHeight()), n, hover);
        if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (r.clicked) {
            view.selected_comment = CommentRef{comment->page, static_cast<std::size_t>(comment->index)};
            // The reply draft belongs to the card that was selected, so it must not carry over to
            // another comment.
            s.reply_text.clear();
            jump = Jump{comment->page, comment->rect};
        }
        if (can_comment && r.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
            s.editing = InPlaceEdit{comment->page, comment->index, comment->contents.value_or("")};
        ImGui::SetCursorScreenPos(after);
        ImGui::Dummy({0, 0});
        // The card menu.
        if (card.open_menu) {
            // Opened inside the card's id scope, so the same popup name gives each card a menu of
            // its own. begin_popup below has to run in that same scope to find it.
            ImGui::OpenPopup("card-menu");
            if (card.menu_anchor) ImGui::SetNextWindowPos({card.menu_anchor->Min.x, card.menu_anchor->Max.y + 2});
        }
        if (widgets::begin_popup("card-menu")) {
            // The menu belongs to the selected card: it goes when the card is deselected.
            if (card.selected)
                card_menu({*comment, card.marked, defaults.author, card.edit, s, view.selected_comment});
            else
                ImGui::CloseCurrentPopup();
            widgets::end_popup();
        }
        ImGui::PopID();
        ImGui::PopID();
        // Runs from the card's top to the next card's start, including the divider and spacing.
        // The stepping over above needs this full distance, or the list would shift as cards leave
        // the view.
        s.card_heights[key] = ImGui::GetCursorScreenPos().y - top;
        if (card.edit) result = std::move(card.edit);
    }
    ImGui::Dummy({0, 0});  // the scroll range reaches the last card stepped over
    return result;
}

// Makes a comment's colour, opacity and border width the defaults of its tool. It looks the
// annotation up in the report for the tool and reads the details from the editable document.
// Replies are left out, and the early returns come before a style is touched, so a failed lookup
// changes nothing.
void comment_appearance(App& app, std::uint64_t page, std::uint64_t index) {
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return;
    const engine::OpenDocument* doc = app.active_document();
    if (!doc || !doc->edit_state()) return;
    const auto& all = doc->report().annotations;
    const auto it = std::ranges::find_if(
        all, [&](const render::AnnotationInfo& a) { return a.page == page && a.index == index && !a.in_reply_to; });
    if (it == all.end()) return;
    const auto tool = tool_of(*it);
    const auto details = annot::comment_details(doc->edit_state()->document, page, index);
    if (!tool || !details) return;
    auto style = std::ranges::find(app.comments.comment_styles, *tool, &CommentToolStyle::tool);
    if (style == app.comments.comment_styles.end()) {
        app.comments.comment_styles.push_back(CommentToolStyle{*tool, std::nullopt, {1.0, 0.82, 0.0}, 1.0, 1.0});
        // push_back may move the vector's storage, so the iterator is taken again and not reused.
        style = app.comments.comment_styles.end() - 1;
    }
    // A comment may lack a colour or a border width, and the tool then keeps the one it had.
    // Opacity always has a value and is always copied.
    if (details->colour) style->colour = {(*details->colour)[0], (*details->colour)[1], (*details->colour)[2]};
    style->opacity = details->opacity;
    if (details->border_width) style->width = *details->border_width;
    app.post(fmt::format("New {} comments will look like this one",
                         cos::to_lower(COMMENT_TOOL_ENTRIES[static_cast<std::size_t>(*tool)].name)));
}

// Must run after the edit returned by show has been tried. edit_applied is empty when there was no
// edit, true when it was applied and false when it failed; only false brings the text back.
void finish_frame(App& app, std::optional<bool> edit_applied) {
    if (!app.active_tab || *app.active_tab >= app.tabs.size()) return;
    DocView& view = *app.active_view();
    PanelState& s = view.comments;
    // exchange empties the slot whatever the outcome, so text from a successful edit cannot
    // reappear after a later failure.
    if (std::optional<TakenText> taken = std::exchange(s.taken, std::nullopt); taken && edit_applied == false) {
        switch (taken->field) {
            case TakenText::Field::NewComment: s.new_comment = std::move(taken->text); break;
            case TakenText::Field::Reply: s.reply_text = std::move(taken->text); break;
            case TakenText::Field::Editor:
                // The editor was already closed when its text was handed over, so it is opened
                // again on the same comment with what the user typed.
                s.editing = InPlaceEdit{taken->page, taken->index, std::move(taken->text)};
                break;
        }
    }
    // Taking the request out of the state first makes it run once and not again in the next frame.
    if (const std::optional<CardRef> ref = std::exchange(s.properties_request, std::nullopt))
        comments::edit_comment(app, ref->first, ref->second);
    // The whole appearance, as the page's menu takes it.
    if (const std::optional<CardRef> ref = std::exchange(s.make_default_request, std::nullopt))
        comment_appearance(app, ref->first, ref->second);
}

}  // namespace qw::ui::comments_panel
