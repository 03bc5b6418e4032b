#pragma once

// Rasterising one frame's draw commands into a software target: vertex snapping, blending,
// texture sampling and the fast paths for rectangles and images. Only the software painter uses it.

#include "toolkit/soft_draw.hpp"

#include <imgui.h>

#include <imgui.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

namespace qw::ui::soft::raster {


// Vertex positions are snapped to 1/256 pixel; pixel centres lie at +128.
constexpr std::int64_t kSub = 256;
constexpr std::int64_t kHalf = 128;
// Farther vertices are pulled in, keeping the edge arithmetic within 64 bits.
constexpr float kLimit = float(1 << 19);

inline std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return -floor_div(-a, b); }
inline std::int64_t snap(float v) { return std::int64_t(std::floor(double(v) * kSub + 0.5)); }
inline ImVec2 on_grid(ImVec2 p) {
    if (!(p.x == p.x && p.y == p.y)) return p;
    return {float(double(snap(p.x)) / kSub), float(double(snap(p.y)) / kSub)};
}

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels [x0, x1) × [y0, y1)
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const Box&) const = default;
};

// A texel, premultiplied, channels 0..255 in the order R, G, B, A.
struct Texel {
    std::uint32_t c[4];
};

// The vertex colour as the blend uses it: k = rgb·a (0..65025) and a.
struct Paint {
    std::uint32_t k[3];
    std::uint32_t a;
};

inline Paint paint_of(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return {{r * a, g * a, b * a}, a};
}

inline Paint paint_of(ImU32 col) {
    return paint_of((col >> IM_COL32_R_SHIFT) & 255, (col >> IM_COL32_G_SHIFT) & 255, (col >> IM_COL32_B_SHIFT) & 255,
                    (col >> IM_COL32_A_SHIFT) & 255);
}

// dst·(1 − Ca·Pa) + C.rgb·Ca·P.rgb, on 0x00RRGGBB.
inline std::uint32_t blend(std::uint32_t dst, const Paint& p, const Texel& t) {
    const std::uint32_t keep = 65025 - p.a * t.c[3];
    const std::uint32_t r = (p.k[0] * t.c[0] + ((dst >> 16) & 255) * keep + 32512) / 65025;
    const std::uint32_t g = (p.k[1] * t.c[1] + ((dst >> 8) & 255) * keep + 32512) / 65025;
    const std::uint32_t b = (p.k[2] * t.c[2] + (dst & 255) * keep + 32512) / 65025;
    return std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(b, 255u);
}

// One source over many pixels, in 8.8 fixed point (within a step of blend()).
struct Over {
    std::uint32_t s[3], keep;
    Over(const Paint& p, const Texel& t) {
        const std::uint64_t a = std::uint64_t(p.a) * t.c[3];
        keep = std::uint32_t(((65025 - a) * 256 + 32512) / 65025);
        for (int c = 0; c < 3; ++c) {
            const std::uint64_t v = (std::uint64_t(p.k[c]) * t.c[c] * 256 + 32512) / 65025 + 128;
            s[c] = std::uint32_t(std::min<std::uint64_t>(v, 65535 - 255 * keep));
        }
    }
    std::uint32_t operator()(std::uint32_t d) const {
        return ((s[0] + ((d >> 16) & 255) * keep) >> 8) << 16 | ((s[1] + ((d >> 8) & 255) * keep) >> 8) << 8 |
               ((s[2] + (d & 255) * keep) >> 8);
    }
};

inline void put(std::uint32_t& dst, const Paint& p, const Texel& t) {
    if (t.c[3] == 0 || p.a == 0) return;
    if (p.a == 255 && t.c[3] == 255 && p.k[0] == 65025 && p.k[1] == 65025 && p.k[2] == 65025)
        dst = t.c[0] << 16 | t.c[1] << 8 | t.c[2];
    else
        dst = blend(dst, p, t);
}

template <bool Coverage>
inline Texel fetch(const Texture& t, int x, int y) {
    const std::size_t at = std::size_t(y) * std::size_t(t.width) + std::size_t(x);
    if constexpr (Coverage) {
        const std::uint32_t c = t.pixels[at];
        return {{c, c, c, c}};
    } else {
        const std::uint8_t* s = &t.pixels[at * 4];
        return {{s[0], s[1], s[2], s[3]}};
    }
}

// One axis of a GL_LINEAR, clamp-to-edge lookup: the two texels and the second one's weight (0..256).
struct Tap {
    int i0, i1;
    std::uint32_t w;
};

inline Tap tap(float coord, int size) {
    float f = coord * float(size) - 0.5f;
    f = f > -1.0f ? std::min(f, float(size)) : -1.0f;  // NaN too
    const float base = std::floor(f);
    const int i = int(base);
    return {std::clamp(i, 0, size - 1), std::clamp(i + 1, 0, size - 1), std::uint32_t((f - base) * 256.0f + 0.5f)};
}

template <bool Coverage>
inline Texel bilinear(const Texture& t, const Tap& x, const Tap& y) {
    const Texel a = fetch<Coverage>(t, x.i0, y.i0), b = fetch<Coverage>(t, x.i1, y.i0);
    const Texel c = fetch<Coverage>(t, x.i0, y.i1), d = fetch<Coverage>(t, x.i1, y.i1);
    Texel out;
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t top = a.c[k] * (256 - x.w) + b.c[k] * x.w;
        const std::uint32_t bottom = c.c[k] * (256 - x.w) + d.c[k] * x.w;
        out.c[k] = (top * (256 - y.w) + bottom * y.w + 32768) >> 16;
    }
    return out;
}

// One pixel value over [from, to), eight at a time (a loop the compiler leaves a pixel a store).
inline void fill_span(std::uint32_t* from, std::uint32_t* to, std::uint32_t v) {
    const std::uint64_t two = std::uint64_t(v) << 32 | v;
    for (; from + 8 <= to; from += 8)
        for (int k = 0; k < 4; ++k) std::memcpy(from + 2 * k, &two, 8);
    for (; from < to; ++from) *from = v;
}

inline std::uint32_t load(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Four 8-bit channels, two at a time in 16-bit lanes: a·(256 − w) + b·w, w in 0..256.
inline std::uint32_t lerp(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    constexpr std::uint32_t kLanes = 0x00ff00ff, kRound = 0x00800080;
    const std::uint32_t rb = (((a & kLanes) * (256 - w) + (b & kLanes) * w + kRound) >> 8) & kLanes;
    const std::uint32_t ga = ((((a >> 8) & kLanes) * (256 - w) + ((b >> 8) & kLanes) * w + kRound) >> 8) & kLanes;
    return rb | ga << 8;
}

inline Texel sample(const Texture& t, float u, float v) {
    const Tap x = tap(u, t.width), y = tap(v, t.height);
    return t.coverage ? bilinear<true>(t, x, y) : bilinear<false>(t, x, y);
}

// Reused between a frame's rectangles: the column and row lookups of a scaled image, and its
// filtered texture rows.
struct Scratch {
    std::vector<Tap> columns, rows;
    std::vector<std::uint32_t> line;
};

// A draw command as the strips see it: its vertices from its offset on, its indices, its texture
// and its clip box within the target, narrowed to the rows its vertices reach.
struct Command {
    const ImDrawVert* vertices;
    unsigned vertex_count;
    const ImDrawIdx* indices;
    unsigned count;
    const Texture* texture;
    Box clip;
    std::uintptr_t id;
    std::uint64_t generation;
    unsigned lo, hi;  // the vertices its indices name
};

class Rasteriser {
public:
    // Draws rows [first_row, end_row) only.
    Rasteriser(const ImDrawData& data, const Target& target, int first_row, int end_row)
        : target_(target), first_row_(first_row), end_row_(end_row) {
        const auto whole = [](float v) { return v > 0 ? int(std::min(v, 1e8f)) : 0; };  // NaN too
        const int fb_w = whole(data.DisplaySize.x * data.FramebufferScale.x);
        const int fb_h = whole(data.DisplaySize.y * data.FramebufferScale.y);
        fb_h_ = fb_h;
        width_ = std::min(fb_w, target.width);
        height_ = std::min(fb_h, target.height);
        origin_ = data.DisplayPos;
        clip_scale_ = data.FramebufferScale;
        if (fb_w > 0 && fb_h > 0) scale_ = {float(fb_w) / data.DisplaySize.x, float(fb_h) / data.DisplaySize.y};
    }

    bool drawable() const { return width_ > 0 && height_ > 0; }

    // The scissor box as the GL renderer sets it, within the target.
    Box clip_of(const ImVec4& r) const {
        const float x0 = (r.x - origin_.x) * clip_scale_.x, y0 = (r.y - origin_.y) * clip_scale_.y;
        const float x1 = (r.z - origin_.x) * clip_scale_.x, y1 = (r.w - origin_.y) * clip_scale_.y;
        if (!(x1 > x0) || !(y1 > y0)) return {};
        const auto whole = [](float v) { return v == v ? int(std::clamp(v, -1e9f, 1e9f)) : 0; };
        const int left = whole(x0), bottom = whole(float(fb_h_) - y1);
        const int w = whole(x1 - x0), h = whole(y1 - y0);
        Box box{left, fb_h_ - bottom - h, left + w, fb_h_ - bottom};
        if (w <= 0 || h <= 0) return {};
        box.x0 = std::max(box.x0, 0);
        box.y0 = std::max(box.y0, first_row_);
        box.x1 = std::min(box.x1, width_);
        box.y1 = std::min({box.y1, height_, end_row_});
        return box;
    }

    // Draws only the pixels of `area` from now on.
    void set_area(const Box& area) {
        first_row_ = area.y0;
        end_row_ = area.y1;
        first_column_ = area.x0;
        end_column_ = area.x1;
    }

    // The rows (y) or columns (x) [first, end) its vertices may cover, placed as they are drawn
    // (none when NaN).
    std::pair<int, int> reach(float lowest, float highest, bool across = false) const {
        const float lo = across ? place({lowest, 0}).x : place({0, lowest}).y;
        const float hi = across ? place({highest, 0}).x : place({0, highest}).y;
        if (!(lo <= hi)) return {0, 0};
        // The pixels whose centres the triangles' and rectangles' grid positions may enclose.
        return {int(ceil_div(snap(lo) - kHalf, kSub)), int(ceil_div(snap(hi) + 1 - kHalf, kSub))};
    }

    // Whether positions are pixels as they are (no scale, the display at the origin): then
    // vertices a whole number of rows further cover the same pixels that much further.
    bool moves_whole_pixels() const {
        return scale_.x == 1 && scale_.y == 1 && clip_scale_.x == 1 && clip_scale_.y == 1 && origin_.x == 0 &&
               origin_.y == 0;
    }

    void draw_command(const Command& c) {
        Box clip = c.clip;
        clip.x0 = std::max(clip.x0, first_column_);
        clip.x1 = std::min(clip.x1, end_column_);
        clip.y0 = std::max(clip.y0, first_row_);
        clip.y1 = std::min(clip.y1, end_row_);
        if (!clip.empty()) draw_elements(c.vertices, c.vertex_count, c.indices, c.count, *c.texture, clip);
    }

    ImVec2 place(const ImVec2& p) const {
        return {std::clamp((p.x - origin_.x) * scale_.x, -kLimit, kLimit),
                std::clamp((p.y - origin_.y) * scale_.y, -kLimit, kLimit)};
    }

    // Whether the indices from `i` on name a quad's two triangles as the toolkit makes them: drawn
    // as one quad when is_rect holds for its corners.
    static bool quad_pattern(const ImDrawIdx* idx, unsigned count, unsigned i) {
        const unsigned a = idx[i];
        return i + 6 <= count && idx[i + 1] == a + 1 && idx[i + 2] == a + 2 && idx[i + 3] == a &&
               idx[i + 4] == a + 2 && idx[i + 5] == a + 3;
    }

    // An axis-aligned quad of one colour, corners in order around it (the toolkit's rectangles
    // start at the top left, a turned image's anywhere).
    static bool is_rect(const ImDrawVert* q) {
        const bool straight = q[0].pos.y == q[1].pos.y && q[1].pos.x == q[2].pos.x && q[2].pos.y == q[3].pos.y &&
                              q[3].pos.x == q[0].pos.x;
        const bool across = q[0].pos.x == q[1].pos.x && q[1].pos.y == q[2].pos.y && q[2].pos.x == q[3].pos.x &&
                            q[3].pos.y == q[0].pos.y;
        return (straight || across) && q[0].col == q[1].col && q[0].col == q[2].col && q[0].col == q[3].col;
    }

private:
    void draw_elements(const ImDrawVert* v, unsigned nv, const ImDrawIdx* idx, unsigned count,
                       const Texture& texture, const Box& clip) {
        unsigned i = 0;
        while (i + 3 <= count) {
            const unsigned a = idx[i];
            if (quad_pattern(idx, count, i) && a + 3 < nv && is_rect(v + a) && rect(v + a, texture, clip)) {
                i += 6;
                continue;
            }
            const unsigned b = idx[i + 1], c = idx[i + 2];
            if (a < nv && b < nv && c < nv) triangle(v[a], v[b], v[c], texture, clip);
            i += 3;
        }
    }

    // The pixels whose centres lie in [a, b) of snapped positions, within [lo, hi).
    static std::pair<int, int> centres(std::int64_t a, std::int64_t b, int lo, int hi) {
        if (a > b) std::swap(a, b);
        const std::int64_t first = ceil_div(a - kHalf, kSub), end = ceil_div(b - kHalf, kSub);
        return {int(std::max<std::int64_t>(first, lo)), int(std::min<std::int64_t>(end, hi))};
    }

    std::uint32_t* row(int y) const { return target_.pixels + std::size_t(y) * target_.stride; }

    void fill(const Box& box, const Paint& p, const Texel& t) {
        if (t.c[3] == 0 || p.a == 0) return;
        if (p.a * t.c[3] == 65025) {
            const std::uint32_t solid = blend(0, p, t);
            for (int y = box.y0; y < box.y1; ++y) fill_span(row(y) + box.x0, row(y) + box.x1, solid);
            return;
        }
        const Over over(p, t);
        for (int y = box.y0; y < box.y1; ++y) {
            std::uint32_t* d = row(y);
            for (int x = box.x0; x < box.x1; ++x) d[x] = over(d[x]);
        }
    }

    // False for a texture mapping that is not along the quad's sides (left to the triangles).
    bool rect(const ImDrawVert* q, const Texture& texture, const Box& clip) {
        const ImVec2 uv0 = q[0].uv, uv1 = q[1].uv, uv3 = q[3].uv;
        if (uv0.x + q[2].uv.x != uv1.x + uv3.x || uv0.y + q[2].uv.y != uv1.y + uv3.y) return false;
        // Corners on the 1/256 pixel grid the triangles use: the pixels then follow from the grid
        // positions alone, and land alike a whole number of rows further.
        const ImVec2 a = on_grid(place(q[0].pos)), b = on_grid(place(q[2].pos));
        if (!(a.x == a.x && a.y == a.y && b.x == b.x && b.y == b.y)) return true;
        const auto [x0, x1] = centres(snap(a.x), snap(b.x), clip.x0, clip.x1);
        const auto [y0, y1] = centres(snap(a.y), snap(b.y), clip.y0, clip.y1);
        const Box box{x0, y0, x1, y1};
        if (box.empty()) return true;
        // The texture coordinates' steps a pixel across and down.
        const bool along = q[0].pos.y == q[1].pos.y;
        const ImVec2 next = along ? uv1 : uv3, below = along ? uv3 : uv1;
        const ImVec2 side{next.x - uv0.x, next.y - uv0.y}, down{below.x - uv0.x, below.y - uv0.y};
        const float su = side.x / (b.x - a.x), sv = side.y / (b.x - a.x);
        const float du = down.x / (b.y - a.y), dv = down.y / (b.y - a.y);
        if (!std::isfinite(su) || !std::isfinite(sv) || !std::isfinite(du) || !std::isfinite(dv)) return true;
        const Paint p = paint_of(q[0].col);
        if (su == 0 && sv == 0 && du == 0 && dv == 0) {
            fill(box, p, sample(texture, uv0.x, uv0.y));
            return true;
        }
        const bool turned = su == 0 && dv == 0;
        if (!turned && (sv != 0 || du != 0)) return false;
        const float W = float(texture.width), H = float(texture.height);
        if (!turned) {
            // Texel coordinates at the first pixel centre; texels on pixel centres (to 1/512 texel
            // over the whole span) are copied, not filtered.
            const float tx = (uv0.x + (float(x0) + 0.5f - a.x) * su) * W - 0.5f;
            const float ty = (uv0.y + (float(y0) + 0.5f - a.y) * dv) * H - 0.5f;
            constexpr float kSlack = 1.0f / 512;
            const bool one_to_one = std::abs(su * W - 1) * float(box.x1 - box.x0) < kSlack &&
                                    std::abs(dv * H - 1) * float(box.y1 - box.y0) < kSlack &&
                                    std::abs(tx - std::round(tx)) < kSlack && std::abs(ty - std::round(ty)) < kSlack &&
                                    std::abs(tx) < kLimit && std::abs(ty) < kLimit;
            if (one_to_one) {
                const int ix = int(std::round(tx)) - x0, iy = int(std::round(ty)) - y0;
                if (texture.coverage)
                    copy<true>(box, p, texture, ix, iy);
                else
                    copy<false>(box, p, texture, ix, iy);
                return true;
            }
        }
        // Taps a pixel column and a pixel row: across the texture's columns and down its rows, or
        // (turned) down its rows and across its columns.
        scratch_.columns.resize(std::size_t(box.x1 - box.x0));
        scratch_.rows.resize(std::size_t(box.y1 - box.y0));
        for (int x = box.x0; x < box.x1; ++x) {
            const float f = float(x) + 0.5f - a.x;
            scratch_.columns[std::size_t(x - box.x0)] =
                turned ? tap(uv0.y + f * sv, texture.height) : tap(uv0.x + f * su, texture.width);
        }
        for (int y = box.y0; y < box.y1; ++y) {
            const float f = float(y) + 0.5f - a.y;
            scratch_.rows[std::size_t(y - box.y0)] =
                turned ? tap(uv0.x + f * du, texture.width) : tap(uv0.y + f * dv, texture.height);
        }
        if (texture.coverage)
            turned ? scaled<true, true>(box, p, texture) : scaled<true, false>(box, p, texture);
        else
            turned ? scaled<false, true>(box, p, texture) : scaled<false, false>(box, p, texture);
        return true;
    }

    // Texel (x + dx, y + dy) onto pixel (x, y), clamped to the texture's edge.
    template <bool Coverage>
    void copy(const Box& box, const Paint& p, const Texture& t, int dx, int dy) {
        const bool plain = p.a == 255 && p.k[0] == 65025 && p.k[1] == 65025 && p.k[2] == 65025;
        for (int y = box.y0; y < box.y1; ++y) {
            std::uint32_t* d = row(y);
            const int ty = std::clamp(y + dy, 0, t.height - 1);
            const std::uint8_t* src = t.pixels.data() + std::size_t(ty) * std::size_t(t.width) * (Coverage ? 1 : 4);
            // The columns whose texels lie inside; those left and right of them repeat the edge.
            const int inside0 = std::clamp(-dx, box.x0, box.x1), inside1 = std::clamp(t.width - dx, box.x0, box.x1);
            for (int x = box.x0; x < inside0; ++x) put(d[x], p, fetch<Coverage>(t, 0, ty));
            if constexpr (Coverage) {
                for (int x = inside0; x < inside1; ++x) {
                    const std::uint32_t c = src[x + dx];
                    if (c) d[x] = blend(d[x], p, Texel{{c, c, c, c}});
                }
            } else if (plain && t.opaque) {
                // A page's image: each texel as it is, in the target's order.
                const std::uint8_t* s = src + std::ptrdiff_t(inside0 + dx) * 4;
                for (int x = inside0; x < inside1; ++x, s += 4) {
                    const std::uint32_t v = load(s);
                    d[x] = (v & 0xff) << 16 | (v & 0xff00) | ((v >> 16) & 0xff);
                }
            } else {
                for (int x = inside0; x < inside1; ++x) {
                    const std::uint8_t* s = src + std::size_t(x + dx) * 4;
                    if (s[3] == 255 && plain)
                        d[x] = std::uint32_t(s[0]) << 16 | std::uint32_t(s[1]) << 8 | s[2];
                    else if (s[3])
                        d[x] = blend(d[x], p, Texel{{s[0], s[1], s[2], s[3]}});
                }
            }
            for (int x = inside1; x < box.x1; ++x) put(d[x], p, fetch<Coverage>(t, t.width - 1, ty));
        }
    }

    template <bool Coverage, bool Turned>
    void scaled(const Box& box, const Paint& p, const Texture& t) {
        if constexpr (!Coverage) {
            const bool plain = p.a == 255 && p.k[0] == 65025 && p.k[1] == 65025 && p.k[2] == 65025;
            const std::size_t pitch = std::size_t(t.width) * 4;
            // Each row filters its two texture rows (turned: columns) once, over the texels it
            // reads, then across; turned, eight rows at a time, so the texture is read along its rows.
            const Tap &first = scratch_.columns.front(), &last = scratch_.columns.back();
            const int c0 = std::min(first.i0, last.i0), c1 = std::max(first.i1, last.i1);
            constexpr int kBlock = Turned ? 8 : 1;
            const std::size_t length = std::size_t(Turned ? t.height : t.width);
            scratch_.line.resize(length * kBlock);
            std::uint32_t* lines = scratch_.line.data();
            for (int yb = box.y0; yb < box.y1; yb += kBlock) {
                const int n = std::min(kBlock, box.y1 - yb);
                const Tap* taps = &scratch_.rows[std::size_t(yb - box.y0)];
                if constexpr (Turned) {
                    for (int c = c0; c <= c1; ++c) {
                        const std::uint8_t* r = t.pixels.data() + std::size_t(c) * pitch;
                        for (int k = 0; k < n; ++k)
                            lines[std::size_t(k) * length + std::size_t(c)] =
                                taps[k].w == 0 ? load(r + std::size_t(taps[k].i0) * 4)
                                               : lerp(load(r + std::size_t(taps[k].i0) * 4),
                                                      load(r + std::size_t(taps[k].i1) * 4), taps[k].w);
                    }
                } else if (yb == box.y0 || taps[0].i0 != taps[-1].i0 || taps[0].w != taps[-1].w) {
                    const std::uint8_t* r0 = t.pixels.data() + std::size_t(taps[0].i0) * pitch;
                    const std::uint8_t* r1 = t.pixels.data() + std::size_t(taps[0].i1) * pitch;
                    for (int c = c0; c <= c1; ++c)
                        lines[c] = lerp(load(r0 + std::size_t(c) * 4), load(r1 + std::size_t(c) * 4), taps[0].w);
                }
                for (int k = 0; k < n; ++k) {
                    const std::uint32_t* line = lines + std::size_t(k) * length;
                    std::uint32_t* d = row(yb + k);
                    for (int x = box.x0; x < box.x1; ++x) {
                        const Tap& tx = scratch_.columns[std::size_t(x - box.x0)];
                        // Turned images are mostly drawn at their size, on texel centres.
                        const std::uint32_t v =
                            Turned && tx.w == 0 ? line[tx.i0] : lerp(line[tx.i0], line[tx.i1], tx.w);
                        const std::uint32_t a = v >> 24;
                        if (a == 255 && plain)
                            d[x] = (v & 0xff) << 16 | (v & 0xff00) | ((v >> 16) & 0xff);
                        else if (a)
                            d[x] = blend(d[x], p, Texel{{v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, a}});
                    }
                }
            }
            return;
        }
        for (int y = box.y0; y < box.y1; ++y) {
            std::uint32_t* d = row(y);
            const Tap& ty = scratch_.rows[std::size_t(y - box.y0)];
            for (int x = box.x0; x < box.x1; ++x) {
                const Tap& tx = scratch_.columns[std::size_t(x - box.x0)];
                put(d[x], p, Turned ? bilinear<Coverage>(t, ty, tx) : bilinear<Coverage>(t, tx, ty));
            }
        }
    }

    void triangle(const ImDrawVert& va, const ImDrawVert& vb, const ImDrawVert& vc, const Texture& texture,
                  const Box& clip) {
        const ImDrawVert* v[3] = {&va, &vb, &vc};
        ImVec2 pos[3];
        std::int64_t X[3], Y[3];
        for (int i = 0; i < 3; ++i) {
            pos[i] = place(v[i]->pos);
            if (!(pos[i].x == pos[i].x && pos[i].y == pos[i].y)) return;
            X[i] = snap(pos[i].x);
            Y[i] = snap(pos[i].y);
        }
        std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
        if (area == 0) return;
        if (area < 0) {
            std::swap(v[1], v[2]);
            std::swap(X[1], X[2]);
            std::swap(Y[1], Y[2]);
            area = -area;
        }
        const auto [x_lo, x_hi] =
            centres(std::min({X[0], X[1], X[2]}), std::max({X[0], X[1], X[2]}) + 1, clip.x0, clip.x1);
        const auto [y_lo, y_hi] =
            centres(std::min({Y[0], Y[1], Y[2]}), std::max({Y[0], Y[1], Y[2]}) + 1, clip.y0, clip.y1);
        if (x_lo >= x_hi || y_lo >= y_hi) return;

        // Edge i runs from vertex i to i + 1; the inside is where every edge function is ≥ 0, an
        // edge's own pixels counted only on a top or left edge.
        std::int64_t ea[3], eb[3], ec[3];
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            const std::int64_t A = -(Y[j] - Y[i]), B = X[j] - X[i];
            const bool top_left = A > 0 || (A == 0 && B > 0);
            ea[i] = A * kSub;
            eb[i] = B;
            ec[i] = A * (kHalf - X[i]) - B * Y[i] + (top_left ? 0 : -1);
        }

        // Colour and texture coordinates as planes from the first vertex.
        const bool flat_colour = v[0]->col == v[1]->col && v[0]->col == v[2]->col;
        const bool flat_uv = v[0]->uv.x == v[1]->uv.x && v[0]->uv.x == v[2]->uv.x && v[0]->uv.y == v[1]->uv.y &&
                             v[0]->uv.y == v[2]->uv.y;
        const double x0 = double(X[0]) / kSub, y0 = double(Y[0]) / kSub;
        const double d1x = double(X[1] - X[0]) / kSub, d1y = double(Y[1] - Y[0]) / kSub;
        const double d2x = double(X[2] - X[0]) / kSub, d2y = double(Y[2] - Y[0]) / kSub;
        const double det = d1x * d2y - d2x * d1y;
        struct Plane {
            float at, dx, dy;
        };
        const auto plane = [&](float f0, float f1, float f2) {
            const double a = f1 - f0, b = f2 - f0;
            const double gx = (a * d2y - b * d1y) / det, gy = (b * d1x - a * d2x) / det;
            return Plane{f0, float(gx), float(gy)};
        };
        const auto channel = [&](int shift) {
            return plane(float((v[0]->col >> shift) & 255), float((v[1]->col >> shift) & 255),
                         float((v[2]->col >> shift) & 255));
        };
        Plane colour[4], uv[2];
        if (!flat_colour) {
            colour[0] = channel(IM_COL32_R_SHIFT);
            colour[1] = channel(IM_COL32_G_SHIFT);
            colour[2] = channel(IM_COL32_B_SHIFT);
            colour[3] = channel(IM_COL32_A_SHIFT);
        }
        if (!flat_uv) {
            uv[0] = plane(v[0]->uv.x, v[1]->uv.x, v[2]->uv.x);
            uv[1] = plane(v[0]->uv.y, v[1]->uv.y, v[2]->uv.y);
        }
        const Paint flat_paint = paint_of(v[0]->col);
        const Texel flat_texel = flat_uv ? sample(texture, v[0]->uv.x, v[0]->uv.y) : Texel{};
        if (flat_colour && flat_uv && (flat_texel.c[3] == 0 || flat_paint.a == 0)) return;
        const Over flat_over(flat_paint, flat_texel);
        const std::optional<std::uint32_t> solid =
            flat_paint.a * flat_texel.c[3] == 65025 ? std::optional(blend(0, flat_paint, flat_texel)) : std::nullopt;

        for (int y = y_lo; y < y_hi; ++y) {
            const std::int64_t py = std::int64_t(y) * kSub + kHalf;
            std::int64_t lo = x_lo, hi = x_hi;
            for (int i = 0; i < 3 && lo < hi; ++i) {
                const std::int64_t k = ec[i] + eb[i] * py;
                if (ea[i] > 0)
                    lo = std::max(lo, ceil_div(-k, ea[i]));
                else if (ea[i] < 0)
                    hi = std::min(hi, floor_div(k, -ea[i]) + 1);
                else if (k < 0)
                    hi = lo;
            }
            if (lo >= hi) continue;
            std::uint32_t* d = row(y);
            if (flat_colour && flat_uv) {
                if (solid)
                    fill_span(d + lo, d + hi, *solid);
                else
                    for (std::int64_t x = lo; x < hi; ++x) d[x] = flat_over(d[x]);
                continue;
            }
            const float cy = float(double(y) + 0.5 - y0);
            for (std::int64_t x = lo; x < hi; ++x) {
                const float cx = float(double(x) + 0.5 - x0);
                Paint p = flat_paint;
                if (!flat_colour) {
                    std::uint32_t c[4];
                    for (int k = 0; k < 4; ++k) {
                        const float f = colour[k].at + colour[k].dx * cx + colour[k].dy * cy;
                        c[k] = f > 0 ? std::uint32_t(std::min(f, 255.0f) + 0.5f) : 0;  // NaN too
                    }
                    p = paint_of(c[0], c[1], c[2], c[3]);
                }
                const Texel t = flat_uv ? flat_texel
                                        : sample(texture, uv[0].at + uv[0].dx * cx + uv[0].dy * cy,
                                                 uv[1].at + uv[1].dx * cx + uv[1].dy * cy);
                put(d[x], p, t);
            }
        }
    }

    const Target& target_;
    int first_row_ = 0, end_row_ = 0;
    int first_column_ = 0, end_column_ = 1 << 30;
    int width_ = 0, height_ = 0, fb_h_ = 0;
    ImVec2 origin_, clip_scale_, scale_{1, 1};
    Scratch scratch_;
};

}  // namespace qw::ui::soft::raster
