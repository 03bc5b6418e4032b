// The Recognize Text dialog: the language, resolution and pages of a text recognition.
#pragma once

#include <cstdint>

#include "dialogs/dialog_kit.hpp"

namespace qw::ui {
struct App;
struct RecognitionSettings;
}  // namespace qw::ui

namespace qw::ui::ocr_ui {

// The primary "Recognize text" button, disabled when recognition can't start.
bool recognize_text_button(bool can_start);
// The row "Cancel", "Recognize text" from the right; sets the clicked one's flag.
void recognize_text_buttons(bool can_start, bool& start, bool& cancel);

// Clamps the stored range to the document's pages: to into 1..pages, from into 1..to.
void clamp_range(RecognitionSettings& options, std::uint64_t pages);

// The body with the models' presence given; recognize_dialog checks for them every frame.
void recognize_body(App& app, dialogs::DialogOutcome& outcome, bool models_present);
void recognize_dialog(App& app, dialogs::DialogOutcome& outcome);

}  // namespace qw::ui::ocr_ui
