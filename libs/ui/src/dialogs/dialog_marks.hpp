// The Marks dialog: header and footer, watermark and background bodies, their previews, the OK
// rule and the edit handed to the engine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quirewell/cos/object.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "core/app.hpp"
#include "core/page_range_state.hpp"
#include "widgets/theme.hpp"

namespace qw::ui::dialogs {
struct DialogOutcome;
}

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

// The dialog's record, kept for the whole run; its commands set `replace` and the Bates box.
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

MarksState& marks_settings(App& app);

inline constexpr std::array<std::string_view, 5> kNumberTokens{"<<1>>", "<<1 of n>>", "<<1/n>>", "<<Page 1>>",
                                                               "<<Page 1 of n>>"};
inline constexpr std::array<std::string_view, 6> kDateTokens{"<<m/d/yyyy>>", "<<mm/dd/yyyy>>", "<<d/m/yyyy>>",
                                                             "<<yyyy-mm-dd>>", "<<m/d/yy>>", "<<mmmm d, yyyy>>"};

// "Add Header and Footer", "Update Watermark", …
std::string heading(MarksKind kind, bool replace);
// "Applies to {} page{}".
std::string applies_to(std::size_t pages);
// Whether the kind has something to draw: a header or footer text, a watermark text or file, a
// background colour or file.
bool content_present(const MarksState& state, MarksKind kind);
// "OK": content present and the range yields a page.
bool ok_enabled(const MarksState& state, MarksKind kind, std::size_t page_count);

// Appends `token` to the box the insert buttons write into.
void insert_token(MarksState& state, std::string_view token);
// A margin in points shown in inches, and the points an inch value stores.
double inches(double points);
double points(double inches);

// A header or footer box's text as the preview shows it: every "<<", then every ">>" removed.
std::string shown_box_text(std::string_view text);
// The watermark preview's text: the trimmed text, or "CONFIDENTIAL" without one.
std::string shown_watermark_text(const WatermarkSettings& watermark);
// The watermark preview's font size for page rectangle W × H and preview scale s.
double watermark_preview_size(const WatermarkSettings& watermark, double width, double height, double scale);
// An RGB colour in 0..1 at `opacity`, premultiplied.
theme::Colour premultiplied(const std::array<double, 3>& colour, double opacity);
// Which of the rotation labels −45, None and 45 is selected: 0, 1, 2, or none.
std::optional<std::size_t> rotation_label(double rotation);
// Whether the chosen file is a PDF (at least four bytes, beginning "%PDF").
bool is_pdf(const ChosenPicture& file);

// The edit for `pages`; its picture shares the chosen file's bytes.
engine::EditOp marks_edit(const MarksState& state, MarksKind kind, engine::PageList pages);

// The body for kind `Marks`, drawn by the dialog host; sets `marks` and `close`.
void marks_body(App& app, dialogs::DialogOutcome& outcome);
// Applies the kind's edit to the chosen pages of the active document.
void run_marks(App& app, MarksKind kind);

}  // namespace qw::ui::marks_ui
