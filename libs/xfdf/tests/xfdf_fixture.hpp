// A small form with comments for the form-data tests, and helpers to run the readers and checkers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "../../forms/tests/form_fixture.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/xfdf/xfdf.hpp"

namespace qw::testing {

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Two pages (3 and 4). Fields: name (text), agree, b2, b3 (check boxes), colours (multi-select list),
// id (read-only text), go (push button), nested.a and nested.b (texts under one parent).
inline FormDoc sample_form() {
    FormDoc f;
    f.set(1, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    f.set(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R "
             "16 0 R 17 0 R] /DA (/Helv 0 Tf 0 g) >> >>");
    f.set(3, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R "
             "15 0 R 16 0 R 18 0 R 19 0 R] >>");
    f.set(4, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] >>");
    f.set(10, "<< /T (name) /FT /Tx /Rect [0 0 100 20] /P 3 0 R >>");
    f.set(11, "<< /T (agree) /FT /Btn /Rect [0 30 20 50] /AP << /N << /Yes 30 0 R /Off 30 0 R >> >> /AS /Off >>");
    f.set(12, "<< /T (b2) /FT /Btn /Rect [0 60 20 80] /V /Yes /AS /Yes /AP << /N << /Yes 30 0 R /Off 30 0 R >> >> >>");
    f.set(13, "<< /T (b3) /FT /Btn /Rect [0 90 20 110] /V /Yes /AS /Yes /AP << /N << /Yes 30 0 R /Off 30 0 R >> >> >>");
    f.set(14, "<< /T (colours) /FT /Ch /Ff 2097152 /Opt [(Red) (Green) (Blue)] /Rect [0 120 100 180] >>");
    f.set(15, "<< /T (id) /FT /Tx /Ff 1 /V (A-1) /Rect [0 200 100 220] >>");
    f.set(16, "<< /T (go) /FT /Btn /Ff 65536 /Rect [0 230 50 250] >>");
    f.set(17, "<< /T (nested) /Kids [18 0 R 19 0 R] >>");
    f.set(18, "<< /T (a) /FT /Tx /Parent 17 0 R /Rect [200 0 300 20] /V (1) >>");
    f.set(19, "<< /T (b) /FT /Tx /Parent 17 0 R /Rect [200 30 300 50] /V (2) >>");
    f.set(30, "<< >>");
    return f;
}

// Adds a comment object to a page's /Annots (a direct array) and returns its number.
inline std::uint32_t add_comment(FormDoc& f, std::uint32_t page, std::string_view body) {
    const std::uint32_t n = f.doc.add_object(parse(body)).number;
    cos::Object p = *f.doc.get(page);
    cos::Dictionary* d = p.dict();
    cos::Object* annots = d->get_mut("Annots");
    if (!annots) {
        d->set("Annots", cos::Array{});
        annots = d->get_mut("Annots");
    }
    annots->as_array()->push_back(cos::ObjectId{n, 0});
    f.doc.set_object(page, 0, std::move(p));
    return n;
}

// The page's /Annots as references (direct dictionaries skipped).
inline std::vector<std::uint32_t> annots_of(const cos::Document& doc, std::uint32_t page) {
    std::vector<std::uint32_t> out;
    const cos::Resolved annots = doc.lookup(doc.get(page)->dict()->get("Annots"));
    if (const cos::Array* a = annots->as_array())
        for (const cos::Object& o : *a)
            if (o.is_reference()) out.push_back(o.as_reference()->number);
    return out;
}

// Writes bytes to a temporary file, runs the tool on it and gives its output (none on failure).
inline std::optional<std::string> run_on(std::vector<std::string> args, std::string_view bytes,
                                         std::string_view suffix, int max_status = 0) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("qw_xfdf_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()) + std::string(suffix));
    {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    args.push_back(path.string());
    auto result = tool_output(std::move(args), max_status);
    std::filesystem::remove(path);
    return result;
}

inline bool well_formed(std::string_view xml) { return run_on({"xmllint", "--noout"}, xml, ".xml").has_value(); }

inline std::string field_value(const cos::Document& doc, std::string_view name) {
    for (const forms::FormField& f : forms::collect_fields(doc))
        if (f.name == name) {
            std::string out;
            for (const std::string& v : f.value) out += (out.empty() ? "" : "|") + v;
            return out;
        }
    return "<no field>";
}

}  // namespace qw::testing
