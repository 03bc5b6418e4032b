// SVG through the interpreter. Every MuPDF call sits inside fz_try in a function whose frame
// holds no C++ object.
#include "quirewell/render/svg.hpp"

#include <cstring>
#include <memory>

#include "interpreter_context.hpp"

namespace qw::render {

namespace {

void quiet(void*, const char*) {}

constexpr std::size_t kSvgMemory = std::size_t{64} << 20;  // a drawing and its one pixmap

// Draws into `out` (pixels × pixels × 4 bytes); the interpreter's message in `error` on failure.
void draw_svg(fz_context* ctx, const unsigned char* data, std::size_t size, int pixels, unsigned char* out,
              char* error, std::size_t error_size) {
    fz_buffer* buf = nullptr;
    fz_image* image = nullptr;
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    fz_var(buf);
    fz_var(image);
    fz_var(pix);
    fz_var(dev);
    fz_try(ctx) {
        buf = fz_new_buffer_from_copied_data(ctx, data, size);
        image = fz_new_image_from_svg(ctx, buf, nullptr, nullptr);
        pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), pixels, pixels, nullptr, 1, pixels * 4, out);
        fz_clear_pixmap(ctx, pix);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_fill_image(ctx, dev, image, fz_scale(static_cast<float>(pixels), static_cast<float>(pixels)), 1.0f,
                      fz_default_color_params);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_image(ctx, image);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        std::strncpy(error, fz_caught_message(ctx), error_size - 1);
        error[error_size - 1] = '\0';
    }
}

}  // namespace

std::expected<SvgImage, std::string> rasterize_svg(std::span<const std::uint8_t> svg, int pixels) {
    if (pixels < 1 || pixels > kMaxSvgPixels)
        return std::unexpected("an icon size must be 1 to " + std::to_string(kMaxSvgPixels) + " pixels");
    auto memory = std::make_unique<detail::InterpreterMemory>();
    memory->limit = kSvgMemory;
    fz_context* ctx = detail::new_interpreter_context(memory.get());
    if (!ctx) return std::unexpected("out of memory");
    fz_set_error_callback(ctx, quiet, nullptr);
    fz_set_warning_callback(ctx, quiet, nullptr);
    SvgImage image{pixels, pixels, std::vector<std::uint8_t>(static_cast<std::size_t>(pixels) * pixels * 4)};
    char error[256] = "";
    draw_svg(ctx, svg.data(), svg.size(), pixels, image.rgba.data(), error, sizeof error);
    fz_drop_context(ctx);
    if (error[0] != '\0') return std::unexpected(std::string(error));
    return image;
}

}  // namespace qw::render
