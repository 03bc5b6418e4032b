// Running independent tools over files the tests write.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quirewell/redact/redact.hpp"

namespace qw::redact::testing {

inline std::string run_tool(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

inline std::string write_temp(const std::string& tag, const std::vector<std::uint8_t>& bytes) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("qw-redact-" + tag + "-" + std::to_string(::getpid()) + ".pdf");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

struct Pixmap {
    int width = 0, height = 0;
    std::string rgb;
};

// The first page drawn by mutool at 72 dpi.
inline std::optional<Pixmap> draw(const std::string& path) {
    auto pnm = run_tool("mutool draw -q -r 72 -c rgb -F pnm -o - " + path + " 2>/dev/null");
    Pixmap p;
    int max = 0, consumed = 0;
    if (std::sscanf(pnm.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &max, &consumed) != 3) return std::nullopt;
    p.rgb = pnm.substr(static_cast<std::size_t>(consumed) + 1);
    if (p.rgb.size() != static_cast<std::size_t>(p.width * p.height * 3)) return std::nullopt;
    return p;
}

struct PixelDifference {
    std::size_t outside = 0;  // pixels that differ more than a pixel away from every area
    std::size_t inside = 0;   // pixels that differ under an area or next to one
};

// Compares two drawings of a page whose height in points is their height in pixels.
inline PixelDifference compare_pixels(const Pixmap& before, const Pixmap& after, std::span<const Area> areas) {
    PixelDifference d;
    for (int y = 0; y < before.height; ++y) {
        for (int x = 0; x < before.width; ++x) {
            const std::size_t at = static_cast<std::size_t>((y * before.width + x) * 3);
            const bool same = before.rgb.compare(at, 3, after.rgb, at, 3) == 0;
            // Pixel (x, y) covers page space x..x+1, (height - y - 1)..(height - y); one pixel of margin.
            const double px = x + 0.5, py = before.height - y - 0.5;
            bool near_area = false;
            for (const auto& a : areas)
                near_area = near_area || (px > a.x0 - 1.5 && px < a.x1 + 1.5 && py > a.y0 - 1.5 && py < a.y1 + 1.5);
            if (!same) ++(near_area ? d.inside : d.outside);
        }
    }
    return d;
}

// Draws two files of one page of the same size and compares them; none when either does not draw.
inline std::optional<PixelDifference> compare_drawings(const std::string& before_path, const std::string& after_path,
                                                       std::span<const Area> areas) {
    const auto before = draw(before_path), after = draw(after_path);
    if (!before || !after || before->width != after->width || before->height != after->height) return std::nullopt;
    return compare_pixels(*before, *after, areas);
}

}  // namespace qw::redact::testing
