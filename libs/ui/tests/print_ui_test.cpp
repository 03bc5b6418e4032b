/*
 * Checks how the print dialog's choices become a print job. `print_settings` turns the settings, a
 * page count and page labels into zero-based pages, a layout and a paper size, or an error
 * message. `job_options` takes the spooler's side, such as copies, printer and duplex, and
 * `print::lp_arguments` turns that into a command line. No test here prints: they compare values
 * and arguments only. Several tests change one settings object step by step, so earlier choices
 * stay in force until they are set again.
 */
#include "dialogs/dialog_print.hpp"
#include "core/page_range_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qw::ui {
namespace {

using Pages = std::vector<std::size_t>;
using engine::PageParity;

TEST(PageRangeChoice, ToPages) {
    struct Case {
        PageRangeChoice choice;
        std::size_t count;
        Pages pages;
    };
    // The last flag takes the whole document and ignores the two bounds. Bounds count from 1 and
    // results from 0: 3 to 10 of 6 pages is cut to indexes 2 to 5. Parity goes by page number, so
    // the even pages of 3 to 7 are 4 and 6, indexes 3 and 5. Reversed bounds, a zero bound or an
    // empty document give no pages.
    const Case cases[] = {
        {{0, 0, PageParity::All, false}, 5, {}},
        {{1, 1, PageParity::OddNumbered, true}, 5, {0, 2, 4}},
        {{3, 10, PageParity::All, false}, 6, {2, 3, 4, 5}},
        {{3, 7, PageParity::EvenNumbered, false}, 10, {3, 5}},
        {{7, 3, PageParity::All, false}, 10, {}},
        {{1, 1, PageParity::EvenNumbered, true}, 1, {}},
        {{1, 1, PageParity::All, true}, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.choice.to_pages(c.count), c.pages) << c.choice.from << "-" << c.choice.to;
}

TEST(PrintSettings, PagesFromTheChoice) {
    const std::vector<std::string> labels{"i", "ii", "1", "2"};
    print_ui::PrintSettings settings;
    settings.pages = print_ui::PageChoice::Current;
    settings.current_page = 0;
    // By position, not the page labelled "1".
    EXPECT_EQ(print_ui::print_settings(settings, 4, labels)->pages, Pages{0});
    // The current page is page 1, so the even subset leaves nothing, which is an error and not an
    // empty job.
    settings.subset = print::PageSubset::Even;
    EXPECT_EQ(print_ui::print_settings(settings, 4, labels).error(), "there are no pages to print");
    settings.subset = print::PageSubset::All;
    settings.current_page = 9;
    EXPECT_EQ(print_ui::print_settings(settings, 12, {})->pages, Pages{9});

    settings.pages = print_ui::PageChoice::Typed;
    // Pages 2 to 4 are indexes 1 to 3, listed last first because of `reverse`.
    settings.range_text = "2-4";
    settings.reverse = true;
    EXPECT_EQ(print_ui::print_settings(settings, 5, {})->pages, (Pages{3, 2, 1}));
    // A typed page past the end is refused, while `PageRangeChoice` above cuts its range to the
    // document.
    settings.range_text = "9";
    EXPECT_FALSE(print_ui::print_settings(settings, 5, {}).has_value());
    // The typed "9" is still in the settings but no longer counts once all pages are chosen.
    settings.pages = print_ui::PageChoice::All;
    settings.reverse = false;
    settings.subset = print::PageSubset::Odd;
    EXPECT_EQ(print_ui::print_settings(settings, 5, {})->pages, (Pages{0, 2, 4}));
}

TEST(PrintSettings, LayoutAndPaper) {
    print_ui::PrintSettings settings;
    settings.layout = print_ui::LayoutTab::Multiple;
    // Two and six pages give upright grids, 1 by 2 and 2 by 3. Three pages need 2 by 2 with one
    // cell left empty, and 0 falls back to a single cell.
    for (auto [per_sheet, columns, rows] : {std::tuple{2, 1, 2}, {3, 2, 2}, {6, 2, 3}, {16, 4, 4}, {0, 1, 1}}) {
        settings.per_sheet = per_sheet;
        // `std::get` throws if the layout holds another kind, so this also checks that the tab
        // picked the right one.
        const auto multiple = std::get<print::MultipleLayout>(print_ui::print_settings(settings, 3, {})->layout.value);
        EXPECT_EQ(multiple.columns, columns) << per_sheet;
        EXPECT_EQ(multiple.rows, rows) << per_sheet;
    }
    settings.layout = print_ui::LayoutTab::Size;
    settings.sizing = print::ScaleMode::Custom;
    settings.custom_scale = 150;
    const auto size = std::get<print::SizeLayout>(print_ui::print_settings(settings, 3, {})->layout.value);
    EXPECT_EQ(size.mode, print::ScaleMode::Custom);
    EXPECT_EQ(size.percent, 150);
    settings.layout = print_ui::LayoutTab::Booklet;
    settings.binding = print_ui::Binding::Right;
    EXPECT_TRUE(std::get<print::BookletLayout>(print_ui::print_settings(settings, 3, {})->layout.value).right_binding);

    settings.paper = 7;
    const auto options = print_ui::print_settings(settings, 3, {});
    EXPECT_EQ(options->paper_width, 419.53);
    EXPECT_EQ(options->paper_height, 595.28);
}

TEST(PrintSettings, JobOptions) {
    print_ui::PrintSettings settings;
    // Zero copies is raised to 1, and 5000 further down is cut to 999.
    settings.copies = 0;
    settings.printer = "Office";
    settings.duplex = print::Sides::TwoSidedShortEdge;
    const auto job = print_ui::job_options(settings, "Report.pdf");
    EXPECT_EQ(job.copies, 1u);
    EXPECT_EQ(job.title, "Report.pdf");
    EXPECT_EQ(job.printer, "Office");
    EXPECT_TRUE(job.collate);
    EXPECT_EQ(job.sides, print::Sides::TwoSidedShortEdge);
    settings.copies = 5000;
    // Looks at the finished arguments, so the limit holds for the whole way from the settings to
    // the command line.
    const auto args = print::lp_arguments(print_ui::job_options(settings, "r"), "/tmp/j.pdf");
    EXPECT_NE(std::find(args.begin(), args.end(), "999"), args.end());
    EXPECT_EQ(std::find(args.begin(), args.end(), "5000"), args.end());
}

TEST(PrintSettings, TabsGridsAndParserMessages) {
    print_ui::PrintSettings settings;
    // The number is the position of the layout type inside the variant, so reordering the
    // variant's types changes these values.
    for (auto [tab, mode] : {std::pair{print_ui::LayoutTab::Size, 0u}, {print_ui::LayoutTab::Poster, 3u},
                             {print_ui::LayoutTab::Multiple, 1u}, {print_ui::LayoutTab::Booklet, 2u}}) {
        settings.layout = tab;
        EXPECT_EQ(print_ui::print_settings(settings, 3, {})->layout.value.index(), mode);
    }
    settings.layout = print_ui::LayoutTab::Poster;
    settings.tile_scale = 250;
    settings.overlap = 9;
    settings.cut_marks = false;
    const auto poster = std::get<print::PosterLayout>(print_ui::print_settings(settings, 3, {})->layout.value);
    EXPECT_EQ(poster.percent, 250);
    EXPECT_EQ(poster.overlap, 9);
    EXPECT_FALSE(poster.cut_marks);

    settings.layout = print_ui::LayoutTab::Multiple;
    // Ten pages do not fit in 3 by 3, so a fourth column is added and three rows are enough. Seven
    // use the same 3 by 3 grid as nine, with two cells empty.
    for (auto [per_sheet, columns, rows] : {std::tuple{4, 2, 2}, {7, 3, 3}, {9, 3, 3}, {10, 4, 3}}) {
        settings.per_sheet = per_sheet;
        const auto multiple = std::get<print::MultipleLayout>(print_ui::print_settings(settings, 3, {})->layout.value);
        EXPECT_EQ(multiple.columns, static_cast<std::uint64_t>(columns)) << per_sheet;
        EXPECT_EQ(multiple.rows, static_cast<std::uint64_t>(rows)) << per_sheet;
    }

    settings.pages = print_ui::PageChoice::Typed;
    // The test does not say which of these texts are valid. It asks that the dialog accept and
    // refuse the same ones as the parser, and pass on the parser's message unchanged.
    for (const char* text : {"9", "2-", "x", "3-1,", ""}) {
        settings.range_text = text;
        const auto parsed = print::parse_page_ranges(5, settings.range_text, {}, print::PageSubset::All, false);
        const auto options = print_ui::print_settings(settings, 5, {});
        // Has to stop on a mismatch, because `error()` may be read only when there is no value.
        ASSERT_EQ(options.has_value(), parsed.has_value()) << text;
        if (!parsed) {
            EXPECT_EQ(options.error(), print::to_string(parsed.error())) << text;
        }
    }
}

TEST(PrintSettings, SpoolerArguments) {
    print_ui::PrintSettings settings;
    settings.copies = 3;
    settings.collate = false;
    settings.grayscale = true;
    settings.duplex = print::Sides::TwoSidedLongEdge;
    settings.printer = "Office";
    const auto args = print::lp_arguments(print_ui::job_options(settings, "Report.pdf"), "/tmp/job.pdf");
    // The whole list is compared, so order counts as well. "--" ends the options, so whatever
    // follows is taken as a file name even if it starts with a dash.
    const std::vector<std::string> expected{"-d", "Office", "-n", "3", "-t", "Report.pdf",
                                            "-o", "collate=false", "-o", "sides=two-sided-long-edge",
                                            "-o", "print-color-mode=monochrome", "-o", "fit-to-page=false",
                                            "--", "/tmp/job.pdf"};
    EXPECT_EQ(args, expected);
    // Without a printer the "-d" option is left out altogether, and `lp` goes to its default
    // destination.
    settings.printer.reset();
    settings.grayscale = false;
    const auto plain = print::lp_arguments(print_ui::job_options(settings, "r"), "/tmp/job.pdf");
    EXPECT_EQ(std::find(plain.begin(), plain.end(), "-d"), plain.end());
    EXPECT_EQ(std::find(plain.begin(), plain.end(), "print-color-mode=monochrome"), plain.end());
}

}  // namespace
}  // namespace qw::ui
