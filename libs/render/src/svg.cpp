// SVG through the interpreter. Every MuPDF call sits inside fz_try in a function whose frame
// holds no C++ object.
#include "quirewell/render/svg.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interpreter_context.hpp"

// The interpreter's SVG handler alone: registering every handler would link its HTML engine too.
extern "C" fz_document_handler svg_document_handler;

namespace qw::render {

namespace {

void quiet(void*, const char*) {}

constexpr std::size_t kSvgMemory = std::size_t{64} << 20;  // a drawing and its one pixmap

// Draws into `out` (pixels × pixels × 4 bytes); the interpreter's message in `error` on failure.
void draw_svg(fz_context* ctx, const unsigned char* data, std::size_t size, int pixels, unsigned char* out,
              char* error, std::size_t error_size) {
    fz_buffer* buf = nullptr;
    fz_stream* stm = nullptr;
    fz_document* doc = nullptr;
    fz_page* page = nullptr;
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    fz_var(buf);
    fz_var(stm);
    fz_var(doc);
    fz_var(page);
    fz_var(pix);
    fz_var(dev);
    fz_try(ctx) {
        buf = fz_new_buffer_from_copied_data(ctx, data, size);
        stm = fz_open_buffer(ctx, buf);
        doc = fz_open_document_with_stream(ctx, "image/svg+xml", stm);
        page = fz_load_page(ctx, doc, 0);
        const fz_rect bounds = fz_bound_page(ctx, page);
        const float w = bounds.x1 - bounds.x0, h = bounds.y1 - bounds.y0;
        if (!(w > 0) || !(h > 0)) fz_throw(ctx, FZ_ERROR_GENERIC, "the drawing has no size");
        pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), pixels, pixels, nullptr, 1, pixels * 4, out);
        fz_clear_pixmap(ctx, pix);
        const fz_matrix fit = fz_concat(fz_translate(-bounds.x0, -bounds.y0), fz_scale(pixels / w, pixels / h));
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_page(ctx, page, dev, fit, nullptr);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
        fz_drop_document(ctx, doc);
        fz_drop_stream(ctx, stm);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        std::strncpy(error, fz_caught_message(ctx), error_size - 1);
        error[error_size - 1] = '\0';
    }
}

// The interpreter's path and point-list reader loops forever on a "+" sign ("M1 1L+2 3"). A sign
// is never needed there, so every "+" becomes a space, except in an exponent ("2e+1"), which it
// reads. Text content loses its "+" too; the drawings this entry serves have none.
std::vector<std::uint8_t> without_plus_signs(std::span<const std::uint8_t> svg) {
    std::vector<std::uint8_t> out(svg.begin(), svg.end());
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i] == '+' && !(i > 0 && (svg[i - 1] == 'e' || svg[i - 1] == 'E'))) out[i] = ' ';
    return out;
}

// The interpreter brings a rotation into 0..360 by adding or taking 360 at a time, which never
// ends for a huge or infinite angle. Each "rotate(" angle is written already reduced.
std::vector<std::uint8_t> with_reduced_rotations(std::vector<std::uint8_t> svg) {
    constexpr std::string_view kRotate = "rotate";
    auto is_number_char = [](std::uint8_t c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    };
    auto is_space = [](std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; };
    std::vector<std::uint8_t> out;
    out.reserve(svg.size());
    std::size_t i = 0;
    while (i < svg.size()) {
        if (svg.size() - i < kRotate.size() || std::memcmp(&svg[i], kRotate.data(), kRotate.size()) != 0) {
            out.push_back(svg[i++]);
            continue;
        }
        std::size_t at = i + kRotate.size();
        while (at < svg.size() && is_space(svg[at])) ++at;
        if (at >= svg.size() || svg[at] != '(') {
            out.insert(out.end(), svg.begin() + static_cast<std::ptrdiff_t>(i), svg.begin() + static_cast<std::ptrdiff_t>(at));
            i = at;
            continue;
        }
        ++at;
        while (at < svg.size() && is_space(svg[at])) ++at;
        std::size_t end = at;
        while (end < svg.size() && is_number_char(svg[end])) ++end;
        out.insert(out.end(), svg.begin() + static_cast<std::ptrdiff_t>(i), svg.begin() + static_cast<std::ptrdiff_t>(at));
        const std::string token(svg.begin() + static_cast<std::ptrdiff_t>(at), svg.begin() + static_cast<std::ptrdiff_t>(end));
        const double angle = std::strtod(token.c_str(), nullptr);
        if (std::isfinite(angle) && std::fabs(angle) < 360) {
            out.insert(out.end(), token.begin(), token.end());
        } else {
            char reduced[32];
            std::snprintf(reduced, sizeof reduced, "%.6g", std::isfinite(angle) ? std::fmod(angle, 360.0) : 0.0);
            out.insert(out.end(), reduced, reduced + std::strlen(reduced));
        }
        i = end;
    }
    return out;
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
    fz_register_document_handler(ctx, &svg_document_handler);
    SvgImage image{pixels, pixels, std::vector<std::uint8_t>(static_cast<std::size_t>(pixels) * pixels * 4)};
    char error[256] = "";
    const std::vector<std::uint8_t> safe = with_reduced_rotations(without_plus_signs(svg));
    draw_svg(ctx, safe.data(), safe.size(), pixels, image.rgba.data(), error, sizeof error);
    fz_drop_context(ctx);
    if (error[0] != '\0') return std::unexpected(std::string(error));
    return image;
}

}  // namespace qw::render
