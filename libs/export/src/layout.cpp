// Layout analysis: body size, heading levels and table detection per page.
#include "quirewell/export/layout.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "quirewell/cos/unicode.hpp"

namespace qw::export_ {

namespace {

constexpr double kColumnTolerance = 4;     // left edges this close share a column
constexpr double kMaxItemLines = 5;        // taller items (in font sizes) are running text, not cells
constexpr double kHeading1Factor = 1.6;
constexpr double kHeading2Factor = 1.25;
constexpr std::size_t kLongText = 200;     // bytes; never a heading
constexpr std::size_t kShortBoldText = 80;  // bytes; a bold line shorter than this may be a heading

// Maps a double to an integer whose order is the IEEE total order. For a negative value the shifts
// yield a mask of all bits but the sign, and flipping them reverses the order of magnitudes, so -2
// sorts below -1. -0.0 gives -1 and +0.0 gives 0, so the two are distinct.
std::int64_t total_key(double v) {
    const auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// The tolerance is inclusive, so 100 and 104 match; a NaN on either side never does.
bool within(double a, double b) { return std::fabs(a - b) <= kColumnTolerance; }

// Items that share a line of the page. The two lists run in parallel, and the first item is the
// one later items are compared with.
struct Row {
    std::vector<std::size_t> items;
    std::vector<std::size_t> groups;  // the looked-up group of each item
};

// Tests run from strongest to weakest. With a body size of 10, 16 pt gives level 1 and 12.5 pt
// gives level 2. A bold line at body size or larger also gives level 2 if it is under 80 bytes and
// does not end in a full stop.
std::uint8_t heading_level(const TextItem& item, double body, double h1, double h2) {
    if (item.text.size() >= kLongText) return 0;
    if (item.size >= h1) return 1;
    if (item.size >= h2) return 2;
    if (item.bold && item.text.size() < kShortBoldText && item.size >= body &&
        !(item.text.ends_with('.')))
        return 2;
    return 0;
}

// Whether some position is within tolerance of x0 and another lies strictly inside the item.
bool reaches_across(std::span<const double> positions, const TextItem& item) {
    const bool starts = std::ranges::any_of(positions, [&](double p) { return within(p, item.x0); });
    const bool crosses = std::ranges::any_of(positions, [&](double p) {
        return p > item.x0 + kColumnTolerance && p < item.x1 - kColumnTolerance;
    });
    return starts && crosses;
}

// Finds the tables of one page. Left edges are grouped into columns, items are gathered into rows,
// and runs of rows with several columns become tables. An instance serves one detect call, since
// the column and row lists are only appended to, and used() is meaningful only afterwards.
class PageTables {
public:
    PageTables(std::span<const TextItem> items) : items_(items), used_(items.size(), false) {}

    std::vector<Table> detect() {
        std::vector<Table> tables;
        if (!group_columns()) return tables;
        build_rows();
        std::vector<bool> counts(rows_.size());
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            // Works on a sorted copy because unique only removes neighbouring duplicates. A row
            // counts when its items fall into at least two different columns.
            std::vector<std::size_t> g = rows_[r].groups;
            std::ranges::sort(g);
            counts[r] = std::unique(g.begin(), g.end()) - g.begin() >= 2;
        }
        for (std::size_t r = 0; r < rows_.size();) {
            if (!counts[r]) {
                ++r;
                continue;
            }
            // Takes the longest run of counting rows from r, so one row without a second column
            // ends a run.
            std::size_t end = r;
            while (end < rows_.size() && counts[end]) ++end;
            if (auto table = make_table(r, end)) tables.push_back(std::move(*table));
            r = end;
        }
        return tables;
    }

    // One flag per input item, true once its text is in a cell. Items left false are still to be
    // output as paragraphs.
    const std::vector<bool>& used() const { return used_; }

private:
    bool candidate(std::size_t i) const {
        const TextItem& t = items_[i];
        return t.y1 - t.y0 <= kMaxItemLines * t.size && !cos::trim_white_space(t.text).empty();
    }

    // Groups candidate left edges into columns by running mean; false with fewer than two columns.
    bool group_columns() {
        candidate_.assign(items_.size(), false);
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < items_.size(); ++i)
            if ((candidate_[i] = candidate(i))) order.push_back(i);
        // Items must come in ascending x0 for the loop below, which compares each with the latest
        // group only.
        std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return total_less(items_[a].x0, items_[b].x0); });
        struct Group {
            double mean;
            std::size_t count;
            std::vector<std::size_t> members;
        };
        std::vector<Group> groups;
        for (std::size_t i : order) {
            const double x = items_[i].x0;
            if (!groups.empty() && within(x, groups.back().mean)) {
                Group& g = groups.back();
                // The mean moves with each member, so a group can end sooner than its first edge
                // suggests. For edges 100, 103 and 106, the mean becomes 101.5 after the second,
                // and 106 is 4.5 away and opens a new group.
                g.mean = (x + g.mean * static_cast<double>(g.count)) / static_cast<double>(g.count + 1);
                ++g.count;
                g.members.push_back(i);
            } else {
                groups.push_back({x, 1, {i}});
            }
        }
        item_group_.assign(items_.size(), std::nullopt);
        for (const Group& g : groups) {
            // An edge used only once is no column. Its item keeps an empty group and adds no
            // column position.
            if (g.count < 2) continue;
            // The size before the push is the index this mean is about to get.
            for (std::size_t i : g.members) item_group_[i] = means_.size();
            means_.push_back(g.mean);
        }
        return means_.size() >= 2;
    }

    // The group with the smallest mean at least x0 - 4, when x0 lies within 4 of it.
    std::optional<std::size_t> lookup_group(double x0) const {
        // Relies on the means being ascending. The lookup uses the final mean and not the item's
        // own group, so the results can differ: edges 100, 104, 106 and 107 form one group with
        // mean 104.25, and the item at 100 then finds no column.
        const auto it = std::lower_bound(means_.begin(), means_.end(), x0 - kColumnTolerance, total_less);
        if (it == means_.end() || !within(*it, x0)) return std::nullopt;
        return static_cast<std::size_t>(it - means_.begin());
    }

    // Sorts the items from top to bottom and then left to right, and puts each into the latest row
    // or a new one. Items that are no candidates or match no column are left out.
    void build_rows() {
        std::vector<std::size_t> order(items_.size());
        std::iota(order.begin(), order.end(), 0);
        std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
            const TextItem& p = items_[a];
            const TextItem& q = items_[b];
            // Tops are compared by key for exact equality, so the order stays a strict weak one
            // even with NaN. A slightly lower item sorts later whatever its x0, which is why a row
            // is not necessarily in left-to-right order.
            if (total_key(p.y1) != total_key(q.y1)) return total_less(q.y1, p.y1);
            return total_less(p.x0, q.x0);
        });
        for (std::size_t i : order) {
            if (!candidate_[i]) continue;
            const auto group = lookup_group(items_[i].x0);
            if (!group) continue;
            if (!rows_.empty()) {
                const TextItem& a = items_[i];
                const TextItem& b = items_[rows_.back().items.front()];
                const double overlap = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
                // Joins the row when the overlap exceeds half the smaller height. Against a first
                // item from 700 to 712, an item from 698 to 710 overlaps by 10, more than 6, and
                // joins.
                if (overlap > 0.5 * std::min(a.y1 - a.y0, b.y1 - b.y0)) {
                    rows_.back().items.push_back(i);
                    rows_.back().groups.push_back(*group);
                    continue;
                }
            }
            rows_.push_back({{i}, {*group}});
        }
    }

    // Every item lies in exactly one row, so the items of distinct rows are distinct.
    std::vector<double> positions(std::span<const std::size_t> row_indexes) const {
        std::vector<std::vector<std::size_t>> rows;
        rows.reserve(row_indexes.size());
        for (std::size_t r : row_indexes) rows.push_back(rows_[r].items);
        return column_positions(means_, item_group_, rows);
    }

    // Turns the run of rows from begin up to but excluding end into a table, or returns nothing. A
    // lone item directly above or below is taken in if it starts at a column of the run and
    // reaches over another, as a spanning title does.
    std::optional<Table> make_table(std::size_t begin, std::size_t end) {
        std::vector<std::size_t> run(end - begin);
        std::iota(run.begin(), run.end(), begin);
        const std::vector<double> run_positions = positions(run);
        std::vector<std::size_t> table_rows;
        if (begin > 0 && rows_[begin - 1].items.size() == 1 &&
            reaches_across(run_positions, items_[rows_[begin - 1].items.front()]))
            table_rows.push_back(begin - 1);
        table_rows.insert(table_rows.end(), run.begin(), run.end());
        if (end < rows_.size() && rows_[end].items.size() == 1 &&
            reaches_across(run_positions, items_[rows_[end].items.front()]))
            table_rows.push_back(end);
        if (table_rows.size() < 2) return std::nullopt;

        Table table;
        // Computed again because the added neighbours may bring in further columns.
        table.columns = positions(table_rows);
        const std::size_t c = table.columns.size();
        // Two columns need three rows, since two short pairs of lines can easily align by chance;
        // three or more columns need only two. Returning before any place call leaves the items
        // unused, so they stay paragraphs.
        if (!((c >= 3 && c <= kMaxTableColumns) || (c == 2 && table_rows.size() >= 3))) return std::nullopt;

        std::vector<std::optional<Cell>> slots(c);
        for (std::size_t r : table_rows) {
            std::ranges::fill(slots, std::nullopt);
            for (std::size_t i : rows_[r].items) place(table.columns, slots, i);
            table.rows.push_back(row_cells(slots));
        }
        set_rectangle(table, table_rows);
        return table;
    }

    // Puts an item into the first column its left edge matches. An item that matches none is
    // skipped and stays unused.
    void place(std::span<const double> columns, std::vector<std::optional<Cell>>& slots, std::size_t i) {
        const TextItem& item = items_[i];
        const auto k = std::ranges::find_if(columns, [&](double p) { return within(p, item.x0); }) - columns.begin();
        if (static_cast<std::size_t>(k) == columns.size()) return;
        std::uint64_t span = 1;
        // Counts the columns that lie clearly inside the item. With columns 72, 200 and 320, an
        // item from 72 to 330 passes both 200 and 320, as 320 is below 326, and gets span 3.
        for (std::size_t j = static_cast<std::size_t>(k) + 1; j < columns.size(); ++j)
            if (columns[j] > item.x0 + kColumnTolerance && columns[j] < item.x1 - kColumnTolerance) ++span;
        std::string text = cos::trim_white_space(item.text);
        auto& slot = slots[static_cast<std::size_t>(k)];
        if (!slot)
            slot = Cell{std::move(text), item.size, span, item.bold, item.italic};
        else
            slot->text += " " + text;
        used_[i] = true;
    }

    // Emits the slots; text placed in a slot that a span covers joins the covering cell.
    static std::vector<Cell> row_cells(std::vector<std::optional<Cell>>& slots) {
        const std::size_t c = slots.size();
        std::vector<Cell> cells;
        bool spanning = false;
        for (std::size_t k = 0; k < c;) {
            if (!slots[k]) {
                cells.emplace_back();
                ++k;
                continue;
            }
            Cell cell = std::move(*slots[k]);
            // Limits the span to the columns left in the row, so the jump of k below cannot pass
            // the end.
            cell.span = std::clamp<std::uint64_t>(cell.span, 1, c - k);
            for (std::size_t j = k + 1; j < k + cell.span; ++j)
                if (slots[j]) cell.text += " " + slots[j]->text;
            // Once a row has a spanning cell, its trailing empty cells are dropped below. Rows
            // without a span keep one cell per column.
            spanning = spanning || cell.span > 1;
            k += cell.span;
            cells.push_back(std::move(cell));
        }
        while (spanning && !cells.empty() && cells.back().text.empty()) cells.pop_back();
        return cells;
    }

    // Needs at least one column, which make_table has checked. The left edge is the first column's
    // position, the rest is the union of the item boxes. The right edge becomes the end of the
    // last column in docx_table, and the top decides the table's place on the page.
    void set_rectangle(Table& table, std::span<const std::size_t> table_rows) const {
        table.x0 = table.columns.front();
        bool first = true;
        for (std::size_t r : table_rows)
            for (std::size_t i : rows_[r].items) {
                const TextItem& t = items_[i];
                if (first) {
                    table.y0 = t.y0, table.x1 = t.x1, table.y1 = t.y1;
                    first = false;
                } else {
                    table.y0 = std::min(table.y0, t.y0);
                    table.x1 = std::max(table.x1, t.x1);
                    table.y1 = std::max(table.y1, t.y1);
                }
            }
        table.x1 += kColumnTolerance;
    }

    std::span<const TextItem> items_;
    std::vector<bool> used_;
    std::vector<bool> candidate_;
    std::vector<double> means_;
    std::vector<std::optional<std::size_t>> item_group_;
    std::vector<Row> rows_;
};

// A block with its sort position, needed because paragraphs, tables and images keep their
// coordinates in different places.
struct Keyed {
    double top;
    double left;
    Block block;
};

}  // namespace

bool total_less(double a, double b) { return total_key(a) < total_key(b); }

// Rounds first and then compares, as rounding can itself reach the limit. The upper literal is
// 2^63 as a double, so everything passing both tests fits the cast.
std::int64_t round_saturating(double value) {
    if (std::isnan(value)) return 0;
    const double r = std::round(value);
    if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

std::vector<double> column_positions(std::span<const double> group_means,
                                     std::span<const std::optional<std::size_t>> item_group,
                                     std::span<const std::vector<std::size_t>> rows) {
    std::vector<double> means;
    for (const auto& row : rows)
        for (std::size_t i : row)
            if (i < item_group.size() && item_group[i] && *item_group[i] < group_means.size())
                means.push_back(group_means[*item_group[i]]);
    std::ranges::stable_sort(means, total_less);
    std::vector<double> kept;
    for (double m : means)
        if (kept.empty() || !within(m, kept.back())) kept.push_back(m);
    return kept;
}

double body_size(std::span<const Page> pages) {
    std::vector<std::pair<std::int64_t, std::uint64_t>> weights;  // in order of first appearance
    std::unordered_map<std::int64_t, std::size_t> index;
    for (const Page& page : pages)
        for (const TextItem& item : page.texts) {
            // Sizes are pooled to the nearest half point, so 10.1 counts as 10 and 10.3 as 10.5,
            // and tiny differences do not split the body text.
            const std::int64_t key = round_saturating(2 * item.size);
            const auto [it, added] = index.try_emplace(key, weights.size());
            if (added) weights.emplace_back(key, 0);
            weights[it->second].second += item.text.size();
        }
    if (weights.empty()) return kBodySizeWithoutText;
    auto best = weights.begin();
    for (auto it = weights.begin(); it != weights.end(); ++it)
        if (it->second >= best->second) best = it;
    return static_cast<double>(best->first) * 0.5;
}

// Heading thresholds come from the whole document, tables from each page alone. Every page after
// the first is preceded by a break, even an empty one. The blocks hold pointers into the pages
// passed in.
std::vector<Block> analyze_layout(std::span<const Page> pages) {
    std::vector<Block> out;
    const double body = body_size(pages);
    const double h1 = kHeading1Factor * body;
    const double h2 = kHeading2Factor * body;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const Page& page = pages[p];
        if (p > 0) out.push_back({Block::PageBreak{}});
        PageTables detection(page.texts);
        // Has to run before used() is read below, or table text would also appear as paragraphs.
        std::vector<Table> tables = detection.detect();
        std::vector<Keyed> blocks;
        for (std::size_t i = 0; i < page.texts.size(); ++i) {
            if (detection.used()[i]) continue;
            const TextItem& item = page.texts[i];
            blocks.push_back({item.y1, item.x0, {Block::Paragraph{&item, heading_level(item, body, h1, h2)}}});
        }
        for (Table& table : tables) blocks.push_back({table.y1, table.x0, {std::move(table)}});
        for (const ImageItem& image : page.images) blocks.push_back({image.y1, image.x0, {Block::Image{&image}}});
        // Reading order is from the top down, then from the left. The sort is stable, so blocks at
        // the same position stay in the order added: paragraphs, tables, images.
        std::ranges::stable_sort(blocks, [](const Keyed& a, const Keyed& b) {
            if (total_key(a.top) != total_key(b.top)) return total_less(b.top, a.top);
            return total_less(a.left, b.left);
        });
        for (Keyed& k : blocks) out.push_back(std::move(k.block));
    }
    return out;
}

std::string escape_xml(std::string_view text) { return cos::escape_xml(text, {.drop_delete = true}); }

}  // namespace qw::export_
