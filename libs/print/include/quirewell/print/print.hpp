// Printing: page ranges, the sheet plan, the print-ready PDF and the CUPS spooler.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/cos/error.hpp"

namespace qw::print {

struct Error {
    enum class Kind { NoPages, Invalid, Spooler, Pdf };
    Kind kind = Kind::Invalid;
    std::string message;           // Invalid and Spooler
    std::optional<cos::Error> pdf;  // Pdf

    static Error no_pages() { return {Kind::NoPages, {}, {}}; }
    static Error invalid(std::string text) { return {Kind::Invalid, std::move(text), {}}; }
    static Error spooler(std::string text) { return {Kind::Spooler, std::move(text), {}}; }
};
std::string to_string(const Error& error);

template <class T>
using Result = std::expected<T, Error>;

enum class ScaleMode : std::uint8_t { Fit = 0, ActualSize = 1, ShrinkOversized = 2, Custom = 3 };
enum class PageOrder : std::uint8_t { Horizontal = 0, HorizontalReversed = 1, Vertical = 2, VerticalReversed = 3 };
enum class BookletSides : std::uint8_t { Both = 0, FrontOnly = 1, BackOnly = 2 };
enum class Orientation : std::uint8_t { Auto = 0, Portrait = 1, Landscape = 2 };
enum class CommentsForms : std::uint8_t { Document = 0, DocumentAndMarkups = 1, DocumentAndStamps = 2, FormFieldsOnly = 3 };

struct SizeLayout {
    ScaleMode mode = ScaleMode::Fit;
    double percent = 100;  // Custom only
};
struct MultipleLayout {
    std::uint64_t columns = 1;
    std::uint64_t rows = 2;
    PageOrder order = PageOrder::Horizontal;
    bool border = false;
    bool auto_rotate = true;
};
struct BookletLayout {
    BookletSides sides = BookletSides::Both;
    bool right_binding = false;
};
struct PosterLayout {
    double percent = 200;
    double overlap = 18;
    bool cut_marks = true;
};

struct Layout {
    std::variant<SizeLayout, MultipleLayout, BookletLayout, PosterLayout> value;
    // n pages per sheet: Horizontal, no border, auto-rotate on.
    static Layout multiple(std::uint64_t n);
};

// The papers a print can be laid out on, portrait, in points.
struct Paper {
    std::string_view name;
    double width, height;
};
inline constexpr Paper kPapers[] = {
    {"US Letter", 612, 792}, {"US Legal", 612, 1008},        {"Tabloid", 792, 1224},
    {"A3", 841.89, 1190.55}, {"A4", 595.28, 841.89},         {"A5", 419.53, 595.28},
};

struct PrintOptions {
    std::vector<std::size_t> pages;
    Layout layout{SizeLayout{}};
    double paper_width = 612;
    double paper_height = 792;
    Orientation orientation = Orientation::Auto;
    CommentsForms comments_forms = CommentsForms::DocumentAndMarkups;
};

struct Placement {
    std::array<double, 4> clip{};    // x0 y0 x1 y1 in the page's view space
    std::array<double, 6> matrix{};  // view space to sheet space
    std::size_t page = 0;
};

struct Sheet {
    std::vector<Placement> placements;
    std::vector<std::array<double, 4>> borders;
    std::vector<std::array<double, 4>> lines;
    double width = 0;
    double height = 0;
};

// Pure: page sizes are (width, height) in view space for every page of the document.
Result<std::vector<Sheet>> plan_layout(std::span<const std::pair<double, double>> page_sizes,
                                       const PrintOptions& options);

// ---- page ranges ----
enum class PageSubset : std::uint8_t { All = 0, Odd = 1, Even = 2 };

Result<std::size_t> parse_page_ref(std::string_view text, std::size_t page_count,
                                   std::span<const std::string> labels);
Result<std::vector<std::size_t>> parse_page_ranges(std::size_t page_count, std::optional<std::string_view> text,
                                                   std::span<const std::string> labels, PageSubset subset,
                                                   bool reverse);

// ---- the print-ready PDF ----
std::string format_number(double value);
std::optional<std::vector<double>> resolve_numbers(const cos::Document& document, const cos::Dictionary& dict,
                                                   cos::BytesView key);
Result<std::vector<std::uint8_t>> build_document(const cos::Document& source, const PrintOptions& options);

// ---- the spooler ----
enum class Sides : std::uint8_t { OneSided = 0, TwoSidedLongEdge = 1, TwoSidedShortEdge = 2 };

struct JobOptions {
    std::string title;
    std::optional<std::string> printer;
    std::uint32_t copies = 1;
    bool collate = false;
    bool grayscale = false;
    Sides sides = Sides::OneSided;
};

struct Printer {
    std::string name;
    bool is_default = false;
    friend bool operator==(const Printer&, const Printer&) = default;
};

void push_option(std::vector<std::string>& arguments, std::string value);
std::vector<std::string> lp_arguments(const JobOptions& options, const std::string& job_path);
std::vector<Printer> parse_printers(std::string_view text);
// How long the spooler's programs may run before they are killed.
constexpr std::chrono::milliseconds kSubmitTimeout{60'000};  // lp hands the file over and returns
constexpr std::chrono::milliseconds kListTimeout{10'000};    // a print dialog waits on lpstat

// Runs `lp` on a private copy of the job; past `timeout` it is killed and the spooler reported
// not available ("it did not answer in time").
Result<std::string> submit_job(std::span<const std::uint8_t> pdf, const JobOptions& options,
                               std::chrono::milliseconds timeout = kSubmitTimeout);
// The printers `lpstat` lists; none when it cannot be run or does not finish within `timeout`.
std::vector<Printer> list_printers(std::chrono::milliseconds timeout = kListTimeout);

}  // namespace qw::print
