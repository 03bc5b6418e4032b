// The Redaction Tool Properties dialog: the look of every redaction mark the desktop makes, and the
// marks made in that look.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quirewell/annot/model.hpp"
#include "quirewell/engine/edit_op.hpp"

namespace qw::ui {
struct App;
struct PageQuads;
}  // namespace qw::ui

namespace qw::ui::redact_ui {

// The dialog's record: the look of every redaction mark the desktop makes.
struct RedactionAppearance {
    std::optional<annot::Rgb> fill = annot::Rgb{0, 0, 0};
    std::string overlay_text;
    double font_size = 0;  // 0 or less: fit the area
    annot::Rgb font_colour{1, 0, 0};
    std::uint8_t alignment = 1;  // 0 left, 1 centre, 2 right
    std::uint8_t font = 0;       // 0 Helvetica, 1 Times Roman, 2 Courier
    bool repeat = false;
    bool use_overlay = false;
};

RedactionAppearance& redaction_look(App& app);

}  // namespace qw::ui::redact_ui

namespace qw::ui::dialogs {

struct DialogOutcome;

// The look's controls: fill, overlay text, font, size, colour, repeat and alignment.
void redaction_look_rows(redact_ui::RedactionAppearance& look);
void redact_props_body(App& app, DialogOutcome& outcome);
// Redaction marks over the quadrilaterals in the marks' look, as one edit.
void mark_quads_for_redaction(App& app, const PageQuads& quads);

}  // namespace qw::ui::dialogs

namespace qw::ui::commands {
// One redaction mark over `quads` on `page` with the marks' look.
engine::AddComment add_comment_op(const redact_ui::RedactionAppearance& look, std::size_t page,
                                  std::vector<annot::Quad> quads, const std::string& author);
}  // namespace qw::ui::commands
