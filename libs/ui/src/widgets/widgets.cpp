/*
 * Draws the interface's widgets with Dear ImGui and, while the registry is enabled, records a node
 * for what it draws with role, text, box and state. Hand-drawn widgets lay out and sense through
 * behave, then paint from the Response it returns; wrappers call the toolkit's own widget and then
 * read its last-item data in record_last_item. Clicks queued in the registry are taken by widget
 * id and count as pointer clicks. Containers that open push a parent id which their matching end
 * function pops, so begin and end calls must pair up exactly. Texts are also noted with the theme,
 * so that a rebuilt atlas can hold their glyphs.
 */
#include "widgets/widgets.hpp"
#include "widgets/fitted.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "widgets/focus_ring.hpp"
#include "widgets/icons.hpp"

namespace qw::ui {

namespace {
// Not owned: whoever sets it keeps the object alive until another registry, or null, is set.
Registry* g_registry = nullptr;

// The part of the current window that shows, and whether it or a window around it scrolls.
void note_room(Node& n) {
    ImGuiWindow* window = GImGui ? GImGui->CurrentWindow : nullptr;  // none outside a frame
    // Leaves the node's clip unset, which is why callers test n.clip before they compare against
    // it.
    if (!window) return;
    // The draw list's current clip, not the window's box, so a narrower clip pushed inside the
    // window counts too. The loop below climbs from child windows to their parents and ends after
    // the first window that is not a child.
    const ImVec2 lo = window->DrawList->GetClipRectMin(), hi = window->DrawList->GetClipRectMax();
    n.clip = Rect{lo.x, lo.y, hi.x, hi.y};
    // One a person can scroll: by the wheel or by a scroll bar.
    for (const ImGuiWindow* w = window; w; w = (w->Flags & ImGuiWindowFlags_ChildWindow) ? w->ParentWindow : nullptr)
        if ((w->ScrollMax.x > 0 || w->ScrollMax.y > 0) &&
            (!(w->Flags & ImGuiWindowFlags_NoScrollWithMouse) || w->ScrollbarX || w->ScrollbarY))
            n.scrolls = true;
}
}  // namespace

// With no registry set, calls go to one function-local instance, so callers never need a null
// test.
Registry& registry() {
    static Registry fallback;
    return g_registry ? *g_registry : fallback;
}
// Null brings the fallback back into use. The room callback is set through the type and not
// through `r`, so it is installed even then.
void set_registry(Registry* r) {
    g_registry = r;
    Registry::set_room(&note_room);
}

namespace widgets {

// Components run from 0 to 1. The order is the drawing order of colour_swatches, and the names
// double as toolkit ids there, so they must stay distinct.
const std::array<Swatch, 10> SWATCHES = {{
    {"Yellow", 1.0, 0.94, 0.0},
    {"Orange", 1.0, 0.54, 0.0},
    {"Red", 0.89, 0.13, 0.13},
    {"Pink", 1.0, 0.37, 0.64},
    {"Purple", 0.54, 0.25, 0.82},
    {"Blue", 0.0, 0.47, 0.84},
    {"Light blue", 0.36, 0.75, 0.98},
    {"Green", 0.18, 0.62, 0.36},
    {"Gray", 0.5, 0.5, 0.5},
    {"Black", 0.0, 0.0, 0.0},
}};

namespace {

constexpr theme::Colour kWhite{255, 255, 255, 255};
constexpr theme::Colour kSwatchRing{0x14, 0x73, 0xE6, 255};

// Dimmed like the toolkit's own widgets while disabled (the style alpha is below 1 then).
std::uint32_t u32(theme::Colour c) { return ImGui::GetColorU32(theme::to_imgui(c)); }

// The theme has no font before install_fonts; the toolkit's current one stands in, so callers can
// use the result without a null test.
ImFont* font_for(theme::Family family, float size) {
    ImFont* f = theme::font(family, size);
    return f ? f : ImGui::GetFont();
}

}  // namespace

// Says whether Escape went down in this frame and uses the press up. Key repeat is ignored, so
// holding the key counts once, and an unmapped key (a negative index) counts as not pressed.
bool take_escape() {
    const int escape = ImGui::GetKeyIndex(ImGuiKey_Escape);
    if (escape < 0 || !ImGui::IsKeyPressed(escape, false)) return false;
    // The toolkit reports a fresh press only while the duration is exactly 0, so any positive
    // value hides it from later tests in the same frame.
    ImGui::GetIO().KeysDownDuration[escape] = 1.0f;
    return true;
}

namespace {

// A text drawn in `box` that, where it is in sight, passes the left or right edge of `room`.
bool cut_at(const Rect& box, const Rect& room) {
    // Text wholly above or below the room is scrolled out of sight, not cut. Sideways, half a
    // pixel of slack absorbs rounding: with a right edge at 200, text ending at 200.4 is whole and
    // text ending at 200.6 is cut.
    if (box.y1 <= room.y0 || box.y0 >= room.y1) return false;
    return box.x0 < room.x0 - 0.5 || box.x1 > room.x1 + 0.5;
}

// Needs a current window, and judges against the clip in force at the moment of the call.
bool cut_in_window(const Rect& box) {
    const ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 lo = draw->GetClipRectMin(), hi = draw->GetClipRectMax();
    return cut_at(box, {lo.x, lo.y, hi.x, hi.y});
}

}  // namespace

// Width on one line, without wrapping. The text is noted first, so a glyph not built yet gets
// asked for; the same call may give another width once the atlas has been rebuilt.
float text_width(std::string_view text, theme::Family family, float size) {
    theme::note_text(text);
    return font_for(family, size)->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
}

namespace {

// The longest front of a text that fits with "…" after it, cut between characters.
template <class Fits> std::string cut_to_fit(std::string_view text, Fits fits) {
    // A text that fits comes back unchanged, without the mark.
    if (fits(text)) return std::string(text);
    std::string out(text);
    // Each pass drops one character and measures again with the mark included, so the result fits
    // as a whole and not just its front.
    while (!out.empty() && !fits(out + "\u2026")) {
        // Steps back to the lead byte so that no partial UTF-8 sequence stays behind. For "aé",
        // bytes 61 C3 A9, cut starts at 2, moves to 1, and the resize leaves "a".
        std::size_t cut = out.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;  // a continuation byte
        out.resize(cut);
    }
    // When not even one character fits, this is the mark alone, which may still be wider than the
    // room.
    return out + "\u2026";
}

}  // namespace

// Measures in the given theme face, so draw the result with the same family and size. fit_text
// below measures in the toolkit's current font instead.
std::string fitted_text(std::string_view text, theme::Family family, float size, float width) {
    return cut_to_fit(text, [&](std::string_view t) { return text_width(t, family, size) <= width; });
}

// In screen coordinates: the nearer of the visible edge and the edge of the content area, so text
// kept left of it is neither clipped nor run into the padding.
float shown_right() {
    const ImGuiWindow* w = ImGui::GetCurrentWindow();
    return std::min(w->ClipRect.Max.x, w->WorkRect.Max.x);
}

// The caller owes one ImGui::PopTextWrapPos. With the window at x 100, scrolled by 30 and a shown
// edge at 500, the position is 500 - 100 + 30 = 430. The floor of 1 matters because the toolkit
// reads 0 as "wrap at the content edge" and a negative value as "do not wrap".
void push_wrap_at_clip() {
    const ImGuiWindow* w = ImGui::GetCurrentWindow();
    // The toolkit takes the wrap position in the window's own coordinates.
    ImGui::PushTextWrapPos(std::max(shown_right() - w->Pos.x + w->Scroll.x, 1.0f));
}

namespace {

// Paints only, without a node. The widgets here use this overload because their own node already
// holds the label; the public overload would record it a second time as text.
void draw_text(ImVec2 at, std::string_view text, theme::Family family, float size, theme::Colour colour) {
    theme::note_text(text);
    ImGui::GetWindowDrawList()->AddText(font_for(family, size), size, at, u32(colour), text.data(),
                                        text.data() + text.size());
}

}  // namespace

std::string fit_text(std::string_view text, float width) {
    return cut_to_fit(text, [&](std::string_view t) {
        return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x <= width;
    });
}

void draw_text(float x, float y, std::string_view text, theme::Family family, float size, theme::Colour colour) {
    draw_text(ImVec2(x, y), text, family, size, colour);
    // The text is painted by now; an empty one gets no node.
    if (!registry().enabled() || text.empty()) return;
    Node n;
    n.id = ImGui::GetID(text.data(), text.data() + text.size());
    n.role = Role::Text;
    n.value = std::string(text);
    n.rect = Rect{x, y, x + text_width(text, family, size), y + size};
    n.text_box = n.rect;
    // Has to run before the next line, which judges the cut against the clip filled in here.
    note_room(n);
    n.cut = n.clip && cut_at(*n.text_box, *n.clip);
    registry().record(std::move(n));
}

namespace {

// Reads the flags that BeginDisabled sets, so it is only right while that block is still open.
bool disabled_now() { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0; }

// A tint faded by the style's alpha, as the toolkit fades a disabled widget.
theme::Colour dimmed(theme::Colour c) {
    // For tints handed on as plain colours, which miss the fading that u32 gets from the toolkit.
    // The channels are premultiplied, so all four shrink together: at alpha 0.6, {200, 100, 50,
    // 255} becomes {120, 60, 30, 153}.
    const float alpha = std::clamp(GImGui->Style.Alpha, 0.0f, 1.0f);
    if (!disabled_now() || alpha >= 1) return c;
    auto fade = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * alpha)); };
    return {fade(c.r), fade(c.g), fade(c.b), fade(c.a)};
}

// Toolkit ids have 32 bits and node ids 64; the value itself does not change.
std::uint64_t widen(ImGuiID id) { return id; }

Rect rect_of(const ImRect& r) { return {r.Min.x, r.Min.y, r.Max.x, r.Max.y}; }

// Allocates a w × h clickable item, senses it and records the node `make_node` builds (only
// while the registry records).
template <typename MakeNode>
Response behave(std::string_view id_text, float w, float h, MakeNode&& make_node) {
    if (id_text.empty()) id_text = "##unlabelled";  // an empty text would be the window's own id
    Response out;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Hashed within the current id scope, so two widgets with the same id text in one scope need a
    // PushID around them to be told apart.
    const ImGuiID id = window->GetID(id_text.data(), id_text.data() + id_text.size());
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, {pos.x + w, pos.y + h});
    ImGui::ItemSize(bb);
    // False when the item is clipped away. It still takes up its space, and the corners are still
    // filled in because callers paint from them, but no node is recorded and no click is taken.
    if (!ImGui::ItemAdd(bb, id)) {
        out.x0 = bb.Min.x, out.y0 = bb.Min.y, out.x1 = bb.Max.x, out.y1 = bb.Max.y;
        return out;
    }
    note_focusable(id, window, bb);
    out.clicked = ImGui::ButtonBehavior(bb, id, &out.hovered, &out.held);
    ImGui::RenderNavHighlight(bb, id);  // the keyboard's place, once the keyboard moves
    if (registry().enabled()) {
        Node node = make_node();
        node.id = widen(id);
        node.rect = rect_of(bb);
        // A builder may set focused or disabled itself; the toolkit's state only adds to that.
        // Keyboard focus counts only while its highlight is showing.
        node.focused = node.focused || (GImGui->NavId == id && !GImGui->NavDisableHighlight);
        node.disabled = node.disabled || disabled_now();
        node.clickable = true;
        // The id the registry hands back is the one to use from here on, for taking clicks and for
        // setting the text box.
        out.id = registry().record(std::move(node));
    }
    // While disabled, the registry is not even asked. With no recorded id, the toolkit's own id
    // serves instead.
    if (!disabled_now() && registry().take_click(out.id ? out.id : widen(id))) out.clicked = true;
    out.x0 = bb.Min.x, out.y0 = bb.Min.y, out.x1 = bb.Max.x, out.y1 = bb.Max.y;
    return out;
}

// An absent `selected` means the button has no such state, which differs from a button that is
// currently off.
Node button_node(std::string_view label, std::optional<bool> selected = std::nullopt) {
    theme::note_text(label);
    Node n;
    n.role = Role::Button;
    n.label = std::string(label);
    n.selected = selected;
    return n;
}

// Call after behave, since it needs the recorded id and the corners. The text counts as cut if it
// passes the window's clip or the widget's own sides.
void text_on(const Response& r, float x, float y, float w, float size) {
    const Rect box{x, y, x + w, y + size};
    registry().set_text_box(r.id, box, cut_in_window(box) || cut_at(box, {r.x0, r.y0, r.x1, r.y1}));
}

// Shows nothing until the pointer has rested for kTooltipDelay, so it has to be called again on
// each frame the widget is drawn.
void tooltip(const Response& r, std::string_view text) {
    if (text.empty() || !r.hovered || GImGui->HoveredIdTimer < kTooltipDelay) return;
    theme::note_text(text);
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (registry().enabled()) {
        Node n;
        // Plain text has no toolkit id, so the hashed name is what normally identifies this node.
        n.id = widen(ImGui::GetItemID() ? ImGui::GetItemID() : ImGui::GetID("##tooltip"));
        n.role = Role::Label;  // no label: the widget it belongs to holds that
        n.value = "Tooltip";
        n.description = std::string(text);
        n.rect = rect_of(GImGui->LastItemData.Rect);
        registry().record(std::move(n));
    }
    ImGui::EndTooltip();
}

// A pill button: the dialog button and the icon-and-text button.
Response pill(std::string_view id, std::string_view label, bool primary, float extra, float height, float rounding,
              std::string_view icon) {
    // `extra` is the width added to the text's. Without an icon it is split evenly: with 26, a 40
    // pixel label makes a 66 pixel button whose text starts 13 in.
    const theme::Palette p = theme::palette();
    const float text_w = text_width(label, theme::Family::Medium, 12.5f);
    Response r = behave(id, text_w + extra, height, [&] { return button_node(label); });
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 a(r.x0, r.y0), b(r.x1, r.y1);
    if (primary) {
        draw->AddRectFilled(a, b, u32(r.hovered ? p.accent_strong : p.accent), rounding);
    } else {
        draw->AddRectFilled(a, b, u32(r.hovered ? p.hover : p.raised), rounding);
        draw->AddRect(a, b, u32(p.text_secondary), rounding, 0, 1.2f);
    }
    const theme::Colour ink = primary ? kWhite : p.text;
    const float text_h = 12.5f;
    if (icon.empty()) {
        draw_text({r.x0 + extra / 2, r.y0 + (height - text_h) / 2}, label, theme::Family::Medium, 12.5f,
                  ink);
        text_on(r, r.x0 + extra / 2, r.y0 + (height - text_h) / 2, text_w, text_h);
    } else {
        // The icon's box is 16 pixels square, 12 from the left, and centred for a height of 30 (7
        // + 16 + 7). The text starts at 34, leaving a gap of 6, so these offsets and the extra and
        // height passed by icon_text_button must change together.
        icons::icon_image(r.x0 + 12, r.y0 + 7, r.x0 + 28, r.y0 + 23, icon, ink, 15);
        draw_text({r.x0 + 34, r.y0 + (height - text_h) / 2}, label, theme::Family::Medium, 12.5f, ink);
        text_on(r, r.x0 + 34, r.y0 + (height - text_h) / 2, text_w, text_h);
    }
    return r;
}

}  // namespace

// Belongs to the item drawn last, so call it directly after that item.
void hover_text(std::string_view text) {
    Response r;
    r.hovered = ImGui::IsItemHovered();
    tooltip(r, text);
}

Response dialog_button(std::string_view label, bool primary) {
    // The label serves as the id as well. The rounding of 14 is half the height, which makes the
    // ends half circles.
    return pill(label, label, primary, 26, 28, 14, {});
}

Response icon_text_button(std::string_view icon, std::string_view label, bool primary) {
    // The 46 is the 34 in front of the text plus 12 behind it.
    return pill(label, label, primary, 46, 30, 15, icon);
}

Response toolbar_button(std::string_view icon, std::string_view label) {
    const theme::Palette p = theme::palette();
    const float text_w = text_width(label, theme::Family::Medium, 13);
    // The 38 is 30 in front of the text, where the icon sits from 6 to 24, plus 8 behind it. The
    // offsets below rely on that split.
    Response r = behave(label, text_w + 38, 30, [&] { return button_node(label); });
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (r.hovered) draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, u32(p.hover), 6);
    icons::icon_image(r.x0 + 6, r.y0 + 6, r.x0 + 24, r.y0 + 24, icon, p.icon, 17);
    draw_text({r.x0 + 30, r.y0 + (30 - 13) / 2.0f}, label, theme::Family::Medium, 13, p.text);
    text_on(r, r.x0 + 30, r.y0 + (30 - 13) / 2.0f, text_w, 13);
    return r;
}

Response icon_button(std::string_view icon, bool selected, std::string_view hover_text, float size) {
    const theme::Palette p = theme::palette();
    // Joining both texts keeps two buttons with the same icon apart as long as their hover texts
    // differ.
    const std::string id = std::string(icon) + "##" + std::string(hover_text);
    // The node is named by the hover text, or by the icon's name when there is none.
    Response r = behave(id, size, size, [&] { return button_node(hover_text.empty() ? icon : hover_text, selected); });
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Selected outranks held, and held outranks hovered, so a selected button does not change its
    // background under the pointer. Unset means no background at all.
    std::optional<theme::Colour> fill;
    if (selected)
        fill = p.selection;
    else if (r.held)
        fill = p.pressed;
    else if (r.hovered)
        fill = p.hover;
    if (fill) draw->AddRectFilled({r.x0, r.y0}, {r.x1, r.y1}, u32(*fill), p.radius);
    icons::icon_image(r.x0, r.y0, r.x1, r.y1, icon, dimmed(selected ? p.accent_strong : p.icon), std::round(size / 2));
    tooltip(r, hover_text);
    return r;
}

Response tab_button(std::string_view label, bool selected) {
    const theme::Palette p = theme::palette();
    const theme::Family family = selected ? theme::Family::SemiBold : theme::Family::Medium;
    // The heavier face of the selected tab gives the same label another width, so the tabs after
    // it can shift when the selection changes. The 22 is 11 on each side, and is subtracted again
    // below to get the text's width.
    const float w = text_width(label, family, 13.5f) + 22;
    Response r = behave(label, w, 48, [&] {
        Node n;
        n.role = Role::Tab;
        n.label = std::string(label);
        n.selected = selected;
        return n;
    });
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (!selected && r.hovered) draw->AddRectFilled({r.x0 + 2, r.y0 + 9}, {r.x1 - 2, r.y1 - 9}, u32(p.hover), 6);
    draw_text({r.x0 + 11, r.y0 + (48 - 13.5f) / 2}, label, family, 13.5f, selected ? p.text : p.text_secondary);
    text_on(r, r.x0 + 11, r.y0 + (48 - 13.5f) / 2, w - 22, 13.5f);
    // The selected tab's mark: a bar 3 pixels high, exactly as wide as the text.
    if (selected) draw->AddRectFilled({r.x0 + 11, r.y1 - 3}, {r.x1 - 11, r.y1}, u32(p.text), 1);
    return r;
}

// Lays out and senses only; the caller paints inside the returned corners.
Response clickable(std::string_view id, float w, float h, Node node, std::string_view hover_text) {
    // behave calls the builder at most once, which is what allows the node to be moved out. A
    // description the caller already set wins over the hover text.
    Response r = behave(id, w, h, [&] {
        if (!hover_text.empty() && !node.description) node.description = std::string(hover_text);
        return std::move(node);
    });
    tooltip(r, hover_text);
    return r;
}

void section_heading(std::string_view text) {
    const theme::Palette p = theme::palette();
    ImGui::Dummy({0, 10});
    constexpr float kSize = 10.5f, kSpacing = 0.6f;
    ImFont* f = font_for(theme::Family::SemiBold, kSize);
    theme::note_text(text);
    // Letter spacing: glyph by glyph.
    float w = 0;
    // First pass: measures only. A label of three 7 pixel glyphs gives 3 × (7 + 0.6) = 22.8, the
    // space after the last glyph included. The second loop must step and add in the same way, or
    // the item's box no longer matches what is drawn.
    for (const char* s = text.data(); s < text.data() + text.size();) {
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, s, text.data() + text.size());
        w += f->CalcTextSizeA(kSize, FLT_MAX, 0, s, s + n).x + kSpacing;
        // Moves on by at least one byte even when nothing was decoded, so the loop always ends.
        s += n > 0 ? n : 1;
    }
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, {pos.x + w, pos.y + kSize});
    ImGui::ItemSize(bb);
    // Id 0 makes this an item that cannot be clicked or focused. When it is clipped away, both
    // painting and recording are skipped.
    if (ImGui::ItemAdd(bb, 0)) {
        float x = pos.x;
        for (const char* s = text.data(); s < text.data() + text.size();) {
            unsigned int c = 0;
            const int n = std::max(1, ImTextCharFromUtf8(&c, s, text.data() + text.size()));
            window->DrawList->AddText(f, kSize, {x, pos.y}, u32(p.text_muted), s, s + n);
            x += f->CalcTextSizeA(kSize, FLT_MAX, 0, s, s + n).x + kSpacing;
            s += n;
        }
        if (registry().enabled()) {
            Node node;
            node.id = widen(window->GetID(text.data(), text.data() + text.size()));
            node.role = Role::Heading;
            node.label = std::string(text);
            node.rect = rect_of(bb);
            node.text_box = node.rect;
            note_room(node);
            node.cut = node.clip && cut_at(*node.text_box, *node.clip);
            registry().record(std::move(node));
        }
    }
    ImGui::Dummy({0, 2});
}

Response brand_mark(float size) {
    Response r = behave("##brand", size, size, [] {
        Node n;
        n.role = Role::Image;
        n.label = "Ludmoria";
        return n;
    });
    // The texture is asked for in framebuffer pixels and drawn in layout units: size 24 at scale
    // 1.5 asks for 36 pixels shown across 24 units. A scale not set yet counts as 1.
    const float scale = ImGui::GetIO().DisplayFramebufferScale.x > 0 ? ImGui::GetIO().DisplayFramebufferScale.x : 1.0f;
    // A zero handle draws nothing, but the item keeps its space and its node.
    if (const std::uintptr_t texture = icons::mark_texture(static_cast<int>(std::lround(size * scale))))
        ImGui::GetWindowDrawList()->AddImage(reinterpret_cast<ImTextureID>(texture), {r.x0, r.y0}, {r.x1, r.y1});
    return r;
}

// Returns the colour clicked in this frame, or nothing. `current` is only compared, so the caller
// stores the pick and passes it back in on the next frame.
std::optional<std::array<double, 3>> colour_swatches(std::optional<std::array<double, 3>> current) {
    std::optional<std::array<double, 3>> picked;
    // Keeps ids hashed from names such as "Red" apart from other widgets of the window with the
    // same text.
    ImGui::PushID("swatches");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6, 6});
    auto swatch = [&](std::string_view name, std::array<double, 3> rgb, bool selected) {
        // Clamped before scaling, so an out-of-range component cannot wrap around: 0.54 gives
        // 137.7 and rounds to 138, while 1.2 gives 255.
        auto channel = [](double f) { return static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.0, 1.0) * 255)); };
        const theme::Colour colour{channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), 255};
        const Response r = behave(name, 22, 22, [&] { return button_node(name, selected); });
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImVec2 centre((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
        draw->AddCircleFilled(centre, 9, u32(colour), 32);
        draw->AddCircle(centre, 9, IM_COL32(0, 0, 0, 40), 32, 1.0f);
        if (selected || r.hovered) draw->AddCircle(centre, 11, u32(kSwatchRing), 32, 1.5f);
        // A string_view need not end in a zero byte, hence the explicit length.
        if (r.hovered) ImGui::SetTooltip("%.*s", static_cast<int>(name.size()), name.data());
        if (r.clicked) picked = rgb;
    };
    bool preset = false;
    for (std::size_t i = 0; i < SWATCHES.size(); ++i) {
        const Swatch& s = SWATCHES[i];
        // Five to a row: indices 0 and 5 start a new line.
        if (i % 5 != 0) ImGui::SameLine();
        // The tolerance lets a colour that went through 8-bit storage still match: 0.54 comes back
        // as 138/255, about 0.541. It spans roughly five of the 255 steps.
        const bool selected = current && std::abs((*current)[0] - s.r) < 0.02 && std::abs((*current)[1] - s.g) < 0.02 &&
                              std::abs((*current)[2] - s.b) < 0.02;
        preset = preset || selected;
        swatch(s.name, {s.r, s.g, s.b}, selected);
    }
    // A colour no swatch holds shows beside them, marked as the current one.
    if (current && !preset) {
        // Follows the last preset, so it becomes the sixth circle of the second row. Clicking it
        // returns the current colour.
        ImGui::SameLine();
        swatch("Current colour", *current, true);
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
    return picked;
}

// ---- wrappers ----

namespace {
// Where the toolkit drew an item's own text: a label fills its box; an entry's text starts at its
// left, a check box's caption ends at its right, a drop-down shows its choice after the padding.
// Fields scroll their text and tab strips shorten theirs: no box.
std::optional<Rect> text_box_of(Role role, const Rect& item, std::string_view label,
                                const std::optional<std::string>& value) {
    // Measures in the toolkit's current font, so the font the item was drawn with must still be
    // the current one.
    const auto width = [](std::string_view t) { return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x; };
    const ImGuiStyle& style = ImGui::GetStyle();
    switch (role) {
        case Role::Label:
        case Role::Heading: return item;
        case Role::MenuItem:
        case Role::Row: {
            // An entry's box reaches half the spacing past its text on each side.
            if (label.empty()) return std::nullopt;
            // With an item spacing of 8 the text starts 4 inside the entry's box.
            const float x0 = item.x0 + std::floor(style.ItemSpacing.x * 0.5f);
            return Rect{x0, item.y0, x0 + width(label), item.y1};
        }
        case Role::TreeItem:
            if (label.empty()) return std::nullopt;
            // The label follows the arrow, which takes one font size plus the padding on both
            // sides: font size 13 and padding 4 put it 21 in.
            return Rect{item.x0 + ImGui::GetFontSize() + style.FramePadding.x * 2, item.y0,
                        item.x0 + ImGui::GetFontSize() + style.FramePadding.x * 2 + width(label), item.y1};
        case Role::CheckBox:
        case Role::RadioButton:
            if (label.empty()) return std::nullopt;
            // Measured back from the right edge, which saves working out the size of the box or
            // circle in front.
            return Rect{item.x1 - width(label), item.y0, item.x1, item.y1};
        case Role::ComboBox:
            if (!value || value->empty()) return std::nullopt;
            return Rect{item.x0 + style.FramePadding.x, item.y0, item.x0 + style.FramePadding.x + width(*value), item.y1};
        default: return std::nullopt;
    }
}

// Reads the toolkit's last-item data, so nothing else may be drawn between the item and this call.
// Returns the node's id, or 0 when nothing was recorded.
std::uint64_t record_last_item(Role role, std::string_view label, std::optional<std::string> value = {},
                               std::optional<Toggled> toggled = {}, std::optional<bool> selected = {},
                               bool clickable = true) {
    // The item has drawn these texts: their glyphs are built (before the frame is shown).
    theme::note_text(label.substr(0, label.find("##")));
    if (value) theme::note_text(*value);
    // Comes after the texts are noted: their glyphs are needed whether or not anyone reads the
    // nodes.
    if (!registry().enabled()) return 0;
    ImGuiContext& g = *GImGui;
    Node n;
    // Items without an id of their own, such as plain text, get one hashed from the label.
    n.id = widen(g.LastItemData.ID ? g.LastItemData.ID : ImGui::GetID(label.data(), label.data() + label.size()));
    n.role = role;
    // The part from "##" on only serves the id: "Save##2" is recorded as "Save". Without the mark
    // the whole label is kept.
    const auto hidden = label.find("##");
    n.label = std::string(label.substr(0, hidden));
    n.value = std::move(value);
    n.toggled = toggled;
    n.selected = selected;
    n.rect = rect_of(g.LastItemData.Rect);
    note_room(n);
    if (const std::optional<Rect> box = text_box_of(role, *n.rect, *n.label, n.value)) {
        n.text_box = box;
        // Past the window's edge; a drop-down's choice also past its arrow.
        const float arrow = role == Role::ComboBox ? ImGui::GetFrameHeight() : 0;
        // For a drop-down 100 wide starting at 0, with a frame height of 20, a choice that ends at
        // 85 is cut: it passes 80.5, where the arrow begins plus the slack.
        n.cut = (n.clip && cut_at(*box, *n.clip)) || (role == Role::ComboBox && box->x1 > n.rect->x1 - arrow + 0.5);
    }
    // A table's row spans its columns: it shows across the table, its text in the first column.
    if (role == Role::Row && g.CurrentTable && n.clip) {
        // Only widens the clip, and only sideways. The cut was already judged above against the
        // narrower clip of the column, so this must stay after it.
        const ImRect& table = g.CurrentTable->InnerClipRect;
        n.clip->x0 = std::min<double>(n.clip->x0, table.Min.x);
        n.clip->x1 = std::max<double>(n.clip->x1, table.Max.x);
    }
    // A wrapper that opens a disabled block therefore has to call this before closing it.
    n.disabled = disabled_now();
    n.clickable = clickable;
    n.focused = (role == Role::TextInput || role == Role::PasswordInput) && ImGui::IsItemActive();
    return registry().record(std::move(n));
}

// A due click on the item about to be drawn with this label.
bool due_click(const char* label) {
    // Hashes the label as the toolkit will, so call it in the same window and id scope as the
    // item, before drawing it.
    return registry().take_click(widen(ImGui::GetID(label)));
}

// A remote click on an entry of a popup closes it, as a pointer click on the entry does.
void close_popup_after(bool due) {
    // Acts on the current window, so it has to run before the popup ends. Entries drawn in an
    // ordinary window are left alone.
    if (due && (ImGui::GetCurrentWindow()->Flags & ImGuiWindowFlags_Popup)) ImGui::CloseCurrentPopup();
}

std::uint64_t begin_container(Role role, const char* title, bool modal) {
    if (!registry().enabled()) {
        // Pushed even while nothing is recorded, because the end functions pop without asking; the
        // stack stays balanced if recording is switched on or off in between.
        registry().push_parent(0);
        return 0;
    }
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    Node n;
    n.id = widen(w->ID);
    n.role = role;
    std::string_view t = title;
    n.label = std::string(t.substr(0, t.find("##")));
    // The window's whole box, title bar included, not just its visible content.
    n.rect = Rect{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
    n.modal = modal;
    n.disabled = disabled_now();
    const std::uint64_t id = registry().record(std::move(n));
    registry().push_parent(id);
    return id;
}
}  // namespace

bool begin_window(const char* title, bool* open, int flags) {
    const bool shown = ImGui::Begin(title, open, flags);
    // Runs even when Begin returns false, as the toolkit wants End after every Begin. So
    // end_window is always due, unlike the popup, combo, tab, menu and tree functions, whose end
    // is due only after true.
    begin_container(Role::Window, title, false);
    return shown;
}
void end_window() {
    registry().pop_parent();
    ImGui::End();
}

// Call end_modal only after true: a closed dialog pushes no parent and has nothing to pop.
bool begin_modal(const char* title, bool* open, int flags) {
    if (!ImGui::BeginPopupModal(title, open, flags)) return false;
    begin_container(Role::Dialog, title, true);
    return true;
}
void end_modal() {
    registry().pop_parent();
    ImGui::EndPopup();
}

// Closes the topmost popup, such as a list or a menu, when Escape is pressed, and says whether it
// did. Call it before other code that reacts to Escape, since the press is used up here.
bool close_list_on_escape() {
    ImGuiContext& g = *GImGui;
    if (g.OpenPopupStack.Size == 0) return false;
    const ImGuiWindow* top = g.OpenPopupStack.back().Window;
    // A dialog on top is left open and the press stays available to others. A popup without a
    // window has not been drawn yet, so it is left alone as well.
    if (!top || (top->Flags & ImGuiWindowFlags_Modal)) return false;
    const int escape = ImGui::GetKeyIndex(ImGuiKey_Escape);
    if (!ImGui::IsKeyPressed(escape, false)) return false;
    // Keeps the levels beneath, so a list opened inside a dialog closes without the dialog; focus
    // goes back to the window under it.
    ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
    ImGui::GetIO().KeysDownDuration[escape] = 1.0f;  // consumed: nothing else sees this press
    return true;
}

bool begin_popup(const char* id) {
    if (!ImGui::BeginPopup(id)) return false;
    begin_container(Role::Window, id, false);
    return true;
}
void end_popup() {
    registry().pop_parent();
    ImGui::EndPopup();
}

bool begin_menu(const char* label) {
    // Opening the submenu begins its window, so the entry is read from the menu's own window.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Taken before BeginMenu, which may make the submenu the current window and so change what the
    // label hashes to.
    const ImGuiID item = window->GetID(label);
    const bool disabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    theme::note_text(label);
    // A remote click opens the submenu as a pointer click would.
    if (!disabled && registry().take_click(widen(item)) && !ImGui::IsPopupOpen(item, ImGuiPopupFlags_None))
        ImGui::OpenPopupEx(item, ImGuiPopupFlags_None);
    // The entry's corner, saved because BeginMenu moves the cursor.
    const ImVec2 at = window->DC.CursorPos;
    Node n;
    // Has to come before BeginMenu too: afterwards the clip could be that of the submenu instead
    // of the menu holding this entry.
    if (registry().enabled()) note_room(n);
    const bool open = ImGui::BeginMenu(label);
    std::uint64_t id = 0;
    if (registry().enabled()) {
        n.id = widen(item);
        n.role = Role::MenuItem;
        const std::string_view text = label;
        n.label = std::string(text.substr(0, text.find("##")));
        n.selected = open;
        n.disabled = disabled;
        // Built from the saved corner, the menu's content edge and the height of the line just
        // laid out, since the last-item data may belong to the submenu by now.
        n.rect = Rect{at.x, at.y, window->WorkRect.Max.x, at.y + window->DC.PrevLineSize.y};
        n.text_box = Rect{n.rect->x0, n.rect->y0, n.rect->x0 + ImGui::CalcTextSize(label, nullptr, true).x, n.rect->y1};
        n.cut = n.clip && cut_at(*n.text_box, *n.clip);
        n.clickable = true;
        id = registry().record(std::move(n));
    }
    if (open) {
        // Two parents are pushed for an open menu, the entry and then the submenu's window inside
        // it, so what is drawn next nests under both.
        registry().push_parent(id);
        begin_container(Role::Window, label, false);
    }
    return open;
}
void end_menu() {
    // One pop for the submenu's window and one for its entry, matching the two pushes in
    // begin_menu.
    registry().pop_parent();
    registry().pop_parent();
    ImGui::EndMenu();
}

bool menu_item(const char* label, const char* shortcut, bool selected, bool enabled) {
    // A disabled entry does not take its click, so `due` stays false and the popup stays open.
    const bool due = enabled && due_click(label);
    // Drawn inside a disabled block so that the node records the state too.
    if (!enabled) ImGui::BeginDisabled();
    bool clicked = ImGui::MenuItem(label, shortcut, selected, enabled);
    if (shortcut) theme::note_text(shortcut);
    record_last_item(Role::MenuItem, label, {}, {}, selected);
    if (!enabled) ImGui::EndDisabled();
    close_popup_after(due);
    // The toolkit knows nothing of a click taken from the registry, so either source makes the
    // entry count as chosen.
    return clicked || due;
}

bool text_field(const char* label, std::string& text, const char* hint, std::string_view name) {
    // Gives the keyboard to the next widget drawn, so it must come directly before the field.
    if (due_click(label)) ImGui::SetKeyboardFocusHere();
    const bool changed = hint ? ImGui::InputTextWithHint(label, hint, &text) : ImGui::InputText(label, &text);
    note_focusable(GImGui->LastItemData.ID, ImGui::GetCurrentWindow(), GImGui->LastItemData.Rect);
    theme::note_text(text);
    // `name` replaces the label in the node only; the field's id still comes from `label`.
    record_last_item(Role::TextInput, name.empty() ? std::string_view(label) : name, text);
    return changed;
}

bool text_area(const char* label, std::string& text, float w, float h, const char* hint) {
    if (due_click(label)) ImGui::SetKeyboardFocusHere();
    // Saved before the field moves the cursor, so that the hint can be placed inside the box
    // afterwards.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool changed = ImGui::InputTextMultiline(label, &text, {w, h});
    // The toolkit's multi-line field takes no hint, so it is drawn over the empty box at the point
    // where typed text would start.
    if (hint && text.empty()) {
        const ImGuiStyle& style = ImGui::GetStyle();
        ImGui::GetWindowDrawList()->AddText({at.x + style.FramePadding.x, at.y + style.FramePadding.y},
                                            ImGui::GetColorU32(ImGuiCol_TextDisabled), hint);
    }
    theme::note_text(text);
    record_last_item(Role::TextInput, label, text);
    return changed;
}

bool password_field(const char* label, std::string& text, const char* hint) {
    if (due_click(label)) ImGui::SetKeyboardFocusHere();
    const bool changed = hint ? ImGui::InputTextWithHint(label, hint, &text, ImGuiInputTextFlags_Password)
                              : ImGui::InputText(label, &text, ImGuiInputTextFlags_Password);
    // The text is neither noted nor passed on, so the node says that the field exists but carries
    // no value.
    record_last_item(Role::PasswordInput, label);
    return changed;
}

bool page_text_field(const char* label, std::string& text, const PageTextOptions& options) {
    if (due_click(label)) ImGui::SetKeyboardFocusHere();
    int flags = options.password ? ImGuiInputTextFlags_Password : 0;
    if (options.select_all) flags |= ImGuiInputTextFlags_AutoSelectAll;
    bool changed = false;
    // Password wins over multiline: with both set, the field is a masked single line.
    if (options.multiline && !options.password) {
        // Without a fixed height, the rows decide: 3 rows at a line height of 15 with padding 3
        // give 3 × 15 + 6 = 51.
        const float height = options.height > 0 ? options.height
                                                 : ImGui::GetTextLineHeight() * options.rows + ImGui::GetStyle().FramePadding.y * 2;
        const ImGuiID id = ImGui::GetID(label);
        changed = ImGui::InputTextMultiline(label, &text, {ImGui::CalcItemWidth(), height}, flags);
        // The toolkit's own select-all is for single lines only: select the text here once it has the keys.
        if (options.select_all)
            if (ImGuiInputTextState* state = ImGui::GetInputTextState(id)) state->SelectAll();
    } else {
        changed = ImGui::InputText(label, &text, flags);
    }
    // The limit counts code points, not bytes, and applies only after an edit, so a longer text
    // passed in stays whole until someone types. For "aéb" with a limit of 2, `at` goes to 1 and
    // then to 3, past both bytes of "é", and the resize keeps "aé".
    if (options.max_length && changed) {
        std::size_t count = 0, at = 0;
        while (at < text.size() && count < *options.max_length) {
            ++count;
            do ++at;
            while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
        }
        text.resize(at);
    }
    if (options.password) {
        record_last_item(Role::PasswordInput, label);
    } else {
        theme::note_text(text);
        record_last_item(Role::TextInput, label, text);
    }
    return changed;
}

bool check_box(const char* label, bool& value) {
    bool changed = ImGui::Checkbox(label, &value);
    // The node is recorded before a queued click flips the value, so it shows the old state in
    // this frame and the new one in the next.
    if (registry().take_click(record_last_item(Role::CheckBox, label, {}, value ? Toggled::True : Toggled::False))) {
        value = !value;
        changed = true;
    }
    return changed;
}

bool radio_button(const char* label, bool active) {
    const bool clicked = ImGui::RadioButton(label, active);
    const std::uint64_t id = record_last_item(Role::RadioButton, label, {}, active ? Toggled::True : Toggled::False);
    // The registry is asked first, so a queued click is used up even when the pointer clicked in
    // the same frame. The caller updates its own choice; `active` is only read.
    return registry().take_click(id) || clicked;
}

bool begin_combo(const char* label, const char* preview) {
    // A remote click opens the list as a pointer click would.
    const ImGuiID combo = ImGui::GetID(label);
    // Repeats how the toolkit derives the list's popup id from the combo's id, so BeginCombo finds
    // the list already open. If the two derivations differ, a queued click does nothing.
    if (due_click(label)) ImGui::OpenPopupEx(ImHashStr("##ComboPopup", 0, combo));
    ImGuiContext& g = *GImGui;
    // The combo's box is worked out beforehand because, once the list is open, the last-item data
    // no longer describes it.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImRect box(at, {at.x + ImGui::CalcItemWidth(), at.y + ImGui::GetFrameHeight()});
    const bool open = ImGui::BeginCombo(label, preview);
    // An open list is the last item now: the node keeps the combo's own id and box.
    const ImGuiLastItemData list = g.LastItemData;
    if (open) g.LastItemData.ID = combo, g.LastItemData.Rect = box;
    const std::uint64_t id = record_last_item(Role::ComboBox, label, std::string(preview ? preview : ""));
    // Puts the toolkit's data back, so that what the caller asks about the last item is answered
    // as if nothing had been recorded.
    if (open) g.LastItemData = list;
    // Entries drawn until end_combo nest under the combo's node. A closed combo pushes nothing, so
    // call end_combo only after true.
    if (open) registry().push_parent(id);
    return open;
}
void end_combo() {
    registry().pop_parent();
    ImGui::EndCombo();
}

bool row(const char* label, bool selected, int flags) { return row(label, selected, flags, 0); }

bool row(const char* label, bool selected, int flags, float width) {
    const bool due = due_click(label);
    // A width of 0 lets the entry fill the space available, and a height of 0 takes that of the
    // text.
    const bool clicked = ImGui::Selectable(label, selected, flags, {width, 0});
    record_last_item(Role::Row, label, {}, {}, selected);
    close_popup_after(due);
    return clicked || due;
}

bool begin_tab(const char* label) {
    const bool open = ImGui::BeginTabItem(label);
    // An open tab is recorded as the selected one, and its content nests under it until end_tab,
    // which is due only after true.
    const std::uint64_t id = record_last_item(Role::Tab, label, {}, {}, open);
    if (open) registry().push_parent(id);
    return open;
}
void end_tab() {
    registry().pop_parent();
    ImGui::EndTabItem();
}

bool drag_float(const char* label, float& value, float speed, float min, float max, const char* format) {
    const bool changed = ImGui::DragFloat(label, &value, speed, min, max, format);
    // std::to_string writes six decimals, so 0.5 is recorded as 0.500000; drag_double records the
    // shortest form, 0.5.
    record_last_item(Role::Slider, label, std::to_string(value));
    return changed;
}

bool drag_uint(const char* label, std::uint64_t& value, std::uint64_t min, std::uint64_t max, float speed) {
    if (due_click(label)) ImGui::SetKeyboardFocusHere();
    const bool changed =
        ImGui::DragScalar(label, ImGuiDataType_U64, &value, speed, &min, &max, "%llu", ImGuiSliderFlags_AlwaysClamp);
    // Also corrects a value that came in out of range, without reporting a change. std::clamp
    // needs ordered bounds, hence the inner max: with min 1 and max 0 the value becomes 1.
    value = std::clamp(value, min, std::max(min, max));
    record_last_item(Role::Slider, label, std::to_string(value));
    return changed;
}

bool drag_double(const char* label, double& value, float speed, double min, double max, const char* format) {
    if (due_click(label)) ImGui::SetKeyboardFocusHere();
    // The clamp flag holds typed numbers to the range as well as dragged ones. Unlike drag_uint,
    // nothing here corrects a value that was out of range on entry.
    const bool changed =
        ImGui::DragScalar(label, ImGuiDataType_Double, &value, speed, &min, &max, format, ImGuiSliderFlags_AlwaysClamp);
    record_last_item(Role::Slider, label, fmt::format("{}", value));
    return changed;
}

bool tree_node(const char* label) {
    const bool open = ImGui::TreeNode(label);
    const std::uint64_t id = record_last_item(Role::TreeItem, label, {}, open ? Toggled::True : Toggled::False);
    // Only an open node becomes a parent, so tree_pop is due only after true.
    if (open) registry().push_parent(id);
    return open;
}
void tree_pop() {
    registry().pop_parent();
    ImGui::TreePop();
}

void label(std::string_view text) {
    theme::note_text(text);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    // The final false marks a node that is there to be read, not clicked.
    record_last_item(Role::Label, text, {}, {}, {}, false);
}

}  // namespace widgets
}  // namespace qw::ui
