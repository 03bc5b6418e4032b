// The redaction dialogs: Redaction Tool Properties, Find text and redact, Mark Page Range and
// Apply redactions.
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
namespace redact_ui {
struct RedactionAppearance;
}
}  // namespace qw::ui

namespace qw::ui::dialogs {

struct DialogOutcome;

// The look's controls: fill, overlay text, font, size, colour, repeat and alignment.
void redaction_look_rows(redact_ui::RedactionAppearance& look);
// "You are about to apply 1 redaction mark. …"
std::string apply_redactions_text(std::size_t marks);

void redact_props_body(App& app, DialogOutcome& outcome);
void redact_search_body(App& app, DialogOutcome& outcome);
void redact_pages_body(App& app, DialogOutcome& outcome);
void redact_apply_body(App& app, DialogOutcome& outcome);

// Redaction marks over the quadrilaterals in the marks' look, as one edit.
void mark_quads_for_redaction(App& app, const PageQuads& quads);

}  // namespace qw::ui::dialogs

namespace qw::ui::commands {
// One redaction mark over `quads` on `page` with the marks' look.
engine::AddComment add_comment_op(const redact_ui::RedactionAppearance& look, std::size_t page,
                                  std::vector<annot::Quad> quads, const std::string& author);
}  // namespace qw::ui::commands

namespace qw::ui::redact_ui {

// The look of every redaction mark the desktop makes.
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

struct RedactSearchState {
    std::optional<std::uint64_t> last_count;
    std::string query;
    bool use_patterns = false;
    std::uint8_t pattern = 0;  // phone, e-mail, card, social security, date
};

struct RedactPagesState {
    std::uint64_t from = 1, to = 1;  // from 1, inclusive
    bool current_page = true;
};

// The redaction tool's look and the two marking dialogs' records.
RedactionAppearance& redaction_look(App& app);
RedactSearchState& redact_search_settings(App& app);
RedactPagesState& redact_pages_settings(App& app);

// Marks the current page, or the pages from..to, for redaction.
void mark_pages(App& app);
// Marks every match of the query or pattern as one step; the number of marks.
std::size_t mark_matches(App& app);
// Marks the matches and keeps their number for the dialog.
void run_redact_search(App& app);
// Applies every redaction mark and says how many.
void apply_redactions(App& app);
}  // namespace qw::ui::redact_ui
