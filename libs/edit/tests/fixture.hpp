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
#include "quirewell/edit/marks.hpp"
#include "quirewell/filters/stream.hpp"

namespace qw::edit::testing {

using qw::testing::PdfBuilder;

using qw::testing::load;

// Catalog 1, page tree 2 (Letter, shared font resources), pages 3, 5, ... each with content 4, 6, ...
// drawing "Page N"; `page_extra` goes into every page dictionary.
inline PdfBuilder pages_pdf(std::size_t count, const std::string& page_extra = "") {
    PdfBuilder b;
    std::string kids;
    const std::uint32_t font = 3 + 2 * static_cast<std::uint32_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t page = 3 + 2 * static_cast<std::uint32_t>(i);
        kids += fmt::format("{} 0 R ", page);
        const std::string text = fmt::format("BT /F1 24 Tf 200 400 Td (Page{}) Tj ET", i + 1);
        b.add(page, fmt::format("<< /Type /Page /Parent 2 0 R /Contents {} 0 R {} >>", page + 1, page_extra));
        b.add(page + 1, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", text.size(), text));
    }
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 612 792] "
                         "/Resources << /Font << /F1 {} 0 R >> >> >>",
                         kids, count, font));
    b.add(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return b;
}

inline cos::ObjectId page_id(std::size_t index) { return {3 + 2 * static_cast<std::uint32_t>(index), 0}; }

inline std::string text(const cos::Object& object) {
    cos::ByteBuffer out;
    cos::write_object(object, out);
    return std::string(out.begin(), out.end());
}

inline std::string saved(const cos::Document& doc) {
    auto bytes = doc.save({});
    if (!bytes) {
        ADD_FAILURE() << cos::to_string(bytes.error());
        return {};
    }
    const auto all = bytes->joined();
    return std::string(all.begin(), all.end());
}

inline cos::Document reload(const cos::Document& doc) { return load(saved(doc)); }

// The decoded data of the stream an object or reference leads to.
inline std::string stream_text(const cos::Document& doc, const cos::Object& item) {
    const cos::Resolved target = doc.lookup(item);
    const cos::Stream* stream = target->as_stream();
    if (!stream) return {};
    auto data = filters::decode_stream(*stream, 1 << 24);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// A saved copy of the document in a temporary file, removed at the end of the test.
class SavedFile {
public:
    explicit SavedFile(const cos::Document& doc) : SavedFile(saved(doc)) {}
    explicit SavedFile(const std::string& bytes) {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() / fmt::format("qw-edit-{}-{}.pdf", ::getpid(), counter++);
        qw::testing::write_file(path_.string(), bytes);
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
    if (!pipe) return out;
    std::array<char, 4096> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
    const int rc = ::pclose(pipe.release());
    if (status) *status = rc;
    return out;
}

inline std::string page_text(const SavedFile& file, std::size_t page, const std::string& options = "") {
    return run(fmt::format("pdftotext {2} -f {0} -l {0} '{1}' - 2>/dev/null", page, file.path(), options));
}


inline std::span<const std::uint8_t> bytes(std::string_view s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// The /QWMark of each /Contents item of a page ("-" for unmarked streams).
inline std::vector<std::string> marks_of(const cos::Document& doc, std::uint32_t page);

// The decoded data of the last stream with the given mark on the page.
inline std::string stamp_text(const cos::Document& doc, std::uint32_t page, std::string_view mark);

// Page 1 of a saved file rendered in grey by mutool; at(x, y) counts y up from the bottom,
// 0 black to 255 white, -1 outside.
struct GreyPage {
    std::string data;
    int width = 0, height = 0;
    std::size_t header = 0;
    int at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return -1;
        return static_cast<unsigned char>(data[header + static_cast<std::size_t>(height - 1 - y) * width + x]);
    }
};
inline GreyPage render_grey(const std::string& pdf_path, int dpi = 72);

#define QW_NEED_TOOL(tool) \
    if (!qw::testing::have_tool(tool)) GTEST_SKIP() << tool << " is not installed"

inline void expect_qpdf_clean(const SavedFile& file) {
    int status = -1;
    const std::string out = run(fmt::format("qpdf --check '{}' 2>&1", file.path()), &status);
    EXPECT_EQ(status, 0) << out;
}

}  // namespace qw::edit::testing

namespace qw::edit::testing {

inline std::vector<std::string> marks_of(const cos::Document& doc, std::uint32_t page) {
    cos::Document copy = doc.clone();
    std::vector<std::string> out;
    for (const cos::Object& item : page_contents(copy, page)) out.push_back(stream_mark(doc, item).value_or("-"));
    return out;
}

inline std::string stamp_text(const cos::Document& doc, std::uint32_t page, std::string_view mark) {
    cos::Document copy = doc.clone();
    std::string out;
    for (const cos::Object& item : page_contents(copy, page))
        if (stream_mark(doc, item) == mark) out = stream_text(doc, item);
    return out;
}

}  // namespace qw::edit::testing

namespace qw::edit::testing {

inline GreyPage render_grey(const std::string& pdf_path, int dpi) {
    const std::string out = pdf_path + ".pgm";
    run(fmt::format("mutool draw -q -r {} -c gray -o '{}' '{}' 1 2>/dev/null", dpi, out, pdf_path));
    GreyPage page;
    page.data = qw::testing::read_file(out);
    std::filesystem::remove(out);
    if (std::sscanf(page.data.c_str(), "P5 %d %d 255", &page.width, &page.height) != 2) return {};
    page.header = page.data.size() - static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height);
    return page;
}

}  // namespace qw::edit::testing
