// Small documents, temporary files and page renders for the session tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/session.hpp"

namespace qw::engine::testing {

using qw::testing::have_tool;
using qw::testing::PdfBuilder;
using qw::testing::read_file;
using qw::testing::shared;
using qw::testing::write_file;

inline std::string bytes_text(const cos::SharedBytes& bytes) { return std::string(bytes->begin(), bytes->end()); }

// A folder removed with everything in it when the test ends.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qw-engine-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

inline std::string run_capture(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int rc = ::pclose(pipe);
    if (status) *status = rc;
    return out;
}

// qpdf-encrypted copy of `pdf`; empty when qpdf is missing or fails.
inline std::string encrypt_with_qpdf(const std::string& pdf, const std::string& user, const std::string& owner,
                              const std::string& method_args) {
    if (!have_tool("qpdf")) return {};
    TempDir dir;
    write_file(dir.file("in.pdf"), pdf);
    int status = 0;
    run_capture(fmt::format("qpdf --allow-weak-crypto --encrypt '{}' '{}' {} -- '{}' '{}' 2>&1", user, owner, method_args,
                            dir.file("in.pdf"), dir.file("out.pdf")),
                &status);
    if (status != 0) return {};
    return read_file(dir.file("out.pdf"));
}

// Writes `bytes` to a scratch file and runs `command` on it ({} is the file's path).
inline std::string tool_on(const std::string& bytes, const std::string& command, int* status = nullptr) {
    TempDir dir;
    write_file(dir.file("t.pdf"), bytes);
    return run_capture(fmt::format(fmt::runtime(command), "'" + dir.file("t.pdf") + "'"), status);
}

// One page with a content stream; `extra` adds catalog entries.
inline std::string one_page(const std::string& content, const std::string& page_extra = "",
                            const std::string& catalog_extra = "", const std::string& trailer_extra = "") {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R " + page_extra + " >>");
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    b.trailer = "/Root 1 0 R " + trailer_extra;
    return b.build();
}

// Two layers: a red square drawn in group 5 (left), a blue one in group 6 (right).
inline std::string two_layers() {
    const std::string content =
        "/OC /L1 BDC 1 0 0 rg 10 10 80 80 re f EMC\n/OC /L2 BDC 0 0 1 rg 110 10 80 80 re f EMC";
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /Order [5 0 R 6 0 R] >> >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
          "/Resources << /Properties << /L1 5 0 R /L2 6 0 R >> >> >>");
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    b.add(5, "<< /Type /OCG /Name (Red) >>");
    b.add(6, "<< /Type /OCG /Name (Blue) >>");
    return b.build();
}

struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// Renders page 0 at 1 pixel per point through the document's render handle and reads one pixel
// (x, y from the top left).
inline std::optional<Pixel> render_pixel(OpenDocument& doc, std::uint32_t x, std::uint32_t y) {
    render::PageJob job;
    job.kind = render::JobKind::Render;
    job.scale = 1.0f;
    doc.render_handle().submit({job});
    // Waits for the workers; bounded so a broken pool fails the test instead of hanging it.
    for (int i = 0; i < 6000; ++i) {
        if (auto result = doc.render_handle().poll()) {
            if (result->error || result->width <= x || result->height <= y) return std::nullopt;
            const std::size_t at = (static_cast<std::size_t>(y) * result->width + x) * 4;
            return Pixel{result->pixels[at], result->pixels[at + 1], result->pixels[at + 2], result->pixels[at + 3]};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

inline bool is_red(const Pixel& p) { return p.a > 200 && p.r > 200 && p.g < 60 && p.b < 60; }
inline bool is_blue(const Pixel& p) { return p.a > 200 && p.b > 200 && p.r < 60 && p.g < 60; }

}  // namespace qw::engine::testing
