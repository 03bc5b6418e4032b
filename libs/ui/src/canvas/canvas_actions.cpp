/*
 * Carries requests from the page tools to the application in two stages. While pages are handled,
 * marquee_section follows a drag or click and stores its rectangle in the tab's tools. Afterwards
 * run_canvas_actions takes the stored marquee, the pending button action and the pressed button's
 * name out of the tab, in that order, and carries each out. A marquee becomes a snapshot or a zoom
 * in finish_marquee. Both kinds of button request end in run_button_action, a name by way of
 * take_button and button_action.
 */
#include "canvas/canvas_actions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "quirewell/annot/edit.hpp"
#include "quirewell/annot/links.hpp"
#include "quirewell/engine/export.hpp"
#include "quirewell/render/document.hpp"
#include "core/app.hpp"
#include "canvas/canvas_comments.hpp"
#include "canvas/canvas_shapes.hpp"
#include "tools/js_ui.hpp"
#include "core/property_edits.hpp"
#include "core/data_files.hpp"

namespace qw::ui::zoom_snap {

namespace {

// The negated test sends NaN to 0 together with zero and negative values, because every ordered
// comparison with NaN is false. The upper limit has to be tested before the cast, since converting
// a double outside the target's range is undefined; 5e9 gives 4294967295.
std::uint32_t saturate(double v) {
    if (!(v > 0)) return 0;
    return v >= double(std::numeric_limits<std::uint32_t>::max()) ? std::numeric_limits<std::uint32_t>::max()
                                                                  : static_cast<std::uint32_t>(v);
}

}  // namespace

// The origin is rounded down and the size up, each from the unrounded input. For {10.5, 20, 30.25,
// 40} at scale 1.5 the result is x 15, y 30, width 30 (from 29.625) and height 30. An empty or
// reversed rectangle still gives one pixel each way, so the renderer isn't asked for a zero-size
// region.
std::array<std::uint32_t, 4> snapshot_pixels(const std::array<double, 4>& d, double s) {
    const std::uint32_t x = saturate(std::floor(d[0] * s)), y = saturate(std::floor(d[1] * s));
    const std::uint32_t w = std::max(saturate(std::ceil((d[2] - d[0]) * s)), 1u);
    const std::uint32_t h = std::max(saturate(std::ceil((d[3] - d[1]) * s)), 1u);
    return {x, y, w, h};
}

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> take_snapshot(
    App& app, std::size_t index, std::uint64_t page, const std::array<double, 4>& displayed) {
    if (index >= app.tabs.size()) return std::unexpected("no document");
    const DocView& tab = app.tabs[index];
    const engine::OpenDocument* doc = app.session.find(tab.doc);
    if (!doc) return std::unexpected("no document");
    // Without a context, 2 pixels per point stand in for the screen's density. The limits then
    // keep extreme zooms workable: at density 2, zoom 0.1 gives 0.2 and is raised to 0.5, while
    // zoom 6 gives 12 and is lowered to 8.
    const double ppp = app.context ? app.context->pixels_per_point() : 2.0;
    const double scale = std::clamp(ppp * tab.zoom, 0.5, 8.0);
    const auto [x, y, w, h] = snapshot_pixels(displayed, scale);
    // The product is formed in 64 bits because two 32-bit sides can overflow: 100000 × 100000 is
    // 10,000,000,000. Testing before the render means a refused area costs no drawing.
    if (std::uint64_t(w) * h > kMaxSnapshotPixels) return std::unexpected("the area is too large at this zoom");
    render::TextDocument handle = doc->default_render_handle();
    render::PageJob job;
    job.page_index = page;
    job.kind = render::JobKind::Render;
    job.scale = static_cast<float>(scale);
    job.region_flag = 1;
    job.region_x = x, job.region_y = y, job.region_width = w, job.region_height = h;
    render::PageTextResult rendered = handle.page_text(job);
    if (rendered.error) return std::unexpected(rendered.error->message);
    // The buffer must hold four elements per pixel. The PNG encoder and the kept snapshot both
    // take the width and height on trust, so a mismatch has to end here.
    if (rendered.pixels.size() != std::size_t(rendered.width) * rendered.height * 4)
        return std::unexpected("the page could not be drawn");
    // This step comes before the pixels are moved away below, as the encoder still reads them. A
    // failure here returns early and leaves the previous last_snapshot in place.
    if (app.files.snapshot_to_clipboard && app.context) {
        const auto png = engine::encode_png(rendered.width, rendered.height, rendered.pixels);
        if (!png) return std::unexpected(engine::to_string(png.error()));
        if (auto failed = app.context->set_clipboard_image(*png)) return std::unexpected(std::move(*failed));
    }
    app.files.last_snapshot = ClipboardImage{rendered.width, rendered.height, std::move(rendered.pixels)};
    return std::pair{rendered.width, rendered.height};
}

}  // namespace qw::ui::zoom_snap

namespace qw::ui::canvas {

namespace {

// The dot test keeps the match on whole name parts: "form" covers "form.name" but not "formal".
// The strict size comparison must come first, as it keeps the index into `full` in range.
bool matches(std::string_view full, std::string_view listed) {
    return full == listed || (full.size() > listed.size() && full.starts_with(listed) && full[listed.size()] == '.');
}

}  // namespace

// An address that came from a document has to pass this test before it reaches open_url; a refused
// one is shown to the user in the message.
void open_address(App& app, const std::string& address) {
    if (!annot::LinkTarget::to_uri(address).opens_as_web_address()) {
        app.post(fmt::format("Didn't open {}: only web and mail addresses (http, https, mailto) open", address));
        return;
    }
    app.open_url(address);
}

// An empty vector differs from nullopt: it says that a list was given but no field came under it.
// An empty list gives nullopt even when `exclude` is set.
std::optional<std::vector<std::string>> reset_form_fields(std::span<const std::string> all,
                                                          std::span<const std::string> listed, bool exclude) {
    if (listed.empty()) return std::nullopt;
    std::vector<std::string> out;
    for (const std::string& name : all) {
        const bool any = std::ranges::any_of(listed, [&](const std::string& l) { return matches(name, l); });
        // `exclude` flips the choice. With the fields a, a.b and c and the list {a}, the result is
        // a and a.b; with `exclude` it is c alone.
        if (any != exclude) out.push_back(name);
    }
    return out;
}

void run_button_action(App& app, DocView& tab, const PendingButtonAction& pending) {
    const ButtonAction& a = pending.action;
    const engine::OpenDocument* doc = app.session.find(tab.doc);
    switch (a.kind) {
        case ButtonAction::Kind::ResetForm: {
            std::vector<std::string> names;
            if (doc)
                for (const forms::FormField& f : *doc->fields()) names.push_back(f.name);
            app.apply_edit(engine::ClearForm{reset_form_fields(names, a.fields, a.exclude)});
            break;
        }
        // Pages count from 0, so LastPage in a 12-page document goes to page 11, and a page count
        // of zero goes to page 0. Other names are only reported, with the field as the source.
        case ButtonAction::Kind::Named:
            if (a.text == "NextPage" || a.text == "PrevPage") tab.step_page(a.text == "NextPage");
            else if (a.text == "FirstPage") tab.go_to_page(0);
            else if (a.text == "LastPage") tab.go_to_page(tab.page_count ? tab.page_count - 1 : 0);
            else if (a.text == "Print") app.run_command("print.dialog");
            else app.post(fmt::format("{}: the {} action isn't supported yet", pending.field, a.text));
            break;
        case ButtonAction::Kind::Uri: open_address(app, a.text); break;
        case ButtonAction::Kind::GoTo: tab.go_to_page(a.page); break;
        case ButtonAction::Kind::Message: app.post(a.text); break;
        case ButtonAction::Kind::SubmitForm:
            app.post(fmt::format("{} submits the form to {}; Quirewell doesn't send form data. Save the document "
                                    "to keep your entries.",
                                    pending.field, a.text));
            break;
        case ButtonAction::Kind::JavaScript: js_ui::run_field_action(app, tab.doc, a.event, pending.field, a.text); break;
        case ButtonAction::Kind::ImportIcon: content_ui::set_button_image_from_file(app, pending.field); break;
    }
}

// Runs for one page at a time, while the drag is kept in the tab with the page it began on. Only
// that page follows the drag, even when the pointer has moved over a neighbour.
std::optional<Cursor> marquee_section(DocView& tab, std::uint64_t page, const PageScreenGeometry& g,
                                      const PageInput& in, Painter& painter) {
    std::optional<Cursor> cursor;
    if (in.pointer && on_page(g, *in.pointer)) cursor = Cursor::Crosshair;
    const auto clamp = [&](ScreenPoint p) {
        return ScreenPoint{std::clamp(p[0], g.min_x, g.max_x), std::clamp(p[1], g.min_y, g.max_y)};
    };
    // The corners are put in order on the screen and again after conversion, so both rectangles
    // run from low to high whichever way the drag went. A drag from (300, 200) to (100, 250) gives
    // the screen rectangle 100, 200, 300, 250.
    const auto result = [&](ScreenPoint a, ScreenPoint b) {
        const ScreenRect r{std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
        const auto da = screen_to_displayed_point(g, a[0], a[1]), db = screen_to_displayed_point(g, b[0], b[1]);
        tab.tools.marquee_result = MarqueeResult{{r.x0, r.y0, r.x1, r.y1}, page,
                                           {std::min(da[0], db[0]), std::min(da[1], db[1]), std::max(da[0], db[0]),
                                            std::max(da[1], db[1])}};
    };
    // The press position decides the page and the first corner, because the pointer may already
    // have moved on when the drag is recognised.
    if (in.drag_started && in.press_origin && on_page(g, *in.press_origin))
        tab.tools.marquee_drag = AreaDrag{page, *in.press_origin};
    // Without a drag on this page, a click leaves a rectangle of zero size at the pointer.
    // finish_marquee drops it in snapshot mode and otherwise passes it to marquee_zoom.
    if (!tab.tools.marquee_drag || tab.tools.marquee_drag->page != page) {
        if (in.clicked && in.pointer && on_page(g, *in.pointer)) result(*in.pointer, *in.pointer);
        return cursor;
    }
    const ScreenPoint start = tab.tools.marquee_drag->start;
    if (in.pointer) {
        const ScreenPoint end = clamp(*in.pointer);
        painter.outline_rect({std::min(start[0], end[0]), std::min(start[1], end[1]), std::max(start[0], end[0]),
                              std::max(start[1], end[1])},
                             kSelectionBlue, 1.0f);
        if (in.drag_stopped) result(start, end);
    }
    // Stands outside the pointer test so that a release without a pointer position still ends the
    // drag, though it leaves no result.
    if (in.drag_stopped) tab.tools.marquee_drag.reset();
    return cursor;
}

// Needs a valid index, which run_canvas_actions checks first. The snapshot works from the
// displayed-page rectangle, the zoom from the screen rectangle.
void finish_marquee(App& app, std::size_t index, const MarqueeResult& m) {
    DocView& tab = app.tabs[index];
    if (app.mode.kind == Mode::Kind::Snapshot) {
        const auto& d = m.displayed;
        // An area under 2 units in either direction, such as the one a plain click leaves, is
        // dropped without a message.
        if (d[2] - d[0] < 2 || d[3] - d[1] < 2) return;
        const auto taken = zoom_snap::take_snapshot(app, index, m.page, d);
        if (taken)
            app.post(fmt::format("The selected area has been copied ({} × {} pixels)", taken->first, taken->second));
        else
            app.post(fmt::format("Couldn't take the snapshot: {}", taken.error()));
        return;
    }
    tab.marquee_zoom({m.screen[0], m.screen[1], m.screen[2], m.screen[3]});
}

ButtonAction button_action(const forms::ButtonAction& action) {
    using F = forms::ButtonAction;
    ButtonAction out;
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            // These initialisers go by position: kind, fields, exclude, text, event, page.
            // Reordering the members of ButtonAction would change their meaning. The last branch
            // takes every remaining alternative, so a new one without `fields` and `exclude` fails
            // to compile until it gets its own branch.
            if constexpr (std::is_same_v<T, F::Named>) out = {ButtonAction::Kind::Named, {}, false, a.name};
            else if constexpr (std::is_same_v<T, F::Uri>) out = {ButtonAction::Kind::Uri, {}, false, a.uri};
            else if constexpr (std::is_same_v<T, F::GoTo>) out = {ButtonAction::Kind::GoTo, {}, false, {}, {}, a.page};
            else if constexpr (std::is_same_v<T, F::Alert>) out = {ButtonAction::Kind::Message, {}, false, a.message};
            else if constexpr (std::is_same_v<T, F::Submit>) out = {ButtonAction::Kind::SubmitForm, {}, false, a.url};
            else if constexpr (std::is_same_v<T, F::ImportIcon>) out = {ButtonAction::Kind::ImportIcon};
            else if constexpr (std::is_same_v<T, F::JavaScript>)
                out = {ButtonAction::Kind::JavaScript, {}, false, a.script, "MouseUp"};
            else out = {ButtonAction::Kind::ResetForm, a.fields, a.exclude};
        },
        action.value);
    return out;
}

namespace {

// The push button pressed while filling: its action, found by the field's name.
void take_button(App& app, DocView& tab, const std::string& name) {
    const engine::OpenDocument* doc = app.session.find(tab.doc);
    // A document, field list, field or action that can't be found ends the request silently. Where
    // several fields share the name, the first one counts.
    if (!doc) return;
    const engine::SharedFields fields = doc->fields();
    if (!fields) return;
    const auto field = std::ranges::find(*fields, name, &forms::FormField::name);
    if (field == fields->end() || !field->action) return;
    run_button_action(app, tab, PendingButtonAction{name, button_action(*field->action)});
}

}  // namespace

void attach_file_comment(App& app, std::uint64_t page, std::array<double, 2> point,
                         std::span<const CommentToolStyle> styles) {
    // Taking the preset out of the application makes it serve one attachment; the next call asks
    // again. With neither a preset nor a context there is no way to get a path, and nothing is
    // attached.
    std::optional<std::string> path = std::exchange(app.files.preset_file, std::nullopt);
    if (!path && app.context) {
        FileDialogOptions options;
        options.title = "Attach a file";
        path = app.context->pick_file(options);
    }
    if (!path) return;
    auto bytes = read_whole_file(*path);
    if (!bytes) return;
    annot::FileAttachment file;
    file.at = {point[0], point[1]};
    // Only the last part of the path becomes the attachment's name: "docs/plan.pdf" gives
    // "plan.pdf", and a path without a slash is used whole.
    const std::size_t slash = path->find_last_of('/');
    file.file_name = slash == std::string::npos ? *path : path->substr(slash + 1);
    file.data = std::move(*bytes);
    annot::NewComment comment = comment_from_shape(app, CommentTool::Attach, {std::move(file)}, page, {});
    if (std::ranges::find(styles, CommentTool::Attach, &CommentToolStyle::tool) == styles.end())
        comment.opacity = 1.0, comment.width = 1.0;
    // Scrolling is requested only after the edit has succeeded, so a refused one leaves the view
    // alone.
    if (app.apply_edit(engine::AddComment{std::move(comment)}))
        if (DocView* tab = app.active_view()) tab->scroll_to_comment = true;
}

void run_canvas_actions(App& app, std::size_t index) {
    if (index >= app.tabs.size()) return;
    DocView& tab = app.tabs[index];
    // Each request is cleared before it runs, so a request that an action leaves behind waits for
    // the next call instead of being wiped afterwards. The later steps look the tab up by index
    // again and don't rely on the reference taken before the marquee ran.
    if (auto marquee = std::exchange(tab.tools.marquee_result, std::nullopt)) finish_marquee(app, index, *marquee);
    if (auto button = std::exchange(app.tabs[index].tools.pending_button_action, std::nullopt))
        run_button_action(app, app.tabs[index], *button);
    if (auto name = std::exchange(app.tabs[index].pending_button, std::nullopt)) take_button(app, app.tabs[index], *name);
}

}  // namespace qw::ui::canvas

