// The Rotate Pages dialog: direction, pages, and the parity and orientation filters.
#pragma once

#include <cstdint>
#include <string_view>

#include "quirewell/engine/select.hpp"

namespace qw::ui {
struct App;
}

namespace qw::ui::dialogs {
struct DialogOutcome;

// The dialog's record, kept between openings; its command sets the range and the pages choice.
struct RotateSettings {
    std::uint32_t angle = 90;  // 90 clockwise, 180, 270 counterclockwise
    std::uint8_t pages = 0;    // 0 all, 1 the selection, 2 from..to
    std::uint64_t from = 1, to = 1;
    engine::PageParity subset = engine::PageParity::All;  // pages counted from 1
    engine::PageOrientation orientation = engine::PageOrientation::Any;
};

RotateSettings& rotate_settings(App& app);
// Opens the dialog on every page up to the last, or on the selection when there is one.
void open_rotate_pages(App& app);

std::string_view rotate_direction_label(std::uint32_t angle);
void rotate_pages_body(App& app, DialogOutcome& out);
// Rotates the pages the record chooses; a notice when none match.
void run_rotate_pages(App& app);

}  // namespace qw::ui::dialogs
