// Frames drawn here shown in the window: an X image in memory shared with the server (a plain one
// when the server cannot share), and the textures those frames sample.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "toolkit/soft_draw.hpp"
#include "widgets/icons.hpp"

struct GLFWwindow;

namespace qw::ui {

class SoftWindow {
public:
    explicit SoftWindow(GLFWwindow* window);
    ~SoftWindow();
    SoftWindow(const SoftWindow&) = delete;
    SoftWindow& operator=(const SoftWindow&) = delete;

    // The pixels of the next frame, `width` × `height` (made again when the size changed); an
    // empty target when no image could be made.
    soft::Target frame(int width, int height);
    // Shows these rows of the frame drawn into the last target (all of it after expose()) and waits
    // until the server has taken them; sends nothing when no rows changed.
    void present(std::span<const soft::Rows> rows);
    // The window lost what it showed (uncovered or mapped again): the next present sends it all.
    void expose() { exposed_ = true; }

private:
    struct Image;
    GLFWwindow* window_;
    std::unique_ptr<Image> image_;
    bool exposed_ = true;
};

// The icons' and pages' textures kept for the rasteriser.
class SoftTextures final : public icons::TextureSink {
public:
    explicit SoftTextures(soft::TextureStore& store) : store_(store) {}
    std::uintptr_t create(int width, int height, std::span<const std::uint8_t> rgba) override;
    std::uintptr_t adopt(int width, int height, std::vector<std::uint8_t>&& rgba) override;
    void destroy(std::uintptr_t texture) override { store_.destroy(texture); }
    std::uintptr_t reserve() override { return store_.reserve(); }
    void fill(std::uintptr_t texture, int width, int height, std::span<const std::uint8_t> rgba) override;

private:
    soft::TextureStore& store_;
};

}  // namespace qw::ui
