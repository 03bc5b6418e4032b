/*
 * Writes initial views into small documents built by the fixture and checks them from both sides:
 * as the text of the catalog entries and as the view read back. The first test is a round trip
 * over the opening destinations, the second feeds hand-written catalog text to the reader, and the
 * last rewrites entries that already exist. Expected destinations rely on the page objects of the
 * fixture being numbered 3, 5 and 7, so page index 1 appears as 5 0 R.
 */
#include <limits>

#include "fixture.hpp"
#include "quirewell/organize/view.hpp"

namespace qw::organize {
namespace {

using testing::load;
using testing::text;

// Absent keys come back as the word none, so a test can compare removal and content in the same
// way. The root reference and its dictionary are dereferenced unchecked, so the document must have
// a catalog.
std::string catalog_entry(const cos::Document& doc, std::string_view key) {
    const cos::Object* value = doc.get(*doc.root_ref())->dict()->get(key);
    return value ? text(*value) : "none";
}

TEST(InitialView, ZoomIsWrittenClampedAndReadBack) {
    struct Case {
        OpenView view;
        double percent;
        std::size_t page;
        std::string written;
        OpenView read;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The percentage is divided by 100 and held between 0.01 and 64: 10000 gives 100, written as
    // 64, and 0.5 gives 0.005, written as 0.01. Values that are not finite become 1 instead of a
    // bound, even minus infinity. A factor of 1 is the same text as ActualSize, so those Zoom rows
    // read back as ActualSize. Default needs no entry on page 0, but on page 2 it needs a
    // destination with a null zoom to carry the page.
    const std::vector<Case> cases = {
        {OpenView::Zoom, 100, 0, "[3 0 R /XYZ null null 1]", OpenView::ActualSize},
        {OpenView::Zoom, 10000, 0, "[3 0 R /XYZ null null 64]", OpenView::Zoom},
        {OpenView::Zoom, 0.5, 0, "[3 0 R /XYZ null null 0.01]", OpenView::Zoom},
        {OpenView::Zoom, nan, 0, "[3 0 R /XYZ null null 1]", OpenView::ActualSize},  // not a number: 100 %
        {OpenView::Zoom, -inf, 0, "[3 0 R /XYZ null null 1]", OpenView::ActualSize},
        {OpenView::ActualSize, 0, 1, "[5 0 R /XYZ null null 1]", OpenView::ActualSize},
        {OpenView::FitPage, 0, 2, "[7 0 R /Fit]", OpenView::FitPage},
        {OpenView::FitWidth, 0, 0, "[3 0 R /FitH null]", OpenView::FitWidth},
        {OpenView::FitHeight, 0, 0, "[3 0 R /FitV null]", OpenView::FitHeight},
        {OpenView::FitVisible, 0, 0, "[3 0 R /FitB]", OpenView::FitVisible},
        {OpenView::Default, 0, 2, "[7 0 R /XYZ null null null]", OpenView::Default},
        {OpenView::Default, 0, 0, "none", OpenView::Default},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh document, so the row that expects no /OpenAction cannot
        // meet one left by the row before.
        cos::Document doc = load(testing::pages_pdf(3));
        InitialView view;
        view.open_view = c.view;
        view.zoom_percent = c.percent;
        view.open_page = c.page;
        ASSERT_TRUE(set_initial_view(doc, view));
        EXPECT_EQ(catalog_entry(doc, "OpenAction"), c.written) << c.written;
        const InitialView back = initial_view(doc);
        EXPECT_EQ(back.open_view, c.read) << c.written;
        EXPECT_EQ(back.open_page, c.page) << c.written;
    }
    cos::Document doc = load(testing::pages_pdf(3));
    InitialView view;
    // Page indexes start at 0, so 3 is the first one past the end of a three-page document, and
    // the message repeats the index as passed.
    view.open_page = 3;
    EXPECT_EQ(to_string(set_initial_view(doc, view).error()), "page 3 does not exist");
}

TEST(InitialView, Reading) {
    struct Case {
        std::string catalog;
        InitialView expected;
    };
    InitialView fit_visible;
    fit_visible.open_view = OpenView::FitVisible;
    fit_visible.open_page = 1;
    InitialView zoom;
    zoom.open_view = OpenView::Zoom;
    zoom.zoom_percent = 250;
    // The destination in this case names its page by the integer 4 instead of a reference. The
    // index is kept as read, although the document has only pages 0 to 2; the factor 2.5 becomes
    // 250 percent.
    zoom.open_page = 4;
    InitialView modes;
    // Full screen is a flag of its own: /PageMode /FullScreen sets it and leaves page_mode at its
    // default.
    modes.full_screen = true;
    modes.page_layout = PageLayout::TwoColumnRight;
    modes.lang = "de";
    InitialView prefs;
    prefs.page_mode = PageMode::UseOC;
    prefs.center_window = true;
    prefs.right_to_left = true;
    // Rows expecting {} show that an unusable entry falls back to the default view: a negative
    // zoom, a reference to no page, a script action, a string where a name belongs, an unknown
    // layout name. In the /ViewerPreferences row only direct booleans count, so neither the number
    // 1 nor the reference sets its flag.
    const std::vector<Case> cases = {
        {"/OpenAction [5 0 R /FitBH 30]", fit_visible},
        {"/OpenAction << /S /GoTo /D [4 /XYZ 0 0 2.5] >>", zoom},
        {"/OpenAction [3 0 R /XYZ 0 0 -1]", {}},
        {"/OpenAction [99 0 R /FitR 0 0 1 1]", {}},
        {"/OpenAction << /S /JavaScript /JS (x) >>", {}},
        {"/PageMode /FullScreen /PageLayout /TwoColumnRight /Lang (de)", modes},
        {"/PageMode /UseOC /Lang () /ViewerPreferences << /CenterWindow true /HideToolbar 20 0 R /FitWindow 1 "
         "/Direction /R2L >>",
         prefs},
        {"/PageMode (UseOutlines) /PageLayout /Other", {}},
    };
    for (const Case& c : cases) {
        testing::PdfBuilder b = testing::pages_pdf(3, c.catalog + " ");
        // Object 20 is a real true, so /HideToolbar 20 0 R stays unset because the reader does not
        // follow the reference, not because the target is missing.
        b.add(20, "true");
        EXPECT_EQ(initial_view(load(b)), c.expected) << c.catalog;
    }
}

// The two readers differ on the same file: display_doc_title resolves the reference to true, while
// initial_view takes only a direct boolean and reports false. Without preferences the answer is
// false.
TEST(InitialView, DisplayDocTitleFollowsAReference) {
    testing::PdfBuilder b = testing::pages_pdf(1, "/ViewerPreferences << /DisplayDocTitle 20 0 R >> ");
    b.add(20, "true");
    cos::Document doc = load(b);
    EXPECT_TRUE(display_doc_title(doc));
    EXPECT_FALSE(initial_view(doc).display_doc_title);
    EXPECT_FALSE(display_doc_title(load(testing::pages_pdf(1))));
}

TEST(InitialView, Writing) {
    {  // a script /OpenAction survives Default on page 0 and goes for a destination
        testing::PdfBuilder b = testing::pages_pdf(2, "/OpenAction << /S /JavaScript /JS (app.alert(1)) >> ");
        cos::Document doc = load(b);
        ASSERT_TRUE(set_initial_view(doc, {}));
        EXPECT_EQ(catalog_entry(doc, "OpenAction"), "<</S /JavaScript/JS (app.alert\\(1\\))>>");
        InitialView view;
        view.open_view = OpenView::FitPage;
        ASSERT_TRUE(set_initial_view(doc, view));
        EXPECT_EQ(catalog_entry(doc, "OpenAction"), "[3 0 R /Fit]");
        // The same default view that left the script alone removes the entry now, because it holds
        // a destination.
        ASSERT_TRUE(set_initial_view(doc, {}));  // a destination may go
        EXPECT_EQ(catalog_entry(doc, "OpenAction"), "none");
    }
    {  // flags, modes and language; a preferences dictionary keeps its other keys
        // The preferences sit behind a reference here. Writing drops /HideMenubar, whose flag is
        // off in the view, and keeps /PrintScaling, with the new entries after it; the comparison
        // is by text, so this order matters.
        testing::PdfBuilder b = testing::pages_pdf(1, "/ViewerPreferences 20 0 R /PageMode /UseThumbs ");
        b.add(20, "<< /HideMenubar true /PrintScaling /None >>");
        cos::Document doc = load(b);
        InitialView view;
        view.page_mode = PageMode::UseAttachments;
        view.page_layout = PageLayout::OneColumn;
        view.fit_window = true;
        view.right_to_left = true;
        view.lang = "  en-GB\t";
        ASSERT_TRUE(set_initial_view(doc, view));
        EXPECT_EQ(catalog_entry(doc, "ViewerPreferences"), "<</PrintScaling /None/FitWindow true/Direction /R2L>>");
        EXPECT_EQ(catalog_entry(doc, "PageMode"), "/UseAttachments");
        EXPECT_EQ(catalog_entry(doc, "PageLayout"), "/OneColumn");
        EXPECT_EQ(catalog_entry(doc, "Lang"), "(en-GB)");
        // The expected view is built by position, so a member added to or moved within InitialView
        // shifts these values. The language is expected without the blanks around it.
        EXPECT_EQ(initial_view(doc), (InitialView{view.page_mode, false, view.page_layout, OpenView::Default, 0, 0,
                                                  true, false, false, false, false, false, true, "en-GB"}));

        // The second write goes to the same document and must undo the first: /FitWindow,
        // /Direction and /PageLayout go, and a language of blanks alone removes /Lang.
        view = {};
        view.full_screen = true;
        view.lang = "   ";
        ASSERT_TRUE(set_initial_view(doc, view));
        EXPECT_EQ(catalog_entry(doc, "ViewerPreferences"), "<</PrintScaling /None>>");
        EXPECT_EQ(catalog_entry(doc, "PageMode"), "/FullScreen");
        EXPECT_EQ(catalog_entry(doc, "PageLayout"), "none");
        EXPECT_EQ(catalog_entry(doc, "Lang"), "none");
        const testing::SavedFile file(doc);
        testing::expect_qpdf_clean(file);
    }
    {  // preferences holding only flags go away
        // Even /Direction /L2R, the default direction, is dropped, and a dictionary left without
        // entries is removed from the catalog.
        testing::PdfBuilder b = testing::pages_pdf(1, "/ViewerPreferences << /HideToolbar true /Direction /L2R >> ");
        cos::Document doc = load(b);
        ASSERT_TRUE(set_initial_view(doc, {}));
        EXPECT_EQ(catalog_entry(doc, "ViewerPreferences"), "none");
    }
}

}  // namespace
}  // namespace qw::organize
