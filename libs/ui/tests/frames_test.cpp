// The theme, icons, shared widgets and the registry on headless toolkit frames.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <tuple>

#include "headless.hpp"
#include "quirewell/ui/file_dialog.hpp"
#include "widgets/icons.hpp"
#include "widgets/registry.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {
namespace {

// Hands out texture ids that name the pixel size they were made at.
class SizeTextures final : public icons::TextureSink {
public:
    // The id carries the width: an icon made 16 pixels wide gets 100016, from which icon_pixels()
    // reads 16 back. Two icons of one width therefore share an id.
    std::uintptr_t create(int width, int, std::span<const std::uint8_t>) override {
        return kBase + static_cast<std::uintptr_t>(width);
    }
    void destroy(std::uintptr_t) override {}
    static constexpr std::uintptr_t kBase = 100000;
};

// Keeps each texture's pixels; names textures ahead when `ahead`.
class KeptTextures final : public icons::TextureSink {
public:
    explicit KeptTextures(bool ahead) : ahead_(ahead) {}
    // Ids start at 1, so 0 stays free for reserve() to say that it names nothing ahead.
    std::uintptr_t create(int, int, std::span<const std::uint8_t> rgba) override {
        pixels[next_].assign(rgba.begin(), rgba.end());
        return next_++;
    }
    // Once destroyed, a texture's pixels are gone, and pixels.at() on its id throws.
    void destroy(std::uintptr_t texture) override { pixels.erase(texture); }
    // A reserved id comes from the same counter as create(), so the two cannot collide. It has no
    // entry in pixels until fill() is called for it.
    std::uintptr_t reserve() override { return ahead_ ? next_++ : 0; }
    // Counts the calls for each texture, so that a test can tell one filled twice from one filled
    // once.
    void fill(std::uintptr_t texture, int, int, std::span<const std::uint8_t> rgba) override {
        ++fills[texture];
        pixels[texture].assign(rgba.begin(), rgba.end());
    }
    std::map<std::uintptr_t, std::vector<std::uint8_t>> pixels;
    std::map<std::uintptr_t, int> fills;

private:
    bool ahead_;
    std::uintptr_t next_ = 1;
};

// The toolkit context and the icon sink last for the whole suite, while the registry is new for
// each test. Fonts and theme set in the shared context carry over from one test to the next, so a
// test that depends on them installs its own first.
class Frames : public testing::Test {
protected:
    static void SetUpTestSuite() {
        context_ = headless::create_context();
        icons::set_texture_sink(&textures_);
    }
    static void TearDownTestSuite() {
        icons::set_texture_sink(nullptr);
        ImGui::DestroyContext(context_);
    }
    void SetUp() override {
        // Some tests change the current context, so it is set again before each one.
        ImGui::SetCurrentContext(context_);
        // A new registry drops the nodes and pending clicks of the test before.
        registry_ = Registry();
        registry_.set_enabled(true);
        set_registry(&registry_);
    }
    // registry_ dies with the fixture, so the global pointer to it has to be cleared first.
    void TearDown() override { set_registry(nullptr); }

    // One frame drawing `body` inside a plain window at the top left.
    void frame(const std::function<void()>& body, ImVec2 mouse = {-1, -1}, bool down = false) {
        ImGuiIO& io = ImGui::GetIO();
        // The toolkit asserts on a time step of zero after the first frame.
        io.DeltaTime = 1.0f / 60;
        // The default of -1, -1 lies outside the window at 0, 0, so nothing is hovered unless a
        // test passes a position.
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        registry_.begin_frame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({800, 600});
        // The window's name is also its node's label: ModalDisablesEverythingBehindIt looks it up
        // as "Test".
        widgets::begin_window("Test", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        widgets::end_window();
        registry_.end_frame();
        ImGui::Render();
    }

    // Looks the label up among the nodes of the last frame. Tests that draw again keep the node's
    // id, not this pointer.
    const Node* node(std::string_view label) const { return headless::node(registry_, label); }

    // The pixel sizes of the icon textures drawn in the test window, in order.
    static std::vector<int> icon_pixels() {
        std::vector<int> out;
        for (const ImDrawList* list : std::span(ImGui::GetDrawData()->CmdLists, ImGui::GetDrawData()->CmdListsCount))
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                // The toolkit joins neighbouring draws of one texture into one command, so two
                // icons of the same size drawn side by side can count once here. Tests that
                // compare the list use sizes that differ.
                const auto id = reinterpret_cast<std::uintptr_t>(cmd.TextureId);
                // Ids up to kBase belong to other textures, such as the font atlas, and are
                // skipped.
                if (id > SizeTextures::kBase) out.push_back(static_cast<int>(id - SizeTextures::kBase));
            }
        return out;
    }

    static bool drawn_with(std::uint32_t colour) { return headless::drawn_with(colour); }

    static inline ImGuiContext* context_ = nullptr;
    static inline SizeTextures textures_;
    Registry registry_;
};

TEST_F(Frames, PaletteBeforeApplyIsLightAndShadowsFollowTheVariant) {
    ImGuiContext* fresh = ImGui::CreateContext();
    // The palette is asked for by context, since the new one has had no theme applied and the
    // suite's may have.
    const theme::Palette p = theme::palette(fresh);
    EXPECT_FALSE(p.dark);
    EXPECT_EQ(p.radius, 6);
    EXPECT_EQ(p.canvas, (theme::Colour{0xF1, 0xF1, 0xF3, 255}));
    ImGui::DestroyContext(fresh);
    // The calls below take no context and act on the current one, so the suite's has to be current
    // again.
    ImGui::SetCurrentContext(context_);

    theme::apply(true);
    // The second call must change nothing: a radius that grew with each call would no longer be 6
    // below.
    theme::apply(true);
    EXPECT_TRUE(theme::palette().dark);
    EXPECT_EQ(theme::shadows().window.alpha, 110);
    EXPECT_EQ(theme::shadows().popup.alpha, 90);
    EXPECT_EQ(ImGui::GetStyle().FrameRounding, 6);
    theme::apply(false);
    EXPECT_EQ(theme::shadows().window.alpha, 38);
    EXPECT_EQ(theme::shadows().popup.alpha, 30);
    EXPECT_EQ(ImGui::GetStyle().WindowRounding, 10);
}


// Every pixel of the clip the sheet does not cover gets the shadow once, and no pixel twice: the
// screen is then what the shadow drawn whole under the sheet gives.
TEST(ShadowBands, CoverWhatTheSheetLeavesOnceOrFallBackWhereClipEdgesAreNotWholePixels) {
    using Box = std::array<float, 4>;
    // Boxes are left, top, right, bottom in points; scale is framebuffer pixels per point. banded
    // says whether bands are expected at all.
    struct Case {
        Box clip, sheet;
        float scale;
        bool banded;
    };
    // The last two cases are refused for different reasons. In the first, the clip's left edge is
    // at pixel 0.5. In the second the clip edges do fall on whole pixels (40 * 1.5 = 60, 30 * 1.5
    // = 45), and the fractional scale alone rules the bands out.
    const Case cases[] = {
        {{0, 0, 40, 30}, {10.3f, 5.7f, 30.5f, 25.2f}, 1, true},   // inside, fractional edges
        {{0, 0, 40, 30}, {-20, -9.5f, 22.5f, 12}, 1, true},       // over the clip's top left corner
        {{0, 0, 40, 30}, {-5, -5, 45, 35}, 1, true},              // over the whole clip
        {{0, 0, 40, 30}, {50, 5, 60, 25}, 1, true},               // beside the clip
        {{0, 0, 40, 30}, {10.2f, 10.2f, 10.8f, 20}, 1, true},     // narrower than a pixel
        {{2, 4, 38, 28}, {10.25f, 5.75f, 30.5f, 25.25f}, 2, true},  // a scale of two, half points
        {{0.5f, 0, 40, 30}, {10, 5, 30, 25}, 1, false},           // a clip edge between pixels
        {{0, 0, 40, 30}, {10, 5, 30, 25}, 1.5f, false},           // a fractional scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sheet[0] << "," << c.sheet[1] << " scale " << c.scale);
        const auto bands = theme::bands_around(c.clip, c.sheet, c.scale);
        ASSERT_EQ(bands.has_value(), c.banded);
        if (!bands) continue;
        // Band edges have to lie on whole framebuffer pixels, otherwise two neighbouring bands
        // could both touch one pixel. At a scale of two an edge at 10.5 points is fine, being
        // pixel 21.
        for (const Box& b : *bands)
            for (float v : b) EXPECT_EQ(v * c.scale, std::floor(v * c.scale));
        // Pixel centres in framebuffer pixels, read back in points.
        for (int y = static_cast<int>(c.clip[1] * c.scale); y < static_cast<int>(c.clip[3] * c.scale); ++y)
            for (int x = static_cast<int>(c.clip[0] * c.scale); x < static_cast<int>(c.clip[2] * c.scale); ++x) {
                // With a scale of two and the clip starting at 2 points, the first pixel is x = 4
                // and its centre is 4.5 / 2 = 2.25 points.
                const float px = (x + 0.5f) / c.scale, py = (y + 0.5f) / c.scale;
                // The comparisons are strict, which matters for the sheet: in the first case its
                // right edge, 30.5, is exactly the centre of pixel 30. That pixel counts as
                // outside the sheet, so a band has to cover it.
                const auto in = [&](const Box& b) { return px > b[0] && px < b[2] && py > b[1] && py < b[3]; };
                const auto count = std::ranges::count_if(*bands, in);
                // A pixel in two bands would be darkened twice.
                EXPECT_LE(count, 1) << x << "," << y;
                // A pixel without a band must have its centre under the sheet. The reverse is not
                // demanded: in the first case pixel 10 has its centre, 10.5, under a sheet
                // starting at 10.3, but its left part still shows, so a band may cover it.
                if (count == 0) EXPECT_TRUE(in(c.sheet)) << x << "," << y;
            }
    }
}
TEST_F(Frames, JapaneseGlyphsInEveryFamily) {
    ImGuiIO& io = ImGui::GetIO();
    // An interface that started in Japanese has its labels in every family of the full build.
    theme::install_start_fonts(*io.Fonts, true, true);
    theme::install_fonts(*io.Fonts);
    for (theme::Family family : {theme::Family::Proportional, theme::Family::Monospace, theme::Family::Medium,
                                 theme::Family::SemiBold}) {
        ImFont* f = theme::font(family, 13);
        // A null font would be dereferenced in the loop below, hence the assertion that stops the
        // test.
        ASSERT_NE(f, nullptr);
        // The lookup without fallback returns null for an absent glyph; the plain lookup would
        // return the fallback glyph and hide the gap.
        for (ImWchar c : {u'メ', u'ニ', u'ュ', u'ー'}) EXPECT_NE(f->FindGlyphNoFallback(c), nullptr) << int(family);
    }
    EXPECT_FALSE(theme::note_text("メニュー"));
    // note_text() returns true when the text needs a glyph the atlas has not got. The kanji is new
    // here, so the text asks for a rebuild, which the next install_fonts() carries out.
    EXPECT_TRUE(theme::note_text("漢テキスト"));
    EXPECT_TRUE(theme::atlas_needs_rebuild());
    theme::install_fonts(*io.Fonts);
    EXPECT_FALSE(theme::atlas_needs_rebuild());
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the atlas if that has not happened yet, so the lookups below
    // see finished glyphs.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    for (ImWchar c : {u'漢', u'テ', u'ト'})
        EXPECT_NE(theme::font(theme::Family::Proportional, 13)->FindGlyphNoFallback(c), nullptr) << c;
}

TEST_F(Frames, EveryTextsGlyphsAndSizesAreBuilt) {
    ImGuiIO& io = ImGui::GetIO();
    theme::install_fonts(*io.Fonts);
    // Beyond Latin and Japanese: a check mark, Greek and IPA letters.
    theme::note_text("\u2713 salad \u03c0\u02ac");
    // A size not built is asked for; the nearest stands in meanwhile.
    EXPECT_NE(theme::font(theme::Family::SemiBold, 23.5f)->FontSize, 23.5f);
    // The request for 23.5 above is itself what marks the atlas as out of date, along with the
    // noted text.
    EXPECT_TRUE(theme::atlas_needs_rebuild());
    theme::install_fonts(*io.Fonts);
    EXPECT_FALSE(theme::atlas_needs_rebuild());
    EXPECT_EQ(theme::font(theme::Family::SemiBold, 23.5f)->FontSize, 23.5f);
    EXPECT_EQ(theme::font(theme::Family::Proportional, 13)->FontSize, 13.0f);
    for (ImWchar c : {ImWchar(0x2713), ImWchar(0x03C0), ImWchar(0x02AC)})
        EXPECT_NE(theme::font(theme::Family::Proportional, 13)->FindGlyphNoFallback(c), nullptr) << c;
    // Clears what earlier drawing may have counted, so that the zero below speaks for this text
    // alone.
    theme::take_missing_glyphs();
    EXPECT_FALSE(theme::note_text("\u2713 salad \u03c0\u02ac"));
    EXPECT_EQ(theme::take_missing_glyphs(), 0u);
    // A code point no face has counts each time it is drawn once the atlas was built with it.
    EXPECT_TRUE(theme::note_text("\uFDD0"));
    EXPECT_EQ(theme::take_missing_glyphs(), 0u);  // asked for, not drawn yet
    theme::install_fonts(*io.Fonts);
    // U+FDD0 is a Unicode noncharacter, so the rebuild could not bring a glyph for it. From now on
    // each occurrence counts: two in this string give 2, and taking the count resets it to 0.
    theme::note_text("\uFDD0\uFDD0");
    EXPECT_EQ(theme::take_missing_glyphs(), 2u);
    EXPECT_EQ(theme::take_missing_glyphs(), 0u);
}

TEST_F(Frames, FontsLaidOutInPartsAtTheStartShowTheSameGlyphs) {
    // Each font's coverage of a few glyphs, read off the atlas by the glyphs' corners (one font a
    // size, in the same order either way).
    auto coverage = [](const ImFontAtlas& atlas) {
        std::vector<std::vector<std::uint8_t>> out;
        for (const ImFont* font : atlas.Fonts) {
            for (ImWchar c : {u'A', u'g', u'\u00df', u'\u20ac', u'@'}) {
                const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
                // An absent glyph adds no entry, so the length of the result also tells how many
                // were found.
                if (!glyph) continue;
                // The corners are fractions of the atlas size. The product can come out a hair
                // below the whole pixel, where plain truncation would be one pixel off.
                const int x0 = static_cast<int>(std::lround(glyph->U0 * atlas.TexWidth));
                const int x1 = static_cast<int>(std::lround(glyph->U1 * atlas.TexWidth));
                const int y0 = static_cast<int>(std::lround(glyph->V0 * atlas.TexHeight));
                const int y1 = static_cast<int>(std::lround(glyph->V1 * atlas.TexHeight));
                std::vector<std::uint8_t> pixels;
                // Rows are copied out one by one because a glyph may sit elsewhere in the other
                // atlas; its pixels can be compared, its position cannot. The right and bottom
                // corners are exclusive.
                for (int y = y0; y < y1; ++y)
                    pixels.insert(pixels.end(), atlas.TexPixelsAlpha8 + y * atlas.TexWidth + x0,
                                  atlas.TexPixelsAlpha8 + y * atlas.TexWidth + x1);
                out.push_back(std::move(pixels));
            }
        }
        return out;
    };
    ImGuiIO& io = ImGui::GetIO();
    theme::install_fonts(*io.Fonts);
    // Holds copies of the pixels, so the later rebuild of the same atlas does not disturb them.
    const auto whole = coverage(*io.Fonts);
    const int fonts = io.Fonts->Fonts.Size;
    // Without a toolkit context, as at the start: laid out in parts, then joined.
    ImGuiContext* context = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(nullptr);
    ImFontAtlas parted;
    theme::install_fonts(parted);
    const auto joined = coverage(parted);
    EXPECT_EQ(parted.Fonts.Size, fonts);
    // The toolkit draws a font with the texture of its container atlas, so after the join each
    // font has to name the joined one.
    for (ImFont* font : parted.Fonts) EXPECT_EQ(font->ContainerAtlas, &parted);
    // The context comes back before anything else needs the toolkit's current state.
    ImGui::SetCurrentContext(context);
    theme::install_fonts(*io.Fonts);
    // Equal lengths keep joined[i] within range in the loop below.
    ASSERT_EQ(joined.size(), whole.size());
    // Five glyphs are tried per font, so more than four per font must have been found on average.
    // Without this, two nearly empty lists would compare equal.
    ASSERT_GT(whole.size(), static_cast<std::size_t>(fonts) * 4);
    for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(joined[i], whole[i]) << i;
}

TEST_F(Frames, TheStartLaysOutTheSizesOfTheFirstFramesAndASizeBeyondThemBringsEverySize) {
    ImGuiIO& io = ImGui::GetIO();
    theme::install_fonts(*io.Fonts);
    // The number of fonts in a full build, to which each pass of the loop has to return.
    const int every = io.Fonts->Fonts.Size;
    EXPECT_FALSE(theme::fonts_incomplete());
    // A document's window and the start screen each draw their first frames with sizes of their own.
    for (const auto& [document, own, beyond] : {std::tuple{true, 15.5f, 24.0f}, std::tuple{false, 24.0f, 20.0f}}) {
        // own is a size the start build includes for that window and beyond is one it leaves out:
        // 24 is beyond a document's sizes but among the start screen's own.
        SCOPED_TRACE(document);
        theme::install_start_fonts(*io.Fonts, document, false);
        EXPECT_TRUE(theme::fonts_incomplete());
        EXPECT_LT(io.Fonts->Fonts.Size, every / 2);
        const ImFont* semibold = theme::font(theme::Family::SemiBold, own);
        ASSERT_NE(semibold, nullptr);
        EXPECT_FLOAT_EQ(semibold->FontSize, own);
        // Asking for a size that was laid out must not request a rebuild; this is checked before
        // the request that does.
        EXPECT_FALSE(theme::atlas_needs_rebuild());
        // Beyond them the nearest size stands in until the next rebuild, which lays out every size.
        ASSERT_NE(theme::font(theme::Family::SemiBold, beyond), nullptr);
        EXPECT_TRUE(theme::atlas_needs_rebuild());
        theme::install_fonts(*io.Fonts);
        EXPECT_FALSE(theme::fonts_incomplete());
        EXPECT_FALSE(theme::atlas_needs_rebuild());
        // The full build replaces the start fonts instead of adding to them, and the size asked
        // for meanwhile is already one of its own.
        EXPECT_EQ(io.Fonts->Fonts.Size, every);
        EXPECT_FLOAT_EQ(theme::font(theme::Family::SemiBold, beyond)->FontSize, beyond);
    }
}

TEST_F(Frames, TheStartLaysOutTheJapaneseLabelsOnlyForAJapaneseInterface) {
    ImGuiIO& io = ImGui::GetIO();
    // The first glyph of "貼り付け" (Paste), a label no test frame draws.
    const ImWchar label = u'貼';
    // The font is looked up anew on each call, because the installs between the calls rebuild the
    // atlas.
    auto laid_out = [&] { return theme::font(theme::Family::Proportional, 13)->FindGlyphNoFallback(label) != nullptr; };
    // English goes first, before this test has passed the label to note_text(), so the glyph
    // cannot be there on account of the text having been met.
    for (const bool japanese : {false, true}) {
        SCOPED_TRACE(japanese);
        theme::install_start_fonts(*io.Fonts, true, japanese);
        EXPECT_EQ(laid_out(), japanese);
        // Met in English, the label's text asks for the rebuild that brings its glyphs.
        EXPECT_EQ(theme::note_text("貼り付け"), !japanese);
        EXPECT_EQ(theme::atlas_lacks_text(), !japanese);
        theme::install_fonts(*io.Fonts);
        EXPECT_TRUE(laid_out());
        EXPECT_FALSE(theme::atlas_lacks_text());
    }
}

TEST_F(Frames, IconTable) {
    // The number is fixed for the list and the map alike, so adding or removing an icon means
    // changing both lines.
    ASSERT_EQ(icons::ICONS.size(), 184u);
    ASSERT_EQ(icons::icon_map().size(), 184u);
    for (const auto& [name, svg] : icons::icon_map()) {
        // The stored drawings must already have their colour and stroke width put in; a leftover
        // placeholder or default width fails under the icon's name.
        EXPECT_EQ(svg->find("currentColor"), std::string::npos) << name;
        EXPECT_EQ(svg->find(R"(stroke-width="2")"), std::string::npos) << name;
    }
    // An unknown name falls back to the square, and its uri names the square too, not the name
    // asked for.
    const auto unknown = icons::icon_source("no-such-icon", {}, 16);
    EXPECT_EQ(unknown.uri, "bytes://icons/square.svg");
    EXPECT_EQ(unknown.svg, icons::icon_map().at("square"));
    EXPECT_EQ(icons::icon_source("zoom-in", {}, 16).uri, "bytes://icons/zoom-in.svg");
}

TEST_F(Frames, IconsDrawnBesideTheFrameComeOutAsThoseDrawnInIt) {
    // The frame's textures, in order, once the icons drawn beside it are finished.
    auto drawn = [&](bool beside) {
        // The sink is local to this lambda, so the suite's sink has to be set again before it
        // returns.
        KeptTextures sink(beside);
        icons::set_texture_sink(&sink);
        icons::draw_icons_beside(beside);
        frame([] {
            // Five buttons but four drawings: the unknown name becomes the square, and zoom-in
            // comes twice. The repeat is kept apart from the first, so the toolkit does not join
            // the two into one command.
            for (const char* name : {"zoom-in", "zoom-out", "search", "no-such-icon", "zoom-in"})
                widgets::icon_button(name, false, name, 32);
        });
        // KeptTextures counts its ids up from 1, so ids from 1 to 999 are taken as icons and the
        // rest are left out.
        std::vector<std::uintptr_t> ids;
        for (const ImDrawList* list : std::span(ImGui::GetDrawData()->CmdLists, ImGui::GetDrawData()->CmdListsCount))
            for (const ImDrawCmd& cmd : list->CmdBuffer)
                if (const auto id = reinterpret_cast<std::uintptr_t>(cmd.TextureId); id > 0 && id < 1000) ids.push_back(id);
        // Beside the frame: named, not filled until finished, then filled once each.
        EXPECT_TRUE(sink.fills.empty());
        icons::finish_icons();
        std::vector<std::vector<std::uint8_t>> out;
        // at() throws if a texture that was drawn has no pixels by now, so a reserved id that was
        // not filled cannot pass unnoticed.
        for (std::uintptr_t id : ids) out.push_back(sink.pixels.at(id));
        for (const auto& [id, count] : sink.fills) EXPECT_EQ(count, 1) << id;
        // Beside the frame, the two zoom-in buttons share one texture, giving four fills for five
        // draws. In the frame the pixels go through create() and fill() is not called.
        EXPECT_EQ(sink.fills.size(), beside ? 4u : 0u);
        icons::draw_icons_beside(false);
        icons::set_texture_sink(&textures_);
        return out;
    };
    const auto in_frame = drawn(false);
    // Fixes the count first, so that two empty lists cannot pass as equal.
    ASSERT_EQ(in_frame.size(), 5u);
    EXPECT_EQ(drawn(true), in_frame);
}

TEST_F(Frames, DialogButtonOfAnEmptyLabel) {
    widgets::Response r;
    frame([&] { r = widgets::dialog_button("", false); });
    // With no text to measure the button still has a size of its own; 28 is also the height of the
    // labelled button in RegistryRecordsButtons.
    EXPECT_FLOAT_EQ(r.width(), 26);
    EXPECT_FLOAT_EQ(r.height(), 28);
}

TEST_F(Frames, IconButtonsDrawHalfSizeIcons) {
    frame([] {
        widgets::icon_button("zoom-in", false, "a", 32);
        widgets::icon_button("zoom-in", false, "b", 26);
        widgets::icon_button("zoom-in", false, "c", 27);
    });
    // Half of 32 is 16 and half of 26 is 13; half of 27 is 13.5, which is rounded up to 14.
    EXPECT_EQ(icon_pixels(), (std::vector<int>{16, 13, 14}));
}

TEST_F(Frames, HoveredSelectedIconButtonKeepsSelection) {
    theme::apply(false);
    const theme::Palette p = theme::palette();
    // This first frame is drawn to learn where the button lies.
    frame([] { widgets::icon_button("check", true, "Selected", 32); });
    const Node* n = node("Selected");
    ASSERT_NE(n, nullptr);
    const ImVec2 inside(static_cast<float>(n->rect->x0 + 5), static_cast<float>(n->rect->y0 + 5));
    // The toolkit picks the hovered window from the layout of the frame before, so the mouse is
    // moved in after a frame has been drawn.
    frame([] { widgets::icon_button("check", true, "Selected", 32); }, inside);
    frame([] { widgets::icon_button("check", true, "Selected", 32); }, inside);
    // The selection colour has to win under the mouse: the hover colour must not appear in the
    // last frame at all.
    EXPECT_TRUE(drawn_with(theme::to_u32(p.selection)));
    EXPECT_FALSE(drawn_with(theme::to_u32(p.hover)));
}

TEST_F(Frames, SwatchRingAndClick) {
    struct Case {
        // How far all three channels are from black. The ring shows at 0.019 and is gone at 0.02,
        // so the limit itself no longer matches.
        double off;
        bool selected;
    } cases[] = {{0.019, true}, {0.02, false}, {0.0, true}};
    for (const Case& c : cases) {
        frame([&] { widgets::colour_swatches(std::array<double, 3>{c.off, c.off, c.off}); });
        const Node* black = node("Black");
        ASSERT_NE(black, nullptr);
        EXPECT_EQ(black->selected, c.selected) << c.off;
    }
    const std::uint64_t yellow = node("Yellow")->id;
    // The click is queued by node id and taken by the frame drawn next, with no mouse involved.
    registry_.request_click(yellow);
    std::optional<std::array<double, 3>> picked;
    // With no current colour, the result holds a value because of the click alone.
    frame([&] { picked = widgets::colour_swatches(std::nullopt); });
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, (std::array<double, 3>{1.0, 0.94, 0.0}));
}

TEST_F(Frames, RegistryRecordsButtons) {
    frame([] {
        widgets::dialog_button("Save", true);
        // The button is not told that it is disabled; its node has to pick that up from the
        // toolkit's state.
        ImGui::BeginDisabled();
        widgets::dialog_button("Print", false);
        ImGui::EndDisabled();
        static std::string secret = "hunter2";
        widgets::password_field("Password", secret);
        static std::string name = "Ann";
        widgets::text_field("Name", name);
    });
    const Node* save = node("Save");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(to_string(save->role), "Button");
    EXPECT_FALSE(save->disabled);
    ASSERT_TRUE(save->rect);
    EXPECT_GT(save->rect->x1, save->rect->x0);
    EXPECT_DOUBLE_EQ(save->rect->y1 - save->rect->y0, 28);
    EXPECT_TRUE(node("Print")->disabled);
    const Node* password = node("Password");
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->role, Role::PasswordInput);
    // A password node exists but carries no value, while the plain text field below records what
    // it holds.
    EXPECT_FALSE(password->value);
    EXPECT_EQ(node("Name")->value, "Ann");
    ASSERT_TRUE(save->parent);
    // The parent is stored as an id and has to be looked up in the registry.
    EXPECT_EQ(registry_.find(*save->parent)->role, Role::Window);
}

TEST_F(Frames, ModalDisablesEverythingBehindIt) {
    auto draw = [] {
        widgets::dialog_button("Behind", false);
        ImGui::OpenPopup("Confirm");
        // end_modal() is called when begin_modal() returned true, and the popup has to be opened
        // before it under the same name.
        if (widgets::begin_modal("Confirm")) {
            widgets::dialog_button("OK", true);
            widgets::end_modal();
        }
    };
    frame(draw);
    // In the first frame "Behind" is drawn before the popup is opened; the second starts with the
    // popup already up.
    frame(draw);
    ASSERT_NE(node("OK"), nullptr);
    EXPECT_FALSE(node("OK")->disabled);
    EXPECT_TRUE(node("Behind")->disabled);
    EXPECT_TRUE(node("Test")->disabled);
}

TEST_F(Frames, PendingClickIsSeenExactlyOnce) {
    int clicks = 0;
    // clicked adds 0 or 1, so the sum over the frames is the number of frames that saw the click.
    auto draw = [&] { clicks += widgets::dialog_button("Once", false).clicked; };
    frame(draw);
    registry_.request_click(node("Once")->id);
    // A click that stayed pending would be seen in all three frames and give 3.
    for (int i = 0; i < 3; ++i) frame(draw);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Frames, FileDialogListsFoldersFirstAndChoosesAFile) {
    // The process id keeps test runs at the same time out of each other's folders.
    const std::filesystem::path base = std::filesystem::temp_directory_path() / ("qw-dialog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(base / "sub");
    std::ofstream(base / "b.pdf") << "x";
    std::ofstream(base / "a.txt") << "x";
    std::ofstream(base / ".hidden.pdf") << "x";
    FileDialogState state({FileDialogOptions::Mode::Open, "Open", base.string(), "", {"pdf"}});
    // Of the four entries, a.txt fails the extension filter and .hidden.pdf is left out for its
    // leading dot although its extension fits.
    ASSERT_EQ(state.entries.size(), 2u);
    // By name alone b.pdf would come before sub, so this order shows that folders go first.
    EXPECT_EQ(state.entries[0].name, "sub");
    EXPECT_TRUE(state.entries[0].folder);
    EXPECT_EQ(state.entries[1].name, "b.pdf");

    // Does the work of frame() without its "Test" window, which would otherwise surround the
    // dialog.
    auto draw = [&](std::string& chosen) {
        FileDialogOutcome outcome{};
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        io.MousePos = {-1, -1};
        ImGui::NewFrame();
        registry_.begin_frame();
        outcome = draw_file_dialog(state, chosen);
        registry_.end_frame();
        ImGui::Render();
        return outcome;
    };
    std::string chosen;
    EXPECT_EQ(draw(chosen), FileDialogOutcome::Open);
    // The options carry the text "Open" as well, so the role is checked along with the label.
    const Node* open = nullptr;
    for (const Node& n : registry_.nodes())
        if (n.label == "Open" && n.role == Role::Button) open = &n;
    ASSERT_NE(open, nullptr);
    // The id is kept because the node is needed again after further frames have been recorded.
    const std::uint64_t open_id = open->id;
    registry_.request_click(node("b.pdf")->id);
    // Clicking a file puts it into the name field and leaves the dialog open; it takes the Open
    // button to choose it.
    EXPECT_EQ(draw(chosen), FileDialogOutcome::Open);
    EXPECT_EQ(state.name, "b.pdf");
    registry_.request_click(open_id);
    EXPECT_EQ(draw(chosen), FileDialogOutcome::Chosen);
    EXPECT_EQ(chosen, (base / "b.pdf").string());
    std::filesystem::remove_all(base);
}

TEST_F(Frames, FileDialogMarksSeveralFiles) {
    const std::filesystem::path base = std::filesystem::temp_directory_path() / ("qw-several-" + std::to_string(::getpid()));
    std::filesystem::create_directories(base);
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) std::ofstream(base / name) << "x";
    FileDialogOptions options{FileDialogOptions::Mode::Open, "Open", base.string(), "", {"pdf"}};
    options.several = true;
    FileDialogState state(options);
    auto draw = [&](std::string& chosen) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        io.MousePos = {-1, -1};
        ImGui::NewFrame();
        registry_.begin_frame();
        const FileDialogOutcome outcome = draw_file_dialog(state, chosen);
        registry_.end_frame();
        ImGui::Render();
        return outcome;
    };
    std::string chosen;
    draw(chosen);
    // Zero stands for not found, which the assertion below relies on.
    std::uint64_t open_id = 0;
    for (const Node& n : registry_.nodes())
        if (n.label == "Open" && n.role == Role::Button) open_id = n.id;
    ASSERT_NE(open_id, 0u);
    // The marks go c; c, a; c, a, b; and after the second click on a.pdf c, b.
    for (const char* name : {"c.pdf", "a.pdf", "b.pdf", "a.pdf"}) {  // the second click on a.pdf unmarks it
        registry_.request_click(node(name)->id);
        EXPECT_EQ(draw(chosen), FileDialogOutcome::Open) << name;
    }
    registry_.request_click(open_id);
    EXPECT_EQ(draw(chosen), FileDialogOutcome::Chosen);
    // Marks keep the order of the clicks, not that of the listing, and chosen receives the first
    // of them.
    EXPECT_EQ(state.marked, (std::vector<std::string>{(base / "c.pdf").string(), (base / "b.pdf").string()}));
    EXPECT_EQ(chosen, (base / "c.pdf").string());
    std::filesystem::remove_all(base);
}

TEST_F(Frames, FileDialogTypingGoesToTheNameFieldWithoutAClick) {
    // A save dialog holding a name: typed letters start a new one, and the next follow them.
    const std::filesystem::path base = std::filesystem::temp_directory_path() / ("qw-typing-" + std::to_string(::getpid()));
    std::filesystem::create_directories(base);
    FileDialogState state({FileDialogOptions::Mode::Save, "Save", base.string(), "old.pdf", {"pdf"}});
    state.name = "old.pdf";
    auto draw = [&](const char* typed) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        io.MousePos = {-1, -1};
        // Typed characters are queued before NewFrame(), which is where the toolkit takes them up.
        if (typed) io.AddInputCharactersUTF8(typed);
        ImGui::NewFrame();
        registry_.begin_frame();
        std::string chosen;
        draw_file_dialog(state, chosen);
        registry_.end_frame();
        ImGui::Render();
    };
    draw(nullptr);
    draw("ne");
    // The first letters replace the held name; appending would have given "old.pdfne".
    EXPECT_EQ(state.name, "ne");
    // A frame without typing must leave the field as it is, so that "w.pdf" then follows "ne". If
    // it started a new name again, "w.pdf" would be all that is left.
    draw(nullptr);
    draw("w.pdf");
    draw(nullptr);
    EXPECT_EQ(state.name, "new.pdf");
    std::filesystem::remove_all(base);
}

// Each text's box and whether it was cut; the part of its window that shows and whether it scrolls.
TEST_F(Frames, RegistryTextBoxesAndCuts) {
    const std::string long_text = "A sentence far too long for the narrow region it is drawn in";
    auto draw = [&] {
        widgets::dialog_button("Fits", false);
        ImGui::BeginChild("narrow", {120, 60});
        widgets::label(long_text);
        // A wrap position of 0 means the right edge of the region, so this label is broken where
        // the one above is cut.
        ImGui::PushTextWrapPos(0);
        widgets::label("Wrapped: " + long_text);
        ImGui::PopTextWrapPos();
        ImGui::EndChild();
        // Starts 40 points before the edge of the 800 point window, too few for the text at size
        // 13.
        widgets::draw_text(760, 300, "Past the edge", theme::Family::Proportional, 13, theme::palette().text);
        widgets::draw_text(20, 300, "Inside", theme::Family::Proportional, 13, theme::palette().text);
    };
    frame(draw);
    // The toolkit works out scrolling from the content size measured in the frame before, so the
    // overflow shows in the second frame.
    frame(draw);
    const Node* fits = node("Fits");
    ASSERT_TRUE(fits && fits->text_box && fits->clip);
    EXPECT_FALSE(fits->cut);
    EXPECT_GE(fits->text_box->x0, fits->rect->x0);
    EXPECT_LE(fits->text_box->x1, fits->rect->x1);
    EXPECT_FALSE(fits->scrolls);
    const Node* cut = node(long_text);
    ASSERT_TRUE(cut && cut->clip);
    EXPECT_TRUE(cut->cut);
    // The clip is the part of the region that shows, so it cannot be wider than the 120 points
    // given to the child.
    EXPECT_LE(cut->clip->x1 - cut->clip->x0, 120);
    // Two wrapped lines overflow the region's height: it scrolls, and the text is whole.
    const Node* wrapped = node("Wrapped: " + long_text);
    ASSERT_TRUE(wrapped);
    EXPECT_FALSE(wrapped->cut);
    EXPECT_TRUE(wrapped->scrolls);
    // Text drawn directly is found by its value and the Text role, not by a label as node() does.
    auto text = [&](std::string_view value) -> const Node* {
        for (const Node& n : registry_.nodes())
            if (n.role == Role::Text && n.value == value) return &n;
        return nullptr;
    };
    ASSERT_TRUE(text("Past the edge") && text("Inside"));
    EXPECT_TRUE(text("Past the edge")->cut);
    // The box is that of the whole text, not of the part left after clipping, so it reaches past
    // the window's edge.
    EXPECT_GT(text("Past the edge")->text_box->x1, 800);
    EXPECT_FALSE(text("Inside")->cut);
    EXPECT_EQ(to_string(Role::Text), "Text");
}

TEST_F(Frames, RegistryOffRecordsNothing) {
    // Undoes what SetUp() switched on; the button is still drawn, but no node may come of it.
    registry_.set_enabled(false);
    frame([] { widgets::dialog_button("Quiet", false); });
    EXPECT_TRUE(registry_.nodes().empty());
}

}  // namespace
}  // namespace qw::ui
