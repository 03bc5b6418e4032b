// The tools pane's options on the "edit" page: the paragraph being edited, the selected added item
// and the style of the next text box.
#pragma once

#include <optional>
#include <span>

#include "quirewell/edit/items.hpp"
#include "quirewell/edit/text.hpp"
#include "quirewell/engine/edit_op.hpp"
#include "canvas/content_state.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::panels {

// The pane's change to the paragraph: its current text and what differs from the values last
// applied; none when nothing does.
std::optional<engine::EditParagraph> paragraph_style_edit(const canvas::ParagraphEdit& edit);
// After the pane's change was applied: the current values become the baseline, and the page's
// paragraphs as they now are give the rectangle and the multi-line flag.
void commit_paragraph_style(canvas::ParagraphEdit& edit, std::span<const edit::Paragraph> paragraphs);
// A quarter turn of an added image, clockwise or not, its rectangle turned about its centre.
edit::ImageItem turned_image(const edit::ImageItem& image, bool clockwise);
// A crop fraction as the whole percent the pane shows.
int crop_percent(double fraction);

// The edit options of the pane's "edit" page, in the first case that holds.
void edit_options(App& app);

}  // namespace qw::ui::panels
