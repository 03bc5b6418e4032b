// Damaged page trees and cross-reference chains: the file opens with the pages other readers find,
// says what was repaired, gives each page's text and takes a rotation of its last page.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "quirewell/cos/document.hpp"
#include "session_fixture.hpp"

namespace qw::engine::testing {
namespace {

constexpr std::string_view kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

std::string content(const std::string& word) {
    const std::string text = fmt::format("BT /F1 24 Tf 20 100 Td ({}) Tj ET", word);
    return fmt::format("<< /Length {} >>\nstream\n{}\nendstream", text.size(), text);
}

// Pages 5, 6 and 7 under a node whose kid names its grandparent, the root.
std::string kid_naming_its_grandparent() {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 3 /MediaBox [0 0 200 200] /Resources << /Font << /F1 9 0 R >> >> >>");
    b.add(3, "<< /Type /Pages /Kids [4 0 R] /Count 2 /Parent 2 0 R >>");
    b.add(4, "<< /Type /Pages /Kids [5 0 R 2 0 R 6 0 R] /Count 2 /Parent 3 0 R >>");
    b.add(5, "<< /Type /Page /Parent 4 0 R /Contents 10 0 R >>");
    b.add(6, "<< /Type /Page /Parent 4 0 R /Contents 11 0 R >>");
    b.add(7, "<< /Type /Page /Parent 2 0 R /Contents 12 0 R >>");
    b.add(9, std::string(kFont));
    b.add(10, content("alpha"));
    b.add(11, content("beta"));
    b.add(12, content("gamma"));
    return b.build();
}

// One page below 100,000 inner nodes; it inherits its box and resources from the root.
std::string hundred_thousand_levels() {
    constexpr std::uint32_t kLevels = 100'000;
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> >> >>");
    b.add(4, std::string(kFont));
    b.add(5, content("deep"));
    constexpr std::uint32_t kFirst = 10;
    b.add(3, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 /Parent 2 0 R >>", kFirst));
    for (std::uint32_t n = kFirst; n < kFirst + kLevels - 2; ++n)
        b.add(n, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 /Parent {} 0 R >>", n + 1,
                             n == kFirst ? 3 : n - 1));
    const std::uint32_t page = kFirst + kLevels - 2;
    b.add(page, fmt::format("<< /Type /Page /Parent {} 0 R /Contents 5 0 R >>", page - 1));
    return b.build();
}

// Two pages, then an appended section that replaces the first page's text and names itself as /Prev:
// the older section, and with it the page tree, is only found through the object headers.
std::string looping_prev_chain() {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>");
    b.add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>");
    b.add(5, content("old"));
    b.add(6, content("second"));
    b.add(7, std::string(kFont));
    std::string pdf = b.build();
    const std::size_t redefined = pdf.size();
    pdf += "5 0 obj\n" + content("first") + "\nendobj\n";
    const std::size_t xref = pdf.size();
    pdf += fmt::format("xref\n5 1\n{:010} 00000 n \ntrailer\n<< /Size 8 /Root 1 0 R /Prev {} >>\nstartxref\n{}\n%%EOF\n",
                       redefined, xref, xref);
    return pdf;
}

std::string page_text(OpenDocument& doc, std::uint64_t page) {
    render::PageJob job;
    job.kind = render::JobKind::Text;
    job.page_index = page;
    doc.render_handle().submit({job});
    for (int i = 0; i < 6000; ++i) {
        if (auto result = doc.render_handle().poll()) {
            if (result->error) return "error: " + result->error->message;
            return result->text ? result->text->range_text(0, result->text->size()) : "";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "no answer";
}

bool any_starts_with(const std::vector<std::string>& lines, std::string_view start) {
    for (const std::string& line : lines)
        if (line.starts_with(start)) return true;
    return false;
}

TEST(DamagedFiles, OpenWithThePagesOthersFindAndTakeEdits) {
    struct Case {
        const char* name;
        std::string pdf;
        std::vector<std::string> words;  // one per page
        std::string_view repair;         // the start of a line the repairs list must hold
        // qpdf --check refuses a tree that still loops and overflows its stack on 100,000 levels,
        // the input as well as the saved file.
        bool qpdf_checks = true;
    };
    const Case cases[] = {
        {"grandparent", kid_naming_its_grandparent(), {"alpha", "beta", "gamma"}, "page tree loop: object 2 0 R", false},
        {"deep", hundred_thousand_levels(), {"deep"}, "", false},
        {"prev loop", looping_prev_chain(), {"first", "second"}, "cross-reference chain loops at offset", true},
        // RC4 with a /Length no key can have, opened with the empty password.
        {"impossible key length", read_file(std::string(QW_SOURCE_DIR) + "/fuzz/seeds/loader_fuzz/impossible-key-length.pdf"),
         {"Hello"}, "", true},
        // The last page sits after a cross-reference stream stored inside an object stream without
        // /Length; the interpreter draws it from a copy that stores it as the object layer read it.
        {"cross-reference stream in an object stream",
         read_file(std::string(QW_SOURCE_DIR) + "/fuzz/seeds/loader_fuzz/xref-stream-inside-object-stream.pdf"),
         {"one", "two", "three"}, "the data of stream object 10 runs on past the cross-reference stream", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (have_tool("qpdf")) {
            int status = 0;
            const std::string count = tool_on(c.pdf, "qpdf --show-npages {} 2>/dev/null", &status);
            EXPECT_EQ(std::stoul("0" + count), c.words.size()) << "qpdf";
        }
        Session s;
        auto id = s.open(c.name, std::nullopt, shared(c.pdf), std::nullopt);
        ASSERT_TRUE(id) << render::to_string(id.error());
        OpenDocument& doc = *s.find(*id);
        ASSERT_TRUE(doc.edit_state()) << doc.read_only_reason().value_or("");
        ASSERT_EQ(doc.pages().size(), c.words.size());
        if (!c.repair.empty()) {
            EXPECT_TRUE(any_starts_with(doc.repair_notes(), c.repair));
        }
        for (std::size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(page_text(doc, i), c.words[i]) << "page " << i + 1;

        const std::uint64_t last = c.words.size() - 1;
        ASSERT_TRUE(s.apply(*id, RotatePages{{last}, 90}));
        EXPECT_EQ(doc.pages().back().rotation, 90);
        TempDir dir;
        auto saved = s.save_copy(*id, dir.file("out.pdf"), SaveMode::Full);
        ASSERT_TRUE(saved) << to_string(saved.error());
        Session again;
        auto reopened = again.open("out", std::nullopt, shared(read_file(dir.file("out.pdf"))), std::nullopt);
        ASSERT_TRUE(reopened);
        OpenDocument& back = *again.find(*reopened);
        ASSERT_EQ(back.pages().size(), c.words.size());
        EXPECT_EQ(back.pages().back().rotation, 90);
        for (std::size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(page_text(back, i), c.words[i]) << "saved page " << i + 1;
        if (c.qpdf_checks && have_tool("qpdf")) {
            int status = 0;
            run_capture(fmt::format("qpdf --check '{}' >/dev/null 2>&1", dir.file("out.pdf")), &status);
            EXPECT_EQ(status, 0) << "qpdf --check";
        }
    }
}

}  // namespace
}  // namespace qw::engine::testing
