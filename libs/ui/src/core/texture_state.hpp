// The handle of a toolkit texture.
#pragma once

#include <cstdint>
#include <utility>

namespace qw::ui {

// A texture of the toolkit, released through the icon texture sink when dropped or replaced.
class Texture {
public:
    Texture() = default;
    Texture(std::uintptr_t id, int width, int height) : id_(id), width_(width), height_(height) {}
    Texture(Texture&& other) noexcept { *this = std::move(other); }
    Texture& operator=(Texture&& other) noexcept;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture();

    std::uintptr_t id() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::uintptr_t id_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace qw::ui
