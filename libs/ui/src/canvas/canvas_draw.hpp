// The parts of the canvas that draw_pages calls: the banner row, the page pass over the visible
// pages and the find bar.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quirewell/engine/edit_op.hpp"
#include "quirewell/forms/model.hpp"
#include "quirewell/render/pool.hpp"
#include "canvas/canvas.hpp"
#include "canvas/canvas_marks.hpp"
#include "canvas/canvas_text.hpp"
#include "core/app.hpp"
#include "widgets/theme.hpp"

namespace qw::ui::canvas {

struct BannerRequests {
    bool security = false, details = false, panel = false;
};

// The banner's row; returns its height.
float draw_banner(const Banner& b, DocView& tab, const ScreenRect& area, BannerRequests& out);

struct FrameContext {
    DocView* tab = nullptr;
    std::span<const render::PageInfo> pages;
    const Layout* layout = nullptr;
    bool hand = false;
    float scale = 1;
    std::uint64_t key = 0;
    double now = 0;
    theme::Colour border, status, shadow;
    Context* context = nullptr;
    PageInput input;
    bool secondary_clicked = false;
    TextTool text;
    const engine::OpenDocument* doc = nullptr;
    App* app = nullptr;
    bool select_mode = false;
    bool comments_allowed = false;
    // Forms: the fields (borrowed for the frame), preparation on, the permission flags, Shift or
    // the command key held.
    std::span<const forms::FormField> fields;
    bool preparing = false;
    bool filling_allowed = false;
    bool modify_allowed = false;
    bool extend = false;
    // The page tools' rights, worked out once a frame: contents modification as the document's
    // security grants it, and page changes.
    bool contents_permitted = false;
    bool page_changes = false;
};

struct PassResult {
    std::vector<RenderRequest> requests;
    std::vector<std::uint64_t> visible;
    // Used selections, carried out after the pass.
    std::optional<PageQuads> markup, redact;
    // The edit a section left, applied after the pass.
    std::optional<engine::EditOp> edit;
    std::optional<std::string> notice;
    std::optional<std::uint64_t> new_field_page;  // a field was added there
    std::optional<HoverTooltip> tooltip;
    bool repaint = false;
};

// Draws the pages that meet `view`, runs the tool sections on each and gathers their requests.
PassResult draw_page_pass(FrameContext& f, ImVec2 origin_area, const ScreenRect& view);

// `text` centred on `cx` in lines; with `centre_vertically` the lines are centred on `top`.
void centred_text(ImDrawList* draw, std::string_view text, float size, float cx, float top, float wrap,
                  theme::Colour colour, bool centre_vertically);

// After the pass: selects a field just added (and ends the add-field tool) and opens the field
// properties; the arrangement entries are the page context menu's.
void form_requests(App& app, DocView& tab, bool added);

// The room the find bar keeps for its status: its widest text at the tab's page count and hits.
float find_status_room(const DocView& tab);
// The find bar over the top right of `area`, or docked across its top, as `fit` says.
void find_bar(DocView& tab, const ScreenRect& area, const FindBarFit& fit, std::uint64_t texts_in);

}  // namespace qw::ui::canvas
