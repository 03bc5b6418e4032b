// The form fields `ui inspect` lists: those of the pages on screen, each widget with its name, kind,
// screen rectangle and value, a password's value never.
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "control/control.hpp"

namespace qw::ui {
namespace {

using control::Json;
using control::page_form_fields;
using testing_support::AppInFolder;

// Two pages: a text field, a check box that is on, a password and a choice on the first; a text
// field on the second.
std::string form_file() {
    testing::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >> >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R 8 0 R] >>");
    b.add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [9 0 R] >>");
    b.add(5, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Ada) /Rect [72 700 272 720] /P 3 0 R >>");
    b.add(6, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (Agree) /V /Yes /AS /Yes /Rect [72 650 92 670] /P 3 0 R "
             "/AP << /N << /Yes 10 0 R /Off 10 0 R >> >> >>");
    b.add(7, "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /T (PIN) /V (1234) /Rect [72 600 172 620] /P 3 0 R >>");
    b.add(8, "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (City) /Opt [(Paris) (Rome)] /V (Rome) "
             "/Rect [300 600 400 620] /P 3 0 R >>");
    b.add(9, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Later) /V (x) /Rect [72 700 272 720] /P 4 0 R >>");
    b.add(10, "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream");
    return b.build();
}

class InspectFields : public AppInFolder {};

TEST_F(InspectFields, ThePagesOnScreenWithTheirPlacesAndValues) {
    EXPECT_EQ(page_form_fields(app), Json::array()) << "no document";
    app.open_path(file("form.pdf", form_file()));
    ASSERT_TRUE(app.active_view());
    DocView& tab = *app.active_view();
    EXPECT_EQ(page_form_fields(app), Json::array()) << "no page on screen yet";

    // The first page at half size, its top-left corner at (100, 50).
    tab.pages_on_screen = {PageOnScreen{0, {100, 50, 406, 446}, {612, 792}, 0}};
    const Json fields = page_form_fields(app);
    ASSERT_EQ(fields.size(), 4u) << fields.dump();
    EXPECT_EQ(fields[0].dump(), R"({"kind":"Text","name":"Name","page":1,"rect":[136.0,86.0,236.0,96.0],"value":"Ada"})");
    EXPECT_EQ(fields[1]["kind"], "CheckBox");
    EXPECT_EQ(fields[1]["value"], "Yes");
    EXPECT_EQ(fields[2]["name"], "PIN");
    EXPECT_FALSE(fields[2].contains("value")) << "a password never shows";
    EXPECT_EQ(fields[3]["kind"], "Combo");
    EXPECT_EQ(fields[3]["value"], "Rome");

    // The second page alone: its field only.
    tab.pages_on_screen = {PageOnScreen{1, {0, 0, 612, 792}, {612, 792}, 0}};
    const Json later = page_form_fields(app);
    ASSERT_EQ(later.size(), 1u) << later.dump();
    EXPECT_EQ(later[0]["name"], "Later");
    EXPECT_EQ(later[0]["page"], 2);
}

}  // namespace
}  // namespace qw::ui
