// Page text and images analysed into headings, paragraphs, tables, images and page breaks, the
// common input of the DOCX, RTF and HTML writers. `export` is a keyword, hence `export_`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qw::export_ {

// One text paragraph of a page; y grows upwards, so y0 is the bottom edge.
struct TextItem {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double size = 0;
    bool bold = false;
    bool italic = false;
};

// One image drawn on a page, as a complete image file ("jpg" or "png").
struct ImageItem {
    std::vector<std::uint8_t> bytes;
    std::string extension;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Page {
    std::vector<TextItem> texts;
    std::vector<ImageItem> images;
    double width = 0, height = 0;
};

struct Cell {
    std::string text;
    double size = 11;
    std::uint64_t span = 1;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Table {
    std::vector<double> columns;  // left positions, ascending, 2 to 64 of them
    std::vector<std::vector<Cell>> rows;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The blocks point into the caller's pages, which must outlive them.
struct Block {
    struct Paragraph {
        const TextItem* item = nullptr;
        std::uint8_t level = 0;  // 0 body, 1 or 2 heading
    };
    struct Image {
        const ImageItem* item = nullptr;
    };
    struct PageBreak {};
    std::variant<Paragraph, Table, Image, PageBreak> value;
};

constexpr std::size_t kMaxTableColumns = 64;  // wider groupings are text laid out in many columns, not tables
constexpr double kBodySizeWithoutText = 11;

std::vector<Block> analyze_layout(std::span<const Page> pages);

// The merged column positions of the items in `rows`: their groups' means, ascending, each one
// more than 4 pt past the last kept.
std::vector<double> column_positions(std::span<const double> group_means,
                                     std::span<const std::optional<std::size_t>> item_group,
                                     std::span<const std::vector<std::size_t>> rows);

// Escapes & < > " as entities and drops the characters XML 1.0 cannot hold (TAB, LF and CR stay).
std::string escape_xml(std::string_view text);

// The body font size of the document: the size carrying the most text bytes.
double body_size(std::span<const Page> pages);

// IEEE 754 total order for doubles, NaN included.
bool total_less(double a, double b);

// Rounds half away from zero to an integer, saturating; NaN gives 0.
std::int64_t round_saturating(double value);

}  // namespace qw::export_
