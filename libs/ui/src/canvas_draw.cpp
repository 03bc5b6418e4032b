// The document canvas drawn: banners, the scroll area of pages, the page pass and the find bar.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/session.hpp"
#include "quirewell/render/pool.hpp"
#include "quirewell/sign/validation.hpp"
#include "quirewell/ui/app.hpp"
#include "quirewell/ui/canvas.hpp"
#include "quirewell/ui/canvas_comments.hpp"
#include "quirewell/ui/canvas_geometry.hpp"
#include "quirewell/ui/canvas_shapes.hpp"
#include "quirewell/ui/canvas_text.hpp"
#include "quirewell/ui/icons.hpp"
#include "quirewell/ui/theme.hpp"
#include "quirewell/ui/tool_commands.hpp"
#include "quirewell/ui/widgets.hpp"

namespace qw::ui::canvas {

// ---- banners ----

bool restricted(const std::optional<engine::SecuritySummary>& security) {
    // A document without security, or one opened with full access, is never restricted; otherwise
    // the permission bit of value 8 decides. Permissions of 4 give 4 & 8 = 0, so restricted, while
    // 12 gives 8, so not. draw_pages tests the same bit when it sets up the text tool.
    return security && !security->full_access && (security->permissions & 8u) == 0;
}

BannerFacts banner_facts(const engine::OpenDocument& doc) {
    BannerFacts facts;
    // Without a signature list the facts keep their default one. signature_banner then finds
    // nothing signed, and choose_banner goes on to the other facts.
    if (doc.signatures()) facts.signatures = *doc.signatures();
    facts.restricted = restricted(doc.security_summary());
    const render::DocumentReport& report = doc.report();
    // This has three states: true, false and not set. choose_banner compares it with both true and
    // false, so an unset value takes neither XFA branch.
    facts.xfa = report.xfa;
    facts.field_count = report.fields.size();
    facts.repaired = !doc.repair_notes().empty();
    // Just the first warning is kept, since the banner has room for one message and uses it as the
    // last resort.
    if (!report.warnings.empty()) facts.first_note = report.warnings.front();
    return facts;
}

namespace {

constexpr theme::Colour kBlue{20, 115, 230, 255}, kRed{215, 55, 63, 255}, kGreen{45, 157, 120, 255},
    kOrange{230, 134, 25, 255};

// Returns the value of the first attribute whose identifier matches, or an empty view, which
// signature_banner tests with empty(). The result is a view and copies no text, so the name must
// outlive it.
std::string_view attribute(const sign::DistinguishedName& name, std::string_view oid) {
    for (const auto& [id, value] : name.attributes)
        if (id == oid) return value;
    return {};
}

std::optional<Banner> signature_banner(std::span<const sign::SignatureStatus> all) {
    std::vector<const sign::SignatureStatus*> signed_ones;
    // Signature fields that nobody has signed are left out, so they can't turn an otherwise valid
    // document into one with problems.
    for (const sign::SignatureStatus& s : all)
        if (s.is_signed) signed_ones.push_back(&s);
    if (signed_ones.empty()) return std::nullopt;
    Banner b;
    b.kind = Banner::Kind::Signature;
    // Takes the first signed certification. If that one isn't Valid, the code falls through to the
    // general verdict below rather than looking for another certification.
    const auto cert = std::ranges::find_if(signed_ones, [](const auto* s) { return s->certification; });
    if (cert != signed_ones.end() && (*cert)->status == sign::Validity::Valid) {
        std::string who;
        if (const auto& c = (*cert)->certificate) {
            const std::string_view org = attribute(c->subject, "2.5.4.10");
            const std::string_view issuer = attribute(c->issuer, "2.5.4.3");
            who = fmt::format("{}{}, certificate issued by {}.", c->display_name(),
                              org.empty() ? std::string() : fmt::format(", {}", org),
                              issuer.empty() ? std::string_view("an unknown issuer") : issuer);
        }
        b.message = fmt::format("Certified by {}", who);
        b.icon = "badge-check";
        b.icon_colour = kBlue;
        return b;
    }
    // The worst finding wins: one Invalid signature outranks any number of Valid ones. Green needs
    // every signed entry to be Valid, and every other mix gets the orange message. The list can't
    // be empty here, so all_of isn't true by default.
    if (std::ranges::any_of(signed_ones, [](const auto* s) { return s->status == sign::Validity::Invalid; })) {
        b.message = "At least one signature is invalid.";
        b.icon = "circle-x";
        b.icon_colour = kRed;
    } else if (std::ranges::all_of(signed_ones, [](const auto* s) { return s->status == sign::Validity::Valid; })) {
        b.message = "Signed and all signatures are valid.";
        b.icon = "circle-check";
        b.icon_colour = kGreen;
    } else {
        b.message = "At least one signature has problems.";
        b.icon = "triangle-alert";
        b.icon_colour = kOrange;
    }
    return b;
}

}  // namespace

// Picks at most one banner by fixed priority. Signatures come before the `dismissed` test, so
// their banner shows even after another banner was dismissed; draw_banner matches this by giving
// it no dismiss button.
std::optional<Banner> choose_banner(const BannerFacts& f, bool dismissed) {
    if (auto b = signature_banner(f.signatures)) return b;
    if (dismissed) return std::nullopt;
    Banner b;
    b.icon_colour = theme::palette().accent_strong;
    b.icon = "triangle-alert";
    // The order of this chain is the priority. A restricted document with 5 form fields gets the
    // security message, and its highlight button is left out because `highlight_toggle` is set
    // only in the form branches.
    if (f.restricted) {
        b.message = "This document is secured. Some changes are restricted by its security settings.";
        b.icon = "lock";
    } else if (f.xfa == true) {
        b.message = "This is a dynamic XFA form, which Quirewell can't display yet. What you see is the file's "
                    "placeholder page.";
    } else if (f.xfa == false) {
        b.message = "This form also contains XFA data, which Quirewell doesn't read yet. You can fill its fields, "
                    "but Acrobat may show the XFA values instead.";
        b.highlight_toggle = true;
    } else if (f.field_count > 0) {
        b.message = fmt::format("This document contains {} interactive form fields.", f.field_count);
        b.icon = "text-cursor-input";
        b.highlight_toggle = true;
    } else if (f.repaired) {
        b.message = "This file was damaged and has been repaired. Saving keeps the repaired version.";
        b.icon = "bandage";
    } else if (f.first_note) {
        b.message = *f.first_note;
    } else {
        // With no fact worth telling, the caller draws no row and the pages keep the full height.
        return std::nullopt;
    }
    b.security_button = f.restricted;
    // The security and details buttons exclude each other, which the else-if in draw_banner relies
    // on. A repaired file with 3 form fields shows the field message and gets no Details button.
    b.details_button = !f.restricted && f.repaired && f.field_count == 0;
    return b;
}

namespace {

struct BannerRequests {
    // draw_banner sets at most one of `security` and `details`, and `panel` only for a signature
    // banner. draw_pages acts on them once the row is drawn.
    bool security = false, details = false, panel = false;
};

// Measures a button before it is drawn, because draw_banner lays its buttons out from the right
// and must know the width first. The 26 is added to the text's width, so an 80 wide label gives
// 106. Without the themed font the current one is measured.
float pill_width(std::string_view label) {
    ImFont* font = theme::font(theme::Family::Medium, 12.5f);
    if (!font) font = ImGui::GetFont();
    return font->CalcTextSizeA(12.5f, FLT_MAX, 0, label.data(), label.data() + label.size()).x + 26;
}

// The banner's row; returns its height.
float draw_banner(const Banner& b, DocView& tab, const ScreenRect& area, BannerRequests& out) {
    const theme::Palette p = theme::palette();
    // The row is 42 high, and this is the value draw_pages adds to the top of the page area.
    // Everything in the row is centred on `mid`, 21 below its top.
    constexpr float kHeight = 28 + 14;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled({area.x0, area.y0}, {area.x1, area.y0 + kHeight}, theme::to_u32(p.accent_soft));
    const float mid = area.y0 + kHeight / 2;
    icons::icon_image(area.x0 + 14, mid - 8, area.x0 + 30, mid + 8, b.icon, b.icon_colour, 16);
    ImGui::SetCursorScreenPos({area.x0 + 38, mid - ImGui::GetTextLineHeight() / 2});
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(p.text));
    widgets::label(b.message);
    ImGui::PopStyleColor();
    float right = area.x1 - 14;
    // Reserves space leftwards from `right` and puts the cursor there, then leaves a gap of 8.
    // With the area ending at 1000, the 22 wide dismiss button starts at 964 and a 100 wide button
    // after it at 856. The order of the calls is thus the order of the buttons from right to left.
    auto place = [&](float width, float height) {
        right -= width;
        ImGui::SetCursorScreenPos({right, mid - height / 2});
        right -= 8;
    };
    // Signature banners leave here with one button, so they never reach the dismiss button or the
    // form and security buttons.
    if (b.kind == Banner::Kind::Signature) {
        place(pill_width("Signature panel"), 28);
        if (widgets::dialog_button("Signature panel", false).clicked) out.panel = true;
        return kHeight;
    }
    place(22, 22);
    // The flag is read by choose_banner in the next frame. In this one the row stays and still
    // takes its height, so the pages don't jump in mid-frame.
    if (widgets::icon_button("x", false, "Dismiss", 22).clicked) tab.banner_dismissed = true;
    if (b.highlight_toggle) {
        const char* label = tab.highlight_fields ? "Hide field highlights" : "Highlight fields";
        place(pill_width(label), 28);
        // Unlike the other buttons this one changes the tab directly, as nothing outside the tab
        // is involved. The label was chosen before the click, so it changes a frame later.
        if (widgets::dialog_button(label, tab.highlight_fields).clicked) tab.highlight_fields = !tab.highlight_fields;
    }
    if (b.security_button) {
        place(pill_width("Security settings"), 28);
        if (widgets::dialog_button("Security settings", false).clicked) out.security = true;
    } else if (b.details_button) {
        place(pill_width("Details"), 28);
        if (widgets::dialog_button("Details", false).clicked) out.details = true;
    }
    return kHeight;
}

// ---- the page pass ----

struct FrameContext {
    // The pointers and the span are borrowed for one frame. `layout` points at a local of
    // draw_pages, so a FrameContext mustn't be kept. draw_pages fills most of it; draw_page_pass
    // adds `input` and `secondary_clicked` once the page surface exists.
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
};

struct PassResult {
    // The pass collects its wishes here instead of acting on them, because applying an edit may
    // move the document while its pages are still being walked. There is one slot for an edit, so
    // a later section or page that sets it replaces an earlier one.
    std::vector<RenderRequest> requests;
    std::vector<std::uint64_t> visible;
    // Used selections, carried out after the pass.
    std::optional<PageQuads> markup, redact;
    // The edit a section left, applied after the pass.
    std::optional<engine::EditOp> edit;
};

class DrawListPainter final : public Painter {
public:
    explicit DrawListPainter(ImDrawList& draw) : draw_(draw) {}
    void fill_rect(const ScreenRect& r, Rgba c, float rounding) override {
        draw_.AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, IM_COL32(c[0], c[1], c[2], c[3]), rounding);
    }
    void outline_rect(const ScreenRect& r, Rgba c, float thickness) override {
        // A stroke is centred on its path, so the path is moved in by half the thickness to keep
        // the outline within the rectangle. For thickness 2 on 10 to 20 the path is given as 11 to
        // 19.
        const float h = thickness / 2;
        draw_.AddRect({r.x0 + h, r.y0 + h}, {r.x1 - h, r.y1 - h}, IM_COL32(c[0], c[1], c[2], c[3]), 0, 0, thickness);
    }

    void line(ScreenPoint a, ScreenPoint b, Rgba c, float thickness) override {
        draw_.AddLine({a[0], a[1]}, {b[0], b[1]}, IM_COL32(c[0], c[1], c[2], c[3]), thickness);
    }

private:
    ImDrawList& draw_;
};

// What a tool section sees of one page.
struct PageToolContext {
    // One context is made for each page and passed through all its sections. `pointer_taken`
    // therefore starts false on every page, while `result` is shared by the whole pass.
    const FrameContext& frame;
    std::uint64_t page;
    PageScreenGeometry geometry;
    PassResult& result;
    bool pointer_taken = false;  // a comment tool used the pointer on this page
};

void comment_selection_section(PageToolContext& t) {
    const FrameContext& f = t.frame;
    if (!f.doc) return;
    const comments::PageComments context{t.geometry, f.pages, t.page, f.doc->report().annotations,
                                         f.doc->render_options().comments_hidden};
    // The document's change counter goes along with the pointer and the mode, so comment_section
    // is told which state of the document this frame's annotations belong to.
    const CommentInput input{f.input, f.secondary_clicked, f.select_mode, f.comments_allowed,
                             f.doc->change_counter()};
    const CommentOutcome out = comment_section(*f.tab, context, input);
    if (out.cursor && f.context) f.context->set_cursor(*out.cursor);
    // A move arrives as an offset and a resize as a complete rectangle. The resize is stored
    // second, so it would replace a move reported in the same frame.
    if (out.move_by)
        t.result.edit = engine::MoveComment{out.target.page, out.target.index, (*out.move_by)[0], (*out.move_by)[1]};
    if (out.resize_to) {
        const auto& r = *out.resize_to;
        t.result.edit = engine::ResizeComment{out.target.page, out.target.index, {r[0], r[1], r[2], r[3]}};
    }
    // While a comment on this page is being dragged, the pointer counts as used. text_section runs
    // later and passes this on, so the drag isn't taken for a text selection as well.
    if (f.tab->comment_drag && f.tab->comment_drag->comment.page == t.page) t.pointer_taken = true;

    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const auto col = [](Rgba c) { return IM_COL32(c[0], c[1], c[2], c[3]); };
    // Computed after comment_section has run, so a selection or drag it just changed shows in the
    // same frame.
    const CommentOutlines outlines =
        comment_outlines(*f.tab, context, f.input.pointer, f.select_mode, f.comments_allowed);
    for (const ScreenRect& r : outlines.hover)
        draw.AddRect({r.x0 - 0.5f, r.y0 - 0.5f}, {r.x1 + 0.5f, r.y1 + 0.5f}, col(kHoverOutline), 2, 0, 1);
    for (const ScreenRect& r : outlines.selected) draw.AddRect({r.x0, r.y0}, {r.x1, r.y1}, col(kSelectionBlue), 0, 0, 1);
    for (const ScreenPoint& h : outlines.handles) {
        // Each handle is a white disc with a blue ring of the same radius, which keeps it visible
        // over both light and dark page content.
        draw.AddCircleFilled({h[0], h[1]}, 4.5f, IM_COL32(255, 255, 255, 255), 16);
        draw.AddCircle({h[0], h[1]}, 4.5f, col(kSelectionBlue), 16, 1);
    }
}

// The one-drag comment tools: ink, lines, arrows, rectangles, ovals and the eraser.
void drawing_section(PageToolContext& t) {
    const FrameContext& f = t.frame;
    // The mode check must come before the cast below: `sub` is read as a CommentTool only in
    // Comment mode. Without permission to comment nothing is drawn or added.
    if (!f.doc || !f.app || f.app->mode.kind != Mode::Kind::Comment || !f.comments_allowed) return;
    const auto tool = static_cast<CommentTool>(f.app->mode.sub);
    DocView& tab = *f.tab;
    const comments::PageComments context{t.geometry, f.pages, t.page, f.doc->report().annotations,
                                         f.doc->render_options().comments_hidden};
    // Remembered before the sections run, because comparing it with the state afterwards is how
    // the start of a new path is noticed. That start clears the selected comment.
    const bool had_path = tab.draw_drag.has_value();
    const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
    // Both sections work on the same `draw_drag`. The clicked shapes get their turn only when
    // draw_section reported neither a finished shape nor a cursor, so its outcome isn't
    // overwritten.
    DrawOutcome out = draw_section(tab.draw_drag, context, f.input, tool);
    if (!out.finished && !out.cursor) out = click_shape_section(tab.draw_drag, context, f.input, enter, tool);
    if (out.cursor && f.context) f.context->set_cursor(*out.cursor);
    if (!had_path && tab.draw_drag) tab.selected_comment.reset();
    // The path belongs to the page it began on. This section runs for each page in the walk, so
    // without the page test the preview would be drawn on the others too.
    if (tab.draw_drag && tab.draw_drag->page == t.page) {
        t.pointer_taken = true;
        DrawListPainter painter(*ImGui::GetWindowDrawList());
        // Uses the colour set for the active tool, or a yellow if it has no style. Channels are
        // clamped and rounded to bytes: 0.82 gives 209.1 + 0.5, stored as 209, and values above 1
        // end at 255.
        const auto style = std::ranges::find(f.app->comment_styles, tool, &CommentToolStyle::tool);
        const Rgb c = style != f.app->comment_styles.end() ? style->colour : Rgb{1.0, 0.82, 0.0};
        const auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
        const Rgba colour{byte(c.r), byte(c.g), byte(c.b), 255};
        draw_preview(*tab.draw_drag, context, painter, colour);
        const auto kind = static_cast<CommentTool>(tab.draw_drag->tool);
        const bool clicked_shape =
            kind == CommentTool::Polygon || kind == CommentTool::Polyline || kind == CommentTool::Cloud;
        // Shapes built by clicks get a loose line from their last corner to the pointer. The
        // stored points are in page coordinates, so the corner is converted to the screen first;
        // the pointer is there already.
        if (clicked_shape && f.input.pointer && !tab.draw_drag->points.empty()) {
            const PdfPoint& last = tab.draw_drag->points.back();
            painter.line(comments::annotation_point_in_rotated_page(context, last[0], last[1]), *f.input.pointer,
                         colour, 1.5f);
        }
    }
    // Everything below runs only in the frame that completes a shape; until then the preview is
    // the only effect.
    if (!out.finished) return;
    t.pointer_taken = true;
    const auto drawn = static_cast<CommentTool>(out.finished->tool);
    if (drawn == CommentTool::Eraser) {
        // The tolerance is derived from the page's width on the screen and its own width, so it
        // takes the zoom into account. The same value selects the inks and goes into each erase
        // edit, so the two agree.
        const double tolerance = eraser_tolerance(t.geometry.max_x - t.geometry.min_x, t.geometry.page_width);
        std::vector<annot::Point> path;
        for (const PdfPoint& p : out.finished->points) path.push_back({p[0], p[1]});
        // One stroke can touch several inks. Their edits go into a single batch, which keeps to
        // the one edit a pass can return. If no ink was touched, no batch is handed on.
        engine::Batch erase{"Erase", {}};
        for (std::uint64_t index : erased_inks(context, out.finished->points, tolerance))
            erase.edits.push_back(engine::EraseInk{t.page, index, path, tolerance});
        if (erase.edits.empty()) t.result.edit.reset();
        else t.result.edit = std::move(erase);
    } else if (auto shape = shape_from_drag(drawn, out.finished->points)) {
        // A drag that shape_from_drag turns into no shape adds nothing. Otherwise the comment goes
        // through the same edit slot, and draw_pages recognises AddComment there to decide whether
        // the tool stays selected.
        t.result.edit = engine::AddComment{comment_from_shape(*f.app, drawn, std::move(*shape), t.page, {})};
    }
}

void text_section(PageToolContext& t) {
    const FrameContext& f = t.frame;
    // Without text selection or area marking the section leaves the cursor and the stored results
    // alone.
    if (!f.text.select && !f.text.area) return;
    DrawListPainter painter(*ImGui::GetWindowDrawList());
    PageTextContext page{*f.tab, t.page, t.geometry, f.pages, false, t.pointer_taken};
    TextOutcome out = page_text_section(page, f.input, f.text, painter);
    if (out.cursor && f.context) f.context->set_cursor(*out.cursor);
    // Assigned only when this page reports something, so an empty outcome can't wipe a selection
    // an earlier page in the walk has returned.
    if (out.markup) t.result.markup = std::move(out.markup);
    if (out.redact) t.result.redact = std::move(out.redact);
}
// The tool sections run for each page after its border, in this order; each decides by the mode
// and the pointer whether it acts. The hand tool acts on the whole surface before the walk; each
// other section is filled in with its tool.
struct ToolSection {
    // An entry whose `run` is null is skipped by draw_page_pass, so it just holds its place in the
    // order.
    std::string_view tool;
    void (*run)(PageToolContext&) = nullptr;
};
// The order matters because sections share `pointer_taken`: comment selection must precede text
// selection for a dragged comment to keep the pointer. The array's size has to grow with the list,
// as a further entry won't compile without it.
constexpr std::array<ToolSection, 15> kToolSections{{
    {"stamp", nullptr},
    {"custom stamp", nullptr},
    {"marquee zoom and snapshot", nullptr},
    {"sign or certify", nullptr},
    {"fill and sign", nullptr},
    {"crop", nullptr},
    {"form preparation", nullptr},
    {"form filling", nullptr},
    {"comment selection", comment_selection_section},
    {"text selection and markup", text_section},
    {"edit text", nullptr},
    {"added items", nullptr},
    {"placed comments", drawing_section},
    {"clicked comments", nullptr},
    {"links", nullptr},
}};

// The comparisons are strict, so rectangles that only touch don't count: 0 to 10 and 10 to 20
// share no pixel and give false.
bool intersects(const ScreenRect& a, const ScreenRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Scales all four channels, not just the alpha, with rounding and a cap at 255. A channel of 200
// at 0.8 becomes 160.5, stored as 160.
std::uint32_t scaled_alpha(theme::Colour c, float f) {
    auto ch = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255.0f, v * f + 0.5f)); };
    return theme::to_u32({ch(c.r), ch(c.g), ch(c.b), ch(c.a)});
}

void centred_text(ImDrawList* draw, std::string_view text, float size, float cx, float top, float wrap,
                  theme::Colour colour, bool centre_vertically) {
    ImFont* font = theme::font(theme::Family::Proportional, size);
    if (!font) font = ImGui::GetFont();
    std::vector<std::string_view> lines;
    // Splits at newlines by hand, since each line is centred on its own. "a\nb" gives two lines,
    // and an empty text still gives one empty line, so the list is never empty.
    for (std::size_t at = 0;;) {
        const std::size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    float y = top;
    // Counts the explicit lines only, not those made by wrapping: two lines at size 12 move the
    // start up by 12. The callers that centre vertically therefore pass a wrap of 0, which turns
    // wrapping off.
    if (centre_vertically) y -= size * lines.size() / 2;
    for (std::string_view line : lines) {
        const ImVec2 s = font->CalcTextSizeA(size, FLT_MAX, wrap, line.data(), line.data() + line.size());
        draw->AddText(font, size, {cx - s.x / 2, y}, theme::to_u32(colour), line.data(), line.data() + line.size(), wrap);
        // Advances by the measured height, so a line that wrapped onto several rows pushes the
        // next one down far enough.
        y += s.y;
    }
}

// The primary button's pointer on the page surface just drawn; `pressed` is the surface's click.
PageInput surface_input(DocView& tab, bool pressed) {
    const ImGuiIO& io = ImGui::GetIO();
    PageInput in;
    // ImGui's item queries refer to the last item submitted, so this must be called right after
    // the page surface's button, before any other widget.
    const bool active = ImGui::IsItemActive();
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    // The pointer is also reported while the surface is held or was being dragged in the last
    // frame. A drag thus goes on beyond the pages' edge, and its final position arrives in the
    // frame that ends it.
    if ((hovered || active || tab.surface_dragging) && ImGui::IsMousePosValid()) in.pointer = {io.MousePos.x, io.MousePos.y};
    if (active || tab.surface_dragging) in.press_origin = {io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
    const bool dragging = active && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0);
    // Starts and stops come from comparing this frame with `surface_dragging`, which still holds
    // the last frame's state. Each is true for one frame only, as the flag is updated at the end.
    in.drag_started = dragging && !tab.surface_dragging;
    in.dragging = dragging;
    in.drag_stopped = tab.surface_dragging && !dragging;
    in.primary_down = io.MouseDown[ImGuiMouseButton_Left];
    in.double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    // The release of a double click's second press is no click of its own.
    in.clicked = pressed && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && !tab.surface_dragging &&
                 !in.double_clicked && !tab.surface_double_press;
    // Set at the second press and kept while the button is down. In the release frame `clicked`
    // has already read it by the time it is cleared here.
    if (in.double_clicked) tab.surface_double_press = true;
    else if (!io.MouseDown[ImGuiMouseButton_Left]) tab.surface_double_press = false;
    tab.surface_dragging = dragging;
    return in;
}

PassResult draw_page_pass(FrameContext& f, ImVec2 origin_area, const ScreenRect& view) {
    PassResult out;
    DocView& tab = *f.tab;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Page rectangles are given in the layout's coordinates, and `column_offset` brings them to
    // the scroll area's. With an offset of 500, a page at 600 is drawn 100 below the top of the
    // content.
    const ImVec2 origin{origin_area.x, origin_area.y - f.layout->column_offset};

    // One interaction surface for every tool.
    ImGui::SetCursorScreenPos(origin_area);
    // ImGui asserts on an invisible button of zero size, hence the minimum of 1 each way. The
    // right button is enabled too, which makes `pressed` true for it as well; surface_input tests
    // for the left one.
    const bool pressed =
        ImGui::InvisibleButton("##page_surface", {std::max(f.layout->width, 1.0f), std::max(f.layout->height, 1.0f)},
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    f.input = surface_input(tab, pressed);
    f.secondary_clicked = ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    if (f.hand) {
        if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0)) {
            const ImVec2 d = ImGui::GetIO().MouseDelta;
            // Scrolling runs against the pointer so that the paper follows the hand: moving 10 to
            // the right lowers the horizontal scroll by 10.
            ImGui::SetScrollX(ImGui::GetScrollX() - d.x);
            ImGui::SetScrollY(ImGui::GetScrollY() - d.y);
            if (f.context) f.context->set_cursor(Cursor::Grabbing);
        } else if (ImGui::IsItemHovered() && f.context) {
            f.context->set_cursor(Cursor::Grab);
        }
    }

    // Pages within 400 of the view are drawn and have their images requested early, so scrolling
    // finds them ready. Only pages that meet the view itself are recorded as visible.
    const ScreenRect band{view.x0 - 400, view.y0 - 400, view.x1 + 400, view.y1 + 400};
    tab.visible_pages.clear();
    tab.pages_on_screen.clear();
    // Starting from the current page keeps it when no page in the band qualifies. Otherwise the
    // page showing the most height wins: in a view from 0 to 800, one ending at 300 shows 300 and
    // one starting at 320 shows 480, so the second does. A tie keeps the earlier page.
    std::uint64_t candidate = tab.current_page;
    float best = -1.0f;
    const theme::Colour white{255, 255, 255, 255};
    for (std::uint64_t page : f.layout->order) {
        // The order may name a page that has no rectangle or no page record; it is skipped before
        // either is indexed.
        if (page >= f.layout->rects.size() || page >= f.pages.size()) continue;
        const ScreenRect& lr = f.layout->rects[page];
        const ScreenRect r{lr.x0 + origin.x, lr.y0 + origin.y, lr.x1 + origin.x, lr.y1 + origin.y};
        if (!intersects(r, band)) continue;
        const std::array<float, 2> size{std::max(f.pages[page].size[0], 1.0f), std::max(f.pages[page].size[1], 1.0f)};
        const bool visible = intersects(r, view);
        if (visible) {
            out.visible.push_back(page);
            tab.visible_pages.push_back({page, r});
            tab.pages_on_screen.push_back({page, r, size, tab.rotation});
        }
        // This is negative for a page in the band but outside the view, by its distance from it,
        // so a page farther off than 1 can't beat the starting value of -1.
        const float shown = std::min(r.y1, view.y1) - std::max(r.y0, view.y0);
        const bool better = shown > best;
        if (better) candidate = page;

        const PageScreenGeometry g{r.x0, r.y0, r.x1, r.y1, size[0], size[1], tab.rotation};
        theme::draw_shadow(draw, r.x0, r.y0 + 3, r.x1, r.y1 + 3, 0, theme::Shadow{f.shadow.a, 0, 0, 14, 0});
        draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, theme::to_u32(white));
        const ImVec2 centre{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
        // A page with a recorded error shows its message and gets no render request, so it isn't
        // tried again in every frame.
        if (const auto err = tab.page_error_texts.find(page); err != tab.page_error_texts.end()) {
            draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, theme::to_u32({251, 244, 244, 255}));
            icons::icon_image(centre.x - 14, centre.y - 26 - 14, centre.x + 14, centre.y - 26 + 14, "triangle-alert",
                              {200, 58, 58, 255}, 26);
            // The text wraps 20 short of each edge, but at no less than 80, so on a tiny page it
            // runs over the edges instead of breaking after every letter.
            centred_text(draw, page_error_text(err->second), 12.5f, centre.x, centre.y,
                         std::max(r.x1 - r.x0 - 40, 80.0f), {106, 42, 42, 255}, false);
        } else {
            const ImageChoice choice = image_choice(size, f.scale, f.key);
            if (const auto t = tab.textures.find(page); t != tab.textures.end()) {
                draw_page_image(g, *draw, reinterpret_cast<void*>(t->second.texture.id()), 0, 0, 1, 1);
                // A texture made for another scale is still drawn, stretched to the page, while
                // the right one is requested. Zooming thus shows a blurred page for a moment
                // instead of a blank one.
                if (t->second.key != choice.key) out.requests.push_back({page, choice.key, choice.scale, 0});
            } else {
                out.requests.push_back({page, choice.key, choice.scale, 0});
                // try_emplace stores the time only at the first wait and returns that time
                // afterwards. A page first missed at 10.0 has waited 2.5 seconds at 12.5, and
                // waiting_text chooses its words by that.
                const double since = tab.render_waits.try_emplace(page, f.now).first->second;
                centred_text(draw, waiting_text(f.now - since), 12, centre.x, centre.y, 0, f.status, true);
            }
            // A page too large for one image gets sharp tiles over its whole-page image, but only
            // for the part in view, so pages that are merely near cost no tiles.
            if (choice.large && visible) {
                // The visible part as fractions of the upright page.
                const ScreenRect c{std::max(r.x0, view.x0), std::max(r.y0, view.y0), std::min(r.x1, view.x1),
                                   std::min(r.y1, view.y1)};
                const float w = std::max(r.x1 - r.x0, 0.001f), h = std::max(r.y1 - r.y0, 0.001f);
                const auto a = rotate_inverse(tab.rotation, (c.x0 - r.x0) / w, (c.y0 - r.y0) / h);
                const auto b = rotate_inverse(tab.rotation, (c.x1 - r.x0) / w, (c.y1 - r.y0) / h);
                // Turning the page back can swap the corners, so they are sorted again. Upside
                // down, 0.1, 0.2 and 0.6, 0.7 become 0.9, 0.8 and 0.4, 0.3, which gives the box
                // 0.4, 0.3, 0.9, 0.8.
                const std::array<float, 4> fr{float(std::min(a[0], b[0])), float(std::min(a[1], b[1])),
                                              float(std::max(a[0], b[0])), float(std::max(a[1], b[1]))};
                // Tiles are measured in pixels of the fully scaled page, and dividing by its size
                // gives the fractions draw_page_image wants. In a page 2000 wide, a tile at 512
                // with width 512 covers 0.256 to 0.512.
                const float full_w = std::round(size[0] * f.scale), full_h = std::round(size[1] * f.scale);
                for (const Tile& tile : visible_tiles(size, f.scale, fr)) {
                    const auto it = tab.tiles.find({page, tile.column, tile.row});
                    // Unlike the whole-page image, a tile of another scale isn't drawn, since its
                    // grid wouldn't match. The image below shows through until the new tile
                    // arrives.
                    if (it != tab.tiles.end() && it->second.key == f.key)
                        draw_page_image(g, *draw, reinterpret_cast<void*>(it->second.texture.id()), tile.x / full_w,
                                        tile.y / full_h, (tile.x + tile.width) / full_w,
                                        (tile.y + tile.height) / full_h);
                    else
                        out.requests.push_back({page, f.key, f.scale, 1, tile.x, tile.y, tile.width, tile.height});
                }
            }
        }
        draw->AddRect({r.x0 - 0.25f, r.y0 - 0.25f}, {r.x1 + 0.25f, r.y1 + 0.25f}, scaled_alpha(f.border, 0.8f), 0, 0,
                      0.5f);
        // Sections run after the page's image and border, so what they draw lies on top of both.
        PageToolContext tools{f, page, g, out};
        for (const ToolSection& section : kToolSections)
            if (section.run) section.run(tools);
        if (better) best = shown;
    }
    // In the single layout the current page is chosen elsewhere and scrolling must not change it.
    // The number field is left alone while a text field has the keyboard, so typing isn't
    // overwritten; page index 4 is shown as "5".
    if (tab.layout != PageLayout::Single) {
        tab.current_page = candidate;
        if (!ImGui::GetIO().WantTextInput) tab.page_number_text = std::to_string(candidate + 1);
    }
    return out;
}

// ---- the find bar ----

void find_bar(DocView& tab, const ScreenRect& area, std::uint64_t texts_in) {
    // The caller must have checked that `tab.find` holds a value. The reference ends with the
    // reset below, so nothing may use it after that.
    FindState& find = *tab.find;
    const theme::Palette p = theme::palette();
    bool close = false;
    int step = 0;
    // The pivot of 1, 0 pins the window's top right corner, so it grows to the left when the
    // status text gets longer.
    ImGui::SetNextWindowPos({area.x1 - 18, area.y0 + 12}, ImGuiCond_Always, {1, 0});
    if (find.focus_request) ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {10, 6});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, theme::to_imgui(p.raised));
    ImGui::PushStyleColor(ImGuiCol_Border, theme::to_imgui(p.border));
    widgets::begin_window("##find_bar", nullptr,
                          ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                              ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
    // The counts must match the two colours and three style variables pushed above. They are
    // popped as soon as the window has begun, so the widgets and the popup inside don't inherit
    // them.
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    theme::draw_shadow(ImGui::GetBackgroundDrawList(), window->Pos.x, window->Pos.y, window->Pos.x + window->Size.x,
                       window->Pos.y + window->Size.y, 10, theme::Shadow{std::uint8_t(p.dark ? 90 : 30), 0, 4, 16, 0});
    const float row = 26;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    icons::icon_image(start.x, start.y, start.x + 16, start.y + row, "search", p.text_muted, 16);
    ImGui::SetCursorScreenPos({start.x + 22, start.y + (row - ImGui::GetFrameHeight()) / 2});
    if (find.focus_request) {
        // This sets the focus for the next widget, so it has to come directly before the text
        // field. The request is cleared at once, or the field would take the focus back in every
        // frame.
        ImGui::SetKeyboardFocusHere();
        find.focus_request = false;
    }
    ImGui::SetNextItemWidth(220);
    widgets::text_field("##find_query", find.query, "Find text");
    if (ImGui::IsItemActive() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) close = true;
    // Enter ends the editing, so it is looked for in the frame the field loses its activity.
    // Asking for the focus again lets repeated Enter presses walk through the hits; Shift reverses
    // the direction.
    if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) {
        step = ImGui::GetIO().KeyShift ? -1 : 1;
        find.focus_request = true;
    }
    ImGui::SameLine(0, 8);
    const std::string status = find_status(find, texts_in, tab.page_count);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2);
    ImGui::PushStyleColor(ImGuiCol_Text, theme::to_imgui(p.text_muted));
    widgets::label(status);
    ImGui::PopStyleColor();
    ImGui::SameLine(0, 8);
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, start.y});
    if (widgets::icon_button("chevron-up", false, "Previous (⇧⌘G)", 26).clicked) step = -1;
    ImGui::SameLine(0, 2);
    if (widgets::icon_button("chevron-down", false, "Next (⌘G)", 26).clicked) step = 1;
    ImGui::SameLine(0, 2);
    if (widgets::icon_button("settings-2", find.match_case || find.whole_words, "Find options", 26).clicked)
        ImGui::OpenPopup("##find_options");
    if (widgets::begin_popup("##find_options")) {
        // Clearing the searched text makes it differ from the query, so the comparison at the end
        // of the bar starts a new search with the changed option. An empty query is equal to it,
        // so nothing is searched.
        if (widgets::check_box("Whole words only", find.whole_words)) find.searched_query.clear();
        if (widgets::check_box("Case-sensitive", find.match_case)) find.searched_query.clear();
        widgets::end_popup();
    }
    ImGui::SameLine(0, 2);
    if (widgets::icon_button("x", false, "Close (Esc)", 26).clicked) close = true;
    widgets::end_window();

    if (close) {
        tab.find.reset();
        return;
    }
    // The search is started before the step, so Enter on a changed query steps within the new
    // search and not through the old hits.
    if (find.query != find.searched_query) tab.start_search();
    if (step) tab.step_hit(step > 0);
}

// The toolkit's zoom gesture of this frame over `over`: Ctrl+wheel, taken from the scroll so it
// zooms only.
float zoom_gesture(const ScreenRect& over) {
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 m = io.MousePos;
    // The right and bottom edges are exclusive. Without Ctrl, without wheel movement or outside
    // the area the factor is 1, which draw_pages treats as no zoom.
    if (!io.KeyCtrl || io.MouseWheel == 0 || !(m.x >= over.x0 && m.x < over.x1 && m.y >= over.y0 && m.y < over.y1))
        return 1.0f;
    // Steps multiply, so equal turns in and out cancel: two notches up give 1.21, and two down
    // give its inverse, about 0.83.
    const float factor = std::pow(1.1f, io.MouseWheel);
    io.MouseWheel = 0;
    return factor;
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
    // The print dialog counts as showing thumbnails, so their jobs are queued for it even when the
    // side panel shows something else.
    const bool thumbnails_shown = app.side_panel == SidePanel::Pages || (app.dialog && app.dialog->kind == Dialog::Kind::Print);

    ScreenRect area = whole;
    BannerRequests requests;
    if (const auto banner = choose_banner(banner_facts(*doc), tab.banner_dismissed))
        area.y0 += draw_banner(*banner, tab, whole, requests);
    if (requests.details)
        app.dialog = Dialog::properties(PropertiesTab::Advanced);
    else if (requests.security)
        app.dialog = Dialog::properties(PropertiesTab::Security);
    else if (requests.panel)
        app.side_panel = SidePanel::Signatures;

    // Drops surplus thumbnails before asking for new ones. After each job the search goes on
    // behind its page, so a job for page 5 continues at 6, and no page can be queued twice in one
    // run.
    auto thumbnail_jobs = [&](std::vector<render::PageJob>& jobs) {
        trim_thumbnails(tab);
        const float scale = thumbnail_scale(pages, ppp);
        auto [first, last] = thumbnail_pages(tab);
        while (auto job = next_thumbnail_job(tab, first, last, scale)) {
            jobs.push_back(*job);
            first = job->page_index + 1;
        }
    };
    // In this view only thumbnails are needed. The return skips the zoom, the layout and the page
    // pass, so the tab keeps what they last stored.
    if (tab.organize) {
        std::vector<render::PageJob> jobs;
        thumbnail_jobs(jobs);
        submit_jobs(tab, std::move(jobs), pool);
        return;
    }

    const float height = area.y1 - area.y0;
    float width = area.x1 - area.x0;
    tab.viewport_size = {width, height};
    tab.zoom = fit_zoom(tab.fit, tab.layout, pages, tab.current_page, tab.rotation, width, height, tab.zoom);
    // A column taller than the view loses the vertical scroll bar's width.
    if (layout_pages(pages, tab.layout, tab.cover_page, tab.zoom, tab.rotation, width, tab.current_page).height > height) {
        // The fit depends on the width, and the width on whether the scroll bar is there, so the
        // fit is worked out a second time. With a width of 1000 and a bar of 14 it uses 986.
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

    // Laid out anew, since the second fit or the wheel may have changed the zoom after the trial
    // layout above. Scale and key come from the same zoom, so the images asked for match these
    // rectangles.
    const Layout layout = layout_pages(pages, tab.layout, tab.cover_page, tab.zoom, tab.rotation, width, tab.current_page);
    const float scale = render_scale(tab.zoom, ppp);
    const std::uint64_t key = render_key(scale);

    // Both calls below act on the next window, so they must come before BeginChild. A request
    // without a horizontal target passes -1, which ImGui takes as leaving that axis alone.
    if (const auto target = take_scroll_request(tab, layout))
        ImGui::SetNextWindowScroll({target->x.value_or(-1.0f), target->y});
    // The size is set by hand because only pages near the view are drawn; the scroll bars have to
    // reflect the whole layout.
    ImGui::SetNextWindowContentSize({layout.width, layout.height});
    ImGui::SetCursorScreenPos({area.x0, area.y0});
    ImGui::BeginChild("##pages", {area.x1 - area.x0, height}, false, ImGuiWindowFlags_HorizontalScrollbar);
    // Read right after BeginChild, where the cursor's screen position already includes the
    // scrolling, so the pass needs no scroll offset of its own.
    const ImVec2 content_origin = ImGui::GetCursorScreenPos();
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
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
    // No security record counts as full access. Otherwise the bits decide one by one: permissions
    // of 40 allow both 32 and 8, while 32 alone allows comments but leaves the other permission
    // off.
    const bool open = !security || security->full_access;
    f.comments_allowed = open || (security->permissions & 32u) != 0;
    f.text = text_tool(app.mode, open || (security->permissions & 8u) != 0, f.comments_allowed, false);
    f.doc = doc;
    f.app = &app;
    f.select_mode = app.mode.kind == Mode::Kind::Select;
    const PassResult pass = draw_page_pass(f, content_origin, view);
    ImGui::EndChild();

    // The edit a section left, the text and areas the pass used, once each.
    if (pass.edit) {
        const bool tool_used =
            app.mode.kind == Mode::Kind::Comment && std::holds_alternative<engine::AddComment>(pass.edit->value);
        // After a comment was added the app goes back to its default mode, unless the user keeps
        // tools selected. A failed edit keeps the tool for another try, and an erase batch isn't
        // an AddComment, so the eraser stays active.
        if (app.apply_edit(*pass.edit) && tool_used && !app.keep_tool_selected) app.mode = Mode{};
    }
    const auto markup_tool = static_cast<CommentTool>(app.mode.sub);
    if (pass.markup) commands::add_text_markup(app, markup_tool, *pass.markup);
    if (pass.redact) commands::mark_quads_for_redaction(app, *pass.redact);
    // Marks wait until the area drag is over. They are taken out of the tab before a command runs,
    // so they are used once; in a mode other than Redact or Comment they are dropped.
    if (tab.pending_marks && !tab.area_drag) {
        const PageQuads marks = std::move(*tab.pending_marks);
        tab.pending_marks.reset();
        if (app.mode.kind == Mode::Kind::Redact) commands::mark_quads_for_redaction(app, marks);
        else if (app.mode.kind == Mode::Kind::Comment) commands::add_text_markup(app, CommentTool::Highlight, marks);
    }

    trim_caches(tab, key);
    std::vector<render::PageJob> jobs;
    jobs.reserve(pass.requests.size());
    for (const RenderRequest& r : pass.requests) jobs.push_back(image_job(r));
    // Text is fetched for the pages in view only, not for those in the wider band whose images are
    // prepared early.
    for (render::PageJob& j : text_jobs(tab, pass.visible, f.hand)) jobs.push_back(j);
    if (thumbnails_shown) thumbnail_jobs(jobs);
    // An edit above may have moved the document's record, and its pool with it.
    const engine::OpenDocument* edited = app.session.find(tab.doc);
    // The document is looked up again by its identifier instead of using `doc`. If it is gone, the
    // jobs are dropped.
    if (!edited) return;
    submit_jobs(tab, std::move(jobs), edited->render_handle());
    // Jobs finish without any input event, so another frame is asked for shortly while some are
    // outstanding. Once none are, the requests stop.
    if (!tab.submitted_requests.empty() && app.context) app.context->request_repaint_after(0.03);

    if (tab.find) {
        // When the search panel is no longer shown, the find state moves back to the floating bar,
        // so an open search never loses its input field. In the panel the bar isn't run, so a
        // changed query has to start its search here.
        if (!(tab.find->in_side_panel && app.side_panel == SidePanel::Search)) tab.find->in_side_panel = false;
        if (!tab.find->in_side_panel)
            find_bar(tab, area, tab.page_text.size() + tab.text_unavailable.size());
        else if (tab.find->query != tab.find->searched_query)
            tab.start_search();
    }
}

}  // namespace qw::ui::canvas
