/*
 * Builds a one-page PDF whose two words sit in separate optional content groups, extracts its text
 * with a given list of layer switches and compares the words that come out. The file's own /OFF
 * list and the switches are varied independently, so the cases show which of the two decides.
 */
#include <gtest/gtest.h>

#include "pdf_fixture.hpp"
#include "quirewell/render/document.hpp"

namespace qw::render {
namespace {

using testing::build_pdf;
using testing::stream_object;
using testing::to_bytes;

// "Red" in group 5, "Blue" in group 6 (hidden by the file's default configuration when asked).
std::string layered(bool blue_off) {
    // L1 and L2 are resolved through the page's /Properties to objects 5 and 6, the numbers the
    // switches name.
    const std::string content =
        "/OC /L1 BDC BT /F1 12 Tf 72 700 Td (Red) Tj ET EMC\n/OC /L2 BDC BT /F1 12 Tf 72 600 Td (Blue) Tj ET EMC";
    // References follow list position (font 3, page 4, groups 5 and 6, contents 7), so inserting
    // an entry earlier means renumbering them.
    return build_pdf({
        fmt::format("<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << {} >> >> >>",
                    blue_off ? "/OFF [6 0 R]" : ""),
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R "
        "/Resources << /Font << /F1 3 0 R >> /Properties << /L1 5 0 R /L2 6 0 R >> >> >>",
        "<< /Type /OCG /Name (Red) >>",
        "<< /Type /OCG /Name (Blue) >>",
        stream_object("", content),
    });
}

std::string page_words(bool blue_off, std::vector<LayerSwitch> switches) {
    OpenOptions options;
    // With no switches the option stays unset, leaving the file's configuration alone to decide.
    if (!switches.empty()) options.layers = std::make_shared<const std::vector<LayerSwitch>>(std::move(switches));
    TextDocument doc = TextDocument::open(to_bytes(layered(blue_off)), options);
    PageTextResult r = doc.page_text(PageJob{0, 0, 0, 0, 0, 0, 0, 1.0f, JobKind::Text});
    EXPECT_FALSE(r.error) << r.error->message;
    // A missing text also gives "", so the error check above tells a failed page from one with
    // both layers hidden.
    return r.text ? r.text->range_text(0, r.text->size()) : "";
}

TEST(LayerSwitches, OverrideTheFilesConfiguration) {
    struct Case {
        bool blue_off;
        std::vector<LayerSwitch> switches;
        std::string text;
    };
    const Case cases[] = {
        {false, {}, "Red\nBlue"},
        {true, {}, "Red"},
        {false, {{5, 0, false}}, "Blue"},
        {true, {{6, 0, true}}, "Red\nBlue"},
        {false, {{5, 0, false}, {6, 0, false}}, ""},
        {false, {{5, 1, false}}, "Red\nBlue"},   // another generation names another object
        {false, {{99, 0, false}}, "Red\nBlue"},  // no such group
    };
    for (const Case& c : cases) EXPECT_EQ(page_words(c.blue_off, c.switches), c.text);
}

}  // namespace
}  // namespace qw::render
