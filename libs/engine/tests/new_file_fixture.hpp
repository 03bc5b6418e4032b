// Documents of text pages, and readings of new files with the independent tools.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "../../render/tests/pdf_fixture.hpp"
#include "quirewell/cos/document.hpp"
#include "quirewell/organize/organize.hpp"
#include "session_fixture.hpp"

namespace qw::engine::testing {

// One page per text, shown in Helvetica at (72, 700): catalog 1, pages 2, font 3, page k at
// 4 + 2k with its content next; the objects of `more` follow from 4 + 2·pages.
inline std::string text_pages(const std::vector<std::string>& texts, const std::string& catalog_extra = "",
                              const std::vector<std::string>& more = {}, const std::string& trailer_extra = "") {
    std::vector<std::string> objects;
    std::string kids;
    for (std::size_t i = 0; i < texts.size(); ++i) kids += fmt::format("{} 0 R ", 4 + 2 * i);
    objects.push_back("<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
    objects.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, texts.size()));
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        objects.push_back(fmt::format(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
            "/Contents {} 0 R >>",
            5 + 2 * i));
        objects.push_back(render::testing::stream_object("", render::testing::show(72, 700, texts[i])));
    }
    for (const std::string& m : more) objects.push_back(m);
    return render::testing::build_pdf(objects, trailer_extra);
}

// "A1", "A2"... up to `count`.
inline std::vector<std::string> numbered(const std::string& prefix, std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i <= count; ++i) out.push_back(fmt::format("{}{}", prefix, i));
    return out;
}

// pdftotext's reading, pages ended by form feeds and blank space dropped.
inline std::string pdftotext_words(const cos::SharedBytes& bytes, const std::string& password = "") {
    const std::string option = password.empty() ? "" : "-upw '" + password + "' ";
    const std::string out = tool_on(bytes_text(bytes), "pdftotext " + option + "{} - 2>/dev/null");
    std::string words;
    for (char c : out)
        if (c != ' ' && c != '\n') words.push_back(c);
    return words;
}

// qpdf --check passes (its warnings count as failures).
inline bool qpdf_clean(const cos::SharedBytes& bytes, const std::string& password = "") {
    int status = -1;
    const std::string option = password.empty() ? "" : "--password='" + password + "' ";
    const std::string out = tool_on(bytes_text(bytes), "qpdf --check " + option + "{} 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return status == 0;
}

inline std::size_t page_count_of(const cos::SharedBytes& bytes, std::optional<std::string_view> password = {}) {
    auto loaded = cos::Document::load(bytes, password);
    if (!loaded) return 0;
    return organize::page_count(*loaded).value_or(0);
}

// A loader that throws, as a parser crash would.
inline cos::Result<cos::Document> throwing_loader(cos::SharedBytes, std::optional<std::string_view>) {
    throw std::runtime_error("parser crashed");
}

}  // namespace qw::engine::testing
