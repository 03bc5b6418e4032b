// A server confined to a scratch folder, with PDF files made by the test, for the tool tests.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quirewell/test_support/automation/fixtures.hpp"
#include "quirewell/test_support/automation/tool_calls.hpp"
#include "quirewell/automation/server.hpp"

namespace qw::automation::test {

// One page of a text document: its lines drawn top-down from (x, y), and its /Rotate.
struct TextPage {
    std::vector<std::string> lines;
    int rotate = 0;
    double x = 72, y = 720;
};

// Letter pages in Helvetica 12 with 14-point line spacing; text is written as a literal string.
inline std::string text_pdf(const std::vector<TextPage>& pages) {
    testing::PdfBuilder b;
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) kids += fmt::format("{} 0 R ", 10 + 2 * i);
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
    b.add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const TextPage& page = pages[i];
        std::string content = fmt::format("BT /F1 12 Tf 14 TL {} {} Td", page.x, page.y);
        for (const std::string& line : page.lines) content += fmt::format(" ({}) Tj T*", line);
        content += " ET";
        const auto n = static_cast<std::uint32_t>(10 + 2 * i);
        b.add(n, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate {} /Contents {} 0 R "
                             "/Resources << /Font << /F1 3 0 R >> >> >>",
                             page.rotate, n + 1));
        b.add(n + 1, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    }
    return b.build();
}

// `count` pages, page n reading "Page n" and "alpha beta".
inline std::string numbered_pdf(int count) {
    std::vector<TextPage> pages;
    for (int i = 1; i <= count; ++i) pages.push_back({{fmt::format("Page {}", i), "alpha beta"}});
    return text_pdf(pages);
}

// One page (`media`: the MediaBox numbers) drawing an RGB image /Im1 of width × height with the
// matrix `place`.
inline std::string image_pdf(int width, int height, const std::string& samples, std::string_view place,
                             std::string_view media) {
    const std::string content = fmt::format("q {} cm /Im1 Do Q", place);
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [{}] /Contents 4 0 R "
                         "/Resources << /XObject << /Im1 5 0 R >> >> >>",
                         media));
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    b.add(5, fmt::format("<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 /Length {} >>\nstream\n{}\nendstream",
                         width, height, samples.size(), samples));
    return b.build();
}

class ToolTest : public ToolCallTest {
protected:
    void SetUp() override {
        dir = scratch_folder("qw-tools");
        root = dir / "r";
        std::filesystem::create_directories(root);
        server.root = root;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void put(const std::string& name, const std::string& data) { testing::write_file((root / name).string(), data); }

    Result<ToolResult> raw(std::string_view tool, json args) { return server.call_tool(tool, std::move(args)); }

    // Writes the file and opens it; the document id.
    std::int64_t open(const std::string& name, const std::string& data, std::optional<std::string> password = {}) {
        put(name, data);
        json args{{"path", name}};
        if (password) args["password"] = *password;
        return ok("doc_open", args).value("doc", std::int64_t{0});
    }

    std::filesystem::path dir, root;
};

}  // namespace qw::automation::test
