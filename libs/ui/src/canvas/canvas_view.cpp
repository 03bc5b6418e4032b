// The tab's side of the canvas: render results taken into its caches, page steps, zoom to a
// rectangle, the view keys and the text search.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/render/pool.hpp"
#include "core/app.hpp"
#include "canvas/canvas.hpp"
#include "quirewell/ui/host.hpp"
#include "widgets/icons.hpp"
#include "quirewell/ui/input.hpp"
#include "core/key_presses.hpp"

#include <GLFW/glfw3.h>

namespace qw::ui::canvas {

namespace {

// Files finished render results into a DocView's caches and turns key presses into changes of that
// same view. take_render_results hands the document's pool to take_results, which sorts each
// result by job kind, error, size, region flag and request bits, in that order. handle_zoom_keys
// runs on its own: it tries the find keys first, stops there under text focus, then goes on to
// rotation, zoom, selection and paging. Scrolling is not done here but left in the view as
// scroll_request or scroll_by.
void warn(const std::string& text) { std::fprintf(stderr, "quirewell_ui::canvas: warning: %s\n", text.c_str()); }

// Takes the result's pixels.
Texture make_texture(render::PageTextResult& r) {
    // The byte count is not checked here, so a result must pass the size test in take_results
    // first. Only the pixels are moved out; width and height stay readable.
    return Texture(icons::make_texture(static_cast<int>(r.width), static_cast<int>(r.height), std::move(r.pixels)),
                   static_cast<int>(r.width), static_cast<int>(r.height));
}

}  // namespace

// Runs until `next` returns nothing, or for one result when `one_per_frame` is set. The count
// returned includes failed results, since they change the view too.
std::size_t take_results(DocView& view, const std::function<std::optional<render::PageTextResult>()>& next,
                         bool one_per_frame) {
    std::size_t taken = 0;
    while (auto result = next()) {
        ++taken;
        render::PageTextResult& r = *result;
        const std::uint64_t page = r.job.page_index;
        if (r.job.kind == render::JobKind::Text) {
            if (r.text) {
                // The text is stored and the page's unavailable mark dropped before the page is
                // searched.
                view.page_text[page] = std::move(r.text);
                view.text_unavailable.erase(page);
                view.search_page(page);
            } else {
                // A text job may fail without an error record, in which case the message is empty.
                // Pages count from 0 but are logged from 1.
                warn(fmt::format("page {} text: {}", page + 1, r.error ? r.error->message : std::string()));
                view.text_unavailable.insert(page);
                view.choose_hit();
            }
        } else if (r.error) {
            // Only the message is stored; a texture the page already has stays in place.
            warn(fmt::format("page {}: {}", page + 1, r.error->message));
            view.page_error_texts[page] = r.error->message;
        } else if (r.width == 0 || r.height == 0 ||
                   r.pixels.size() != std::uint64_t{r.width} * std::uint64_t{r.height} * 4) {
            // Never read past the buffer: a wrong size is the page's error.
            const std::string error = fmt::format("the image of {} × {} pixels came with {} bytes", r.width, r.height,
                                                  r.pixels.size());
            warn(fmt::format("page {}: {}", page + 1, error));
            view.page_error_texts[page] = error;
        } else if (r.job.region_flag == 1) {
            // The key is the page with the tile's column and row: a region starting at twice
            // kTileSize in x has column 2. The request is kept beside the texture, as for whole
            // pages.
            view.tiles[{page, r.job.region_x / canvas::kTileSize, r.job.region_y / canvas::kTileSize}] =
                RenderedTexture{make_texture(r), r.job.request};
        } else if (r.job.request & canvas::kThumbnailKey) {
            // Thumbnails share the job kind of full pages and are told apart by the kThumbnailKey
            // bit alone, so this test must come before the plain page case.
            view.thumbnails[page] = make_texture(r);
            view.stale_thumbnails.erase(page);
        } else {
            view.textures[page] = RenderedTexture{make_texture(r), r.job.request};
            view.render_waits.erase(page);
        }
        if (one_per_frame) break;
    }
    return taken;
}

// An inline pool gives up one result per call and the others are drained. The repaint is asked for
// on failures as well, and a null context just skips it.
void take_render_results(DocView& view, Context* context, const engine::OpenDocument& doc) {
    render::WorkerPool& pool = doc.render_handle();
    const std::size_t taken = take_results(view, [&] { return pool.poll(); }, pool.is_inline());
    if (taken > 0 && context) context->request_repaint();
}

void handle_zoom_keys(DocView& view, KeyPresses& keys, Context* context, bool organize_grid) {
    // A name without a key code becomes -1 rather than an empty optional being read.
    auto code = [](std::string_view name) { return key_code(name).value_or(-1); };
    const Modifiers cmd{.ctrl = true, .command = true};
    const Modifiers cmd_shift{.ctrl = true, .shift = true, .command = true};
    const Modifiers none{};

    if (keys.take(code("F"), cmd)) view.open_find();
    // F3 steps through the hits from the find field too.
    if (view.find && keys.take(code("F3"), none)) view.step_hit(true);
    if (view.find && keys.take(code("F3"), Modifiers{.shift = true})) view.step_hit(false);
    // Everything below is left to the text field while one has the focus; only the find keys above
    // work there.
    if (keys.text_focus()) return;

    // Shift and "=" is how the main row types "+": with Command it zooms, as Command and "+" does.
    // The keypad's minus is a key of its own; it turns and zooms as the main row's does.
    const auto minus = [&](Modifiers m) { return keys.take(code("Minus"), m) | keys.take(GLFW_KEY_KP_SUBTRACT, m); };
    const bool turn_up = keys.take(code("Plus"), cmd_shift);
    const bool turn_down = minus(cmd_shift);
    // Adding 270 turns back by 90 without going below zero in the unsigned type: 0 becomes 270,
    // and 90 becomes 360, then 0.
    if (turn_up) view.rotation = static_cast<std::uint16_t>((view.rotation + 90) % 360);
    if (turn_down) view.rotation = static_cast<std::uint16_t>((view.rotation + 270) % 360);
    if (turn_up || turn_down) view.scroll_request = ScrollRequest{view.current_page, 0.0f};

    if (keys.take(code("Equal"), cmd) || keys.take(code("Equal"), cmd_shift) || keys.take(code("Plus"), cmd))
        view.step_zoom(true);
    if (minus(cmd)) view.step_zoom(false);

    if (keys.take(code("0"), cmd)) {
        view.fit = Fit::Page;
        view.scroll_request = ScrollRequest{view.current_page, 0.0f};
    }
    if (keys.take(code("1"), cmd)) view.zoom_at_centre(1.0f);
    if (keys.take(code("2"), cmd)) {
        view.fit = Fit::Width;
        view.scroll_request = ScrollRequest{view.current_page, 0.0f};
    }
    if (keys.take(code("G"), cmd)) view.step_hit(true);
    // In the organize grid the presses for select all, copy and Escape are not taken here.
    if (!organize_grid && keys.take(code("A"), cmd)) {
        const auto it = view.page_text.find(view.current_page);
        // Both ends of the selection are inclusive, so a text of 5 characters is selected from 0
        // to 4. The test for an empty text keeps size() - 1 from wrapping round.
        if (it != view.page_text.end() && it->second && it->second->size() > 0)
            view.text_selection = TextSelection{view.current_page, 0, it->second->size() - 1};
    }
    if (keys.take(code("G"), cmd_shift)) view.step_hit(false);
    if (!organize_grid && keys.take(code("C"), cmd))
        if (const auto text = view.selected_text(); text && context) context->set_clipboard_text(*text);
    // One press undoes one thing: the text selection goes first, and the find bar closes only on a
    // press with nothing selected.
    if (!organize_grid && keys.take(code("Escape"), none)) {
        if (view.text_selection)
            view.text_selection.reset();
        else if (view.find)
            view.close_find();
    }

    if (keys.take(code("Home"), none)) view.go_to_page(0);
    if (keys.take(code("End"), none)) view.go_to_page(view.page_count == 0 ? 0 : view.page_count - 1);
    // In the scrolling layouts the plain keys belong to the scroll area.
    const bool single = view.layout == PageLayout::Single;
    auto pressed = [&](std::string_view name) {
        return (single && keys.take(code(name), none)) || keys.take(code(name), cmd);
    };
    // The single | evaluates both sides, so both presses are taken in the same frame and still
    // step one page. With || the second would stay behind.
    const bool forward = pressed("ArrowRight") | pressed("PageDown");
    const bool back = pressed("ArrowLeft") | pressed("PageUp");
    if (forward) view.step_page(true);
    if (back) view.step_page(false);
    if (!single) {
        // The scroll area's own keys: a screen less a line, or a line.
        const float line = 40.0f, screen = std::max(view.viewport_size[1] - line, line);
        const Modifiers shift{.shift = true};
        std::array<float, 2> d{};
        if (keys.take(code("PageDown"), none) || keys.take(code("Space"), none)) d[1] += screen;
        if (keys.take(code("PageUp"), none) || keys.take(code("Space"), shift)) d[1] -= screen;
        if (keys.take(code("ArrowDown"), none)) d[1] += line;
        if (keys.take(code("ArrowUp"), none)) d[1] -= line;
        if (keys.take(code("ArrowRight"), none)) d[0] += line;
        if (keys.take(code("ArrowLeft"), none)) d[0] -= line;
        // Opposite keys in one frame cancel to zero, and then scroll_by is left as it was.
        if (d != std::array<float, 2>{}) view.scroll_by = d;
    }
    if (keys.take(code("OpenBracket"), cmd)) view.navigate_history(false);
    if (keys.take(code("CloseBracket"), cmd)) view.navigate_history(true);
}

}  // namespace qw::ui::canvas
