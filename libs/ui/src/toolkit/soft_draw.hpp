// The toolkit's frames drawn without OpenGL: its triangles rasterised into 32-bit pixels, for a
// window whose display offers no direct rendering (a software OpenGL driver costs more memory than
// the whole rest of the program).
#pragma once

#include <cstddef>
#include <cstdint>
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
    std::size_t bytes() const;

private:
    std::uintptr_t next_ = 1;
    std::unordered_map<std::uintptr_t, Texture> textures_;
};

// Where a frame is drawn: `height` rows of `stride` pixels, each 0x00RRGGBB (a 24-bit TrueColor
// X visual's order).
struct Target {
    std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    std::size_t stride = 0;
};

// Clears `target` to black and draws `data` into it as the toolkit's OpenGL 3 renderer does: pixel
// centres, the clip rectangles, straight-alpha vertex colours times the bilinear-filtered texture,
// blended over. A command naming an unknown texture is skipped. With `bands` above 1 the target's
// rows are split into that many bands, drawn at once on as many threads (the caller's among them);
// `textures` and `data` must not change meanwhile.
void draw(const ImDrawData& data, const TextureStore& textures, const Target& target, int bands = 1);

}  // namespace qw::ui::soft
