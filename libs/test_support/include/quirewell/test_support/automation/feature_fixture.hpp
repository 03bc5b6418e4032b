// A server under a scratch root with small text documents, for the feature tool tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quirewell/test_support/automation/fixtures.hpp"
#include "quirewell/test_support/automation/tool_calls.hpp"
#include "quirewell/automation/server.hpp"

namespace qw::automation::test {

// One page per entry, Letter size; each line of an entry is drawn in Helvetica 14, 20 points apart.
inline std::string text_pdf(const std::vector<std::string>& pages, std::string_view page_extra = {}) {
    // Objects 1 to 3 are the catalog, page tree and font, and page i takes 4 + 2i with its content
    // stream right after. Two pages give Kids "4 0 R 6 0 R " and streams 5 and 7.
    qw::testing::PdfBuilder b;
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) kids += fmt::format("{} 0 R ", 4 + 2 * i);
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
    b.add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::string content;
        double y = 700;
        std::size_t start = 0;
        // The <= lets an empty entry still draw one empty line. For "a\nb" (size 3) start goes 0,
        // 2, 4 and the loop ends after two lines; a trailing newline adds an empty last line.
        while (start <= pages[i].size()) {
            std::size_t end = pages[i].find('\n', start);
            if (end == std::string::npos) end = pages[i].size();
            // Each BT resets the text matrix, so Td is an absolute position here. The text goes in
            // unescaped, so callers must escape backslashes and unbalanced parentheses themselves.
            content += fmt::format("BT /F1 14 Tf 72 {} Td ({}) Tj ET\n", y, pages[i].substr(start, end - start));
            y -= 20;
            start = end + 1;
        }
        const auto n = static_cast<std::uint32_t>(4 + 2 * i);
        // page_extra lands inside the page dictionary, so it must be whole key and value pairs.
        b.add(n, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} 0 R "
                             "/Resources << /Font << /F1 3 0 R >> >> {} >>",
                             n + 1, page_extra));
        b.add(n + 1, fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content));
    }
    return b.build();
}

class FeatureTest : public ToolCallTest {
protected:
    void SetUp() override {
        root = scratch_folder("qw-feature");
        server.root = root;
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    void put(const std::string& name, const std::string& data) { qw::testing::write_file((root / name).string(), data); }

    // Opens a new file holding `pdf`; the document's id.
    std::int64_t open(const std::string& pdf, const std::string& name = "a.pdf") {
        // Reusing a name overwrites the earlier file. A failed open is reported without stopping
        // the test, and the id is then 0.
        put(name, pdf);
        auto opened = call("doc_open", {{"path", name}});
        EXPECT_TRUE(opened) << (opened ? "" : opened.error().fmt());
        return opened ? (*opened)["doc"].get<std::int64_t>() : 0;
    }

    // The lookup result is dereferenced directly, so id must belong to a document open in this
    // session.
    engine::OpenDocument& document(std::int64_t id) { return *server.session.find(static_cast<engine::DocId>(id)); }
    std::size_t undo_depth(std::int64_t id) {
        const auto& doc = document(id);
        // A document without an edit state counts as depth 0.
        return doc.edit_state() ? doc.edit_state()->undo.size() : 0;
    }

    std::filesystem::path root;
};

}  // namespace qw::automation::test
