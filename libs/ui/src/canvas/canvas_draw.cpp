// The document canvas drawn: the banners, the scroll area of pages, the page pass and the find bar.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "canvas/canvas_draw.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/render/pool.hpp"
#include "core/app.hpp"
#include "canvas/canvas.hpp"
#include "canvas/canvas_actions.hpp"
#include "canvas/canvas_comments.hpp"
#include "canvas/canvas_form_prep.hpp"
#include "canvas/canvas_forms.hpp"
#include "canvas/canvas_content.hpp"
#include "canvas/canvas_composer.hpp"
#include "canvas/canvas_geometry.hpp"
#include "canvas/canvas_marks.hpp"
#include "canvas/canvas_shapes.hpp"
#include "canvas/canvas_text.hpp"
#include "canvas/canvas_tools.hpp"
#include "widgets/icons.hpp"
#include "shell/side_panel.hpp"
#include "widgets/theme.hpp"
#include "core/tool_vocabulary.hpp"
#include "dialogs/dialog_kit.hpp"
#include "dialogs/dialog_redact_props.hpp"
#include "widgets/widgets.hpp"
namespace qw::ui::canvas {

namespace {

constexpr double kStartHold = 1.0;  // seconds from the start in which a frame may wait for its first page

// The toolkit's zoom gesture of this frame over `over`: Ctrl+wheel, taken from the scroll so it
// zooms only.
float zoom_gesture(const ScreenRect& over) {
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 m = io.MousePos;
    if (!io.KeyCtrl || io.MouseWheel == 0 || !(m.x >= over.x0 && m.x < over.x1 && m.y >= over.y0 && m.y < over.y1))
        return 1.0f;
    const float factor = std::pow(1.1f, io.MouseWheel);
    io.MouseWheel = 0;
    return factor;
}

// Hands the jobs to the workers and keeps a frame coming for their results: the workers wake the
// loop as each result is out, so the timer only catches a page past its deadline; a pool without
// workers answers only when polled.
void submit_and_wait(App& app, DocView& tab, std::vector<render::PageJob> jobs, render::WorkerPool& pool) {
    constexpr double kPollEvery = 0.03, kDeadlineCheckEvery = 0.5;
    if (jobs != tab.submitted_requests && app.context && !pool.wakes())
        if (auto wake = app.context->waker()) pool.set_wake(std::move(wake));
    submit_jobs(tab, std::move(jobs), pool);
    if (!tab.submitted_requests.empty() && app.context)
        app.context->request_repaint_after(pool.wakes() ? kDeadlineCheckEvery : kPollEvery);
}

}  // namespace

void draw_pages(App& app, std::size_t tab_index, const ScreenRect& whole) {
    if (tab_index >= app.tabs.size()) return;
    DocView& tab = app.tabs[tab_index];
    const engine::OpenDocument* doc = app.session.find(tab.doc);
    if (!doc) return;
    const std::vector<render::PageInfo>& pages = doc->pages();
    const theme::Palette p = theme::palette();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (pages.empty()) {
        centred_text(draw, "This document has no pages.", 14, (whole.x0 + whole.x1) / 2, (whole.y0 + whole.y1) / 2, 0,
                     p.text_secondary, true);
        return;
    }
    render::WorkerPool& pool = doc->render_handle();
    const float ppp = app.context ? app.context->pixels_per_point() : 1.0f;
    const bool thumbnails_shown = app.shell.side_panel == SidePanel::Pages || (app.dialog && dialogs::descriptor(app.dialog->kind).thumbnails);

    ScreenRect area = whole;
    BannerRequests requests;
    if (const auto banner = choose_banner(banner_facts(*doc), tab.banner_dismissed))
        area.y0 += draw_banner(*banner, tab, whole, requests);
    if (requests.details)
        app.dialog = Dialog::properties(PropertiesTab::Advanced);
    else if (requests.security)
        app.dialog = Dialog::properties(PropertiesTab::Security);
    else if (requests.panel)
        app.shell.side_panel = SidePanel::Signatures;

    auto thumbnail_jobs = [&](std::vector<render::PageJob>& jobs, std::span<const render::PageInfo> shown) {
        trim_thumbnails(tab);
        const float scale = thumbnail_scale(shown, ppp);
        auto [first, last] = thumbnail_pages(tab);
        while (auto job = next_thumbnail_job(tab, first, last, scale)) {
            jobs.push_back(*job);
            first = job->page_index + 1;
        }
    };
    if (tab.organize) {
        draw_organize(app, tab, *doc, area);
        // One bounded cache with the canvas, trimmed around the rows on screen.
        std::vector<render::PageJob> jobs;
        thumbnail_jobs(jobs, pages);
        tab.thumbnail_range.reset();
        submit_and_wait(app, tab, std::move(jobs), pool);
        return;
    }

    // The find bar floats over the pages, or takes a strip across their top where the canvas is too
    // narrow for it beside the annotation tool bar.
    const ScreenRect find_area = area;
    std::optional<FindBarFit> find_fit;
    if (tab.find && !(tab.find->in_side_panel && app.shell.side_panel == SidePanel::Search)) {
        find_fit = find_bar_fit(area.x1 - area.x0, tab.annotation_bar_reach, find_status_room(tab));
        if (find_fit->docked) area.y0 = std::min(area.y0 + find_fit->height, area.y1);
    }

    const float height = area.y1 - area.y0;
    float width = area.x1 - area.x0;
    tab.viewport_size = {width, height};
    tab.zoom = fit_zoom(tab.fit, tab.layout, pages, tab.current_page, tab.rotation, width, height, tab.zoom);
    // A column taller than the view loses the vertical scroll bar's width.
    if (layout_pages(pages, tab.layout, tab.cover_page, tab.zoom, tab.rotation, width, tab.current_page).height > height) {
        width -= ImGui::GetStyle().ScrollbarSize;
        tab.viewport_size = {width, height};
        tab.zoom = fit_zoom(tab.fit, tab.layout, pages, tab.current_page, tab.rotation, width, height, tab.zoom);
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float factor = zoom_gesture({std::max(area.x0, 0.0f), std::max(area.y0, 0.0f), std::min(area.x1, display.x),
                                       std::min(area.y1, display.y)});
    if (std::abs(factor - 1.0f) > 0.001f) {
        const ImVec2 m = ImGui::GetIO().MousePos;
        tab.set_zoom(factor * tab.zoom, {m.x, m.y});
    }
    tab.viewport = area;

    const Layout layout = layout_pages(pages, tab.layout, tab.cover_page, tab.zoom, tab.rotation, width, tab.current_page);
    const float scale = render_scale(tab.zoom, ppp);
    const std::uint64_t key = render_key(scale);

    // One scroll area serves every tab: each tab keeps its own place in it.
    const int frame = ImGui::GetFrameCount();
    const bool relaid = tab.place.frame >= 0 && tab.place.content != std::array<float, 2>{layout.width, layout.height};
    const std::optional<ScrollTarget> kept = kept_place(tab, layout, frame);
    const std::optional<ScrollTarget> requested = take_scroll_request(tab, layout);
    if (requested)
        ImGui::SetNextWindowScroll({requested->x.value_or(-1.0f), requested->y});
    else if (kept)
        ImGui::SetNextWindowScroll({kept->x.value_or(-1.0f), kept->y});
    ImGui::SetNextWindowContentSize({layout.width, layout.height});
    ImGui::SetCursorScreenPos({area.x0, area.y0});
    // Clear: the region beneath holds the canvas colour (or full screen's).
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("##pages", {area.x1 - area.x0, height}, false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PopStyleColor();
    const ImVec2 content_origin = ImGui::GetCursorScreenPos();
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    {
        // The kept point stays while the scroll is where it was left or put (the toolkit rounds
        // scrolls to whole points: working the point out again at each change would creep).
        ViewPlace next = place_of(layout, {window->Scroll.x, window->Scroll.y}, frame);
        if (!requested && tab.place.frame >= 0 && (!relaid || kept)) {
            const std::array<float, 2> expected =
                relaid ? std::array<float, 2>{kept->x.value_or(window->Scroll.x), kept->y} : tab.place.scroll;
            if (std::abs(next.scroll[0] - expected[0]) <= 1 && std::abs(next.scroll[1] - expected[1]) <= 1)
                next.anchor = tab.place.anchor;
        }
        tab.place = next;
    }
    const ScreenRect view{window->InnerClipRect.Min.x, window->InnerClipRect.Min.y, window->InnerClipRect.Max.x,
                          window->InnerClipRect.Max.y};
    FrameContext f;
    f.tab = &tab;
    f.pages = pages;
    f.layout = &layout;
    f.hand = app.mode.kind == Mode::Kind::Hand;
    f.scale = scale;
    f.key = key;
    f.now = ImGui::GetTime();
    f.border = p.border;
    f.status = p.text_secondary;
    f.shadow = p.shadow;
    f.context = app.context;
    const std::optional<engine::SecuritySummary> security = doc->security_summary();
    const bool open = !security || security->full_access;
    f.comments_allowed = open || (security->permissions & 32u) != 0;
    f.preparing = panels::form_editing(app.shell.tools_pane_open, app.shell.tools_page, app.mode, app.forms.form_preview);
    f.text = text_tool(app.mode, open || (security->permissions & 8u) != 0, f.comments_allowed, f.preparing);
    f.doc = doc;
    f.app = &app;
    f.select_mode = app.mode.kind == Mode::Kind::Select;
    const engine::SharedFields fields = doc->fields();
    if (fields) f.fields = *fields;
    f.filling_allowed =
        filling_allowed(doc->editable(), open ? std::nullopt : std::optional<std::uint32_t>(security->permissions));
    f.modify_allowed = doc->editable() && (open || (security->permissions & 8u) != 0);
    f.contents_permitted = open || (security->permissions & 8u) != 0;
    f.page_changes = page_changes_allowed(*doc);
    f.extend = ImGui::GetIO().KeyShift || ImGui::GetIO().KeyCtrl || ImGui::GetIO().KeySuper;
    if (f.preparing) tab.field_editor.reset();
    const PassResult pass = draw_page_pass(f, content_origin, view);
    const ImVec2 m = ImGui::GetIO().MousePos;
    const bool on_a_page = std::ranges::any_of(tab.pages_on_screen, [&](const PageOnScreen& s) {
        return m.x >= s.rect.x0 && m.x <= s.rect.x1 && m.y >= s.rect.y0 && m.y <= s.rect.y1;
    });
    context_menus(app, tab, *doc, f.secondary_clicked && on_a_page);
    ImGui::EndChild();

    // The frame's one edit: the popups, the selection keys, the field editor, a text markup and the
    // composer each replace the one left before them, and only the last is applied, after the composer.
    std::optional<engine::EditOp> pending_edit = pass.edit;
    content_popups(app, tab, pending_edit);
    selection_keys_step(app, tab, pending_edit, false);
    // A comment made with a tool goes back to Select unless the tool is pinned.
    bool tool_used = pending_edit && app.mode.kind == Mode::Kind::Comment &&
                     std::holds_alternative<engine::AddComment>(pending_edit->value);
    bool from_pass = pending_edit.has_value();  // the new item the pass selects is its edit's
    auto replace = [&](engine::EditOp edit, bool by_tool) {
        pending_edit = std::move(edit);
        tool_used = by_tool;
        from_pass = false;
    };
    // Where a link and a comment overlap, the link's hover text is the one shown.
    std::optional<HoverTooltip> tooltip = pass.tooltip;
    if (const auto& link = tab.tool_requests.tooltip) tooltip = HoverTooltip{link->first, link->second};
    finish_page_tools(app, tab);
    if (pass.notice) app.post(*pass.notice);
    if (auto fill = draw_field_editor(app, tab)) replace(std::move(*fill), false);
    const auto markup_tool = static_cast<CommentTool>(app.mode.sub);
    const bool commenting = app.mode.kind == Mode::Kind::Comment;
    if (pass.markup)
        if (auto markup = text_markup_edit(app, markup_tool, *pass.markup)) replace(std::move(*markup), commenting);
    if (pass.redact) dialogs::mark_quads_for_redaction(app, *pass.redact);
    if (tab.tools.pending_marks && !tab.tools.area_drag) {
        const PageQuads marks = std::move(*tab.tools.pending_marks);
        tab.tools.pending_marks.reset();
        if (app.mode.kind == Mode::Kind::Redact) dialogs::mark_quads_for_redaction(app, marks);
        else if (commenting)
            if (auto markup = text_markup_edit(app, CommentTool::Highlight, marks)) replace(std::move(*markup), true);
    }

    const engine::OpenDocument* after = app.session.find(tab.doc);
    if (!after) return;
    render::WorkerPool& workers = after->render_handle();
    trim_caches(tab, key);
    std::vector<render::PageJob> jobs;
    jobs.reserve(pass.requests.size());
    for (const RenderRequest& r : pass.requests) jobs.push_back(image_job(r));
    for (render::PageJob& j : text_jobs(tab, pass.visible, f.hand)) jobs.push_back(j);
    if (thumbnails_shown) thumbnail_jobs(jobs, after->pages());
    submit_and_wait(app, tab, std::move(jobs), workers);
    // At the start a frame without its first page is not shown: the page wakes the window once it
    // is out, and drawing the frame meanwhile would only slow it down.
    if (app.context && ImGui::GetTime() < kStartHold && tab.textures.empty() && tab.page_error_texts.empty() &&
        !tab.submitted_requests.empty() && workers.wakes()) {
        app.context->hold_frame(kStartHold - ImGui::GetTime());
        app.context->request_repaint_after(kStartHold - ImGui::GetTime());  // shown by then at the latest
    }

    if (tab.find) {
        if (!(tab.find->in_side_panel && app.shell.side_panel == SidePanel::Search)) tab.find->in_side_panel = false;
        if (!tab.find->in_side_panel) {
            // Opened in this frame: laid out now, its strip kept from the next.
            if (!find_fit)
                find_fit = find_bar_fit(find_area.x1 - find_area.x0, tab.annotation_bar_reach, find_status_room(tab));
            find_bar(tab, find_area, *find_fit, tab.page_text.size() + tab.text_unavailable.size());
        } else if (tab.find->query != tab.find->searched_query)
            tab.start_search();
    }

    // The popups: the hover tooltip and the composer.
    // Never over an open field editor and its drop-down list.
    if (tooltip && !tab.field_editor) draw_hover_tooltip(*tooltip);
    if (pass.repaint && app.context) app.context->request_repaint();
    if (std::optional<engine::EditOp> composed = draw_composer(app, tab))
        replace(std::move(*composed), std::exchange(tab.tools.composer_origin, false));
    const bool applied = pending_edit && app.apply_edit(std::move(*pending_edit));
    if (applied && tool_used && !app.comments.keep_tool_selected) app.mode = Mode{};
    settle_item_selection(app, tab, applied && from_pass);
    form_requests(app, tab, pass.new_field_page.has_value());
    run_canvas_actions(app, tab_index);
}

}  // namespace qw::ui::canvas