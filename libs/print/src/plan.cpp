/*
 * Works out where every page lands on the paper, using page sizes alone and no document.
 * plan_layout drops unknown pages, checks the paper and hands over to the planner for the chosen
 * layout. Each planner returns sheets in output order, measured in points from the lower left
 * corner with y growing upwards. A placement pairs a clip in the page's view space with the matrix
 * that carries that space onto the sheet.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "quirewell/print/print.hpp"

namespace qw::print {
namespace {

// Applies to each edge of the paper. plan_size and plan_poster write twice this value as 36, and
// the cut marks use 18 directly, so a change here has to be made there too.
constexpr double kMargin = 18;
constexpr double kGap = 6;
constexpr std::uint64_t kMaxCells = 256;          // pages on one sheet
constexpr std::uint64_t kMaxPosterSheets = 1024;  // tiles of one poster page

// short_side must not exceed long_side, which plan_layout ensures with min and max. The order in
// which the caller gave the paper's sides therefore has no effect.
struct SheetSides {
    double short_side, long_side;
    std::pair<double, double> portrait() const { return {short_side, long_side}; }
    std::pair<double, double> landscape() const { return {long_side, short_side}; }
};

// Auto follows the page: wider than tall takes landscape, and a square page stays portrait.
std::pair<double, double> sheet_for(const SheetSides& paper, Orientation o, double w, double h) {
    if (o == Orientation::Portrait) return paper.portrait();
    if (o == Orientation::Landscape) return paper.landscape();
    return w > h ? paper.landscape() : paper.portrait();
}

// The smaller ratio wins so that both sides fit. A page of 612 by 792 in an area of 576 by 756
// gets min(0.941, 0.955) = 0.941. A page without width or height gets 1 instead of a division by
// zero.
double fit_scale(double w, double h, double a, double b) {
    if (w <= 0 || h <= 0) return 1;
    return std::min(a / w, b / h);
}

Sheet make_sheet(std::pair<double, double> size) {
    Sheet sheet;
    sheet.width = size.first;
    sheet.height = size.second;
    return sheet;
}

// One sheet per page, with Auto orientation decided for each page separately, so one job can mix
// portrait and landscape.
Result<std::vector<Sheet>> plan_size(const std::vector<std::size_t>& pages,
                                     std::span<const std::pair<double, double>> sizes, const SheetSides& paper,
                                     const PrintOptions& options, const SizeLayout& layout) {
    if (layout.mode == ScaleMode::Custom && !(std::isfinite(layout.percent) && layout.percent > 0))
        return std::unexpected(Error::invalid("the scale must be more than 0%"));
    std::vector<Sheet> sheets;
    sheets.reserve(pages.size());
    for (std::size_t page : pages) {
        auto [w, h] = sizes[page];
        Sheet sheet = make_sheet(sheet_for(paper, options.orientation, w, h));
        double W = sheet.width, H = sheet.height, s = 1;
        switch (layout.mode) {
            case ScaleMode::Fit: s = fit_scale(w, h, W - 36, H - 36); break;
            case ScaleMode::ActualSize: s = 1; break;
            // The cap at 1 leaves small pages at their own size and shrinks just those that exceed
            // the margins.
            case ScaleMode::ShrinkOversized: s = std::min(fit_scale(w, h, W - 36, H - 36), 1.0); break;
            case ScaleMode::Custom: s = layout.percent / 100; break;
        }
        // Half of the spare room goes on each side. For a page larger than the paper the offset is
        // negative and the middle shows: 612 points at 200% on 612-point paper start at (612 -
        // 1224) / 2 = -306.
        sheet.placements.push_back({{0, 0, w, h}, {s, 0, 0, s, (W - s * w) / 2, (H - s * h) / 2}, page});
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

// All sheets of the job share one size and grid, chosen before the first is filled. The page list
// must not be empty, because the first page is read to choose the orientation.
Result<std::vector<Sheet>> plan_multiple(const std::vector<std::size_t>& pages,
                                         std::span<const std::pair<double, double>> sizes, const SheetSides& paper,
                                         const PrintOptions& options, const MultipleLayout& layout) {
    std::uint64_t cols = layout.columns, rows = layout.rows;
    // Each factor is bounded before the product is formed, so the multiplication cannot wrap.
    if (cols < 1 || rows < 1 || cols > kMaxCells || rows > kMaxCells || cols * rows > kMaxCells)
        return std::unexpected(Error::invalid("invalid number of pages per sheet"));
    std::pair<double, double> size;
    std::uint64_t R, C;
    auto [fw, fh] = sizes[pages.front()];
    // In a square grid turning the paper leaves the cell counts alone, so Auto goes by the shape
    // of the first page.
    if (cols == rows) {
        bool landscape = options.orientation == Orientation::Landscape ||
                         (options.orientation == Orientation::Auto && fw > fh);
        size = landscape ? paper.landscape() : paper.portrait();
        R = C = cols;
    } else if (options.orientation == Orientation::Landscape ||
               (options.orientation == Orientation::Auto && cols < rows)) {
        // Turning the paper swaps the counts. One column by two rows becomes one row of two pages
        // side by side on a landscape sheet.
        size = paper.landscape();
        R = cols;
        C = rows;
    } else {
        size = paper.portrait();
        R = rows;
        C = cols;
    }
    double W = size.first, H = size.second;
    // What remains after the margins and gaps is shared equally. Two columns and one row on
    // landscape US Letter give cells of (792 - 36 - 6) / 2 = 375 by 612 - 36 = 576.
    double cw = (W - 2 * kMargin - kGap * double(C - 1)) / double(C);
    double ch = (H - 2 * kMargin - kGap * double(R - 1)) / double(R);
    // Cells that vanish on the paper would place pages with a zero or negative scale.
    if (!(cw > 0) || !(ch > 0)) return std::unexpected(Error::invalid("invalid number of pages per sheet"));
    std::uint64_t per_sheet = R * C;
    std::vector<Sheet> sheets;
    for (std::size_t start = 0; start < pages.size(); start += per_sheet) {
        Sheet sheet = make_sheet(size);
        std::size_t end = std::min<std::size_t>(pages.size(), start + per_sheet);
        for (std::size_t k = 0; k < end - start; ++k) {
            std::uint64_t row = 0, col = 0;
            // Horizontal fills a row before moving down, Vertical a column before moving across.
            // In a grid of two by two the second page goes to row 0, column 1 or to row 1, column
            // 0. The reversed orders mirror the column and so start at the right.
            switch (layout.order) {
                case PageOrder::Horizontal: row = k / C; col = k % C; break;
                case PageOrder::HorizontalReversed: row = k / C; col = C - 1 - k % C; break;
                case PageOrder::Vertical: row = k % R; col = k / R; break;
                case PageOrder::VerticalReversed: row = k % R; col = C - 1 - k / R; break;
            }
            double x0 = kMargin + double(col) * (cw + kGap);
            // Row 0 is the top one, so rows are counted down from the upper margin.
            double top = H - kMargin - double(row) * (ch + kGap);
            double y0 = top - ch;
            std::size_t page = pages[start + k];
            auto [w, h] = sizes[page];
            // Turns the page when it and the cell are not both wide or both tall. A difference of
            // up to one point between the sides counts as square and is left alone.
            bool turn = layout.auto_rotate && ((w > h) != (cw > ch)) && std::fabs(w - h) > 1;
            Placement p{{0, 0, w, h}, {}, page};
            if (turn) {
                double s = fit_scale(h, w, cw, ch);
                // A quarter turn counterclockwise sends x to -s * y, so the page would lie left of
                // the origin. Adding s * h brings it back into the cell, and width and height
                // trade places in the fitting and centring.
                p.matrix = {0, s, -s, 0, x0 + (cw - s * h) / 2 + s * h, y0 + (ch - s * w) / 2};
            } else {
                double s = fit_scale(w, h, cw, ch);
                p.matrix = {s, 0, 0, s, x0 + (cw - s * w) / 2, y0 + (ch - s * h) / 2};
            }
            if (layout.border) {
                const auto& m = p.matrix;
                double xs[4], ys[4];
                double cx[4] = {0, w, 0, w}, cy[4] = {0, 0, h, h};
                // Mapping all four corners and taking the extremes gives the right frame for
                // turned pages as well. The frame follows the page's edge, not the cell's.
                for (int i = 0; i < 4; ++i) {
                    xs[i] = m[0] * cx[i] + m[2] * cy[i] + m[4];
                    ys[i] = m[1] * cx[i] + m[3] * cy[i] + m[5];
                }
                sheet.borders.push_back({*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                                         *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4)});
            }
            sheet.placements.push_back(p);
        }
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

// Always uses landscape paper with two pages per side, whatever the orientation option says.
std::vector<Sheet> plan_booklet(const std::vector<std::size_t>& pages,
                                std::span<const std::pair<double, double>> sizes, const SheetSides& paper,
                                const BookletLayout& layout) {
    auto size = paper.landscape();
    double W = size.first, H = size.second;
    std::size_t n = pages.size();
    // The count is rounded up to whole sheets of four slots. Five pages need 2 sheets and 8 slots,
    // and place leaves slots 5 to 7 blank.
    std::size_t physical = (n + 3) / 4, slots = 4 * physical;
    auto place = [&](Sheet& sheet, std::size_t slot, bool right) {
        if (slot >= n) return;
        std::size_t page = pages[slot];
        auto [w, h] = sizes[page];
        // The margin is taken from the outer edge alone, so the two halves meet at the fold. On US
        // Letter each is 792 / 2 - 18 = 378 wide.
        double hw = W / 2 - kMargin, hh = H - 2 * kMargin;
        double s = fit_scale(w, h, hw, hh);
        double left = right ? W / 2 : kMargin;
        sheet.placements.push_back({{0, 0, w, h}, {s, 0, 0, s, (hw - s * w) / 2 + left, (hh - s * h) / 2 + kMargin}, page});
    };
    auto side = [&](std::size_t left_slot, std::size_t right_slot) {
        if (layout.right_binding) std::swap(left_slot, right_slot);
        Sheet sheet = make_sheet(size);
        place(sheet, left_slot, false);
        place(sheet, right_slot, true);
        return sheet;
    };
    std::vector<Sheet> sheets;
    for (std::size_t i = 0; i < physical; ++i) {
        // With 8 slots the sides come out as 7|0 and 1|6, then 5|2 and 3|4, which read in order
        // once the stack is folded. Slots count from zero.
        if (layout.sides != BookletSides::BackOnly) sheets.push_back(side(slots - 1 - 2 * i, 2 * i));
        if (layout.sides != BookletSides::FrontOnly) sheets.push_back(side(2 * i + 1, slots - 2 - 2 * i));
    }
    return sheets;
}

Result<std::vector<Sheet>> plan_poster(const std::vector<std::size_t>& pages,
                                       std::span<const std::pair<double, double>> sizes, const SheetSides& paper,
                                       const PrintOptions& options, const PosterLayout& layout) {
    if (!(std::isfinite(layout.percent) && layout.percent > 0) ||
        !(std::isfinite(layout.overlap) && layout.overlap >= 0))
        return std::unexpected(Error::invalid("invalid tile scale or overlap"));
    double s = layout.percent / 100, ov = layout.overlap;
    std::vector<Sheet> sheets;
    for (std::size_t page : pages) {
        auto [w, h] = sizes[page];
        auto size = sheet_for(paper, options.orientation, w, h);
        double W = size.first, H = size.second;
        double tw = W - 36, th = H - 36;
        // Keeps the step between tiles, tw - ov and th - ov, above zero for the divisions below.
        if (2 * ov >= std::min(tw, th)) return std::unexpected(Error::invalid("the overlap is larger than the tile"));
        // A number n of tiles covers n * (tw - ov) + ov, and this solves for n. US Letter at 200%
        // with an overlap of 18 gives (1224 - 18) / (576 - 18) = 2.16, so 3 columns. The minimum
        // of 1 covers pages smaller than the overlap.
        double cols_f = std::max(1.0, std::ceil((s * w - ov) / (tw - ov)));
        double rows_f = std::max(1.0, std::ceil((s * h - ov) / (th - ov)));
        // Compared as doubles so a huge scale cannot wrap the count.
        if (!(cols_f * rows_f <= double(kMaxPosterSheets)))
            return std::unexpected(Error::invalid("the poster would need more than 1024 sheets"));
        auto C = std::uint64_t(cols_f), R = std::uint64_t(rows_f);
        for (std::uint64_t r = 0; r < R; ++r) {
            for (std::uint64_t c = 0; c < C; ++c) {
                // top and left are measured on the enlarged page. Tiles run from the top row down
                // and from left to right.
                double top = s * h - double(r) * (th - ov);
                double left = double(c) * (tw - ov);
                Sheet sheet = make_sheet(size);
                // Dividing by s takes the tile back to view space for the clip. In the US Letter
                // case above, column 1 has left = 558, so the clip starts at 279 and the matrix
                // puts that at 2 * 279 + 18 - 558 = 18, the margin.
                sheet.placements.push_back({{left / s, (top - th) / s, (left + tw) / s, top / s},
                                            {s, 0, 0, s, kMargin - left, (H - kMargin) - top}, page});
                if (layout.cut_marks) {
                    // Two strokes per corner, in line with the tile's edges. Each lies within the
                    // margin and stops 2 points short of both the tile and the paper's edge.
                    sheet.lines = {{16, 18, 2, 18},
                                   {18, 16, 18, 2},
                                   {W - 16, 18, W - 2, 18},
                                   {W - 18, 16, W - 18, 2},
                                   {16, H - 18, 2, H - 18},
                                   {18, H - 16, 18, H - 2},
                                   {W - 16, H - 18, W - 2, H - 18},
                                   {W - 18, H - 16, W - 18, H - 2}};
                }
                sheets.push_back(std::move(sheet));
            }
        }
    }
    return sheets;
}

}  // namespace

Layout Layout::multiple(std::uint64_t n) {
    MultipleLayout m;
    switch (n) {
        // The general rule would give 2 columns by 1 row here, and 3 by 2 for six. The taller
        // grids make plan_multiple choose landscape paper under Auto.
        case 2: m.columns = 1; m.rows = 2; break;
        case 4: m.columns = 2; m.rows = 2; break;
        case 6: m.columns = 2; m.rows = 3; break;
        case 9: m.columns = 3; m.rows = 3; break;
        case 16: m.columns = 4; m.rows = 4; break;
        default: {
            // Takes the nearest grid to a square that holds n: 5 gives 3 columns and 2 rows. Zero
            // ends up as 1 by 1, and the upper limit is left to plan_multiple.
            auto c = std::uint64_t(std::ceil(std::sqrt(double(n))));
            m.columns = std::max<std::uint64_t>(1, c);
            m.rows = std::max<std::uint64_t>(1, (n + m.columns - 1) / m.columns);
        }
    }
    return Layout{m};
}

Result<std::vector<Sheet>> plan_layout(std::span<const std::pair<double, double>> page_sizes,
                                       const PrintOptions& options) {
    std::vector<std::size_t> pages;
    pages.reserve(options.pages.size());
    // Indices past the end are dropped without an error, which lets the planners index the sizes
    // unchecked. Repeated pages stay and print again.
    for (std::size_t p : options.pages)
        if (p < page_sizes.size()) pages.push_back(p);
    if (pages.empty()) return std::unexpected(Error::no_pages());
    double pw = options.paper_width, ph = options.paper_height;
    // At least 72 points a side leaves 36 or more between the margins.
    if (!(std::isfinite(pw) && std::isfinite(ph) && pw >= 72 && ph >= 72))
        return std::unexpected(Error::invalid("invalid paper size"));
    SheetSides paper{std::min(pw, ph), std::max(pw, ph)};
    return std::visit(
        [&](const auto& layout) -> Result<std::vector<Sheet>> {
            using T = std::decay_t<decltype(layout)>;
            if constexpr (std::is_same_v<T, SizeLayout>) return plan_size(pages, page_sizes, paper, options, layout);
            else if constexpr (std::is_same_v<T, MultipleLayout>)
                return plan_multiple(pages, page_sizes, paper, options, layout);
            else if constexpr (std::is_same_v<T, BookletLayout>) return plan_booklet(pages, page_sizes, paper, layout);
            else return plan_poster(pages, page_sizes, paper, options, layout);
        },
        options.layout.value);
}

std::string to_string(const Error& error) {
    switch (error.kind) {
        case Error::Kind::NoPages: return "there are no pages to print";
        // A Pdf error without details falls back to its message.
        case Error::Kind::Pdf: return error.pdf ? cos::to_string(*error.pdf) : error.message;
        default: return error.message;
    }
}

}  // namespace qw::print
