// The tools pane's "edit" page: the style of the paragraph being edited, applied as the user
// changes it; the selected added image turned, flipped, cropped or replaced; the selected text
// box restyled; and the style of the next text box.
#include "shell/tools_pane_edit.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>

#include "quirewell/engine/session.hpp"
#include "core/app.hpp"
#include "canvas/canvas_content.hpp"
#include "shell/format_pane.hpp"
#include "shell/side_panel.hpp"
#include "core/data_files.hpp"
#include "core/tool_vocabulary.hpp"
#include "widgets/fitted.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::panels {

// Only style and spacing are compared with the baseline, so newly typed text alone gives no edit.
// When there is one it carries the current text too, which is why commit_paragraph_style also
// renews reference_text.
std::optional<engine::EditParagraph> paragraph_style_edit(const canvas::ParagraphEdit& e) {
    auto change = canvas::paragraph_change(e.reference, e.reference_spacing, e.style, e.spacing);
    if (!change) return std::nullopt;
    return engine::EditParagraph{e.page, e.paragraph, e.text, std::move(*change)};
}

void commit_paragraph_style(canvas::ParagraphEdit& e, std::span<const edit::Paragraph> paragraphs) {
    e.reference = e.style;
    e.reference_spacing = e.spacing;
    e.reference_text = e.text;
    e.changed = true;
    // The index may no longer exist in the paragraphs read after the edit. The baseline is renewed
    // even so, while the rectangle and the multi-line flag keep their earlier values.
    if (e.paragraph >= paragraphs.size()) return;
    const edit::Paragraph& p = paragraphs[e.paragraph];
    e.pdf_rect = {static_cast<float>(p.bbox[0]), static_cast<float>(p.bbox[1]), static_cast<float>(p.bbox[2]),
                  static_cast<float>(p.bbox[3])};
    e.multi_line = p.lines.size() >= 2;
}

edit::ImageItem turned_image(const edit::ImageItem& image, bool clockwise) {
    edit::ImageItem out = image;
    // rotate counts quarter turns counterclockwise, modulo 4, so a clockwise turn adds 3 instead
    // of subtracting 1 and never goes below zero: 0 becomes 3, and 3 becomes 2.
    out.rotate = static_cast<std::uint8_t>((image.rotate + (clockwise ? 3 : 1)) % 4);
    const auto& r = image.rect;
    const double cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
    // Half the height becomes the new half width and the reverse, which keeps the centre: {0, 0,
    // 4, 2} turns into {1, -1, 3, 3}. The absolute values give an ordered rectangle even if the
    // corners came swapped.
    const double hw = std::abs(r[3] - r[1]) / 2, hh = std::abs(r[2] - r[0]) / 2;
    out.rect = {cx - hw, cy - hh, cx + hw, cy + hh};
    return out;
}

// Rounds halves away from zero, so 0.125 shows as 13.
int crop_percent(double fraction) { return static_cast<int>(std::round(fraction * 100)); }

namespace {

void end_case() {
    ImGui::Dummy({0, 6});
    ImGui::Separator();
}

void paragraph_options(App& app, DocView& tab, const engine::OpenDocument& doc, const theme::Palette& p) {
    canvas::ParagraphEdit& e = *tab.content.paragraph_edit;
    edit::TextItem current = e.style;
    // The text is kept in e.text, apart from the style, so the two are joined here for the format
    // pane and the text is cleared again before the result is stored.
    current.text = e.text;
    // The spacing rows change e.spacing in place; this copy is what tells whether they did.
    const ParagraphSpacing spacing = e.spacing;
    const std::optional<edit::TextItem> styled = format_text_pane(p.text_muted, current);
    paragraph_spacing_rows(e.spacing);
    if (!styled && e.spacing == spacing) return end_case();
    if (styled) {
        e.style = *styled;
        e.style.text.clear();
    }
    if (auto edit = paragraph_style_edit(e)) {
        // The id and the page are copied because the edit may move or replace what doc and e refer
        // to; neither is used after it. If apply_edit fails the baseline stays, so the next change
        // is still measured from the values last applied.
        const engine::DocId id = doc.id();
        const std::uint64_t page = e.page;
        if (app.apply_edit(*edit))
            if (const engine::OpenDocument* now = app.session.find(id)) {
                // The edit may have moved the tab's records; find the editor again.
                if (tab.content.paragraph_edit)
                    commit_paragraph_style(*tab.content.paragraph_edit, now->page_paragraphs(page));
            }
    }
    end_case();
}

// Applies at most one edit per frame: a finished crop takes the place of a turn or flip, and a
// replacement starts only when there is no update.
void image_options(App& app, std::uint64_t page, std::size_t index, const edit::ImageItem& image,
                   const theme::Palette& p) {
    widgets::section_heading("Edit image");
    std::optional<edit::ImageItem> update;
    bool replace = false;
    if (widgets::icon_button("rotate-ccw", false, "Rotate counterclockwise", 28).clicked) update = turned_image(image, false);
    ImGui::SameLine();
    if (widgets::icon_button("rotate-cw", false, "Rotate clockwise", 28).clicked) update = turned_image(image, true);
    ImGui::SameLine();
    if (widgets::icon_button("flip-horizontal-2", false, "Flip horizontal", 28).clicked) {
        update = image;
        update->flip_h = !image.flip_h;
    }
    ImGui::SameLine();
    if (widgets::icon_button("flip-vertical-2", false, "Flip vertical", 28).clicked) {
        update = image;
        update->flip_v = !image.flip_v;
    }
    ImGui::SameLine();
    if (widgets::icon_button("replace", false, "Replace image", 28).clicked) replace = true;

    styled_label("Crop (% trimmed from each side)", theme::Family::Proportional, 13, p.text_secondary);
    // Shown left, bottom, right, top; the stored order is the same.
    static constexpr std::array<const char*, 4> kSides{"L", "B", "R", "T"};
    std::array<double, 4> crop = image.crop;
    bool commit = false;
    ImGuiStorage* storage = ImGui::GetStateStorage();
    for (std::size_t i = 0; i < kSides.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        // Must be the id drag_float gives the same label, since it is compared with the active
        // item and also keys the stored value.
        const ImGuiID id = ImGui::GetID(kSides[i]);
        // While dragged the value lives in the toolkit's storage; it is written when the drag ends.
        float value = ImGui::GetActiveID() == id ? storage->GetFloat(id, 0)
                                                 : static_cast<float>(crop_percent(image.crop[i]));
        ImGui::SetNextItemWidth(44);
        const bool changed = widgets::drag_float(kSides[i], value, 0.5f, 0, 45, "%.0f%%");
        // Whole percents up to 45 a side, so opposite sides together trim at most 90 percent and
        // part of the image is always left.
        value = std::clamp(std::round(value), 0.0f, 45.0f);
        if (ImGui::IsItemActive()) storage->SetFloat(id, value);
        // Commits once when a drag or typed entry ends, not on each step, so one gesture makes one
        // edit. The second test takes a change reported while the item is not active. A value of
        // 12 is written as 0.12.
        if (ImGui::IsItemDeactivatedAfterEdit() || (changed && !ImGui::IsItemActive())) {
            crop[i] = value / 100.0;
            commit = true;
        }
    }
    // A gesture that ends on the stored value makes no edit.
    if (commit && crop != image.crop) {
        update = image;
        update->crop = crop;
    }
    if (update)
        app.apply_edit(engine::UpdateItem{page, index, edit::Item{*update}});
    else if (replace)
        content_ui::replace_image(app, page, index);
    end_case();
}

void text_box_options(App& app, std::uint64_t page, std::size_t index, const edit::TextItem& box,
                      const theme::Palette& p) {
    if (const auto changed = format_text_pane(p.text_muted, box)) {
        // The restyled box also sets the style for the next one. Its text and rectangle are
        // cleared there, as they belong to this box alone, while the edit below sends the item
        // whole.
        app.shell.new_text_style = *changed;
        app.shell.new_text_style.text.clear();
        app.shell.new_text_style.rect = {0, 0, 0, 0};
        app.apply_edit(engine::UpdateItem{page, index, edit::Item{*changed}});
    }
    end_case();
}

}  // namespace

void edit_options(App& app) {
    const theme::Palette p = theme::palette();
    DocView* tab = app.active_view();
    const engine::OpenDocument* doc = tab ? app.session.find(tab->doc) : nullptr;
    // An open paragraph editor comes before a selected item, and both come before the add-text
    // mode, so only one set of options is shown.
    if (tab && doc && tab->content.paragraph_edit) return paragraph_options(app, *tab, *doc, p);
    if (tab && doc && tab->selected_item) {
        const auto [page, index] = *tab->selected_item;
        const auto items = canvas::page_items(doc->items(), page);
        // The index counts within the page's items and can outlast the item it named; then nothing
        // is returned here and the add-text case below is still tried.
        if (index < items.size()) {
            // Copied: applying the edit reads the items again.
            const edit::Item item = *items[index].second;
            if (const auto* image = std::get_if<edit::ImageItem>(&item.value))
                return image_options(app, page, index, *image, p);
            // An item that is not an image must be a text item here, as std::get throws for any
            // other alternative.
            return text_box_options(app, page, index, std::get<edit::TextItem>(item.value), p);
        }
    }
    if (app.mode.kind == Mode::Kind::AddText) {
        widgets::push_wrap_at_clip();
        styled_label("Click on the page to add text; each click starts a new box, and \u2713 finishes. Drag items to "
                     "move them, drag a corner to resize, double-click text to edit it.",
                     theme::Family::Proportional, 13, p.text_muted);
        ImGui::PopTextWrapPos();
        ImGui::Dummy({0, 4});
        // No document item changes here: the style is only kept for boxes added later.
        if (auto changed = format_text_pane(p.text_muted, app.shell.new_text_style)) app.shell.new_text_style = std::move(*changed);
        end_case();
    }
}

}  // namespace qw::ui::panels
