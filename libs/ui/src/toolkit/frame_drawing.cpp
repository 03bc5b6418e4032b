/*
 * Puts finished draw lists on the window through one of two classes, chosen once in make. Both
 * need their backends started before new_frame, and font coverage handed over before text is
 * shown, since the toolkit's own font texture is discarded at the start. In show, the frame is
 * drawn, copied once if tags ask for it, and only then put on screen. The OpenGL class redraws
 * everything; the software class draws into a target from SoftWindow and presents the rows the
 * painter reports changed.
 */
#include "toolkit/frame_drawing.hpp"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <sched.h>

#include <algorithm>

#include "toolkit/gl_textures.hpp"
#include "toolkit/soft_window.hpp"

namespace qw::ui {

namespace {

void set_atlas_texture(std::uintptr_t texture) {
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture)));
}

// One picture of the frame for every tag that asked for it.
void give_picture(const std::vector<std::uint64_t>& tags, Screenshot picture, std::vector<Screenshot>& shots) {
    // The last tag takes the picture by move and the earlier ones get copies: with tags 7 and 9, 7
    // gets a copy and 9 the original. No tags add nothing.
    for (std::size_t i = 0; i < tags.size(); ++i) {
        Screenshot& shot = shots.emplace_back(i + 1 < tags.size() ? picture : std::move(picture));
        shot.tag = tags[i];
    }
}

// The toolkit makes its font texture from a four-channel copy of the atlas; ours replaces it.
void drop_toolkit_atlas_copy() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    IM_FREE(atlas.TexPixelsRGBA32);
    atlas.TexPixelsRGBA32 = nullptr;
}

class GlDrawing final : public FrameDrawing {
public:
    explicit GlDrawing(GLFWwindow* window) : window_(window) {}
    ~GlDrawing() override {
        // Deleting needs the window's context, so this object must go before the window is
        // destroyed.
        if (font_texture_) glDeleteTextures(1, &font_texture_);
    }

    void start_backends(bool install_callbacks) override {
        ImGui_ImplGlfw_InitForOpenGL(window_, install_callbacks);
        ImGui_ImplOpenGL3_Init("#version 330 core");
        // The renderer's device objects with a one-pixel stand-in for its font texture, so the
        // whole atlas is never copied to four channels.
        ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        // The renderer takes its pixels from the atlas, which converts the coverage only while the
        // four-channel pointer is null. The planted pixel and the 1 by 1 size cut that upload to
        // four bytes. The real size must return afterwards, as the atlas still holds the full
        // coverage.
        const int width = atlas.TexWidth, height = atlas.TexHeight;
        IM_FREE(atlas.TexPixelsRGBA32);
        atlas.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(sizeof(unsigned int)));
        *atlas.TexPixelsRGBA32 = 0;
        atlas.TexWidth = atlas.TexHeight = 1;
        ImGui_ImplOpenGL3_CreateDeviceObjects();
        atlas.TexWidth = width;
        atlas.TexHeight = height;
        drop_font_texture();
    }
    void end_backends() override {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
    }
    void new_frame() override {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
    }
    void set_font_coverage(std::vector<std::uint8_t> coverage, int width, int height) override {
        // This comes first because destroying the renderer's texture can also clear the atlas's
        // texture id, which the last step here sets.
        drop_font_texture();
        if (font_texture_) glDeleteTextures(1, &font_texture_);
        GLint last = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
        glGenTextures(1, &font_texture_);
        glBindTexture(GL_TEXTURE_2D, font_texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Sampling gives white with the stored byte as alpha: coverage 128 reads as (1, 1, 1,
        // 128/255), so the vertex colour alone tints the glyph.
        const GLint white[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white);
        // Coverage rows are packed without padding. With the default alignment of 4, a row 5
        // pixels wide would be read as 8 bytes.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, coverage.data());
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
        set_atlas_texture(font_texture_);
    }
    void drop_font_texture() override {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        drop_toolkit_atlas_copy();
    }
    void show(const ImDrawData& data, const std::vector<std::uint64_t>& tags, std::vector<Screenshot>& shots) override {
        int width = 0, height = 0;
        glfwGetFramebufferSize(window_, &width, &height);
        glViewport(0, 0, width, height);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(const_cast<ImDrawData*>(&data));
        // Read before the swap, after which the back buffer's contents are undefined. A single
        // read serves every tag.
        if (!tags.empty()) give_picture(tags, read_pixels(width, height), shots);
        glfwSwapBuffers(window_);
    }
    bool draws_here() const override { return false; }
    const char* path() const override { return "opengl"; }
    icons::TextureSink& textures() override { return textures_; }

private:
    static Screenshot read_pixels(int width, int height) {
        Screenshot shot{0, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
        const std::size_t row = static_cast<std::size_t>(width) * 4;
        std::vector<std::uint8_t> bottom_up(row * height);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
        shot.rgba.resize(bottom_up.size());
        // OpenGL's first row is the bottom one and a screenshot's is the top: at height 3, output
        // row 0 comes from read row 2.
        for (int y = 0; y < height; ++y)
            std::copy_n(bottom_up.data() + (height - 1 - y) * row, row, shot.rgba.data() + y * row);
        return shot;
    }

    GLFWwindow* window_;
    GLuint font_texture_ = 0;  // the atlas's coverage, one channel
    GlTextures textures_;
};

// Bands a frame is drawn in at once: one a processor this process may run on, at most four (the
// pixels' memory is the limit beyond).
int drawing_bands() {
    // Counts the processors in the affinity mask, not those in the machine: a mask of 2 gives 2
    // bands, 16 gives 4, and a failed query gives 1.
    cpu_set_t set;
    CPU_ZERO(&set);
    const int processors = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(processors, 1, 4);
}

class SoftDrawing final : public FrameDrawing {
public:
    explicit SoftDrawing(GLFWwindow* window) : window_(window), shown_(window), painter_(drawing_bands()) {}

    void start_backends(bool install_callbacks) override {
        ImGui_ImplGlfw_InitForOther(window_, install_callbacks);
        ImGuiIO& io = ImGui::GetIO();
        io.BackendRendererName = "quirewell_soft";
        // This flag lets the toolkit emit draw commands with a vertex offset, so one list can pass
        // 65,536 vertices with 16-bit indices.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        drop_toolkit_atlas_copy();
    }
    void end_backends() override {
        ImGuiIO& io = ImGui::GetIO();
        io.BackendRendererName = nullptr;
        io.BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
        ImGui_ImplGlfw_Shutdown();
    }
    void new_frame() override { ImGui_ImplGlfw_NewFrame(); }
    void set_font_coverage(std::vector<std::uint8_t> coverage, int width, int height) override {
        drop_toolkit_atlas_copy();
        // The id is reserved once and refilled for each new atlas, where the OpenGL class makes a
        // new texture.
        if (!font_texture_) font_texture_ = store_.reserve();
        store_.fill(font_texture_, {width, height, true, std::move(coverage)});
        set_atlas_texture(font_texture_);
    }
    void drop_font_texture() override { drop_toolkit_atlas_copy(); }
    void show(const ImDrawData& data, const std::vector<std::uint64_t>& tags, std::vector<Screenshot>& shots) override {
        int width = 0, height = 0;
        glfwGetFramebufferSize(window_, &width, &height);
        const soft::Target target = shown_.frame(width, height);
        if (!target.pixels) {
            // Nothing to draw into (a minimised window): each tag still gets its empty picture.
            give_picture(tags, {}, shots);
            return;
        }
        // A picture asked for is of the frame drawn whole, not of the pixels kept from earlier frames.
        if (!tags.empty()) painter_.forget();
        const std::vector<soft::Rows>& changed = painter_.draw(data, store_, target);
        // A frame with tags was drawn afresh after forget, so it never counts as unchanged, even
        // if no rows are reported.
        showed_same_ = changed.empty() && tags.empty();
        if (!tags.empty()) give_picture(tags, picture_of(target), shots);
        shown_.present(changed);
    }
    bool showed_same() const override { return showed_same_; }
    bool draws_here() const override { return true; }
    const char* path() const override { return "software"; }
    double helper_cpu_ms() const override { return painter_.helper_cpu_ms(); }
    void exposed() override { shown_.expose(); }
    icons::TextureSink& textures() override { return textures_; }

private:
    // Each pixel is a 32-bit word with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
    // 0x336699 becomes 0x33, 0x66, 0x99, 255. The top byte is ignored, so the picture is opaque.
    // The stride counts pixels, not bytes.
    static Screenshot picture_of(const soft::Target& target) {
        Screenshot shot{0, static_cast<std::uint32_t>(target.width), static_cast<std::uint32_t>(target.height), {}};
        shot.rgba.resize(static_cast<std::size_t>(target.width) * target.height * 4);
        std::uint8_t* out = shot.rgba.data();
        for (int y = 0; y < target.height; ++y) {
            const std::uint32_t* row = target.pixels + static_cast<std::size_t>(y) * target.stride;
            for (int x = 0; x < target.width; ++x, out += 4) {
                out[0] = static_cast<std::uint8_t>(row[x] >> 16);
                out[1] = static_cast<std::uint8_t>(row[x] >> 8);
                out[2] = static_cast<std::uint8_t>(row[x]);
                out[3] = 255;
            }
        }
        return shot;
    }

    GLFWwindow* window_;
    soft::TextureStore store_;
    // Built from store_, which has to stay declared above it: members are initialised in
    // declaration order.
    SoftTextures textures_{store_};
    SoftWindow shown_;
    soft::Painter painter_;
    std::uintptr_t font_texture_ = 0;
    bool showed_same_ = false;
};

}  // namespace

// Every value but Software gives the OpenGL class. The window is borrowed and must outlive the
// result.
std::unique_ptr<FrameDrawing> FrameDrawing::make(GLFWwindow* window, Drawing drawing) {
    if (drawing == Drawing::Software) return std::make_unique<SoftDrawing>(window);
    return std::make_unique<GlDrawing>(window);
}

}  // namespace qw::ui
