// Small documents, picture files and saved copies for the picture and protection tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include <fmt/format.h>

#include "quirewell/test_support/documents.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/cos/document.hpp"

namespace qw::engine::fixture {

using qw::testing::PdfBuilder;

using qw::testing::load;

// A document of `count` pages of the given size.
inline std::string pages_pdf(std::size_t count, double width = 612, double height = 792) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < count; ++i) {
        const auto number = static_cast<std::uint32_t>(3 + i);
        kids += fmt::format("{} 0 R ", number);
        b.add(number, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] >>", width, height));
    }
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, count));
    return b.build();
}

inline cos::SharedBytes shared(const std::string& s) { return qw::testing::shared(s); }
inline cos::SharedBytes shared(std::vector<std::uint8_t> b) {
    return std::make_shared<const qw::cos::ByteBlock>(std::move(b));
}

inline void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

// The marker segments of a baseline JPEG of the given pixel size (no density: 72 dots per inch),
// enough for embedding, not for decoding.
inline std::vector<std::uint8_t> jpeg_header(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> b{0xFF, 0xD8};
    auto segment = [&](std::uint8_t code, const std::vector<std::uint8_t>& payload) {
        b.push_back(0xFF);
        b.push_back(code);
        put16(b, static_cast<std::uint32_t>(payload.size() + 2));
        b.insert(b.end(), payload.begin(), payload.end());
    };
    std::vector<std::uint8_t> frame{8};
    put16(frame, height);
    put16(frame, width);
    frame.insert(frame.end(), {1, 1, 0x11, 0});
    segment(0xC0, frame);
    segment(0xDA, {1, 1, 0, 0, 63, 0});
    b.insert(b.end(), {0x12, 0x34, 0xFF, 0xD9});
    return b;
}

// A whole file saved to a temporary path, removed at the end of the test.
class TempFile {
public:
    explicit TempFile(const std::vector<std::uint8_t>& bytes) {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() / fmt::format("qw-engine-{}-{}.pdf", ::getpid(), counter++);
        qw::testing::write_file(path_.string(), std::string(bytes.begin(), bytes.end()));
    }
    ~TempFile() { std::filesystem::remove(path_); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// The document saved in full.
inline std::vector<std::uint8_t> saved(const cos::Document& doc) {
    auto file = doc.save(cos::WriteOptions{});
    EXPECT_TRUE(file) << (file ? "" : cos::to_string(file.error()));
    return file ? file->joined() : std::vector<std::uint8_t>{};
}

// Standard output and error of a command; the exit status goes to *status.
inline std::string run(const std::string& command, int* status = nullptr) {
    return qw::testing::command_output(command + " 2>&1", status);
}

}  // namespace qw::engine::fixture
