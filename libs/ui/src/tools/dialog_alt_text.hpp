// The Set Alternate Text dialog: its record, the edits it makes, where its preview lies and its body.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quirewell/a11y/alt.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "quirewell/engine/session.hpp"
#include "core/doc_view.hpp"
#include "core/texture_state.hpp"
#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;
}
namespace qw::ui::a11y_ui {

struct AltPreview {
    std::size_t figure = 0;
    Texture texture;  // "alt-figure"
};

// The dialog's record: the document's figures, their texts and marks, and the one shown.
struct AltTextState {
    std::optional<engine::DocId> doc;
    std::optional<AltPreview> preview;
    std::vector<a11y::Figure> figures;
    std::vector<std::string> texts;
    std::vector<bool> decorative;
    std::size_t current = 0;
};

AltTextState& alt_text_state(App& app);

// The edits "Save & Close" makes: decorative marks, then changed texts; none when nothing changed.
std::optional<engine::EditOp> alt_text_edit(const AltTextState& state);

// Where a figure's page-space rectangle lies on the displayed page, in points from its top-left:
// turned by the page rotation, each side at least 1 point.
std::array<double, 4> displayed_rect(const std::array<float, 4>& box, std::uint16_t rotation,
                                     const std::array<float, 2>& size, const content::Rect& rect);
// The preview scale: fits 360 × 220, within 0.05 and 8.
double preview_scale(double width, double height);

// "Figure {i} of {n}", with " on page {p}" when the figure has a page.
std::string figure_caption(const AltTextState& state);

// Lists the active document's figures and opens Set Alternate Text on the first.
void open_alt_text_dialog(App& app);
// Takes the state out and applies its edits as one step.
void save_alt_text(App& app);
void alt_text_dialog(App& app, dialogs::DialogOutcome& out);

}  // namespace qw::ui::a11y_ui
