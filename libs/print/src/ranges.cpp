/*
 * Turns the text of a page selection into a list of zero-based page indices. parse_page_ranges
 * splits it at commas and semicolons and passes single pages and range ends to parse_page_ref,
 * where labels take precedence over numbers. The odd or even subset is then taken from the
 * finished list, and reversal comes last.
 */
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "quirewell/cos/unicode.hpp"
#include "quirewell/print/print.hpp"

namespace qw::print {
namespace {

// The match is exact, including case, and the first of several equal labels wins.
std::optional<std::size_t> find_label(std::string_view text, std::span<const std::string> labels) {
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == text) return i;
    return std::nullopt;
}

}  // namespace

Result<std::size_t> parse_page_ref(std::string_view raw, std::size_t page_count, std::span<const std::string> labels) {
    std::string text = cos::trim_white_space(raw);
    // With the labels i, ii, 1 the text "1" means the third page, index 2, not the first.
    if (auto label = find_label(text, labels)) return *label;
    std::string_view digits = text;
    // std::from_chars does not accept a plus sign, so one is removed here; a second fails the
    // digit check.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    auto not_a_page = [&] { return std::unexpected(Error::invalid(fmt::format("{} is not a page number or label", text))); };
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return not_a_page();
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // A number too large for 64 bits is reported as not being a page.
    if (ec != std::errc() || end != digits.data() + digits.size()) return not_a_page();
    if (n < 1 || n > page_count)
        return std::unexpected(Error::invalid(fmt::format("page {} is out of range (1\u2013{})", n, page_count)));
    return std::size_t(n - 1);
}

Result<std::vector<std::size_t>> parse_page_ranges(std::size_t page_count, std::optional<std::string_view> text,
                                                   std::span<const std::string> labels, PageSubset subset,
                                                   bool reverse) {
    std::vector<std::size_t> list;
    std::string trimmed = text ? cos::trim_white_space(*text) : std::string();
    if (trimmed.empty()) {
        list.resize(page_count);
        for (std::size_t i = 0; i < page_count; ++i) list[i] = i;
    } else {
        std::size_t start = 0;
        while (start <= trimmed.size()) {
            std::size_t stop = trimmed.find_first_of(",;", start);
            if (stop == std::string::npos) stop = trimmed.size();
            std::string item = cos::trim_white_space(std::string_view(trimmed).substr(start, stop - start));
            start = stop + 1;
            // Empty items are ignored, so "1,,3" and a trailing comma are accepted.
            if (item.empty()) continue;
            std::size_t dash = item.find('-');
            if (dash == std::string::npos) {
                auto page = parse_page_ref(item, page_count, labels);
                if (!page) return std::unexpected(page.error());
                list.push_back(*page);
                continue;
            }
            // The whole item is tried first, so a label such as "A-1" is not split at its hyphen.
            if (auto label = find_label(item, labels)) {
                list.push_back(*label);
                continue;
            }
            // Without pages, page_count - 1 below would wrap around.
            if (page_count == 0) return std::unexpected(Error::no_pages());
            std::string before = cos::trim_white_space(std::string_view(item).substr(0, dash));
            std::string after = cos::trim_white_space(std::string_view(item).substr(dash + 1));
            // A missing end keeps its default: "-3" starts at the first page, "5-" runs to the
            // last.
            std::size_t first = 0, last = page_count - 1;
            if (!before.empty()) {
                auto page = parse_page_ref(before, page_count, labels);
                if (!page) return std::unexpected(page.error());
                first = *page;
            }
            if (!after.empty()) {
                auto page = parse_page_ref(after, page_count, labels);
                if (!page) return std::unexpected(page.error());
                last = *page;
            }
            // A falling range is listed backwards, so "5-3" gives 4, 3, 2. Testing before the
            // decrement lets that loop stop at index 0 without wrapping.
            if (first <= last)
                for (std::size_t p = first; p <= last; ++p) list.push_back(p);
            else
                for (std::size_t p = first + 1; p-- > last;) list.push_back(p);
        }
    }
    if (subset != PageSubset::All) {
        std::vector<std::size_t> kept;
        // Odd and even go by position in the list, not by page number: "2-5" with Odd keeps pages
        // 2 and 4.
        for (std::size_t i = subset == PageSubset::Odd ? 0 : 1; i < list.size(); i += 2) kept.push_back(list[i]);
        list = std::move(kept);
    }
    if (reverse) std::reverse(list.begin(), list.end());
    if (list.empty()) return std::unexpected(Error::no_pages());
    return list;
}

}  // namespace qw::print
