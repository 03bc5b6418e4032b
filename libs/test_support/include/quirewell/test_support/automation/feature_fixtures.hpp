// Documents with text, rotations and annotations for the comment and link tool tests, and a
// server confined to a scratch folder with a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quirewell/test_support/automation/fixtures.hpp"
#include "quirewell/test_support/automation/tool_calls.hpp"
#include "quirewell/automation/server.hpp"

namespace qw::automation::test {

// One page to build; the sizes are in points and describe the page before /Rotate is applied.
struct PageSpec {
    std::vector<std::string> lines;        // drawn from the top in 12-point Helvetica, 20 points apart
    int rotate = 0;
    std::vector<std::string> annotations;  // annotation dictionaries, in /Annots order
    double width = 612, height = 792;
};

// Backslash-escapes the characters that delimit or escape a PDF literal string, so "f(x)" becomes
// "f\(x\)" and unbalanced parentheses can't end the string early.
inline std::string escape_pdf_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

inline std::string text_pdf(const std::vector<PageSpec>& pages) {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string kids;
    // Numbers are handed out as the pages are walked, since annotation counts vary: a first page
    // with two annotations takes 10 (page), 11 (content), 12 and 13, and the next page starts at
    // 14. Starting at 10 keeps clear of the fixed objects 1 to 3.
    std::uint32_t next = 10;
    for (const PageSpec& page : pages) {
        const std::uint32_t page_number = next++;
        const std::uint32_t content_number = next++;
        std::string content;
        // The first baseline sits 72 points below the top edge, at 720 for the default height, so
        // it follows a custom height.
        double y = page.height - 72;
        for (const std::string& line : page.lines) {
            content += fmt::format("BT /F1 12 Tf 72 {} Td ({}) Tj ET\n", y, escape_pdf_text(line));
            y -= 20;
        }
        b.add(content_number, fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content));
        std::string annots;
        for (const std::string& annotation : page.annotations) {
            const std::uint32_t n = next++;
            b.add(n, annotation);
            // References are appended in input order, so an annotation's index in the spec is also
            // its index in /Annots.
            annots += fmt::format("{} 0 R ", n);
        }
        b.add(page_number,
              fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Rotate {} /Contents {} 0 R "
                          "/Resources << /Font << /F1 3 0 R >> >> /Annots [{}] >>",
                          page.width, page.height, page.rotate, content_number, annots));
        kids += fmt::format("{} 0 R ", page_number);
    }
    // The page tree is added last because its Kids are known only once the loop has numbered each
    // page.
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
    return b.build();
}

// A server confined to a scratch folder, dated 2023-11-14 22:13:20 UTC.
class DatedFeatureTest : public ToolCallTest {
protected:
    void SetUp() override {
        dir = scratch_folder("qw-feature");
        server.root = dir;
        // A constant clock lets tests compare the dates the server writes with exact values.
        server.session.hooks.clock = [] { return std::int64_t{1'700'000'000}; };
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void put(const std::string& name, const std::string& data) { testing::write_file((dir / name).string(), data); }

    // Writes the file and opens it; its id.
    std::int64_t open(const std::string& name, const std::string& data) {
        put(name, data);
        // A failed call is recorded as a test failure by ok; 0 is the fallback for a result object
        // without "doc".
        return ok("doc_open", {{"path", name}}).value("doc", std::int64_t{0});
    }

    // Read-only view of an open document; the id must be one the session still holds, as the
    // lookup is dereferenced directly.
    const engine::OpenDocument& document(std::int64_t id) { return *server.session.find(static_cast<engine::DocId>(id)); }

    std::filesystem::path dir;
};

}  // namespace qw::automation::test
