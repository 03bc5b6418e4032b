// The Print dialog's record and the page range the page dialogs hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quirewell/engine/select.hpp"
#include "quirewell/print/print.hpp"

namespace qw::ui {

// All pages or a from-to range (numbers from 1), narrowed to even or odd page numbers.
struct PageRangeChoice {
    std::uint64_t from = 1;
    std::uint64_t to = 1;
    engine::PageParity subset = engine::PageParity::All;
    bool all_pages = true;

    // Ascending page indices; empty when the range is.
    std::vector<std::size_t> to_pages(std::size_t page_count) const;
};

namespace print_ui {

enum class PageChoice : std::uint8_t { All = 0, Current = 1, Typed = 2 };
enum class LayoutTab : std::uint8_t { Size = 0, Poster = 1, Multiple = 2, Booklet = 3 };
enum class Binding : std::uint8_t { Left = 0, Right = 1 };

// The Print dialog's record; it lives for the whole run and is never persisted.
struct PrintSettings {
    std::vector<print::Printer> printers;
    std::optional<std::string> printer;  // none: "Save as PDF"
    std::uint32_t copies = 1;
    bool collate = true;
    bool grayscale = false;
    print::Sides duplex = print::Sides::OneSided;
    std::size_t paper = 0;  // into print::kPapers; past the end counts as the last
    PageChoice pages = PageChoice::All;
    std::string range_text;
    std::size_t current_page = 0;  // from 0
    print::PageSubset subset = print::PageSubset::All;
    bool reverse = false;
    LayoutTab layout = LayoutTab::Size;
    print::ScaleMode sizing = print::ScaleMode::Fit;
    double custom_scale = 100;
    double tile_scale = 200;
    double overlap = 18;
    bool cut_marks = true;
    std::uint64_t per_sheet = 2;
    print::PageOrder order = print::PageOrder::Horizontal;
    bool border = false;
    bool auto_rotate = true;
    print::BookletSides booklet_subset = print::BookletSides::Both;
    Binding binding = Binding::Left;
    print::Orientation orientation = print::Orientation::Auto;
    print::CommentsForms comments_forms = print::CommentsForms::DocumentAndMarkups;
    std::size_t sheet = 0;  // the sheet the preview shows
};

}  // namespace print_ui
}  // namespace qw::ui
