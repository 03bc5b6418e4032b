#include <gtest/gtest.h>

#include "form_fixture.hpp"
#include "quirewell/forms/form.hpp"
#include "quirewell/forms/tab_order.hpp"

namespace qw::forms {
namespace {

using testing::entry_text;
using testing::FormDoc;
using testing::form_pages;

std::string error_of(const Result<void>& r) { return r ? "ok" : to_string(r.error()); }

TEST(TabOrder, SetRule) {
    FormDoc f = form_pages({}, "[]", std::vector<std::string>(8, ""));
    const std::size_t pages[] = {0, 2, 9, 1};
    EXPECT_EQ(error_of(set_tab_order(f.doc, pages, TabOrder::Columns)), "page 10 does not exist");
    EXPECT_EQ(entry_text(f.doc, 100, "Tabs"), "/C");
    EXPECT_EQ(entry_text(f.doc, 102, "Tabs"), "/C");
    EXPECT_EQ(entry_text(f.doc, 101, "Tabs"), "<none>");
    const struct {
        TabOrder order;
        std::string_view written;
    } cases[] = {{TabOrder::Rows, "/R"}, {TabOrder::Structure, "/S"}, {TabOrder::Annotations, "<none>"}};
    for (const auto& c : cases) {
        const std::size_t one[] = {2};
        ASSERT_EQ(error_of(set_tab_order(f.doc, one, c.order)), "ok");
        EXPECT_EQ(entry_text(f.doc, 102, "Tabs"), c.written);
    }
}

// Three fields across the top of page 100 (b left of a left of c), a link between them, and a
// comment at the end; d is a two-widget field with one widget on each page.
FormDoc three_fields(std::string_view annots_entry = "") {
    FormDoc f = form_pages({{10, "<< /T (a) /FT /Tx /Rect [200 700 250 720] >>"},
                            {11, "<< /T (b) /FT /Tx /Rect [100 700 150 720] >>"},
                            {12, "<< /T (c) /FT /Tx /Rect [300 700 350 720] >>"},
                            {13, "<< /T (d) /FT /Tx /Kids [14 0 R 15 0 R] >>"},
                            {14, "<< /Parent 13 0 R /Rect [0 0 10 10] >>"},
                            {15, "<< /Parent 13 0 R /Rect [0 0 10 10] >>"},
                            {20, "<< /Subtype /Link /Rect [0 0 5 5] >>"},
                            {21, "<< /Subtype /Text /Rect [0 0 5 5] >>"}},
                           "[10 0 R 11 0 R 12 0 R 13 0 R]",
                           {"10 0 R 20 0 R 11 0 R 12 0 R 21 0 R 14 0 R", "15 0 R"});
    if (!annots_entry.empty()) {
        f.set(100, "<< /Type /Page /Parent 1 0 R /Tabs /R /Annots " + std::string(annots_entry) + " >>");
        f.set(30, "[10 0 R 20 0 R 11 0 R 12 0 R 21 0 R 14 0 R]");
    }
    return f;
}

TEST(TabOrder, MoveAField) {
    FormDoc f = three_fields();
    // first earlier and last later change nothing
    const std::string before = f.text(100);
    ASSERT_EQ(error_of(order_page_widgets(f.doc, "a", true)), "ok");
    ASSERT_EQ(error_of(order_page_widgets(f.doc, "d", false)), "ok");
    EXPECT_EQ(f.text(100), before);

    ASSERT_EQ(error_of(order_page_widgets(f.doc, "b", true)), "ok");
    EXPECT_EQ(entry_text(f.doc, 100, "Annots"), "[11 0 R 20 0 R 10 0 R 12 0 R 21 0 R 14 0 R]");
    ASSERT_EQ(error_of(order_page_widgets(f.doc, "b", false)), "ok");
    ASSERT_EQ(error_of(order_page_widgets(f.doc, "c", true)), "ok");
    EXPECT_EQ(entry_text(f.doc, 100, "Annots"), "[10 0 R 20 0 R 12 0 R 11 0 R 21 0 R 14 0 R]");
    EXPECT_TRUE(testing::passes_qpdf(f.doc));
}

TEST(TabOrder, RowsPageThroughReferencedAnnots) {
    // by rows the order is b, a, c, d; moving a earlier makes it a, b, c, d, which /Annots now says
    // on its own as /Tabs goes
    FormDoc f = three_fields("30 0 R");
    ASSERT_EQ(error_of(order_page_widgets(f.doc, "a", true)), "ok");
    EXPECT_EQ(entry_text(f.doc, 100, "Tabs"), "<none>");
    EXPECT_EQ(entry_text(f.doc, 100, "Annots"), "30 0 R");
    EXPECT_EQ(f.text(30), "[10 0 R 20 0 R 11 0 R 12 0 R 21 0 R 14 0 R]");
    ASSERT_EQ(error_of(order_page_widgets(f.doc, "c", true)), "ok");
    EXPECT_EQ(f.text(30), "[10 0 R 20 0 R 12 0 R 11 0 R 21 0 R 14 0 R]");
}

TEST(TabOrder, RowsPageMoveLater) {
    // by rows b, a, c, d; a later gives b, c, a, d, written over the widget slots of /Annots
    FormDoc f = three_fields("30 0 R");
    ASSERT_EQ(error_of(order_page_widgets(f.doc, "a", false)), "ok");
    EXPECT_EQ(f.text(30), "[11 0 R 20 0 R 12 0 R 10 0 R 21 0 R 14 0 R]");
    EXPECT_EQ(entry_text(f.doc, 100, "Tabs"), "<none>");
}

TEST(TabOrder, Failures) {
    FormDoc f = three_fields();
    f.set(16, "<< /T (off) /FT /Tx /Rect [0 0 1 1] >>");
    f.set(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R 16 0 R] >> >>");
    EXPECT_EQ(error_of(order_page_widgets(f.doc, "zz", true)), "there is no field named \"zz\"");
    EXPECT_EQ(error_of(order_page_widgets(f.doc, "off", true)), "off is not on a page");
}

TEST(TabOrder, FieldsSharingANameKeepTheirWidgets) {
    FormDoc f = form_pages({{10, "<< /T (x) /FT /Tx /Rect [0 0 10 10] >>"},
                            {11, "<< /T (x) /FT /Tx /Rect [0 0 10 10] >>"},
                            {12, "<< /T (y) /FT /Tx /Rect [0 0 10 10] >>"}},
                           "[10 0 R 11 0 R 12 0 R]", {"10 0 R 11 0 R 12 0 R"});
    ASSERT_EQ(error_of(order_page_widgets(f.doc, "y", true)), "ok");
    EXPECT_EQ(entry_text(f.doc, 100, "Annots"), "[10 0 R 12 0 R 11 0 R]");
}

}  // namespace
}  // namespace qw::forms
