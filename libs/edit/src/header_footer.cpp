/*
 * Expands <<...>> tokens in six text slots and draws the results at the top and bottom of the
 * chosen pages. Settings are checked before the document is touched, then old stamps of the same
 * kind are removed if asked, and one content stream is built and added per page. The Bates start
 * number is read once from the raw texts, and each page adds its position in the index list to it.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "pages.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/edit/stamps.hpp"
#include "quirewell/fonts/metrics.hpp"

namespace qw::edit {

namespace {

constexpr std::string_view kBates = "Bates Number";
constexpr std::uint64_t kDefaultBatesDigits = 6;
constexpr std::uint64_t kMaxBatesDigits = 15;  // more digits than a page count can need
constexpr double kMaxFontSize = 200;

constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};

// An unsigned decimal number with an optional leading "+"; none for anything else or an overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit without an error, so "12a" is refused only by the
    // comparison with the end.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Empty fields are kept and the result has at least one entry: "#6#100" gives "", "6" and "100",
// so positions stay fixed when a field is left blank.
std::vector<std::string_view> split_fields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t hash = text.find('#', start);
        fields.push_back(text.substr(start, hash == std::string_view::npos ? std::string_view::npos : hash - start));
        if (hash == std::string_view::npos) return fields;
        start = hash + 1;
    }
}

// Field 1 is the digit count, 3 the prefix and 4 the suffix; field 2, the start number, is read by
// bates_start. With bates 12, "Bates Number#6#1#AB-#-X" gives "AB-000012-X".
std::string bates_value(std::string_view token, std::uint64_t bates) {
    const std::vector<std::string_view> fields = split_fields(token.substr(kBates.size()));
    auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string_view(); };
    std::uint64_t digits = parse_unsigned(field(1)).value_or(kDefaultBatesDigits);
    digits = std::clamp<std::uint64_t>(digits, 1, kMaxBatesDigits);
    return fmt::format("{}{:0{}}{}", field(3), bates, digits, field(4));
}

std::optional<std::string> token_value(std::string_view token, std::uint32_t page, std::uint64_t count,
                                       std::uint64_t bates, const StampDate& date) {
    // The remainder of a negative year is negative in C++, so 100 is added and the remainder taken
    // again: 2005 gives 5, printed as 05, and -1 gives 99.
    const std::int64_t yy = ((date.year % 100) + 100) % 100;
    const std::uint32_t m = date.month, d = date.day;
    const std::int64_t y = date.year;
    if (token == "n") return fmt::format("{}", count);
    if (token == "1") return fmt::format("{}", page);
    if (token == "1/n") return fmt::format("{}/{}", page, count);
    if (token == "1 of n") return fmt::format("{} of {}", page, count);
    if (token == "Page 1") return fmt::format("Page {}", page);
    if (token == "Page 1 of n") return fmt::format("Page {} of {}", page, count);
    if (token == "m/d") return fmt::format("{}/{}", m, d);
    if (token == "m/d/yy") return fmt::format("{}/{}/{:02}", m, d, yy);
    if (token == "d/m/yy") return fmt::format("{}/{}/{:02}", d, m, yy);
    if (token == "mm/dd/yy") return fmt::format("{:02}/{:02}/{:02}", m, d, yy);
    if (token == "m/d/yyyy") return fmt::format("{}/{}/{}", m, d, y);
    if (token == "d/m/yyyy") return fmt::format("{}/{}/{}", d, m, y);
    if (token == "mm/dd/yyyy") return fmt::format("{:02}/{:02}/{}", m, d, y);
    if (token == "dd/mm/yyyy") return fmt::format("{:02}/{:02}/{}", d, m, y);
    if (token == "yyyy-mm-dd") return fmt::format("{}-{:02}-{:02}", y, m, d);
    if (token == "mmmm d, yyyy") {
        // The clamp keeps the array index in range: month 0 reads as January and 13 as December.
        // The numeric formats print the month as given.
        const std::string_view name = kMonths[std::clamp<std::uint32_t>(m, 1, 12) - 1];
        return fmt::format("{} {}, {}", name, d, y);
    }
    if (token.size() >= kBates.size() && token.starts_with(kBates)) return bates_value(token, bates);
    return std::nullopt;
}

bool valid_margin(double v) { return std::isfinite(v) && v >= 0; }

}  // namespace

// One pass from left to right; inserted values aren't scanned again. An unknown token is copied
// with its brackets: on page 3, "<<1>> <<x>>" becomes "3 <<x>>".
std::string expand_tokens(std::string_view text, std::uint32_t page, std::uint64_t count, std::uint64_t bates,
                          const StampDate& date) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = text.find("<<", at);
        if (open == std::string_view::npos) break;
        out.append(text.substr(at, open - at));
        const std::size_t close = text.find(">>", open + 2);
        // Without a closing ">>" the rest is plain text; at moves back to the "<<" so that the
        // final append copies it too.
        if (close == std::string_view::npos) {
            at = open;
            break;
        }
        const std::string_view token = text.substr(open + 2, close - open - 2);
        if (std::optional<std::string> value = token_value(token, page, count, bates, date))
            out += *value;
        else
            out.append(text.substr(open, close + 2 - open));
        at = close + 2;
    }
    out.append(text.substr(at));
    return out;
}

// The first text whose first Bates token is closed decides, even if its start field is missing or
// unreadable, which gives 1. "<<Bates Number#6#100>>" gives 100.
std::uint64_t bates_start(std::span<const std::string> texts) {
    for (const std::string& text : texts) {
        const std::size_t open = text.find("<<Bates Number");
        if (open == std::string::npos) continue;
        const std::size_t body = open + 2 + kBates.size();
        const std::size_t close = text.find(">>", body);
        if (close == std::string::npos) continue;
        const std::vector<std::string_view> fields = split_fields(std::string_view(text).substr(body, close - body));
        if (fields.size() < 3) return 1;
        return parse_unsigned(fields[2]).value_or(1);
    }
    return 1;
}

Result<void> add_header_footer(cos::Document& document, std::span<const std::uint64_t> indices,
                               const HeaderFooterSettings& settings, bool replace, const StampDate& date) {
    const std::vector<pagetree::Page> pages = pagetree::list_pages(document);
    if (auto missing = detail::first_missing(indices, pages.size())) return std::unexpected(Error::page_missing(*missing));
    std::array<bool, 6> drawn{};
    // Slots 0 to 2 are the top left, centre and right, 3 to 5 the same at the bottom. Slots with
    // only white space are skipped.
    for (std::size_t p = 0; p < 6; ++p) drawn[p] = !cos::trim_white_space(settings.texts[p]).empty();
    if (std::none_of(drawn.begin(), drawn.end(), [](bool b) { return b; }))
        return std::unexpected(Error::message("type the header or footer text first"));
    const double size = settings.font_size;
    if (!std::isfinite(size) || !(size > 0) || size > kMaxFontSize || !valid_margin(settings.top_margin) ||
        !valid_margin(settings.bottom_margin) || !valid_margin(settings.left_margin) ||
        !valid_margin(settings.right_margin))
        return std::unexpected(Error::message("invalid font size or margins"));
    // Runs after the checks above, so rejected settings leave the existing stamps in place.
    if (replace) {
        if (auto removed = remove_stamps(document, indices, StampKind::HeaderFooter); !removed)
            return std::unexpected(removed.error());
    }
    const std::uint64_t start = bates_start(settings.texts);
    // The total is that of the whole document, not of the selection: three pages chosen from ten,
    // numbered from 5, show "5 of 10" to "7 of 10" for the token "1 of n".
    const std::uint64_t count = pages.size();
    const double line_height = 1.2 * size;
    const double underline_drop = 0.15 * size;
    const double thickness = std::max(0.06 * size, 0.4);
    const std::string colour = fill_rgb(settings.colour);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const pagetree::Page page = detail::refreshed(document, pages[indices[i]]);
        const auto [w, h] = pagetree::page_size(page.dictionary, document);
        // Numbers follow the order of indices, not the page's place in the document.
        const std::uint32_t number = settings.first_page_number + static_cast<std::uint32_t>(i);
        std::string text = fmt::format("BT\n/QWHelv {} Tf\n{}\n", fmt_number(size), colour);
        std::string underline;
        for (std::size_t p = 0; p < 6; ++p) {
            if (!drawn[p]) continue;
            const std::vector<std::string> lines =
                detail::split_lines(expand_tokens(settings.texts[p], number, count, start + i, date));
            const std::size_t count_lines = lines.size();
            for (std::size_t m = 0; m < count_lines; ++m) {
                const double width = fonts::helvetica_width(lines[m], size);
                double x = settings.left_margin;
                // Centring uses the full page width and ignores the side margins: on a 612 point
                // page a 100 point line starts at 256, or at 476 when right-aligned with a margin
                // of 36.
                if (p % 3 == 1) x = (w - width) * 0.5;
                if (p % 3 == 2) x = w - settings.right_margin - width;
                // Top text grows down from the margin and bottom text grows up, its last line
                // sitting on the margin. At size 10 with 36 point margins on a 792 point page, two
                // lines lie at 748 and 736, or at 48 and 36.
                const double y = p < 3 ? h - settings.top_margin - 0.8 * size - static_cast<double>(m) * line_height
                                       : static_cast<double>(count_lines - 1 - m) * line_height + settings.bottom_margin;
                text += show_text_at(lines[m], x, y);
                // Rectangles are gathered apart from the text because PDF allows no path drawing
                // between BT and ET; they are appended after ET.
                if (settings.underline)
                    underline += fmt::format("{} {} {} {} re f\n", fmt_number(x), fmt_number(y - underline_drop),
                                             fmt_number(width), fmt_number(thickness));
            }
        }
        text += "ET\n";
        if (!underline.empty()) text += fmt::format("{}\n{}", colour, underline);
        const std::string content = begin_pagination_artifact(StampKind::HeaderFooter, "Header", page_matrix(document, page)) +
                                    text + std::string(kEndPaginationArtifact);
        if (auto added = add_page_resources(document, page, std::nullopt, std::nullopt); !added) return added;
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
        if (auto added = add_marked_stream(document, page.id, "HeaderFooter", bytes, false); !added) return added;
    }
    return {};
}

}  // namespace qw::edit
