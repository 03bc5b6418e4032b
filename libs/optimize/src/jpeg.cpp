/*
 * Decodes and encodes JPEG data in memory with libjpeg, reporting failure as an empty optional.
 * The public functions check arguments, set up the libjpeg struct and its error manager, and
 * always destroy the struct afterwards; run_decode and run_encode do the work between those steps.
 * A libjpeg error there jumps back to their setjmp, and the ok flag, set only at the very end,
 * tells success from an abandoned run.
 */
#include "jpeg.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace qw::optimize::jpeg {
namespace {

// manager must stay the first member: libjpeg hands back only a pointer to it, and error_exit
// casts that pointer to the whole ErrorJump to reach the jump buffer.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default handler ends the process. The
// jump target is valid only while the function that called setjmp is still running.
void error_exit(j_common_ptr info) {
    auto* self = reinterpret_cast<ErrorJump*>(info->err);
    std::longjmp(self->jump, 1);
}

void silent(j_common_ptr, int) {}

// Errors jump back to the caller's setjmp; warnings about damaged data are not shown.
jpeg_error_mgr* jumping_errors(ErrorJump& error) {
    jpeg_error_mgr* manager = jpeg_std_error(&error.manager);
    manager->error_exit = error_exit;
    manager->emit_message = silent;
    return manager;
}

// Integer luma with weights that sum to 1000; the added 500 rounds to nearest. Pure red gives
// (76245 + 500) / 1000 = 76, and white stays 255.
std::uint8_t luma(int r, int g, int b) {
    return static_cast<std::uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
}

// Converts one decoded row of `in_components` channels to the wanted layout.
void convert_row(const std::uint8_t* in, int in_components, bool inverted_cmyk, std::uint8_t* out, int components,
                 std::size_t width) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* p = in + x * static_cast<std::size_t>(in_components);
        int r, g, b;
        if (in_components == 1) {
            r = g = b = p[0];
        } else if (in_components == 3) {
            r = p[0], g = p[1], b = p[2];
        } else {
            int c = p[0], m = p[1], y = p[2], k = p[3];
            // After this step 0 means no ink. Red stored inverted as 255, 0, 0, 255 becomes 0,
            // 255, 255, 0, and the formulas below give r = 255, g = 0, b = 0.
            if (inverted_cmyk) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            r = (255 - c) * (255 - k) / 255;
            g = (255 - m) * (255 - k) / 255;
            b = (255 - y) * (255 - k) / 255;
        }
        if (components == 1) {
            // Gray input is copied straight through; only colour input needs the luma formula.
            out[x] = in_components == 1 ? p[0] : luma(r, g, b);
        } else {
            out[3 * x] = static_cast<std::uint8_t>(r);
            out[3 * x + 1] = static_cast<std::uint8_t>(g);
            out[3 * x + 2] = static_cast<std::uint8_t>(b);
        }
    }
}

// Everything the decoder touches after setjmp lives here, outside the jump's reach.
struct DecodeState {
    jpeg_decompress_struct info{};
    ErrorJump error{};
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> row;
    bool ok = false;
};

// Fills s.out and sets s.ok, or returns early with ok still false. Cleanup is left to the caller,
// so a plain return is enough on each path.
void run_decode(DecodeState& s, std::span<const std::uint8_t> data, int components, std::uint64_t width,
                std::uint64_t height, std::uint64_t memory_limit) {
    // The first call returns 0 and goes on. An error in a later libjpeg call comes back here with
    // 1 and leaves. The vectors live in s because a jump over their destructors would be undefined
    // behaviour.
    if (setjmp(s.error.jump)) return;
    jpeg_mem_src(&s.info, data.data(), static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&s.info, TRUE) != JPEG_HEADER_OK) return;
    // The frame header decides before any sample memory is taken.
    if (s.info.image_width != width || s.info.image_height != height) return;
    const std::uint64_t image_bytes = width * height * static_cast<std::uint64_t>(components);
    if (image_bytes > memory_limit) return;
    // The output image is charged against the limit first and libjpeg is told to work within the
    // rest: with a limit of 100 MB and a 30 MB image, 70 MB remain.
    s.info.mem->max_memory_to_use = static_cast<long>(memory_limit - image_bytes);
    int in_components;
    // libjpeg can turn YCCK into CMYK but not into RGB, so both are read as four channels and
    // convert_row does the rest.
    bool cmyk = s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK;
    if (cmyk) {
        s.info.out_color_space = JCS_CMYK;
        in_components = 4;
    } else if (s.info.num_components == 1) {
        s.info.out_color_space = JCS_GRAYSCALE;
        in_components = 1;
    } else {
        s.info.out_color_space = JCS_RGB;
        in_components = 3;
    }
    // Works out the output layout without starting decompression, so a mismatch ends the run
    // before the buffers are sized. convert_row relies on in_components matching the real row
    // layout.
    jpeg_calc_output_dimensions(&s.info);
    if (s.info.output_width != width || s.info.output_height != height ||
        s.info.output_components != in_components)
        return;
    jpeg_start_decompress(&s.info);
    s.out.resize(image_bytes);
    s.row.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(in_components));
    while (s.info.output_scanline < s.info.output_height) {
        const std::size_t y = s.info.output_scanline;
        JSAMPROW rows[1] = {s.row.data()};
        if (jpeg_read_scanlines(&s.info, rows, 1) != 1) return;
        // Files with an Adobe marker conventionally store CMYK inverted, so the marker decides
        // whether convert_row flips the values.
        convert_row(s.row.data(), in_components, cmyk && s.info.saw_Adobe_marker, s.out.data() + y * width * components,
                    components, static_cast<std::size_t>(width));
    }
    jpeg_finish_decompress(&s.info);
    s.ok = true;
}

struct EncodeState {
    jpeg_compress_struct info{};
    ErrorJump error{};
    // Must start out null with size 0, which makes jpeg_mem_dest allocate the output buffer
    // itself.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool ok = false;
};

void run_encode(EncodeState& s, std::span<const std::uint8_t> samples, int components, std::uint32_t width,
                std::uint32_t height, int quality) {
    if (setjmp(s.error.jump)) return;
    jpeg_mem_dest(&s.info, &s.buffer, &s.size);
    s.info.image_width = width;
    s.info.image_height = height;
    s.info.input_components = components;
    s.info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Needs in_color_space to be set already, and resets the other parameters, so the quality,
    // sampling and density settings have to follow it.
    jpeg_set_defaults(&s.info);
    jpeg_set_quality(&s.info, quality, TRUE);
    s.info.optimize_coding = FALSE;
    s.info.write_JFIF_header = TRUE;
    s.info.density_unit = 0;
    s.info.X_density = 1;
    s.info.Y_density = 1;
    // The colour defaults would halve the chroma resolution; 1x1 for each component keeps it full.
    for (int c = 0; c < s.info.num_components; ++c) {
        s.info.comp_info[c].h_samp_factor = 1;
        s.info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&s.info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
    while (s.info.next_scanline < s.info.image_height) {
        // libjpeg's row type is not const, but the compressor only reads from the row.
        JSAMPROW rows[1] = {const_cast<JSAMPLE*>(samples.data() + s.info.next_scanline * stride)};
        jpeg_write_scanlines(&s.info, rows, 1);
    }
    jpeg_finish_compress(&s.info);
    s.ok = true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> data, int components,
                                                std::uint64_t width, std::uint64_t height,
                                                std::uint64_t memory_limit) {
    if (data.empty() || width == 0 || height == 0 || (components != 1 && components != 3)) return std::nullopt;
    DecodeState s;
    s.info.err = jumping_errors(s.error);
    jpeg_create_decompress(&s.info);
    run_decode(s, data, components, width, height, memory_limit);
    jpeg_destroy_decompress(&s.info);
    if (!s.ok) return std::nullopt;
    // s.out may hold a partly written image after an error, which is why ok is tested before it is
    // handed out.
    return std::move(s.out);
}

std::optional<std::vector<std::uint8_t>> encode(std::span<const std::uint8_t> samples, int components,
                                                std::uint32_t width, std::uint32_t height, int quality) {
    if (width == 0 || height == 0 || (components != 1 && components != 3)) return std::nullopt;
    // run_encode walks the samples by stride without bounds checks, so the length has to be exact.
    if (samples.size() != static_cast<std::uint64_t>(width) * height * static_cast<std::uint64_t>(components))
        return std::nullopt;
    EncodeState s;
    s.info.err = jumping_errors(s.error);
    jpeg_create_compress(&s.info);
    run_encode(s, samples, components, width, height, quality);
    jpeg_destroy_compress(&s.info);
    std::optional<std::vector<std::uint8_t>> result;
    if (s.ok && s.buffer) result.emplace(s.buffer, s.buffer + s.size);
    std::free(s.buffer);
    return result;
}

}  // namespace qw::optimize::jpeg
