#include "toolkit/soft_draw.hpp"

#include "toolkit/band_pool.hpp"
#include "toolkit/soft_raster.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

namespace qw::ui::soft {

std::uintptr_t TextureStore::reserve() {
    const std::uintptr_t id = next_++;
    textures_.emplace(id, Entry{});
    return id;
}

void TextureStore::fill(std::uintptr_t id, Texture texture) {
    const auto it = textures_.find(id);
    if (it == textures_.end()) return;
    const std::size_t needed = texture.width > 0 && texture.height > 0
        ? std::size_t(texture.width) * std::size_t(texture.height) * (texture.coverage ? 1 : 4)
        : 0;
    // Pixels that do not match the size leave the texture unfilled, so it is never read past its end.
    if (needed == 0 || texture.pixels.size() != needed) texture = Texture{};
    texture.opaque = !texture.coverage && !texture.pixels.empty();
    // Every fourth byte 255: sixteen pixels at a time, their bytes joined by AND.
    const std::uint8_t* p = texture.pixels.data();
    const std::size_t n = texture.pixels.size();
    std::size_t i = 0;
    for (; texture.opaque && i + 64 <= n; i += 64) {
        std::uint64_t all = ~std::uint64_t{0};
        for (std::size_t k = 0; k < 64; k += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i + k, 8);
            all &= w;
        }
        std::uint8_t b[8];
        std::memcpy(b, &all, 8);
        texture.opaque = b[3] == 255 && b[7] == 255;
    }
    for (i += 3; texture.opaque && i < n; i += 4) texture.opaque = p[i] == 255;
    it->second = {std::move(texture), ++fills_};
}

void TextureStore::destroy(std::uintptr_t id) { textures_.erase(id); }

const Texture* TextureStore::find(std::uintptr_t id) const {
    const auto it = textures_.find(id);
    if (it == textures_.end() || it->second.texture.pixels.empty()) return nullptr;
    return &it->second.texture;
}

std::uint64_t TextureStore::generation(std::uintptr_t id) const {
    const auto it = textures_.find(id);
    return it == textures_.end() ? 0 : it->second.generation;
}

std::size_t TextureStore::bytes() const {
    std::size_t total = 0;
    for (const auto& [id, entry] : textures_) total += entry.texture.pixels.size();
    return total;
}

using namespace raster;

namespace {

constexpr std::uint64_t kSeed = 0x243f6a8885a308d3;

inline std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v * 0x9e3779b97f4a7c15;
    return (h << 29 | h >> 35) * 0xbf58476d1ce4e5b9;
}

inline std::uint64_t finish(std::uint64_t h) {
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9;
    h = (h ^ (h >> 27)) * 0x94d049bb133111eb;
    return h ^ (h >> 31);
}

std::uint64_t mix_bytes(std::uint64_t h, const void* data, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (; n >= 8; n -= 8, b += 8) {
        std::uint64_t w;
        std::memcpy(&w, b, 8);
        h = mix(h, w);
    }
    if (n) {
        std::uint64_t w = 0;
        std::memcpy(&w, b, n);
        h = mix(h, w ^ std::uint64_t(n) << 56);
    }
    return h;
}

std::uint64_t bits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

}  // namespace

namespace {

// A command as the next frame compares with it.
struct Kept {
    Box box;     // its clip box narrowed to the pixels its vertices reach
    Box clip;    // its clip box alone
    Box cover;   // one quad of one colour and texel: the pixels surely inside it (else empty)
    std::uint64_t content = 0;  // texture and its pixels, vertices and indices
    std::uint64_t grid = 0;     // the same with positions on the 1/256 pixel grid (0: too far out or too many)
    std::uint64_t shape = 0;    // few vertices: `grid` with heights from the first vertex's (else 0)
    std::int64_t anchor = 0;    // that vertex's height on the grid
    // With `grid`: `grid` without the positions, and where its vertices are in the frame's copy.
    std::uint64_t rest = 0;
    std::uint32_t first = 0, vertices = 0;
};

bool contains(const Box& outer, const Box& inner) {
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

Box meet(const Box& a, const Box& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Box around(const Box& a, const Box& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Box moved(Box b, int dy) {
    b.y0 += dy;
    b.y1 += dy;
    return b;
}

std::uint64_t pair_of(int a, int b) { return std::uint64_t(std::uint32_t(a)) << 32 | std::uint32_t(b); }

// Indices are mixed from the lowest one, several to a word.
std::uint64_t mix_indices(std::uint64_t h, const ImDrawIdx* idx, unsigned count, unsigned lo) {
    constexpr int kPerWord = int(8 / sizeof(ImDrawIdx)), kBits = int(8 * sizeof(ImDrawIdx));
    std::uint64_t word = 0;
    for (unsigned i = 0; i < count; ++i) {
        word = word << kBits | std::uint64_t(ImDrawIdx(idx[i] - lo));
        if (int(i % kPerWord) == kPerWord - 1) h = mix(h, word), word = 0;
    }
    return mix(h, word);
}

// Indices are taken from the lowest one, so vertices added before the command change nothing.
std::uint64_t content_hash(std::uintptr_t id, std::uint64_t generation, const ImDrawVert* from, unsigned vertices,
                           const ImDrawIdx* idx, unsigned count, unsigned lo) {
    std::uint64_t h = mix(mix(mix(kSeed, id), generation), count);
    h = mix_bytes(h, from, std::size_t(vertices) * sizeof(ImDrawVert));
    return finish(mix_indices(h, idx, count, lo));
}

constexpr float kNear = 1 << 15;  // grid positions within this many pixels are exact as floats

// The content as the pixels follow from it: texture, indices, colours, texture coordinates and
// positions on the 1/256 pixel grid, heights less `down` grid steps; 0 for a vertex beyond kNear
// (or NaN).
std::uint64_t grid_hash(std::uintptr_t id, std::uint64_t generation, const ImDrawVert* from, unsigned vertices,
                        const ImDrawIdx* idx, unsigned count, unsigned lo, std::int64_t down) {
    std::uint64_t h = mix(mix(mix(kSeed ^ 1, id), generation), count);
    for (unsigned i = 0; i < vertices; ++i) {
        const ImDrawVert& v = from[i];
        if (!(std::abs(v.pos.x) < kNear && std::abs(v.pos.y) < kNear)) return 0;
        std::uint64_t uv, col = v.col;
        std::memcpy(&uv, &v.uv, 8);
        h = mix(mix(mix(h, std::uint64_t(snap(v.pos.x))), std::uint64_t(snap(v.pos.y) - down)), uv ^ col << 7);
    }
    return finish(mix_indices(h, idx, count, lo)) | 1;
}

// The content without the positions: texture, indices, colours and texture coordinates.
std::uint64_t rest_hash(std::uintptr_t id, std::uint64_t generation, const ImDrawVert* from, unsigned vertices,
                        const ImDrawIdx* idx, unsigned count, unsigned lo) {
    std::uint64_t h = mix(mix(mix(kSeed ^ 2, id), generation), count);
    for (unsigned i = 0; i < vertices; ++i) {
        std::uint64_t uv;
        std::memcpy(&uv, &from[i].uv, 8);
        h = mix(mix(h, uv), from[i].col);
    }
    return finish(mix_indices(h, idx, count, lo)) | 1;
}

// The command with its pixels' box, as the tiles of the next frame compare it.
std::uint64_t placed_hash(const Kept& k) {
    return finish(mix(mix(k.content, pair_of(k.box.x0, k.box.y0)), pair_of(k.box.x1, k.box.y1)));
}

constexpr int kTile = 64;                  // columns compared as one
constexpr unsigned kShapeVertices = 16;     // commands this small are matched across a scroll
constexpr unsigned kGridVertices = 1024;   // commands this small may move with a view

}  // namespace

struct Painter::State {
    int bands = 1;
    std::unique_ptr<BandPool> pool;
    bool known = false;  // `key` and `kept` describe what the target shows
    std::array<std::uint64_t, 10> key{};
    std::vector<Kept> kept, fresh;
    std::vector<ImDrawVert> kept_vertices, fresh_vertices;  // of the commands with a grid hash
    std::vector<Command> commands;
    std::vector<std::uint64_t> before, after;
    std::vector<std::pair<std::uint64_t, std::size_t>> shapes;
    std::vector<bool> staying, fresh_staying;
    std::vector<Box> areas;
    std::vector<std::vector<std::pair<int, int>>> redrawn;
    std::vector<Rows> drawn;
    int scrolled_by = 0, scrolled_rows = 0;
    double helper_cpu_ms = 0;

    // The hash of the commands reaching each tile, but for the parts inside `skip`.
    static void tile_hashes(const std::vector<Kept>& list, const Box& skip, std::size_t strips, std::size_t columns,
                            std::vector<std::uint64_t>& out) {
        out.assign(strips * columns, kSeed);
        for (const Kept& k : list) {
            const std::uint64_t h = placed_hash(k);
            const std::size_t c0 = std::size_t(k.box.x0 / kTile);
            const std::size_t c1 = std::min(std::size_t((k.box.x1 - 1) / kTile), columns - 1);
            const std::size_t s1 = std::min(std::size_t((k.box.y1 - 1) / kStrip), strips - 1);
            for (std::size_t s = std::size_t(k.box.y0 / kStrip); s <= s1; ++s)
                for (std::size_t c = c0; c <= c1; ++c) {
                    const Box tile{int(c) * kTile, int(s) * kStrip, int(c + 1) * kTile, int(s + 1) * kStrip};
                    if (!skip.empty() && contains(skip, meet(k.box, tile))) continue;
                    out[s * columns + c] = mix(out[s * columns + c], h);
                }
        }
    }

    // The grid content of the new frame's command `i` as it was `dy` rows higher up.
    std::uint64_t grid_moved(std::size_t i, int dy) const {
        const Command& c = commands[i];
        if (c.hi - c.lo + 1 > kGridVertices) return 0;
        return grid_hash(c.id, c.generation, c.vertices + c.lo, c.hi - c.lo + 1, c.indices, c.count, c.lo,
                         std::int64_t(dy) * kSub);
    }

    // Whether the new frame's pixels in `view` where it keeps its pixels (`keep`) are the last
    // frame's `dy` rows higher up: the commands reaching them, in order, are those that reached
    // the rows there, moved alike, or fills covering all of them in both.
    // `redraw`: where a command in its place in both lists did not move alike (a shadow whose
    // vertices landed a grid step apart), in the new frame's pixels; `differs`: the box of the first
    // command without one in the other list, else of the first that stayed where it was.
    bool moved_alike(const Box& keep, int dy, Box& differs, std::vector<Box>& redraw) {
        redraw.clear();
        differs = {};
        const Box source = moved(keep, -dy);
        std::size_t j = 0;
        const auto next_old = [&]() -> const Kept* {
            for (; j < kept.size(); ++j)
                if (!meet(kept[j].box, source).empty()) return &kept[j++];
            return nullptr;
        };
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            const Kept& n = fresh[i];
            if (meet(n.box, keep).empty()) continue;
            const Kept* o = next_old();
            if (!o) {
                differs = n.box;
                return false;
            }
            const bool n_fills = contains(n.cover, keep), o_fills = contains(o->cover, source);
            const bool alike = n_fills || o_fills
                                   ? n_fills && o_fills && n.content == o->content
                                   : moved(meet(n.box, keep), -dy) == meet(o->box, source) && o->grid &&
                                         grid_moved(i, dy) == o->grid;
            if (!alike) {
                if (differs.empty() && n.content == o->content) differs = n.box;
                const std::size_t before = redraw.size();
                if (!n_fills && !o_fills && moved(meet(n.box, keep), -dy) == meet(o->box, source) &&
                    units_moved(i, *o, dy, keep, redraw))
                    continue;
                redraw.resize(before);
                redraw.push_back(meet(n.box, keep));
                redraw.push_back(moved(meet(o->box, source), dy));
            }
        }
        if (const Kept* o = next_old()) {
            differs = o->box;
            return false;
        }
        return true;
    }

    // The columns of `keep` that must move: beyond those of every command there but the fills
    // covering it, and of every command of the last frame in the view but the fills covering all of
    // it, both frames show the same fills (none when there is nothing but fills).
    Box moving_columns(const Box& view, const Box& keep) const {
        int x0 = keep.x1, x1 = keep.x0;
        const auto add = [&](const Box& b) {
            x0 = std::min(x0, std::max(b.x0, keep.x0));
            x1 = std::max(x1, std::min(b.x1, keep.x1));
        };
        for (const Kept& n : fresh)
            if (!meet(n.box, keep).empty() && !contains(n.cover, keep)) add(n.box);
        for (const Kept& o : kept)
            if (!meet(o.box, view).empty() && !contains(o.cover, view)) add(o.box);
        return {x0, keep.y0, x1, keep.y1};
    }

    // Where the new frame's command `i` and the last frame's `o` differ within `keep` when only some
    // of their vertices did not move `dy` rows on the grid (a shadow's corner far below the view
    // landing a grid step apart): the boxes of the quads and triangles naming those vertices, in
    // both frames, added to `out`. False when the two are not alike but for positions, or are
    // taken apart into quads and triangles differently: then all of the command is drawn.
    bool units_moved(std::size_t i, const Kept& o, int dy, const Box& keep, std::vector<Box>& out) const {
        const Kept& n = fresh[i];
        const Command& c = commands[i];
        const unsigned few = c.hi - c.lo + 1;
        if (!n.grid || !o.grid || n.rest != o.rest || n.vertices != few || o.vertices != few) return false;
        const ImDrawVert* now = fresh_vertices.data() + n.first;
        const ImDrawVert* was = kept_vertices.data() + o.first;
        for (unsigned k = 0; k < c.count; ++k)
            if (c.indices[k] < c.lo || c.indices[k] > c.hi) return false;
        const Box within = meet(n.box, keep);
        const std::int64_t down = std::int64_t(dy) * kSub;
        const std::size_t start = out.size();
        for (unsigned t = 0; t + 3 <= c.count;) {
            const unsigned a = c.indices[t] - c.lo;
            const bool pattern = a + 3 < few && Rasteriser::quad_pattern(c.indices, c.count, t);
            const bool quad = pattern && Rasteriser::is_rect(now + a);
            if (quad != (pattern && Rasteriser::is_rect(was + a))) return false;
            const unsigned end = t + (quad ? 6 : 3);
            bool differs = false;
            std::int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
            for (; t < end; ++t) {
                const ImDrawVert& p = now[c.indices[t] - c.lo];
                const ImDrawVert& q = was[c.indices[t] - c.lo];
                const std::int64_t px = snap(p.pos.x), py = snap(p.pos.y), qx = snap(q.pos.x), qy = snap(q.pos.y) + down;
                differs |= px != qx || py != qy;
                x0 = std::min({x0, px, qx}), x1 = std::max({x1, px, qx});
                y0 = std::min({y0, py, qy}), y1 = std::max({y1, py, qy});
            }
            if (!differs) continue;
            // Every pixel whose centre the unit may reach, in either frame.
            const Box b = meet(within, {int(floor_div(x0, kSub)) - 1, int(floor_div(y0, kSub)) - 1,
                                        int(floor_div(x1, kSub)) + 2, int(floor_div(y1, kSub)) + 2});
            if (b.empty()) continue;
            if (out.size() > start && !meet(out.back(), b).empty())
                out.back() = around(out.back(), b);
            else
                out.push_back(b);
        }
        // Many small parts are drawn as the one box around them.
        if (out.size() - start > 32) {
            Box all = out[start];
            for (std::size_t k = start + 1; k < out.size(); ++k) all = around(all, out[k]);
            out.resize(start);
            out.push_back(all);
        }
        return true;
    }

    struct Scroll {
        Box view, keep;
        int dy = 0;
        std::vector<Box> redraw;  // within `keep`, drawn after the move
    };

    // A view whose content moved a whole number of rows since the last frame: found by its small
    // commands (a page's image, its frame) that moved alike within one clip box, and then checked
    // for every command there.
    std::optional<Scroll> find_scroll() {
        shapes.clear();
        for (std::size_t j = 0; j < kept.size(); ++j)
            if (kept[j].shape) shapes.push_back({kept[j].shape, j});
        if (shapes.empty()) return std::nullopt;
        std::sort(shapes.begin(), shapes.end());
        struct Vote {
            Box view;
            int dy;
            std::int64_t count;  // pixels of the commands that moved so, within the view
        };
        // Commands found where they were, on either side, stayed: they say nothing of a move.
        staying.assign(kept.size(), false);
        fresh_staying.assign(fresh.size(), false);
        const auto same_shape = [&](const Kept& n) {
            const auto it = std::lower_bound(shapes.begin(), shapes.end(), std::pair{n.shape, std::size_t(0)});
            // Many alike (rows of one icon) are looked through only so far.
            const auto end = it + std::min<std::ptrdiff_t>(shapes.end() - it, 64);
            return std::ranges::subrange(it, std::find_if(it, end, [&](const auto& s) { return s.first != n.shape; }));
        };
        for (std::size_t i = 0; i < fresh.size(); ++i)
            if (fresh[i].shape)
                for (const auto& [shape, j] : same_shape(fresh[i]))
                    if (kept[j].anchor == fresh[i].anchor) staying[j] = fresh_staying[i] = true;
        std::vector<Vote> votes;
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            const Kept& n = fresh[i];
            if (!n.shape || fresh_staying[i]) continue;
            // Of the commands alike in the last frame, the nearest: a row of alike ones (the frames of
            // pages of one size, without their images yet) says the view moved the least it could.
            std::int64_t nearest = 0;
            for (const auto& [shape, j] : same_shape(n)) {
                if (staying[j]) continue;
                const std::int64_t d = n.anchor - kept[j].anchor;
                if (d == 0 || d % kSub != 0 || std::abs(d / kSub) >= n.clip.y1 - n.clip.y0) continue;
                if (nearest == 0 || std::abs(d) < std::abs(nearest)) nearest = d;
            }
            if (nearest != 0) {
                const int dy = int(nearest / kSub);
                const Box within = meet(n.box, n.clip);
                const std::int64_t pixels = std::int64_t(within.x1 - within.x0) * (within.y1 - within.y0);
                const auto vote = std::find_if(votes.begin(), votes.end(),
                                               [&](const Vote& v) { return v.dy == dy && v.view == n.clip; });
                if (vote != votes.end())
                    vote->count += pixels;
                else
                    votes.push_back({n.clip, dy, pixels});
            }
        }
        std::sort(votes.begin(), votes.end(), [](const Vote& a, const Vote& b) {
            return a.count != b.count ? a.count > b.count : std::abs(a.dy) < std::abs(b.dy);
        });
        // What moved must cover an eighth of the view at least (a page's image), not a mark alone.
        for (std::size_t k = 0; k < std::min<std::size_t>(votes.size(), 3); ++k) {
            const Box& v = votes[k].view;
            if (votes[k].count * 8 < std::int64_t(v.x1 - v.x0) * (v.y1 - v.y0)) continue;
            const int dy = votes[k].dy;
            Box view = votes[k].view;
            // Something that stayed over one side of the view (a floating scroll bar) leaves the
            // view without its columns, and something new at its top or bottom (a page coming in)
            // without its rows: those are drawn.
            for (int narrowed = 0; narrowed < 6; ++narrowed) {
                const Box keep{view.x0, std::max(view.y0, view.y0 + dy), view.x1, std::min(view.y1, view.y1 + dy)};
                if (keep.empty()) break;
                Box differs;
                std::vector<Box> redraw;
                const bool alike = moved_alike(keep, dy, differs, redraw);
                const int middle = view.x0 + (view.x1 - view.x0) / 2, centre = view.y0 + (view.y1 - view.y0) / 2;
                // What stayed is drawn again where it is, unless the view can leave its side out.
                if (alike && (differs.empty() || !(differs.x0 > middle || differs.x1 <= middle) || narrowed == 5))
                    return Scroll{view, moving_columns(view, keep), dy, std::move(redraw)};
                if (differs.x0 > middle)
                    view.x1 = differs.x0;
                else if (differs.x1 <= middle)
                    view.x0 = differs.x1;
                else if (differs.y0 > centre)
                    view.y1 = differs.y0;
                else if (differs.y1 <= centre)
                    view.y0 = differs.y1;
                else
                    break;
            }
        }
        return std::nullopt;
    }
};

Painter::Painter(int bands) : state_(std::make_unique<State>()) { state_->bands = std::max(bands, 1); }
Painter::~Painter() = default;

void Painter::forget() { state_->known = false; }

double Painter::helper_cpu_ms() const { return state_->helper_cpu_ms; }

int Painter::scrolled_by() const { return state_->scrolled_by; }
int Painter::scrolled_rows() const { return state_->scrolled_rows; }

const std::vector<Rows>& Painter::draw(const ImDrawData& data, const TextureStore& textures, const Target& target) {
    State& st = *state_;
    st.drawn.clear();
    st.areas.clear();
    st.helper_cpu_ms = 0;
    st.scrolled_by = st.scrolled_rows = 0;
    if (!target.pixels || target.width <= 0 || target.height <= 0 || target.stride < std::size_t(target.width))
        return st.drawn;
    const std::array<std::uint64_t, 10> key{std::uint64_t(reinterpret_cast<std::uintptr_t>(target.pixels)),
                                            std::uint64_t(target.width),
                                            std::uint64_t(target.height),
                                            std::uint64_t(target.stride),
                                            bits(data.DisplayPos.x),
                                            bits(data.DisplayPos.y),
                                            bits(data.DisplaySize.x),
                                            bits(data.DisplaySize.y),
                                            bits(data.FramebufferScale.x),
                                            bits(data.FramebufferScale.y)};
    const bool whole = !st.known || key != st.key;

    st.fresh.clear();
    st.fresh_vertices.clear();
    st.commands.clear();
    Rasteriser frame(data, target, 0, target.height);
    if (frame.drawable() && data.CmdLists)
        for (int n = 0; n < data.CmdListsCount; ++n) {
            const ImDrawList* list = data.CmdLists[n];
            if (!list) continue;
            const unsigned vertex_count = unsigned(std::max(list->VtxBuffer.Size, 0));
            const unsigned index_count = unsigned(std::max(list->IdxBuffer.Size, 0));
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                if (cmd.UserCallback) continue;
                const Box clip = frame.clip_of(cmd.ClipRect);
                if (clip.empty()) continue;
                const auto id = reinterpret_cast<std::uintptr_t>(cmd.TextureId);
                const Texture* texture = textures.find(id);
                if (!texture) continue;
                if (cmd.IdxOffset > index_count || cmd.ElemCount > index_count - cmd.IdxOffset) continue;
                if (cmd.VtxOffset >= vertex_count) continue;
                const ImDrawVert* v = list->VtxBuffer.Data + cmd.VtxOffset;
                const unsigned nv = vertex_count - cmd.VtxOffset;
                const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
                const unsigned count = cmd.ElemCount / 3 * 3;
                unsigned lo = nv, hi = 0;
                for (unsigned i = 0; i < count; ++i)
                    if (idx[i] < nv) {
                        lo = std::min<unsigned>(lo, idx[i]);
                        hi = std::max<unsigned>(hi, idx[i]);
                    }
                if (lo > hi) continue;
                float top = INFINITY, bottom = -INFINITY, left = INFINITY, right = -INFINITY;
                for (unsigned i = lo; i <= hi; ++i) {
                    top = std::min(top, v[i].pos.y);  // NaN left out
                    bottom = std::max(bottom, v[i].pos.y);
                    left = std::min(left, v[i].pos.x);
                    right = std::max(right, v[i].pos.x);
                }
                const auto [first, end] = frame.reach(top, bottom);
                const auto [first_column, end_column] = frame.reach(left, right, true);
                Box box = meet(clip, {first_column, first, end_column, end});
                if (box.empty()) continue;
                const std::uint64_t generation = textures.generation(id);
                Kept k{box, clip, {}, content_hash(id, generation, v + lo, hi - lo + 1, idx, count, lo)};
                const unsigned few = hi - lo + 1;
                // A command as it was in the last frame is known already.
                const std::size_t at = st.fresh.size();
                if (!whole && at < st.kept.size() && st.kept[at].content == k.content && st.kept[at].clip == clip) {
                    const Kept& was = st.kept[at];
                    k.grid = was.grid;
                    k.rest = was.rest;
                    k.shape = was.shape;
                    k.anchor = was.anchor;
                    k.cover = was.cover;
                } else if (few <= kGridVertices && frame.moves_whole_pixels()) {
                    k.grid = grid_hash(id, generation, v + lo, few, idx, count, lo, 0);
                    if (k.grid) k.rest = rest_hash(id, generation, v + lo, few, idx, count, lo);
                    if (few <= kShapeVertices) {
                        k.anchor = snap(v[lo].pos.y);
                        k.shape = finish(mix(mix(grid_hash(id, generation, v + lo, few, idx, count, lo, k.anchor),
                                                 pair_of(clip.x0, clip.y0)),
                                             pair_of(clip.x1, clip.y1))) | 1;
                        // A quad of one colour and one texel, as two triangles: uniform where it covers.
                        const ImDrawVert* q = v + lo;
                        const bool flat = few == 4 && count == 6 && idx[0] == lo && idx[1] == lo + 1 &&
                                          idx[2] == lo + 2 && idx[3] == lo && idx[4] == lo + 2 && idx[5] == lo + 3;
                        const bool straight = flat && ((q[0].pos.y == q[1].pos.y && q[1].pos.x == q[2].pos.x &&
                                                        q[2].pos.y == q[3].pos.y && q[3].pos.x == q[0].pos.x) ||
                                                       (q[0].pos.x == q[1].pos.x && q[1].pos.y == q[2].pos.y &&
                                                        q[2].pos.x == q[3].pos.x && q[3].pos.y == q[0].pos.y));
                        const bool one_paint = straight && q[1].col == q[0].col && q[2].col == q[0].col &&
                                               q[3].col == q[0].col && q[1].uv.x == q[0].uv.x &&
                                               q[2].uv.x == q[0].uv.x && q[3].uv.x == q[0].uv.x &&
                                               q[1].uv.y == q[0].uv.y && q[2].uv.y == q[0].uv.y &&
                                               q[3].uv.y == q[0].uv.y;
                        if (one_paint && std::abs(left) < kLimit / 2 && std::abs(right) < kLimit / 2 &&
                            std::abs(top) < kLimit / 2 && std::abs(bottom) < kLimit / 2) {
                            const ImVec2 a = frame.place({left, top}), b = frame.place({right, bottom});
                            k.cover = meet(clip, {int(std::ceil(a.x)), int(std::ceil(a.y)), int(std::floor(b.x)),
                                                  int(std::floor(b.y))});
                        }
                    }
                }
                if (k.grid) {
                    k.first = std::uint32_t(st.fresh_vertices.size());
                    k.vertices = few;
                    st.fresh_vertices.insert(st.fresh_vertices.end(), v + lo, v + hi + 1);
                }
                st.fresh.push_back(k);
                st.commands.push_back({v, nv, idx, count, texture, box, id, generation, lo, hi});
            }
        }

    // The view that scrolled keeps most of its pixels, moved; the rows it uncovered are drawn.
    std::optional<State::Scroll> scroll;
    if (!whole && frame.moves_whole_pixels()) scroll = st.find_scroll();
    const Box view = scroll ? scroll->view : Box{};
    const int width = target.width;
    const std::size_t strips = std::size_t((target.height + kStrip - 1) / kStrip);
    const std::size_t columns = std::size_t((width + kTile - 1) / kTile);
    if (whole) {
        st.areas.push_back({0, 0, width, target.height});
    } else {
        // Elsewhere the tiles whose commands changed are drawn, beside the view.
        State::tile_hashes(st.kept, view, strips, columns, st.before);
        State::tile_hashes(st.fresh, view, strips, columns, st.after);
        // The columns of each strip of kept rows where something did not move alike, joined.
        st.redrawn.assign(strips, {});
        if (scroll)
            for (const Box& b : scroll->redraw)
                if (!b.empty())
                    for (int s = b.y0 / kStrip; s <= (b.y1 - 1) / kStrip && s < int(strips); ++s)
                        st.redrawn[std::size_t(s)].push_back({b.x0, b.x1});
        for (auto& spans : st.redrawn) {
            std::sort(spans.begin(), spans.end());
            std::size_t joined = 0;
            for (const auto& span : spans)
                if (joined > 0 && span.first <= spans[joined - 1].second)
                    spans[joined - 1].second = std::max(spans[joined - 1].second, span.second);
                else
                    spans[joined++] = span;
            spans.resize(joined);
        }
        const Box exposed = !scroll ? Box{}
                            : scroll->dy > 0
                                ? Box{view.x0, view.y0, view.x1, scroll->keep.y0}
                                : Box{view.x0, scroll->keep.y1, view.x1, view.y1};
        const auto add = [&](int x0, int y0, int x1, int y1) {
            if (x0 >= x1 || y0 >= y1) return;
            if (!st.areas.empty()) {
                Box& last = st.areas.back();
                if (last.y0 == y0 && last.y1 == y1 && last.x1 == x0) {
                    last.x1 = x1;
                    return;
                }
            }
            st.areas.push_back({x0, y0, x1, y1});
        };
        for (std::size_t s = 0; s < strips; ++s) {
            const int first = int(s) * kStrip, end = std::min(first + kStrip, target.height);
            // Cut where the view and the uncovered rows begin and end.
            std::array<int, 6> cuts{first, end, std::clamp(view.y0, first, end), std::clamp(view.y1, first, end),
                                    std::clamp(exposed.y0, first, end), std::clamp(exposed.y1, first, end)};
            std::sort(cuts.begin(), cuts.end());
            for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
                const int y0 = cuts[c], y1 = cuts[c + 1];
                if (y0 >= y1) continue;
                const bool in_view = !view.empty() && y0 >= view.y0 && y1 <= view.y1;
                const bool uncovered = !exposed.empty() && y0 >= exposed.y0 && y1 <= exposed.y1;
                for (std::size_t t = 0; t < columns; ++t) {
                    const bool changed = st.before[s * columns + t] != st.after[s * columns + t];
                    const int x0 = int(t) * kTile, x1 = std::min(x0 + kTile, width);
                    if (changed && (!in_view || uncovered)) {
                        add(x0, y0, x1, y1);
                    } else if (changed) {
                        add(x0, y0, std::min(x1, view.x0), y1);
                        add(std::max(x0, view.x1), y0, x1, y1);
                    } else if (uncovered) {
                        add(std::max(x0, view.x0), y0, std::min(x1, view.x1), y1);
                    }
                }
                // In the kept rows, beside the columns above (outside the view): what is drawn again.
                if (in_view && !uncovered)
                    for (const auto& [x0, x1] : st.redrawn[s])
                        add(std::max(x0, view.x0), y0, std::min(x1, view.x1), y1);
            }
        }
        // Parts of one width one under another become one.
        std::sort(st.areas.begin(), st.areas.end(), [](const Box& a, const Box& b) {
            return std::tie(a.x0, a.x1, a.y0) < std::tie(b.x0, b.x1, b.y0);
        });
        std::size_t kept_areas = 0;
        for (const Box& a : st.areas) {
            if (kept_areas > 0) {
                Box& last = st.areas[kept_areas - 1];
                if (last.x0 == a.x0 && last.x1 == a.x1 && last.y1 == a.y0) {
                    last.y1 = a.y1;
                    continue;
                }
            }
            st.areas[kept_areas++] = a;
        }
        st.areas.resize(kept_areas);
    }
    st.kept.swap(st.fresh);
    st.kept_vertices.swap(st.fresh_vertices);
    st.key = key;
    st.known = true;

    if (scroll) {
        const Box& keep = scroll->keep;
        const int dy = scroll->dy;
        const std::size_t bytes = std::size_t(std::max(keep.x1 - keep.x0, 0)) * 4;
        const auto row = [&](int y) { return target.pixels + std::size_t(y) * target.stride + keep.x0; };
        if (dy > 0)
            for (int y = keep.y1 - 1; y >= keep.y0; --y) std::memmove(row(y), row(y - dy), bytes);
        else
            for (int y = keep.y0; y < keep.y1; ++y) std::memmove(row(y), row(y - dy), bytes);
        st.scrolled_by = dy;
        st.scrolled_rows = keep.y1 - keep.y0;
    }

    // The rows sent: those drawn and those moved, in runs top to bottom.
    {
        std::vector<Rows> rows;
        rows.reserve(st.areas.size() + 1);
        for (const Box& a : st.areas) rows.push_back({a.y0, a.y1});
        if (scroll) rows.push_back({view.y0, view.y1});
        std::sort(rows.begin(), rows.end(), [](const Rows& a, const Rows& b) { return a.first < b.first; });
        for (const Rows& r : rows) {
            if (!st.drawn.empty() && st.drawn.back().end >= r.first)
                st.drawn.back().end = std::max(st.drawn.back().end, r.end);
            else
                st.drawn.push_back(r);
        }
    }
    int total = 0;
    for (const Box& a : st.areas) total += a.y1 - a.y0;
    if (total == 0) return st.drawn;

    // Part k draws the rows of the areas from the k-th of `parts` equal shares on.
    int parts = std::clamp(st.bands, 1, std::max(1, total / 16));
    if (parts > 1) {
        if (!st.pool) st.pool = std::make_unique<BandPool>();
        parts = 1 + st.pool->ensure(parts - 1);
    }
    const std::function<void(int)> part = [&](int k) {
        const int from = int(std::int64_t(total) * k / parts), to = int(std::int64_t(total) * (k + 1) / parts);
        Rasteriser rasteriser(data, target, 0, target.height);
        int at = 0;  // rows of the areas before this one
        for (const Box& area : st.areas) {
            const int first = area.y0 + std::max(from - at, 0);
            const int end = area.y0 + std::min(to - at, area.y1 - area.y0);
            at += area.y1 - area.y0;
            if (first >= end) continue;
            for (int y = first; y < end; ++y)
                std::memset(target.pixels + std::size_t(y) * target.stride + area.x0, 0,
                            std::size_t(area.x1 - area.x0) * 4);
            const Box piece{area.x0, first, area.x1, end};
            rasteriser.set_area(piece);
            for (const Command& c : st.commands)
                if (!meet(c.clip, piece).empty()) rasteriser.draw_command(c);
            if (at >= to) break;
        }
    };
    if (parts == 1)
        part(0);
    else
        st.helper_cpu_ms = st.pool->run(parts, part);
    return st.drawn;
}

void draw(const ImDrawData& data, const TextureStore& textures, const Target& target, int bands) {
    Painter painter(bands);
    painter.draw(data, textures, target);
}

}  // namespace qw::ui::soft
