// A one-page document with a text field, a sticky note and a Redact comment, for the command
// tests and the command benchmark.
#pragma once

#include <string>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"

namespace qw::engine::testing {

inline std::string marked_form() {
    qw::testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 6 0 R] >>");
    b.add(4, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ann) /Rect [10 10 100 30] /P 3 0 R >>");
    b.add(5, "<< /Type /Annot /Subtype /Text /Rect [120 120 140 140] /Contents (note) /P 3 0 R >>");
    b.add(6, "<< /Type /Annot /Subtype /Redact /Rect [10 150 100 170] /P 3 0 R >>");
    return b.build();
}

}  // namespace qw::engine::testing
