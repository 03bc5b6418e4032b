// Long lists that step over the rows out of the window's view by their known heights.
#pragma once

namespace qw::ui::widgets {

// Walks a list's rows top to bottom from the cursor in the current window. A row out of view is
// not drawn: the rows stepped over move the cursor once, before the next row drawn, and at the
// end, so that the scroll range stays that of the whole list.
class RowSkip {
public:
    RowSkip();
    // Whether a row advancing the cursor by `height` (its spacing included) would show; when it
    // does, the cursor has been moved past the rows stepped over before it.
    bool shows(float height);
    // Moves the cursor past the rows stepped over, for a row drawn wherever it lies.
    void flush();
    // After the last row: the scroll range reaches the last row stepped over.
    void finish();
    float spacing() const { return spacing_; }

private:
    float top_ = 0, bottom_ = 0, spacing_ = 0, skipped_ = 0;
};

}  // namespace qw::ui::widgets
