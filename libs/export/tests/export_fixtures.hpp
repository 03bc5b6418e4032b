// Small pages and tool helpers for the export tests.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quirewell/export/layout.hpp"

namespace qw::export_::testing {

inline TextItem text(std::string s, double x0, double top, double x1, double size = 10, bool bold = false,
                     bool italic = false) {
    return TextItem{std::move(s), x0, top - size * 1.2, x1, top, size, bold, italic};
}

inline Page page_of(std::vector<TextItem> texts, std::vector<ImageItem> images = {}) {
    return Page{std::move(texts), std::move(images), 612, 792};
}

// A grid of cells: each row holds one item per column position, 20 pt apart vertically.
inline Page grid(std::vector<double> columns, int rows, double width = 40) {
    std::vector<TextItem> items;
    for (int r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns.size(); ++c)
            items.push_back(text("r" + std::to_string(r) + "c" + std::to_string(c), columns[c], 700 - 20 * r,
                                 columns[c] + width));
    return page_of(std::move(items));
}

inline std::filesystem::path temp_file(const std::string& name, const void* data, std::size_t size) {
    const auto path = std::filesystem::temp_directory_path() / ("qw-export-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// Runs a command; returns its exit status and fills `output` with stdout and stderr.
inline int run(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = ::pclose(pipe);
    if (output) *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qw::export_::testing
