/*
 * Draws the side panel as a header over one scrolling body, whose contents come from a callback.
 * Clicks mostly go into PanelRequests for the caller to act on, while the comment search field is
 * toggled directly in the view. The view also keeps each panel's scroll and the last frame drawn,
 * from which side_panel() tells a newly shown panel from one that stayed on screen. The rights
 * helpers turn a document's state into the yes or no answers that gate editing.
 */
#include "shell/side_panel.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "shell/compare_panel.hpp"
#include "shell/document_panels.hpp"
#include "comments/comments_panel.hpp"
#include "widgets/icons.hpp"
#include "shell/side_panel_lists.hpp"
#include "shell/tool_hub.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::panels {

namespace {

using theme::Family;

constexpr float kToolSize = 26;

// No permissions record means nothing is restricted, and full access overrides the bits. Otherwise
// any one of `bits` is enough, not all of them: kModify | kAssemble passes with either.
bool granted(const DocumentRights& rights, std::uint32_t bits) {
    return !rights.permissions || rights.permissions->full_access || (rights.permissions->p & bits) != 0;
}

}  // namespace

// The font is popped only if one was pushed, so ImGui's font stack stays balanced when
// theme::font() returns null and the current font is used.
void styled_label(std::string_view text, Family family, float size, theme::Colour colour) {
    ImFont* f = theme::font(family, size);
    if (f) ImGui::PushFont(f);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(colour));
    widgets::label(text);
    ImGui::PopStyleColor();
    if (f) ImGui::PopFont();
}

// With no security summary, or a pending one, `permissions` stays empty, which granted() takes as
// unrestricted.
DocumentRights document_rights(const engine::OpenDocument& doc) {
    DocumentRights out{doc.editable(), doc.read_only_reason().has_value(), std::nullopt};
    // Permissions the user is setting for the next save are the owner's own.
    if (const std::optional<engine::SecuritySummary> s = doc.security_summary(); s && !s->pending)
        out.permissions = engine::Permissions{s->permissions, s->full_access};
    return out;
}

// Unlike page_changes_allowed(), this does not look at `read_only`; only `editable` and the
// annotate permission count.
bool comments_editable(const DocumentRights& rights) {
    return rights.editable && granted(rights, engine::permission::kAnnotate);
}

bool page_changes_allowed(const DocumentRights& rights) {
    return rights.editable && !rights.read_only &&
           granted(rights, engine::permission::kModify | engine::permission::kAssemble);
}

// Either the open "form" page or the form field mode is enough, but preview overrides both. A
// "form" page remembered while the tools pane is closed does not count.
bool form_editing(bool tools_pane_open, const ToolsPage& page, const Mode& mode, bool form_preview) {
    const bool form_page = tools_pane_open && page.tool == "form";
    return (form_page || mode.kind == Mode::Kind::FormField) && !form_preview;
}

std::string_view side_panel_title(SidePanel panel) {
    // Indexed by the enumerator's value, so the order must follow SidePanel: Search is 8 and takes
    // the ninth entry. A new panel needs a title here, since at() throws past the end.
    static constexpr std::array<std::string_view, 10> kTitles = {
        "Comments", "Bookmarks", "Pages",  "Fields", "Layers", "Attachments", "Signatures", "Accessibility Checker",
        "Search",   "Compare",
    };
    return kTitles.at(static_cast<std::size_t>(panel));
}

// An empty result means the header shows no number, while a count of zero is shown as "0".
std::optional<std::size_t> side_panel_count(SidePanel panel, const engine::OpenDocument& doc,
                                            const std::optional<Comparison>& comparison) {
    const render::DocumentReport& r = doc.report();
    switch (panel) {
        case SidePanel::Comments:
            // Replies, state entries and links are left out: five annotations of which one is a
            // reply and one a link count as 3.
            return static_cast<std::size_t>(std::ranges::count_if(r.annotations, [](const render::AnnotationInfo& a) {
                return !a.in_reply_to && !a.state && a.subtype != "Link";
            }));
        case SidePanel::Pages: return r.pages.size();
        case SidePanel::Fields: return r.fields.size();
        case SidePanel::Layers: return r.layers.size();
        case SidePanel::Attachments: return r.attachments.size();
        case SidePanel::Signatures:
            return static_cast<std::size_t>(
                std::ranges::count_if(*doc.signatures(), [](const sign::SignatureStatus& s) { return s.is_signed; }));
        case SidePanel::Compare:
            // The differences are counted only for the document that is the comparison's newer
            // side; on the older one the header has no number.
            if (comparison && comparison->newer == doc.id()) return comparison->differences.size();
            return std::nullopt;
        case SidePanel::Bookmarks:
        case SidePanel::Accessibility:
        case SidePanel::Search: return std::nullopt;
    }
    return std::nullopt;
}

void side_panel(const SidePanelInputs& in, PanelRequests& requests, PanelContents contents) {
    const theme::Palette p = theme::palette();
    // `in.comparison` is dereferenced whenever there is a document, so the caller must then supply
    // it.
    side_panel_header(side_panel_title(in.panel), in.doc ? side_panel_count(in.panel, *in.doc, *in.comparison) : std::nullopt,
                      p.text_muted, in, requests);
    ImGui::Dummy({0, 6});
    ImGui::SetNextWindowSizeConstraints({64, 64}, {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()});
    // One scroll area serves every panel of every tab: each keeps its own scroll, and the Pages
    // panel opens with the current page in view.
    const auto key = static_cast<std::uint8_t>(in.panel);
    // A panel drawn without a break finds the previous frame's number and its own key in
    // `panel_place`. Anything else, such as a switch of panel or tab, or a frame not drawn, makes
    // it newly shown and sets `restore`; a panel with no kept scroll starts at 0.
    const int frame = ImGui::GetFrameCount();
    std::optional<float> restore;
    if (in.view && (in.view->panel_place.frame != frame - 1 || in.view->panel_place.panel != key)) {
        const auto kept = in.view->panel_place.scroll.find(key);
        restore = kept == in.view->panel_place.scroll.end() ? 0.0f : kept->second;
        if (in.panel == SidePanel::Pages && in.doc)
            restore = pages_opening_scroll(ImGui::GetContentRegionAvail().x, in.doc->pages(), in.view->current_page,
                                           *restore, ImGui::GetContentRegionAvail().y);
        // The -1 leaves the horizontal scroll as it is.
        ImGui::SetNextWindowScroll({-1.0f, *restore});
    }
    // BeginChild() reads the background colour, so it is popped straight after and child windows
    // inside the contents keep the theme's own.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("##side_panel_body", {0, 0});
    ImGui::PopStyleColor();
    contents(in, requests);
    if (in.view) {
        PanelPlace& place = in.view->panel_place;
        // On the opening frame GetScrollY() may still be limited by the previous body's height, so
        // the wanted value is kept instead: a panel left at 400 is not recorded as 150 because the
        // last body was short.
        place.scroll[key] = restore.value_or(ImGui::GetScrollY());
        place.panel = key;
        place.frame = frame;
    }
    // Again once this body's height is known: the scroll above was held to the last body's.
    if (restore) ImGui::SetScrollY(*restore);
    // ImGui requires EndChild() whatever BeginChild() returned, so the contents callback must not
    // leave the child window open or closed differently than it found it.
    ImGui::EndChild();
}

void side_panel_header(std::string_view title, std::optional<std::size_t> count, theme::Colour badge,
                       const SidePanelInputs& in, PanelRequests& requests) {
    const theme::Palette p = theme::palette();
    // The right edge is taken before anything is drawn, because the title and count move the
    // cursor that the remaining width is measured from.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    const float y = ImGui::GetCursorPosY();
    ImGui::SetCursorPosY(y + 4);
    styled_label(title, Family::SemiBold, 15.5f, p.text);
    if (count) {
        ImGui::SameLine();
        ImGui::SetCursorPosY(y + 6);
        styled_label(fmt::format("{}", *count), Family::Medium, 13, badge);
    }
    ImGui::SameLine();
    const float end_y = ImGui::GetCursorPosY();
    ImGui::SetCursorPos({right, y});
    side_panel_header_tools(in, requests);
    // The next content starts below the 26-point buttons even though the title's line is shorter.
    ImGui::SetCursorPosY(std::max(end_y, y + kToolSize));
    ImGui::NewLine();
}

// Expects the cursor at the header's top right corner and works leftwards, so the order of calls
// is the order from the right. With the edge at 300, "Close" starts at 274 and, after the 2-point
// gap, the next button at 246.
void side_panel_header_tools(const SidePanelInputs& in, PanelRequests& requests) {
    const float y = ImGui::GetCursorPosY();
    float x = ImGui::GetCursorPosX();
    // Each tool is placed to the left of the one drawn before it.
    auto tool = [&](std::string_view icon, bool selected, std::string_view hover) {
        x -= kToolSize;
        ImGui::SetCursorPos({x, y});
        const bool clicked = widgets::icon_button(icon, selected, hover, kToolSize).clicked;
        x -= 2;
        return clicked;
    };
    if (tool("x", false, "Close")) requests.close = true;
    if (in.panel == SidePanel::Comments && in.view) {
        if (tool("search", in.view->comment_search.has_value(), "Search comments")) {
            // Whether the optional holds a value marks the search as open, even with empty text;
            // closing it discards what was typed.
            if (in.view->comment_search)
                in.view->comment_search.reset();
            else
                in.view->comment_search.emplace();
            in.view->focus_comment_search = true;
        }
        if (in.doc) {
            ImGui::SetCursorPos({x, y});
            const comments_panel::ListedView& listed = comments_panel::listed_view(*in.doc, *in.view);
            if (auto command =
                    comments_panel::sort_and_filter(listed.list, *in.view, in.doc->render_options().comments_hidden))
                requests.tool = std::move(command);
        }
    }
    if (in.panel == SidePanel::Bookmarks && in.doc) {
        // Without an outline there is nothing to expand, so the options button is not drawn and
        // the next button takes its place.
        if (!in.doc->report().outline.empty()) {
            if (tool("ellipsis", false, "Bookmark options")) ImGui::OpenPopup("##bookmark_options");
            if (widgets::begin_popup("##bookmark_options")) {
                bookmark_options_menu(requests.expand);
                widgets::end_popup();
            }
        }
        // The permission is tested first, so a refused button is neither drawn nor given room.
        if (in.page_changes_allowed && tool("bookmark-plus", false, with_shortcut("New bookmark", "bookmark.add")))
            requests.new_bookmark = true;
    }
}

// `expand` is written only on a click and otherwise left alone. The value is a depth: 0 closes
// every level, 1 opens the top one, and the largest integer exceeds any real nesting.
void bookmark_options_menu(std::optional<std::uint64_t>& expand) {
    static constexpr std::array<std::pair<const char*, std::uint64_t>, 3> kEntries = {{
        {"Expand all bookmarks", std::numeric_limits<std::uint64_t>::max()},
        {"Expand top-level bookmarks", 1},
        {"Collapse all bookmarks", 0},
    }};
    // An empty item 200 points wide keeps the popup at least that wide.
    ImGui::Dummy({200, 0});
    for (const auto& [label, depth] : kEntries)
        if (widgets::menu_item(label)) {
            expand = depth;
            ImGui::CloseCurrentPopup();
        }
}

void empty_state(const theme::Palette& palette, std::string_view icon, std::string_view message) {
    ImGui::Dummy({0, 40});
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    icons::icon_image(at.x + width / 2 - 18, at.y, at.x + width / 2 + 18, at.y + 36, icon, palette.text_muted, 36);
    // Reserves the icon's height plus an 8-point gap, so the message starts below it.
    ImGui::Dummy({width, 36 + 8});
    const float text_w = widgets::text_width(message, Family::Proportional, 13);
    // Centres the message: 180 points of text in a width of 300 is indented by 60. Text wider than
    // the panel starts at the left edge, as the maximum stops a negative indent.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - text_w) / 2));
    styled_label(message, Family::Proportional, 13, palette.text_secondary);
}

}  // namespace qw::ui::panels
