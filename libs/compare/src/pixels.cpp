/*
 * Compares two RGBA buffers and returns boxes, in the first image's pixels, around the regions
 * that differ. A first pass maps pixels of the first image to the second by integer scaling and
 * marks the grid cell of those that differ; a second pass floods outward from marked cells and
 * turns each group into one box. The scan for starting cells runs in row-major order, which fixes
 * the order of the boxes.
 */
#include <algorithm>
#include <cstdlib>

#include "quirewell/compare/compare.hpp"

namespace qw::compare {

std::vector<PixelRect> diff_pixels(const Image& first, const Image& second, std::uint8_t threshold) {
    std::vector<PixelRect> rects;
    if (first.width == 0 || first.height == 0 || second.width == 0 || second.height == 0) return rects;
    const std::uint64_t w = first.width, h = first.height, w2 = second.width, h2 = second.height;
    // Only pixels the first buffer holds can differ, so the grid and the walk cover those alone:
    // dimensions larger than the buffer cost nothing.
    const std::uint64_t len1 = first.pixels.size(), len2 = second.pixels.size();
    const std::uint64_t held = len1 / 4;
    // Rounds up to take in a partly held last row: 300 bytes at width 10 hold 75 pixels, so used_h
    // is (75 + 9) / 10 = 8.
    const std::uint64_t used_w = std::min(w, held), used_h = std::min(h, (held + w - 1) / w);
    if (used_w == 0 || used_h == 0) return rects;
    const std::uint64_t cols = (used_w + kCellSize - 1) / kCellSize, rows = (used_h + kCellSize - 1) / kCellSize;
    std::vector<std::uint8_t> marked(cols * rows, 0);

    const std::uint8_t* p1 = first.pixels.data();
    const std::uint8_t* p2 = second.pixels.data();
    // Pixel indexes are compared with what each buffer holds; 4 x index could pass 64 bits.
    const std::uint64_t held2 = len2 / 4;
    std::vector<std::uint64_t> column2(used_w);
    // Rounds down, and x below w keeps the result below w2: from width 40 to 20, column 33 reads
    // column 16.
    for (std::uint64_t x = 0; x < used_w; ++x) column2[x] = x * w2 / w;
    for (std::uint64_t y = 0; y < used_h; ++y) {
        const std::uint64_t y2 = y * h2 / h;
        std::uint8_t* cell_row = &marked[(y / kCellSize) * cols];
        for (std::uint64_t x = 0; x < used_w; ++x) {
            const std::uint64_t i1 = y * w + x, i2 = y2 * w2 + column2[x];
            if (i1 >= held || i2 >= held2) continue;
            const std::uint8_t* a = p1 + 4 * i1;
            const std::uint8_t* b = p2 + 4 * i2;
            // The bytes promote to int, so a difference may be negative before abs. Alpha, a[3],
            // is not compared, and a difference equal to the threshold does not count.
            if (std::abs(a[0] - b[0]) > threshold || std::abs(a[1] - b[1]) > threshold ||
                std::abs(a[2] - b[2]) > threshold)
                cell_row[x / kCellSize] = 1;
        }
    }

    std::vector<std::uint8_t> visited(marked.size(), 0);
    std::vector<std::uint64_t> stack;
    for (std::uint64_t start = 0; start < marked.size(); ++start) {
        if (!marked[start] || visited[start]) continue;
        // Set on pushing rather than popping, so no cell enters the stack twice.
        visited[start] = 1;
        stack.push_back(start);
        std::uint64_t min_c = start % cols, max_c = min_c, min_r = start / cols, max_r = min_r;
        while (!stack.empty()) {
            const std::uint64_t cell = stack.back();
            stack.pop_back();
            const std::uint64_t r = cell / cols, c = cell % cols;
            min_c = std::min(min_c, c), max_c = std::max(max_c, c);
            min_r = std::min(min_r, r), max_r = std::max(max_r, r);
            // The indexes are unsigned, so the lower bound is tested before subtracting; otherwise
            // it would wrap near row 0.
            const std::uint64_t r0 = r >= kGroupReach ? r - kGroupReach : 0, r1 = std::min(rows - 1, r + kGroupReach);
            const std::uint64_t c0 = c >= kGroupReach ? c - kGroupReach : 0, c1 = std::min(cols - 1, c + kGroupReach);
            for (std::uint64_t nr = r0; nr <= r1; ++nr)
                for (std::uint64_t nc = c0; nc <= c1; ++nc) {
                    const std::uint64_t n = nr * cols + nc;
                    if (marked[n] && !visited[n]) {
                        visited[n] = 1;
                        stack.push_back(n);
                    }
                }
        }
        // x1 and y1 are exclusive and clipped, since the last cell may stick out of the image.
        rects.push_back({static_cast<std::uint32_t>(kCellSize * min_c), static_cast<std::uint32_t>(kCellSize * min_r),
                         static_cast<std::uint32_t>(std::min(w, kCellSize * max_c + kCellSize)),
                         static_cast<std::uint32_t>(std::min(h, kCellSize * max_r + kCellSize))});
    }
    return rects;
}

}  // namespace qw::compare
