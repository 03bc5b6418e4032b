// The page tools of the page pass: stamps, custom stamps, the marquee, the signature-field
// rectangle, fill-and-sign marks, the crop and links; each leaves an edit on the tab or a request
// the canvas carries out after the pass.
#include <imgui.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "quirewell/engine/session.hpp"
#include "core/app.hpp"
#include "canvas/canvas_actions.hpp"
#include "canvas/canvas_tools.hpp"
#include "core/tool_vocabulary.hpp"

namespace qw::ui::canvas {

namespace {

// Runs the page tools for one page: each section checks the app's mode, reads the pointer input
// and, when a gesture completes, leaves an edit or a request on the tab. Drags are kept on the tab
// with their page number, so they last from pass to pass and are carried on by the page they began
// on. The sections share the cursor and pointer_taken, and the link targets at the end of
// links_section give way to what was set before them. finish_page_tools then takes the requests
// off the tab and turns them into mode changes, commands and canvas requests.
bool over_page(const ToolPage& t) { return t.input.pointer && on_page(t.geometry, *t.input.pointer); }

// Tests the press origin, not the pointer, which may already have left the page when the drag is
// recognised.
bool drag_started_here(const ToolPage& t) {
    return t.input.drag_started && t.input.press_origin && on_page(t.geometry, *t.input.press_origin);
}

// The tab has one slot for this, so a second edit left before the first is taken replaces it.
void leave_edit(DocView& tab, engine::EditOp edit) { tab.pending_edit = std::make_shared<engine::EditOp>(std::move(edit)); }

// A drag record of this page: started, drawn while it lasts, and returned once it ends.
std::optional<ScreenRect> track_drag(ToolPage& t, std::optional<PageDrag>& drag, std::optional<Rgba> fill) {
    // A new drag replaces any record still there, even one that belongs to another page.
    if (drag_started_here(t)) drag = PageDrag{t.page, *t.input.press_origin};
    // A record of another page is left untouched, so the call for this page neither draws nor ends
    // it.
    if (!drag || drag->page != t.page) return std::nullopt;
    t.pointer_taken = true;
    // With no pointer in this pass the origin stands in, so the rectangle is built from the origin
    // to itself.
    const ScreenPoint pointer = t.input.pointer.value_or(drag->origin);
    const ScreenRect r = clamped_drag(t.geometry, drag->origin, pointer);
    // The button being up also ends the drag, so a pass that missed drag_stopped doesn't leave the
    // record stuck on the tab.
    if (t.input.drag_stopped || !t.input.primary_down) {
        drag.reset();
        return r;
    }
    // Without a pointer nothing is drawn, but the record stays and the drag goes on in a later
    // pass.
    if (t.input.pointer) {
        if (fill) t.painter.fill_rect(r, *fill, 0);
        t.painter.outline_rect(r, kToolOutline, 1);
    }
    return std::nullopt;
}

}  // namespace

// The over_page test also proves that the pointer has a value, which the dereference below relies
// on.
void stamp_section(ToolPage& t) {
    if (t.app.mode.kind != Mode::Kind::Stamp || !t.comments_allowed || !over_page(t)) return;
    t.cursor = Cursor::Crosshair;
    if (!t.input.clicked) return;
    t.pointer_taken = true;
    // The comparison relies on the numbering: kinds from DynApproved up get a caption from the
    // session, lower ones an empty string.
    const std::string caption =
        t.app.mode.sub >= annot::StampKind::DynApproved ? t.app.session.stamp_caption(t.app.settings.author) : std::string();
    leave_edit(t.tab, stamp_comment(t.geometry, t.pages, t.page, *t.input.pointer, t.app.mode.sub, t.app.settings.author,
                                    caption));
    // The mode is reset later, in finish_page_tools, so the sections still to run in this pass see
    // it unchanged.
    t.tab.tool_requests.stamp_placed = true;
}

void custom_stamp_section(ToolPage& t) {
    if (t.app.mode.kind != Mode::Kind::CustomStamp || !t.comments_allowed || !over_page(t)) return;
    // The index comes from the mode and the list from the settings, so it is checked here before
    // the list is indexed below.
    if (t.app.mode.index >= t.app.settings.custom_stamps.size()) return;
    t.cursor = Cursor::Crosshair;
    if (!t.input.clicked) return;
    const auto at = screen_to_page_point(t.geometry, t.pages, t.page, (*t.input.pointer)[0], (*t.input.pointer)[1]);
    // A click that has no page point isn't claimed, and the tool stays chosen for another try.
    if (!at) return;
    t.pointer_taken = true;
    const CustomStamp& stamp = t.app.settings.custom_stamps[t.app.mode.index];
    // A zero-size rectangle: the engine sizes the stamp around the point.
    leave_edit(t.tab, engine::AddStamp{stamp.name, t.app.settings.author, t.page, {(*at)[0], (*at)[1], (*at)[0], (*at)[1]},
                                       engine::PictureSource{stamp.file, stamp.data, stamp.page}});
    t.tab.tool_requests.stamp_placed = true;
}

// The pointer being over the page matters just for the cursor here; track_drag runs regardless,
// because a drag may end outside the page it began on.
void signature_field_section(ToolPage& t) {
    if (t.app.mode.kind != Mode::Kind::Sign) return;
    if (over_page(t)) t.cursor = Cursor::Crosshair;
    // When signature_area gives nothing for the finished rectangle, no request is left and the
    // mode stays, so the user can drag again.
    if (const auto done = track_drag(t, t.tab.tools.signature_drag, kSignatureFill))
        if (auto area = signature_area(t.geometry, t.pages, t.page, *done)) {
            t.tab.signature_rect = *area;
            t.tab.tool_requests.signature_field = true;
        }
}

// A click can yield a text entry, an edit or a request for a signature or initials; each part of
// the outcome is handled on its own.
void fill_sign_section(ToolPage& t) {
    if (t.app.mode.kind != Mode::Kind::FillSign || !t.comments_allowed || !over_page(t)) return;
    // The cap comes before the cast, so a larger value becomes tool 7: a sub of 9 gives 7.
    const auto tool = static_cast<fill_sign::Tool>(std::min<std::uint8_t>(t.app.mode.sub, 7));
    t.cursor = tool == fill_sign::Tool::Text ? Cursor::Text : Cursor::Crosshair;
    if (!t.input.clicked) return;
    const auto at = screen_to_page_point(t.geometry, t.pages, t.page, (*t.input.pointer)[0], (*t.input.pointer)[1]);
    if (!at) return;
    t.pointer_taken = true;
    fill_sign::ClickOutcome out =
        fill_sign::click(t.app.session, tool, t.page, *at, t.app.settings.signature, t.app.settings.initials, t.app.settings.author);
    if (out.text_entry) t.tab.content.fill_text = std::move(out.text_entry);
    if (out.edit) leave_edit(t.tab, std::move(*out.edit));
    // Combined with the old value, so an outcome without a request doesn't clear one already left
    // in this pass.
    t.tab.tool_requests.signature_setup = t.tab.tool_requests.signature_setup || out.signature_setup;
    t.tab.tool_requests.initials_setup = t.tab.tool_requests.initials_setup || out.initials_setup;
}

// Starts, holds and ends a drag by the same steps as track_drag, but paints the page outside the
// rectangle, not the inside.
void crop_section(ToolPage& t) {
    if (t.app.mode.kind != Mode::Kind::Crop) return;
    if (over_page(t)) t.cursor = t.page_changes_allowed ? Cursor::Crosshair : Cursor::NotAllowed;
    // Leaves before the drag and the double click, so without the permission the cursor is the one
    // thing that changes.
    if (!t.page_changes_allowed) return;
    if (drag_started_here(t)) t.tab.tools.crop_drag = PageDrag{t.page, *t.input.press_origin};
    auto& drag = t.tab.tools.crop_drag;
    if (drag && drag->page == t.page) {
        t.pointer_taken = true;
        const ScreenRect r = clamped_drag(t.geometry, drag->origin, t.input.pointer.value_or(drag->origin));
        if (t.input.drag_stopped || !t.input.primary_down) {
            // The rectangle was computed above, so the record can go first; the drag is then over
            // even if crop_edit gives no edit.
            drag.reset();
            if (auto edit = crop_edit(t.geometry, t.pages, t.page, r)) leave_edit(t.tab, std::move(*edit));
        } else if (t.input.pointer) {
            const PageScreenGeometry& g = t.geometry;
            // The bands above and below span the whole page width, and those at the sides reach
            // just from r.y0 to r.y1, so no corner is shaded twice.
            t.painter.fill_rect({g.min_x, g.min_y, g.max_x, r.y0}, kCropShade, 0);
            t.painter.fill_rect({g.min_x, r.y1, g.max_x, g.max_y}, kCropShade, 0);
            t.painter.fill_rect({g.min_x, r.y0, r.x0, r.y1}, kCropShade, 0);
            t.painter.fill_rect({r.x1, r.y0, g.max_x, r.y1}, kCropShade, 0);
            t.painter.outline_rect(r, kToolOutline, 1);
        }
    }
    if (t.input.double_clicked && over_page(t)) {
        // Set before the request is acted on, so the command that finish_page_tools runs finds the
        // picked page as the current one.
        t.tab.current_page = t.page;
        t.tab.tool_requests.crop_page_picked = true;
    }
}

namespace {

// Gives the positions in the list of the entries on one page. The index is rebuilt when the list's
// address, its length, the change counter or the page count differs; otherwise a call is a plain
// lookup. The span points into index.order, so it must not be used after the next rebuild.
template <class Entry>
std::span<const std::size_t> entries_on(PageIndex& index, std::span<const Entry> list, std::uint64_t changes,
                                        std::size_t pages, std::uint64_t page) {
    // The change counter catches edits that leave address and length alike. An index that was
    // never built fails on the size of starts, since a built one holds pages + 1 values.
    if (index.list != list.data() || index.entries != list.size() || index.changes != changes ||
        index.pages != pages || index.starts.size() != pages + 1)
    {
        // A counting sort by page keeps each page's entries in list order.
        index = PageIndex{list.data(), list.size(), pages, changes, std::vector<std::size_t>(pages + 1, 0), {}};
        // Counts go one slot ahead so that the running sum turns them into start offsets. With 3
        // pages and entries on pages 0, 2, 0 the counts are 0, 2, 0, 1 and the sums 0, 2, 2, 3:
        // page 0 owns places 0 and 1, page 1 none, page 2 place 2.
        for (const Entry& e : list)
            if (e.page < pages) ++index.starts[e.page + 1];
        for (std::size_t p = 0; p < pages; ++p) index.starts[p + 1] += index.starts[p];
        // The last sum is the number of entries on existing pages; entries past the last page are
        // left out, so order may be shorter than the list.
        index.order.resize(index.starts[pages]);
        // A copy serves as the write positions, because starts must keep the offsets for later
        // lookups.
        std::vector<std::size_t> next(index.starts.begin(), index.starts.end() - 1);
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].page < pages) index.order[next[list[i].page]++] = i;
    }
    if (page >= pages) return {};
    return std::span<const std::size_t>(index.order).subspan(index.starts[page], index.starts[page + 1] - index.starts[page]);
}

// The edges count as inside, and the margin widens the rectangle on all four sides.
bool inside(const ScreenRect& r, ScreenPoint p, float margin = 0) {
    return p[0] >= r.x0 - margin && p[0] <= r.x1 + margin && p[1] >= r.y0 - margin && p[1] <= r.y1 + margin;
}

}  // namespace

// Each list needs a PageIndex of its own; sharing one between two lists would rebuild it whenever
// the calls alternate.
std::span<const std::size_t> page_entries(PageIndex& index, std::span<const annot::Link> list, std::uint64_t changes,
                                          std::size_t pages, std::uint64_t page) {
    return entries_on(index, list, changes, pages, page);
}

std::span<const std::size_t> page_entries(PageIndex& index, std::span<const render::LinkInfo> list,
                                          std::uint64_t changes, std::size_t pages, std::uint64_t page) {
    return entries_on(index, list, changes, pages, page);
}

// Makes the same hit test as the target loop in links_section, with no margin, so both agree on
// what is under the pointer.
bool over_link_target(const engine::OpenDocument& doc, PageIndex& targets, const PageScreenGeometry& geometry,
                      std::span<const render::PageInfo> pages, std::uint64_t page, std::optional<ScreenPoint> pointer) {
    if (!pointer) return false;
    const std::vector<render::LinkInfo>& list = doc.report().links;
    return std::ranges::any_of(page_entries(targets, list, doc.change_counter(), pages.size(), page), [&](std::size_t i) {
        const auto r = page_to_screen(geometry, pages, page, list[i].rect);
        return r && inside(*r, *pointer);
    });
}

// Works in two parts: the link tool edits the link annotations, then the link targets react to the
// pointer in every mode. The first part may claim the pointer, which keeps the second from
// following a click.
void links_section(ToolPage& t) {
    LinkState& state = t.tab.links;
    auto link_rect = [&](const annot::Link& l) {
        return page_to_screen(t.geometry, t.pages, t.page,
                              {static_cast<float>(l.rect[0]), static_cast<float>(l.rect[1]),
                               static_cast<float>(l.rect[2]), static_cast<float>(l.rect[3])});
    };
    const std::uint64_t changes = t.doc.change_counter();
    if (t.app.mode.kind == Mode::Kind::Link) {
        // Listed only for the link tool: every page's links are read on first use.
        const std::vector<annot::Link>& links = t.doc.links();
        // Inside this block the name hides the on_page function; over_page is defined outside and
        // still calls the function.
        const auto on_page = page_entries(state.annotation_pages, links, changes, t.pages.size(), t.page);
        if (t.modify_allowed) {
            // A running drag is handled before hovering, so links passed on the way are neither
            // highlighted nor clicked.
            if (state.drag && state.drag->page == t.page) {
                t.pointer_taken = true;
                if (t.input.drag_stopped || !t.input.primary_down) {
                    // Copied first, because the reset destroys the record whose origin is needed
                    // below.
                    const PageDrag drag = *state.drag;
                    state.drag.reset();
                    if (auto area = new_link_area(t.geometry, t.pages, t.page, drag.origin,
                                                  t.input.pointer.value_or(drag.origin)))
                    {
                        state.new_link = *area;
                        t.tab.tool_requests.link_dialog = true;
                    }
                } else if (t.input.pointer) {
                    // The corners are sorted so that dragging up or left works too: from (50, 80)
                    // to (20, 100) gives 20, 80, 50, 100.
                    const ScreenPoint a = state.drag->origin, b = *t.input.pointer;
                    const ScreenRect r{std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]),
                                       std::max(a[1], b[1])};
                    t.painter.fill_rect(r, kLinkDragFill, 0);
                    t.painter.outline_rect(r, kToolOutline, 1);
                }
            } else if (over_page(t)) {
                t.pointer_taken = true;
                std::optional<LinkRef> under;
                const ScreenPoint p = *t.input.pointer;
                for (std::size_t i : on_page) {
                    const auto r = link_rect(links[i]);
                    // The margin of 2 makes thin links easier to hit; where links overlap, the
                    // first in list order wins.
                    if (r && inside(*r, p, 2)) {
                        under = LinkRef{t.page, links[i].index};
                        break;
                    }
                }
                t.cursor = under ? Cursor::Hand : Cursor::Crosshair;
                // A click on empty page is passed on as well, with no link under it. If link_click
                // returns false, the drag test below still gets its turn.
                if ((t.input.clicked || t.input.double_clicked) &&
                    link_click(state, under, t.input.double_clicked, t.now))
                    t.tab.tool_requests.link_dialog = true;
                else if (t.input.drag_started)
                    state.drag = PageDrag{t.page, t.input.press_origin.value_or(p)};
            }
        }
        // Runs without the modify permission too, and after the click handling, so a selection
        // changed there shows in the same pass.
        for (std::size_t i : on_page) {
            const annot::Link& l = links[i];
            if (const auto r = link_rect(l)) {
                const bool selected = state.selected == LinkRef{t.page, l.index};
                const float w = selected ? 2.0f : 1.0f;
                // Grown by the line width, so that the outline is drawn around the link's
                // rectangle.
                t.painter.outline_rect({r->x0 - w, r->y0 - w, r->x1 + w, r->y1 + w},
                                       selected ? kToolOutline : kLinkDimmed, w);
            }
        }
    }

    // Link targets in every mode: the hand, the tooltip, and in select mode a click follows.
    if (!t.input.pointer) return;
    const ScreenPoint p = *t.input.pointer;
    const std::vector<render::LinkInfo>& targets = t.doc.report().links;
    // The loop doesn't stop at a hit: where targets overlap, the last in list order sets the
    // tooltip and the link to follow.
    for (std::size_t i : page_entries(state.target_pages, targets, changes, t.pages.size(), t.page)) {
        const render::LinkInfo& target = targets[i];
        const auto r = page_to_screen(t.geometry, t.pages, t.page, target.rect);
        if (!r || !inside(*r, p)) continue;
        // A cursor already chosen by a tool is kept.
        if (!t.cursor) t.cursor = Cursor::Hand;
        t.tab.tool_requests.tooltip = {{p[0], p[1]}, link_tooltip(target.target, t.pages)};
        if (t.app.mode.kind == Mode::Kind::Select && !t.pointer_taken && t.input.clicked)
            t.tab.tool_requests.follow = target.target;
    }
}

// Meant to run once the sections have run. The whole set is swapped out first, so each request is
// acted on once and a command run from here can leave new ones on the tab.
void finish_page_tools(App& app, DocView& tab) {
    ToolRequests requests = std::exchange(tab.tool_requests, {});
    if (requests.stamp_placed) app.mode = Mode{};
    if (requests.crop_page_picked) app.run_command("page.boxes");
    // The value says which pad is wanted: true for initials, false for the signature. If both were
    // asked for, initials win.
    if (requests.signature_setup || requests.initials_setup) tab.canvas_requests.signature_pad = requests.initials_setup;
    // The rectangle stays on the tab for the Sign dialog's new field.
    if (requests.signature_field && tab.signature_rect) {
        // Must be read before the next line resets the mode, which would lose sub.
        tab.canvas_requests.certify = app.mode.sub == 1;
        app.mode = Mode{};
        tab.canvas_requests.signature_field = tab.signature_rect;
    }
    if (requests.link_dialog) {
        // Properties of an existing link win over a new link's rectangle; taking the value empties
        // the slot, so a later request doesn't reopen it.
        if (const auto link = std::exchange(tab.links.open_properties, std::nullopt))
            tab.canvas_requests.link_properties = link;
        else if (const auto area = std::exchange(tab.links.new_link, std::nullopt))
            tab.canvas_requests.new_link = area;
    }
    if (requests.follow) {
        if (requests.follow->kind == render::LinkTarget::Kind::Page) {
            // A link to a page beyond the document's end is ignored.
            if (requests.follow->page < tab.page_count) tab.go_to_page(requests.follow->page);
        } else if (requests.follow->kind == render::LinkTarget::Kind::Uri) {
            open_address(app, requests.follow->text);
        } else if (requests.follow->text == "Named" && requests.follow->named == "Print") {
            app.run_command("print.dialog");
        } else {
            app.post(fmt::format("{} actions run in the JavaScript engine (M6)", requests.follow->text));
        }
    }
}

}  // namespace qw::ui::canvas
