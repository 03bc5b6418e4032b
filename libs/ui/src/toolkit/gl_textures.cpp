/*
 * Uploads images whose colours are premultiplied by alpha as textures with straight alpha. create
 * is reserve followed by fill; a reserved name has no image until fill, which can also replace an
 * earlier one.
 */
#include "toolkit/gl_textures.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

namespace qw::ui {

std::uintptr_t GlTextures::create(int width, int height, std::span<const std::uint8_t> rgba) {
    const std::uintptr_t id = reserve();
    fill(id, width, height, rgba);
    return id;
}

void GlTextures::destroy(std::uintptr_t texture) {
    const GLuint id = static_cast<GLuint>(texture);
    if (id) glDeleteTextures(1, &id);
}

std::uintptr_t GlTextures::reserve() {
    GLuint id = 0;
    glGenTextures(1, &id);
    return id;
}

void GlTextures::fill(std::uintptr_t texture, int width, int height, std::span<const std::uint8_t> rgba) {
    // Page images are opaque: they go up as they are, without a copy.
    bool partly_clear = false;
    // Only alphas from 1 to 254 need dividing, so a copy is made just when one is found, and the
    // search stops there.
    for (std::size_t i = 3; i < rgba.size() && !partly_clear; i += 4) partly_clear = rgba[i] != 0 && rgba[i] != 255;
    std::vector<std::uint8_t> straight;
    if (partly_clear) {
        straight.assign(rgba.begin(), rgba.end());
        for (std::size_t i = 0; i + 3 < straight.size(); i += 4) {
            const unsigned a = straight[i + 3];
            if (a == 0 || a == 255) continue;
            // Divides by alpha with rounding: colour 64 at alpha 128 gives (16320 + 64) / 128 =
            // 128. The cap catches a colour above its alpha, which would pass 255.
            for (int k = 0; k < 3; ++k)
                straight[i + k] = static_cast<std::uint8_t>(std::min(255u, (straight[i + k] * 255u + a / 2) / a));
        }
    }
    // The texture stays bound when this returns; the earlier binding is not restored.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A scaled image's edge repeats its own pixels, not the opposite edge's (the default wraps around).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 partly_clear ? straight.data() : rgba.data());
}

}  // namespace qw::ui
