// Page labels: the ranges of the catalog's /PageLabels number tree, numbering pages, formatting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quirewell/organize/organize.hpp"

namespace qw::organize {

constexpr std::size_t kMaxLabelNodes = 9'999;  // number-tree nodes examined when reading labels
constexpr std::size_t kMaxLabelDepth = 32;     // a deeper number-tree node ends the walk

enum class PageLabelStyle : std::uint8_t { Decimal, UpperRoman, LowerRoman, UpperAlpha, LowerAlpha, None };

struct LabelRange {
    std::string prefix;
    std::size_t first_page = 0;
    std::uint32_t start = 1;
    PageLabelStyle style = PageLabelStyle::Decimal;
    friend bool operator==(const LabelRange&, const LabelRange&) = default;
};

// Sorted by first page, one range per page; never fails.
std::vector<LabelRange> read_page_labels(const cos::Document& document);

// Replaces the labels; an empty list removes /PageLabels.
Result<void> write_page_labels(cos::Document& document, const std::vector<LabelRange>& ranges);

// Pages first..last (inclusive) get prefix + number from `start`; later pages keep their labels.
Result<void> number_pages(cos::Document& document, std::size_t first, std::size_t last, PageLabelStyle style,
                          std::string_view prefix, std::uint32_t start);

// The number part of a label.
std::string format_label_number(PageLabelStyle style, std::uint32_t number);

// Lower-case Roman numeral; decimal digits above pagetree::kMaxRomanLabel.
std::string roman_numeral(std::uint32_t number);

}  // namespace qw::organize
