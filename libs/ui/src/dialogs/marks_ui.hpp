// The Marks dialog: header and footer, watermark and background bodies, their previews, the OK
// rule and the edit handed to the engine.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quirewell/engine/edit_op.hpp"
#include "core/app.hpp"
#include "dialogs/output_state.hpp"
#include "widgets/theme.hpp"

namespace qw::ui::dialogs {
struct DialogOutcome;
}

namespace qw::ui::marks_ui {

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
