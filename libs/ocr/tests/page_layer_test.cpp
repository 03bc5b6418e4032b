/*
 * Checks that recognised text can be added to the pages of an existing document without losing
 * what they had. A small document built in memory receives three layers, and its content streams
 * and fonts are then inspected as objects. Where qpdf and pdftotext are installed, the saved file
 * must also pass the one and give up both old and new text to the other.
 */
#include <filesystem>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/ocr/page_layer.hpp"
#include "quirewell/pagetree/pagetree.hpp"

using namespace qw;
namespace fs = std::filesystem;

namespace {

// Page 1 has its own content by reference, page 2 none; fonts are inherited from the tree.
cos::Document two_pages() {
    qw::testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The font is defined on this node alone and both pages inherit it. The test looks this object
    // up again by its number, 2, so the numbering matters.
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /Font << /F1 6 0 R >> >> >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>");
    b.add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    const std::string content = "BT /F1 12 Tf 72 72 Td (Own) Tj ET";
    b.add(5, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
    b.add(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    auto doc = cos::Document::load(qw::testing::shared(b.build()));
    EXPECT_TRUE(doc);
    return std::move(*doc);
}

// Lists a page's content streams in order by their QWMark name, with "own" for a stream that has
// none. The page must have a Contents entry; one that is not an array yields a text that matches
// no expected list.
std::vector<std::string> marks_of_contents(const cos::Document& doc, std::size_t page) {
    const auto pages = pagetree::list_pages(doc);
    std::vector<std::string> out;
    const cos::Array* items = pages.at(page).dictionary.get("Contents")->as_array();
    if (!items) return {"not an array"};
    for (const cos::Object& item : *items) {
        auto stream = doc.lookup(item);
        const cos::Object* mark = stream->dict() ? stream->dict()->get("QWMark") : nullptr;
        out.push_back(mark && mark->as_name() ? mark->as_name()->bytes : "own");
    }
    return out;
}

}  // namespace

TEST(PageLayer, WrapsOnceAndDefinesTheFont) {
    cos::Document doc = two_pages();
    // The box starts at (300, 400) and is 120 wide and 20 high, well away from the page's own text
    // at (72, 72).
    const ocr::PlacedWord word{"Searchable", {300, 400}, {120, 0}, {0, 20}};
    ASSERT_TRUE(ocr::add_text_layer(doc, 0, {&word, 1}));
    ASSERT_TRUE(ocr::add_text_layer(doc, 0, {&word, 1}));
    ASSERT_TRUE(ocr::add_text_layer(doc, 1, {&word, 1}));
    // The first call puts the page's own stream between two Wrap streams and adds its layer after
    // them. The second call finds the wrapping in place and just appends another OCR stream.
    EXPECT_EQ(marks_of_contents(doc, 0), (std::vector<std::string>{"Wrap", "own", "Wrap", "OCR", "OCR"}));
    // This page had no content, so there is nothing to wrap.
    EXPECT_EQ(marks_of_contents(doc, 1), (std::vector<std::string>{"OCR"}));

    const auto pages = pagetree::list_pages(doc);
    for (const auto& page : pages) {
        auto resources = doc.lookup(page.dictionary.get("Resources"));
        const cos::Dictionary* fonts = resources->dict()->get("Font")->as_dictionary();
        ASSERT_TRUE(fonts);
        EXPECT_TRUE(fonts->get("F1"));  // the inherited font stays
        // The text layer selects its font as QWHelv and scales words by Helvetica's widths, so the
        // page must define that name as that font.
        EXPECT_TRUE(fonts->get("QWHelv")->dict()->get("BaseFont")->is_name("Helvetica"));
    }
    // The parent's shared resources are untouched.
    EXPECT_FALSE(doc.lookup(2u)->dict()->get("Resources")->as_dictionary()->get("Font")->as_dictionary()->get("QWHelv"));

    // Pages are counted from 0, so 2 is the first index past the end, and the message repeats the
    // index as it was passed.
    EXPECT_EQ(edit::to_string(ocr::add_text_layer(doc, 2, {&word, 1}).error()), "page 2 does not exist");

    // Skipping leaves the test here, after the object checks have run.
    if (!qw::testing::have_tool("qpdf") || !qw::testing::have_tool("pdftotext")) GTEST_SKIP();
    auto saved = doc.save({});
    ASSERT_TRUE(saved);
    const fs::path file = fs::temp_directory_path() / fmt::format("ocr_page_layer_{}.pdf", ::getpid());
    const auto bytes = saved->joined();
    qw::testing::write_file(file.string(), std::string(bytes.begin(), bytes.end()));
    // A status of 0 means that the shell ran and qpdf found neither errors nor warnings.
    EXPECT_EQ(std::system(fmt::format("qpdf --check '{}' >/dev/null", file.string()).c_str()), 0);
    const fs::path text = file.string() + ".txt";
    ASSERT_EQ(std::system(fmt::format("pdftotext -layout '{}' '{}'", file.string(), text.string()).c_str()), 0);
    const std::string extracted = qw::testing::read_file(text.string());
    // The first word shows that the wrapped content is still readable, the second that the added
    // layer is.
    EXPECT_NE(extracted.find("Own"), std::string::npos);
    EXPECT_NE(extracted.find("Searchable"), std::string::npos);
    fs::remove(file);
    fs::remove(text);
}
