// A page redacted through the interpreter, saved, and checked with independent tools.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "quirewell/test_support/files.hpp"
#include "quirewell/test_support/pdf_builder.hpp"
#include "interp_helpers.hpp"
#include "tool_helpers.hpp"
#include "quirewell/filters/stream.hpp"
#include "quirewell/fonts/font_info.hpp"
#include "quirewell/fonts/metrics.hpp"
#include "quirewell/pagetree/pagetree.hpp"

namespace qw::redact {
namespace {

using testing::run_tool;
using testing::write_temp;

// The test calls the interpreter directly and then does by hand what is needed to put its outcome
// into the page: add the new stream, exchange the image resources and set both in the page
// dictionary. The saved file is then judged by programs that share no code with the interpreter.
TEST(RedactEndToEnd, CoveredWordsAndPixelsAreGoneAndTheRestDrawsTheSame) {
    // The checks depend on outside programs, so a machine that lacks one of them skips the test
    // instead of failing it.
    if (!::qw::testing::have_tool("pdftotext") || !::qw::testing::have_tool("qpdf") ||
        !::qw::testing::have_tool("mutool"))
        GTEST_SKIP() << "pdftotext, qpdf or mutool missing";
    std::string widths;
    // Codes 32 to 126 give 95 widths, which must agree with /FirstChar and /LastChar in the font
    // below.
    for (char c = 32; c < 127; ++c) widths += fmt::format("{} ", fonts::helvetica_width(std::string(1, c), 1000));
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                             "/FirstChar 32 /LastChar 126 /Widths [" + widths + "] >>";
    std::string samples;
    // Eight pixels of three bytes fill the 4 x 2 RGB image. Red climbs from 40 to 180 while green
    // falls from 200 to 60, so no two pixels are alike and a blanked or moved pixel shows in the
    // drawing.
    for (int i = 0; i < 8; ++i) samples += {char(40 + 20 * i), char(200 - 20 * i), char(90)};
    std::string hex;
    // Read as unsigned char, so that samples from 128 up give two plain hex digits even where char
    // is signed.
    for (unsigned char c : samples) hex += fmt::format("{:02X}", c);
    const std::string content =
        "BT /F1 20 Tf 100 700 Td (Alpha Beta Gamma) Tj 0 -40 Td (Delta Epsilon) Tj ET\n"
        "q 100 0 0 50 300 300 cm /Im1 Do Q\n";
    auto b = ::qw::testing::PdfBuilder::minimal();
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>");
    // The extra 1 in /Length is the line break written between the content and endstream.
    b.add(4, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size() + 1, content));
    b.add(5, font);
    // Here the extra 1 in /Length is the ">" that ends the hex data.
    b.add(6, fmt::format("<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 /Filter /ASCIIHexDecode /Length {} >>\nstream\n{}>\nendstream",
                         hex.size() + 1, hex));
    const std::string original = b.build();
    auto doc = cos::Document::load(::qw::testing::shared(original)).value();

    // Areas over the whole word "Beta" and over the image's left two pixel columns.
    auto helvetica = fonts::FontInfo::from_dict(doc, *doc.get(5)->as_dictionary());
    // Widths are fractions of the font size, so times 20 they are points on the page at the size
    // the content sets.
    auto advance = [&](std::string_view s) {
        double w = 0;
        for (unsigned char c : s) w += helvetica.width(c) * 20;
        return w;
    };
    const double beta_x0 = 100 + advance("Alpha "), beta_x1 = beta_x0 + advance("Beta");
    // The first area spans y 690 to 722 around the baseline at 700 and stays clear of the second
    // line at 660. The image is 100 pt wide with four columns of 25 pt, so an area up to x 350
    // takes exactly two of them.
    const std::vector<Area> areas{{beta_x0 - 0.5, 690, beta_x1 + 0.5, 722}, {300, 300, 350, 350}};

    auto page = pagetree::list_pages(doc).at(0);
    auto contents = page_contents(doc, page.dictionary, 0).value();
    ApplyReport report;
    interp::Context context{.areas = areas, .report = report};
    // This points into page.dictionary, so `page` has to stay alive and unchanged while it is
    // used; the edits below go to copies.
    const auto* resources = page.dictionary.get("Resources")->as_dictionary();
    auto outcome = interp::interpret(doc, context, contents.decoded, *resources, interp::kIdentity);
    ASSERT_EQ(outcome.streams.size(), 1u);
    ASSERT_TRUE(outcome.streams[0].has_value());
    // Four glyphs are the letters of "Beta"; the spaces on either side must stay.
    EXPECT_EQ(report.glyphs_removed, 4u);
    EXPECT_EQ(report.images_redacted, 1u);

    const auto new_stream = doc.add_object(cos::Object(filters::compress_stream({}, *outcome.streams[0])));
    cos::Dictionary page_dict = *doc.get(page.id)->as_dictionary();
    cos::Dictionary new_resources = *resources;
    auto xobjects = interp::resource_dictionary(doc, new_resources, "XObject");
    // The rewritten content draws the image under a new name, which has to be in the resources or
    // the image would vanish from the page.
    for (const auto& [name, id] : outcome.added_xobjects) xobjects.set(name, cos::Object(id));
    // With Im1 gone, the page's resources no longer lead to the image that still has all its
    // pixels.
    xobjects.remove("Im1");
    new_resources.set("XObject", cos::Object(xobjects));
    page_dict.set("Resources", cos::Object(new_resources));
    page_dict.set("Contents", cos::Object(new_stream));
    doc.set_object(page.id.number, page.id.generation, cos::Object(page_dict));
    auto saved = doc.save({.object_streams = false});
    ASSERT_TRUE(saved.has_value());

    const auto before_path = write_temp("before", std::vector<std::uint8_t>(original.begin(), original.end()));
    const auto after_path = write_temp("after", saved->joined());
    const auto text = run_tool("pdftotext -layout " + after_path + " - 2>/dev/null");
    EXPECT_NE(text.find("Alpha"), std::string::npos) << text;
    EXPECT_NE(text.find("Gamma"), std::string::npos) << text;
    EXPECT_NE(text.find("Epsilon"), std::string::npos) << text;
    EXPECT_EQ(text.find("Beta"), std::string::npos) << text;
    EXPECT_EQ(std::system(("qpdf --check " + after_path + " >/dev/null 2>&1").c_str()), 0);

    // The areas are passed along so that differences inside them are counted apart from those
    // outside.
    const auto differing = testing::compare_drawings(before_path, after_path, areas);
    // The files are deleted before the result is asserted, since a failing ASSERT returns at once
    // and would leave them behind.
    std::filesystem::remove(before_path);
    std::filesystem::remove(after_path);
    ASSERT_TRUE(differing.has_value());
    // Nothing outside the areas may change. The second check guards the first: a comparison that
    // saw no difference anywhere would otherwise pass.
    EXPECT_EQ(differing->outside, 0u);
    EXPECT_GT(differing->inside, 0u);
}

}  // namespace
}  // namespace qw::redact
