// The records the Marks and Export dialogs keep in the application record for the whole run; never
// saved in the settings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "quirewell/cos/object.hpp"
#include "quirewell/engine/export.hpp"
#include "dialogs/page_range_state.hpp"

namespace qw::ui::marks_ui {

struct HeaderFooterSettings {
    // left, centre, right header, then left, centre, right footer
    std::array<std::string, 6> texts;
    double font_size = 8;
    std::array<double, 3> colour{0, 0, 0};
    std::array<double, 4> margins{36, 36, 72, 72};  // top, bottom, left, right, in points
    std::uint32_t start_number = 1;
    bool underline = false;
};

struct WatermarkSettings {
    std::string text;
    double font_size = 0;  // 72 once the size field is first drawn
    bool fit_to_page = true;
    std::array<double, 3> colour{0.6, 0.6, 0.6};
    double opacity = 0.5;
    double rotation = 45;  // degrees, counter-clockwise
    bool behind = false;
    double file_scale = 0.5;
};

struct BackgroundSettings {
    std::array<double, 3> colour{1.0, 1.0, 0.85};
    double opacity = 1.0;
    double file_scale = 1.0;
};

// A file chosen as a watermark or background picture: its display name and whole contents.
struct ChosenPicture {
    std::string name;
    cos::SharedBytes bytes;
};

enum class Source : std::uint8_t { TextOrColour = 0, File = 1 };

struct MarksState {
    HeaderFooterSettings header_footer;
    std::uint8_t focused_box = 1;  // the box the insert buttons write into
    std::uint8_t number_form = 0;
    std::uint8_t date_form = 0;
    WatermarkSettings watermark;
    BackgroundSettings background;
    // The picture source the watermark and the background share.
    Source source = Source::TextOrColour;
    std::optional<ChosenPicture> file;
    std::uint64_t file_page = 1;
    PageRangeChoice range;
    bool replace = false;
};

}  // namespace qw::ui::marks_ui

namespace qw::ui::export_ui {

// The Export dialog's settings, shared by its three kinds for the whole run.
struct ExportSettings {
    double resolution = 150;  // pixels per inch
    PageRangeChoice range;
    std::int32_t min_size = 0;  // smallest image side kept; 0 no limit
    engine::ImageFormat format = engine::ImageFormat::Png;
    std::uint8_t quality = 85;
};

}  // namespace qw::ui::export_ui
