// Documents built from object text, saved copies for the independent tools, and object text.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "quirewell/test_support/documents.hpp"
#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/cos/serialize.hpp"

namespace qw::organize::testing {

using qw::testing::PdfBuilder;

using qw::testing::load;

// Catalog 1, root 2 with MediaBox Letter, pages 3.. each drawing its number as text.
inline PdfBuilder pages_pdf(std::size_t count, const std::string& catalog_extra = "",
                            const std::string& label = "Page") {
    PdfBuilder b;
    std::string kids;
    // Object numbers go in pairs, page then content stream, and the font takes the first number
    // after them: with count 2 the pages are 3 and 5, their streams 4 and 6, the font 7.
    const std::uint32_t font = 3 + 2 * static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t page = 3 + 2 * static_cast<std::uint32_t>(i);
        kids += fmt::format("{} 0 R ", page);
        const std::string text = fmt::format("BT /F1 24 Tf 72 700 Td ({}{}) Tj ET", label, i + 1);
        b.add(page, fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} 0 R >>", page + 1));
        // /Length is the size of the text alone, without the line breaks that set it off from the
        // stream keywords.
        b.add(page + 1, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", text.size(), text));
    }
    b.add(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + ">>");
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 612 792] "
                         "/Resources << /Font << /F1 {} 0 R >> >> >>",
                         kids, count, font));
    b.add(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return b;
}

// Must keep to the numbering in pages_pdf: index 0 gives object 3, index 1 gives object 5.
inline cos::ObjectId page_id(std::size_t index) { return {3 + 2 * static_cast<std::uint32_t>(index), 0}; }

inline std::string text(const cos::Object& object) {
    cos::ByteBuffer out;
    cos::write_object(object, out);
    return std::string(out.begin(), out.end());
}

// A failed save is recorded as a test failure and yields an empty string, so the caller runs on
// instead of stopping here.
inline std::string saved(const cos::Document& doc) {
    auto bytes = doc.save({});
    if (!bytes) {
        ADD_FAILURE() << cos::to_string(bytes.error());
        return {};
    }
    const auto all = bytes->joined();
    return std::string(all.begin(), all.end());
}

// Goes through the saved bytes, so the result holds what a reader of the file sees and no state
// left in memory. If loading fails, the test is marked failed and the caller gets a new document.
inline cos::Document reload(const cos::Document& doc) {
    auto again = cos::Document::load(qw::testing::shared(saved(doc)));
    if (!again) ADD_FAILURE() << cos::to_string(again.error());
    return again ? std::move(*again) : cos::Document::new_document();
}

// A saved copy of the document in a temporary file, removed at the end of the test.
class SavedFile {
public:
    explicit SavedFile(const cos::Document& doc) {
        // The process id keeps test programs running at the same time apart, the counter keeps the
        // files of one process apart.
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                fmt::format("qw-organize-{}-{}.pdf", ::getpid(), counter++);
        qw::testing::write_file(path_.string(), saved(doc));
    }
    ~SavedFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Standard output of a command; the exit status goes to *status.
inline std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    // When the pipe cannot be opened, *status stays as the caller set it.
    if (!pipe) return out;
    std::array<char, 4096> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
    // release() comes first so that the unique_ptr does not close the pipe a second time. The
    // value is the wait status from pclose, which is 0 when the command exits with 0.
    const int rc = ::pclose(pipe.release());
    if (status) *status = rc;
    return out;
}

// The text of each page as pdftotext reads it, trimmed.
inline std::vector<std::string> page_texts(const SavedFile& file, std::size_t pages) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i <= pages; ++i) {
        // -f and -l count pages from 1, so the loop does too.
        std::string t = run(fmt::format("pdftotext -f {0} -l {0} '{1}' - 2>/dev/null", i, file.path()));
        while (!t.empty() && (t.back() == '\n' || t.back() == '\f' || t.back() == ' ')) t.pop_back();
        out.push_back(t);
    }
    return out;
}

// qpdf --check passes (warnings allowed only when the tool is missing).
inline void expect_qpdf_clean(const SavedFile& file) {
    if (!qw::testing::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    // Starts nonzero so that a command that could not be started fails the check below.
    int status = -1;
    const std::string out = run(fmt::format("qpdf --check '{}' 2>&1", file.path()), &status);
    EXPECT_EQ(status, 0) << out;
}

}  // namespace qw::organize::testing
