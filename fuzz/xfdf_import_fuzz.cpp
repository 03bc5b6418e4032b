// Imports the input as form data into a small form with comments, then writes the result in every
// export format and imports each export into a fresh copy of the form: the copy's field values are
// the ones the import gave (a tab-separated export of values holding tabs or line breaks, and a value
// the import emptied, excepted).
// fuzz-deps: qw::xfdf
// fuzz-dict: form_data
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quirewell/cos/parser.hpp"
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
    // Tab-separated text has no way to hold a tab or a line break inside a value: it writes a space.
    // The values file has one element a line, so a line feed not closing an element lies in a value.
    const std::string_view xml(reinterpret_cast<const char*>(values.data()), values.size());
    bool text_lossless = xml.find('\t') == std::string_view::npos && xml.find("&#13;") == std::string_view::npos;
    for (std::size_t i = 1; i < xml.size(); ++i) text_lossless = text_lossless && (xml[i] != '\n' || xml[i - 1] == '>');
    for (const std::vector<std::uint8_t>& bytes : exports) {
        cos::Document again = form().clone();
        (void)xfdf::import(again, bytes);
        const bool lossy = &bytes == &exports[4] && !text_lossless;
        if (!lossy && !same_values(values, xfdf::export_values(again, xfdf::Format::Xml))) __builtin_trap();
        (void)xfdf::read_values(bytes);
    }
    return 0;
}
