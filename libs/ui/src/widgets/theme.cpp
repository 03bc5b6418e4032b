#include "widgets/theme.hpp"

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/fonts/faces.hpp"
#include "widgets/sized_fonts.hpp"

// Defined by the assembler sources of the interface font data.
#define QW_FONT_DATA(name)                                                            \
    __attribute__((visibility("hidden"))) extern const std::uint8_t name##_begin[]; \
    __attribute__((visibility("hidden"))) extern const std::uint8_t name##_end[];
extern "C" {
QW_FONT_DATA(qw_font_inter)
QW_FONT_DATA(qw_font_inter_medium)
QW_FONT_DATA(qw_font_inter_semibold)
QW_FONT_DATA(qw_font_jetbrains_mono)
}
#undef QW_FONT_DATA

namespace qw::ui::theme {

namespace {

constexpr Colour rgb(std::uint32_t hex) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex),
            255};
}
// Black at `alpha`, premultiplied.
constexpr Colour black(std::uint8_t alpha) { return {0, 0, 0, alpha}; }

constexpr Palette kLight{rgb(0xE9E9EB), rgb(0xFFFFFF), rgb(0xFFFFFF), rgb(0xF1F1F3), rgb(0xFFFFFF), rgb(0xDADADE),
                         rgb(0xE8E8EB), rgb(0x222226), rgb(0x5E5E66), rgb(0x6B6B73), rgb(0x44444B), rgb(0xF0F0F3),
                         rgb(0xE4E4E9), rgb(0xE6EEFD), rgb(0x1B63E0), rgb(0x1755C4), rgb(0xE3ECFD), rgb(0xFFFFFF),
                         rgb(0x1B63E0), black(0x22),   6,            false};
constexpr Palette kDark{rgb(0x1B1B1E), rgb(0x26262A), rgb(0x26262A), rgb(0x19191C), rgb(0x2E2E33), rgb(0x3C3C43),
                        rgb(0x333339), rgb(0xECECEF), rgb(0xAEAEB6), rgb(0x97979E), rgb(0xD4D4DA), rgb(0x34343A),
                        rgb(0x3E3E45), rgb(0x233A63), rgb(0x4B8BF5), rgb(0x8CB6FA), rgb(0x243657), rgb(0x1E1E22),
                        rgb(0x3D7DEE), black(0x78),   6,            true};

constexpr Shadows kLightShadows{{38, 0, 8, 28, 0}, {30, 0, 4, 16, 0}};
constexpr Shadows kDarkShadows{{110, 0, 8, 28, 0}, {90, 0, 4, 16, 0}};

// The palette applied to each context; used on the interface thread only.
std::map<ImGuiContext*, bool>& applied() {
    static std::map<ImGuiContext*, bool> by_context;
    return by_context;
}

constexpr float kLightGamma = 0.75f;

constexpr std::array<FontKey, 9> kSizes{{
    {Family::Proportional, 13.0f},  // body and buttons
    {Family::Proportional, 11.0f},  // small
    {Family::Monospace, 13.0f},
    {Family::Medium, 12.5f},
    {Family::Medium, 13.0f},
    {Family::Medium, 13.5f},
    {Family::SemiBold, 10.5f},
    {Family::SemiBold, 13.5f},
    {Family::SemiBold, 17.0f},  // headings
}};

// The other sizes the interface's texts are drawn at, built from the start so that opening a
// panel or dialog needs no rebuild (after the first page when the start laid out fewer).
constexpr std::array<FontKey, 29> kTextSizes{{
    {Family::Proportional, 7.5f},  {Family::Proportional, 10.5f}, {Family::Proportional, 11.5f},
    {Family::Proportional, 12.0f}, {Family::Proportional, 12.5f}, {Family::Proportional, 13.5f},
    {Family::Proportional, 14.0f}, {Family::Proportional, 15.0f}, {Family::Proportional, 22.0f},
    {Family::Monospace, 12.5f},    {Family::Medium, 10.5f},       {Family::Medium, 11.5f},
    {Family::Medium, 12.0f},       {Family::Medium, 14.0f},       {Family::SemiBold, 9.5f},
    {Family::SemiBold, 12.0f},     {Family::SemiBold, 12.5f},     {Family::SemiBold, 13.0f},
    {Family::SemiBold, 15.0f},     {Family::SemiBold, 15.5f},     {Family::SemiBold, 16.0f},
    {Family::SemiBold, 18.0f},     {Family::SemiBold, 20.0f},     {Family::SemiBold, 24.0f},
    {Family::Proportional, 16.0f}, {Family::Proportional, 18.0f}, {Family::Medium, 15.0f},
    {Family::Medium, 16.0f},       {Family::Proportional, 20.0f},
}};

std::span<const std::uint8_t> bytes(const std::uint8_t* begin, const std::uint8_t* end) {
    return {begin, static_cast<std::size_t>(end - begin)};
}

// Latin text, punctuation, arrows and the command key sign; every other code point is added as
// it is met.
constexpr ImWchar kLatin[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x20AC, 0x20AC, 0x2190,
                              0x21FF, 0x2212, 0x2212, 0x2318, 0x2318, 0};
// What the interface's own Japanese labels need before any text is met; laid out only for an
// interface that started in Japanese (each size's glyph index then reaches the ideographs: about
// 240 kB a size), else when met.
constexpr std::string_view kLabelSeed =
    "メニュー ファイル 編集 表示 ツール ヘルプ 開く 保存 閉じる 印刷 検索 注釈 署名 すべてのツール 設定 "
    "ページ 書き出し 取り消し やり直し 拡大 縮小 回転 削除 挿入 コピー 貼り付け 名前を付けて保存 ";

// What the first frames draw with: a document's window, or the start screen without one. The
// start lays out only these; the rest follow once the first page is on screen.
constexpr std::array<FontKey, 14> kDocumentStartSizes{{
    {Family::Proportional, 10.5f}, {Family::Proportional, 11.0f}, {Family::Proportional, 11.5f},
    {Family::Proportional, 12.0f}, {Family::Proportional, 13.0f}, {Family::Proportional, 13.5f},
    {Family::Medium, 11.5f},       {Family::Medium, 12.0f},       {Family::Medium, 12.5f},
    {Family::Medium, 13.0f},       {Family::Medium, 13.5f},       {Family::SemiBold, 12.0f},
    {Family::SemiBold, 13.5f},     {Family::SemiBold, 15.5f},
}};
constexpr std::array<FontKey, 15> kScreenStartSizes{{
    {Family::Proportional, 11.5f}, {Family::Proportional, 13.0f}, {Family::Proportional, 13.5f},
    {Family::Proportional, 14.0f}, {Family::Medium, 12.0f},       {Family::Medium, 12.5f},
    {Family::Medium, 13.0f},       {Family::Medium, 13.5f},       {Family::SemiBold, 10.5f},
    {Family::SemiBold, 13.0f},     {Family::SemiBold, 13.5f},     {Family::SemiBold, 15.0f},
    {Family::SemiBold, 15.5f},     {Family::SemiBold, 17.0f},     {Family::SemiBold, 24.0f},
}};

struct Glyphs {
    std::set<ImWchar> extra;  // met outside kLatin
    std::set<ImWchar> built;  // the ones the atlas was last built with: those met, and the labels' when laid out
    std::vector<ImWchar> ranges, main_ranges;  // kept alive while the atlas holds the configs
    std::set<std::pair<Family, float>> sizes;  // asked for beyond kSizes
    bool rebuild = false;
    bool partial = false;  // built with the start's sizes only
    bool labels = false;   // the interface started in Japanese
    std::uint64_t generation = 0;
    std::size_t missing = 0;  // drawn as the fallback mark since take_missing_glyphs
    const ImFontAtlas* atlas = nullptr;  // the one last built
};
Glyphs& glyphs() {
    static Glyphs g;
    return g;
}

bool in_latin(char32_t c) {
    for (const ImWchar* r = kLatin; r[0]; r += 2)
        if (c >= r[0] && c <= r[1]) return true;
    return false;
}
// Code points the atlas can hold that kLatin lacks (the toolkit skips control characters).
bool wants_fallback(char32_t c) { return c >= 0x20 && c <= 0xFFFF && c != 0xFEFF && !in_latin(c); }

// Sizes asked for that are not built are built at the next rebuild; a bounded number of them.
constexpr std::size_t kMaxExtraSizes = 48;
float snap(float size) { return std::round(size * 2) / 2; }

std::map<std::pair<Family, float>, ImFont*>& built_fonts() {
    static std::map<std::pair<Family, float>, ImFont*> fonts;
    return fonts;
}

}  // namespace

const Palette& light_palette() { return kLight; }
const Palette& dark_palette() { return kDark; }

ImVec4 to_imgui(Colour c) {
    if (c.a == 0) return {0, 0, 0, 0};
    const float a = c.a / 255.0f;
    return {std::min(1.0f, c.r / 255.0f / a), std::min(1.0f, c.g / 255.0f / a), std::min(1.0f, c.b / 255.0f / a), a};
}

std::uint32_t to_u32(Colour c) { return ImGui::ColorConvertFloat4ToU32(to_imgui(c)); }

Palette palette(ImGuiContext* context) {
    if (!context) context = ImGui::GetCurrentContext();
    const auto it = applied().find(context);
    return it != applied().end() && it->second ? kDark : kLight;
}

Shadows shadows(ImGuiContext* context) {
    if (!context) context = ImGui::GetCurrentContext();
    const auto it = applied().find(context);
    return it != applied().end() && it->second ? kDarkShadows : kLightShadows;
}

void draw_shadow(void* list, float x0, float y0, float x1, float y1, float rounding, const Shadow& shadow) {
    auto* draw = static_cast<ImDrawList*>(list);
    constexpr int kLayers = 8;  // enough steps that the edge looks soft
    for (int i = kLayers; i >= 1; --i) {
        const float grow = shadow.spread + shadow.blur * i / kLayers;
        const float alpha = shadow.alpha / 255.0f / kLayers * (1.0f - static_cast<float>(i - 1) / kLayers) * 2.0f;
        draw->AddRectFilled({x0 - grow + shadow.offset_x, y0 - grow + shadow.offset_y},
                            {x1 + grow + shadow.offset_x, y1 + grow + shadow.offset_y},
                            ImGui::GetColorU32(ImVec4(0, 0, 0, alpha)), rounding + grow);
    }
}

std::optional<std::vector<std::array<float, 4>>> bands_around(const std::array<float, 4>& clip,
                                                              const std::array<float, 4>& sheet, float framebuffer_scale) {
    auto whole = [&](float v) { return std::isfinite(v) && v * framebuffer_scale == std::floor(v * framebuffer_scale); };
    if (!(framebuffer_scale >= 1) || framebuffer_scale != std::floor(framebuffer_scale) ||
        !std::ranges::all_of(clip, whole))
        return std::nullopt;
    std::vector<std::array<float, 4>> out;
    const auto [cx0, cy0, cx1, cy1] = clip;
    if (cx1 <= cx0 || cy1 <= cy0) return out;
    // The whole points inside the sheet (whole pixels too, the scale being whole), within the clip.
    const float hx0 = std::clamp(std::ceil(sheet[0]), cx0, cx1), hx1 = std::clamp(std::floor(sheet[2]), cx0, cx1);
    const float hy0 = std::clamp(std::ceil(sheet[1]), cy0, cy1), hy1 = std::clamp(std::floor(sheet[3]), cy0, cy1);
    if (!std::isfinite(hx0 + hx1 + hy0 + hy1) || hx1 <= hx0 || hy1 <= hy0) {
        out.push_back(clip);
        return out;
    }
    auto add = [&](float x0, float y0, float x1, float y1) {
        if (x1 > x0 && y1 > y0) out.push_back({x0, y0, x1, y1});
    };
    add(cx0, cy0, cx1, hy0);
    add(cx0, hy0, hx0, hy1);
    add(hx1, hy0, cx1, hy1);
    add(cx0, hy1, cx1, cy1);
    return out;
}

void draw_shadow_under_sheet(void* list, float x0, float y0, float x1, float y1, const Shadow& shadow,
                             const std::array<float, 4>& sheet) {
    auto* draw = static_cast<ImDrawList*>(list);
    const ImVec2 lo = draw->GetClipRectMin(), hi = draw->GetClipRectMax();
    const auto bands = bands_around({lo.x, lo.y, hi.x, hi.y}, sheet, ImGui::GetIO().DisplayFramebufferScale.x);
    if (!bands || ImGui::GetIO().DisplayFramebufferScale.y != ImGui::GetIO().DisplayFramebufferScale.x) {
        draw_shadow(list, x0, y0, x1, y1, 0, shadow);
        return;
    }
    for (const auto& [bx0, by0, bx1, by1] : *bands) {
        draw->PushClipRect({bx0, by0}, {bx1, by1}, true);
        draw_shadow(list, x0, y0, x1, y1, 0, shadow);
        draw->PopClipRect();
    }
}

void apply(bool dark) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    applied()[context] = dark;
    const Palette& p = dark ? kDark : kLight;
    ImGuiStyle style;
    if (dark)
        ImGui::StyleColorsDark(&style);
    else
        ImGui::StyleColorsLight(&style);
    ImVec4* c = style.Colors;
    const ImVec4 clear(0, 0, 0, 0);
    c[ImGuiCol_Text] = to_imgui(p.text);
    c[ImGuiCol_TextDisabled] = to_imgui(p.text_muted);
    c[ImGuiCol_WindowBg] = to_imgui(p.raised);
    c[ImGuiCol_ChildBg] = to_imgui(p.surface);
    c[ImGuiCol_PopupBg] = to_imgui(p.raised);
    c[ImGuiCol_MenuBarBg] = to_imgui(p.surface);
    c[ImGuiCol_Border] = to_imgui(p.border);
    c[ImGuiCol_BorderShadow] = clear;
    c[ImGuiCol_FrameBg] = to_imgui(p.field);
    c[ImGuiCol_FrameBgHovered] = to_imgui(p.hover);
    c[ImGuiCol_FrameBgActive] = to_imgui(p.pressed);
    c[ImGuiCol_Button] = clear;
    c[ImGuiCol_ButtonHovered] = to_imgui(p.hover);
    c[ImGuiCol_ButtonActive] = to_imgui(p.pressed);
    c[ImGuiCol_Header] = to_imgui(p.selection);
    c[ImGuiCol_HeaderHovered] = to_imgui(p.hover);
    c[ImGuiCol_HeaderActive] = to_imgui(p.pressed);
    c[ImGuiCol_Separator] = to_imgui(p.divider);
    c[ImGuiCol_TableRowBgAlt] = to_imgui(p.hover);
    c[ImGuiCol_TextSelectedBg] = to_imgui(p.selection);
    c[ImGuiCol_CheckMark] = to_imgui(p.accent);
    c[ImGuiCol_NavHighlight] = to_imgui(p.accent);
    c[ImGuiCol_TitleBg] = to_imgui(p.chrome);
    c[ImGuiCol_TitleBgActive] = to_imgui(p.chrome);
    style.WindowRounding = 10;
    style.PopupRounding = 8;
    style.ChildRounding = p.radius;
    style.FrameRounding = p.radius;
    style.GrabRounding = p.radius;
    style.TabRounding = p.radius;
    style.WindowBorderSize = 1;
    style.PopupBorderSize = 1;
    style.FrameBorderSize = 0;
    style.ItemSpacing = {8, 6};
    style.FramePadding = {10, 5};
    style.WindowPadding = {6, 6};
    style.ScrollbarSize = 8;
    style.ScrollbarRounding = 4;
    ImGui::GetStyle() = style;
}

std::span<const FontKey> font_sizes() { return kSizes; }

std::vector<FontFile> font_registry() {
    std::vector<FontFile> out{
        {"Inter", bytes(qw_font_inter_begin, qw_font_inter_end)},
        {"Inter-Medium", bytes(qw_font_inter_medium_begin, qw_font_inter_medium_end)},
        {"Inter-SemiBold", bytes(qw_font_inter_semibold_begin, qw_font_inter_semibold_end)},
        {"JetBrainsMono", bytes(qw_font_jetbrains_mono_begin, qw_font_jetbrains_mono_end)},
    };
    for (const fonts::FontFace& face : fonts::ui_font_faces())
        out.push_back({std::string(face.family) + " " + std::string(face.style), face.data, face.face_index});
    return out;
}

std::vector<std::string> family_fonts(Family family) {
    std::vector<std::string> proportional{"Inter"};
    std::vector<std::string> fallbacks;
    for (const fonts::FontFace& face : fonts::ui_font_faces())
        fallbacks.push_back(std::string(face.family) + " " + std::string(face.style));
    auto with_fallbacks = [&](std::vector<std::string> list) {
        list.insert(list.end(), fallbacks.begin(), fallbacks.end());
        return list;
    };
    switch (family) {
        case Family::Proportional: return with_fallbacks({"Inter"});
        case Family::Monospace: return with_fallbacks({"JetBrainsMono"});
        case Family::Medium: {
            auto list = with_fallbacks({"Inter"});
            list.insert(list.begin(), "Inter-Medium");
            return list;
        }
        case Family::SemiBold: {
            auto list = with_fallbacks({"Inter"});
            list.insert(list.begin(), "Inter-SemiBold");
            return list;
        }
    }
    return proportional;
}

bool note_text(std::string_view utf8) {
    Glyphs& g = glyphs();
    bool added = false;
    // Only fonts of the current context's atlas are looked into (another context's may be gone).
    const bool current = ImGui::GetCurrentContext() && ImGui::GetIO().Fonts == g.atlas;
    const ImFont* shown = current && !built_fonts().empty() ? nearest_font(Family::Proportional, 13) : nullptr;
    for (char32_t c : cos::utf8_codepoints(utf8)) {
        if (wants_fallback(c)) {
            const auto glyph = static_cast<ImWchar>(c);
            if (g.extra.insert(glyph).second && !g.built.contains(glyph)) added = true;
            if (!g.built.contains(glyph)) continue;  // built before it is shown
        } else if (!in_latin(c)) {
            continue;
        }
        if (shown && c != ' ' && !shown->FindGlyphNoFallback(static_cast<ImWchar>(c))) ++g.missing;
    }
    if (added) g.rebuild = true;
    return added;
}
std::size_t take_missing_glyphs() { return std::exchange(glyphs().missing, 0); }
bool atlas_needs_rebuild() { return glyphs().rebuild || sized_fonts::sizes_need_rebuild(); }
bool atlas_lacks_text() { return glyphs().rebuild; }
void clear_rebuild_request() { glyphs().rebuild = false; }
std::uint64_t atlas_generation() { return glyphs().generation; }

namespace {

// The parts the fonts of the start are laid out in at once.
constexpr std::size_t kFontBuildParts = 3;

// The atlases the joined fonts were laid out in: their fonts' settings stay there.
std::vector<std::unique_ptr<ImFontAtlas>>& joined_parts() {
    static std::vector<std::unique_ptr<ImFontAtlas>> parts;
    return parts;
}

// Moves the fonts of `others` into `atlas`, their glyphs stacked below its own on one texture.
void join_atlases(ImFontAtlas& atlas, std::vector<std::unique_ptr<ImFontAtlas>>& others) {
    if (others.empty()) return;
    int width = atlas.TexWidth, height = atlas.TexHeight;
    for (const auto& other : others) {
        width = std::max(width, other->TexWidth);
        height += other->TexHeight;
    }
    auto* pixels = static_cast<unsigned char*>(IM_ALLOC(static_cast<std::size_t>(width) * height));
    std::memset(pixels, 0, static_cast<std::size_t>(width) * height);
    const ImVec2 scale(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    auto place = [&](ImFontAtlas& part, int top) {
        for (int y = 0; y < part.TexHeight; ++y)
            std::memcpy(pixels + static_cast<std::size_t>(top + y) * width,
                        part.TexPixelsAlpha8 + static_cast<std::size_t>(y) * part.TexWidth, part.TexWidth);
        const float w = static_cast<float>(part.TexWidth), h = static_cast<float>(part.TexHeight);
        auto u = [&](float v) { return v * w * scale.x; };
        auto v = [&](float value) { return (value * h + static_cast<float>(top)) * scale.y; };
        for (ImFont* font : part.Fonts) {
            for (ImFontGlyph& glyph : font->Glyphs) {
                glyph.U0 = u(glyph.U0), glyph.U1 = u(glyph.U1);
                glyph.V0 = v(glyph.V0), glyph.V1 = v(glyph.V1);
            }
            font->ContainerAtlas = &atlas;
        }
        return ImVec2(u(part.TexUvWhitePixel.x), v(part.TexUvWhitePixel.y));
    };
    const ImVec2 white = place(atlas, 0);
    for (ImVec4& line : atlas.TexUvLines) line = ImVec4(0, 0, 0, 0);  // none baked (NoBakedLines)
    int top = atlas.TexHeight;
    for (auto& other : others) {
        place(*other, top);
        top += other->TexHeight;
        for (ImFont* font : other->Fonts) atlas.Fonts.push_back(font);
        other->Fonts.clear();  // now the joined atlas's to delete
        other->ClearTexData();
        joined_parts().push_back(std::move(other));
    }
    others.clear();
    atlas.ClearTexData();
    atlas.TexPixelsAlpha8 = pixels;
    atlas.TexWidth = width;
    atlas.TexHeight = height;
    atlas.TexUvScale = scale;
    atlas.TexUvWhitePixel = white;
    atlas.TexReady = true;
}

}  // namespace

namespace {

// The toolkit's own face, decompressed once: each size would otherwise keep a copy of its own.
std::span<const std::uint8_t> toolkit_face() {
    static const std::vector<std::uint8_t> face = [] {
        ImFontAtlas scratch;
        scratch.AddFontDefault();
        const ImFontConfig& config = scratch.ConfigData.back();
        const auto* data = static_cast<const std::uint8_t*>(config.FontData);
        return std::vector<std::uint8_t>(data, data + config.FontDataSize);
    }();
    return face;
}

// Merges the toolkit's face at `size` into the last font added, as the toolkit's AddFontDefault would.
void add_toolkit_face(ImFontAtlas& into, float size) {
    const std::span<const std::uint8_t> face = toolkit_face();
    ImFontConfig proggy;
    proggy.MergeMode = true;
    proggy.SizePixels = size;
    ImFormatString(proggy.Name, IM_ARRAYSIZE(proggy.Name), "ProggyClean.ttf, %dpx", static_cast<int>(size));
    proggy.EllipsisChar = static_cast<ImWchar>(0x0085);
    proggy.GlyphOffset.y = std::floor(size / 13.0f);
    proggy.FontDataOwnedByAtlas = true;  // not copied; unmarked below, as the files above
    into.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(face.data()), static_cast<int>(face.size()), size, &proggy,
                              into.GetGlyphRangesDefault());
    into.ConfigData.back().FontDataOwnedByAtlas = false;
}

void build_fonts(ImFontAtlas& atlas, std::span<const FontKey> sizes, bool whole, bool labels) {
    Glyphs& g = glyphs();
    g.partial = !whole;
    g.atlas = nullptr;  // the fonts built before may be gone with their context
    built_fonts().clear();
    g.rebuild = false;
    ++g.generation;
    g.built = g.extra;
    if (labels)
        for (char32_t c : cos::utf8_codepoints(kLabelSeed))
            if (wants_fallback(c)) g.built.insert(static_cast<ImWchar>(c));
    g.ranges.clear();
    for (ImWchar c : g.built) {
        g.ranges.push_back(c);
        g.ranges.push_back(c);
    }
    g.main_ranges.assign(std::begin(kLatin), std::end(kLatin) - 1);
    g.main_ranges.insert(g.main_ranges.end(), g.ranges.begin(), g.ranges.end());
    g.main_ranges.push_back(0);
    g.ranges.push_back(0);

    atlas.Clear();
    g.atlas = &atlas;
    atlas.Flags |= ImFontAtlasFlags_NoBakedLines;  // keeps the gamma mapping to glyph coverage
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    built_fonts().clear();
    const std::vector<FontFile> registry = font_registry();
    auto file = [&](const std::string& name) -> const FontFile& {
        return *std::ranges::find(registry, name, &FontFile::name);
    };
    // The interface's sizes, then those the sized-font cache wants.
    std::vector<FontKey> keys(sizes.begin(), sizes.end());
    auto listed = [&](Family family, float size) {
        return std::ranges::any_of(keys, [&](const FontKey& k) { return k.family == family && k.size == size; });
    };
    if (whole)
        for (const FontKey& k : kTextSizes)
            if (!listed(k.family, k.size)) keys.push_back(k);
    for (const auto& [family, size] : g.sizes)
        if (!listed(family, size)) keys.push_back({family, size});
    const std::size_t interface_sizes = keys.size();
    const std::vector<sized_fonts::SizeKey> sized = sized_fonts::wanted_sizes();
    for (const sized_fonts::SizeKey& s : sized) keys.push_back({s.family, s.size});
    sized_fonts::clear_baked();
    auto add = [&](ImFontAtlas& into, const FontKey& key) {
        const std::vector<std::string> names = family_fonts(key.family);
        ImFont* font = nullptr;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const FontFile& f = file(names[i]);
            ImFontConfig config;
            // Marked owned so that the toolkit does not copy the file (it copies every font it does
            // not own, megabytes per face and size); unmarked below before it could free them.
            config.FontDataOwnedByAtlas = true;
            config.MergeMode = i > 0;
            config.FontNo = static_cast<int>(f.face_index);
            const bool fallback = names[i] != "Inter" && names[i].rfind("Inter", 0) != 0 && names[i] != "JetBrainsMono";
            const ImWchar* ranges = fallback ? g.ranges.data() : g.main_ranges.data();
            if (fallback && g.ranges.size() == 1) continue;
            ImFont* added = into.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(f.bytes.data()),
                                                      static_cast<int>(f.bytes.size()), key.size, &config, ranges);
            into.ConfigData.back().FontDataOwnedByAtlas = false;  // built into the program
            if (i == 0) font = added;
            // The toolkit's own face follows the first one, for whatever it lacks.
            if (i == 0) add_toolkit_face(into, key.size);
        }
        return font;
    };
    // Without a toolkit context (the start, and the host's rebuilds between frames) the sizes are
    // laid out in parts at once and the parts' glyphs then joined into this atlas's texture; with
    // one, here (the toolkit counts allocations in its context).
    const std::size_t parts = ImGui::GetCurrentContext() ? 1 : std::min<std::size_t>(kFontBuildParts, keys.size());
    std::vector<ImFont*> fonts(keys.size());
    std::vector<std::unique_ptr<ImFontAtlas>> others;
    std::vector<std::thread> builders;
    auto part_of = [&](std::size_t k) { return k * std::max<std::size_t>(parts, 1) / keys.size(); };
    for (std::size_t p = 1; p < parts; ++p) {
        others.push_back(std::make_unique<ImFontAtlas>());
        ImFontAtlas& other = *others.back();
        other.Flags = atlas.Flags;
        other.FontBuilderIO = atlas.FontBuilderIO;
        auto build = [&, p, &other = other] {
            for (std::size_t k = 0; k < keys.size(); ++k)
                if (part_of(k) == p) fonts[k] = add(other, keys[k]);
            other.Build();
        };
        try {
            builders.emplace_back(build);
        } catch (const std::system_error&) {
            build();  // no thread: in turn
        }
    }
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (part_of(k) == 0) fonts[k] = add(atlas, keys[k]);
    atlas.Build();
    for (std::thread& t : builders) t.join();
    join_atlases(atlas, others);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k < interface_sizes) built_fonts()[{keys[k].family, keys[k].size}] = fonts[k];
        else sized_fonts::note_baked(sized[k - interface_sizes], fonts[k]);
    }
}

}  // namespace

void install_fonts(ImFontAtlas& atlas) { build_fonts(atlas, kSizes, true, glyphs().labels); }

void install_start_fonts(ImFontAtlas& atlas, bool document, bool japanese) {
    glyphs().labels = japanese;
    build_fonts(atlas, document ? std::span<const FontKey>(kDocumentStartSizes) : std::span<const FontKey>(kScreenStartSizes),
                false, japanese);
}

bool fonts_incomplete() { return glyphs().partial; }

ImFont* font(Family family, float size) {
    // A size not built yet is built at the next rebuild; meanwhile the nearest one stands in.
    Glyphs& g = glyphs();
    const float wanted = snap(size);
    if (!built_fonts().empty() && std::isfinite(wanted) && wanted >= 4 && wanted <= 128 &&
        !built_fonts().contains({family, wanted}) && g.sizes.size() < kMaxExtraSizes &&
        g.sizes.insert({family, wanted}).second)
        g.rebuild = true;
    return nearest_font(family, size);
}

ImFont* nearest_font(Family family, float size) {
    ImFont* best = nullptr;
    float distance = 1e9f;
    for (const auto& [key, f] : built_fonts()) {
        if (key.first != family) continue;
        if (std::abs(key.second - size) < distance) {
            distance = std::abs(key.second - size);
            best = f;
        }
    }
    return best;
}

namespace {

std::array<std::uint8_t, 256> gamma_table(bool dark) {
    std::array<std::uint8_t, 256> table;
    for (int a = 0; a < 256; ++a)
        table[a] = dark ? static_cast<std::uint8_t>(a)
                        : static_cast<std::uint8_t>(std::lround(255.0 * std::pow(a / 255.0, kLightGamma)));
    return table;
}

}  // namespace

void apply_gamma(std::span<std::uint8_t> rgba, std::span<const std::uint8_t> original_alpha, bool dark) {
    const std::array<std::uint8_t, 256> table = gamma_table(dark);
    for (std::size_t i = 0; i < original_alpha.size() && i * 4 + 3 < rgba.size(); ++i)
        rgba[i * 4 + 3] = table[original_alpha[i]];
}

std::vector<std::uint8_t> gamma_coverage(std::span<const std::uint8_t> alpha, bool dark) {
    const std::array<std::uint8_t, 256> table = gamma_table(dark);
    std::vector<std::uint8_t> out(alpha.size());
    for (std::size_t i = 0; i < alpha.size(); ++i) out[i] = table[alpha[i]];
    return out;
}

}  // namespace qw::ui::theme
