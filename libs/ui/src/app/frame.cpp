// The window's frame: its regions in order, the side panel's requests, the dialog layer and the
// notice toast.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include <fmt/format.h>

#include "tools/js_ui.hpp"
#include "shell/annotation_bar.hpp"
#include "core/app.hpp"
#include "canvas/canvas.hpp"
#include "shell/chrome.hpp"
#include "control/control.hpp"
#include "app/dialog_layer.hpp"
#include "dialogs/dialogs.hpp"
#include "quirewell/ui/input.hpp"
#include "shell/shell.hpp"
#include "shell/side_panel.hpp"
#include "app/canvas_router.hpp"
#include "app/panel_router.hpp"
#include "app/tool_commands.hpp"
#include "widgets/focus_ring.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"
#include "app/frame_layout.hpp"
#include "core/key_presses.hpp"

namespace qw::ui {

namespace {

// The backdrop behind the page in full screen under the light theme; the dark theme uses its
// palette's canvas colour instead.
constexpr theme::Colour kFullScreenLight{0x20, 0x20, 0x20, 255};
// The toast is inverted against the window: the suffix names the theme in use, not the shade, so
// the light theme gets the dark fill with white text and the dark theme the reverse.
constexpr theme::Colour kToastLight{0x2A, 0x2A, 0x2F, 255}, kToastDark{0xEC, 0xEC, 0xEF, 255};
constexpr theme::Colour kToastTextLight{255, 255, 255, 255}, kToastTextDark{0x22, 0x22, 0x26, 255};

struct Margin {
    // The order is left, right, top, bottom, which matters to the brace lists passed to `region`:
    // {8, 10, 0, 0} insets the title bar by 8 on the left and 10 on the right, with nothing above
    // or below.
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Text fields and check boxes on the panels get the dialogs' outline: their fill is the panel's.
void push_input_outline(const theme::Palette& p) {
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_Border, theme::to_imgui(p.border));
}
// Undoes exactly the one colour and one variable of `push_input_outline`; the two must change
// together and be called in the same window, or the toolkit's style stacks go out of balance.
void pop_input_outline() {
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
}

// A region: a fixed window filled with `fill`, its separator line on the inner edge.
enum class Edge : std::uint8_t { None, Bottom, Left, Right };
// Opens the window, draws the separator, then runs `body` once, inside the margin and before
// returning, so callers may pass lambdas that capture locals by reference. Position and size are
// set anew in each call, so the region follows the layout and not the user.
template <typename Body>
void region(const char* id, const ScreenRect& r, theme::Colour fill, Edge edge, Margin margin, Body&& body,
            int extra_flags = 0) {
    ImGui::SetNextWindowPos({r.x0, r.y0});
    ImGui::SetNextWindowSize({r.x1 - r.x0, r.y1 - r.y0});
    // With no padding, border or rounding the window's own coordinates start at the corner of `r`,
    // and the margin alone decides the inset.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::to_imgui(fill));
    const int flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                      ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoResize | extra_flags;
    widgets::begin_window(id, nullptr, flags);
    // The window has taken these styles by now. They are popped before the body runs, so child
    // windows and popups opened there do not inherit the zero padding or the region's fill.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    // The line goes into the list before the body's items, so anything the body draws over the
    // edge covers it.
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const std::uint32_t line = theme::to_u32(theme::palette().divider);
    switch (edge) {
        case Edge::Bottom: draw->AddLine({r.x0, r.y1 - 0.5f}, {r.x1, r.y1 - 0.5f}, line); break;
        case Edge::Left: draw->AddLine({r.x0 + 0.5f, r.y0}, {r.x0 + 0.5f, r.y1}, line); break;
        case Edge::Right: draw->AddLine({r.x1 - 0.5f, r.y0}, {r.x1 - 0.5f, r.y1}, line); break;
        case Edge::None: break;
    }
    // This position is relative to the window, while the clip rectangle below is in screen
    // coordinates; hence only the latter adds `r.x0` and `r.y0`.
    ImGui::SetCursorPos({margin.left, margin.top});
    // The nav rail, 48 wide with 6 on each side, leaves its body 36.
    const float w = r.x1 - r.x0 - margin.left - margin.right, h = r.y1 - r.y0 - margin.top - margin.bottom;
    // The group makes each new line of the body start at the left margin again instead of at the
    // window's edge.
    ImGui::BeginGroup();
    // `true` intersects with the clip already in force, so the body can only lose space by this,
    // never draw outside the window.
    ImGui::PushClipRect({r.x0 + margin.left, r.y0 + margin.top}, {r.x0 + margin.left + w, r.y0 + margin.top + h}, true);
    body();
    ImGui::PopClipRect();
    ImGui::EndGroup();
    widgets::end_window();
}

// The toolkit's remembered width of the side panel, within its limits.
float side_panel_width() {
    // The name must stay the one `App::frame_ui` opens the panel with. The window is not found
    // until it has first been created, and the default width stands in; later its size carries the
    // user's last drag into the layout.
    const ImGuiWindow* w = ImGui::FindWindowByName("right_panel");
    const float width = w ? w->Size.x : kSidePanelWidth;
    return std::clamp(width, kSidePanelMinWidth, kSidePanelMaxWidth);
}

}  // namespace

std::string window_title(const App& app) {
    if (const engine::OpenDocument* doc = app.active_document()) return fmt::format("{} — Quirewell", doc->display_title());
    return "Quirewell";
}

std::string added_comments_text(std::size_t count) {
    return fmt::format("Added {} comment{}", count, count == 1 ? "" : "s");
}

// Cuts the bars off the top, then the tools pane off the left, then the rail and side panel off
// the right; what is left over becomes `central`. At 900 wide with both panes open, the side panel
// may be at most 852 - 272 - 320 = 260, and the page area keeps its 320.
Regions layout_regions(const App& app, float width, float height, float side_width) {
    Regions out;
    const bool document = app.active_document() != nullptr;
    if (app.shell.full_screen && app.active_view()) {
        out.full_screen = true;
        out.central = {0, 0, width, height};
        // The optional regions stay empty here, so a caller must test `full_screen` before it
        // dereferences the title bar or tool bar.
        return out;
    }
    float top = 0, left = 0, right = width;
    out.title_bar = ScreenRect{0, top, width, top + kTitleBarHeight};
    top += kTitleBarHeight;
    out.tool_bar = ScreenRect{0, top, width, top + kToolBarHeight};
    top += kToolBarHeight;
    // The Read tab hides both panes without touching their open state, so they come back when
    // another tab is chosen.
    const bool reading = app.shell.tool_tab == ToolTab::Read;
    if (app.shell.tools_pane_open && !reading) {
        out.tools_pane = ScreenRect{left, top, left + kToolsPaneWidth, height};
        left += kToolsPaneWidth;
    }
    if (document) {
        out.nav_rail = ScreenRect{right - kNavRailWidth, top, right, height};
        right -= kNavRailWidth;
        if (app.shell.side_panel && !reading) {
            // Needs `left` and `right` after the tools pane and rail are taken off. The clamp
            // keeps the result at or above the minimum, which the next clamp relies on: its lower
            // bound must not exceed its upper one.
            out.side_panel_max =
                std::clamp(right - left - kCanvasKeptWidth, kSidePanelMinWidth, kSidePanelMaxWidth);
            const float w = std::clamp(side_width, kSidePanelMinWidth, out.side_panel_max);
            out.side_panel = ScreenRect{right - w, top, right, height};
            right -= w;
        }
    }
    // In a very narrow window the panes can overlap: at 500 wide with both open, `right` ends at
    // 192 and `left` at 272. The page area then has zero width rather than a negative one.
    out.central = {left, top, std::max(left, right), height};
    return out;
}

bool tick_notice(Notice& notice, double now) {
    if (!notice.text) return false;
    // Zero means not yet shown, so the time counts from the first frame that draws the notice, not
    // from when it was posted. First drawn at 10.0, it still shows at 13.5 and goes in the first
    // frame after that.
    if (notice.shown_at == 0.0) notice.shown_at = now;
    constexpr double kNoticeSeconds = 3.5;
    if (now - notice.shown_at > kNoticeSeconds) {
        notice = {};
        return false;
    }
    return true;
}

namespace {

// The notice toast; asks for a frame within 0.1 s while one shows.
void draw_notice(App& app, double now) {
    if (!tick_notice(app.notice, now)) return;
    const bool dark = theme::palette().dark;
    const ImGuiIO& io = ImGui::GetIO();
    // The pivot puts the toast's bottom centre at this point, so longer text grows upwards and to
    // both sides, and the gap of 28 below stays.
    ImGui::SetNextWindowPos({io.DisplaySize.x / 2, io.DisplaySize.y - 28}, ImGuiCond_Always, {0.5f, 1.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {16, 10});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::to_imgui(dark ? kToastDark : kToastLight));
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(dark ? kToastTextDark : kToastTextLight));
    widgets::begin_window("##notice", nullptr,
                          ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                              ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                              ImGuiWindowFlags_NoNav);
    // The toast does not take focus when it appears, so focus cannot raise it; it is put in front
    // in each frame it is drawn.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    widgets::label(*app.notice.text);
    widgets::end_window();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    // The notice expires only when a frame calls `tick_notice`. Without this request it could stay
    // on screen until some input caused a frame.
    if (app.context) app.context->request_repaint_after(0.1);
}

}  // namespace

void App::frame_ui(Frame& frame) {
    // `frame_logic` installs the fonts in its first pass and sets this flag in the next, so the
    // first frame is left blank and another is asked for at once.
    if (!shell.interface_ready) {
        if (control) control::frame_left_blank(*control);
        frame.context.request_repaint();
        return;
    }
    // The title is compared with the last one sent, so the window system is called only when it
    // changes.
    if (const std::string title = window_title(*this); title != shell.sent_title) {
        frame.context.set_window_title(title);
        shell.sent_title = title;
    }
    const theme::Palette p = theme::palette();
    const ImGuiIO& io = ImGui::GetIO();
    const Regions regions = layout_regions(*this, io.DisplaySize.x, io.DisplaySize.y, side_panel_width());
    // The Pages panel reports the pages it shows anew in every frame it draws.
    for (DocView& tab : tabs) tab.thumbnail_range.reset();

    if (regions.full_screen) {
        if (DocView* view = active_view()) view->annotation_bar_reach = 0;  // full screen shows no tool bar
        region("##full_screen", regions.central, p.dark ? p.canvas : kFullScreenLight, Edge::None, {},
               [&] {
                   widgets::mark_key_window();
                   // A copy of the index: drawing and the requests that follow concern the same
                   // tab, even if one of them changes the active tab.
                   const std::size_t shown = *active_tab;
                   canvas::draw_pages(*this, shown, regions.central);
                   run_canvas_requests(*this, shown);
               });
        run_outcome(*this);
        // Full screen ends here, without palette or toast. A notice not yet shown keeps its zero
        // time and gets its full 3.5 s after full screen is left.
        return;
    }

    region("##title_bar", *regions.title_bar, p.chrome, Edge::None, {8, 10, 0, 0}, [&] { chrome::title_bar(*this); });
    region("##tool_bar", *regions.tool_bar, p.surface, Edge::Bottom, {10, 10, 0, 0}, [&] { chrome::top_bar(*this); });
    if (regions.nav_rail)
        region("##nav_rail", *regions.nav_rail, p.surface, Edge::Left, {6, 6, 8, 8}, [&] {
            if (DocView* v = active_view()) chrome::nav_rail(*this, *v);
        });
    if (regions.side_panel) {
        // The panel only records what the user asked for. The requests run after its window has
        // ended, when the document pointers in its inputs are no longer in use.
        PanelRequests requests;
        const ScreenRect& r = *regions.side_panel;
        // Equal minimum and maximum heights leave only the width to drag. The limits are set in
        // every frame, so a panel dragged wide shrinks when the window does.
        ImGui::SetNextWindowSizeConstraints({kSidePanelMinWidth, r.y1 - r.y0}, {regions.side_panel_max, r.y1 - r.y0});
        ImGui::SetNextWindowPos({r.x0, r.y0});
        // Applied only while the toolkit has no size for this window; setting it in each frame
        // would undo the user's drag. That is also why the panel does not go through `region`.
        ImGui::SetNextWindowSize({r.x1 - r.x0, r.y1 - r.y0}, ImGuiCond_FirstUseEver);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::to_imgui(p.panel));
        // Resized by its left edge only: no corner grip.
        for (const ImGuiCol grip : {ImGuiCol_ResizeGrip, ImGuiCol_ResizeGripHovered, ImGuiCol_ResizeGripActive})
            ImGui::PushStyleColor(grip, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {14, 12});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        widgets::begin_window("right_panel", nullptr,
                              ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                  ImGuiWindowFlags_NoBringToFrontOnFocus);
        ImGui::PopStyleVar(3);
        // Four colours: the background and the three grip states.
        ImGui::PopStyleColor(4);
        ImGui::GetWindowDrawList()->AddLine({r.x0 + 0.5f, r.y0}, {r.x0 + 0.5f, r.y1}, theme::to_u32(p.divider));
        push_input_outline(p);
        if (const engine::OpenDocument* doc = active_document()) {
            const panels::DocumentRights rights = panels::document_rights(*doc);
            panels::SidePanelInputs in;
            // Set whenever this region exists, since `layout_regions` lays it out only then.
            in.panel = *shell.side_panel;
            in.doc = doc;
            in.view = active_view();
            in.author = settings.author;
            in.comment_styles = comments.comment_styles;
            in.comments_editable = panels::comments_editable(rights);
            in.page_changes_allowed = panels::page_changes_allowed(rights);
            in.form_editing = panels::form_editing(shell.tools_pane_open, shell.tools_page, mode, forms.form_preview);
            in.comparison = &tools.compare.result;
            in.bookmark_rename = &shell.bookmark_rename;
            in.expanded_signatures = &sign.expanded_signatures;
            in.a11y_report = &tools.accessibility.report;
            in.a11y_results_doc = tools.accessibility.results_doc;
            in.checker_view = &tools.accessibility.checker_view;
            panels::side_panel(in, requests, side_panel_contents);
        }
        pop_input_outline();
        widgets::end_window();
        run_panel_requests(*this, requests);
    }
    if (regions.tools_pane)
        region("##tools_pane", *regions.tools_pane, p.panel, Edge::Right, {14, 10, 12, 10},
               [&] {
                   push_input_outline(p);
                   panels::tools_pane(*this);
                   pop_input_outline();
               });
    region("##central", regions.central, p.canvas, Edge::None, {}, [&] {
        if (active_document()) {
            if (active_tab) {
                widgets::mark_key_window();
                const std::size_t shown = *active_tab;
                canvas::draw_pages(*this, shown, regions.central);
                run_canvas_requests(*this, shown);
            }
            // Leaves only the lambda; the frame goes on with the floating bar.
            return;
        }
        const ScreenRect& c = regions.central;
        ImGui::SetCursorScreenPos({c.x0, c.y0});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {36, 28});
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        // A child window without a border ignores the window padding unless this flag is given.
        ImGui::BeginChild("##start", {c.x1 - c.x0, c.y1 - c.y0}, false, ImGuiWindowFlags_AlwaysUseWindowPadding);
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
        panels::start_screen(*this);
        // Keeps a gap under the last item when the start screen is scrolled to its end.
        ImGui::Dummy({0, 28});
        ImGui::EndChild();
    });

    // The annotation tool bar floats over the page area's top-left corner, below a banner; the page
    // grid has no use for its tools and keeps its header bar clear.
    if (const DocView* v = active_view(); active_document() && !(v && v->organize)) {
        const ScreenRect& c = regions.central;
        float top = c.y0;
        // A viewport whose top lies outside the page area is ignored. With the page area at 86 and
        // the viewport at 120, the bar sits at 134; otherwise at 100.
        if (v && v->viewport.y0 > c.y0 && v->viewport.y0 < c.y1) top = v->viewport.y0;
        ImGui::SetNextWindowPos({c.x0 + 14, top + 14});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {4, 4});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {2, 2});
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
        widgets::begin_window("##annotation_bar", nullptr,
                              ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                  ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                  ImGuiWindowFlags_NoFocusOnAppearing);
        ImGui::PopStyleColor();
        ImGui::PopStyleVar(4);
        const ImGuiWindow* w = ImGui::GetCurrentWindow();
        // Shadow, fill and outline in the bar's own list, before its buttons: on the list behind
        // every window the page area's opaque fill would hide the shadow.
        const theme::Shadow shadow{static_cast<std::uint8_t>(p.dark ? 0x50 : 0x16), 0, 2, 10, 0};
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImVec2 lo = w->Pos, hi{w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
        // `false` replaces the window's own clip instead of narrowing it: the shadow reaches past
        // the bar's rectangle and would be cut off there. The page area still bounds it.
        list->PushClipRect({c.x0, c.y0}, {c.x1, c.y1}, false);
        theme::draw_shadow(list, lo.x, lo.y, hi.x, hi.y, 10, shadow);
        list->AddRectFilled(lo, hi, theme::to_u32(p.raised), 10);
        list->AddRect(lo, hi, theme::to_u32(p.border), 10, 0, 1);
        list->PopClipRect();
        chrome::tool_bar(*this);
        // How far the bar's right edge reaches into the page area: from a page area starting at
        // 272, a bar at 286 that is 40 wide gives 54.
        if (DocView* view = active_view()) view->annotation_bar_reach = std::max(0.0f, w->Pos.x + w->Size.x - c.x0);
        widgets::end_window();
    }

    // `frame_logic` runs this too; here it comes after the regions, so what they asked for need
    // not wait for the next frame.
    run_pending_request();

    if (shell.palette_open) {
        // The frame that takes Escape no longer draws the palette.
        if (key_pressed("Escape"))
            shell.palette_open = false;
        else
            chrome::command_palette(*this);
    }

    run_outcome(*this);
    // What form scripts asked for during this frame's edits, shown in the same frame.
    for (const DocView& tab : tabs) js_ui::show_script_output(*this, tab.doc);
    // The clock after the frame's dialogs: a notice a nested dialog left is stamped when it shows.
    draw_notice(*this, frame.context.now().value_or(frame.time));
}

}  // namespace qw::ui
