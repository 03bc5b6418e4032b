/*
 * Turns the choices held by the page dialogs into plain values: page indices for a range, and
 * layout and job options for the print library. print_settings resolves the pages first and stops
 * with the message if that fails; only then does it add layout, paper and orientation. job_options
 * is independent of it and carries what concerns the spooler. Settings are only read here.
 */
#include "dialogs/print_ui.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace qw::ui {

// Numbers count from 1 and indices from 0. Both ends are clamped to the document, and from above
// to gives an empty list. With 2 to 9, even pages and page_count 5, the numbers 2 and 4 pass,
// giving indices 1 and 3.
std::vector<std::size_t> PageRangeChoice::to_pages(std::size_t page_count) const {
    const std::uint64_t first = all_pages ? 1 : std::max<std::uint64_t>(from, 1);
    const std::uint64_t last = all_pages ? page_count : std::min<std::uint64_t>(to, page_count);
    std::vector<std::size_t> pages;
    for (std::uint64_t number = first; number <= last; ++number) {
        const bool even = number % 2 == 0;
        if ((subset == engine::PageParity::EvenNumbered && !even) || (subset == engine::PageParity::OddNumbered && even))
            continue;
        pages.push_back(static_cast<std::size_t>(number - 1));
    }
    return pages;
}

namespace print_ui {

const print::Paper& paper(const PrintSettings& settings) {
    return print::kPapers[std::min(settings.paper, std::size(print::kPapers) - 1)];
}

namespace {

// The chosen pages. The current page is taken by position, not through page labels, and the
// subset and reverse order then apply to that one page.
std::expected<std::vector<std::size_t>, std::string> chosen_pages(const PrintSettings& settings,
                                                                   std::size_t page_count,
                                                                   std::span<const std::string> labels) {
    // A single page counts as number 1 of the selection, so Odd keeps it and Even leaves nothing,
    // which is reported as the no-pages error.
    if (settings.pages == PageChoice::Current) {
        std::vector<std::size_t> pages;
        if (settings.current_page < page_count && settings.subset != print::PageSubset::Even)
            pages.push_back(settings.current_page);
        if (pages.empty()) return std::unexpected(print::to_string(print::Error::no_pages()));
        return pages;
    }
    // Stays unset for all pages. A typed range is passed even when blank, so the parser can tell
    // the two cases apart.
    std::optional<std::string_view> text;
    if (settings.pages == PageChoice::Typed) text = settings.range_text;
    auto pages = print::parse_page_ranges(page_count, text, labels, settings.subset, settings.reverse);
    if (!pages) return std::unexpected(print::to_string(pages.error()));
    return std::move(*pages);
}

print::Layout layout(const PrintSettings& settings) {
    switch (settings.layout) {
        case LayoutTab::Poster:
            return print::Layout{print::PosterLayout{settings.tile_scale, settings.overlap, settings.cut_marks}};
        case LayoutTab::Multiple: {
            // The factory takes the sheet count; the other three fields are set on the alternative
            // taken out of the variant, which is then wrapped again.
            auto multiple = std::get<print::MultipleLayout>(print::Layout::multiple(settings.per_sheet).value);
            multiple.order = settings.order;
            multiple.border = settings.border;
            multiple.auto_rotate = settings.auto_rotate;
            return print::Layout{multiple};
        }
        case LayoutTab::Booklet:
            return print::Layout{print::BookletLayout{settings.booklet_subset, settings.binding == Binding::Right}};
        case LayoutTab::Size: break;
    }
    return print::Layout{print::SizeLayout{settings.sizing, settings.custom_scale}};
}

}  // namespace

// Paper size is taken as it stands in the table; turning it is left to the orientation value
// passed along.
std::expected<print::PrintOptions, std::string> print_settings(const PrintSettings& settings, std::size_t page_count,
                                                                std::span<const std::string> labels) {
    auto pages = chosen_pages(settings, page_count, labels);
    if (!pages) return std::unexpected(std::move(pages.error()));
    print::PrintOptions options;
    options.pages = std::move(*pages);
    options.layout = layout(settings);
    options.paper_width = paper(settings).width;
    options.paper_height = paper(settings).height;
    options.orientation = settings.orientation;
    options.comments_forms = settings.comments_forms;
    return options;
}

// The values are positional, so their order must match JobOptions; collate and grayscale are both
// bool and would swap unnoticed.
print::JobOptions job_options(const PrintSettings& settings, std::string title) {
    return {std::move(title),     settings.printer,   std::max<std::uint32_t>(settings.copies, 1),
            settings.collate,     settings.grayscale, settings.duplex};
}

}  // namespace print_ui
}  // namespace qw::ui
