// Documents the side panel suites open.
#pragma once

#include <string>

#include <fmt/format.h>

#include "quirewell/test_support/pdf_builder.hpp"

namespace qw::ui::testing_fixtures {

// A page with two unsigned signature fields and one signed one (its CMS unreadable but not a
// zero placeholder), a note and a reply to it.
inline std::string signed_pdf() {
    qw::testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [20 0 R 21 0 R 22 0 R] /SigFlags 3 >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 20 0 R 21 0 R 22 0 R] >>");
    b.add(5, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Hi) /NM (n1) >>");
    b.add(6, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Re) /IRT 5 0 R >>");
    for (int i = 0; i < 3; ++i)
        b.add(20 + i, fmt::format("<< /Type /Annot /Subtype /Widget /FT /Sig /T (S{}) /Rect [{} 100 {} 140] /P 3 0 R{} >>",
                                  i, 100 * i, 100 * i + 80, i == 2 ? " /V 30 0 R" : ""));
    b.add(30, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 0 0 0] "
              "/Contents <3000> >>");
    return b.build();
}

}  // namespace qw::ui::testing_fixtures
