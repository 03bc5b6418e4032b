// Small PDFs written as text with correct cross-reference offsets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quirewell/render/page.hpp"

namespace qw::render::testing {

// A stream object body with its /Length filled in.
inline std::string stream_object(const std::string& dict_entries, const std::string& data) {
    return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict_entries, data.size(), data);
}

// objects[k] is the body of object k + 1; object 1 must be the catalog.
// trailer_extra adds entries to the trailer.
inline std::string build_pdf(const std::vector<std::string>& objects, const std::string& trailer_extra = "") {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (std::size_t off : offsets) out += fmt::format("{:010} 00000 n \n", off);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R {}>>\nstartxref\n{}\n%%EOF\n", objects.size() + 1,
                       trailer_extra.empty() ? "" : trailer_extra + " ", xref);
    return out;
}

struct PageSpec {
    std::string content;
    std::string media_box = "[0 0 612 792]";
    std::string extra;  // more page dictionary entries, e.g. "/Rotate 90"
};

// Pages sharing Helvetica as /F1; annotation objects may follow the pages (object numbers
// 4 + 2·pages onwards).
inline std::string pages_pdf(const std::vector<PageSpec>& pages, const std::vector<std::string>& more = {}) {
    std::vector<std::string> objs;
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) kids += fmt::format("{} 0 R ", 4 + 2 * i);
    objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objs.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
    objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        objs.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox {} /Resources << /Font << /F1 3 0 R >> >> "
                                   "/Contents {} 0 R {} >>",
                                   pages[i].media_box, 5 + 2 * i, pages[i].extra));
        objs.push_back(stream_object("", pages[i].content));
    }
    for (const auto& m : more) objs.push_back(m);
    return build_pdf(objs);
}

inline Bytes to_bytes(const std::string& s) {
    return std::make_shared<const cos::ByteBlock>(std::vector<std::uint8_t>(s.begin(), s.end()));
}

// "BT /F1 size Tf x y Td (text) Tj ET"
inline std::string show(double x, double y, const std::string& text, double size = 12) {
    return fmt::format("BT /F1 {} Tf {} {} Td ({}) Tj ET\n", size, x, y, text);
}

// Catalog (1), page tree (2) and `pages` pages (3 ...); `more` objects follow the pages.
// page_extra[i] adds entries to page i.
inline std::string doc_pdf(const std::string& catalog_extra, std::size_t pages, const std::vector<std::string>& page_extra = {},
                           const std::vector<std::string>& more = {}, const std::string& trailer_extra = "") {
    std::vector<std::string> objs;
    std::string kids;
    for (std::size_t i = 0; i < pages; ++i) kids += fmt::format("{} 0 R ", 3 + i);
    objs.push_back(fmt::format("<< /Type /Catalog /Pages 2 0 R {} >>", catalog_extra));
    objs.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 612 792] >>", kids, pages));
    for (std::size_t i = 0; i < pages; ++i)
        objs.push_back(fmt::format("<< /Type /Page /Parent 2 0 R {} >>", i < page_extra.size() ? page_extra[i] : ""));
    for (const auto& m : more) objs.push_back(m);
    return build_pdf(objs, trailer_extra);
}

}  // namespace qw::render::testing
