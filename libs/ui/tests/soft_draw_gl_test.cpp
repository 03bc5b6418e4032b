// One toolkit frame drawn by the OpenGL 3 renderer and by the software rasteriser, compared pixel
// by pixel; needs a display with OpenGL 3.3 (run under Xvfb).
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "quirewell/cos/file_writer.hpp"
#include "quirewell/engine/export.hpp"
#include "toolkit/gl_textures.hpp"
#include "toolkit/soft_draw.hpp"
#include "widgets/theme.hpp"

namespace qw::ui {
namespace {

// Builds one ImGui frame that exercises text, shapes and a translucent image, then has two
// renderers draw the same draw data. The software rasteriser goes first, while the commands still
// carry its texture numbers; those are then swapped for OpenGL names and the frame is drawn into
// an off-screen buffer. Both pictures are brought to RGBA with the top row first, and the test
// bounds how many pixels differ and by how much. The hidden window supplies the GL context, so it
// has to outlive each GL call.
constexpr int kWidth = 640, kHeight = 400;

// A premultiplied image with hard and soft edges: colour bands, a transparent-to-opaque ramp
// and a disc with a feathered rim.
std::vector<std::uint8_t> test_image(int w, int h) {
    // Four bytes a pixel, rows from the top without padding. The ramp below divides by w - 1, so w
    // must be at least 2.
    std::vector<std::uint8_t> rgba(std::size_t(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[std::size_t((y * w + x) * 4)];
            // Diagonal bands of 8-pixel cells: pixel (48, 48) has (6 + 6) % 3 = 0 and takes the
            // first colour, 230, 40, 60.
            const int band = (x / 8 + y / 8) % 3;
            int r = band == 0 ? 230 : 20, g = band == 1 ? 200 : 40, b = band == 2 ? 250 : 60;
            // The upper half is opaque. In the lower half alpha climbs from 0 in the first column
            // to 255 in the last; at width 96, column 48 gets 255 * 48 / 95 = 128.
            int a = y < h / 2 ? 255 : 255 * x / (w - 1);
            // Signed distance to the disc's rim, negative inside. Coverage falls from 1 at d = -2
            // to 0 at d = 2, and the max keeps the disc from lowering alpha that is already there.
            const double d = std::hypot(x - w * 0.7, y - h * 0.3) - h * 0.2;
            if (d < 2) r = 255, g = 160, b = 0, a = std::max(a, int(255 * std::clamp((2 - d) / 4, 0.0, 1.0)));
            // Colour is scaled by alpha here, once: red 230 at alpha 128 is stored as 115.
            p[0] = std::uint8_t(r * a / 255), p[1] = std::uint8_t(g * a / 255), p[2] = std::uint8_t(b * a / 255);
            p[3] = std::uint8_t(a);
        }
    return rgba;
}

// Windows with text, buttons, rounded frames, lines and the image at its size, scaled and turned.
void frame_body(ImTextureID image, ImVec2 image_size) {
    // Positions and sizes are set on each frame and the three windows don't overlap, so neither
    // stacking order nor a remembered layout affects the picture.
    ImGui::SetNextWindowPos({10, 10});
    ImGui::SetNextWindowSize({300, 250});
    ImGui::Begin("Controls");
    ImGui::Text("Quirewell draws its frames without OpenGL.");
    ImGui::Button("A button");
    ImGui::SameLine();
    ImGui::SmallButton("small");
    // The widgets hold pointers to their values, and statics carry those values unchanged from one
    // frame to the next.
    static bool ticked = true;
    ImGui::Checkbox("A check box", &ticked);
    static float value = 0.37f;
    ImGui::SliderFloat("Slider", &value, 0, 1);
    static char text[64] = "Some text to edit";
    ImGui::InputText("Field", text, sizeof text);
    ImGui::ProgressBar(0.6f);
    ImGui::Separator();
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Draw list calls take absolute screen coordinates and don't advance the layout cursor, so the
    // shapes below are all placed relative to this point.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    list->AddLine({at.x, at.y + 5}, {at.x + 120, at.y + 40}, IM_COL32(200, 30, 30, 255), 1.0f);
    list->AddLine({at.x, at.y + 20}, {at.x + 200, at.y + 25}, IM_COL32(20, 90, 200, 255), 3.0f);
    list->AddCircle({at.x + 240, at.y + 25}, 18, IM_COL32(20, 160, 60, 255), 0, 2.0f);
    list->AddCircleFilled({at.x + 180, at.y + 40}, 9.3f, IM_COL32(240, 200, 0, 180));
    list->AddRect({at.x + 10, at.y + 45}, {at.x + 90, at.y + 70}, IM_COL32(90, 90, 90, 255), 6.0f, 0, 1.5f);
    list->AddTriangleFilled({at.x + 100, at.y + 70}, {at.x + 130, at.y + 48}, {at.x + 150, at.y + 66},
                            IM_COL32(128, 0, 200, 200));
    ImGui::End();

    ImGui::SetNextWindowPos({320, 10});
    ImGui::SetNextWindowSize({310, 380});
    ImGui::Begin("Images");
    ImGui::Image(image, image_size);
    ImGui::Image(image, {image_size.x * 2.5f, image_size.y * 2.5f});
    ImGui::Image(image, {image_size.x * 0.6f, image_size.y * 0.6f});
    // Turned a quarter, at its size and stretched.
    for (const float stretch : {1.0f, 1.3f}) {
        ImGui::SameLine();
        // Width and height trade places for the quarter turn: a 96 by 64 image takes 64 by 96, or
        // 83.2 by 96 when stretched.
        const ImVec2 at = ImGui::GetCursorScreenPos(), size{image_size.y * stretch, image_size.x};
        // AddImageQuad reserves no layout space, so the dummy item does, and the next SameLine
        // lands beside it.
        ImGui::Dummy(size);
        // The corners start at the top right while the default texture coordinates start at the
        // image's top left, so the image's first row runs down the right side.
        ImGui::GetWindowDrawList()->AddImageQuad(image, {at.x + size.x, at.y}, {at.x + size.x, at.y + size.y},
                                                 {at.x, at.y + size.y}, at);
    }
    ImGui::End();

    ImGui::SetNextWindowPos({10, 270});
    ImGui::SetNextWindowSize({300, 120});
    ImGui::Begin("Text");
    ImGui::TextWrapped("A longer paragraph of text, wrapped over several lines, in the interface font: "
                       "glyphs drawn one to one from the coverage atlas.");
    ImGui::TextColored({0.9f, 0.3f, 0.1f, 1}, "Coloured text, 0123456789");
    ImGui::End();
}

// The target's pixels as RGBA, opaque, rows top to bottom.
std::vector<std::uint8_t> rgba_of(const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint8_t> out(pixels.size() * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Pixels are packed as 0xRRGGBB: 0x123456 becomes the bytes 0x12, 0x34, 0x56, 255.
        out[i * 4] = std::uint8_t(pixels[i] >> 16), out[i * 4 + 1] = std::uint8_t(pixels[i] >> 8);
        out[i * 4 + 2] = std::uint8_t(pixels[i]), out[i * 4 + 3] = 255;
    }
    return out;
}

// Expects exactly kWidth by kHeight RGBA pixels. A failed encode or write is ignored, so saving
// can't change the test's result.
void save_png(const std::string& path, const std::vector<std::uint8_t>& rgba) {
    const auto png = engine::encode_png(kWidth, kHeight, rgba);
    if (png) (void)cos::write_file(path, {cos::ByteView(*png)});
}

// Owns the GLFW library's lifetime and one hidden window. When a step of the setup fails the
// window stays null, and callers must check ready() before using GL.
class Window {
public:
    Window() {
        if (!std::getenv("DISPLAY") || !glfwInit()) return;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        window_ = glfwCreateWindow(kWidth, kHeight, "soft draw", nullptr, nullptr);
        if (window_) glfwMakeContextCurrent(window_);
    }
    ~Window() {
        if (window_) glfwDestroyWindow(window_);
        glfwTerminate();
    }
    bool ready() const { return window_ != nullptr; }

private:
    GLFWwindow* window_ = nullptr;
};

TEST(SoftDrawGl, AgreesWithTheOpenGlRenderer) {
    // Declared first and so destroyed last, after the texture objects that need its context.
    Window window;
    if (!window.ready()) GTEST_SKIP() << "no display with OpenGL 3.3 core";

    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {kWidth, kHeight};
    io.DeltaTime = 1.0f / 60;
    theme::install_fonts(*io.Fonts);
    theme::apply(false);
    ImGui::GetStyle().WindowRounding = 6;
    ImGui::GetStyle().FrameRounding = 4;
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    ImGui_ImplOpenGL3_NewFrame();  // makes the renderer's font texture
    // Read before SetTexID below replaces it with the store's number.
    const auto gl_font = reinterpret_cast<std::uintptr_t>(io.Fonts->TexID);

    // The same textures in both: the atlas as coverage, the image premultiplied.
    soft::TextureStore store;
    // From the store's texture numbers to the GL names of the same pictures.
    std::map<std::uintptr_t, std::uintptr_t> gl_of;
    unsigned char* alpha = nullptr;
    int aw = 0, ah = 0;
    io.Fonts->GetTexDataAsAlpha8(&alpha, &aw, &ah);
    const std::uintptr_t font = store.reserve();
    // The atlas keeps ownership of its alpha bytes, so the store is given a copy.
    store.fill(font, {aw, ah, true, std::vector<std::uint8_t>(alpha, alpha + std::size_t(aw) * std::size_t(ah))});
    gl_of[font] = gl_font;
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(font));

    constexpr int iw = 96, ih = 64;
    const std::vector<std::uint8_t> image = test_image(iw, ih);
    const std::uintptr_t picture = store.reserve();
    store.fill(picture, {iw, ih, false, image});
    GlTextures gl_textures;
    const std::uintptr_t gl_picture = gl_textures.reserve();
    gl_textures.fill(gl_picture, iw, ih, image);  // clamped at its edges, as ours
    gl_of[picture] = gl_picture;

    // A few frames so the windows settle; the last one is compared.
    for (int i = 0; i < 3; ++i) {
        ImGui::NewFrame();
        frame_body(reinterpret_cast<ImTextureID>(picture), {iw, ih});
        ImGui::Render();
    }
    ImDrawData* data = ImGui::GetDrawData();
    std::vector<std::uint32_t> soft_pixels(std::size_t(kWidth * kHeight));
    // Must run before the loop below, which rewrites the texture numbers in the draw data itself.
    soft::draw(*data, store, {soft_pixels.data(), kWidth, kHeight, std::size_t(kWidth)});

    for (int n = 0; n < data->CmdListsCount; ++n)
        for (ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer)
            cmd.TextureId = reinterpret_cast<ImTextureID>(gl_of.at(reinterpret_cast<std::uintptr_t>(cmd.TextureId)));
    GLuint target = 0, colour = 0;
    // A hidden window's own framebuffer need not hold defined pixels, so the frame goes to a
    // renderbuffer with 8 bits a channel.
    glGenFramebuffers(1, &target);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, kWidth, kHeight);
    // Opaque black, the ground the rasteriser also starts from.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(data);
    std::vector<std::uint8_t> gl_rgba(std::size_t(kWidth * kHeight * 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, gl_rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &target);
    // GL objects go while the context is current, and the renderer shuts down before the ImGui
    // context that holds its state. The draw data dies with that context; only the copied pixels
    // are used from here on.
    gl_textures.destroy(gl_picture);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(context);

    // GL's rows run bottom to top.
    std::vector<std::uint8_t> gl_image(gl_rgba.size());
    const std::size_t row = std::size_t(kWidth) * 4;
    for (int y = 0; y < kHeight; ++y)
        std::copy_n(&gl_rgba[std::size_t(kHeight - 1 - y) * row], row, &gl_image[std::size_t(y) * row]);
    const std::vector<std::uint8_t> soft_image = rgba_of(soft_pixels);

    std::size_t close = 0, lit = 0;
    double total = 0;
    for (std::size_t i = 0; i < soft_pixels.size(); ++i) {
        int worst = 0;
        // Alpha is left out, as rgba_of sets it to 255 whatever was drawn.
        for (int k = 0; k < 3; ++k) {
            const int d = std::abs(int(gl_image[i * 4 + k]) - int(soft_image[i * 4 + k]));
            worst = std::max(worst, d);
            total += d;
        }
        // A pixel counts by its worst channel: differences of 0, 9 and 0 make it not close and add
        // 9 to the total.
        close += worst <= 8;
        lit += (soft_pixels[i] != 0);
    }
    // Apart from rounding, the two differ where a scaled image's alpha steps: the OpenGL textures
    // hold straight alpha, filtered before the blend, and ours premultiplied.
    const double share = double(close) / double(soft_pixels.size());
    const double mean = total / double(soft_pixels.size() * 3);
    // Two blank frames would agree perfectly, so over a quarter of the pixels must be other than
    // black.
    EXPECT_GT(lit, soft_pixels.size() / 4) << "the frame drew little";
    // Of 256000 pixels, at most 1280 may be further apart than 8. The mean catches a slight shift
    // over the whole frame that this would let through.
    EXPECT_GE(share, 0.995) << "pixels within 8 a channel";
    EXPECT_LE(mean, 0.25) << "mean difference a channel";
    const char* keep = std::getenv("QW_SOFT_DRAW_IMAGES");
    // Comes after the expectations so that HasFailure sees them; setting the variable saves the
    // images on success too.
    if (keep || HasFailure()) {
        const std::filesystem::path dir = keep ? keep : ::testing::TempDir();
        save_png((dir / "soft_draw_gl.png").string(), gl_image);
        save_png((dir / "soft_draw_soft.png").string(), soft_image);
        std::printf("images in %s; %.4f within 8, mean %.3f\n", dir.c_str(), share, mean);
    }
}

}  // namespace
}  // namespace qw::ui
