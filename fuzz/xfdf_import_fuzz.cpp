// Imports the input as form data into a small form with comments, then writes the result in every
// export format and imports each export into a fresh copy of the form: the copy's field values are
// the ones the import gave (a tab-separated export of values holding tabs or line breaks, a value the
// import emptied, and in the XML exports a value left blank once its forbidden controls are dropped,
// excepted).
// fuzz-deps: qw::xfdf
// fuzz-dict: form_data
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/cos/parser.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/xfdf/xfdf.hpp"

namespace {

const qw::cos::Document& form() {
    static const qw::cos::Document doc = [] {
        using namespace qw;
        cos::Document d = cos::Document::new_document();
        auto set = [&](std::uint32_t n, std::string_view text) {
            cos::Lexer lexer(cos::as_bytes(text));
            if (auto o = cos::parse_object(lexer)) d.set_object(n, 0, std::move(*o));
        };
        set(1, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
        set(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] >> >>");
        set(3, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 20 0 R 21 0 R] >>");
        set(4, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Annots [22 0 R] >>");
        set(10, "<< /T (name) /FT /Tx /Rect [0 0 100 20] >>");
        set(11, "<< /T (agree) /FT /Btn /Rect [0 30 20 50] /AP << /N << /Yes 30 0 R /Off 30 0 R >> >> /AS /Off >>");
        set(12, "<< /T (colours) /FT /Ch /Ff 2097152 /Opt [(Red) (Green) (Blue)] /Rect [0 120 100 180] >>");
        set(13, "<< /T (id) /FT /Tx /Ff 1 /V (A-1) /Rect [0 200 100 220] >>");
        set(14, "<< /T (r) /FT /Btn /Ff 32768 /Rect [0 0 9 9] /AP << /N << /A 30 0 R /Off 30 0 R >> >> >>");
        set(20, "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /NM (a) /Contents (note) /Popup 23 0 R >>");
        set(21, "<< /Type /Annot /Subtype /Square /Rect [9 9 30 30] /NM (b) /IRT 20 0 R /C [1 0 0] >>");
        set(22, "<< /Type /Annot /Subtype /Ink /Rect [0 0 50 50] /InkList [[1 2 3 4]] /F 4 >>");
        set(23, "<< /Type /Annot /Subtype /Popup /Rect [0 0 50 50] /Parent 20 0 R >>");
        set(30, "<< >>");
        return d;
    }();
    return doc;
}

// The values files of two copies of the form agree line by line (one field a line, in form order). A
// field the import emptied is written without a value, which an import reads as "leave it", so an
// empty value there matches any.
bool same_values(const std::vector<std::uint8_t>& want, const std::vector<std::uint8_t>& got) {
    const std::string_view a(reinterpret_cast<const char*>(want.data()), want.size());
    const std::string_view b(reinterpret_cast<const char*>(got.data()), got.size());
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const std::size_t ei = std::min(a.find('\n', i), a.size()), ej = std::min(b.find('\n', j), b.size());
        const std::string_view x = a.substr(i, ei - i), y = b.substr(j, ej - j);
        const std::size_t close = x.find("></");
        const bool empty = x.size() > 2 && x[0] == '<' && close != std::string_view::npos && close + 3 + (close - 1) + 1 == x.size();
        if (x != y && !(empty && y.starts_with(x.substr(0, close + 1)) && y.ends_with(x.substr(close + 1)))) return false;
        i = ei + 1;
        j = ej + 1;
    }
    return i >= a.size() && j >= b.size();
}

// Where each element's text lies in a values file: after an opening tag and up to the closing tag
// (the writer escapes "<" and ">" in values).
std::vector<std::pair<std::size_t, std::size_t>> value_spans(std::string_view xml) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t close = xml.find("</"); close != std::string_view::npos; close = xml.find("</", close + 2)) {
        const std::size_t open_end = xml.rfind('>', close), open = xml.rfind('<', open_end);
        if (open_end == std::string_view::npos || open == std::string_view::npos || xml[open + 1] == '/') continue;
        spans.emplace_back(open_end + 1, close);
    }
    return spans;
}

// The values file with every text that is only white space emptied. The XML writers drop the
// controls XML 1.0 forbids, so a value such as BEL CR BEL is written as a lone CR, and a blank text
// field value is stored empty when it is read back.
std::vector<std::uint8_t> blanks_emptied(std::string_view xml) {
    std::string out;
    std::size_t from = 0;
    for (const auto& [begin, end] : value_spans(xml)) {
        std::string text(xml.substr(begin, end - begin));
        for (std::size_t at = text.find("&#13;"); at != std::string::npos; at = text.find("&#13;", at))
            text.replace(at, 5, "\r");
        if (!qw::cos::trim_white_space(text).empty()) continue;
        out += xml.substr(from, begin - from);
        from = end;
    }
    out += xml.substr(from);
    return {out.begin(), out.end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qw;
    cos::Document doc = form().clone();
    if (!xfdf::import(doc, std::span<const std::uint8_t>(data, size))) return 0;
    const std::vector<std::uint8_t> exports[] = {
        xfdf::export_xfdf(doc, true, true, "fuzz.pdf"),
        xfdf::export_fdf(doc, true, true, "fuzz.pdf"),
        xfdf::export_values(doc, xfdf::Format::Xml),
        xfdf::export_values(doc, xfdf::Format::Csv),
        xfdf::export_values(doc, xfdf::Format::Text),
    };
    const std::vector<std::uint8_t> values = xfdf::export_values(doc, xfdf::Format::Xml);
    const std::string_view xml(reinterpret_cast<const char*>(values.data()), values.size());
    const std::vector<std::uint8_t> xml_values = blanks_emptied(xml);
    // Tab-separated text has no way to hold a tab or a line break inside a value: it writes a space.
    bool text_lossless = true;
    for (const auto& [begin, end] : value_spans(xml)) {
        const std::string_view text = xml.substr(begin, end - begin);
        if (text.find_first_of("\t\n") != std::string_view::npos || text.find("&#13;") != std::string_view::npos)
            text_lossless = false;
    }
    for (const std::vector<std::uint8_t>& bytes : exports) {
        cos::Document again = form().clone();
        (void)xfdf::import(again, bytes);
        const bool lossy = &bytes == &exports[4] && !text_lossless;
        const bool xml_borne = &bytes == &exports[0] || &bytes == &exports[2];
        if (!lossy && !same_values(xml_borne ? xml_values : values, xfdf::export_values(again, xfdf::Format::Xml)))
            __builtin_trap();
        (void)xfdf::read_values(bytes);
    }
    return 0;
}
