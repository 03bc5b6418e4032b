/*
 * Lets the toolkit's OpenGL renderer create its shaders and buffers while its font upload is a
 * single pixel, then discards that texture.
 */
#include "toolkit/font_texture.hpp"

#include <imgui.h>
#include <imgui_impl_opengl3.h>

namespace qw::ui {

void drop_toolkit_font_texture() {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    IM_FREE(atlas.TexPixelsRGBA32);
    atlas.TexPixelsRGBA32 = nullptr;
}

void create_device_objects() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const int width = atlas.TexWidth, height = atlas.TexHeight;
    IM_FREE(atlas.TexPixelsRGBA32);
    // A non-null pointer stops the atlas converting its coverage, and the renderer uploads this
    // pixel at the 1 by 1 size.
    atlas.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(sizeof(unsigned int)));
    *atlas.TexPixelsRGBA32 = 0;
    atlas.TexWidth = atlas.TexHeight = 1;
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    atlas.TexWidth = width;
    atlas.TexHeight = height;
    drop_toolkit_font_texture();
}

}  // namespace qw::ui
