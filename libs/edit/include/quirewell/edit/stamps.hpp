// Headers and footers, watermarks and backgrounds stamped onto pages, found and removed again.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/cos/document.hpp"
#include "quirewell/edit/error.hpp"
#include "quirewell/edit/marks.hpp"

namespace qw::edit {

struct StampDate {
    std::int64_t year = 1970;
    std::uint32_t month = 1;  // 1..12
    std::uint32_t day = 1;
    friend bool operator==(const StampDate&, const StampDate&) = default;
};

struct HeaderFooterSettings {
    // header left, centre, right, footer left, centre, right
    std::array<std::string, 6> texts;
    double font_size = 10;
    std::array<double, 3> colour{0, 0, 0};
    double top_margin = 36, bottom_margin = 36, left_margin = 72, right_margin = 72;
    std::uint32_t first_page_number = 1;
    bool underline = false;
};

// Replaces <<tokens>>: page numbers, the count, dates and Bates numbers; unknown ones stay as they are.
std::string expand_tokens(std::string_view text, std::uint32_t page, std::uint64_t count, std::uint64_t bates,
                          const StampDate& date);

// The start number of the first Bates token among the texts, in position order; 1 when there is none.
std::uint64_t bates_start(std::span<const std::string> texts);

Result<void> add_header_footer(cos::Document& document, std::span<const std::uint64_t> pages,
                               const HeaderFooterSettings& settings, bool replace, const StampDate& date);

struct Picture {
    std::uint32_t object_number = 0;
    std::uint16_t generation = 0;
    double width = 0, height = 0;
    std::uint8_t kind = 2;  // 0 form XObject, 1 image XObject, 2 no picture
    bool present() const { return kind == 0 || kind == 1; }
};

struct WatermarkSettings {
    std::string text;
    Picture picture;
    double scale = 1;
    double font_size = 0;  // 0: as large as half the page diagonal allows
    std::array<double, 3> colour{0.5, 0.5, 0.5};
    double opacity = 0.5;
    double rotation = 45;  // degrees, counter-clockwise
    double horizontal_offset = 0, vertical_offset = 0;
    bool behind = false;
};

struct BackgroundSettings {
    std::array<double, 3> colour{1, 1, 1};
    double opacity = 1;
    double scale = 1;
    Picture picture;
};

Result<void> add_watermark(cos::Document& document, std::span<const std::uint64_t> pages,
                           const WatermarkSettings& settings, bool replace);
Result<void> add_background(cos::Document& document, std::span<const std::uint64_t> pages,
                            const BackgroundSettings& settings, bool replace);

// Content that draws the picture centred on the page (plus the offsets), fitted, scaled and rotated.
std::string place_picture(const Picture& picture, double width, double height, double scale, double rotation,
                          double dx, double dy);

// Names the picture QWPic{number} in the page's own /XObject resources.
Result<void> add_picture_resource(cos::Document& document, cos::ObjectId page, const Picture& picture);

// The stamp kinds present, in the order first met (pages in order, /Contents in order).
std::vector<StampKind> stamp_kinds(const cos::Document& document);

// Removes every stamp of the kind from the pages and unwraps pages with nothing left in front.
Result<std::uint64_t> remove_stamps(cos::Document& document, std::span<const std::uint64_t> pages, StampKind kind);

}  // namespace qw::edit
