// An application record on the real engine with a fake desktop and a scratch folder, and small
// documents to open in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fake_context.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "core/app.hpp"

namespace qw::ui::testing_support {

// A document whose page i has the width widths[i] (height 792), so pages can be told apart; the
// first page shows `text` in Helvetica when it is given.
inline std::string pdf_of_widths(const std::vector<int>& widths, const std::string& text = {}) {
    testing::PdfBuilder b;
    std::string kids;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const auto n = static_cast<std::uint32_t>(10 + i);
        kids += fmt::format("{} 0 R ", n);
        const std::string more = i == 0 && !text.empty() ? " /Resources << /Font << /F1 3 0 R >> >> /Contents 4 0 R" : "";
        b.add(n, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} 792]{} >>", widths[i], more));
    }
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, widths.size()));
    if (!text.empty()) {
        const std::string content = fmt::format("BT /F1 12 Tf 72 700 Td ({}) Tj ET", text);
        b.add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    }
    return b.build();
}

inline std::string pdf_of(std::size_t pages) { return pdf_of_widths(std::vector<int>(pages, 612)); }

inline const engine::OpenDocument& active(const App& app) {
    return *app.session.find(app.tabs.at(*app.active_tab).doc);
}

// The widths of the active document's pages.
inline std::vector<float> widths(const App& app) {
    std::vector<float> out;
    for (const render::PageInfo& p : active(app).pages()) out.push_back(p.size[0]);
    return out;
}

// qpdf --check passes, where qpdf is installed.
inline void expect_valid(const std::string& path) {
    if (!testing::have_tool("qpdf")) return;
    EXPECT_EQ(testing::run_status(fmt::format("qpdf --check '{}' >/dev/null", path)), 0) << path;
}

class AppInFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing::scratch_folder("qw-ui-app");
        app.context = &context;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes a file into the scratch folder; its path.
    std::string file(const std::string& name, const std::string& data) {
        const std::string path = (dir_ / name).string();
        testing::write_file(path, data);
        return path;
    }

    std::filesystem::path dir_;
    FakeContext context;
    App app;
};

}  // namespace qw::ui::testing_support
