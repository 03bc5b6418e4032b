// The Redaction Tool Properties dialog: the look every redaction mark of the desktop gets.
#include "dialogs/dialog_redact_props.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::dialogs {

namespace {

// Edits the one look that redaction marks are made in and builds marks from it. The body draws the
// rows on a copy of the record and writes it back each frame; add_comment_op later turns the
// record into a mark, and mark_quads_for_redaction applies such a mark to given quadrilaterals.
// The position of a font in this list is the number stored in the look and cast to OverlayFont, so
// the two orders have to agree.
constexpr std::array<std::string_view, 3> kFonts{"Helvetica", "Times Roman", "Courier"};

}  // namespace

// Changes go straight into `look`; the caller decides where it is kept. Each early or normal exit
// has to pop the cell padding pushed first, or it would leak into whatever is drawn next.
void redaction_look_rows(redact_ui::RedactionAppearance& look) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {6, 5});
    if (!ImGui::BeginTable("##redaction_look", 2)) {
        ImGui::PopStyleVar();
        return;
    }
    ImGui::TableSetupColumn("##label", ImGuiTableColumnFlags_WidthFixed, 170);
    ImGui::TableSetupColumn("##control", ImGuiTableColumnFlags_WidthStretch);
    label_cell("Redacted area fill colour:");
    bool no_colour = !look.fill;
    // Ticking empties the optional fill, unticking sets black. The swatch row below can then
    // replace that with another colour.
    if (widgets::check_box("No colour", no_colour)) look.fill = no_colour ? std::nullopt : std::optional(annot::Rgb{0, 0, 0});
    label_cell("");
    if (const auto picked = widgets::colour_swatches(look.fill)) look.fill = annot::Rgb{(*picked)[0], (*picked)[1], (*picked)[2]};
    label_cell("");
    widgets::check_box("Use overlay text", look.use_overlay);
    ImGui::BeginDisabled(!look.use_overlay);
    label_cell("Custom text:");
    ImGui::SetNextItemWidth(220);
    widgets::text_field("##overlay_text", look.overlay_text);
    label_cell("Font:");
    choice_box("##overlay_font", kFonts, look.font, 220);
    label_cell("Font size:");
    bool auto_size = look.font_size <= 0;
    // A size of 0 or less means fit to the area. Unticking moves the size from 0 to 10, inside the
    // 2 to 144 range enforced below.
    if (widgets::check_box("Auto-size text to fit redaction region", auto_size)) look.font_size = auto_size ? 0 : 10;
    if (!auto_size) {
        ImGui::SameLine(0, 8);
        float size = static_cast<float>(look.font_size);
        ImGui::SetNextItemWidth(90);
        // The control works on a float copy, so the stored double is rewritten only when the user
        // changes it.
        if (widgets::drag_float("##overlay_size", size, 0.5f, 2, 144)) look.font_size = size;
        look.font_size = std::clamp(look.font_size, 2.0, 144.0);
        ImGui::SameLine(0, 4);
        widgets::label("pt");
    }
    label_cell("Font colour:");
    if (const auto picked = widgets::colour_swatches(look.font_colour))
        look.font_colour = annot::Rgb{(*picked)[0], (*picked)[1], (*picked)[2]};
    label_cell("");
    widgets::check_box("Repeat overlay text", look.repeat);
    label_cell("Text alignment:");
    static constexpr std::array<std::string_view, 3> kAlign{"Left", "Center", "Right"};
    for (std::size_t i = 0; i < kAlign.size(); ++i) {
        if (i) ImGui::SameLine(0, 4);
        // Acts as a radio group: the button whose index equals the stored alignment is drawn
        // selected, and a click stores its index, 0 to 2.
        if (widgets::tab_button(kAlign[i], look.alignment == i).clicked) look.alignment = static_cast<std::uint8_t>(i);
    }
    ImGui::EndDisabled();
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

void redact_props_body(App& app, DialogOutcome& out) {
    // Drawn on a copy written back every frame: each change holds at once, whatever closes it.
    redact_ui::RedactionAppearance look = redact_ui::redaction_look(app);
    redaction_look_rows(look);
    redact_ui::redaction_look(app) = std::move(look);
    ImGui::Dummy({0, 10});
    const Confirmed c = confirm_row("OK");
    if (c.confirmed || c.cancelled) out.close = true;
}

void mark_quads_for_redaction(App& app, const PageQuads& quads) {
    // Nothing selected makes no edit.
    if (quads.quads.empty()) return;
    // The same look as page and search marks: the Redaction properties.
    app.apply_edit(commands::add_comment_op(redact_ui::redaction_look(app), quads.page, quads.quads, app.settings.author));
}

}  // namespace qw::ui::dialogs

namespace qw::ui {

engine::AddComment commands::add_comment_op(const redact_ui::RedactionAppearance& look, std::size_t page,
                                            std::vector<annot::Quad> quads, const std::string& author) {
    annot::RedactionMark mark;
    mark.font_size = look.font_size;
    mark.overlay_color = look.font_colour;
    mark.alignment = look.alignment;
    // Numbers above 2 have no entry in the font list and become Helv, so the cast never sees them.
    mark.font = look.font <= 2 ? static_cast<annot::OverlayFont>(look.font) : annot::OverlayFont::Helv;
    mark.repeat = look.repeat;
    mark.quads = std::move(quads);
    // Text typed earlier stays in the look while the overlay is off, but is not copied into the
    // mark.
    if (look.use_overlay) mark.overlay_text = look.overlay_text;
    annot::NewComment comment;
    comment.fill = look.fill;
    comment.color = {0.89, 0.13, 0.13};
    comment.opacity = 1.0;
    comment.width = 1.0;
    comment.author = author;
    // Moves the finished mark, quads included, into the comment; a field set on `mark` after this
    // would be lost.
    comment.kind = std::move(mark);
    comment.page = page;
    return {std::move(comment)};
}

}  // namespace qw::ui

namespace qw::ui::redact_ui {

// Returns a reference, so what the dialog writes is what the next mark reads.
RedactionAppearance& redaction_look(App& app) { return app.dialog_records.get<RedactionAppearance>(); }

}  // namespace qw::ui::redact_ui
