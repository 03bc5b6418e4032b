// The toolkit's frames rasterised on the processor: coverage, clipping, texturing and blending.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/soft_draw.hpp"
#include "toolkit/window_open.hpp"

namespace qw::ui::soft {
namespace {

const ImVec4 kNoClip{-1e4f, -1e4f, 1e4f, 1e4f};

std::uint32_t rgb(int r, int g, int b) { return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b); }

// One draw list of hand-made commands, drawn into a fresh target.
class Scene {
public:
    Scene(float w, float h) : list_(nullptr) {
        data_.Valid = true;
        data_.DisplaySize = {w, h};
        data_.FramebufferScale = {1, 1};
    }

    ImDrawData& data() { return data_; }

    // Vertices and indices as one command.
    void mesh(const std::vector<ImDrawVert>& vertices, const std::vector<ImDrawIdx>& indices, std::uintptr_t texture,
              ImVec4 clip = kNoClip) {
        ImDrawCmd cmd;
        cmd.ClipRect = clip;
        cmd.TextureId = reinterpret_cast<ImTextureID>(texture);
        cmd.VtxOffset = unsigned(list_.VtxBuffer.Size);
        cmd.IdxOffset = unsigned(list_.IdxBuffer.Size);
        cmd.ElemCount = unsigned(indices.size());
        for (const ImDrawVert& v : vertices) list_.VtxBuffer.push_back(v);
        for (ImDrawIdx i : indices) list_.IdxBuffer.push_back(i);
        list_.CmdBuffer.push_back(cmd);
    }

    // An axis-aligned quad as the toolkit emits it; `split` draws the same corners as two triangles
    // that do not follow the toolkit's index order.
    void rect(ImVec2 a, ImVec2 c, ImU32 col, std::uintptr_t texture, ImVec2 uv_a = {0, 0}, ImVec2 uv_c = {0, 0},
              ImVec4 clip = kNoClip, bool split = false) {
        mesh({{a, uv_a, col}, {{c.x, a.y}, {uv_c.x, uv_a.y}, col}, {c, uv_c, col}, {{a.x, c.y}, {uv_a.x, uv_c.y}, col}},
             split ? std::vector<ImDrawIdx>{1, 2, 3, 3, 0, 1} : std::vector<ImDrawIdx>{0, 1, 2, 0, 2, 3}, texture,
             clip);
    }

    void clear() {
        list_.CmdBuffer.clear();
        list_.VtxBuffer.clear();
        list_.IdxBuffer.clear();
    }

    // Draws into `pixels` (w wide, kept from frame to frame) with `painter`: the rows it drew.
    std::vector<Rows> paint(Painter& painter, const TextureStore& textures, std::vector<std::uint32_t>& pixels, int w,
                            int h) {
        lists_[0] = &list_;
        data_.CmdLists = lists_;
        data_.CmdListsCount = 1;
        return painter.draw(data_, textures, {pixels.data(), w, h, std::size_t(w)});
    }

    std::vector<std::uint32_t> draw(const TextureStore& textures, int w, int h, int bands = 1) {
        lists_[0] = &list_;
        data_.CmdLists = lists_;
        data_.CmdListsCount = 1;
        std::vector<std::uint32_t> pixels(std::size_t(w * h), 0xdeadbeef);
        soft::draw(data_, textures, {pixels.data(), w, h, std::size_t(w)}, bands);
        return pixels;
    }

private:
    ImDrawList list_;
    ImDrawList* lists_[1] = {};
    ImDrawData data_;
};

// A store whose texture 1 is one opaque white texel.
struct Store {
    TextureStore textures;
    std::uintptr_t white = add({1, 1, false, {255, 255, 255, 255}});
    std::uintptr_t add(Texture t) {
        const std::uintptr_t id = textures.reserve();
        textures.fill(id, std::move(t));
        return id;
    }
};

// The pixels of `pixels` (w wide) drawn as rows of '#' (white), '.' (black) and '?' (other).
std::string picture(const std::vector<std::uint32_t>& pixels, int w) {
    std::string out;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        out += pixels[i] == 0xffffff ? '#' : pixels[i] == 0 ? '.' : '?';
        if (int(i % std::size_t(w)) == w - 1) out += '\n';
    }
    return out;
}

TEST(SoftDrawStore, NumbersFillsAndForgetsTextures) {
    TextureStore store;
    const std::uintptr_t a = store.reserve(), b = store.reserve(), c = store.reserve();
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 3u);
    EXPECT_EQ(store.find(a), nullptr) << "reserved but not filled";
    store.fill(a, {2, 1, true, {7, 9}});
    ASSERT_NE(store.find(a), nullptr);
    EXPECT_EQ(store.find(a)->pixels[1], 9);
    store.fill(b, {2, 2, false, {1, 2, 3}});  // fewer bytes than its size: left unfilled
    EXPECT_EQ(store.find(b), nullptr);
    store.fill(42, {1, 1, true, {1}});  // never reserved
    EXPECT_EQ(store.find(42), nullptr);
    EXPECT_EQ(store.bytes(), 2u);
    store.destroy(a);
    EXPECT_EQ(store.find(a), nullptr);
    store.fill(a, {1, 1, true, {1}});  // destroyed
    EXPECT_EQ(store.find(a), nullptr);
    EXPECT_EQ(store.reserve(), 4u);
}

// A texture is opaque when every alpha is 255, wherever the one that is not lies.
TEST(SoftDrawStore, OpaqueOnlyWithEveryAlphaFull) {
    struct Case {
        const char* name;
        int clear_pixel;  // whose alpha is 254 (-1: none)
        bool coverage, opaque;
    };
    const Case cases[] = {
        {"all full", -1, false, true},       {"the first pixel", 0, false, false},
        {"inside the first sixteen", 9, false, false}, {"the sixteenth", 15, false, false},
        {"past them", 16, false, false},     {"the last", 20, false, false},
        {"coverage is never opaque", -1, true, false},
    };
    for (const Case& c : cases) {
        TextureStore store;
        const std::uintptr_t id = store.reserve();
        std::vector<std::uint8_t> pixels(7 * 3 * (c.coverage ? 1 : 4), 255);
        if (c.clear_pixel >= 0) pixels[std::size_t(c.clear_pixel) * 4 + 3] = 254;
        store.fill(id, {7, 3, c.coverage, pixels});
        ASSERT_NE(store.find(id), nullptr) << c.name;
        EXPECT_EQ(store.find(id)->opaque, c.opaque) << c.name;
    }
}

// Coverage by pixel centres, left and top edges in, right and bottom out, through both the
// rectangle path and the triangle path; the toolkit's clip rectangles truncated to whole pixels.
TEST(SoftDraw, CoversPixelCentresAndClips) {
    struct Case {
        const char* name;
        ImVec2 a, c;
        ImVec4 clip;
        ImVec2 display_pos, scale;
        const char* expected;
    };
    const Case cases[] = {
        {"fractional edges", {1.25f, 0.5f}, {3.5f, 2.75f}, kNoClip, {0, 0}, {1, 1},
         ".##...\n.##...\n.##...\n......\n"},
        {"edges on centres", {0.5f, 0.5f}, {2.5f, 1.5f}, kNoClip, {0, 0}, {1, 1},
         "##....\n......\n......\n......\n"},
        {"clip truncated", {0, 0}, {6, 4}, {2.7f, 1.2f, 5.9f, 3.99f}, {0, 0}, {1, 1},
         "......\n......\n..###.\n..###.\n"},
        {"clip beyond the target", {0, 0}, {6, 4}, {-5, -5, 50, 50}, {0, 0}, {1, 1},
         "######\n######\n######\n######\n"},
        {"empty clip", {0, 0}, {6, 4}, {3, 1, 3, 3}, {0, 0}, {1, 1}, "......\n......\n......\n......\n"},
        {"display offset and scale 2", {101, 50.5f}, {102, 51.5f}, {100, 50, 103, 52}, {100, 50}, {2, 2},
         "......\n..##..\n..##..\n......\n"},
    };
    for (const bool split : {false, true}) {
        for (const Case& c : cases) {
            Store store;
            Scene scene(6 / c.scale.x, 4 / c.scale.y);
            scene.data().DisplayPos = c.display_pos;
            scene.data().FramebufferScale = c.scale;
            scene.rect(c.a, c.c, IM_COL32_WHITE, store.white, {0, 0}, {0, 0}, c.clip, split);
            EXPECT_EQ(picture(scene.draw(store.textures, 6, 4), 6), c.expected)
                << c.name << (split ? " as triangles" : "");
        }
    }
}

// Triangles sharing edges (a fan, a diagonal exactly through centres) cover each pixel once.
TEST(SoftDraw, SharedEdgesCoverOnce) {
    Store store;
    Scene scene(8, 8);
    const ImU32 half = IM_COL32(255, 255, 255, 128);
    const ImVec2 centre{4, 4};
    const ImVec2 ring[] = {{0.5f, 0.5f}, {7.5f, 0.5f}, {7.5f, 7.5f}, {3.5f, 7.5f}, {0.5f, 7.5f}};
    std::vector<ImDrawVert> v{{centre, {0, 0}, half}};
    std::vector<ImDrawIdx> idx;
    for (ImDrawIdx i = 0; i < 5; ++i) {
        v.push_back({ring[i], {0, 0}, half});
        idx.insert(idx.end(), {0, ImDrawIdx(1 + i), ImDrawIdx(1 + (i + 1) % 5)});
    }
    scene.mesh(v, idx, store.white);
    const std::vector<std::uint32_t> pixels = scene.draw(store.textures, 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x < 7 && y < 7;
            EXPECT_EQ(pixels[std::size_t(y * 8 + x)], inside ? rgb(128, 128, 128) : 0u) << x << "," << y;
        }
}

TEST(SoftDraw, CopiesTexelsOnPixelCentresAndFiltersScaledOnes) {
    Store store;
    const std::vector<std::uint8_t> texels{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                           10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255};
    const std::uintptr_t image = store.add({3, 2, false, texels});
    const std::uintptr_t ramp = store.add({2, 1, false, {0, 0, 0, 255, 255, 255, 255, 255}});
    Scene scene(8, 4);
    scene.rect({2, 1}, {5, 3}, IM_COL32_WHITE, image, {0, 0}, {1, 1});
    scene.rect({0, 3}, {4, 4}, IM_COL32_WHITE, ramp, {0, 0}, {1, 1});
    // Turned a quarter into 2 × 3 pixels at (6, 0): the texture's first row down the right column.
    const ImU32 white = IM_COL32_WHITE;
    scene.mesh({{{8, 0}, {0, 0}, white}, {{8, 3}, {1, 0}, white}, {{6, 3}, {1, 1}, white}, {{6, 0}, {0, 1}, white}},
               {0, 1, 2, 0, 2, 3}, image);
    const std::vector<std::uint32_t> pixels = scene.draw(store.textures, 8, 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) {
            const std::uint8_t* t = &texels[std::size_t((1 - x) * 3 + y) * 4];
            EXPECT_EQ(pixels[std::size_t(y * 8 + x + 6)], rgb(t[0], t[1], t[2])) << "turned " << x << "," << y;
        }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const std::uint8_t* t = &texels[std::size_t(y * 3 + x) * 4];
            EXPECT_EQ(pixels[std::size_t((y + 1) * 8 + x + 2)], rgb(t[0], t[1], t[2])) << x << "," << y;
        }
    EXPECT_EQ(pixels[std::size_t(1 * 8 + 1)], 0u);
    EXPECT_EQ(pixels[std::size_t(1 * 8 + 5)], 0u);
    // Texel coordinates −0.25, 0.25, 0.75 and 1.25, clamped to the edge.
    const std::uint32_t row[] = {rgb(0, 0, 0), rgb(64, 64, 64), rgb(191, 191, 191), rgb(255, 255, 255)};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixels[std::size_t(3 * 8 + x)], row[x]) << x;
}

// C.rgb·C.a·P.rgb + dst·(1 − C.a·P.a) over a blue ground, each within one step.
TEST(SoftDraw, BlendsPremultipliedAndCoverageTexels) {
    struct Case {
        const char* name;
        Texture texture;
        int r, g, b, a;   // vertex colour
        double p[4];      // the texel as premultiplied RGBA
    };
    const Case cases[] = {
        {"premultiplied, half colour alpha", {1, 1, false, {100, 50, 0, 128}}, 255, 255, 255, 128, {100, 50, 0, 128}},
        {"premultiplied, tinted", {1, 1, false, {200, 100, 50, 200}}, 128, 255, 64, 255, {200, 100, 50, 200}},
        {"coverage", {1, 1, true, {128}}, 200, 100, 0, 255, {128, 128, 128, 128}},
        {"coverage, translucent colour", {1, 1, true, {200}}, 255, 0, 100, 100, {200, 200, 200, 200}},
    };
    for (const Case& c : cases) {
        Store store;
        const std::uintptr_t id = store.add(c.texture);
        Scene scene(4, 2);
        scene.rect({0, 0}, {4, 2}, IM_COL32(0, 0, 255, 255), store.white);
        scene.rect({1, 0}, {3, 2}, IM_COL32(c.r, c.g, c.b, c.a), id, {0, 0}, {0, 0});  // sampled once
        scene.rect({0, 1}, {1, 2}, IM_COL32(c.r, c.g, c.b, c.a), id, {0, 0}, {1, 1});  // copied 1:1
        const std::vector<std::uint32_t> pixels = scene.draw(store.textures, 4, 2);
        const double ca = c.a / 255.0, keep = 1 - ca * c.p[3] / 255;
        const double expected[3] = {c.r * ca * c.p[0] / 255, c.g * ca * c.p[1] / 255,
                                    c.b * ca * c.p[2] / 255 + 255 * keep};
        for (const std::size_t at : {std::size_t(1), std::size_t(4)}) {
            const std::uint32_t px = pixels[at];
            const int got[3] = {int(px >> 16 & 255), int(px >> 8 & 255), int(px & 255)};
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], expected[k], 1.0) << c.name << " channel " << k << " at " << at;
        }
        EXPECT_EQ(pixels[0], rgb(0, 0, 255)) << c.name;
    }
}

// A fringe as the toolkit draws one: opaque inside, transparent outside, alpha linear between.
TEST(SoftDraw, InterpolatesAnAntiAliasedEdge) {
    Store store;
    Scene scene(8, 1);
    const ImU32 in = IM_COL32(255, 255, 255, 255), out = IM_COL32(255, 255, 255, 0);
    scene.mesh({{{0, 0}, {0, 0}, in}, {{8, 0}, {0, 0}, out}, {{8, 1}, {0, 0}, out}, {{0, 1}, {0, 0}, in}},
               {0, 1, 2, 2, 3, 0}, store.white);
    const std::vector<std::uint32_t> pixels = scene.draw(store.textures, 8, 1);
    for (int x = 0; x < 8; ++x) {
        const double a = 255 * (1 - (x + 0.5) / 8);
        EXPECT_NEAR(double(pixels[std::size_t(x)] & 255), a, 1.0) << x;
        EXPECT_EQ(pixels[std::size_t(x)] >> 16, pixels[std::size_t(x)] & 255) << x;
    }
}

// Bands of rows drawn on threads of their own make the same picture, band edges crossing a
// triangle, a filtered image and a clip rectangle.
TEST(SoftDraw, BandsDrawTheSamePicture) {
    Store store;
    const std::uintptr_t ramp =
        store.add({2, 2, false, {0, 0, 0, 255, 255, 255, 255, 255, 90, 0, 0, 90, 0, 0, 200, 200}});
    Scene scene(40, 100);
    scene.mesh({{{3.3f, 2}, {0, 0}, IM_COL32(255, 0, 0, 255)}, {{37, 50.5f}, {0, 0}, IM_COL32(0, 255, 0, 128)},
                {{5, 97}, {0, 0}, IM_COL32(0, 0, 255, 0)}},
               {0, 1, 2}, store.white);
    scene.rect({10, 20}, {30, 80}, IM_COL32(255, 255, 255, 200), ramp, {0, 0}, {1, 1}, {0, 33.5f, 40, 70});
    const std::vector<std::uint32_t> one = scene.draw(store.textures, 40, 100);
    for (const int bands : {2, 3, 6, 1000}) EXPECT_EQ(scene.draw(store.textures, 40, 100, bands), one) << bands;
    EXPECT_NE(one[std::size_t(50 * 40 + 20)], 0u);
}

// Commands naming an unknown texture, or indices past the vertices, are skipped; the rest drawn.
TEST(SoftDraw, SkipsWhatCannotBeDrawn) {
    Store store;
    Scene scene(4, 1);
    scene.rect({0, 0}, {2, 1}, IM_COL32_WHITE, 99);
    scene.rect({0, 0}, {1, 1}, IM_COL32_WHITE, 0);
    scene.mesh({{{0, 0}, {0, 0}, IM_COL32_WHITE}}, {0, 5, 9}, store.white);
    const float nan = std::nanf("");
    scene.mesh({{{nan, 0}, {0, 0}, IM_COL32_WHITE}, {{4, 0}, {0, 0}, IM_COL32_WHITE}, {{0, 1}, {0, 0}, IM_COL32_WHITE}},
               {0, 1, 2}, store.white);
    scene.rect({0, 0}, {4, 1}, IM_COL32_WHITE, store.white, {0, 0}, {0, 0}, {nan, 0, 4, 1});
    scene.rect({2, 0}, {3, 1}, IM_COL32(0, 0, 0, 0), store.white, {nan, 0}, {1, nan});
    scene.rect({3, 0}, {4, 1}, IM_COL32_WHITE, store.white);
    EXPECT_EQ(picture(scene.draw(store.textures, 4, 1), 4), "...#\n");
}

// Vertices far outside the target still cover what they cover.
TEST(SoftDraw, DrawsTrianglesReachingFarOutside) {
    Store store;
    Scene scene(5, 3);
    scene.mesh({{{-1e30f, -1e30f}, {0, 0}, IM_COL32_WHITE}, {{1e30f, -1e30f}, {0, 0}, IM_COL32_WHITE},
                {{0, 1e30f}, {0, 0}, IM_COL32_WHITE}},
               {0, 1, 2}, store.white);
    EXPECT_EQ(picture(scene.draw(store.textures, 5, 3), 5), "#####\n#####\n#####\n");
}

TEST(SoftDraw, EmptyTargetsAndDisplays) {
    Store store;
    Scene scene(4, 1);
    scene.rect({0, 0}, {4, 1}, IM_COL32_WHITE, store.white);
    scene.draw(store.textures, 0, 0);
    soft::draw(scene.data(), store.textures, {nullptr, 4, 1, 4});
    std::vector<std::uint32_t> narrow(4, 7);
    soft::draw(scene.data(), store.textures, {narrow.data(), 4, 1, 2});  // stride shorter than a row
    EXPECT_EQ(narrow, std::vector<std::uint32_t>(4, 7));
    // No display: cleared to black, nothing drawn.
    for (const ImVec2 size : {ImVec2{0, 0}, ImVec2{std::nanf(""), 1}, ImVec2{4, -1}}) {
        scene.data().DisplaySize = size;
        EXPECT_EQ(picture(scene.draw(store.textures, 4, 1), 4), "....\n");
    }
    // A wider target than the display: drawn within the display only.
    scene.data().DisplaySize = {2, 1};
    EXPECT_EQ(picture(scene.draw(store.textures, 4, 1), 4), "##..\n");
}

// A painter keeps its last frame: only the strips whose commands changed are drawn again (and
// sent), each then as a fresh whole-frame draw would have it.
TEST(SoftDraw, RedrawsOnlyTheStripsThatChanged) {
    constexpr int kW = 32, kH = 64;  // four strips of 16 rows
    Store store;
    const std::uintptr_t image = store.add({2, 2, false, std::vector<std::uint8_t>(16, 255)});
    // A frame: a grey band across every strip, a white mark at `mark_y`, the image in rows 20..28.
    const auto build = [&](Scene& scene, float mark_y) {
        scene.clear();
        scene.rect({0, 0}, {8, float(kH)}, IM_COL32(90, 90, 90, 255), store.white);
        scene.rect({10, mark_y}, {20, mark_y + 4}, IM_COL32_WHITE, store.white);
        scene.rect({24, 20}, {30, 28}, IM_COL32_WHITE, image, {0, 0}, {1, 1});
    };
    Scene scene(kW, kH), fresh(kW, kH);
    Painter painter;
    std::vector<std::uint32_t> pixels(std::size_t(kW * kH), 0xdeadbeef);
    const auto expect_like_fresh = [&](float mark_y, const char* what) {
        build(fresh, mark_y);
        EXPECT_EQ(pixels, fresh.draw(store.textures, kW, kH)) << what;
    };
    build(scene, 40);
    EXPECT_EQ(scene.paint(painter, store.textures, pixels, kW, kH), (std::vector<Rows>{{0, kH}})) << "first frame";
    expect_like_fresh(40, "first frame");

    build(scene, 40);
    EXPECT_EQ(scene.paint(painter, store.textures, pixels, kW, kH), std::vector<Rows>{}) << "unchanged";
    expect_like_fresh(40, "unchanged");

    build(scene, 41);  // within strip 2
    EXPECT_EQ(scene.paint(painter, store.textures, pixels, kW, kH), (std::vector<Rows>{{32, 48}})) << "one strip";
    expect_like_fresh(41, "one strip");

    build(scene, 14);  // from strip 2 to strips 0 and 1, beside the image's strip 1
    EXPECT_EQ(scene.paint(painter, store.textures, pixels, kW, kH), (std::vector<Rows>{{0, 48}})) << "moved";
    expect_like_fresh(14, "moved");

    store.textures.fill(image, {2, 2, false, {255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 9, 9, 9, 255}});
    build(scene, 14);
    EXPECT_EQ(scene.paint(painter, store.textures, pixels, kW, kH), (std::vector<Rows>{{16, 32}})) << "new texels";
    expect_like_fresh(14, "new texels");

    painter.forget();
    EXPECT_EQ(scene.paint(painter, store.textures, pixels, kW, kH), (std::vector<Rows>{{0, kH}})) << "forgotten";
}

// Another size, another target or another display scale draws the whole frame.
TEST(SoftDraw, NewSizeOrTargetRedrawsAll) {
    Store store;
    Scene scene(40, 40);
    scene.rect({2, 2}, {30, 30}, IM_COL32_WHITE, store.white);
    Painter painter;
    std::vector<std::uint32_t> a(40 * 40), b(40 * 40);
    EXPECT_EQ(scene.paint(painter, store.textures, a, 40, 40), (std::vector<Rows>{{0, 40}}));
    EXPECT_EQ(scene.paint(painter, store.textures, a, 40, 40), std::vector<Rows>{});
    EXPECT_EQ(scene.paint(painter, store.textures, a, 40, 20), (std::vector<Rows>{{0, 20}})) << "shorter";
    EXPECT_EQ(scene.paint(painter, store.textures, a, 40, 40), (std::vector<Rows>{{0, 40}})) << "taller again";
    EXPECT_EQ(scene.paint(painter, store.textures, b, 40, 40), (std::vector<Rows>{{0, 40}})) << "another target";
    EXPECT_EQ(b, scene.draw(store.textures, 40, 40));
    scene.data().FramebufferScale = {2, 2};
    EXPECT_EQ(scene.paint(painter, store.textures, b, 40, 40), (std::vector<Rows>{{0, 40}})) << "scale";
    EXPECT_EQ(scene.paint(painter, store.textures, b, 40, 40), std::vector<Rows>{});
}

// The kept band threads draw frame after frame, the changed rows shared among them, alike to a
// whole-frame draw on one thread.
TEST(SoftDraw, BandsKeptAcrossFramesDrawAlike) {
    constexpr int kW = 48, kH = 160;
    Store store;
    Scene scene(kW, kH), fresh(kW, kH);
    Painter painter(4);
    std::vector<std::uint32_t> pixels(std::size_t(kW * kH));
    for (int frame = 0; frame < 12; ++frame) {
        for (Scene* s : {&scene, &fresh}) {
            s->clear();
            s->rect({0, 0}, {float(kW), float(kH)}, IM_COL32(20, 30, 40, 255), store.white);
            const float y = float(frame * 11 % 120);
            s->mesh({{{3.3f, y}, {0, 0}, IM_COL32(255, 0, 0, 255)}, {{45, y + 30.5f}, {0, 0}, IM_COL32(0, 255, 0, 128)},
                     {{5, y + 70}, {0, 0}, IM_COL32(0, 0, 255, 0)}},
                    {0, 1, 2}, store.white);
        }
        scene.paint(painter, store.textures, pixels, kW, kH);
        EXPECT_EQ(pixels, fresh.draw(store.textures, kW, kH)) << frame;
    }
}

// A window as the desktop draws one while its pages scroll: a fill over everything, a rail of
// glyphs left of the view, in the view's clip box two pages `scroll` rows down (an image at its own
// size, another scaled, each with a shadow clipped to the view and an edge of triangles), and a
// scroll bar over the view's right side.
class ScrollingWindow {
public:
    static constexpr int kW = 64, kH = 96;
    static inline const ImVec4 kView{16, 8, 60, 88};

    ScrollingWindow() {
        std::vector<std::uint8_t> page(24 * 30 * 4), small(12 * 15 * 4), glyphs(4 * 4);
        for (std::size_t i = 0; i < page.size(); ++i) page[i] = i % 4 == 3 ? 255 : std::uint8_t(i * 37 % 251);
        for (std::size_t i = 0; i < small.size(); ++i) small[i] = i % 4 == 3 ? 255 : std::uint8_t(i * 53 % 241);
        for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = std::uint8_t(i * 17);
        page_ = store.add({24, 30, false, page});
        small_ = store.add({12, 15, false, small});
        glyphs_ = store.add({4, 4, true, glyphs});
    }

    struct Frame {
        float scroll = 0;
        bool stay = false;    // a mark across the view's middle that does not move with the pages
        int rail = 0;         // which glyphs the rail shows
        float scale = 1;      // display scale
    };

    void build(Scene& scene, const Frame& f) const {
        scene.clear();
        scene.data().FramebufferScale = {f.scale, f.scale};
        scene.data().DisplaySize = {kW / f.scale, kH / f.scale};
        const float k = 1 / f.scale;  // points a pixel
        scene.rect({0, 0}, {kW * k, kH * k}, IM_COL32(40, 44, 52, 255), store.white);
        for (int row = 0; row < 10; ++row)
            scene.rect({2 * k, (4 + row * 9) * k}, {12 * k, (10 + row * 9) * k}, IM_COL32(230, 230, 230, 255), glyphs_,
                       {0, 0}, {row == f.rail ? 0.5f : 1.0f, 1});
        const ImVec4 view{kView.x * k, kView.y * k, kView.z * k, kView.w * k};
        for (int page = 0; page < 2; ++page) {
            const float x = 22, y = 14 + f.scroll + float(page) * 36;
            const ImVec4 shadow{std::max(view.x, (x - 2) * k), std::max(view.y, (y - 2) * k),
                                std::min(view.z, (x + 26) * k), std::min(view.w, (y + 33) * k)};
            scene.rect({(x - 2) * k, y * k}, {(x + 26) * k, (y + 33) * k}, IM_COL32(0, 0, 0, 60), store.white, {0, 0},
                       {0, 0}, shadow);
            scene.rect({x * k, y * k}, {(x + 24) * k, (y + 30) * k}, IM_COL32_WHITE, page ? small_ : page_, {0, 0},
                       {1, 1}, view);
            const ImU32 in = IM_COL32(90, 90, 200, 255), out = IM_COL32(90, 90, 200, 0);
            scene.mesh({{{x * k, y * k}, {0, 0}, in}, {{(x + 24) * k, y * k}, {0, 0}, in},
                        {{(x + 24.7f) * k, (y - 0.8f) * k}, {0, 0}, out},
                        {{(x - 0.3f) * k, (y - 1.3f) * k}, {0, 0}, out}},
                       {0, 1, 2, 2, 3, 0}, store.white, view);
        }
        // A note beside the first page, in columns of its own.
        scene.rect({48 * k, (20 + f.scroll) * k}, {51 * k, (23 + f.scroll) * k}, IM_COL32(200, 40, 40, 255),
                   store.white, {0, 0}, {0, 0}, view);
        // A scroll bar floating over the view's right side, its grab moving at its own pace.
        scene.rect({53 * k, 8 * k}, {59 * k, 88 * k}, IM_COL32(70, 70, 70, 255), store.white);
        scene.rect({54 * k, (30 - f.scroll / 2) * k}, {58 * k, (40 - f.scroll / 2) * k}, IM_COL32(160, 160, 160, 255),
                   store.white);
        if (f.stay)
            scene.rect({30 * k, 60 * k}, {46 * k, 64 * k}, IM_COL32(250, 200, 0, 255), store.white, {0, 0}, {0, 0},
                       view);
    }

    void refill_page() {
        std::vector<std::uint8_t> red(24 * 30 * 4, 0);
        for (std::size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
        store.textures.fill(page_, {24, 30, false, red});
    }

    Store store;

private:
    std::uintptr_t page_ = 0, small_ = 0, glyphs_ = 0;
};

// A view whose pages moved by whole rows keeps its pixels, moved, and draws only the rows it
// uncovered; the glyphs beside it are not drawn again. Every frame is as a whole-frame draw has it.
TEST(SoftDraw, ScrolledViewMovesItsPixels) {
    using W = ScrollingWindow;
    W window;
    for (const int bands : {1, 4}) {
        Scene scene(W::kW, W::kH), fresh(W::kW, W::kH);
        Painter painter(bands);
        std::vector<std::uint32_t> pixels(std::size_t(W::kW * W::kH));
        struct Step {
            float scroll;
            int moved;  // scrolled_by() expected
            int rail = 0;
        };
        const Step steps[] = {{0, 0},   {-5, -5},    {-12, -7},     {-12, 0},  {-3.5f, 0}, {-20, 0},
                              {0, 20},  {7, 7},      {-30, -37},    {-31, -1, 3}, {-40, -9, 3}};
        int rail = 0;
        for (const Step& step : steps) {
            const W::Frame f{step.scroll, false, step.rail};
            window.build(scene, f);
            window.build(fresh, f);
            // A mark in the rail, where nothing changed: a frame that draws the rail again loses it.
            const std::size_t rail_pixel = std::size_t(5 * W::kW + 1);
            const std::uint32_t under = pixels[rail_pixel];
            pixels[rail_pixel] = 0x123456;
            scene.paint(painter, window.store.textures, pixels, W::kW, W::kH);
            EXPECT_EQ(painter.scrolled_by(), step.moved) << "scroll " << step.scroll << ", bands " << bands;
            if (step.moved && step.rail == rail) EXPECT_EQ(pixels[rail_pixel], 0x123456u) << "scroll " << step.scroll;
            if (pixels[rail_pixel] == 0x123456u) pixels[rail_pixel] = under;
            rail = step.rail;
            EXPECT_EQ(pixels, fresh.draw(window.store.textures, W::kW, W::kH)) << "scroll " << step.scroll;
        }
    }
}

// What did not move alike with a view is drawn (the rest of the view is moved at most), and each
// frame comes out as a whole draw does; a view that moved by part of a row or on a scaled display
// is drawn.
TEST(SoftDraw, WhatDidNotMoveAlikeIsDrawn) {
    using W = ScrollingWindow;
    struct Case {
        const char* name;
        W::Frame before, after;
        bool refill = false, moves = true;
    };
    const Case cases[] = {
        {"half a row", {0}, {-4.5f}, false, false},
        {"display scale 2", {0, false, 0, 2}, {-6, false, 0, 2}, false, false},
        {"a mark that stays while the pages move", {0, true}, {-6, true}},
        {"the mark comes with the move", {0}, {-6, true}},
        {"a page's pixels replaced as it moves", {0}, {-6}, true},
    };
    for (const Case& c : cases) {
        W window;
        Scene scene(W::kW, W::kH), fresh(W::kW, W::kH);
        Painter painter;
        std::vector<std::uint32_t> pixels(std::size_t(W::kW * W::kH));
        window.build(scene, c.before);
        scene.paint(painter, window.store.textures, pixels, W::kW, W::kH);
        if (c.refill) window.refill_page();
        window.build(scene, c.after);
        window.build(fresh, c.after);
        const std::vector<Rows> drawn = scene.paint(painter, window.store.textures, pixels, W::kW, W::kH);
        if (!c.moves) EXPECT_EQ(painter.scrolled_by(), 0) << c.name;
        EXPECT_FALSE(drawn.empty()) << c.name;
        EXPECT_EQ(pixels, fresh.draw(window.store.textures, W::kW, W::kH)) << c.name;
    }
}

// A command whose vertices all but moved with the view (a shadow's corner landing a grid step
// apart, as float sums do across a power of two) has only its quads and triangles naming those
// vertices drawn again; the rest of it keeps its moved pixels. Every frame is as a whole draw has it.
TEST(SoftDraw, OnlyThePartsOfACommandThatLandedApartAreDrawn) {
    constexpr int kW = 48, kH = 96;
    const ImVec4 view{0, 8, 48, 88};
    constexpr float kStep = 1.0f / 256;  // one step of the rasteriser's grid
    struct Case {
        const char* name;
        float far_off = 0, quad_off = 0;  // how far the sliver's far end and the quad's corner land apart
        bool mark_kept;                   // the pixel inside the quad is moved, not drawn again
    };
    const Case cases[] = {
        {"every vertex moved exactly", 0, 0, true},
        {"the sliver's end far below the view a step apart", kStep, 0, true},
        {"the quad's corner a step apart", 0, kStep, false},
    };
    for (const Case& c : cases) {
        Store store;
        std::vector<std::uint8_t> page(20 * 40 * 4);
        for (std::size_t i = 0; i < page.size(); ++i) page[i] = i % 4 == 3 ? 255 : std::uint8_t(i * 29 % 251);
        const std::uintptr_t image = store.add({20, 40, false, page});
        const auto build = [&](Scene& scene, float s, float far_off, float quad_off) {
            scene.clear();
            scene.rect({0, 0}, {float(kW), float(kH)}, IM_COL32(40, 44, 52, 255), store.white);
            scene.rect({12, 14 + s}, {32, 54 + s}, IM_COL32_WHITE, image, {0, 0}, {1, 1}, view);
            // One command: a quad at the left and a sliver reaching far below the view.
            const ImU32 shade = IM_COL32(0, 0, 0, 90);
            scene.mesh({{{2, 20 + s}, {0, 0}, shade}, {{10, 20 + s}, {0, 0}, shade},
                        {{10, 60 + s + quad_off}, {0, 0}, shade}, {{2, 60 + s}, {0, 0}, shade},
                        {{38, 40 + s}, {0, 0}, shade}, {{42, 40 + s}, {0, 0}, shade},
                        {{40, 300 + s + far_off}, {0, 0}, shade}},
                       {0, 1, 2, 0, 2, 3, 4, 5, 6}, store.white, view);
        };
        Scene scene(kW, kH), fresh(kW, kH);
        Painter painter;
        std::vector<std::uint32_t> pixels(std::size_t(kW * kH));
        build(scene, 0, 0, 0);
        scene.paint(painter, store.textures, pixels, kW, kH);
        constexpr std::uint32_t kMark = 0x123456;
        pixels[std::size_t(30 * kW + 6)] = kMark;
        build(scene, -6, c.far_off, c.quad_off);
        build(fresh, -6, c.far_off, c.quad_off);
        scene.paint(painter, store.textures, pixels, kW, kH);
        EXPECT_EQ(painter.scrolled_by(), -6) << c.name;
        std::uint32_t& moved_mark = pixels[std::size_t(24 * kW + 6)];
        const std::vector<std::uint32_t> whole = fresh.draw(store.textures, kW, kH);
        EXPECT_EQ(moved_mark == kMark, c.mark_kept) << c.name;
        if (moved_mark == kMark) moved_mark = whole[std::size_t(24 * kW + 6)];
        EXPECT_EQ(pixels, whole) << c.name;
    }
}

// Pages of one size without their images look alike: each is taken to have moved the least it
// could, not to be the page before it, so the view moves by the scroll and keeps its pixels.
TEST(SoftDraw, AlikePagesMoveByTheScrollNotByAPage) {
    constexpr int kW = 48, kH = 96;
    const ImVec4 view{0, 8, 48, 88};
    Store store;
    const auto build = [&](Scene& scene, float s) {
        scene.clear();
        scene.rect({0, 0}, {float(kW), float(kH)}, IM_COL32(40, 44, 52, 255), store.white);
        for (int page = 0; page < 3; ++page) {
            const float y = -40 + s + float(page) * 70;
            const ImU32 top = IM_COL32(250, 250, 250, 255), bottom = IM_COL32(200, 200, 210, 255);
            scene.mesh({{{12, y}, {0, 0}, top}, {{36, y}, {0, 0}, top}, {{36, y + 66}, {0, 0}, bottom},
                        {{12, y + 66}, {0, 0}, bottom}},
                       {0, 1, 2, 0, 2, 3}, store.white, view);
        }
    };
    Scene scene(kW, kH), fresh(kW, kH);
    Painter painter;
    std::vector<std::uint32_t> pixels(std::size_t(kW * kH));
    build(scene, 0);
    scene.paint(painter, store.textures, pixels, kW, kH);
    // The second page was 50 rows above where the third is now, and 20 below where it is now.
    build(scene, -20);
    build(fresh, -20);
    scene.paint(painter, store.textures, pixels, kW, kH);
    EXPECT_EQ(painter.scrolled_by(), -20);
    EXPECT_EQ(painter.scrolled_rows(), 60);
    EXPECT_EQ(pixels, fresh.draw(store.textures, kW, kH));
}

TEST(DrawingChoice, DirectRenderingOpenGlElseSoftware) {
    struct Case {
        const char* asked;
        const char* forced;
        bool fits, direct;
        Drawing expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, true, true, Drawing::OpenGl},        // a display that renders directly
        {nullptr, nullptr, true, false, Drawing::Software},     // Xvfb, a remote display
        {nullptr, "1", true, true, Drawing::Software},          // software OpenGL asked for
        {nullptr, "0", true, true, Drawing::OpenGl},
        {nullptr, "false", true, true, Drawing::OpenGl},
        {nullptr, nullptr, false, false, Drawing::OpenGl},      // a visual the rasteriser can't write
        {"software", nullptr, true, true, Drawing::Software},
        {"software", nullptr, false, false, Drawing::OpenGl},
        {"opengl", nullptr, true, false, Drawing::OpenGl},
        {"vulkan", nullptr, true, false, Drawing::Software},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pick_drawing(c.asked, c.forced, c.fits, c.direct), c.expected)
            << (c.asked ? c.asked : "-") << " " << (c.forced ? c.forced : "-") << " " << c.fits << c.direct;
}

}  // namespace
}  // namespace qw::ui::soft
