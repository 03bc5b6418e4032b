/*
 * Collects object bodies by number and writes them out as a PDF file. The factory functions fill
 * the map with ready-made page trees; build then walks it in number order, noting where each
 * object starts, and uses those offsets for the cross-reference table. The order of add calls
 * therefore does not affect the file.
 */
#include "quirewell/test_support/pdf_builder.hpp"

#include <fmt/format.h>

#include "quirewell/cos/serialize.hpp"

namespace qw::cos {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Object.
void PrintTo(const Object& object, std::ostream* os) {
    ByteBuffer b;
    write_object(object, b);
    *os << std::string(b.begin(), b.end());
}

}  // namespace qw::cos

namespace qw::testing {

PdfBuilder PdfBuilder::minimal() {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    return b;
}

PdfBuilder PdfBuilder::text_pages(const std::vector<std::string>& words) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string kids;
    // Each word takes two numbers, its content stream and then its page: two words give streams 4
    // and 6 and pages 5 and 7.
    std::uint32_t number = 4;
    for (const std::string& word : words) {
        const std::string content = fmt::format("BT /F1 24 Tf 72 700 Td ({}) Tj ET", word);
        // Length counts the content alone, without the line break before endstream.
        b.add(number, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
        b.add(number + 1, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} 0 R "
                                      "/Resources << /Font << /F1 3 0 R >> >> >>",
                                      number));
        kids += fmt::format("{} 0 R ", number + 1);
        number += 2;
    }
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, words.size()));
    return b;
}

PdfBuilder PdfBuilder::letter_pages(std::size_t pages) {
    PdfBuilder b;
    std::string kids;
    for (std::size_t i = 0; i < pages; ++i) {
        const auto n = static_cast<std::uint32_t>(10 + i);
        kids += fmt::format("{} 0 R ", n);
        b.add(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    }
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
    return b;
}

std::string PdfBuilder::build(std::map<std::uint32_t, std::uint64_t>* offsets_out) const {
    std::string out = header;
    std::map<std::uint32_t, std::uint64_t> offsets;
    for (const auto& [num, body] : objects) {
        // Taken before the object is appended, so it points at the object's number. With the
        // default header of 9 bytes the first object is at offset 9.
        offsets[num] = out.size();
        out += fmt::format("{} 0 obj\n{}\nendobj\n", num, body);
    }
    // One more than the highest number, not the count of objects: letter_pages(1) holds 1, 2 and
    // 10, so size is 11 and 3 to 9 get free entries.
    std::uint32_t size = objects.empty() ? 1 : objects.rbegin()->first + 1;
    if (write_xref) {
        std::uint64_t xref_at = out.size();
        // Each entry must be exactly 20 bytes, hence the space before the line break.
        out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
        for (std::uint32_t n = 1; n < size; ++n) {
            auto it = offsets.find(n);
            if (it == offsets.end())
                out += "0000000000 00000 f \n";
            else
                out += fmt::format("{:010} 00000 n \n", it->second);
        }
        out += fmt::format("trailer\n<< /Size {} {} >>\nstartxref\n{}\n%%EOF\n", size, trailer, xref_at);
    }
    if (offsets_out) *offsets_out = offsets;
    return out;
}

}  // namespace qw::testing
