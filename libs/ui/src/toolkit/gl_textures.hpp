// The icons' and pages' textures in the window's OpenGL context.
#pragma once

#include <cstdint>
#include <span>

#include "widgets/icons.hpp"

namespace qw::ui {

// Textures uploaded with straight alpha, as the toolkit's renderer blends; used on the thread
// whose context is current.
class GlTextures final : public icons::TextureSink {
public:
    std::uintptr_t create(int width, int height, std::span<const std::uint8_t> rgba) override;
    void destroy(std::uintptr_t texture) override;
    std::uintptr_t reserve() override;
    void fill(std::uintptr_t texture, int width, int height, std::span<const std::uint8_t> rgba) override;
};

}  // namespace qw::ui
