// The toolkit's frames drawn without OpenGL: its triangles rasterised into 32-bit pixels, for a
// window whose display offers no direct rendering (a software OpenGL driver costs more memory than
// the whole rest of the program).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct ImDrawData;

namespace qw::ui::soft {

// A texture's pixels as the rasteriser samples them.
struct Texture {
    int width = 0, height = 0;
    // One byte a pixel, read as white with that alpha (the font atlas); else premultiplied RGBA,
    // four bytes a pixel in the order R, G, B, A.
    bool coverage = false;
    std::vector<std::uint8_t> pixels;
    bool opaque = false;  // every alpha 255 (set by TextureStore::fill)
};

// The textures by the ids the toolkit's draw commands name; an id is never 0. Used on one thread.
class TextureStore {
public:
    std::uintptr_t reserve();
    // Replaces the texture's pixels; an id not reserved (or destroyed) is ignored.
    void fill(std::uintptr_t id, Texture texture);
    void destroy(std::uintptr_t id);
    // Null for an unknown id or one not filled yet.
    const Texture* find(std::uintptr_t id) const;
    // Changes each time the texture's pixels are replaced; 0 for an unknown id.
    std::uint64_t generation(std::uintptr_t id) const;
    std::size_t bytes() const;

private:
    struct Entry {
        Texture texture;
        std::uint64_t generation = 0;
    };
    std::uintptr_t next_ = 1;
    std::uint64_t fills_ = 0;
    std::unordered_map<std::uintptr_t, Entry> textures_;
};

// Where a frame is drawn: `height` rows of `stride` pixels, each 0x00RRGGBB (a 24-bit TrueColor
// X visual's order).
struct Target {
    std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    std::size_t stride = 0;
};

// Rows [first, end) of a target.
struct Rows {
    int first = 0, end = 0;
    bool operator==(const Rows&) const = default;
};

// Draws frames into a target as the toolkit's OpenGL 3 renderer does (pixel centres, the clip
// rectangles, straight-alpha vertex colours times the bilinear-filtered texture, blended over on
// black), but only the tiles (16 rows by 64 columns) whose draw commands differ from the last
// frame's, found by hashing each command's vertices, indices, clip and texture into the tiles it
// reaches. A view (one clip box, less the columns of what stays over one side of it, such as a
// floating scroll bar) whose commands moved by the same whole number of rows, over fills that
// cover it, keeps its pixels when what moved covers an eighth of it at least: they are moved, and
// only the rows it uncovered and the tiles of the commands that did not move exactly (on the 1/256
// pixel grid the rasteriser works on) are drawn; of a command alike but for some of its positions,
// only the quads and triangles naming those. A command naming an unknown texture is skipped.
// The parts to draw are split into up to `bands` shares drawn at once, on threads started on the
// first frame that needs them and kept until the painter ends.
class Painter {
public:
    static constexpr int kStrip = 16;  // rows compared as one

    explicit Painter(int bands = 1);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Draws `data` into `target` where it differs from the frame drawn last (all of it for the first
    // frame, another target, size or display, and after forget()), each part drawn cleared first;
    // the rows drawn or moved, in runs top to bottom (empty: the target already shows the frame). `textures`
    // and `data` must not change meanwhile.
    const std::vector<Rows>& draw(const ImDrawData& data, const TextureStore& textures, const Target& target);
    // The next frame is drawn whole.
    void forget();
    // Processor time the other threads spent on the last frame, in milliseconds.
    double helper_cpu_ms() const;
    // How far the last frame moved a view's pixels down (up when negative), and how many rows; 0
    // when it moved none.
    int scrolled_by() const;
    int scrolled_rows() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Clears `target` to black and draws the whole of `data` into it, in `bands` parts at once.
void draw(const ImDrawData& data, const TextureStore& textures, const Target& target, int bands = 1);

}  // namespace qw::ui::soft
